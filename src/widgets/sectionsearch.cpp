#include "sectionsearch.h"

#include "answerlist.h"
#include "answerlistview.h"
#include "errorreporting.h"
#include "foldablepanel.h"
#include "htmltext.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include <QHash>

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
    , m_section(section) {
    // Texts change in bursts (a rebuilt item sets three at once): search once after them.
    m_searchAgain.setSingleShot(true);
    m_searchAgain.setInterval(0);
    connect(&m_searchAgain, &QTimer::timeout, this, [this] {
        ErrorReporting::guarded([this] {
            const int current = m_current;
            search();
            m_current = m_matches.isEmpty() ? -1 : qBound(0, current, int(m_matches.size()) - 1);
            mark();
            emit changed();
        });
    });
    if (section) {
        connect(section, &TQlist::sectionChanged, &m_searchAgain, qOverload<>(&QTimer::start));
        // A question shown or hidden on its conditions comes into or leaves the matches.
        connect(section, &TQlist::questionsShownChanged, &m_searchAgain,
                qOverload<>(&QTimer::start));
    }
}

SectionSearch::~SectionSearch() {
    unmarkAll();
}

void SectionSearch::setQuery(const QString &query) {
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

// Reading order: each item's question, its answers, the comment of the chosen answer, then its
// role comments.
void SectionSearch::search() {
    m_matches.clear();
    m_marks.clear();
    if (!m_section)
        return;
    followTexts();
    if (m_query.isEmpty())
        return;
    for (int i = 0; i < m_section->itemCount(); ++i) {
        TQitem *item = m_section->item(i);
        // A question hidden on its conditions is not there for the reader.
        if (!item || item->isHidden())
            continue;
        ItemMarks marks{item, {}, {}};
        auto addText = [&](Part part) {
            const QList<TextSearch::Match> found =
                TextSearch::findAll(textOf(item, part)->plainText(), m_query);
            for (int r = 0; r < found.size(); ++r)
                m_matches.append({item, part, -1, r});
            marks.texts.append(found);
        };
        addText(Part::Question);
        if (AnswerList *answers = item->answers()) {
            for (int a = 0; a < answers->itemCount(); ++a) {
                for (const TextSearch::Match &m :
                     TextSearch::findAll(answers->items()[a].Text, m_query)) {
                    m_matches.append({item, Part::Answer, a, int(marks.answers.size())});
                    marks.answers.append({a, m.start, m.length});
                }
            }
        }
        addText(Part::AnswerComment);
        addText(Part::Comment);
        m_marks.append(marks);
    }
}

void SectionSearch::mark() {
    if (!m_section)
        return;
    const Match *current = m_current >= 0 ? &m_matches[m_current] : nullptr;
    QHash<TQitem *, const ItemMarks *> byItem;
    for (const ItemMarks &marks : std::as_const(m_marks))
        byItem.insert(marks.item.data(), &marks);
    for (int i = 0; i < m_section->itemCount(); ++i) {
        TQitem *item = m_section->item(i);
        if (!item)
            continue;
        const ItemMarks *marks = byItem.value(item);
        const bool here = current && current->item == item;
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
}

// The current match's panel unfolds and the section scrolls it into view.
void SectionSearch::reveal() {
    if (m_current < 0 || !m_section)
        return;
    const Match &match = m_matches[m_current];
    TQitem *item = match.item;
    if (!item)
        return;
    if (item->ExpandState() == pesCollapsed)
        item->toggle();
    m_section->panelMain()->ensureLayout();
    item->ensureLayout();
    QWidget *where = nullptr;
    QRect rect;
    if (match.part == Part::Answer) {
        where = item->listEditor();
        rect = item->listEditor()->answerRect(match.answer);
    } else {
        HtmlText *text = textOf(item, match.part);
        where = text;
        rect = text->highlightRect(match.rangeIndex);
    }
    if (!where || rect.isEmpty())
        return;
    const QPoint center = where->mapTo(m_section->panelMain(), rect.center());
    m_section->ensureVisible(center.x(), center.y(), 20, rect.height() / 2 + 40);
}

void SectionSearch::unmarkAll() {
    m_matches.clear();
    m_marks.clear();
    m_current = -1;
    mark();
}

// A text that changes is searched again (once the changes settle).
void SectionSearch::followTexts() {
    for (int i = 0; i < m_section->itemCount(); ++i) {
        TQitem *item = m_section->item(i);
        if (!item)
            continue;
        for (Part part : kTextParts)
            connect(textOf(item, part), &HtmlText::textChanged, &m_searchAgain,
                    qOverload<>(&QTimer::start), Qt::UniqueConnection);
    }
}
