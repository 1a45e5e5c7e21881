#pragma once

#include "answerlist.h"
#include "questionmodel.h"
#include "questionsource.h"

#include <QList>
#include <QString>

#include <optional>

// One question of a section as its source delivered it: everything a view, an export or a
// printout shows of it. A plain value.
struct QuestionData {
    QString title; // the header text
    TQ record;     // as the lookups left it: Role, htmlTextC and htmlTextCS filled
    TQuestionType type = qtNone;
    bool fromSource = false;   // false: a bare question of a type and title, no source asked
    bool commentShown = false; // the comment lookup asked for record.htmlTextC to be shown
    QList<AnswerItem> answers; // single-choice questions: the answers, with per-answer comments
    bool heading = false;      // heads the questions after it: its text only, not a question
    EnableRule enableWhen;     // when it shows; no conditions: always
    // record.htmlTextC role by role, in role order, when the comment is shown and the source can
    // tell the roles apart; paper prints each role's comment as a paragraph of its own.
    QList<RoleComment> roleComments;

    // What the question's texts show before anyone clicks.
    QString titleHtml() const;
    QString commentHtml() const;
    QString selectCommentHtml() const;

    bool operator==(const QuestionData &) const = default;
};
// Made of Qt's implicitly shared values and plain fields only, so a list of them grows by
// reallocating its block in place instead of moving every question one by one: a section of a
// hundred thousand questions grown an add at a time would otherwise move them all at each doubling.
Q_DECLARE_TYPEINFO(QuestionData, Q_RELOCATABLE_TYPE);

// A loaded section: its title, the reader roles and source it was loaded for, and its
// questions in the order shown.
struct SectionData {
    QString title;
    TQroleSet roleSet;
    QuestionSource::Kind sourceKind = QuestionSource::Kind::Bank;
    QString sourceLocation;
    QList<QuestionData> questions;
    // Chosen ids the source did not hold, in the order chosen.
    QList<qint32> missingIds;

    bool operator==(const SectionData &) const = default;
};

// How many of the section's entries are questions (headings are not).
qsizetype questionCount(const SectionData &section);

// When a question on conditions is asked, for a printed form: "Asked when “How was the patient
// when it began?” is answered “Standing”." (conditions joined by "or", or by "and" for all of
// them), naming the questions and answers of the section. Empty for a question always asked.
QString askedWhenText(const EnableRule &rule, const SectionData &section);

// Where a section's questions come from, as a reader reads it: "Compiled-in questions", the
// database's address without its password, or "FHIR questionnaire PATH".
QString sourceDescription(QuestionSource::Kind kind, const QString &location);
// One line saying what a section shows: its source, its reader roles by name and how many
// questions it holds ("Compiled-in questions · Roles: General, Witness, Medical, Diagnostic ·
// 4 questions").
QString sectionSummary(const SectionData &section);
// The same with the questions counted already: a long section's view keeps its count as it grows.
QString sectionSummary(const SectionData &section, qsizetype questions);

// The answer a single-choice question shows until its answers are loaded.
AnswerItem placeholderAnswer();

// The header title of the question at a 1-based position: "Question <n> [<id>]".
QString questionTitle(qint32 position, qint32 QID);

// Completes a found record from the source, in this order: the role string of aQ.RoleSet, the
// comments and, for a single-choice question, the answers and then their comments. Errors of
// the source pass to the caller.
QuestionData loadQuestionContent(QuestionSource &source, const TQ &aQ);

// Looks question QID up and, when the source knows it, numbers it for `position` and loads its
// content for the roles; a heading gets its plain text as title, no number and no lookups of
// comments or answers. Empty when the source does not know the id.
std::optional<QuestionData> loadQuestion(QuestionSource &source, qint32 QID, TQroleSet roleSet,
                                         qint32 position);

// Fills the role paragraphs (roleComments) of each question whose comment is shown, for paper:
// one more lookup per question whose comment covers several roles, so the section's own reading
// stays as it is. A question whose role comments do not join to the comment shown (the source
// changed since) keeps none and prints its comment whole.
void addRoleComments(SectionData &section, QuestionSource &source);
// The section with its role paragraphs, for printing.
SectionData sectionForPaper(SectionData section, QuestionSource &source);

// A question of a type and title that no source is asked about.
QuestionData bareQuestion(TQuestionType type, const QString &title);

// The questions `ids` in order, numbered from 1 and skipping ids the source does not know.
SectionData loadSection(QuestionSource &source, const QString &title, const QList<qint32> &ids,
                        TQroleSet roleSet);
