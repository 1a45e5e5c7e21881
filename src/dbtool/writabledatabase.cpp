#include "writabledatabase.h"

#include "databaseconnection.h"
#include "errors.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("brivane-db-writer-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

QString shortened(const QString &statement) {
    QString text = statement.simplified();
    return text.size() > 80 ? text.left(80) + QStringLiteral("…") : text;
}

} // namespace

WritableDatabase::WritableDatabase(const QString &url)
    : m_url(parseDatabaseUrl(url))
    , m_connectionName(nextConnectionName()) {
    try {
        open();
    } catch (...) {
        close();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw;
    }
}

void WritableDatabase::open() {
    static const char *const drivers[] = {"QSQLITE", "QPSQL", "QODBC"};
    const QString driver = QString::fromLatin1(drivers[int(m_url.kind)]);
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connectionName);
    if (!db.isValid())
        fail(QStringLiteral("opening"),
             QStringLiteral("the Qt SQL driver %1 is not installed").arg(driver));
    switch (m_url.kind) {
    case DatabaseKind::SQLite: {
        const QFileInfo file(m_url.sqlitePath);
        if (file.exists() && !file.isFile())
            fail(QStringLiteral("opening"), QStringLiteral("it is not a file"));
        m_createdFile = !file.exists();
        db.setDatabaseName(QStringLiteral(":memory:"));
        break;
    }
    case DatabaseKind::PostgreSQL:
        db.setHostName(m_url.pgHostForDriver());
        if (m_url.pgPort >= 0)
            db.setPort(m_url.pgPort);
        db.setUserName(m_url.pgUser);
        db.setDatabaseName(m_url.pgDatabase);
        db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=brivane-db"));
        break;
    case DatabaseKind::ODBC:
        db.setDatabaseName(m_url.odbcConnectionString);
        break;
    }
    if (!db.open())
        fail(QStringLiteral("opening"), databaseErrorText(db.lastError()));
    if (m_url.kind == DatabaseKind::SQLite) {
        // A plain file name, not a URI: the path is taken literally.
        exec(QStringLiteral("ATTACH DATABASE ? AS dbo"),
             {QFileInfo(m_url.sqlitePath).absoluteFilePath()});
        column(QStringLiteral("SELECT count(*) FROM dbo.sqlite_master"));
    }
    if (m_url.kind == DatabaseKind::PostgreSQL)
        exec(QStringLiteral("SET client_min_messages = warning")); // no NOTICE chatter
}

WritableDatabase::~WritableDatabase() {
    close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void WritableDatabase::close() {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isOpen())
        db.close();
}

void WritableDatabase::exec(const QString &statement, const QVariantList &values,
                            const QString &label) {
    const QString what = label.isEmpty() ? shortened(statement) : label;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // PostgreSQL cannot prepare DDL such as CREATE DATABASE: statements without values run as
    // they are.
    if (values.isEmpty()) {
        if (!query.exec(statement))
            fail(what, databaseErrorText(query.lastError()));
        return;
    }
    if (!query.prepare(statement))
        fail(what, databaseErrorText(query.lastError()));
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec())
        fail(what, databaseErrorText(query.lastError()));
}

QStringList WritableDatabase::column(const QString &statement, const QVariantList &values) {
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        fail(shortened(statement), databaseErrorText(query.lastError()));
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec())
        fail(shortened(statement), databaseErrorText(query.lastError()));
    QStringList result;
    while (query.next())
        result.append(query.value(0).toString());
    if (query.lastError().isValid())
        fail(shortened(statement), databaseErrorText(query.lastError()));
    return result;
}

void WritableDatabase::beginTransaction() {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.transaction())
        fail(QStringLiteral("starting a transaction"), databaseErrorText(db.lastError()));
}

void WritableDatabase::commit() {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.commit())
        fail(QStringLiteral("committing"), databaseErrorText(db.lastError()));
}

void WritableDatabase::rollback() noexcept {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isOpen())
        db.rollback();
}

void WritableDatabase::fail(const QString &what, const QString &why) const {
    throw DatabaseError(QStringLiteral("The question database %1 failed at \"%2\": %3")
                            .arg(m_url.displayUrl(), what, why));
}
