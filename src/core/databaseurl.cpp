#include "databaseurl.h"

#include "errors.h"

#include <QRegularExpression>

namespace {

const QString kSqliteScheme = QStringLiteral("sqlite:");
const QString kPostgresScheme = QStringLiteral("postgresql://");
const QString kOdbcScheme = QStringLiteral("odbc:");

// PWD=secret; Password={sec;ret} in an ODBC connection string.
const QRegularExpression &odbcPasswordPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"((\b(?:PWD|PASSWORD)\s*=\s*)(\{(?:[^}]|\}\})*\}?|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString hideOdbcPassword(QString connectionString) {
    return connectionString.replace(odbcPasswordPattern(), QStringLiteral("\\1***"));
}

bool hasControlCharacter(const QString &text) {
    for (QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

[[noreturn]] void reject(const QString &url, const QString &why) {
    throw InputError(QStringLiteral("The database URL \"%1\" cannot be used: %2.")
                         .arg(redactedDatabaseUrl(url), why));
}

DatabaseUrl parsePostgres(const QString &url) {
    static const QRegularExpression hostPattern(
        QStringLiteral(R"(^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])$)"));
    static const QRegularExpression namePattern(QStringLiteral(R"(^[A-Za-z0-9_][A-Za-z0-9_.-]*$)"));

    DatabaseUrl result;
    result.kind = DatabaseKind::PostgreSQL;
    QString rest = url.mid(kPostgresScheme.size());
    if (rest.contains(QLatin1Char('?')) || rest.contains(QLatin1Char('#')))
        reject(url, QStringLiteral("options after \"?\" or \"#\" are not supported"));

    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0)
        reject(url, QStringLiteral("the database name is missing (postgresql://host/dbname)"));
    QString authority = rest.left(slash);
    result.pgDatabase = rest.mid(slash + 1);

    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        if (userInfo.contains(QLatin1Char(':')))
            reject(url, QStringLiteral("a password does not belong in the URL; set PGPASSWORD "
                                       "or use ~/.pgpass"));
        result.pgUser = userInfo;
        authority = authority.mid(at + 1);
        if (!namePattern.match(result.pgUser).hasMatch())
            reject(url, QStringLiteral("the user name must be letters, digits, \"_\", \".\" or "
                                       "\"-\""));
    }

    // A port follows the last colon, unless that colon is inside an [IPv6] address.
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0 && colon > authority.lastIndexOf(QLatin1Char(']'))) {
        const QString portText = authority.mid(colon + 1);
        bool ok = false;
        const int port = portText.toInt(&ok, 10);
        if (!ok || port < 1 || port > 65535 || portText.startsWith(QLatin1Char('+')))
            reject(url, QStringLiteral("the port must be a number from 1 to 65535"));
        result.pgPort = port;
        authority = authority.left(colon);
    }
    result.pgHost = authority;
    if (result.pgHost.isEmpty())
        reject(url, QStringLiteral("the host name is missing"));
    if (!hostPattern.match(result.pgHost).hasMatch())
        reject(url, QStringLiteral("the host must be a host name, an IPv4 address or an "
                                   "[IPv6] address"));
    if (result.pgDatabase.isEmpty())
        reject(url, QStringLiteral("the database name is missing (postgresql://host/dbname)"));
    if (!namePattern.match(result.pgDatabase).hasMatch())
        reject(url, QStringLiteral("the database name must be letters, digits, \"_\", \".\" or "
                                   "\"-\""));
    return result;
}

} // namespace

QString DatabaseUrl::displayUrl() const {
    switch (kind) {
    case DatabaseKind::SQLite:
        return kSqliteScheme + sqlitePath;
    case DatabaseKind::PostgreSQL: {
        QString text = kPostgresScheme;
        if (!pgUser.isEmpty())
            text += pgUser + QLatin1Char('@');
        text += pgHost;
        if (pgPort >= 0)
            text += QLatin1Char(':') + QString::number(pgPort);
        return text + QLatin1Char('/') + pgDatabase;
    }
    case DatabaseKind::ODBC:
        return kOdbcScheme + hideOdbcPassword(odbcConnectionString);
    }
    return QString();
}

QString DatabaseUrl::pgHostForDriver() const {
    return pgHost.startsWith(QLatin1Char('[')) ? pgHost.mid(1, pgHost.size() - 2) : pgHost;
}

QString redactedDatabaseUrl(const QString &url) {
    QString text = url;
    if (text.startsWith(kPostgresScheme, Qt::CaseInsensitive)) {
        // Hide whatever stands between "user:" and "@" in the authority.
        const qsizetype authorityEnd = text.indexOf(QLatin1Char('/'), kPostgresScheme.size());
        const QString authority = text.mid(
            kPostgresScheme.size(), authorityEnd < 0 ? -1 : authorityEnd - kPostgresScheme.size());
        const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
        const qsizetype colon = authority.indexOf(QLatin1Char(':'));
        if (at >= 0 && colon >= 0 && colon < at)
            text = kPostgresScheme + authority.left(colon) + QStringLiteral(":***") +
                   authority.mid(at) + (authorityEnd < 0 ? QString() : text.mid(authorityEnd));
    }
    // PWD=, Password= and password= anywhere, as in ODBC strings or URL options.
    text = hideOdbcPassword(text);
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = QChar(u'?');
    if (text.size() > 200)
        text = text.left(200) + QStringLiteral("…");
    return text;
}

DatabaseUrl parseDatabaseUrl(const QString &url) {
    if (url.isEmpty())
        reject(url, QStringLiteral("it is empty"));
    if (hasControlCharacter(url))
        reject(url, QStringLiteral("it contains control characters"));

    if (url.startsWith(kSqliteScheme)) {
        DatabaseUrl result;
        result.kind = DatabaseKind::SQLite;
        result.sqlitePath = url.mid(kSqliteScheme.size());
        if (result.sqlitePath.isEmpty())
            reject(url, QStringLiteral("the file path is missing (sqlite:PATH)"));
        return result;
    }
    if (url.startsWith(kPostgresScheme))
        return parsePostgres(url);
    if (url.startsWith(kOdbcScheme)) {
        DatabaseUrl result;
        result.kind = DatabaseKind::ODBC;
        result.odbcConnectionString = url.mid(kOdbcScheme.size());
        if (result.odbcConnectionString.trimmed().isEmpty())
            reject(url, QStringLiteral("the connection string is missing (odbc:DSN=name or "
                                       "odbc:DRIVER=...;SERVER=...)"));
        return result;
    }
    reject(url, QStringLiteral("it must start with \"sqlite:\", \"postgresql://\" or \"odbc:\""));
}
