#pragma once

#include <QAccessibleWidget>

// A widget as screen readers see it, with only the children that are not hidden: a button kept
// hidden, or the contents of a folded panel, are not offered as if they could be used.
class ShownChildrenAccessible : public QAccessibleWidget {
public:
    ShownChildrenAccessible(QWidget *widget, QAccessible::Role role);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

protected:
    QList<QWidget *> shownChildren() const;
};
