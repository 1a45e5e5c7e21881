#pragma once

#include <QAccessibleInterface>
#include <QPointer>

class TQlist;

// The header of a question whose view is not built (see SectionEntryAccessible): an expandable
// button named by the question's title, expanded or collapsed as the entry is. Pressing it or
// giving it the focus builds the view and scrolls to it; a press then folds or unfolds it, as a
// press on the view's header does.
class SectionEntryHeaderAccessible : public QAccessibleInterface,
                                     public QAccessibleActionInterface {
public:
    // entry: the id of the entry's SectionEntryAccessible, which owns this one.
    SectionEntryHeaderAccessible(TQlist *section, int index, QAccessible::Id entry);

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    QString localizedActionDescription(const QString &name) const override;
    void doAction(const QString &name) override;
    QStringList keyBindingsForAction(const QString &name) const override;

private:
    QPointer<TQlist> m_section;
    int m_index;
    QAccessible::Id m_entry;
};
