#pragma once

#include "databaseurl.h"

#include <QSqlDatabase>
#include <QString>

// What one kind of connection adds to the settings every connection shares.
struct OpenSettings {
    OpenSettings(QString applicationName, QString connectOptions,
                 QList<PgConnectionText::Keyword> pgKeywords = {})
        : applicationName(std::move(applicationName))
        , connectOptions(std::move(connectOptions))
        , pgKeywords(std::move(pgKeywords)) {}

    QString applicationName; // PostgreSQL's application_name, as the server lists the session
    QString connectOptions;  // further Qt driver options for the URL's kind, ";"-separated
    // libpq keywords that take the place of the URL's own (PostgreSQL only); no value holds ";".
    QList<PgConnectionText::Keyword> pgKeywords;
};

// One Qt SQL connection to the database of a URL, registered under a name of its own with the
// driver for the URL's kind and removed again on destruction. The viewer's read-only connection
// and brivane-db's writable one both open through it and add only what differs.
class DatabaseOpener {
public:
    // The connection name is namePrefix and a number no other connection of this process has.
    DatabaseOpener(DatabaseUrl url, const QString &namePrefix);
    ~DatabaseOpener();
    DatabaseOpener(const DatabaseOpener &) = delete;
    DatabaseOpener &operator=(const DatabaseOpener &) = delete;

    const DatabaseUrl &url() const { return m_url; }
    QString connectionName() const { return m_connectionName; }
    // The Qt SQL driver for the URL's kind: QSQLITE, QPSQL or QODBC.
    QString driverName() const;
    // False when Qt has no plugin for that driver.
    bool hasDriver() const;
    QSqlDatabase database() const;

    // Points the connection at the URL's database and opens it. SQLite opens an empty in-memory
    // database, to which the caller attaches the file as dbo. No password is ever set: libpq
    // takes it from PGPASSWORD, ~/.pgpass or the service file. False leaves the driver's error
    // in database().lastError().
    bool open(const OpenSettings &settings);
    void close();

private:
    DatabaseUrl m_url;
    QString m_connectionName;
};
