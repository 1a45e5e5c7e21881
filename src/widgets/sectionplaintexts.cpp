/*
 * Produces the plain texts of each section entry and caches them, one optional slot per entry
 * index, filled when first asked for. Markup fragments are converted in one shared
 * SafeTextDocument and remembered by their markup string, so shared prompts and comments are
 * parsed once. Choosing an answer clears that entry's slot and emits changed, so the next call
 * reads it again.
 */
#include "sectionplaintexts.h"

#include "questionlistview.h"
#include "safetextdocument.h"
#include "sectiondata.h"

SectionPlainTexts::SectionPlainTexts(TQlist *section, QObject *parent)
    : QObject(parent)
    , m_section(section)
    , m_document(std::make_unique<SafeTextDocument>()) {
    if (!section)
        return;
    connect(section, &TQlist::answerChosen, this, [this](int index) {
        if (index >= 0 && index < m_texts.size())
            m_texts[index].reset();
        emit changed(index);
    });
}

SectionPlainTexts::~SectionPlainTexts() = default;

const SectionPlainTexts::Texts &SectionPlainTexts::of(int index) {
    const QuestionData &question = m_section->question(index); // raises outside the section
    // The list is resized only when it is too short, so earlier slots keep their texts and new
    // slots start empty.
    if (m_texts.size() < m_section->itemCount())
        m_texts.resize(m_section->itemCount());
    std::optional<Texts> &texts = m_texts[index];
    if (!texts)
        texts = textsOf(question, m_section->chosenAnswer(index));
    return *texts;
}

// As TQitem shows them: a question read from no source shows the placeholder answer and the
// prompts; a heading its text alone.
SectionPlainTexts::Texts SectionPlainTexts::textsOf(const QuestionData &question,
                                                    int chosenAnswer) const {
    const auto plain = [this](const QString &html) {
        auto found = m_plainOf.constFind(html);
        if (found == m_plainOf.cend())
            found = m_plainOf.insert(html, SectionPlainTexts::plainText(html, *m_document));
        return *found;
    };
    Texts texts;
    texts.question = plain(question.titleHtml());
    QList<AnswerItem> answers;
    if (question.type == qtRadio)
        answers = question.fromSource ? question.answers : QList<AnswerItem>{placeholderAnswer()};
    for (const AnswerItem &answer : std::as_const(answers))
        texts.answers.append(answer.Text);
    if (question.heading)
        return texts;
    // A chosen answer out of range, including -1, shows the select prompt instead: chosenAnswer 3
    // with three answers gives the prompt.
    texts.answerComment = chosenAnswer >= 0 && chosenAnswer < answers.size()
                              ? plain(answers[chosenAnswer].DataString)
                              : plain(question.selectCommentHtml());
    texts.comment = plain(question.commentHtml());
    return texts;
}

QString SectionPlainTexts::plainText(const QString &html, SafeTextDocument &document) {
    if (html.isEmpty())
        return {};
    document.setLegacyHtml(html);
    return document.toPlainText();
}
