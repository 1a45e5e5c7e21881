#include "sectionreaderstate.h"

#include "questionlistview.h"

#include <QScrollBar>

SectionReaderState SectionReaderState::of(const TQlist &section) {
    SectionReaderState state;
    for (int i = 0; i < section.itemCount(); ++i) {
        const qint32 QID = section.question(i).record.QID;
        if (!state.m_questions.contains(QID))
            state.m_questions.insert(QID, {!section.isItemExpanded(i), section.chosenAnswer(i)});
    }
    state.m_scrolled = section.verticalScrollBar()->value();
    return state;
}

void SectionReaderState::restoreTo(TQlist &section) const {
    for (int i = 0; i < section.itemCount(); ++i) {
        const auto kept = m_questions.constFind(section.question(i).record.QID);
        if (kept == m_questions.constEnd())
            continue;
        if (kept->chosen >= 0)
            section.chooseAnswer(i, kept->chosen);
        if (kept->folded)
            section.setItemExpanded(i, false);
    }
    section.verticalScrollBar()->setValue(m_scrolled);
}
