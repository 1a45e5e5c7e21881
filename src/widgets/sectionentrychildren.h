#pragma once

#include <QAccessible>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class TQlist;

// What a long section's main panel offers screen readers in place of the canvas that holds its
// built views: every shown entry, in order, built or not. A built entry is its view's own
// accessible; the others are SectionEntryAccessible objects, made when first asked for and kept
// for the section's life, so that a screen reader meets the same object each time.
class SectionEntryChildren : public QObject {
    Q_OBJECT
public:
    explicit SectionEntryChildren(TQlist *section);
    ~SectionEntryChildren() override;

    int count();
    QAccessibleInterface *child(int position);
    // The position of child among the entries; -1 when it is none of them.
    int indexOf(const QAccessibleInterface *child);

private:
    const QList<int> &shown();

    QPointer<TQlist> m_section;
    QList<int> m_shown; // the entries shown, in order
    bool m_shownStale = true;
    QHash<int, QAccessible::Id> m_unbuilt; // by entry
};
