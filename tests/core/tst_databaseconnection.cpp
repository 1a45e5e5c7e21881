/*
 * Tests that a database connection opened from a URL can read but not write, for SQLite files and
 * PostgreSQL servers. Most tests build a fixture database with initQuestionDatabase(), open it
 * through DatabaseConnection::open(), and read through the question-bank functions. They then try
 * to change it, checking that each statement fails and, for SQLite, that the file's SHA-256 hash
 * and the folder's listing stay the same. Other tests check the error messages for missing,
 * non-database, half-written, unreachable and password-protected databases, separate Qt connection
 * names, and reopening after a file is renamed over or a session is lost.
 */
#include "databaseconnection.h"
#include "databasefixture.h"
#include "databasesource.h"
#include "errors.h"
#include "fileidentity.h"
#include "questionbank.h"
#include "questiondbinit.h"
#include "sqlitefiles.h"
#include "testbackends.h"
#include "writabledatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Fixtures;

namespace {

// A missing or unreadable file hashes to an empty array, which callers rule out before comparing.
QByteArray fileHash(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Raises the error that opening the URL raises, or fails the test when it opens.
template<typename Error> QString openError(const QString &url) {
    // Exceptions of other types propagate; an open that succeeds returns "<opened>", which the
    // callers' contains() checks then reject.
    try {
        DatabaseConnection::open(url);
    } catch (const Error &e) {
        return e.message();
    }
    return QStringLiteral("<opened>");
}

} // namespace

class TestDatabaseConnection : public QObject {
    Q_OBJECT

private slots:
    void writesAreRejected_data();
    void writesAreRejected();
    void sqliteFileIsUnchanged();
    void sqliteMissingFileIsAnError();
    void sqliteNonDatabaseFileIsAnError();
    void sqlitePathCannotAddUriParameters();
    void connectionsAreIndependent();
    void sqliteLeavesNoLogFiles_data();
    void sqliteLeavesNoLogFiles();
    void replacedFileIsReadAfterReopen();
    void unfinishedWriteIsNamed();
    void lostConnectionIsReopenedReadOnly_data();
    void lostConnectionIsReopenedReadOnly();
    void postgresUnreachableServerNamesUrl();
    void postgresWrongPasswordIsNotShown();
};

void TestDatabaseConnection::writesAreRejected_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("statement");
    // Each write statement is tried on both backends, with rows named like "sqlite insert".
    for (const char *backend : {"sqlite", "postgresql"}) {
        const QString b = QString::fromLatin1(backend);
        QTest::addRow("%s insert", backend) << b << "INSERT INTO dbo.Q (QID, QtID) VALUES (99, 1)";
        QTest::addRow("%s update", backend) << b << "UPDATE dbo.Q SET QtID = 2";
        QTest::addRow("%s delete", backend) << b << "DELETE FROM dbo.QC";
        QTest::addRow("%s create table", backend) << b << "CREATE TABLE dbo.extra (x integer)";
        QTest::addRow("%s drop table", backend) << b << "DROP TABLE dbo.txt";
    }
    // Ways around SQLite's read-only mode that the connection must close too.
    QTest::newRow("sqlite lift query_only") << "sqlite"
                                            << "PRAGMA query_only = OFF";
    // The rows below try ways of writing outside the opened file: an attached in-memory database,
    // detaching, a VACUUM copy and a temporary table.
    QTest::newRow("sqlite attach another database") << "sqlite"
                                                    << "ATTACH DATABASE ':memory:' AS other";
    QTest::newRow("sqlite detach the file") << "sqlite"
                                            << "DETACH DATABASE dbo";
    // %DIR% is replaced at run time by the fixture's folder; the listing check afterwards shows
    // that copy.db was not written.
    QTest::newRow("sqlite vacuum into a new file") << "sqlite"
                                                   << "VACUUM dbo INTO '%DIR%/copy.db'";
    QTest::newRow("sqlite temporary table") << "sqlite"
                                            << "CREATE TEMP TABLE t (x integer)";
}

void TestDatabaseConnection::writesAreRejected() {
    QFETCH(QString, backend);
    QFETCH(QString, statement);
    REQUIRE_BACKEND(backend);

    DatabaseFixture fixture(backend);
    initQuestionDatabase(fixture.url(), {});
    {
        const auto connection = DatabaseConnection::open(fixture.url());
        QSqlQuery query(connection->database());
        // Only the VACUUM row contains %DIR%, so the replace changes nothing for the other
        // statements.
        statement.replace(QStringLiteral("%DIR%"), QFileInfo(fixture.sqlitePath()).path());
        // The statement must fail and record an error, not merely affect no rows.
        QVERIFY2(!query.exec(statement), "the statement went through");
        QVERIFY(query.lastError().isValid());
    }
    // For SQLite the folder holds only questions.db: no VACUUM copy and no journal or WAL file was
    // left.
    if (!fixture.sqlitePath().isEmpty())
        QCOMPARE(QDir(QFileInfo(fixture.sqlitePath()).path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("questions.db")});
    // Nothing changed: the questions are all still there, unchanged.
    const auto connection = DatabaseConnection::open(fixture.url());
    // A fresh connection reads every fixture row back; a matching QtID shows that the UPDATE rows
    // changed nothing.
    for (const TQueryQ &row : QArray) {
        TQ fromDb;
        fromDb.QID = row.QID;
        QVERIFY(GetQ(fromDb, *connection));
        QCOMPARE(fromDb.QtID, row.QtID);
    }
    qint32 answers = 0;
    for (const TQueryQ &row : QArray) {
        AnswerList list;
        SetQListEditorItems(row.QID, list, *connection);
        answers += list.itemCount();
    }
    // The summed item count must equal the size of QListEditorItemsArray, so no deletion in the
    // tables read here went through.
    QCOMPARE(answers, qint32(QListEditorItemsArray.size()));
}

void TestDatabaseConnection::sqliteFileIsUnchanged() {
    DatabaseFixture fixture(QStringLiteral("sqlite"));
    initQuestionDatabase(fixture.url(), {});
    const QByteArray before = fileHash(fixture.sqlitePath());
    QVERIFY(!before.isEmpty());
    {
        const auto connection = DatabaseConnection::open(fixture.url());
        TQ q;
        q.QID = 10;
        q.Role = QStringLiteral("1,3,4,5");
        AnswerList answers;
        QVERIFY(GetQ(q, *connection));
        QVERIFY(GetQComment(q, *connection));
        QVERIFY(SetQListEditorItems(q.QID, answers, *connection));
        QVERIFY(GetQListEditorComments(q, answers, *connection));
        QSqlQuery query(connection->database());
        QVERIFY(!query.exec(QStringLiteral("DELETE FROM dbo.Q")));
        QVERIFY(!query.exec(QStringLiteral("PRAGMA dbo.user_version = 7")));
    }
    // Reads and refused writes together leave the file byte-for-byte as it was.
    QCOMPARE(fileHash(fixture.sqlitePath()), before);
}

void TestDatabaseConnection::sqliteMissingFileIsAnError() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nothing.db"));
    // The URL is "sqlite:" followed by the path, and the message must name the whole URL.
    const QString message = openError<DatabaseError>(QStringLiteral("sqlite:") + path);
    QVERIFY2(message.contains(QStringLiteral("sqlite:") + path), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("does not exist")), qPrintable(message));
    // Opening must not create an empty database as a side effect.
    QVERIFY2(!QFile::exists(path), "opening created the file");
}

void TestDatabaseConnection::sqliteNonDatabaseFileIsAnError() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' carry no SQLite header, so the open is expected to fail with "not a
    // database".
    file.write(QByteArray(4096, 'x'));
    file.close();
    const QString message = openError<DatabaseError>(QStringLiteral("sqlite:") + path);
    QVERIFY2(message.contains(QStringLiteral("cannot be opened")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("not a database")), qPrintable(message));
}

void TestDatabaseConnection::sqlitePathCannotAddUriParameters() {
    // A file whose name looks like URI parameters is still opened read-only, by its name.
    QTemporaryDir dir;
    // In an SQLite URI, "?" would end the file name and mode=rwc would ask for writing, so the
    // name must reach SQLite as a plain file name.
    const QString path = dir.filePath(QStringLiteral("q?mode=rwc&x=1#.db"));
    initQuestionDatabase(QStringLiteral("sqlite:") + path, {});
    const QByteArray before = fileHash(path);
    {
        const auto connection = DatabaseConnection::open(QStringLiteral("sqlite:") + path);
        TQ q;
        q.QID = 10;
        QVERIFY(GetQ(q, *connection));
        QSqlQuery query(connection->database());
        QVERIFY(!query.exec(QStringLiteral("DELETE FROM dbo.Q")));
    }
    QCOMPARE(fileHash(path), before);
    // The file keeps its exact name, and no other file was created from a cut-off part of it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             QStringList{QStringLiteral("q?mode=rwc&x=1#.db")});
}

void TestDatabaseConnection::connectionsAreIndependent() {
    DatabaseFixture fixture(QStringLiteral("sqlite"));
    initQuestionDatabase(fixture.url(), {});
    const QStringList namesBefore = QSqlDatabase::connectionNames();
    auto first = DatabaseConnection::open(fixture.url());
    auto second = DatabaseConnection::open(fixture.url());
    // Each open registers its own Qt connection name, so closing one cannot close the other.
    QVERIFY(first->database().connectionName() != second->database().connectionName());
    QCOMPARE(first->kind(), DatabaseConnection::Kind::SQLite);
    // Dropping the first connection must leave the second able to read.
    first.reset();
    TQ q;
    q.QID = 11;
    QVERIFY(GetQ(q, *second));
    second.reset();
    // Both connections removed their names from Qt's registry when destroyed, leaving the list as
    // it was.
    QCOMPARE(QSqlDatabase::connectionNames(), namesBefore);
}

void TestDatabaseConnection::sqliteLeavesNoLogFiles_data() {
    QTest::addColumn<bool>("wal");
    QTest::addColumn<bool>("othersOpen"); // another program has the database open meanwhile
    QTest::addRow("rollback journal") << false << false;
    QTest::addRow("WAL") << true << false;
    QTest::addRow("WAL, another program still open") << true << true;
}

// A read-only connection cannot checkpoint, so SQLite alone would leave a WAL database's -wal and
// -shm files behind; the connection removes those it made, unless another program still uses
// them. The database itself stays as it was.
void TestDatabaseConnection::sqliteLeavesNoLogFiles() {
    QFETCH(bool, wal);
    QFETCH(bool, othersOpen);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.db"));
    writeSmallQuestionDatabase(path);
    if (wal)
        editSqlite(path, {QStringLiteral("PRAGMA journal_mode = WAL")});
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("w.db")});
    const QByteArray before = fileHash(path);
    {
        // Registered as "other" in every row so that removeDatabase at the end always has it to
        // remove; it is opened only when othersOpen is set.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "other");
        if (othersOpen) {
            other.setDatabaseName(path);
            QVERIFY(other.open());
            // The read makes this connection use the -wal and -shm files while the read-only
            // connection opens and closes.
            QSqlQuery read(other);
            QVERIFY(read.exec(QStringLiteral("SELECT count(*) FROM Q")));
        }
        {
            const auto connection = DatabaseConnection::open(QStringLiteral("sqlite:") + path);
            TQ q;
            q.QID = 10;
            QVERIFY(GetQ(q, *connection));
            // While the read-only connection is open, the -wal file exists exactly in WAL mode.
            QCOMPARE(QFile::exists(path + QStringLiteral("-wal")), wal);
        }
        // After it closes, the -wal and -shm files remain exactly when the other connection still
        // uses them.
        QCOMPARE(QFile::exists(path + QStringLiteral("-wal")), othersOpen);
        QCOMPARE(QFile::exists(path + QStringLiteral("-shm")), othersOpen);
    }
    // Called outside the block because Qt expects no QSqlDatabase copy of the connection to be
    // alive when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("w.db")});
    // Opening, reading and cleaning up left the database's bytes unchanged.
    QCOMPARE(fileHash(path), before);
}

// A connection reads the file it opened even once another is renamed over it; reopen() takes
// the one now at the path.
void TestDatabaseConnection::replacedFileIsReadAfterReopen() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.db"));
    writeSmallQuestionDatabase(path);
    const auto connection = DatabaseConnection::open(QStringLiteral("sqlite:") + path);
    // The identity is taken from the file the connection opened, so it can later differ from the
    // file the path names.
    QCOMPARE(connection->fileIdentity(), FileIdentity::of(path));
    replaceByRename(path, {QStringLiteral("UPDATE txtf SET txtfText = 'Renamed ten' WHERE "
                                          "txtfID = 1")});
    TQ q;
    q.QID = 10;
    QVERIFY(GetQ(q, *connection));
    QCOMPARE(q.txtfText, QStringLiteral("Database ten"));
    // After the rename, the path names a different file from the one the connection still reads.
    QVERIFY(connection->fileIdentity() != FileIdentity::of(path));

    // reopen() opens the file now at the path, so the next read sees the updated text and the
    // identities match again.
    connection->reopen();
    QVERIFY(GetQ(q, *connection));
    QCOMPARE(q.txtfText, QStringLiteral("Renamed ten"));
    QCOMPARE(connection->fileIdentity(), FileIdentity::of(path));
    // Still read-only after reopening.
    QSqlQuery query(connection->database());
    QVERIFY(!query.exec(QStringLiteral("DELETE FROM dbo.Q")));
}

// A writer killed half-way leaves a hot journal that only a writable opening rolls back: the
// message says so and names the command, and the read-only opening changes nothing.
void TestDatabaseConnection::unfinishedWriteIsNamed() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.db"));
    writeUnfinishedWrite(path);
    const QByteArray before = fileHash(path);
    const QString message = openError<DatabaseError>(QStringLiteral("sqlite:") + path);
    QVERIFY2(message.contains(QStringLiteral("holds an unfinished write")), qPrintable(message));
    // The message ends with the exact command and URL that recovers the file.
    QVERIFY2(message.endsWith(QStringLiteral("Run: brivane-db check --recover sqlite:") + path),
             qPrintable(message));
    QCOMPARE(fileHash(path), before);
    // The journal is still non-empty and the database hash is unchanged, so the read-only open
    // rolled nothing back.
    QVERIFY(QFileInfo(path + QStringLiteral("-journal")).size() > 0);
}

void TestDatabaseConnection::lostConnectionIsReopenedReadOnly_data() {
    addBackendRows();
}

void TestDatabaseConnection::lostConnectionIsReopenedReadOnly() {
    QFETCH(QString, backend);
    REQUIRE_BACKEND(backend);
    DatabaseFixture fixture(backend);
    initQuestionDatabase(fixture.url(), {});
    const auto connection = DatabaseConnection::open(fixture.url());
    TQ q;
    q.QID = 10;
    QVERIFY(GetQ(q, *connection));

    QVariant lostSession;
    if (backend == QStringLiteral("sqlite")) {
        // For SQLite the connection is lost by closing the Qt handle directly.
        connection->database().close();
    } else {
        // The server ends the session, as a restart would; the driver notices on the next use.
        QSqlQuery pid(connection->database());
        QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
        lostSession = pid.value(0);
        // A separate writable connection ends the session; 10000 is how long, in milliseconds,
        // pg_terminate_backend waits for it to go.
        WritableDatabase server(pgTestUrl());
        QCOMPARE(
            server.column(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {lostSession}),
            QStringList{QStringLiteral("true")});
    }

    TQ again;
    again.QID = 11;
    // The next read must succeed through a reopened connection and return QID 11's fixture data.
    QVERIFY(GetQ(again, *connection));
    QCOMPARE(again.txtfID, 111);
    QVERIFY(connection->database().isOpen());
    QSqlQuery query(connection->database());
    if (lostSession.isValid()) {
        QVERIFY(query.exec(QStringLiteral("SELECT pg_backend_pid()")) && query.next());
        // A different backend process id shows that a new session was opened rather than the old
        // one reused.
        QVERIFY(query.value(0) != lostSession);
    }
    // The reopened connection must still refuse writes.
    QVERIFY2(!query.exec(QStringLiteral("DELETE FROM dbo.QS")), "the reopened connection writes");
}

void TestDatabaseConnection::postgresUnreachableServerNamesUrl() {
    // Port 1 (tcpmux) has no server on a test machine.
    const QString url = QStringLiteral("postgresql://nobody@127.0.0.1:1/questions");
    const QString message = openError<DatabaseError>(url);
    QVERIFY2(message.contains(url), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("cannot be opened:")), qPrintable(message));
}

void TestDatabaseConnection::postgresWrongPasswordIsNotShown() {
    REQUIRE_BACKEND(QStringLiteral("postgresql"));
    const QString url = pgTestUrl();
    const QByteArray realPassword = qgetenv("PGPASSWORD");
    const QByteArray wrongPassword = "wrong-Password-4711";
    qputenv("PGPASSWORD", wrongPassword);
    const QString message = openError<DatabaseError>(url);
    // The real password is restored right after the failed open, before any check can return early
    // and leave the wrong one set.
    qputenv("PGPASSWORD", realPassword);
    QVERIFY2(message.contains(url), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("password authentication failed")),
             qPrintable(message));
    QVERIFY2(!message.contains(QString::fromLatin1(wrongPassword)), qPrintable(message));
    // Neither the wrong password nor the real one may appear in the message.
    QVERIFY2(!message.contains(QString::fromLatin1(realPassword)), qPrintable(message));
    // With the right password the same URL opens.
    QVERIFY(DatabaseConnection::open(url) != nullptr);
}

QTEST_GUILESS_MAIN(TestDatabaseConnection)
#include "tst_databaseconnection.moc"
