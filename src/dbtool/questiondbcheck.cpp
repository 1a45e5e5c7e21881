/*
 * Checks a question database in three stages, each run only when the stages before it found
 * nothing. The first looks for every expected table and column. The second runs each lookup
 * statement once with a probe question. The third reads every stored question through
 * DatabaseSource the way the viewer reads it. Problems collect in one list passed by reference.
 * recoverUnfinishedWrite is separate and is meant to run before the check.
 */
#include "questiondbcheck.h"

#include "databaseconnection.h"
#include "databasemessage.h"
#include "databasesource.h"
#include "errors.h"
#include "sourcelimits.h"
#include "writabledatabase.h"

#include <QFileInfo>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>

namespace {

struct TableColumns {
    QString table;
    QStringList required;
    QStringList forbidden; // names the statements use without a table prefix
};

// txtf must lack QRID and QSID, and txt must lack QSSN. The statements name those columns bare, so
// a second table holding one of them would make them ambiguous.
const QList<TableColumns> &expectedColumns() {
    static const QList<TableColumns> tables = {
        {QStringLiteral("Q"),
         {QStringLiteral("QID"), QStringLiteral("txtfID"), QStringLiteral("QtID")},
         {}},
        {QStringLiteral("txtf"),
         {QStringLiteral("txtfID"), QStringLiteral("txtfHTML"), QStringLiteral("txtfText"),
          QStringLiteral("txtfLocale")},
         {QStringLiteral("QRID"), QStringLiteral("QSID")}},
        {QStringLiteral("QC"),
         {QStringLiteral("QID"), QStringLiteral("QRID"), QStringLiteral("QSID"),
          QStringLiteral("txtfID")},
         {}},
        {QStringLiteral("QS"),
         {QStringLiteral("QID"), QStringLiteral("QSID"), QStringLiteral("QSSN"),
          QStringLiteral("txtID")},
         {}},
        {QStringLiteral("txt"),
         {QStringLiteral("txtID"), QStringLiteral("txtFullText")},
         {QStringLiteral("QSSN")}},
    };
    return tables;
}

void checkTable(DatabaseConnection &connection, const TableColumns &expected,
                QStringList &problems) {
    // "WHERE 1 = 0" returns no rows but still fills query.record() with the column names, so the
    // check reads no data.
    QSqlQuery query(connection.database());
    // The table name comes from the fixed list above, never from outside.
    if (!query.exec(QStringLiteral("SELECT * FROM dbo.%1 WHERE 1 = 0").arg(expected.table))) {
        // A table that cannot be read gives one problem, with the server's text on its own line,
        // and its columns are not checked.
        problems.append(QStringLiteral("table dbo.%1 is missing or unreadable:\n%2")
                            .arg(expected.table, DatabaseMessage::serverText(query.lastError())));
        return;
    }
    const QSqlRecord record = query.record();
    for (const QString &column : expected.required)
        if (record.indexOf(column) < 0)
            problems.append(
                QStringLiteral("table dbo.%1 has no column %2").arg(expected.table, column));
    for (const QString &column : expected.forbidden)
        if (record.indexOf(column) >= 0)
            problems.append(QStringLiteral("table dbo.%1 must not have a column %2: the "
                                           "statements name %2 without a table prefix")
                                .arg(expected.table, column));
}

// Only a BrivaneError becomes a problem. Any other exception leaves checkQuestionDatabase.
void checkStatement(const QString &name, const std::function<void()> &run, QStringList &problems) {
    try {
        run();
    } catch (const BrivaneError &e) {
        problems.append(QStringLiteral("the %1 statement fails: %2").arg(name, e.message()));
    }
}

// Beyond this many, the rest of a broken database's problems are counted, not listed.
constexpr qsizetype kListedProblems = 20;

// Every question read as the viewer reads it, for every role: each value the viewer would refuse
// is a problem, named with its question.
void checkEveryQuestion(DatabaseConnection &connection, QStringList &problems) {
    // DatabaseSource is the viewer's own reader, so a value counts as refused exactly when the
    // viewer would refuse it.
    DatabaseSource source(connection);
    QList<qint32> ids;
    try {
        ids = source.questionIds();
    } catch (const BrivaneError &e) {
        problems.append(
            QStringLiteral("the list of questions cannot be read: %1").arg(e.message()));
        return;
    }
    // This stage runs only while the problem list is still empty, so at most 20 questions are
    // listed. With 25 failing questions, 20 are named and the last entry reads "and 5 more
    // questions cannot be shown".
    qsizetype unlisted = 0;
    for (qint32 QID : ids) {
        try {
            TQ question;
            question.QID = QID;
            // fromByte(127) is the byte that the export's allRoles() uses for every role, so every
            // role's comments are read.
            question.Role = CreateQRoleString(TQroleSet::fromByte(127));
            AnswerList answers;
            // The call order matters. SetQListEditorItems fills answers before
            // GetQListEditorComments reads those answers' comments.
            source.GetQ(question);
            source.GetQComment(question);
            source.GetQRoleComments(question);
            source.SetQListEditorItems(QID, answers);
            source.GetQListEditorComments(question, answers);
        } catch (const BrivaneError &e) {
            if (problems.size() < kListedProblems)
                problems.append(
                    QStringLiteral("question %1 cannot be shown: %2").arg(QID).arg(e.message()));
            else
                ++unlisted;
        }
    }
    if (unlisted > 0)
        problems.append(QStringLiteral("and %1 more questions cannot be shown").arg(unlisted));
    // cutTextCount accumulates across every read on this source. Over-long texts are reported
    // once, as a count, not as questions that cannot be shown.
    if (source.cutTextCount() > 0)
        problems.append(QStringLiteral("%1 texts are longer than the %2 characters a text may "
                                       "hold; the viewer shows them cut, with a note")
                            .arg(source.cutTextCount())
                            .arg(SourceLimits::kMaxTextChars));
}

} // namespace

QStringList checkQuestionDatabase(const QString &url) {
    // The connection is owned here and released when the function returns, on every path.
    const std::unique_ptr<DatabaseConnection> connection = DatabaseConnection::open(url);
    QStringList problems;
    for (const TableColumns &table : expectedColumns())
        checkTable(*connection, table, problems);
    // The statements are run only when every table has its expected columns.
    if (!problems.isEmpty())
        return problems;

    // Every statement once, for a question id no database uses, with all roles.
    TQ probe;
    // No database uses QID -1, so the statements return no rows. They are executed only to show
    // that they run.
    probe.QID = -1;
    probe.Role = CreateQRoleString(TQroleSet::fromByte(127));
    AnswerList answers;
    // These are the free lookup functions called with the connection. The second stage below uses
    // DatabaseSource instead.
    checkStatement(
        QStringLiteral("question"), [&] { GetQ(probe, *connection); }, problems);
    checkStatement(
        QStringLiteral("question comment"), [&] { GetQComment(probe, *connection); }, problems);
    checkStatement(
        QStringLiteral("answer"), [&] { SetQListEditorItems(probe.QID, answers, *connection); },
        problems);
    checkStatement(
        QStringLiteral("answer comment"),
        [&] { GetQListEditorComments(probe, answers, *connection); }, problems);
    // Per-question reading runs only when all four statements ran.
    if (problems.isEmpty())
        checkEveryQuestion(*connection, problems);
    return problems;
}

QString recoverUnfinishedWrite(const QString &url) {
    const DatabaseUrl parsed = parseDatabaseUrl(url);
    const QString displayUrl = parsed.displayUrl();
    // The journal named here is SQLite's rollback journal, which sits beside the database file.
    const QString journal = parsed.sqlitePath + QStringLiteral("-journal");
    // Opening for writing would create a missing file.
    if (parsed.kind != DatabaseKind::SQLite || !QFileInfo(parsed.sqlitePath).isFile())
        throw DatabaseError(
            QStringLiteral("The question database %1 cannot be recovered: it is not an SQLite "
                           "file.")
                .arg(displayUrl));
    // The journal is measured before opening, because opening rolls the write back.
    // QFileInfo::size is 0 for a missing journal, so no journal counts as no unfinished write.
    const bool unfinished = QFileInfo(journal).size() > 0;
    // A temporary connection is opened for writing and closed at once. Opening is what makes
    // SQLite roll back.
    WritableDatabase(url).close();
    if (!unfinished)
        return QStringLiteral("%1 holds no unfinished write.").arg(displayUrl);
    // A journal that is still non-empty after opening means the rollback did not happen.
    if (QFileInfo(journal).size() > 0)
        throw DatabaseError(QStringLiteral("The unfinished write in %1 was not rolled back: the "
                                           "journal %2 is still there.")
                                .arg(displayUrl, journal));
    return QStringLiteral("Rolled back the unfinished write in %1; it holds what it held before "
                          "that write began.")
        .arg(displayUrl);
}
