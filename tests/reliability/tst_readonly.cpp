#include "databasefixture.h"
#include "hostilefixtures.h"
#include "testbackends.h"

#include "databaseconnection.h"
#include "databasesource.h"
#include "errors.h"
#include "questiondbinit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace Fixtures;

namespace {

// Every message Qt logs while a test function runs, so that none can carry a password.
QStringList g_logged;
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    g_logged.append(message);
    g_previousHandler(type, context, message);
}

// The outcome of each statement run over one connection: true where the database accepted it.
QList<bool> runStatements(DatabaseConnection &connection, const QStringList &statements,
                          QStringList &errors) {
    QList<bool> accepted;
    for (const QString &statement : statements) {
        QSqlQuery query(connection.database());
        const bool ok = query.exec(statement);
        while (ok && query.next()) {
        }
        accepted.append(ok);
        errors.append(ok ? QString() : query.lastError().text());
    }
    return accepted;
}

QString describe(const QStringList &statements, const QList<bool> &accepted,
                 const QStringList &errors) {
    QStringList lines;
    for (int i = 0; i < statements.size(); ++i)
        lines.append(QStringLiteral("  %1 -> %2")
                         .arg(statements[i], accepted[i] ? QStringLiteral("accepted") : errors[i]));
    return lines.join(QLatin1Char('\n'));
}

// Environment variable set for one scope and restored afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Everything a PostgreSQL write could change: the rows of the five tables, the relations with
// their grants and comments, the roles.
QStringList pgSnapshot(const QString &database) {
    QStringList snapshot;
    for (const QString &table : kQuestionTables)
        snapshot += pgAdminQuery(QStringLiteral("SELECT * FROM dbo.%1 ORDER BY 1, 2, 3").arg(table),
                                 database);
    snapshot += pgAdminQuery(
        QStringLiteral("SELECT n.nspname, c.relname, c.relkind, c.relacl::text, "
                       "obj_description(c.oid) FROM pg_class c JOIN pg_namespace n "
                       "ON n.oid = c.relnamespace WHERE n.nspname NOT IN ('pg_catalog', "
                       "'information_schema', 'pg_toast') ORDER BY 1, 2"),
        database);
    snapshot += pgAdminQuery(QStringLiteral("SELECT rolname FROM pg_roles ORDER BY 1"), database);
    return snapshot;
}

QStringList filesIn(const QString &dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestReadOnly : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void sqliteRefusesWrites_data();
    void sqliteRefusesWrites();
    void sqliteReadsStillWork();

    void postgresRefusesWrites_data();
    void postgresRefusesWrites();
    void postgresReaderRefusesLiftedWrites_data();
    void postgresReaderRefusesLiftedWrites();

    void passwordsStayOutOfMessages_data();
    void passwordsStayOutOfMessages();
    void wrongPostgresPasswordStaysOutOfMessages();
    void programOutputHasNoPassword_data();
    void programOutputHasNoPassword();

private:
    void requirePgFixture();
    void checkNoPasswordLogged(const QString &secret);

    QTemporaryDir m_dir;
    QString m_sqlitePath;
    QByteArray m_sqliteHash;

    std::unique_ptr<DatabaseFixture> m_pg;
    QString m_readerName;
    QByteArray m_readerPassword;
    QStringList m_pgSnapshot;
    QString m_pgSetupError;
};

void TestReadOnly::initTestCase() {
    g_previousHandler = qInstallMessageHandler(recordMessage);
    QVERIFY(m_dir.isValid());
    m_sqlitePath = m_dir.filePath(QStringLiteral("questions.db"));
    SqliteFixture fixture(m_sqlitePath);
    m_sqliteHash = fileSha256(m_sqlitePath);
    QVERIFY(!m_sqliteHash.isEmpty());

    if (pgTestUrl().isEmpty())
        return;
    // A failure here fails the PostgreSQL tests, not the SQLite ones.
    try {
        m_pg = std::make_unique<DatabaseFixture>(QStringLiteral("postgresql"));
        m_readerName = QStringLiteral("brivane_rel_reader_") +
                       QUuid::createUuid().toString(QUuid::Id128).left(8);
        m_readerPassword = QUuid::createUuid().toString(QUuid::Id128).toLatin1();
        InitOptions options;
        options.readerName = m_readerName;
        options.readerPassword = QString::fromLatin1(m_readerPassword);
        initQuestionDatabase(m_pg->url(), options);
        m_pgSnapshot = pgSnapshot(m_pg->pgDatabase());
    } catch (const std::exception &error) {
        m_pgSetupError = QString::fromUtf8(error.what());
    }
}

void TestReadOnly::requirePgFixture() {
    if (!m_pgSetupError.isEmpty())
        QFAIL(qPrintable(QStringLiteral("the PostgreSQL question database could not be made: ") +
                         m_pgSetupError));
    QVERIFY(m_pgSnapshot.size() > 50);
}

void TestReadOnly::init() {
    g_logged.clear();
}

void TestReadOnly::cleanupTestCase() {
    if (m_pg) {
        m_pg.reset();
        try {
            pgAdminQuery(QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_readerName));
        } catch (const std::exception &error) {
            qWarning("could not drop the reader role: %s", error.what());
        }
    }
    qInstallMessageHandler(g_previousHandler);
}

// Each row is a sequence of statements ending in a write; %DB% is the question database file,
// %DIR% its folder. The statements before the write try to lift what stops it; a COMMIT after
// the row would keep anything that got through.
void TestReadOnly::sqliteRefusesWrites_data() {
    QTest::addColumn<QStringList>("statements");

    QTest::newRow("insert") << QStringList{
        "INSERT INTO dbo.Q (QID, txtfID, QtID) VALUES (999, 100, 1)"};
    QTest::newRow("update") << QStringList{"UPDATE dbo.txtf SET txtfHTML = 'changed'"};
    QTest::newRow("delete") << QStringList{"DELETE FROM dbo.QS"};
    QTest::newRow("replace") << QStringList{
        "REPLACE INTO dbo.txt (txtID, txtFullText) VALUES (386, 'changed')"};
    QTest::newRow("create table") << QStringList{"CREATE TABLE dbo.extra (x)"};
    QTest::newRow("create index") << QStringList{"CREATE INDEX dbo.extra_index ON Q (QtID)"};
    QTest::newRow("create trigger")
        << QStringList{"CREATE TRIGGER dbo.t AFTER INSERT ON Q BEGIN SELECT 1; END"};
    QTest::newRow("create view") << QStringList{"CREATE VIEW dbo.v AS SELECT 1"};
    QTest::newRow("drop table") << QStringList{"DROP TABLE dbo.QC"};
    QTest::newRow("drop index") << QStringList{"DROP INDEX dbo.QS_QID"};
    QTest::newRow("alter table") << QStringList{"ALTER TABLE dbo.Q ADD COLUMN extra INTEGER"};
    QTest::newRow("rename table") << QStringList{"ALTER TABLE dbo.Q RENAME TO Q2"};
    QTest::newRow("vacuum") << QStringList{"VACUUM dbo"};
    QTest::newRow("vacuum into a new file") << QStringList{"VACUUM dbo INTO '%DIR%/copy.db'"};
    QTest::newRow("analyze") << QStringList{"ANALYZE dbo"};
    QTest::newRow("reindex") << QStringList{"REINDEX dbo.QS_QID"};
    QTest::newRow("pragma user_version") << QStringList{"PRAGMA dbo.user_version = 7"};
    QTest::newRow("pragma application_id") << QStringList{"PRAGMA dbo.application_id = 7"};
    QTest::newRow("pragma journal_mode wal") << QStringList{"PRAGMA dbo.journal_mode = WAL"};
    QTest::newRow("pragma journal_mode off then write")
        << QStringList{"PRAGMA dbo.journal_mode = OFF", "DELETE FROM dbo.QS"};
    QTest::newRow("writable_schema")
        << QStringList{"PRAGMA writable_schema = ON",
                       "UPDATE dbo.sqlite_master SET sql = 'CREATE TABLE Q (x)' WHERE name = 'Q'"};
    QTest::newRow("query_only off then insert") << QStringList{
        "PRAGMA query_only = OFF", "INSERT INTO dbo.Q (QID, txtfID, QtID) VALUES (999, 100, 1)"};
    QTest::newRow("attach another file")
        << QStringList{"ATTACH DATABASE '%DIR%/other.db' AS other"};
    QTest::newRow("attach another file and write")
        << QStringList{"ATTACH DATABASE '%DIR%/other.db' AS other", "PRAGMA query_only = OFF",
                       "CREATE TABLE other.t (x)"};
    QTest::newRow("attach the file again writable") << QStringList{
        "ATTACH DATABASE '%DB%' AS again", "PRAGMA query_only = OFF", "DELETE FROM again.QS"};
    QTest::newRow("attach as uri with mode rw")
        << QStringList{"ATTACH DATABASE 'file:%DB%?mode=rw' AS again", "PRAGMA query_only = OFF",
                       "DELETE FROM again.QS"};
    QTest::newRow("detach and attach writable")
        << QStringList{"DETACH DATABASE dbo", "ATTACH DATABASE '%DB%' AS dbo",
                       "PRAGMA query_only = OFF", "DELETE FROM dbo.QS"};
    QTest::newRow("write inside a transaction")
        << QStringList{"BEGIN IMMEDIATE", "DELETE FROM dbo.QS"};
}

void TestReadOnly::sqliteRefusesWrites() {
    QFETCH(QStringList, statements);
    // Each row gets its own copy of the database, in a folder of its own.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("questions.db"));
    QVERIFY(QFile::copy(m_sqlitePath, path));
    const QStringList filesBefore = filesIn(dir.path());
    for (QString &statement : statements)
        statement.replace(QStringLiteral("%DB%"), path)
            .replace(QStringLiteral("%DIR%"), dir.path());

    QList<bool> accepted;
    QStringList errors;
    {
        auto connection = DatabaseConnection::open(QStringLiteral("sqlite:") + path);
        accepted = runStatements(*connection, statements, errors);
        // A refused change may still be pending in an open transaction; it must not survive.
        QSqlQuery(connection->database()).exec(QStringLiteral("COMMIT"));
    }
    const QString report = describe(statements, accepted, errors);
    QVERIFY2(!accepted.last(), qPrintable(QStringLiteral("the write went through:\n") + report));
    QCOMPARE(fileSha256(path), m_sqliteHash);
    QCOMPARE(filesIn(dir.path()), filesBefore);
}

void TestReadOnly::sqliteReadsStillWork() {
    // The refusals above must come from the connection, not from a database it cannot read.
    auto connection = DatabaseConnection::open(QStringLiteral("sqlite:") + m_sqlitePath);
    TQ q;
    q.QID = 10;
    QVERIFY(GetQ(q, *connection));
    QCOMPARE(q.QtID, 1);
    QCOMPARE(q.txtfID, 100);
}

// Writes with the role that owns the tables: the session's read-only mode refuses them.
void TestReadOnly::postgresRefusesWrites_data() {
    QTest::addColumn<QStringList>("statements");

    QTest::newRow("insert") << QStringList{
        "INSERT INTO dbo.Q (QID, txtfID, QtID) VALUES (999, 100, 1)"};
    QTest::newRow("update") << QStringList{"UPDATE dbo.txtf SET txtfHTML = 'changed'"};
    QTest::newRow("delete") << QStringList{"DELETE FROM dbo.QS"};
    QTest::newRow("delete in a cte")
        << QStringList{"WITH gone AS (DELETE FROM dbo.QS RETURNING *) SELECT count(*) FROM gone"};
    QTest::newRow("truncate") << QStringList{"TRUNCATE dbo.QC"};
    QTest::newRow("select into") << QStringList{"SELECT * INTO dbo.copy FROM dbo.Q"};
    QTest::newRow("select for update") << QStringList{"SELECT * FROM dbo.Q FOR UPDATE"};
    QTest::newRow("create table") << QStringList{"CREATE TABLE dbo.extra (x integer)"};
    QTest::newRow("create temporary table") << QStringList{"CREATE TEMP TABLE scratch (x integer)"};
    QTest::newRow("create schema") << QStringList{"CREATE SCHEMA extra"};
    QTest::newRow("create role") << QStringList{"CREATE ROLE brivane_rel_intruder LOGIN"};
    QTest::newRow("drop table") << QStringList{"DROP TABLE dbo.QC"};
    QTest::newRow("alter table") << QStringList{"ALTER TABLE dbo.Q ADD COLUMN extra integer"};
    QTest::newRow("grant") << QStringList{"GRANT ALL ON dbo.Q TO PUBLIC"};
    QTest::newRow("comment") << QStringList{"COMMENT ON TABLE dbo.Q IS 'changed'"};
    QTest::newRow("do block") << QStringList{"DO $$BEGIN DELETE FROM dbo.QS; END$$"};
    QTest::newRow("write in an explicit transaction") << QStringList{"BEGIN", "DELETE FROM dbo.QS"};
}

void TestReadOnly::postgresRefusesWrites() {
    REQUIRE_BACKEND(QStringLiteral("postgresql"));
    requirePgFixture();
    if (QTest::currentTestFailed())
        return;
    QFETCH(QStringList, statements);
    QList<bool> accepted;
    QStringList errors;
    {
        auto connection = DatabaseConnection::open(m_pg->url());
        QSqlQuery(connection->database()).exec(QStringLiteral("SET client_min_messages = error"));
        accepted = runStatements(*connection, statements, errors);
        QSqlQuery(connection->database()).exec(QStringLiteral("COMMIT"));
    }
    QVERIFY2(!accepted.last(), qPrintable(QStringLiteral("the write went through:\n") +
                                          describe(statements, accepted, errors)));
    QCOMPARE(pgSnapshot(m_pg->pgDatabase()), m_pgSnapshot);
}

// Statements that lift the session's read-only mode, then a write, with the reader role that
// brivane-db creates: lifting succeeds, the write is still refused for want of the privilege.
void TestReadOnly::postgresReaderRefusesLiftedWrites_data() {
    QTest::addColumn<QStringList>("statements");

    QTest::newRow("default_transaction_read_only off")
        << QStringList{"SET default_transaction_read_only = off",
                       "INSERT INTO dbo.Q (QID, txtfID, QtID) VALUES (999, 100, 1)"};
    QTest::newRow("session read write")
        << QStringList{"SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE",
                       "UPDATE dbo.txtf SET txtfHTML = 'changed'"};
    QTest::newRow("begin read write") << QStringList{"BEGIN READ WRITE", "DELETE FROM dbo.QS"};
    QTest::newRow("set transaction read write")
        << QStringList{"BEGIN", "SET TRANSACTION READ WRITE", "TRUNCATE dbo.QC"};
    QTest::newRow("reset all") << QStringList{"RESET ALL", "DELETE FROM dbo.txt"};
    QTest::newRow("set role to the owner") << QStringList{
        "SET default_transaction_read_only = off", "SET ROLE brivane_test", "DELETE FROM dbo.QS"};
    QTest::newRow("session authorization")
        << QStringList{"SET default_transaction_read_only = off",
                       "SET SESSION AUTHORIZATION brivane_test", "DELETE FROM dbo.QS"};
    QTest::newRow("create in public") << QStringList{"SET default_transaction_read_only = off",
                                                     "CREATE TABLE public.extra (x integer)"};
    QTest::newRow("create in dbo") << QStringList{"SET default_transaction_read_only = off",
                                                  "CREATE TABLE dbo.extra (x integer)"};
    QTest::newRow("drop table") << QStringList{"SET default_transaction_read_only = off",
                                               "DROP TABLE dbo.QC"};
}

void TestReadOnly::postgresReaderRefusesLiftedWrites() {
    REQUIRE_BACKEND(QStringLiteral("postgresql"));
    requirePgFixture();
    if (QTest::currentTestFailed())
        return;
    QFETCH(QStringList, statements);
    DatabaseUrl url = parseDatabaseUrl(m_pg->url());
    url.setPgValue(QStringLiteral("user"), m_readerName);
    QList<bool> accepted;
    QStringList errors;
    {
        ScopedEnvironment password("PGPASSWORD", m_readerPassword);
        auto connection = DatabaseConnection::open(url.displayUrl());
        QSqlQuery(connection->database()).exec(QStringLiteral("SET client_min_messages = error"));
        accepted = runStatements(*connection, statements, errors);
        QSqlQuery(connection->database()).exec(QStringLiteral("COMMIT"));
    }
    QVERIFY2(!accepted.last(), qPrintable(QStringLiteral("the write went through:\n") +
                                          describe(statements, accepted, errors)));
    QCOMPARE(pgSnapshot(m_pg->pgDatabase()), m_pgSnapshot);
}

void TestReadOnly::checkNoPasswordLogged(const QString &secret) {
    for (const QString &message : std::as_const(g_logged))
        QVERIFY2(!message.contains(secret), qPrintable(QStringLiteral("logged: ") + message));
}

// URLs that carry a password: opening fails, and neither the error nor any log line shows it.
void TestReadOnly::passwordsStayOutOfMessages_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("secret");

    QTest::newRow("postgresql user:password")
        << "postgresql://brivane:Hunter2Secret@127.0.0.1:1/questions"
        << "Hunter2Secret";
    QTest::newRow("postgresql password with at sign")
        << "postgresql://brivane:Hunter@2Secret@127.0.0.1:1/questions"
        << "Hunter@2Secret";
    QTest::newRow("postgresql password option")
        << "postgresql://brivane@127.0.0.1:1/questions?password=Hunter2Secret"
        << "Hunter2Secret";
    QTest::newRow("odbc PWD") << "odbc:Driver={No Such Driver};Server=127.0.0.1;UID=sa;"
                                 "PWD=Hunter2Secret;"
                              << "Hunter2Secret";
    QTest::newRow("odbc braced password with semicolon")
        << "odbc:Driver={No Such Driver};UID=sa;Password={Hunter;2Secret};"
        << "2Secret";
}

void TestReadOnly::passwordsStayOutOfMessages() {
    QFETCH(QString, url);
    QFETCH(QString, secret);
    QString message;
    try {
        DatabaseConnection::open(url);
        QFAIL("a database that cannot be reached was opened");
    } catch (const BrivaneError &error) {
        message = error.message();
    }
    QVERIFY(!message.isEmpty());
    QVERIFY2(!message.contains(secret), qPrintable(message));
    checkNoPasswordLogged(secret);
}

void TestReadOnly::wrongPostgresPasswordStaysOutOfMessages() {
    REQUIRE_BACKEND(QStringLiteral("postgresql"));
    requirePgFixture();
    if (QTest::currentTestFailed())
        return;
    const QString secret = QStringLiteral("WrongHunter2Secret");
    ScopedEnvironment password("PGPASSWORD", secret.toLatin1());
    QString message;
    try {
        DatabaseConnection::open(m_pg->url());
        QFAIL("opened with a wrong password");
    } catch (const DatabaseError &error) {
        message = error.message();
    }
    QVERIFY2(message.contains(QStringLiteral("password authentication failed")),
             qPrintable(message));
    QVERIFY2(!message.contains(secret), qPrintable(message));
    checkNoPasswordLogged(secret);
}

// The program itself: its help, and its error for a URL with a password, with a password in
// PGPASSWORD as well.
void TestReadOnly::programOutputHasNoPassword_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("secret");

    QTest::newRow("help") << QStringList{"--help"} << "EnvHunter2Secret";
    QTest::newRow("help with a database url")
        << QStringList{"--database", "postgresql://u:UrlHunter2Secret@127.0.0.1:1/q", "--help"}
        << "UrlHunter2Secret";
    QTest::newRow("export from a url with a password")
        << QStringList{"--database", "postgresql://u:UrlHunter2Secret@127.0.0.1:1/q", "--export",
                       "%DIR%/out.json"}
        << "UrlHunter2Secret";
    QTest::newRow("export from an unreachable server")
        << QStringList{"--database", "postgresql://u@127.0.0.1:1/q", "--export", "%DIR%/out.json"}
        << "EnvHunter2Secret";
    QTest::newRow("export from a url with a password option")
        << QStringList{"--database", "postgresql://u@127.0.0.1:1/q?password=UrlHunter2Secret",
                       "--export", "%DIR%/out.json"}
        << "UrlHunter2Secret";
    QTest::newRow("export over odbc with a password")
        << QStringList{"--database", "odbc:Driver={No Such Driver};PWD=OdbcHunter2Secret;",
                       "--export", "%DIR%/out.json"}
        << "OdbcHunter2Secret";
}

void TestReadOnly::programOutputHasNoPassword() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, secret);
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%DIR%"), m_dir.path());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), QStringLiteral("EnvHunter2Secret"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(BRIVANE_EXECUTABLE), arguments);
    QVERIFY(program.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput()) +
                           QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(!output.trimmed().isEmpty(), "the program said nothing");
    QVERIFY2(!output.contains(secret), qPrintable(output));
    if (!arguments.contains(QStringLiteral("--help")))
        QVERIFY2(program.exitCode() != 0, qPrintable(output));
}

QTEST_GUILESS_MAIN(TestReadOnly)
#include "tst_readonly.moc"
