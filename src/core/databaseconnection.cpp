#include "databaseconnection.h"

#include "errors.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

namespace {

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("brivane-question-db-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

[[noreturn]] void failOpen(const QString &displayUrl, const QString &why) {
    throw DatabaseError(
        QStringLiteral("The question database %1 cannot be opened: %2").arg(displayUrl, why));
}

void runSetup(QSqlDatabase &db, const QString &displayUrl, const QString &statement,
              const QVariantList &values = {}) {
    QSqlQuery query(db);
    // Statements without values run unprepared: PostgreSQL cannot prepare SET.
    bool ok = values.isEmpty() ? query.exec(statement) : query.prepare(statement);
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (ok && !values.isEmpty())
        ok = query.exec();
    if (!ok)
        failOpen(displayUrl, databaseErrorText(query.lastError()));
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

void openSqlite(QSqlDatabase &db, const DatabaseUrl &url, const QString &displayUrl) {
    const QFileInfo file(url.sqlitePath);
    if (!file.exists())
        failOpen(displayUrl, QStringLiteral("the file does not exist."));
    if (!file.isFile())
        failOpen(displayUrl, QStringLiteral("it is not a file."));
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!db.open())
        failOpen(displayUrl, databaseErrorText(db.lastError()));
    runSetup(db, displayUrl, QStringLiteral("ATTACH DATABASE ? AS dbo"),
             {readOnlyFileUri(url.sqlitePath)});
    runSetup(db, displayUrl, QStringLiteral("PRAGMA query_only = ON"));
    lockToReading(db, displayUrl);
    // ATTACH accepts any file; reading the catalogue shows at once whether it is a database.
    runSetup(db, displayUrl, QStringLiteral("SELECT count(*) FROM dbo.sqlite_master"));
}

void openPostgres(QSqlDatabase &db, const DatabaseUrl &url, const QString &displayUrl) {
    db.setHostName(url.pgHostForDriver());
    if (url.pgPort >= 0)
        db.setPort(url.pgPort);
    db.setUserName(url.pgUser);
    db.setDatabaseName(url.pgDatabase);
    // No password here: libpq takes it from PGPASSWORD or ~/.pgpass.
    db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=brivane"));
    if (!db.open())
        failOpen(displayUrl, databaseErrorText(db.lastError()));
    runSetup(db, displayUrl,
             QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
}

void openOdbc(QSqlDatabase &db, const DatabaseUrl &url, const QString &displayUrl) {
    db.setDatabaseName(url.odbcConnectionString);
    db.setConnectOptions(QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY"));
    if (!db.open())
        failOpen(displayUrl, databaseErrorText(db.lastError()));
}

QString driverName(DatabaseKind kind) {
    switch (kind) {
    case DatabaseKind::SQLite:
        return QStringLiteral("QSQLITE");
    case DatabaseKind::PostgreSQL:
        return QStringLiteral("QPSQL");
    case DatabaseKind::ODBC:
        return QStringLiteral("QODBC");
    }
    return QString();
}

} // namespace

QString databaseErrorText(const QSqlError &error) {
    QString text = error.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("unknown database error");
    const QByteArray password = qgetenv("PGPASSWORD");
    if (password.size() >= 4)
        text.replace(QString::fromLocal8Bit(password), QStringLiteral("***"));
    return text;
}

DatabaseConnection::DatabaseConnection(DatabaseUrl url, QString connectionName, QString displayUrl)
    : m_kind(url.kind)
    , m_url(std::move(url))
    , m_connectionName(std::move(connectionName))
    , m_displayUrl(std::move(displayUrl)) {}

DatabaseConnection::~DatabaseConnection() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

std::unique_ptr<DatabaseConnection> DatabaseConnection::open(const QString &url) {
    const DatabaseUrl parsed = parseDatabaseUrl(url);
    const QString driver = driverName(parsed.kind);
    const QString displayUrl = parsed.displayUrl();
    std::unique_ptr<DatabaseConnection> connection(
        new DatabaseConnection(parsed, nextConnectionName(), displayUrl));
    // From here on the destructor removes the Qt connection on every way out.
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection->m_connectionName);
    if (!db.isValid())
        failOpen(displayUrl, QStringLiteral("the Qt SQL driver %1 is not installed.").arg(driver));
    connection->setUp(db);
    return connection;
}

void DatabaseConnection::setUp(QSqlDatabase &db) const {
    switch (m_url.kind) {
    case DatabaseKind::SQLite:
        openSqlite(db, m_url, m_displayUrl);
        break;
    case DatabaseKind::PostgreSQL:
        openPostgres(db, m_url, m_displayUrl);
        break;
    case DatabaseKind::ODBC:
        openOdbc(db, m_url, m_displayUrl);
        break;
    }
}

void DatabaseConnection::reopenIfClosed() {
    QSqlDatabase db = database();
    if (db.isOpen())
        return;
    setUp(db);
}

QSqlDatabase DatabaseConnection::database() const {
    return QSqlDatabase::database(m_connectionName, false);
}
