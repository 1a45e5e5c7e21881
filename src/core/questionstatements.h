#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// The statements a question database is read with, in the order and form the viewer runs them.
// A statement is its text with "?" placeholders and the values bound to them, in order: the
// question id and the role numbers never become statement text.
struct BoundStatement {
    QString text;
    QVariantList values;
};

namespace QuestionStatements {
BoundStatement question(qint32 QID);
// Raise InputError for a malformed role string; an empty one gives an empty IN list, which the
// operations never run.
BoundStatement questionComments(qint32 QID, const QString &roleString);
// The same rows as questionComments, each with its role (QRID).
BoundStatement questionCommentsByRole(qint32 QID, const QString &roleString);
BoundStatement answers(qint32 QID);
BoundStatement answerComments(qint32 QID, const QString &roleString);
BoundStatement questionIds();

// The five tables (without the schema dbo) and the columns the statements name, spelt as they
// spell them.
const QStringList &tableNames();
const QStringList &columnNames();
} // namespace QuestionStatements
