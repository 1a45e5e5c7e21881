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

// Every keyword goes through the driver's options rather than setHostName() and the like: those
// take one host and one port, and the driver passes options on to libpq as they are. The driver
// quotes nothing there, so the values are quoted here.
QStringList pgOptions(const DatabaseUrl &url, const OpenSettings &settings) {
    QList<PgConnectionText::Keyword> keywords;
    if (url.pgValue(QStringLiteral("connect_timeout")).isEmpty())
        keywords.append({QStringLiteral("connect_timeout"), QStringLiteral("10")});
    for (const PgConnectionText::Keyword &keyword : url.pgKeywords) {
        bool overridden = false;
        for (const PgConnectionText::Keyword &setting : settings.pgKeywords)
            overridden = overridden || setting.name == keyword.name;
        if (!overridden)
            keywords.append(keyword);
    }
    keywords << settings.pgKeywords;
    if (!settings.applicationName.isEmpty())
        keywords.append({QStringLiteral("application_name"), settings.applicationName});
    QStringList options;
    for (const PgConnectionText::Keyword &keyword : keywords)
        options << keyword.name + QLatin1Char('=') + PgConnectionText::quoted(keyword.value);
    return options;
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
        options << pgOptions(m_url, settings);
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
