#include "databaseopener.h"

#include <QAtomicInteger>
#include <QStringList>

namespace {

QString uniqueConnectionName(const QString &prefix) {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("%1-%2").arg(prefix).arg(counter.fetchAndAddRelaxed(1) + 1);
}

QString driverFor(DatabaseKind kind) {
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

DatabaseOpener::DatabaseOpener(DatabaseUrl url, const QString &namePrefix)
    : m_url(std::move(url))
    , m_connectionName(uniqueConnectionName(namePrefix)) {
    // Registered even without the driver, so that the destructor has one name to remove.
    QSqlDatabase::addDatabase(driverName(), m_connectionName);
}

DatabaseOpener::~DatabaseOpener() {
    close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString DatabaseOpener::driverName() const {
    return driverFor(m_url.kind);
}

bool DatabaseOpener::hasDriver() const {
    return database().isValid();
}

QSqlDatabase DatabaseOpener::database() const {
    return QSqlDatabase::database(m_connectionName, false);
}

bool DatabaseOpener::open(const OpenSettings &settings) {
    QSqlDatabase db = database();
    QStringList options;
    switch (m_url.kind) {
    case DatabaseKind::SQLite:
        db.setDatabaseName(QStringLiteral(":memory:"));
        break;
    case DatabaseKind::PostgreSQL:
        db.setHostName(m_url.pgHostForDriver());
        if (m_url.pgPort >= 0)
            db.setPort(m_url.pgPort);
        db.setUserName(m_url.pgUser);
        db.setDatabaseName(m_url.pgDatabase);
        options << QStringLiteral("connect_timeout=10");
        if (!settings.applicationName.isEmpty())
            options << QStringLiteral("application_name=") + settings.applicationName;
        break;
    case DatabaseKind::ODBC:
        db.setDatabaseName(m_url.odbcConnectionString);
        break;
    }
    if (!settings.connectOptions.isEmpty())
        options << settings.connectOptions;
    db.setConnectOptions(options.join(QLatin1Char(';')));
    return db.open();
}

void DatabaseOpener::close() {
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
}
