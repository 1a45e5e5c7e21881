#include "statusline.h"

#include <QAction>
#include <QMessageBox>

namespace {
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
    auto *whole = new QAction(tr("Show the Whole Text…"), this);
    connect(whole, &QAction::triggered, this, &StatusLine::showWholeText);
    addAction(whole);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void StatusLine::setDescription(const QString &description) {
    m_description = description;
    if (!m_showsError && !m_messageTimer.isActive())
        display(description);
}

void StatusLine::showMessage(const QString &message) {
    m_showsError = false;
    m_messageTimer.start();
    display(message);
}

void StatusLine::showError(const QString &error) {
    m_showsError = true;
    m_messageTimer.stop();
    display(error);
}

void StatusLine::clearError() {
    if (!m_showsError)
        return;
    m_showsError = false;
    display(m_description);
}

void StatusLine::display(const QString &text) {
    setText(text);
    setToolTip(text);
}

void StatusLine::showWholeText() {
    QMessageBox box(m_showsError ? QMessageBox::Warning : QMessageBox::Information, tr("Status"),
                    text(), QMessageBox::Close, this);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}
