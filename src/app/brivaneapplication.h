#pragma once

#include "errorreporting.h"

#include <QApplication>
#include <QString>

#include <exception>

// The application object. Slots and event handlers catch what they throw themselves
// (ErrorReporting::guarded); an exception that still escapes one ends here, as the last resort:
// its message is shown in a critical message box and the event loop goes on; the rest of the
// interrupted handler is skipped.
class BrivaneApplication : public QApplication {
    Q_OBJECT
public:
    using ErrorReporter = ErrorReporting::Reporter;

    BrivaneApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    static void reportCurrentException() { ErrorReporting::reportCurrentException(); }
    static QString messageOf(std::exception_ptr error) { return ErrorReporting::messageOf(error); }
    static ErrorReporter setErrorReporter(ErrorReporter reporter) {
        return ErrorReporting::setReporter(std::move(reporter));
    }
    static void showError(const QString &message) { ErrorReporting::show(message); }
    template<class Handler> static void guarded(Handler &&handler) {
        ErrorReporting::guarded(std::forward<Handler>(handler));
    }
};

// Shows the message in a standard critical message box over the active window.
inline void showErrorMessageBox(const QString &message) {
    ErrorReporting::showMessageBox(message);
}
