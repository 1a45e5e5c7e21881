#pragma once

#include "databaseopener.h"
#include "databaseurl.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

// A read-only connection to a question database, opened from one URL-like string:
//   sqlite:PATH                               an SQLite file, reached under the schema name dbo
//   postgresql://… or host=… dbname=…         a PostgreSQL server, tables in schema dbo (libpq's
//                                             URIs and keyword strings; see DatabaseUrl)
//   odbc:CONNECTION-STRING                    any ODBC data source (SQL Server through FreeTDS)
// The PostgreSQL password comes from PGPASSWORD, ~/.pgpass or a service file, never from the URL.
// The views hold a connection and never own it.
class DatabaseConnection {
public:
    using Kind = DatabaseKind;

    // Raises InputError for an unusable URL and DatabaseError when the database cannot be
    // opened; both messages name the URL without any password.
    static std::unique_ptr<DatabaseConnection> open(const QString &url);
    ~DatabaseConnection();

    DatabaseConnection(const DatabaseConnection &) = delete;
    DatabaseConnection &operator=(const DatabaseConnection &) = delete;

    Kind kind() const { return m_opener.url().kind; }
    // The URL as it may be shown: never with a password.
    QString displayUrl() const { return m_displayUrl; }
    QSqlDatabase database() const;
    // The file of an SQLite database, empty for a server.
    QString sqlitePath() const {
        return kind() == DatabaseKind::SQLite ? m_opener.url().sqlitePath : QString();
    }

    // Opens the connection again, read-only as before, when it was lost (the server restarted or
    // the network failed; the driver then closes it). Raises DatabaseError like open().
    void reopenIfClosed();

    // True for an open SQLite database whose file holds no tables at all, as a new or emptied
    // file does; false for every other database and whenever that cannot be read.
    bool holdsNoTables() const;

private:
    explicit DatabaseConnection(DatabaseUrl url);
    void setUp();

    DatabaseOpener m_opener;
    QString m_displayUrl;
};
