/*
 * Captures what the reader did to a shown section and puts it back on a rebuilt one. It records
 * each question's fold state and chosen answer, keyed by question id, and the scroll position both
 * in pixels and as a top entry plus an offset into it. Call of() on the old section before it is
 * replaced, and restoreTo() on the new one.
 */
#include "sectionreaderstate.h"

#include "questionlistview.h"

#include <QScrollBar>

SectionReaderState SectionReaderState::of(const TQlist &section) {
    SectionReaderState state;
    for (int i = 0; i < section.itemCount(); ++i) {
        const qint32 QID = section.question(i).record.QID;
        // Only the first entry with a given id is kept; a later duplicate does not overwrite it.
        if (!state.m_questions.contains(QID))
            state.m_questions.insert(QID, {!section.isItemExpanded(i), section.chosenAnswer(i)});
    }
    state.m_scrolled = section.verticalScrollBar()->value();
    state.m_topEntry = section.indexAt(state.m_scrolled);
    if (state.m_topEntry >= 0)
        state.m_intoTopEntry = state.m_scrolled - section.itemRect(state.m_topEntry).top();
    return state;
}

void SectionReaderState::restoreTo(TQlist &section) const {
    for (int i = 0; i < section.itemCount(); ++i) {
        const auto kept = m_questions.constFind(section.question(i).record.QID);
        if (kept == m_questions.constEnd())
            continue;
        // A negative value means nothing was chosen, so the answer the section was built with
        // stays.
        if (kept->chosen >= 0)
            section.chooseAnswer(i, kept->chosen);
        // Questions are only folded here, never unfolded, so an expanded question keeps the state
        // it was built with.
        if (kept->folded)
            section.setItemExpanded(i, false);
    }
    // With no usable top entry (none found, now out of range, or hidden by its conditions) the raw
    // pixel value is used instead.
    if (m_topEntry < 0 || m_topEntry >= section.itemCount() || !section.isItemShown(m_topEntry)) {
        section.verticalScrollBar()->setValue(m_scrolled);
        return;
    }
    // The views built around it measure heights that were estimates: it may take a second round.
    for (int round = 0; round < 3; ++round) {
        // The loop stops once the scroll bar already holds the target, and it makes at most three
        // rounds.
        const int place = section.itemRect(m_topEntry).top() + m_intoTopEntry;
        if (section.verticalScrollBar()->value() == place)
            break;
        section.verticalScrollBar()->setValue(place);
    }
}
