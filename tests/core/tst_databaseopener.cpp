/*
 * Checks the one opening path shared by the read-only DatabaseConnection::open and the writable
 * WritableDatabase. The tests read back the session settings each side sets on PostgreSQL. They
 * also create a database whose name holds a space, a quote and a backslash, to see that URI and
 * keyword-string connection texts deliver it unchanged. Opens are also made to fail on a missing
 * file, a folder, a non-database file and an unreachable server. Each such failure must raise a
 * DatabaseError with the expected opening sentence, leave QSqlDatabase's connection names as they
 * were and create no file.
 */
#include "databaseconnection.h"
#include "databasefixture.h"
#include "databaseurl.h"
#include "errors.h"
#include "testbackends.h"
#include "writabledatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Fixtures;

// The viewer's read-only connection and brivane-db's writable one open through the same path;
// these tests hold each side to what it adds and to leaving nothing registered behind.
class TestDatabaseOpener : public QObject {
    Q_OBJECT

private slots:
    void eachSideSetsUpItsSession();
    void valuesReachTheServerIntact_data();
    void valuesReachTheServerIntact();
    void failedOpenLeavesNoConnection_data();
    void failedOpenLeavesNoConnection();
};

void TestDatabaseOpener::eachSideSetsUpItsSession() {
    REQUIRE_BACKEND(QStringLiteral("postgresql"));
    DatabaseFixture fixture(QStringLiteral("postgresql"));
    // One query joins the three settings with spaces, so a single comparison checks them all.
    const QString settings = QStringLiteral("SELECT current_setting('application_name') || ' ' || "
                                            "current_setting('transaction_read_only') || ' ' || "
                                            "current_setting('client_min_messages')");
    const auto viewer = DatabaseConnection::open(fixture.url());
    QSqlQuery query(viewer->database());
    QVERIFY(query.exec(settings) && query.next());
    // The viewer's session is named brivane, runs read-only transactions and passes notices.
    QCOMPARE(query.value(0).toString(), QStringLiteral("brivane on notice"));

    WritableDatabase writer(fixture.url());
    // brivane-db's session has its own name, can write and passes only warnings and worse; exactly
    // one row is expected.
    QCOMPARE(writer.column(settings), QStringList{QStringLiteral("brivane-db off warning")});
}

// Every keyword goes through the Qt driver's options, quoted there by us: a database name with
// a space, a quote and a backslash reaches the server as it was written, in either syntax.
void TestDatabaseOpener::valuesReachTheServerIntact_data() {
    QTest::addColumn<bool>("keywordString");
    QTest::newRow("URI") << false;
    QTest::newRow("keyword string") << true;
}

void TestDatabaseOpener::valuesReachTheServerIntact() {
    REQUIRE_BACKEND(QStringLiteral("postgresql"));
    QFETCH(bool, keywordString);
    // The row's flag ends the name, so the two rows use different databases.
    const QString name = QStringLiteral("brivane q 'it\\s' %1").arg(keywordString);
    WritableDatabase server(pgTestUrl());
    // Dropping first removes a database an earlier run left behind.
    server.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(name));
    server.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
    DatabaseUrl url = parseDatabaseUrl(pgTestUrl());
    // Only dbname changes; every other parameter comes from the test URL.
    url.setPgValue(QStringLiteral("dbname"), name);
    const QString text =
        keywordString ? PgConnectionText::keywordString(url.pgKeywords) : url.pgText;
    QString reached;
    {
        const auto viewer = DatabaseConnection::open(text);
        QSqlQuery query(viewer->database());
        if (query.exec(QStringLiteral("SELECT current_database()")) && query.next())
            reached = query.value(0).toString();
    }
    // FORCE ends any session still attached. Dropping before the comparison removes the database
    // even when the comparison fails.
    server.exec(QStringLiteral("DROP DATABASE \"%1\" WITH (FORCE)").arg(name));
    QCOMPARE(reached, name);
}

// %DIR% stands for the temporary directory, known only when the test runs. Messages are checked as
// prefixes, so a server's words after the colon may vary.
void TestDatabaseOpener::failedOpenLeavesNoConnection_data() {
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("message");
    const QString missing = QStringLiteral("sqlite:%DIR%/missing.db");
    const QString notDatabase = QStringLiteral("sqlite:%DIR%/notes.txt");
    const QString unreachable = QStringLiteral("postgresql://nobody@127.0.0.1:1/questions");
    QTest::newRow("viewer, missing file")
        << false << missing
        << "The question database " + missing + " cannot be opened: the file does not exist.";
    QTest::newRow("viewer, not a database")
        << false << notDatabase << "The question database " + notDatabase + " cannot be opened:";
    QTest::newRow("viewer, a folder")
        << false << QStringLiteral("sqlite:%DIR%")
        << "The question database sqlite:%DIR% cannot be opened: it is not a file.";
    QTest::newRow("viewer, unreachable server")
        << false << unreachable << "The question database " + unreachable + " cannot be opened:";
    QTest::newRow("brivane-db, not a database")
        << true << notDatabase
        << "The question database " + notDatabase + " failed at \"ATTACH DATABASE ? AS dbo\":";
    QTest::newRow("brivane-db, a folder")
        << true << QStringLiteral("sqlite:%DIR%")
        << "The question database sqlite:%DIR% failed at \"opening\": it is not a file";
    QTest::newRow("brivane-db, unreachable server")
        << true << unreachable
        << "The question database " + unreachable + " failed at \"opening\":";
}

void TestDatabaseOpener::failedOpenLeavesNoConnection() {
    QFETCH(bool, writable);
    QFETCH(QString, url);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // notes.txt exists in every row, so the not-a-database rows find it and the last check knows
    // the exact list of files.
    QFile notes(dir.filePath(QStringLiteral("notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write(QByteArray(4096, 'x'));
    notes.close();
    url.replace(QStringLiteral("%DIR%"), dir.path());
    message.replace(QStringLiteral("%DIR%"), dir.path());

    // Snapshot of the registered connection names, compared after the failed open.
    const QStringList namesBefore = QSqlDatabase::connectionNames();
    QString raised;
    try {
        // An open that succeeded would leave raised empty and fail the prefix check; the object is
        // destroyed at once.
        if (writable)
            WritableDatabase db(url);
        else
            DatabaseConnection::open(url);
    } catch (const DatabaseError &e) {
        raised = e.message();
    }
    QVERIFY2(raised.startsWith(message), qPrintable(raised));
    // The failed open must have removed any connection it registered.
    QCOMPARE(QSqlDatabase::connectionNames(), namesBefore);
    // Opening the missing database must not have created a file for it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("notes.txt")});
}

QTEST_GUILESS_MAIN(TestDatabaseOpener)
#include "tst_databaseopener.moc"
