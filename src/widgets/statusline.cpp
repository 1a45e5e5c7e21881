/*
 * A status label shows either the stored description or a text standing in for it. Three states
 * decide which: a timed message, an error, and a lasting text. setDescription() and the timer's
 * timeout only show the description when no such state holds. Messages and errors are also spoken
 * to screen readers; lasting texts are not. An optional command button sits at the right end, and
 * the label's right margin grows by the button's width.
 */
#include "statusline.h"

#include "spokenannouncement.h"

#include <QAction>
#include <QMessageBox>
#include <QResizeEvent>
#include <QToolButton>

namespace {
// Default message time; setMessageDuration() changes it.
constexpr int kMessageMilliseconds = 5000;
}

StatusLine::StatusLine(QWidget *parent)
    : ElidedLabel(parent) {
    setObjectName(QStringLiteral("statusLine"));
    setTextFormat(Qt::PlainText);
    setElideMode(Qt::ElideRight); // the end of a message is its reason: keep its start readable
    m_messageTimer.setSingleShot(true);
    m_messageTimer.setInterval(kMessageMilliseconds);
    connect(&m_messageTimer, &QTimer::timeout, this, [this] {
        if (!m_showsError)
            display(m_description);
    });
    // With ActionsContextMenu, this action and any command added later make up the context menu.
    auto *whole = new QAction(tr("Show the Whole Text…"), this);
    connect(whole, &QAction::triggered, this, &StatusLine::showWholeText);
    addAction(whole);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void StatusLine::setDescription(const QString &description) {
    m_description = description;
    // The description is always stored. During a message it appears when the timer fires; during
    // an error or lasting text it appears once that is cleared or ended.
    if (!m_showsError && !m_lasting && !m_messageTimer.isActive())
        display(description);
}

void StatusLine::showMessage(const QString &message) {
    m_showsError = false;
    m_lasting = false;
    // Restarting the timer gives each new message the full duration.
    m_messageTimer.start();
    display(message);
    SpokenAnnouncement::announce(this, message);
}

void StatusLine::showError(const QString &error) {
    m_showsError = true;
    m_lasting = false;
    // The timer is stopped so that an earlier message's timeout cannot replace the error.
    m_messageTimer.stop();
    display(error);
    SpokenAnnouncement::announce(this, error);
}

void StatusLine::clearError() {
    if (!m_showsError)
        return;
    m_showsError = false;
    display(m_description);
}

void StatusLine::showLasting(const QString &message) {
    m_showsError = false;
    m_lasting = true;
    m_messageTimer.stop();
    display(message);
}

void StatusLine::endLasting() {
    if (!m_lasting)
        return;
    m_lasting = false;
    display(m_description);
}

void StatusLine::setCommand(QAction *command) {
    if (command == m_command)
        return;
    // m_command is a QPointer, so an action deleted elsewhere reads as null here.
    if (m_command)
        removeAction(m_command);
    m_command = command;
    if (!command) {
        if (m_commandButton) {
            m_commandButton->hide();
            // Restores the margins saved when the button was created, so the text uses the full
            // width again.
            setContentsMargins(m_margins);
        }
        return;
    }
    if (!m_commandButton) {
        // Captured once, before the button changes them, so later placements add to the line's own
        // margins rather than piling up.
        m_margins = contentsMargins();
        m_commandButton = new QToolButton(this);
        m_commandButton->setObjectName(QStringLiteral("statusLineCommand"));
        m_commandButton->setAutoRaise(true);
        m_commandButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The same command stands in a menu with its key; the line is not a Tab stop.
        m_commandButton->setFocusPolicy(Qt::NoFocus);
    }
    m_commandButton->setDefaultAction(command);
    addAction(command);
    m_commandButton->show();
    placeCommandButton();
}

void StatusLine::resizeEvent(QResizeEvent *event) {
    ElidedLabel::resizeEvent(event);
    placeCommandButton();
}

// At the right end, as high as the line; the text keeps clear of it.
void StatusLine::placeCommandButton() {
    if (!m_command || !m_commandButton)
        return;
    // With a 300 px line and a 200 px hint, the button is 150 px and the text's right margin grows
    // by 150.
    const int width = std::min(m_commandButton->sizeHint().width(), this->width() / 2);
    m_commandButton->setGeometry(this->width() - width, 0, width, height());
    setContentsMargins(m_margins + QMargins(0, 0, width, 0));
}

void StatusLine::display(const QString &text) {
    setText(text);
    // The tooltip carries the whole text, since the label shortens it.
    setToolTip(text);
}

void StatusLine::showWholeText() {
    // The icon follows whether an error is standing.
    QMessageBox box(m_showsError ? QMessageBox::Warning : QMessageBox::Information, tr("Status"),
                    text(), QMessageBox::Close, this);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}
