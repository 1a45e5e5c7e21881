/*
 * The group box handles mouse presses and releases first; each event is then accepted, so it does
 * not propagate to the parent widget.
 */
#include "checkgroup.h"

#include <QMouseEvent>

CheckGroup::CheckGroup(QWidget *parent)
    : QGroupBox(parent) {
    setAccessibleName(tr("Choices"));
}

void CheckGroup::mousePressEvent(QMouseEvent *event) {
    QGroupBox::mousePressEvent(event);
    event->accept();
}

void CheckGroup::mouseReleaseEvent(QMouseEvent *event) {
    QGroupBox::mouseReleaseEvent(event);
    event->accept();
}
