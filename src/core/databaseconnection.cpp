#include "databaseconnection.h"

#include "databasemessage.h"
#include "errors.h"
#include "sqlexec.h"

#include <QDir>
#include <QFile>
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
// (such as "?" or "#") can add URI parameters. An immutable file is read without any locking or
// log files: SQLite's way to read a WAL database on media that cannot be written.
QString readOnlyFileUri(const QString &path, bool immutable = false) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/")) +
           QStringLiteral("?mode=ro") + (immutable ? QStringLiteral("&immutable=1") : QString());
}

// Attaches the file as dbo and reads its catalogue, which shows at once whether it is a
// database that can be read; a file that cannot is detached again.
bool attachFile(QSqlDatabase &db, const QString &uri, QSqlError &error) {
    {
        QSqlQuery attach(db);
        if (!execStatement(attach, QStringLiteral("ATTACH DATABASE ? AS dbo"), {uri})) {
            error = attach.lastError();
            return false;
        }
    }
    {
        QSqlQuery read(db);
        if (read.exec(QStringLiteral("SELECT count(*) FROM dbo.sqlite_master"))) {
            while (read.next()) {
            }
            return true;
        }
        error = read.lastError();
    }
    QSqlQuery(db).exec(QStringLiteral("DETACH DATABASE dbo"));
    return false;
}

// A word the shell takes as it is written.
QString shellWord(const QString &text) {
    static const QString plain =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=.,:/@%");
    for (QChar c : text)
        if (!plain.contains(c))
            return QLatin1Char('\'') +
                   QString(text).replace(QStringLiteral("'"), QStringLiteral("'\\''")) +
                   QLatin1Char('\'');
    return text;
}

// A rollback journal that is not empty is what SQLite calls hot: a writer stopped before it
// finished, and the next writable opening rolls the file back from it. A read-only connection
// cannot, and says "attempt to write a readonly database".
QString unfinishedWriteAt(const QString &path) {
    if (QFileInfo(path + QStringLiteral("-journal")).size() <= 0)
        return QString();
    return QStringLiteral("%1 holds an unfinished write (a journal left by a program that "
                          "stopped while writing). Run: brivane-db check --recover %2")
        .arg(QDir::toNativeSeparators(path), shellWord(QStringLiteral("sqlite:") + path));
}

bool isWalDatabase(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The file format's read and write versions, both 2 in WAL mode.
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.startsWith("SQLite format 3") && header[18] == 2 &&
           header[19] == 2;
}

// A read-only connection cannot checkpoint, so SQLite leaves a WAL database's -wal and -shm
// files when it closes last. A writable connection that only reads lets SQLite remove them
// when it is the last one using the database; while another program uses it they stay. Only an
// empty -wal is removed so: with commits of another program in it, closing would copy them into
// the database file, and the viewer never writes to a question database.
void removeLogFiles(const QString &path) {
    const QFileInfo wal(path + QStringLiteral("-wal"));
    if (!isWalDatabase(path) || (wal.exists() && wal.size() > 0) ||
        (!wal.exists() && !QFileInfo::exists(path + QStringLiteral("-shm"))))
        return;
    sqlite3 *db = nullptr;
    // An absolute path: never taken for a "file:" URI.
    const QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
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

struct SqliteOpening {
    FileIdentity identity;
    bool immutable = false;
    bool foundLogFiles = false;
};

SqliteOpening openSqlite(DatabaseOpener &opener, const QString &displayUrl) {
    const DatabaseUrl &url = opener.url();
    const QString &path = url.sqlitePath;
    const QFileInfo file(path);
    if (!file.exists())
        failOpen(displayUrl, QStringLiteral("the file does not exist."));
    if (!file.isFile())
        failOpen(displayUrl, QStringLiteral("it is not a file."));
    SqliteOpening opening;
    opening.foundLogFiles = QFileInfo::exists(path + QStringLiteral("-wal")) &&
                            QFileInfo::exists(path + QStringLiteral("-shm"));
    const FileIdentity before = FileIdentity::of(path);
    QSqlDatabase db = opener.database();
    // An in-memory database that the file is attached to as a read-only URI.
    if (!opener.open({QString(), QStringLiteral("QSQLITE_OPEN_URI")}))
        failOpen(displayUrl, db.lastError());
    QSqlError error;
    if (!attachFile(db, readOnlyFileUri(path), error)) {
        const QString server = DatabaseMessage::serverText(error);
        const QString unfinished = unfinishedWriteAt(path);
        if (!unfinished.isEmpty() && server.contains(QStringLiteral("readonly database")))
            failOpen(displayUrl, unfinished);
        // A WAL database needs its -shm file, which a folder on read-only media cannot take.
        opening.immutable = server.contains(QStringLiteral("unable to open database file")) &&
                            !QFileInfo(file.absolutePath()).isWritable() &&
                            attachFile(db, readOnlyFileUri(path, true), error);
        if (!opening.immutable)
            failOpen(displayUrl, error);
    }
    runSetup(db, displayUrl, QStringLiteral("PRAGMA query_only = ON"));
    lockToReading(db, displayUrl);
    if (FileIdentity::of(path) == before)
        opening.identity = before;
    return opening;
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

// The opener removes the Qt connection.
DatabaseConnection::~DatabaseConnection() {
    close();
}

void DatabaseConnection::close() {
    m_opener.close();
    const QString path = sqlitePath();
    if (m_createdLogFiles && m_fileIdentity.isValid() && FileIdentity::of(path) == m_fileIdentity)
        removeLogFiles(path);
    m_fileIdentity = {};
    m_immutable = false;
}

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
    ++m_openings;
    switch (m_opener.url().kind) {
    case DatabaseKind::SQLite: {
        const SqliteOpening opening = openSqlite(m_opener, m_displayUrl);
        m_fileIdentity = opening.identity;
        m_immutable = opening.immutable;
        // Log files left by an earlier opening of this connection are still its own.
        m_createdLogFiles = !opening.immutable && (m_createdLogFiles || !opening.foundLogFiles);
        break;
    }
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

void DatabaseConnection::reopen() {
    close();
    setUp();
}

QString DatabaseConnection::unfinishedWriteAdvice() const {
    return kind() == DatabaseKind::SQLite ? unfinishedWriteAt(sqlitePath()) : QString();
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
