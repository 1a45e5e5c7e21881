#pragma once

#include "answerlist.h"
#include "questionmodel.h"

#include <QString>
#include <QVariantList>

class DatabaseConnection;

// The database twins of the compiled-in bank's lookups: the same fields and answer items, read
// with one select statement per call over the given connection. The question id and the role
// numbers travel as bound values, never as statement text. Errors raise DatabaseError or
// InputError and are never swallowed.

// Fills QtID, txtfID, txtfHTML, txtfText and txtfLocale from the first row for aQ.QID; returns
// false and changes nothing when there is none.
bool GetQ(TQ &aQ, DatabaseConnection &aConnection);
// Replaces aQ.htmlTextC by the question comments for the roles of aQ.Role, in role order. An
// empty role string runs no statement and leaves htmlTextC empty. aQ.htmlTextC keeps its earlier
// value when the role string is malformed or the statement fails. Always true.
bool GetQComment(TQ &aQ, DatabaseConnection &aConnection);
// Replaces the list's items by the answers of aQID in ascending QSSN. Always true.
bool SetQListEditorItems(qint32 aQID, AnswerList &aLE, DatabaseConnection &aConnection);
// Clears aQ.htmlTextCS and attaches the per-answer comments for the roles of aQ.Role to the
// answers already in aLE: all rows of one answer joined in role order. Items change only once
// every row has been read. Always true.
bool GetQListEditorComments(TQ &aQ, AnswerList &aLE, DatabaseConnection &aConnection);

// A statement as the operations above run it: its text with "?" placeholders and the values
// bound to them, in order.
struct BoundStatement {
    QString text;
    QVariantList values;
};

namespace QuestionStatements {
BoundStatement question(qint32 QID);
// Raise InputError for a malformed role string; an empty one gives an empty IN list, which the
// operations never run.
BoundStatement questionComments(qint32 QID, const QString &roleString);
BoundStatement answers(qint32 QID);
BoundStatement answerComments(qint32 QID, const QString &roleString);
} // namespace QuestionStatements
