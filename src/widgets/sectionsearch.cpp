#include "sectionsearch.h"

#include "answerlistview.h"
#include "errorreporting.h"
#include "foldablepanel.h"
#include "htmltext.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "sectionplaintexts.h"
#include "sectionreading.h"

namespace {

HtmlText *textOf(TQitem *item, SectionSearch::Part part) {
    switch (part) {
    case SectionSearch::Part::Question:
        return item->titleText();
    case SectionSearch::Part::AnswerComment:
        return item->selectCommentText();
    case SectionSearch::Part::Comment:
        return item->commentText();
    case SectionSearch::Part::Answer:
        break;
    }
    return nullptr;
}

// In the order of ItemMarks::texts.
constexpr SectionSearch::Part kTextParts[] = {SectionSearch::Part::Question,
                                              SectionSearch::Part::AnswerComment,
                                              SectionSearch::Part::Comment};

} // namespace

SectionSearch::SectionSearch(TQlist *section, QObject *parent)
    : QObject(parent)
    , m_section(section)
    , m_texts(new SectionPlainTexts(section, this)) {
    // Changes come in bursts (a section grows by many questions at once): search once after them.
    m_searchAgain.setSingleShot(true);
    m_searchAgain.setInterval(0);
    connect(&m_searchAgain, &QTimer::timeout, this, [this] {
        ErrorReporting::guarded([this] {
            // A long section being read: searched once it is whole, not at every slice.
            if (SectionReading *reading = m_section ? SectionReading::of(*m_section) : nullptr) {
                connect(reading, &SectionReading::finished, &m_searchAgain,
                        qOverload<>(&QTimer::start), Qt::UniqueConnection);
                return;
            }
            const int current = m_current;
            search();
            m_current = m_matches.isEmpty() ? -1 : qBound(0, current, int(m_matches.size()) - 1);
            mark();
            emit changed();
        });
    });
    connect(m_texts, &SectionPlainTexts::changed, &m_searchAgain, qOverload<>(&QTimer::start));
    if (section) {
        connect(section, &TQlist::sectionChanged, &m_searchAgain, qOverload<>(&QTimer::start));
        // A question shown or hidden on its conditions comes into or leaves the matches.
        connect(section, &TQlist::questionsShownChanged, &m_searchAgain,
                qOverload<>(&QTimer::start));
        // A view built as it comes into sight shows the marks of its entry.
        connect(section, &TQlist::itemBuilt, this, [this](int index) {
            ErrorReporting::guarded([this, index] {
                if (TQitem *item = m_section ? m_section->builtItem(index) : nullptr)
                    markItem(index, item);
            });
        });
    }
}

SectionSearch::~SectionSearch() {
    unmarkAll();
}

void SectionSearch::setQuery(const QString &query) {
    // The matches are counted over the whole section.
    if (m_section && !query.isEmpty())
        SectionReading::readToEnd(*m_section);
    m_query = query;
    search();
    m_current = m_matches.isEmpty() ? -1 : 0;
    mark();
    reveal();
    emit changed();
}

void SectionSearch::next() {
    if (m_matches.isEmpty())
        return;
    m_current = (m_current + 1) % int(m_matches.size());
    mark();
    reveal();
    emit changed();
}

void SectionSearch::previous() {
    if (m_matches.isEmpty())
        return;
    m_current = (m_current - 1 + int(m_matches.size())) % int(m_matches.size());
    mark();
    reveal();
    emit changed();
}

// Reading order: each entry's question, its answers, the comment of the chosen answer, then its
// role comments.
void SectionSearch::search() {
    m_matches.clear();
    m_marks.clear();
    if (!m_section || m_query.isEmpty())
        return;
    const QString wanted = TextSearch::fold(m_query);
    for (int i = 0; i < m_section->itemCount(); ++i) {
        // A question hidden on its conditions is not there for the reader.
        if (!m_section->isItemShown(i))
            continue;
        const SectionPlainTexts::Texts &texts = m_texts->of(i);
        ItemMarks marks;
        bool found = false;
        auto addText = [&](Part part, const QString &text) {
            const QList<TextSearch::Match> inText = TextSearch::findAllFolded(text, wanted);
            for (int r = 0; r < inText.size(); ++r)
                m_matches.append({i, part, -1, r});
            found = found || !inText.isEmpty();
            marks.texts.append(inText);
        };
        addText(Part::Question, texts.question);
        for (int a = 0; a < texts.answers.size(); ++a) {
            for (const TextSearch::Match &m : TextSearch::findAllFolded(texts.answers[a], wanted)) {
                m_matches.append({i, Part::Answer, a, int(marks.answers.size())});
                marks.answers.append({a, m.start, m.length});
            }
        }
        found = found || !marks.answers.isEmpty();
        addText(Part::AnswerComment, texts.answerComment);
        addText(Part::Comment, texts.comment);
        if (found)
            m_marks.insert(i, marks);
    }
}

// Only the views built carry marks; the others get theirs when they are built.
void SectionSearch::mark() {
    if (!m_section)
        return;
    for (int i = 0; i < m_section->itemCount(); ++i) {
        if (TQitem *item = m_section->builtItem(i))
            markItem(i, item);
    }
}

void SectionSearch::markItem(int index, TQitem *item) {
    const Match *current = m_current >= 0 ? &m_matches[m_current] : nullptr;
    const auto found = m_marks.constFind(index);
    const ItemMarks *marks = found != m_marks.cend() ? &*found : nullptr;
    const bool here = current && current->index == index;
    for (int t = 0; t < 3; ++t) {
        const Part part = kTextParts[t];
        textOf(item, part)
            ->setHighlights(marks ? marks->texts[t] : QList<TextSearch::Match>{},
                            here && current->part == part ? current->rangeIndex : -1);
    }
    if (AnswerListView *list = item->listEditor())
        list->setHighlights(marks ? marks->answers : QList<AnswerListView::Highlight>{},
                            here && current->part == Part::Answer ? current->rangeIndex : -1);
}

// The current match's entry unfolds, its view is built, and the section scrolls the match into
// view.
void SectionSearch::reveal() {
    if (m_current < 0 || !m_section)
        return;
    const Match &match = m_matches[m_current];
    m_section->setItemExpanded(match.index, true);
    TQitem *item = m_section->item(match.index);
    markItem(match.index, item);
    m_section->panelMain()->ensureLayout();
    item->ensureLayout();
    QWidget *where = nullptr;
    QRect rect;
    if (match.part == Part::Answer) {
        where = item->listEditor();
        rect = where ? item->listEditor()->answerRect(match.answer) : QRect();
    } else {
        HtmlText *text = textOf(item, match.part);
        where = text;
        rect = text->highlightRect(match.rangeIndex);
    }
    if (!where || rect.isEmpty())
        return;
    m_section->ensureItemAreaVisible(match.index,
                                     QRect(where->mapTo(item, rect.topLeft()), rect.size()));
}

void SectionSearch::unmarkAll() {
    m_matches.clear();
    m_marks.clear();
    m_current = -1;
    mark();
}
