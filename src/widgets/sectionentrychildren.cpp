/*
 * Presents a section's shown entries to screen readers as an ordered child list. A cached list of
 * entry indices maps positions to entries, and the section's change signals mark that list stale.
 * A built entry answers with its view's own interface. An unbuilt entry gets one
 * SectionEntryAccessible registered per index, and these are deleted by id when this object goes.
 */
#include "sectionentrychildren.h"

#include "questionitemview.h"
#include "questionlistview.h"
#include "sectionentryaccessible.h"

#include <algorithm>

SectionEntryChildren::SectionEntryChildren(TQlist *section)
    : m_section(section) {
    const auto stale = [this] { m_shownStale = true; };
    connect(section, &TQlist::sectionChanged, this, stale);
    connect(section, &TQlist::questionsShownChanged, this, stale);
}

SectionEntryChildren::~SectionEntryChildren() {
    for (const QAccessible::Id id : std::as_const(m_unbuilt))
        QAccessible::deleteAccessibleInterface(id);
}

// Counted once per change of the section, not once per child asked for.
const QList<int> &SectionEntryChildren::shown() {
    // A deleted section leaves the last list in place rather than clearing it.
    if (!m_shownStale || !m_section)
        return m_shown;
    m_shown.clear();
    for (int i = 0; i < m_section->itemCount(); ++i) {
        if (m_section->isItemShown(i))
            m_shown.append(i);
    }
    m_shownStale = false;
    return m_shown;
}

int SectionEntryChildren::count() {
    return int(shown().size());
}

QAccessibleInterface *SectionEntryChildren::child(int position) {
    const QList<int> &entries = shown();
    if (!m_section || position < 0 || position >= entries.size())
        return nullptr;
    const int index = entries[position];
    // A built view is used before any entry interface kept for the same index.
    if (TQitem *item = m_section->builtItem(index))
        return QAccessible::queryAccessibleInterface(item);
    auto found = m_unbuilt.constFind(index);
    if (found == m_unbuilt.cend())
        found = m_unbuilt.insert(index, QAccessible::registerAccessibleInterface(
                                            new SectionEntryAccessible(m_section, index)));
    return QAccessible::accessibleInterface(*found);
}

int SectionEntryChildren::indexOf(const QAccessibleInterface *child) {
    if (!child || !m_section)
        return -1;
    int index = -1;
    if (QObject *object = child->object()) {
        auto *widget = qobject_cast<QWidget *>(object);
        index = widget ? m_section->indexOfItem(widget) : -1;
        if (index >= 0 && m_section->builtItem(index) != widget)
            return -1; // a part of a view, not the view
    } else if (const auto *entry = dynamic_cast<const SectionEntryAccessible *>(child);
               entry && entry->section() == m_section) {
        index = entry->index();
    }
    const QList<int> &entries = shown();
    // m_shown is filled in ascending index order, so a binary search finds the position: shown {0,
    // 2, 5} and index 5 give 2, while a hidden entry or an index of -1 gives -1.
    const auto at = std::lower_bound(entries.cbegin(), entries.cend(), index);
    return at != entries.cend() && *at == index ? int(at - entries.cbegin()) : -1;
}
