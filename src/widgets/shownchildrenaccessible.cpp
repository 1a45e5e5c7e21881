/*
 * Offers screen readers only the direct child widgets that are neither windows nor explicitly
 * hidden. childCount, child and indexOfChild each rebuild the same list from the widget's current
 * children. An index therefore means the same thing in all three, even after a child is hidden or
 * shown.
 */
#include "shownchildrenaccessible.h"

#include <QWidget>

ShownChildrenAccessible::ShownChildrenAccessible(QWidget *widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role) {}

// Hidden by hide() itself, not merely unshown because the window is: a window not yet shown
// still offers its tree.
QList<QWidget *> ShownChildrenAccessible::shownChildren() const {
    QList<QWidget *> shown;
    for (QObject *object : widget()->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        // Child windows are skipped, since they are separate top-level windows with their own
        // accessible trees.
        if (child && !child->isWindow() && !child->isHidden())
            shown.append(child);
    }
    return shown;
}

int ShownChildrenAccessible::childCount() const {
    return int(shownChildren().size());
}

QAccessibleInterface *ShownChildrenAccessible::child(int index) const {
    const QList<QWidget *> shown = shownChildren();
    if (index < 0 || index >= shown.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(shown[index]);
}

int ShownChildrenAccessible::indexOfChild(const QAccessibleInterface *child) const {
    if (!child)
        return -1;
    // A child without an object, or one not in the shown list, gives -1.
    return int(shownChildren().indexOf(qobject_cast<QWidget *>(child->object())));
}
