#pragma once

#include <QAccessibleInterface>
#include <QPointer>

class TQitem;
class TQlist;

// An entry of a long section whose view is not built, as screen readers see it: what its view
// would show them, without a widget. A question is a group named by its title and question text,
// holding its header (SectionEntryHeaderAccessible); a heading is a heading named by its text.
// It lies out of sight (offscreen). Asked to act, it builds its view and scrolls the section to
// it; from then on the section offers the view's own accessible in its place.
class SectionEntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SectionEntryAccessible(TQlist *section, int index);
    ~SectionEntryAccessible() override;

    TQlist *section() const { return m_section; }
    int index() const { return m_index; }
    // The name of entry index, as TQitem::accessibleTitle() gives it for its view.
    static QString accessibleTitle(const TQlist &section, int index);
    // Builds the entry's view and scrolls the section so that its top is in sight.
    static TQitem *bringIntoSight(TQlist &section, int index);

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &name) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    bool isHeading() const;

    QPointer<TQlist> m_section;
    int m_index;
    mutable QAccessible::Id m_header = 0; // made when first asked for
};
