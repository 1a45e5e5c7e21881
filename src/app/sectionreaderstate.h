#pragma once

#include <QHash>

class TQlist;

// What the reader did to a shown section: each question's fold state and chosen answer, by
// question id, and how far the section is scrolled. Kept from one section and given to the one
// read again in its place.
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
};
