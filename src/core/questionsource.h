#pragma once

#include "answerlist.h"
#include "canonicalreference.h"
#include "questionform.h"
#include "questionmodel.h"

#include <QList>
#include <QString>

// Where a section's questions come from: the compiled-in question bank, a question database or a
// FHIR questionnaire read into memory. All answer the same four lookups about a question id (and
// the comments role by role), with the same results and effects; the views and the section loader
// hold a source and never ask which kind it is.
class QuestionSource {
public:
    enum class Kind { Bank, Database, Questionnaire };

    virtual ~QuestionSource();

    virtual Kind kind() const = 0;
    // Where the questions come from, as it may be shown: a database's URL without password.
    virtual QString location() const = 0;

    // Fills QtID, txtfID, txtfHTML, txtfText and txtfLocale of the question aQ.QID; returns false
    // and changes nothing when the source does not know it.
    virtual bool GetQ(TQ &aQ) = 0;
    // Replaces aQ.htmlTextC by the question's comments for the roles of the record (the bank
    // reads aQ.RoleSet, a database aQ.Role). True when the comment text is to be shown.
    virtual bool GetQComment(TQ &aQ) = 0;
    // Replaces the list's items by the answers of question aQID, in display order.
    virtual bool SetQListEditorItems(qint32 aQID, AnswerList &aLE) = 0;
    // Clears aQ.htmlTextCS and attaches each per-answer comment for the record's roles to the
    // answer of aLE it belongs to.
    virtual bool GetQListEditorComments(TQ &aQ, AnswerList &aLE) = 0;

    // The questionnaire's own title; empty when it has none (the bank, a database made by init or
    // without the table), and the section keeps the title it is given.
    virtual QString questionnaireTitle() const { return QString(); }
    // The canonical URL and version of the questionnaire the source holds; empty when it stores
    // none (see questionnaireOf).
    virtual CanonicalReference questionnaireCanonical() const { return {}; }
    // Whether question aQID heads the questions after it, and when it shows. A plain question
    // that always shows unless the source says more.
    // A section is about to be read: what a source keeps for one reading (the form tables) is
    // read again at its next question. A source that was never told reads it at its first.
    virtual void beginSection() {}
    virtual QuestionForm questionForm(qint32 aQID) {
        Q_UNUSED(aQID);
        return {};
    }
    // The comments GetQComment joins, role by role: for each role of the record (RoleSet for the
    // bank, Role for a database) that has comments, its comments joined, in role order. A source
    // that cannot tell the roles apart gives none, and paper prints the joined text as it is.
    virtual QList<RoleComment> GetQRoleComments(const TQ &aQ);

    // Every question id the source holds, ascending.
    virtual QList<qint32> questionIds() = 0;
    // The same ids each once: a table may hold a question's row twice, and it is still one
    // question.
    QList<qint32> distinctQuestionIds();

protected:
    QuestionSource() = default;
    QuestionSource(const QuestionSource &) = default;
    QuestionSource &operator=(const QuestionSource &) = default;
};
