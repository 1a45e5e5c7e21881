#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

// The application object. Every exception that escapes an event handler ends here: its message is
// shown in a critical message box and the event loop goes on; the rest of the interrupted handler
// is skipped.
class BrivaneApplication : public QApplication {
    Q_OBJECT
public:
    // Shows one error message to the user.
    using ErrorReporter = std::function<void(const QString &message)>;

    BrivaneApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Reports the exception being handled (call from a catch block).
    static void reportCurrentException();
    // The user-facing text of an exception.
    static QString messageOf(std::exception_ptr error);
    // Replaces how errors are shown (tests intercept the message box); returns the previous one.
    static ErrorReporter setErrorReporter(ErrorReporter reporter);
    static void showError(const QString &message);

    // Runs a signal handler, reporting what it throws instead of letting it unwind through Qt.
    template<class Handler> static void guarded(Handler &&handler) {
        try {
            handler();
        } catch (...) {
            reportCurrentException();
        }
    }
};

// Shows the message in a standard critical message box over the active window.
void showErrorMessageBox(const QString &message);
