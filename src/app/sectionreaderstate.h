#pragma once

#include <QHash>

class TQlist;

// What the reader did to a shown section: each question's fold state and chosen answer, by
// question id, and where the reader is: the entry at the top of the view and how far into it.
// Kept from one section and given to the one read again in its place.
class SectionReaderState {
public:
    static SectionReaderState of(const TQlist &section);
    // Questions the state does not know stay as they were built.
    void restoreTo(TQlist &section) const;

private:
    struct Question {
        bool folded;
        int chosen;
    };
    QHash<qint32, Question> m_questions;
    int m_scrolled = 0;
    // A long section estimates the heights of the entries it has not measured yet: the reader's
    // place is kept by entry, not by pixel.
    int m_topEntry = -1;
    int m_intoTopEntry = 0;
};
