#include "databaseconnection.h"

#include "databasemessage.h"
#include "errors.h"
#include "sqlexec.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

namespace {

QString cannotOpen(const QString &displayUrl) {
    return QStringLiteral("The question database %1 cannot be opened").arg(displayUrl);
}

[[noreturn]] void failOpen(const QString &displayUrl, const QString &why) {
    throw DatabaseError(cannotOpen(displayUrl) + QStringLiteral(": ") + why);
}

[[noreturn]] void failOpen(const QString &displayUrl, const QSqlError &error) {
    const QString server = DatabaseMessage::serverText(error);
    throw DatabaseError(DatabaseMessage::withServerText(
        DatabaseMessage::withTlsProblem(cannotOpen(displayUrl), server), server, displayUrl));
}

void runSetup(QSqlDatabase &db, const QString &displayUrl, const QString &statement,
              const QVariantList &values = {}) {
    QSqlQuery query(db);
    if (!execStatement(query, statement, values))
        failOpen(displayUrl, query.lastError());
    while (query.next()) {
    }
}

// The file goes in as a read-only URI; its path is percent-encoded so that no character of it
// (such as "?" or "#") can add URI parameters.
QString readOnlyFileUri(const QString &path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/")) +
           QStringLiteral("?mode=ro");
}

// Lets the connection prepare nothing but reading statements: no writes, no PRAGMA (which could
// lift query_only), no ATTACH or DETACH (which could bring the file back writable).
int allowOnlyReading(void *, int action, const char *, const char *function, const char *,
                     const char *) {
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        return qstrcmp(function, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

void lockToReading(QSqlDatabase &db, const QString &displayUrl) {
    const QVariant handle = db.driver()->handle();
    sqlite3 *connection = nullptr;
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        connection = *static_cast<sqlite3 *const *>(handle.constData());
    if (!connection)
        failOpen(displayUrl, QStringLiteral("the SQLite driver gives no handle to make it "
                                            "read-only."));
    // dbo is the one attached database allowed; VACUUM INTO would need another.
    sqlite3_limit(connection, SQLITE_LIMIT_ATTACHED, 1);
    sqlite3_set_authorizer(connection, allowOnlyReading, nullptr);
}

void openSqlite(DatabaseOpener &opener, const QString &displayUrl) {
    const DatabaseUrl &url = opener.url();
    const QFileInfo file(url.sqlitePath);
    if (!file.exists())
        failOpen(displayUrl, QStringLiteral("the file does not exist."));
    if (!file.isFile())
        failOpen(displayUrl, QStringLiteral("it is not a file."));
    QSqlDatabase db = opener.database();
    // An in-memory database that the file is attached to as a read-only URI.
    if (!opener.open({QString(), QStringLiteral("QSQLITE_OPEN_URI")}))
        failOpen(displayUrl, db.lastError());
    runSetup(db, displayUrl, QStringLiteral("ATTACH DATABASE ? AS dbo"),
             {readOnlyFileUri(url.sqlitePath)});
    runSetup(db, displayUrl, QStringLiteral("PRAGMA query_only = ON"));
    lockToReading(db, displayUrl);
    // ATTACH accepts any file; reading the catalogue shows at once whether it is a database.
    runSetup(db, displayUrl, QStringLiteral("SELECT count(*) FROM dbo.sqlite_master"));
}

void makePostgresSessionReadOnly(QSqlDatabase &db, const QString &displayUrl) {
    runSetup(db, displayUrl,
             QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
}

void openPostgres(DatabaseOpener &opener, const QString &displayUrl) {
    QSqlDatabase db = opener.database();
    if (!opener.open({QStringLiteral("brivane"), QString()}))
        failOpen(displayUrl, db.lastError());
    makePostgresSessionReadOnly(db, displayUrl);
}

void openOdbc(DatabaseOpener &opener, const QString &displayUrl) {
    QSqlDatabase db = opener.database();
    if (!opener.open({QString(), QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY")}))
        failOpen(displayUrl, db.lastError());
    // A driver may accept the read-only access mode and ignore it: PostgreSQL's ODBC driver lets
    // every write through. A PostgreSQL server (the driver names it from SQLGetInfo) is made
    // read-only by the session itself, as for postgresql:// URLs.
    if (db.driver()->dbmsType() == QSqlDriver::PostgreSQL)
        makePostgresSessionReadOnly(db, displayUrl);
}

} // namespace

DatabaseConnection::DatabaseConnection(DatabaseUrl url)
    : m_opener(url, QStringLiteral("brivane-question-db"))
    , m_displayUrl(url.displayUrl()) {}

// The opener closes and removes the Qt connection.
DatabaseConnection::~DatabaseConnection() = default;

std::unique_ptr<DatabaseConnection> DatabaseConnection::open(const QString &url) {
    std::unique_ptr<DatabaseConnection> connection(new DatabaseConnection(parseDatabaseUrl(url)));
    // From here on the destructor removes the Qt connection on every way out.
    const DatabaseOpener &opener = connection->m_opener;
    if (!opener.hasDriver())
        failOpen(connection->m_displayUrl,
                 QStringLiteral("the Qt SQL driver %1 is not installed.").arg(opener.driverName()));
    connection->setUp();
    return connection;
}

void DatabaseConnection::setUp() {
    switch (m_opener.url().kind) {
    case DatabaseKind::SQLite:
        openSqlite(m_opener, m_displayUrl);
        break;
    case DatabaseKind::PostgreSQL:
        openPostgres(m_opener, m_displayUrl);
        break;
    case DatabaseKind::ODBC:
        openOdbc(m_opener, m_displayUrl);
        break;
    }
}

void DatabaseConnection::reopenIfClosed() {
    if (database().isOpen())
        return;
    setUp();
}

bool DatabaseConnection::holdsNoTables() const {
    if (kind() != DatabaseKind::SQLite || !database().isOpen())
        return false;
    QSqlQuery query(database());
    return query.exec(
               QStringLiteral("SELECT count(*) FROM dbo.sqlite_master WHERE type = 'table'")) &&
           query.next() && query.value(0).toInt() == 0;
}

QSqlDatabase DatabaseConnection::database() const {
    return m_opener.database();
}
