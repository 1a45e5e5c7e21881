/*
 * Converts between the answers chosen on a section and a FHIR QuestionnaireResponse, and reads
 * answers given by id. A question's linkId is its QID as text, and an answer's coding is its
 * DataInteger under the answer-id code system, so placeResponse finds again the answers that
 * responseForSection wrote for the same section. parseChosenAnswers reads "QID=ANSWER" pairs.
 * chooseAnswers turns them into the same per-question index list, with -1 for unanswered, that
 * responseForSection takes and placeResponse returns.
 */
#include "sectionresponse.h"

#include "errors.h"
#include "fhirquestionnaire.h"
#include "printabletext.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <limits>
#include <optional>

namespace {

// Display text is left out of the comparison, so an answer whose text changed still matches on
// system and code.
bool sameAnswer(const ResponseCoding &a, const ResponseCoding &b) {
    return a.system == b.system && a.code == b.code;
}

// A whole number that fits an id, or nothing.
std::optional<qint32> idFrom(const QString &text) {
    // Allowing at most ten digits keeps toLongLong within range. "2147483648" passes the pattern
    // and is then refused by the range check, while "12345678901" fails the pattern.
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]{1,10}$"));
    if (!wholeNumber.match(text).hasMatch())
        return std::nullopt;
    const qlonglong id = text.toLongLong();
    if (id < std::numeric_limits<qint32>::min() || id > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(id);
}

} // namespace

ResponseCoding responseCodingOf(const AnswerItem &answer) {
    return {Fhir::codeSystemUrl(QStringLiteral("answer-id")), QString::number(answer.DataInteger),
            answer.Text};
}

QString responseLinkId(const QuestionData &question) {
    return QString::number(question.record.QID);
}

QuestionnaireResponse responseForSection(const SectionData &section, const QList<int> &chosen,
                                         const CanonicalReference &questionnaire) {
    QuestionnaireResponse response;
    response.questionnaire = questionnaire;
    // Stops at the shorter of the two lists. An index of -1 or one past the question's answers
    // leaves the question out; so does any index for a heading, whose answer list is empty.
    for (qsizetype i = 0; i < section.questions.size() && i < chosen.size(); ++i) {
        const QuestionData &question = section.questions[i];
        const int answer = chosen[i];
        if (answer < 0 || answer >= question.answers.size())
            continue;
        response.items.append({responseLinkId(question),
                               question.record.txtfText,
                               {responseCodingOf(question.answers[answer])}});
    }
    return response;
}

PlacedResponse placeResponse(const QuestionnaireResponse &response, const SectionData &section,
                             const CanonicalReference &shownQuestionnaire) {
    // Only the URLs are compared; the message quotes the text of both references.
    if (response.questionnaire.url != shownQuestionnaire.url)
        throw InputError(QStringLiteral("The response answers the questionnaire %1, not %2, which "
                                        "is shown.")
                             .arg(quotedShortText(response.questionnaire.text()),
                                  quotedShortText(shownQuestionnaire.text())));
    QHash<QString, qsizetype> byLinkId;
    // Maps each linkId to its position; if two entries share a QID, QHash::insert keeps the later
    // position.
    for (qsizetype i = 0; i < section.questions.size(); ++i)
        byLinkId.insert(responseLinkId(section.questions[i]), i);

    PlacedResponse placed;
    placed.chosen = QList<int>(section.questions.size(), -1);
    for (const ResponseItem &item : response.items) {
        const auto found = byLinkId.constFind(item.linkId);
        if (found == byLinkId.constEnd()) {
            // An answer to a question the section lacks is not an error: it is reported in
            // notShown, and the other answers are still placed.
            placed.notShown << QStringLiteral("The answer to question %1 is kept in the file; the "
                                              "section does not show that question.")
                                   .arg(quotedShortText(item.linkId));
            continue;
        }
        const QuestionData &question = section.questions[*found];
        if (item.answers.size() > 1)
            throw InputError(QStringLiteral("The response gives question %1 %2 answers; it takes "
                                            "one.")
                                 .arg(quotedShortText(item.linkId))
                                 .arg(item.answers.size()));
        const ResponseCoding &coding = item.answers.constFirst();
        int index = -1;
        // The first answer whose coding matches is taken; index stays -1 when none does, which
        // raises the error below.
        for (qsizetype a = 0; a < question.answers.size() && index < 0; ++a)
            if (sameAnswer(responseCodingOf(question.answers[a]), coding))
                index = int(a);
        if (index < 0)
            throw InputError(QStringLiteral("The response answers question %1 with the code %2 of "
                                            "%3, which is not one of its answers.")
                                 .arg(quotedShortText(item.linkId), quotedShortText(coding.code),
                                      quotedShortText(coding.system)));
        placed.chosen[*found] = index;
    }
    return placed;
}

ChosenAnswerIds parseChosenAnswers(const QString &list) {
    if (list.trimmed().isEmpty())
        throw InputError(QStringLiteral("The list of answers is empty: give question and answer "
                                        "ids such as \"10=13,11=15\"."));
    ChosenAnswerIds chosen;
    QSet<qint32> questions;
    const QStringList parts = list.split(QLatin1Char(','));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        if (part.isEmpty())
            throw InputError(
                QStringLiteral("The list of answers has an empty entry at position %1.")
                    .arg(i + 1));
        const QStringList ids = part.split(QLatin1Char('='));
        const std::optional<qint32> question =
            ids.size() == 2 ? idFrom(ids[0].trimmed()) : std::nullopt;
        const std::optional<qint32> answer =
            ids.size() == 2 ? idFrom(ids[1].trimmed()) : std::nullopt;
        if (!question || !answer)
            throw InputError(QStringLiteral("%1 is not a question id and an answer id joined by "
                                            "\"=\" (whole numbers, such as 10=13).")
                                 .arg(quotedShortText(part)));
        // Only a repeated question is refused; two questions may take the same answer id.
        if (questions.contains(*question))
            throw InputError(
                QStringLiteral("Question %1 is given more than one answer.").arg(*question));
        questions.insert(*question);
        // "10=13, 11=15" gives [(10, 13), (11, 15)], in the order written.
        chosen.append({*question, *answer});
    }
    return chosen;
}

QList<int> chooseAnswers(const SectionData &section, const ChosenAnswerIds &chosen) {
    QList<int> indices(section.questions.size(), -1);
    for (const auto &[questionId, answerId] : chosen) {
        qsizetype question = -1;
        // Headings are skipped, and the first question with the id is the one the answer is chosen
        // for.
        for (qsizetype i = 0; i < section.questions.size() && question < 0; ++i)
            if (!section.questions[i].heading && section.questions[i].record.QID == questionId)
                question = i;
        if (question < 0)
            throw InputError(QStringLiteral("Cannot choose answer %1 of question %2: the section "
                                            "does not show question %2.")
                                 .arg(answerId)
                                 .arg(questionId));
        const QList<AnswerItem> &answers = section.questions[question].answers;
        // The first answer with that DataInteger is taken. If the same question appears twice in
        // chosen, the second pair finds an index already set, so the answer loop does not run and
        // the first choice stays in place.
        for (qsizetype a = 0; a < answers.size() && indices[question] < 0; ++a)
            if (answers[a].DataInteger == answerId)
                indices[question] = int(a);
        if (indices[question] < 0)
            throw InputError(QStringLiteral("Cannot choose answer %1 of question %2: question %2 "
                                            "has no answer %1.")
                                 .arg(answerId)
                                 .arg(questionId));
    }
    return indices;
}
