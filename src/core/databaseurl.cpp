/*
 * Turns a database URL into a DatabaseUrl of one of three kinds, and keeps passwords out of
 * everything it prints. parseDatabaseUrl tells the kinds apart by prefix: "sqlite:" and "odbc:"
 * first, then a libpq URI or keyword string, which parsePostgres checks keyword by keyword against
 * acceptedPgKeywords. Every refusal goes through reject, which raises InputError and quotes the
 * URL only through redactedDatabaseUrl. One ODBC password pattern serves displayUrl, the redaction
 * and the check on program arguments.
 */
#include "databaseurl.h"

#include "errors.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QString kSqliteScheme = QStringLiteral("sqlite:");
const QString kNoPassword =
    QStringLiteral("a password does not belong in the URL; set PGPASSWORD, or use ~/.pgpass or "
                   "a service file");
const QString kOdbcScheme = QStringLiteral("odbc:");

// PWD=secret; Password={sec;ret} in an ODBC connection string.
const QRegularExpression &odbcPasswordPattern() {
    // Group 1 is the keyword with its "=" and any spaces around it. Group 2 is the value: either a
    // braced value in which "}}" stands for one "}" (an unclosed brace runs to the end), or
    // everything up to the next ";". For example, "DSN=q;PWD=abc;UID=u" matches "PWD=abc".
    static const QRegularExpression pattern(
        QStringLiteral(R"((\b(?:PWD|PASSWORD)\s*=\s*)(\{(?:[^}]|\}\})*\}?|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString hideOdbcPassword(QString connectionString) {
    // Keeps group 1 and puts "***" in place of the value at every match, so "DSN=q;Password={a;b}"
    // becomes "DSN=q;Password=***".
    return connectionString.replace(odbcPasswordPattern(), QStringLiteral("\\1***"));
}

bool hasControlCharacter(const QString &text) {
    for (QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// Never returns, because every call throws; this is why parseDatabaseUrl needs no return after its
// last reject.
[[noreturn]] void reject(const QString &url, const QString &why) {
    throw InputError(QStringLiteral("The database URL \"%1\" cannot be used: %2.")
                         .arg(redactedDatabaseUrl(url), why));
}

// Why a keyword libpq knows is not passed on; empty for the keywords that are.
QString refusedKeyword(const QString &keyword) {
    // The secret check comes first, so a password keyword gets the advice on where a password
    // belongs rather than the list of accepted keywords.
    if (PgConnectionText::isSecretKeyword(keyword))
        return kNoPassword;
    if (acceptedPgKeywords().contains(keyword))
        return QString();
    if (keyword == QStringLiteral("options"))
        return QStringLiteral("\"options\" is not accepted: it sets server settings for the "
                              "session, which could make it writable");
    if (keyword == QStringLiteral("replication"))
        return QStringLiteral("\"replication\" is not accepted: it opens a replication session");
    if (keyword == QStringLiteral("application_name") ||
        keyword == QStringLiteral("fallback_application_name") ||
        keyword == QStringLiteral("client_encoding"))
        return QStringLiteral("\"%1\" is not accepted: Brivane sets it itself").arg(keyword);
    return QStringLiteral("\"%1\" is not among the keywords Brivane passes on (%2)")
        .arg(keyword, acceptedPgKeywords().join(QStringLiteral(", ")));
}

DatabaseUrl parsePostgres(const QString &url) {
    const PgConnectionText::Parsed parsed = PgConnectionText::parse(url);
    // A password is refused before libpq's reason is shown: some of libpq's reasons quote the
    // text they stopped at, password and all.
    if (PgConnectionText::holdsPassword(url))
        reject(url, kNoPassword);
    if (!parsed.ok)
        reject(url, QStringLiteral("libpq cannot parse it: %1").arg(parsed.error));
    // One refused keyword, or one value holding ";", rejects the whole URL. Keywords are checked
    // in the order libpq gave them, so the message names the first one that fails.
    for (const PgConnectionText::Keyword &keyword : parsed.keywords) {
        const QString why = refusedKeyword(keyword.name);
        if (!why.isEmpty())
            reject(url, why);
        // The Qt driver turns every ";" of its options into a space.
        if (keyword.value.contains(QLatin1Char(';')))
            reject(url, QStringLiteral("the value of \"%1\" holds \";\", which the Qt PostgreSQL "
                                       "driver cannot pass on")
                            .arg(keyword.name));
    }
    DatabaseUrl result;
    result.kind = DatabaseKind::PostgreSQL;
    result.pgKeywords = parsed.keywords;
    // The text is kept as typed so that setPgValue can tell a URI from a keyword string.
    result.pgText = url;
    return result;
}

} // namespace

QString DatabaseUrl::displayUrl() const {
    switch (kind) {
    case DatabaseKind::SQLite:
        return kSqliteScheme + sqlitePath;
    case DatabaseKind::PostgreSQL:
        return PgConnectionText::redacted(pgText);
    case DatabaseKind::ODBC:
        return kOdbcScheme + hideOdbcPassword(odbcConnectionString);
    }
    // Reached only for a kind outside the three enumerators.
    return QString();
}

QString DatabaseUrl::pgValue(const QString &keyword) const {
    return PgConnectionText::valueOf(pgKeywords, keyword);
}

void DatabaseUrl::setPgValue(const QString &keyword, const QString &value) {
    bool replaced = false;
    // Every entry of that name is updated, so a keyword given twice gets the new value in both
    // places. A keyword not given yet goes at the end.
    for (PgConnectionText::Keyword &given : pgKeywords)
        if (given.name == keyword) {
            given.value = value;
            replaced = true;
        }
    if (!replaced)
        pgKeywords.append({keyword, value});
    // A URI stays a URI where it can.
    const QString asUri =
        PgConnectionText::isUri(pgText) ? PgConnectionText::uri(pgKeywords) : QString();
    // When pgText was not a URI, or uri() gives an empty text, the keywords are written back as a
    // keyword string.
    pgText = asUri.isEmpty() ? PgConnectionText::keywordString(pgKeywords) : asUri;
}

const QStringList &acceptedPgKeywords() {
    // Where and how to connect, and how to check the server: nothing that sets what the session
    // may do once connected (options), nor what the server sees of it.
    static const QStringList keywords = {
        QStringLiteral("host"),
        QStringLiteral("hostaddr"),
        QStringLiteral("port"),
        QStringLiteral("dbname"),
        QStringLiteral("user"),
        QStringLiteral("passfile"),
        QStringLiteral("service"),
        QStringLiteral("target_session_attrs"),
        QStringLiteral("connect_timeout"),
        QStringLiteral("tcp_user_timeout"),
        QStringLiteral("keepalives"),
        QStringLiteral("keepalives_idle"),
        QStringLiteral("keepalives_interval"),
        QStringLiteral("keepalives_count"),
        QStringLiteral("sslmode"),
        QStringLiteral("sslrootcert"),
        QStringLiteral("sslcert"),
        QStringLiteral("sslkey"),
        QStringLiteral("sslcrl"),
        QStringLiteral("sslcrldir"),
        QStringLiteral("sslsni"),
        QStringLiteral("sslcompression"),
        QStringLiteral("ssl_min_protocol_version"),
        QStringLiteral("ssl_max_protocol_version"),
        QStringLiteral("channel_binding"),
        QStringLiteral("requirepeer"),
        QStringLiteral("gssencmode"),
        QStringLiteral("krbsrvname"),
        QStringLiteral("gsslib"),
    };
    return keywords;
}

// Works on text that may not parse at all. A libpq URI or keyword string goes through libpq-aware
// redaction; anything else goes through the ODBC pattern.
QString redactedDatabaseUrl(const QString &url) {
    QString text = url;
    if (PgConnectionText::isUri(text) || PgConnectionText::isKeywordString(text))
        text = PgConnectionText::redacted(text);
    else // PWD=, Password= and password= anywhere, as in ODBC strings or other URLs.
        text = hideOdbcPassword(text);
    // After the passwords are hidden, each control character is replaced by "?", which keeps the
    // text's length.
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = QChar(u'?');
    // At most 200 characters are kept, plus an ellipsis: a 250-character URL is shown as its first
    // 200 characters and "…".
    if (text.size() > 200)
        text = text.left(200) + QStringLiteral("…");
    return text;
}

// Checks run in this order: empty, control characters, then the scheme. Because "sqlite:" and
// "odbc:" are tested before the libpq forms, a text starting with either is never read as
// PostgreSQL.
DatabaseUrl parseDatabaseUrl(const QString &url) {
    if (url.isEmpty())
        reject(url, QStringLiteral("it is empty"));
    if (hasControlCharacter(url))
        reject(url, QStringLiteral("it contains control characters"));

    if (url.startsWith(kSqliteScheme)) {
        DatabaseUrl result;
        result.kind = DatabaseKind::SQLite;
        // Everything after the scheme is the path: "sqlite:q.db" gives "q.db", and "sqlite:" alone
        // is refused.
        result.sqlitePath = url.mid(kSqliteScheme.size());
        if (result.sqlitePath.isEmpty())
            reject(url, QStringLiteral("the file path is missing (sqlite:PATH)"));
        return result;
    }
    if (url.startsWith(kOdbcScheme)) {
        DatabaseUrl result;
        result.kind = DatabaseKind::ODBC;
        result.odbcConnectionString = url.mid(kOdbcScheme.size());
        // A string of only spaces counts as missing, yet a non-blank string is kept untrimmed.
        if (result.odbcConnectionString.trimmed().isEmpty())
            reject(url, QStringLiteral("the connection string is missing (odbc:DSN=name or "
                                       "odbc:DRIVER=...;SERVER=...)"));
        return result;
    }
    if (PgConnectionText::isUri(url) || PgConnectionText::isKeywordString(url))
        return parsePostgres(url);
    reject(url, QStringLiteral("it must start with \"sqlite:\", \"odbc:\", \"postgresql://\" or "
                               "\"postgres://\", or be a libpq keyword string such as "
                               "\"host=db1 dbname=questions\""));
}

QString databaseUrlFromInput(const QString &text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (text.isEmpty() || text.startsWith(kSqliteScheme) || text.startsWith(kOdbcScheme) ||
        scheme.match(text).hasMatch() || PgConnectionText::isUri(text) ||
        PgConnectionText::isKeywordString(text))
        return text;
    return kSqliteScheme + text;
}

bool odbcUrlHoldsPassword(const QString &url) {
    // Only the text after "odbc:" is searched. Because the value may be empty, a bare "PWD="
    // counts as a password too.
    return url.startsWith(kOdbcScheme) &&
           odbcPasswordPattern().match(QStringView(url).mid(kOdbcScheme.size())).hasMatch();
}

void refuseOdbcPasswordArgument(const QString &url, bool openDialog) {
    // Returns quietly unless the URL holds an ODBC password. Otherwise it throws, and names the
    // Open dialog as the alternative when openDialog is true.
    if (!odbcUrlHoldsPassword(url))
        return;
    reject(url, QStringLiteral("a password on the command line can be read by every user of this "
                               "computer; keep it in odbc.ini and name its data source "
                               "(odbc:DSN=name)%1")
                    .arg(openDialog ? QStringLiteral(", or open it with Open… "
                                                     "(Ctrl+O), whose password field shows "
                                                     "nothing of it")
                                    : QString()));
}
