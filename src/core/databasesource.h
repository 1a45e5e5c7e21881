#pragma once

#include <QHash>
#include <memory>
#include <optional>

#include "answerlist.h"
#include "questionmodel.h"
#include "questionsource.h"
#include "questionstatements.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

class DatabaseConnection;
class PreparedStatements;

// A question database as a question source: the same fields and answer items as the compiled-in
// bank, read with one select statement per lookup over a connection it does not own. The
// question id and the role numbers travel as bound values, never as statement text. Errors raise
// DatabaseError or InputError and are never swallowed.
class DatabaseSource : public QuestionSource {
public:
    explicit DatabaseSource(DatabaseConnection &connection);
    ~DatabaseSource() override;

    DatabaseConnection &connection() const { return m_connection; }
    Kind kind() const override { return Kind::Database; }
    QString location() const override;

    // Fills QtID, txtfID, txtfHTML, txtfText and txtfLocale from the first row for aQ.QID;
    // returns false and changes nothing when there is none.
    bool GetQ(TQ &aQ) override;
    // Replaces aQ.htmlTextC by the question comments for the roles of aQ.Role, in role order. An
    // empty role string runs no statement and leaves htmlTextC empty. aQ.htmlTextC keeps its
    // earlier value when the role string is malformed or the statement fails. Always true.
    bool GetQComment(TQ &aQ) override;
    // The question comments for the roles of aQ.Role, each role's rows joined, in role order; one
    // statement that also reads each row's role.
    QList<RoleComment> GetQRoleComments(const TQ &aQ) override;
    // Replaces the list's items by the answers of aQID in ascending QSSN. Always true.
    bool SetQListEditorItems(qint32 aQID, AnswerList &aLE) override;
    // Clears aQ.htmlTextCS and attaches the per-answer comments for the roles of aQ.Role to the
    // answers already in aLE: all rows of one answer joined in role order. Items change only
    // once every row has been read. Always true.
    bool GetQListEditorComments(TQ &aQ, AnswerList &aLE) override;
    QList<qint32> questionIds() override;
    // Read from the tables of FormStatements; a database without them gives no title and plain
    // questions.
    QString questionnaireTitle() const override;
    CanonicalReference questionnaireCanonical() const override;
    // The headings and conditions of every question, read in two statements at the first question
    // after beginSection().
    QuestionForm questionForm(qint32 aQID) override;
    void beginSection() override;

    // How many texts read so far were longer than a text may be, and were given cut.
    qsizetype cutTextCount() const { return m_cutTexts; }

private:
    QString shownHtml(const QString &html);
    QString shownPlain(const QString &text);
    QHash<qint32, QuestionForm> readForms() const;

    DatabaseConnection &m_connection;
    qsizetype m_cutTexts = 0;
    std::optional<QHash<qint32, QuestionForm>> m_forms; // for the section being read
    // The lookups' statements, prepared once for the section being read.
    std::unique_ptr<PreparedStatements> m_prepared;
};

// The database's lookups as free functions: the same as DatabaseSource(aConnection)'s.
bool GetQ(TQ &aQ, DatabaseConnection &aConnection);
bool GetQComment(TQ &aQ, DatabaseConnection &aConnection);
bool SetQListEditorItems(qint32 aQID, AnswerList &aLE, DatabaseConnection &aConnection);
bool GetQListEditorComments(TQ &aQ, AnswerList &aLE, DatabaseConnection &aConnection);
