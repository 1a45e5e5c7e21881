#pragma once

#include "questionnaireresponse.h"
#include "sectiondata.h"

#include <QList>
#include <QPair>
#include <QStringList>

// The answer of a section's answer list as a response codes it: the coding of its answerOption
// in the questionnaire Brivane exports for the section's source.
ResponseCoding responseCodingOf(const AnswerItem &answer);
// The linkId of a question in that questionnaire.
QString responseLinkId(const QuestionData &question);

// The response to `section` with `chosen[i]` the index of the answer chosen for its question i
// (-1, or a missing entry: not answered). One item per answered question, in the section's order.
QuestionnaireResponse responseForSection(const SectionData &section, const QList<int> &chosen,
                                         const CanonicalReference &questionnaire);

// A response laid onto a section: the answer to choose for each question (-1 for none), and a
// line for each answer whose question the section does not show.
struct PlacedResponse {
    QList<int> chosen;
    QStringList notShown;
};

// Places `response` on `section`, whose questionnaire is `shown`. Raises InputError when the
// response answers another questionnaire (naming both), gives a shown single-choice question more
// than one answer, or a shown question a coding that is not one of its answers.
PlacedResponse placeResponse(const QuestionnaireResponse &response, const SectionData &section,
                             const CanonicalReference &shown);

// Answers chosen by id: a question's id (QID) and the id of one of its answers (DataInteger).
using ChosenAnswerIds = QList<QPair<qint32, qint32>>;

// Reads "QID=ANSWER,QID=ANSWER…". Raises InputError naming the part at fault: an empty list or
// entry, an entry that is not two whole numbers joined by "=", a question given twice.
ChosenAnswerIds parseChosenAnswers(const QString &list);

// The answers chosen by id as `section` holds them: for each of its questions the index of the
// answer chosen, or -1. Raises InputError naming both ids when the section does not show the
// question or the question has no answer of that id.
QList<int> chooseAnswers(const SectionData &section, const ChosenAnswerIds &chosen);
