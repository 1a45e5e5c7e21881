#pragma once

#include "elidedlabel.h"

#include <QTimer>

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
    bool showsError() const { return m_showsError; }

    int messageDuration() const { return m_messageTimer.interval(); }
    void setMessageDuration(int milliseconds) { m_messageTimer.setInterval(milliseconds); }

private:
    void display(const QString &text);
    void showWholeText();

    QString m_description;
    QTimer m_messageTimer;
    bool m_showsError = false;
};
