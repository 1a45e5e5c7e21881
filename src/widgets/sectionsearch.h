#pragma once

#include "answerlistview.h"
#include "textsearch.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class SectionPlainTexts;
class TQitem;
class TQlist;

// Finds a word in a section as the reader sees it (question texts, answers, the comment of the
// chosen answer and the role comments; case and accents ignored), marks every match and moves
// through them: the current match is marked more strongly, its panel unfolds and the section
// scrolls to it. Follows the texts as they change (another answer chosen, the section grown).
// It reads the entries' texts from their data, so that a long section, which builds the views in
// sight only, is searched whole without building a view; a view is marked when it is built.
class SectionSearch : public QObject {
    Q_OBJECT
public:
    explicit SectionSearch(TQlist *section, QObject *parent = nullptr);
    ~SectionSearch() override;

    QString query() const { return m_query; }
    // Searches for query and goes to its first match; an empty query removes every mark.
    void setQuery(const QString &query);
    void clear() { setQuery({}); }

    int count() const { return int(m_matches.size()); }
    // The current match, from 0; -1 when there is none.
    int current() const { return m_current; }
    // Goes to the next (previous) match, round from the last to the first (first to last).
    void next();
    void previous();

    // What part of an item a match lies in.
    enum class Part { Question, Answer, AnswerComment, Comment };
    struct Match {
        int index = -1; // the section's entry
        Part part = Part::Question;
        int answer = -1;    // for Part::Answer
        int rangeIndex = 0; // among the matches of the same text
    };
    const QList<Match> &matches() const { return m_matches; }

signals:
    // The matches or the current one changed.
    void changed();

private:
    void search();
    void mark();
    void markItem(int index, TQitem *item);
    void reveal();
    void unmarkAll();

    // The matches of one entry, as marked in its view's texts and answers.
    struct ItemMarks {
        QList<QList<TextSearch::Match>> texts; // Question, AnswerComment, Comment
        QList<AnswerListView::Highlight> answers;
    };

    QPointer<TQlist> m_section;
    SectionPlainTexts *m_texts = nullptr;
    QString m_query;
    QList<Match> m_matches;
    QHash<int, ItemMarks> m_marks; // by entry, for the entries with matches
    int m_current = -1;
    QTimer m_searchAgain;
};
