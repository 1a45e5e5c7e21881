#include "sectionresponse.h"

#include "errors.h"
#include "fhirquestionnaire.h"
#include "printabletext.h"

#include <QHash>

namespace {

bool sameAnswer(const ResponseCoding &a, const ResponseCoding &b) {
    return a.system == b.system && a.code == b.code;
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
    if (response.questionnaire.url != shownQuestionnaire.url)
        throw InputError(QStringLiteral("The response answers the questionnaire %1, not %2, which "
                                        "is shown.")
                             .arg(quotedShortText(response.questionnaire.text()),
                                  quotedShortText(shownQuestionnaire.text())));
    QHash<QString, qsizetype> byLinkId;
    for (qsizetype i = 0; i < section.questions.size(); ++i)
        byLinkId.insert(responseLinkId(section.questions[i]), i);

    PlacedResponse placed;
    placed.chosen = QList<int>(section.questions.size(), -1);
    for (const ResponseItem &item : response.items) {
        const auto found = byLinkId.constFind(item.linkId);
        if (found == byLinkId.constEnd()) {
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
