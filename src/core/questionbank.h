#pragma once

#include "answerlist.h"
#include "questionmodel.h"
#include "questionsource.h"

#include <QStringView>

#include <array>

// The compiled-in question bank: four constant tables and the lookups over them. Row types are
// named after the queries whose results they hold in the database.

struct TQueryQ {
    qint32 QID;
    QStringView txtfText;
    qint32 QtID;
    QStringView QtName;
    qint32 txtfID;
    QStringView txtfHTML;
    QStringView txtfLocale;
    qint32 catID;
};

struct TQueryQComment {
    qint32 QID;
    qint32 QRID;
    QStringView QrName;
    QStringView txtfHTML;
};

struct TQueryQListEditorItems {
    qint32 QSID;
    qint32 txtID;
    qint32 QID;
    qint32 QSdefault;
    qint32 QSSN;
    QStringView txtFullText;
    QStringView txtLocale;
    QStringView txtShort;
    qint32 catID;
    QStringView IPCC;
};

struct TQueryQListEditorComments {
    qint32 QID;
    qint32 QrID;
    qint32 QSID;
    QStringView txtfHTML;
};

extern const std::array<TQueryQ, 7> QArray;
extern const std::array<TQueryQComment, 11> QCommentArray;
extern const std::array<TQueryQListEditorItems, 25> QListEditorItemsArray;
extern const std::array<TQueryQListEditorComments, 14> QListEditorCommentsArray;

// The bank's comment on question 10 for qrNone, without its FONT wrapper (165 characters); the
// item view shows it as its comment text until the comments are loaded.
extern const QStringView kInitialCommentSentence;

// The compiled-in question bank as a question source: lookups over the four tables above, in
// table order. It keeps no state.
class QuestionBank : public QuestionSource {
public:
    // The one bank every view without a database uses.
    static QuestionBank &instance();

    Kind kind() const override { return Kind::Bank; }
    QString location() const override;
    // kBankQuestionnaireUrl, versioned by the bank's content.
    CanonicalReference questionnaireCanonical() const override;

    // Fills QtID, txtfID, txtfHTML, txtfText and txtfLocale from the first row with aQ.QID;
    // returns false and changes nothing when the bank has no such question.
    bool GetQ(TQ &aQ) override;
    // The comments GetQComment appends, each role's joined, in role order.
    QList<RoleComment> GetQRoleComments(const TQ &aQ) override;
    // Clears aQ.htmlTextC, then appends every comment of aQ.QID whose role is in aQ.RoleSet, in
    // table order and without separator. Always true.
    bool GetQComment(TQ &aQ) override;
    // Replaces the list's items by the answers of aQID, in table order. Always true.
    bool SetQListEditorItems(qint32 aQID, AnswerList &aLE) override;
    // Clears aQ.htmlTextCS; each run of rows with the same answer id, starting at a row of aQ.QID
    // with a role in aQ.RoleSet, goes joined to that answer. Always true.
    bool GetQListEditorComments(TQ &aQ, AnswerList &aLE) override;
    QList<qint32> questionIds() override;
};

// The bank's lookups as free functions: the same as QuestionBank::instance()'s.
bool GetQ(TQ &aQ);
bool GetQComment(TQ &aQ);
bool SetQListEditorItems(qint32 aQID, AnswerList &aLE);
bool GetQListEditorComments(TQ &aQ, AnswerList &aLE);
