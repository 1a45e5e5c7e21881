#pragma once

#include <QString>

#include <exception>
#include <functional>

// How the program shows an error to its user. Slots and event handlers catch at their own edge
// (guarded) and report here: Qt leaves an exception that unwinds through its frames undefined.
namespace ErrorReporting {

// Shows one error message to the user.
using Reporter = std::function<void(const QString &message)>;

// The user-facing text of an exception.
QString messageOf(std::exception_ptr error);
// Replaces how errors are shown (tests intercept the message box); returns the previous one.
// An empty reporter restores the message box.
Reporter setReporter(Reporter reporter);
void show(const QString &message);
// Reports the exception being handled (call from a catch block).
void reportCurrentException();
// Shows the message in a standard critical message box over the active window.
void showMessageBox(const QString &message);

// Runs a slot's or handler's work, reporting what it throws instead of letting it unwind
// through Qt.
template<class Handler> void guarded(Handler &&handler) {
    try {
        handler();
    } catch (...) {
        reportCurrentException();
    }
}

} // namespace ErrorReporting
