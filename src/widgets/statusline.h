#pragma once

#include "elidedlabel.h"

#include <QMargins>
#include <QPointer>
#include <QTimer>

class QAction;
class QToolButton;

// The window's status line. It describes what is shown (the source, the roles, the questions); a
// message (zoom, reload, find) stands in for the description for a few seconds, and an error until
// it is cleared or another message comes. Text too long for the line is shortened at its end; the
// whole text is the tool tip, and the context menu shows it in full.
class StatusLine : public ElidedLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget *parent = nullptr);

    // What is shown; on the line whenever no message or error stands.
    void setDescription(const QString &description);
    QString description() const { return m_description; }
    // For messageDuration() milliseconds, then the description again. Replaces an error.
    void showMessage(const QString &message);
    // Until clearError() or the next message or error.
    void showError(const QString &error);
    void clearError();
    // Until endLasting() or the next message or error: what a command that takes a while is
    // doing (reading from a server).
    void showLasting(const QString &message);
    void endLasting();
    bool showsError() const { return m_showsError; }

    // A command the line offers at its right end and in its context menu (for example "Show all
    // questions of this source" when some were not found); nullptr for none. Not owned.
    void setCommand(QAction *command);
    QAction *command() const { return m_command; }
    // The button that shows the command, for tests and screen readers.
    QToolButton *commandButton() const { return m_commandButton; }

    int messageDuration() const { return m_messageTimer.interval(); }
    void setMessageDuration(int milliseconds) { m_messageTimer.setInterval(milliseconds); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void display(const QString &text);
    void placeCommandButton();
    void showWholeText();

    QString m_description;
    QTimer m_messageTimer;
    bool m_showsError = false;
    bool m_lasting = false;
    QPointer<QAction> m_command;
    QToolButton *m_commandButton = nullptr;
    QMargins m_margins; // the line's own, kept beside the button
};
