#include "exportheights.h"

#include "answerlistview.h"
#include "checkedint.h"
#include "htmltext.h"
#include "offscreensection.h"
#include "parallelindex.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "sectiondata.h"
#include "textheights.h"

#include <QHash>
#include <QScrollBar>

#include <array>
#include <limits>

namespace {

using Key = TextHeights::Key;

// Questions are laid out alike when they are of one type and both headings or both not.
int kindOf(const QuestionData &question) {
    return int(question.type) * 2 + (question.heading ? 1 : 0);
}

std::array<QString, 3> shownTextsOf(const QuestionData &question) {
    TQitem::ShownTexts shown = TQitem::shownTexts(question);
    return {std::move(shown.title), std::move(shown.selectComment), std::move(shown.comment)};
}

// How the views of one kind of question are laid out: what the panel adds to the heights of its
// texts (and its answer list), and how each text is measured.
struct KindLayout {
    qint64 fixed = 0;
    std::array<std::optional<Key>, 3> texts; // title, select comment, comment; none: not counted
    bool listCounts = false;                 // the answer list lies above the panel's last text
};

KindLayout layoutOf(const TQitem &item) {
    KindLayout layout;
    const std::array<const HtmlText *, 3> texts = {item.titleText(), item.selectCommentText(),
                                                   item.commentText()};
    layout.fixed = item.panelHeight();
    // A heading ends below its title; a question below its comments.
    const int counted = item.content().heading ? 1 : 3;
    for (int j = 0; j < counted; ++j) {
        const HtmlText *text = texts[j];
        if (text->isHidden())
            continue;
        layout.texts[j] =
            Key{QString(), text->font(), text->zoom(), text->measure(), text->width()};
        layout.fixed -= text->height();
    }
    if (!item.content().heading && item.listEditor()) {
        layout.listCounts = true;
        layout.fixed -= item.listEditor()->height();
    }
    return layout;
}

// Every question's kind has its layout.
const KindLayout &layoutFor(const QHash<int, KindLayout> &layouts, const QuestionData &question) {
    return *layouts.constFind(kindOf(question));
}

// The answer list's height for a view built at the section's width: from the answers' tags.
int listHeightOf(const QuestionData &question) {
    if (question.type != qtRadio)
        return 0;
    qint32 total = 0;
    for (const AnswerItem &answer : question.answers)
        total = Checked::add(total, answer.Tag);
    return TQitem::listEditorHeightFor(total);
}

// The texts of the questions from `first` on, as their kinds' views measure them: each text once,
// however many questions show it (every single-choice question shows an empty comment on its
// chosen answer until one is chosen).
class TextMeasures {
public:
    TextMeasures(const SectionData &section, int first, const QHash<int, KindLayout> &layouts) {
        for (int i = first; i < section.questions.size(); ++i) {
            const QuestionData &question = section.questions[i];
            const KindLayout &layout = layoutFor(layouts, question);
            const std::array<QString, 3> texts = shownTextsOf(question);
            std::array<int, 3> indexes = {-1, -1, -1};
            for (int j = 0; j < 3; ++j) {
                if (!layout.texts[j])
                    continue;
                Key key = *layout.texts[j];
                key.text = texts[j];
                const auto found = m_indexOf.constFind(key);
                if (found != m_indexOf.cend()) {
                    indexes[j] = *found;
                    continue;
                }
                indexes[j] = int(m_keys.size());
                m_indexOf.insert(key, indexes[j]);
                m_keys.append(std::move(key));
            }
            m_textsOf.append(indexes);
        }
        m_heights.resize(m_keys.size());
        forEachIndex(int(m_keys.size()), [this](int k) {
            const Key &key = m_keys[k];
            m_heights[k] = HtmlText::measuredHeight(key.text, TextHeights::threadOwnFont(key.font),
                                                    key.zoom, key.measure, key.width);
        });
    }

    // The heights of the texts question `first + index` counts, summed.
    qint64 textsHeight(int index) const {
        qint64 height = 0;
        for (int text : m_textsOf[index])
            height += text >= 0 ? m_heights[text] : 0;
        return height;
    }

private:
    QList<Key> m_keys;
    QHash<Key, int> m_indexOf;
    QList<std::array<int, 3>> m_textsOf;
    QList<int> m_heights;
};

} // namespace

ExportHeights ExportHeights::of(const TQlist &view) {
    ExportHeights heights;
    heights.items.reserve(view.itemCount());
    heights.lists.reserve(view.itemCount());
    for (int i = 0; i < view.itemCount(); ++i) {
        const TQitem &item = *view.item(i);
        const AnswerListView *list = item.listEditor();
        heights.items.append(item.panelHeight());
        heights.lists.append(list ? list->listHeight() : 0);
    }
    heights.panelMain = view.panelMainHeight();
    return heights;
}

std::optional<ExportHeights> ExportHeights::fromData(const SectionData &section) {
    const int count = int(section.questions.size());
    if (count <= kBuiltFirst)
        return std::nullopt;
    // Built: the first questions, and the first of each kind after them.
    SectionData built = section;
    built.questions.resize(kBuiltFirst);
    QHash<int, int> exampleOf; // by kind: the index in `built` of a view of that kind
    for (int i = 0; i < count; ++i) {
        const QuestionData &question = section.questions[i];
        // A question shown on conditions, or not read from a source, is left to the views.
        if (question.enableWhen.isConditional() || !question.fromSource)
            return std::nullopt;
        const int kind = kindOf(question);
        if (exampleOf.contains(kind))
            continue;
        if (i >= kBuiltFirst)
            built.questions.append(question);
        exampleOf.insert(kind, i < kBuiltFirst ? i : int(built.questions.size()) - 1);
    }
    const OffscreenSection offscreen(built);
    const TQlist &view = offscreen.view();
    // The section this tall shows its scroll bar, as the whole one does: the views after these
    // are laid out at the width these were.
    if (!view.verticalScrollBar()->isVisible() || view.panelMainHeight() >= QWIDGETSIZE_MAX)
        return std::nullopt;

    QHash<int, KindLayout> layouts;
    for (auto it = exampleOf.cbegin(); it != exampleOf.cend(); ++it)
        layouts.insert(it.key(), layoutOf(*view.item(it.value())));

    // The views built check the measuring: each gives the height it would have given them.
    const TextMeasures builtMeasures(built, 0, layouts);
    ExportHeights heights;
    heights.items.resize(count);
    heights.lists.resize(count);
    qint64 viewsHeight = 0;
    for (int i = 0; i < view.itemCount(); ++i) {
        const TQitem &item = *view.item(i);
        const QuestionData &question = item.content();
        // Built at the width it is shown at, so that its answer list's height comes from the tags.
        if (item.builtWidth() != item.width() || item.isHidden())
            return std::nullopt;
        const int list = listHeightOf(question);
        const KindLayout &layout = layoutFor(layouts, question);
        if ((item.listEditor() ? item.listEditor()->listHeight() : 0) != list ||
            layout.fixed + (layout.listCounts ? list : 0) + builtMeasures.textsHeight(i) !=
                item.panelHeight() ||
            item.height() != item.panelHeight())
            return std::nullopt;
        viewsHeight += item.height();
        if (i < kBuiltFirst) {
            heights.items[i] = item.panelHeight();
            heights.lists[i] = list;
        }
    }
    // What the main panel adds to its items' heights.
    const qint64 panelExtra = view.panelMainHeight() - viewsHeight;

    const TextMeasures measures(section, kBuiltFirst, layouts);
    for (int i = kBuiltFirst; i < count; ++i) {
        const QuestionData &question = section.questions[i];
        const KindLayout &layout = layoutFor(layouts, question);
        heights.lists[i] = listHeightOf(question);
        const qint64 height = layout.fixed + (layout.listCounts ? heights.lists[i] : 0) +
                              measures.textsHeight(i - kBuiltFirst);
        // Left to the views, which a widget's largest height caps.
        heights.items[i] = int(qBound(qint64(0), height, qint64(QWIDGETSIZE_MAX)));
    }
    qint64 total = panelExtra;
    for (int i = 0; i < count; ++i) {
        if (heights.items[i] >= QWIDGETSIZE_MAX || heights.lists[i] >= QWIDGETSIZE_MAX)
            return std::nullopt;
        total += heights.items[i];
    }
    // Summed past what the section's running sums hold: the views say what happens.
    if (total > std::numeric_limits<qint32>::max())
        return std::nullopt;
    heights.panelMain = int(qMin<qint64>(total, QWIDGETSIZE_MAX));
    return heights;
}
