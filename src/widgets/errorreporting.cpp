/*
 * Keeps one process-wide reporter, which defaults to the message box. Turns any exception into
 * user text and shows messages through the reporter, so that a failing reporter cannot throw
 * further.
 */
#include "errorreporting.h"

#include "errors.h"

#include <QApplication>
#include <QMessageBox>

#include <new>

namespace ErrorReporting {

namespace {
Reporter &currentReporter() {
    // A function-local static is built on first use, so the default exists before any
    // setReporter() call.
    static Reporter reporter = showMessageBox;
    return reporter;
}
} // namespace

QString messageOf(std::exception_ptr error) {
    try {
        // Rethrowing lets the catch clauses sort the exception by type; std::bad_alloc must come
        // before std::exception, its base, or that clause would take it.
        std::rethrow_exception(error);
    } catch (const BrivaneError &e) {
        return e.message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("The program ran out of memory.");
    } catch (const std::exception &e) {
        const QString what = QString::fromLocal8Bit(e.what());
        return what.isEmpty() ? QStringLiteral("An unexpected error occurred.") : what;
    } catch (...) {
        return QStringLiteral("An unexpected error occurred.");
    }
}

Reporter setReporter(Reporter reporter) {
    Reporter previous = std::move(currentReporter());
    // An empty std::function throws when called, so the message box takes its place.
    currentReporter() = reporter ? std::move(reporter) : Reporter(showMessageBox);
    return previous;
}

void show(const QString &message) {
    // A copy: the reporter may replace itself while it runs.
    const Reporter reporter = currentReporter();
    try {
        reporter(message);
    } catch (...) {
        // A reporter that fails must not take the event loop down with it.
        qCritical("%s", qPrintable(message));
    }
}

void reportCurrentException() {
    show(messageOf(std::current_exception()));
}

void showMessageBox(const QString &message) {
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Brivane"), message);
}

} // namespace ErrorReporting
