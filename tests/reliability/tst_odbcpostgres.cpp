// The ODBC path run for real: unixODBC and the PostgreSQL ODBC driver against the test run's
// PostgreSQL server. The statements and reading code are those of every other database; what
// this shows is that an odbc: URL opens, reads the same section as postgresql:// and refuses
// writes. What is particular to SQL Server (FreeTDS, its types, its permissions) it cannot show.
#include "databasefixture.h"
#include "testbackends.h"

#include "databaseconnection.h"
#include "databaseurl.h"
#include "errors.h"
#include "questionbank.h"
#include "questiondbinit.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace Fixtures;

namespace {

struct Run {
    int exitCode = -1;
    QString output;
};

Run brivane(const QStringList &arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(BRIVANE_EXECUTABLE), arguments);
    Run run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.output = QStringLiteral("did not finish");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rows of the five tables and every relation outside the system schemas, as the test role
// sees them: what any write would change.
QStringList snapshot(const QString &database) {
    QStringList rows;
    for (const QString &table : kQuestionTables)
        rows += pgAdminQuery(QStringLiteral("SELECT * FROM dbo.%1 ORDER BY 1, 2, 3").arg(table),
                             database);
    rows += pgAdminQuery(QStringLiteral("SELECT n.nspname, c.relname, c.relkind, c.relacl::text "
                                        "FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                        "c.relnamespace WHERE n.nspname NOT IN ('pg_catalog', "
                                        "'information_schema', 'pg_toast') ORDER BY 1, 2"),
                         database);
    return rows;
}

} // namespace

class TestOdbcPostgres : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void exportEqualsPostgres_data();
    void exportEqualsPostgres();
    void sessionIsReadOnly();
    void writesAreRefused_data();
    void writesAreRefused();
    void readerRefusesLiftedWrites();
    void serverDownGivesAClearMessage();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseFixture> m_pg;
    QString m_odbcUrl;
    QString m_readerName;
    QByteArray m_readerPassword;
    QStringList m_snapshot;
    QString m_setupError;
};

void TestOdbcPostgres::initTestCase() {
    QVERIFY(m_dir.isValid());
    if (!backendUnavailable(QStringLiteral("odbc-postgresql")).isEmpty())
        return;
    try {
        m_pg = std::make_unique<DatabaseFixture>(QStringLiteral("postgresql"));
        m_readerName = QStringLiteral("brivane_odbc_reader_") +
                       QUuid::createUuid().toString(QUuid::Id128).left(8);
        m_readerPassword = QUuid::createUuid().toString(QUuid::Id128).toLatin1();
        InitOptions options;
        options.readerName = m_readerName;
        options.readerPassword = QString::fromLatin1(m_readerPassword);
        initQuestionDatabase(m_pg->url(), options);
        m_odbcUrl = pgOdbcUrl(m_pg->url());
        m_snapshot = snapshot(m_pg->pgDatabase());
    } catch (const std::exception &error) {
        m_setupError = QString::fromUtf8(error.what());
    }
}

// Each test needs the driver and the question database; a missing driver skips, or fails under
// CI=true.
void TestOdbcPostgres::init() {
    REQUIRE_BACKEND(QStringLiteral("odbc-postgresql"));
    QVERIFY2(
        m_setupError.isEmpty(),
        qPrintable(QStringLiteral("the question database could not be made: ") + m_setupError));
    QVERIFY(m_snapshot.size() > 50);
}

void TestOdbcPostgres::cleanupTestCase() {
    if (!m_pg)
        return;
    m_pg.reset();
    try {
        pgAdminQuery(QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_readerName));
    } catch (const std::exception &error) {
        qWarning("could not drop the reader role: %s", error.what());
    }
}

void TestOdbcPostgres::exportEqualsPostgres_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("roleSet");
    QTest::addColumn<int>("questions");

    QTest::newRow("default section, roles 1,3,4,5") << QStringList{} << 58 << 4;
    QTest::newRow("default section, every role")
        << QStringList{"--roles", "0,1,2,3,4,5,6"} << 127 << 4;
    QTest::newRow("every question, every role")
        << QStringList{"--roles", "0,1,2,3,4,5,6", "--questions", "all"} << 127
        << int(QuestionBank::instance().questionIds().size());
}

// The built program, as a user runs it: the same file, byte for byte, through either URL.
void TestOdbcPostgres::exportEqualsPostgres() {
    QFETCH(QStringList, arguments);
    QFETCH(int, roleSet);
    QFETCH(int, questions);
    const QString direct = m_dir.filePath(QStringLiteral("postgresql-%1.json").arg(roleSet));
    const QString odbc = m_dir.filePath(QStringLiteral("odbc-%1.json").arg(roleSet));
    Run run = brivane(arguments + QStringList{"--database", m_pg->url(), "--export", direct});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    run = brivane(arguments + QStringList{"--database", m_odbcUrl, "--export", odbc});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));

    const QJsonObject fromPostgres = QJsonDocument::fromJson(readFile(direct)).object();
    const QJsonObject fromOdbc = QJsonDocument::fromJson(readFile(odbc)).object();
    QCOMPARE(fromOdbc["RoleSet"].toInt(), roleSet);
    QCOMPARE(fromOdbc["Source"].toString(), QStringLiteral("database"));
    const QJsonArray items = fromOdbc["Items"].toArray();
    QCOMPARE(items.size(), questions);
    const QJsonArray postgresItems = fromPostgres["Items"].toArray();
    QCOMPARE(items.size(), postgresItems.size());
    // Item by item first, so that a difference names its question.
    for (qsizetype i = 0; i < items.size(); ++i)
        QCOMPARE(items[i].toObject(), postgresItems[i].toObject());
    QCOMPARE(readFile(odbc), readFile(direct));
}

// The viewer's connection asks for read-only access; the server must see a read-only session.
void TestOdbcPostgres::sessionIsReadOnly() {
    auto connection = DatabaseConnection::open(m_odbcUrl);
    QCOMPARE(connection->displayUrl(), m_odbcUrl);
    QSqlQuery query(connection->database());
    QVERIFY2(query.exec(QStringLiteral("SHOW transaction_read_only")),
             qPrintable(query.lastError().text()));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("on"));
}

// Writes through the viewer's ODBC connection with the role that owns the tables. The driver's
// own ReadOnly option would refuse most of them by the first word and let "select into" create
// a table: the server must refuse each.
void TestOdbcPostgres::writesAreRefused_data() {
    QTest::addColumn<QStringList>("statements");

    QTest::newRow("insert") << QStringList{
        "INSERT INTO dbo.Q (QID, txtfID, QtID) VALUES (999, 100, 1)"};
    QTest::newRow("update") << QStringList{"UPDATE dbo.txtf SET txtfHTML = 'changed'"};
    QTest::newRow("delete in a cte")
        << QStringList{"WITH gone AS (DELETE FROM dbo.QS RETURNING *) SELECT count(*) FROM gone"};
    QTest::newRow("select into") << QStringList{"SELECT * INTO dbo.copy FROM dbo.Q"};
    QTest::newRow("create table") << QStringList{"CREATE TABLE dbo.extra (x integer)"};
    QTest::newRow("truncate") << QStringList{"TRUNCATE dbo.QC"};
    QTest::newRow("drop table") << QStringList{"DROP TABLE dbo.QC"};
    QTest::newRow("do block") << QStringList{"DO $$BEGIN DELETE FROM dbo.QS; END$$"};
    QTest::newRow("write in an explicit transaction") << QStringList{"BEGIN", "DELETE FROM dbo.QS"};
}

void TestOdbcPostgres::writesAreRefused() {
    QFETCH(QStringList, statements);
    QStringList outcomes;
    bool lastAccepted = false;
    {
        auto connection = DatabaseConnection::open(m_odbcUrl);
        for (const QString &statement : statements) {
            QSqlQuery query(connection->database());
            lastAccepted = query.exec(statement);
            outcomes << statement + QStringLiteral(" -> ") +
                            (lastAccepted ? QStringLiteral("accepted") : query.lastError().text());
        }
        // Anything that got through stays for the snapshot to see.
        QSqlQuery(connection->database()).exec(QStringLiteral("COMMIT"));
    }
    QVERIFY2(!lastAccepted, qPrintable(QStringLiteral("the write went through:\n") +
                                       outcomes.join(QLatin1Char('\n'))));
    QVERIFY2(outcomes.last().contains(QStringLiteral("read-only transaction")),
             qPrintable(outcomes.last()));
    QCOMPARE(snapshot(m_pg->pgDatabase()), m_snapshot);
}

// A session may lift its own read-only mode; the reader role that brivane-db creates still may
// not write. Its password reaches the driver as libpq's PGPASSWORD.
void TestOdbcPostgres::readerRefusesLiftedWrites() {
    DatabaseUrl url = parseDatabaseUrl(m_pg->url());
    url.setPgValue(QStringLiteral("user"), m_readerName);
    bool lifted = false;
    bool accepted = true;
    QString error;
    {
        const QByteArray ownerPassword = qgetenv("PGPASSWORD");
        qputenv("PGPASSWORD", m_readerPassword);
        try {
            auto connection = DatabaseConnection::open(pgOdbcUrl(url.displayUrl()));
            QSqlQuery lift(connection->database());
            lifted =
                lift.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE"));
            QSqlQuery write(connection->database());
            accepted = write.exec(QStringLiteral("DELETE FROM dbo.QS"));
            error = write.lastError().text();
        } catch (const BrivaneError &e) {
            error = e.message();
        }
        qputenv("PGPASSWORD", ownerPassword);
    }
    QVERIFY2(lifted, qPrintable(error));
    QVERIFY2(!accepted, "the reader role deleted rows");
    QVERIFY2(error.contains(QStringLiteral("permission denied")), qPrintable(error));
    QCOMPARE(snapshot(m_pg->pgDatabase()), m_snapshot);
}

// Nothing listens on port 1: the message names the database without its password and gives the
// driver's reason.
void TestOdbcPostgres::serverDownGivesAClearMessage() {
    const QString secret = QStringLiteral("OdbcHunter2Secret");
    const QString url = QStringLiteral("odbc:DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=1;"
                                       "DATABASE=questions;UID=reader;PWD=") +
                        secret;
    QString message;
    try {
        DatabaseConnection::open(url);
        QFAIL("a server that is down was reached");
    } catch (const DatabaseError &error) {
        message = error.message();
    }
    QVERIFY2(message.startsWith(QStringLiteral(
                 "The question database odbc:DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=1;"
                 "DATABASE=questions;UID=reader;PWD=*** cannot be opened:\n")),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Connection refused")), qPrintable(message));
    QVERIFY2(!message.contains(secret), qPrintable(message));

    // The program says the same and writes nothing. It takes no password among its arguments,
    // which every local user can read: the text without one reaches the server that is down.
    const QString path = m_dir.filePath(QStringLiteral("down.json"));
    QString withoutPassword = url;
    withoutPassword.chop(secret.size() + 4); // "PWD=" and the secret
    QVERIFY(withoutPassword.endsWith(QStringLiteral("UID=reader;")));
    const Run run = brivane({"--database", withoutPassword, "--export", path});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.output.contains(QStringLiteral("cannot be opened")), qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("Connection refused")), qPrintable(run.output));
    QVERIFY(!QFile::exists(path));
    const Run refused = brivane({"--database", url, "--export", path});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.output.contains(QStringLiteral("odbc.ini")), qPrintable(refused.output));
    QVERIFY2(!refused.output.contains(secret), qPrintable(refused.output));
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestOdbcPostgres)
#include "tst_odbcpostgres.moc"
