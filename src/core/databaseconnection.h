#pragma once

#include "databaseopener.h"
#include "databaseurl.h"
#include "fileidentity.h"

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
    // Closes the connection and opens its URL again: for SQLite, the file now at the path, which
    // may have been replaced since. Raises DatabaseError like open(); the connection then stays
    // closed.
    void reopen();
    // How many times the connection has been opened: statements prepared on an earlier opening
    // are gone with it.
    quint64 openings() const { return m_openings; }

    // The SQLite file the connection reads, as it was when opened: a file replaced at the path
    // has another. Invalid for a server, while closed, and when the file was replaced during the
    // opening itself.
    FileIdentity fileIdentity() const { return m_fileIdentity; }
    // True when the SQLite file was opened as immutable: a WAL database in a folder that cannot
    // be written (read-only media). No change to it is seen until it is opened again.
    bool isImmutable() const { return m_immutable; }
    // For an SQLite file that a program stopped writing (its rollback journal is left beside it)
    // the sentence that says so and names the command that rolls it back; empty otherwise.
    QString unfinishedWriteAdvice() const;

    // True for an open SQLite database whose file holds no tables at all, as a new or emptied
    // file does; false for every other database and whenever that cannot be read.
    bool holdsNoTables() const;

private:
    explicit DatabaseConnection(DatabaseUrl url);
    void setUp();
    void close();

    DatabaseOpener m_opener;
    QString m_displayUrl;
    FileIdentity m_fileIdentity;
    bool m_immutable = false;
    // The SQLite file's -wal and -shm files were made by this connection, not found.
    bool m_createdLogFiles = false;
    quint64 m_openings = 0;
};
