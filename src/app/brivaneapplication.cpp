#include "brivaneapplication.h"

#include "errors.h"

#include <QMessageBox>

#include <new>

namespace {

BrivaneApplication::ErrorReporter &currentReporter() {
    static BrivaneApplication::ErrorReporter reporter = showErrorMessageBox;
    return reporter;
}

} // namespace

BrivaneApplication::BrivaneApplication(int &argc, char **argv)
    : QApplication(argc, argv) {}

bool BrivaneApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException();
        // The event counts as handled: its handler ran, up to the error.
        return true;
    }
}

void BrivaneApplication::reportCurrentException() {
    showError(messageOf(std::current_exception()));
}

QString BrivaneApplication::messageOf(std::exception_ptr error) {
    try {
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

BrivaneApplication::ErrorReporter BrivaneApplication::setErrorReporter(ErrorReporter reporter) {
    ErrorReporter previous = std::move(currentReporter());
    currentReporter() = reporter ? std::move(reporter) : ErrorReporter(showErrorMessageBox);
    return previous;
}

void BrivaneApplication::showError(const QString &message) {
    // A copy: the reporter may replace itself while it runs.
    const ErrorReporter reporter = currentReporter();
    try {
        reporter(message);
    } catch (...) {
        // A reporter that fails must not take the event loop down with it.
        qCritical("%s", qPrintable(message));
    }
}

void showErrorMessageBox(const QString &message) {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                          message);
}
