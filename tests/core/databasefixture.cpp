/*
 * Makes a scratch question database for one test and removes it afterwards. On SQLite it is a file
 * inside the fixture's temporary folder, created by opening a writable connection once. On
 * PostgreSQL a new database is created on the server named in BRIVANE_TEST_PG_URL, and its URL is
 * the server's with the database name swapped. That database gets an empty schema dbo, and the
 * destructor drops it. run() opens a writable connection of its own on each call.
 */
#include "databasefixture.h"

#include "databaseurl.h"
#include "errors.h"
#include "writabledatabase.h"

#include <QCoreApplication>

namespace {

// This holds the server URL; when it is empty, the PostgreSQL rows are treated as unavailable.
const char *const kServerVariable = "BRIVANE_TEST_PG_URL";

DatabaseUrl serverUrl() {
    return parseDatabaseUrl(QString::fromUtf8(qgetenv(kServerVariable)));
}

} // namespace

void addBackendRows() {
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

// Only PostgreSQL can be missing, so for SQLite this always returns an empty text.
QString backendUnavailable(const QString &backend) {
    if (backend == QStringLiteral("postgresql") && qgetenv(kServerVariable).isEmpty())
        return QStringLiteral("No PostgreSQL test server: %1 is not set (scripts/test starts one)")
            .arg(QString::fromLatin1(kServerVariable));
    return QString();
}

DatabaseFixture::DatabaseFixture(const QString &backend)
    : m_backend(backend) {
    if (backend == QStringLiteral("sqlite")) {
        // The file lives in m_dir, so QTemporaryDir removes it together with the fixture.
        m_sqlitePath = m_dir.filePath(QStringLiteral("questions.db"));
        m_url = QStringLiteral("sqlite:") + m_sqlitePath;
        WritableDatabase create(m_url); // creates the empty file
        return;
    }
    // The counter is shared by every fixture in the process, and the process id keeps parallel
    // test runs apart. Example: pid 4242 gives brivane_fixture_4242_1, then
    // brivane_fixture_4242_2.
    static int counter = 0;
    DatabaseUrl url = serverUrl();
    m_pgDatabase = QStringLiteral("brivane_fixture_%1_%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(++counter);
    {
        // The server connection is scoped so that it closes before the new database is used.
        WritableDatabase server(QString::fromUtf8(qgetenv(kServerVariable)));
        server.exec(QStringLiteral("CREATE DATABASE %1").arg(m_pgDatabase));
    }
    // Only the database name changes; host, user and the other settings stay those of the server
    // URL.
    url.pgDatabase = m_pgDatabase;
    m_url = url.displayUrl();
    // This runs on m_url, the new database, not on the server's default one.
    run({QStringLiteral("CREATE SCHEMA dbo")});
}

DatabaseFixture::~DatabaseFixture() {
    // SQLite fixtures have no server database; their file goes away with m_dir.
    if (m_pgDatabase.isEmpty())
        return;
    // A destructor must not throw, so a failed drop is only warned about. WITH (FORCE) drops the
    // database even while connections to it are still open.
    try {
        WritableDatabase server(QString::fromUtf8(qgetenv(kServerVariable)));
        server.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
    } catch (const BrivaneError &e) {
        qWarning("Could not drop the fixture database: %s", e.what());
    }
}

void DatabaseFixture::run(const QStringList &statements) {
    WritableDatabase db(m_url);
    for (const QString &statement : statements)
        db.exec(statement);
}

QStringList questionTables() {
    return {
        QStringLiteral("CREATE TABLE dbo.Q (QID integer, txtfID integer, QtID integer)"),
        QStringLiteral("CREATE TABLE dbo.txtf (txtfID integer, txtfHTML text, txtfText text, "
                       "txtfLocale text)"),
        QStringLiteral("CREATE TABLE dbo.QC (QID integer, QRID integer, QSID integer, "
                       "txtfID integer)"),
        QStringLiteral("CREATE TABLE dbo.QS (QSID integer, QID integer, QSSN integer, "
                       "txtID integer)"),
        QStringLiteral("CREATE TABLE dbo.txt (txtID integer, txtFullText text)"),
    };
}
