#pragma once

#include "pgconnectiontext.h"

#include <QString>

// The kinds of question database a URL can name.
enum class DatabaseKind { SQLite, PostgreSQL, ODBC };

// A question database URL taken apart. Only the fields of its kind are filled.
//   sqlite:PATH
//   postgresql://…, postgres://…     a libpq connection URI
//   host=… dbname=…, postgresql:…     a libpq keyword string (first token a libpq keyword)
//   odbc:CONNECTION-STRING
struct DatabaseUrl {
    DatabaseKind kind = DatabaseKind::SQLite;

    QString sqlitePath;

    // The libpq keywords given, as libpq parsed them; none carries a password.
    QList<PgConnectionText::Keyword> pgKeywords;
    // The connection text as given (a URI or a keyword string).
    QString pgText;

    QString odbcConnectionString;

    // The value of one libpq keyword, empty when it was not given.
    QString pgValue(const QString &keyword) const;
    // Sets one keyword (keeping the others) and writes pgText anew: a URI as a URI where it can
    // be, else as a keyword string.
    void setPgValue(const QString &keyword, const QString &value);

    // The URL as it may be printed: an ODBC password is replaced by "***". A PostgreSQL text never
    // holds one (parseDatabaseUrl refuses it), yet passes through the same hiding.
    QString displayUrl() const;
};

// Raises InputError naming the URL (without any password) and what is wrong with it: for a
// PostgreSQL text that libpq cannot parse, libpq's reason.
DatabaseUrl parseDatabaseUrl(const QString &url);

// A source as a user types it, as a URL: a text that starts with a URL scheme ("sqlite:",
// "odbc:", "postgresql://", any "name://") or is a libpq keyword string stays as it is; anything
// else is a path to an SQLite file ("questions.db", "/srv/q/questions.db", "a:b.db").
QString databaseUrlFromInput(const QString &text);

// The libpq keywords a PostgreSQL URL may give, which the connection passes on to libpq.
const QStringList &acceptedPgKeywords();

// Any text given as a URL, made safe to show in a message even when it does not parse: passwords
// hidden, control characters replaced, long texts shortened.
QString redactedDatabaseUrl(const QString &url);

// Whether an ODBC URL gives a password (PWD= or Password=, in any case).
bool odbcUrlHoldsPassword(const QString &url);

// Raises InputError when a URL given as a program argument holds an ODBC password: every local
// user can read a running program's arguments. (A PostgreSQL text with a password is refused
// everywhere by parseDatabaseUrl; an ODBC one stays allowed where it is typed masked, in the
// viewer's Open dialog, which `openDialog` names as the alternative.)
void refuseOdbcPasswordArgument(const QString &url, bool openDialog);
