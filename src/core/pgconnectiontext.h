#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// PostgreSQL connection texts as psql takes them: URIs (postgresql://…, postgres://…) and
// keyword strings (host=db1 dbname=questions). libpq parses them itself; what is here only
// tells them apart from other URLs, writes them back and hides passwords in them.
namespace PgConnectionText {

struct Keyword {
    QString name;
    QString value;
    bool operator==(const Keyword &) const = default;
};

// The value of the keyword `name` among `keywords`; empty when it is not there.
QString valueOf(const QList<Keyword> &keywords, const QString &name);

struct Parsed {
    bool ok = false;
    QList<Keyword> keywords; // those given, in libpq's order of keywords
    QString error;           // libpq's reason when !ok, on one line
    QString value(const QString &name) const;
    bool has(const QString &name) const;
};

// libpq's PQconninfoParse on the text; no environment variable, service file or default is
// looked at.
Parsed parse(const QString &text);

// Every keyword libpq knows (PQconndefaults).
const QStringList &libpqKeywords();

// True for a URI of libpq's (postgresql:// or postgres://) or a keyword string whose first
// token is a libpq keyword followed by "=".
bool isUri(const QString &text);
bool isKeywordString(const QString &text);

// A value as a keyword string holds it: bare when that is unambiguous, else in single quotes
// with \ and ' escaped.
QString quoted(const QString &value);

// "name=value name=value …", values quoted as needed.
QString keywordString(const QList<Keyword> &keywords);

// The keywords as a postgresql:// URI; empty when the URI form cannot say them (a port list
// that does not match the host list, an empty user or database name).
QString uri(const QList<Keyword> &keywords);

// The keywords that carry secrets: password and sslpassword.
bool isSecretKeyword(const QString &name);

// The text with every value in a password position replaced by "***": the password of a URI's
// user info, password and sslpassword in its query (also percent-encoded) or as keywords.
// Works on texts libpq cannot parse too, as messages show those.
QString redacted(const QString &text);

// True when redacted() found a password to hide.
bool holdsPassword(const QString &text);

} // namespace PgConnectionText
