#include "sectionreaderstate.h"

#include "questionitemview.h"
#include "questionlistview.h"

#include <QScrollBar>

SectionReaderState SectionReaderState::of(const TQlist &section) {
    SectionReaderState state;
    for (int i = 0; i < section.itemCount(); ++i) {
        const TQitem *item = section.item(i);
        if (!state.m_questions.contains(item->question().QID))
            state.m_questions.insert(item->question().QID,
                                     {item->ExpandState() == pesCollapsed, item->chosenAnswer()});
    }
    state.m_scrolled = section.verticalScrollBar()->value();
    return state;
}

void SectionReaderState::restoreTo(TQlist &section) const {
    for (int i = 0; i < section.itemCount(); ++i) {
        TQitem *item = section.item(i);
        const auto kept = m_questions.constFind(item->question().QID);
        if (kept == m_questions.constEnd())
            continue;
        if (kept->chosen >= 0)
            item->chooseAnswer(kept->chosen);
        if (kept->folded)
            item->toggle();
    }
    section.verticalScrollBar()->setValue(m_scrolled);
}
