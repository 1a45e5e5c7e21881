#pragma once

#include <QString>

// The kinds of question database a URL can name.
enum class DatabaseKind { SQLite, PostgreSQL, ODBC };

// A question database URL taken apart. Only the fields of its kind are filled.
//   sqlite:PATH
//   postgresql://[user@]host[:port]/dbname
//   odbc:CONNECTION-STRING
struct DatabaseUrl {
    DatabaseKind kind = DatabaseKind::SQLite;

    QString sqlitePath;

    QString pgUser; // empty: libpq's default user
    QString pgHost;
    int pgPort = -1; // -1: libpq's default port
    QString pgDatabase;

    QString odbcConnectionString;

    // The host as the PostgreSQL driver takes it: an IPv6 address without its brackets.
    QString pgHostForDriver() const;

    // The URL as it may be printed: an ODBC password is replaced by "***". A PostgreSQL URL never
    // holds one (parseDatabaseUrl refuses it).
    QString displayUrl() const;
};

// Raises InputError naming the URL (without any password) and what is wrong with it.
DatabaseUrl parseDatabaseUrl(const QString &url);

// Any text given as a URL, made safe to show in a message even when it does not parse: passwords
// hidden, control characters replaced, long texts shortened.
QString redactedDatabaseUrl(const QString &url);
