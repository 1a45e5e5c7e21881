#include "databasemessage.h"

#include "questionstatements.h"

#include <QList>
#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>

namespace {

bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\x85' || c == u'\u2028' ||
           c == u'\u2029';
}

// A table as the statements spell it (PostgreSQL folds unquoted names to lower case); a name
// the statements do not use as the server gave it.
QString tableName(const QString &serverName) {
    const QString table = serverName.mid(serverName.lastIndexOf(QLatin1Char('.')) + 1);
    for (const QString &known : QuestionStatements::tableNames())
        if (known.compare(table, Qt::CaseInsensitive) == 0)
            return QStringLiteral("dbo.") + known;
    return serverName;
}

// A column as the statements spell it, without the table alias ("t.txtfhtml").
QString columnName(const QString &serverName) {
    const QString column = serverName.mid(serverName.lastIndexOf(QLatin1Char('.')) + 1);
    for (const QString &known : QuestionStatements::columnNames())
        if (known.compare(column, Qt::CaseInsensitive) == 0)
            return known;
    return column;
}

struct MissingPattern {
    QRegularExpression pattern;
    bool table;
};

// What SQLite, PostgreSQL, SQL Server and our own reading code say about a missing table or
// column. The column patterns come first: PostgreSQL's 'column "x" of relation "y" does not
// exist' names a relation that does exist.
const QList<MissingPattern> &missingPatterns() {
    const auto pattern = [](const char *text) {
        return QRegularExpression(QString::fromLatin1(text),
                                  QRegularExpression::CaseInsensitiveOption);
    };
    static const QList<MissingPattern> patterns = {
        {pattern(R"re(no such column: ([\w.]+))re"), false},
        {pattern(R"re(column "([^"]+)" of relation "[^"]+" does not exist)re"), false},
        {pattern(R"re(column "?([\w.]+)"? does not exist)re"), false},
        {pattern(R"re(invalid column name '([^']+)')re"), false},
        {pattern(R"re(has no column "([^"]+)")re"), false},
        {pattern(R"re(no such table: ([\w.]+))re"), true},
        {pattern(R"re(relation "([^"]+)" does not exist)re"), true},
        {pattern(R"re(invalid object name '([^']+)')re"), true},
    };
    return patterns;
}

// PostgreSQL quotes the statement ("LINE 1: PREPARE qpsqlpstmt_1 AS select ...") with a caret
// under the failing word: the quote shows the driver's statement rather than anything the user
// wrote, and on a trimmed line the caret points nowhere. The SQLSTATE that the driver puts on a
// line of its own after everything ("(42P01)") goes to the end of the error's first line.
QString withoutStatementQuote(const QString &text) {
    static const QRegularExpression quoteLine(QStringLiteral(R"(^LINE \d+: )"));
    static const QRegularExpression stateLine(QStringLiteral(R"(^\([0-9A-Z]{5}\)$)"));
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (quoteLine.match(line).hasMatch() || line == QStringLiteral("^"))
            continue;
        if (stateLine.match(line).hasMatch() && !lines.isEmpty())
            lines.first() += QLatin1Char(' ') + line;
        else
            lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

// The URL as one word of a shell command: quoted when it holds anything but plain characters.
QString shellWord(const QString &text) {
    static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z0-9_@%+=:,./-]+$)"));
    if (plain.match(text).hasMatch())
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

namespace DatabaseMessage {

QString printable(const QString &text) {
    QString flat;
    flat.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            flat.append(QLatin1Char('\n'));
        } else if (isLineBreak(c)) {
            flat.append(QLatin1Char('\n'));
        } else if (QChar(c).category() == QChar::Other_Control) {
            flat.append(QLatin1Char(' '));
        } else {
            flat.append(QChar(c));
        }
    }
    QStringList lines;
    for (const QString &line : flat.split(QLatin1Char('\n'))) {
        // A tab or a run of spaces is one gap, not a wide one.
        const QString simplified = line.simplified();
        if (!simplified.isEmpty())
            lines.append(simplified);
    }
    return lines.join(QLatin1Char('\n'));
}

QString printableLine(const QString &text) {
    return printable(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString serverText(const QSqlError &error) {
    QString text = withoutStatementQuote(printable(error.databaseText()));
    if (text.isEmpty())
        text = printable(error.driverText());
    if (text.isEmpty())
        text = QStringLiteral("unknown database error");
    // Should a driver ever repeat the password it was given.
    const QByteArray password = qgetenv("PGPASSWORD");
    if (password.size() >= 4)
        text.replace(QString::fromLocal8Bit(password), QStringLiteral("***"));
    return text;
}

QString tlsProblem(const QString &serverText) {
    struct Known {
        const char *pattern;
        const char *sentence;
    };
    // libpq's own texts (fe-secure-openssl.c, fe-secure-common.c, fe-connect.c); the server's
    // part of a refused client certificate comes as a TLS alert or as its FATAL line.
    static const Known known[] = {
        {R"(server certificate (for "[^"]*" )?.*does not match host name)",
         "the server's certificate is not made out to the host name connected to "
         "(sslmode=verify-full checks that it is)"},
        {R"(certificate verify failed)",
         "the server's certificate is not signed by the certificate authority given in "
         "sslrootcert, or it has expired"},
        {R"(root certificate file .* does not exist|could not read root certificate file)",
         "the certificate authority file (sslrootcert) cannot be read"},
        {R"(could not (open|read) certificate file|certificate present, but not private key|)"
         R"(private key file .*(has group or world access|does not exist)|)"
         R"(could not load private key file|could not (open|read) private key file)",
         "the client certificate (sslcert) or its key (sslkey) cannot be used"},
        {R"(alert (unknown ca|bad certificate|certificate required|certificate unknown)|)"
         R"(requires a valid client certificate|certificate authentication failed)",
         "the server did not accept the client certificate (sslcert)"},
        {R"(server does not support SSL, but SSL was required)",
         "the server does not offer TLS, which the URL's sslmode requires"},
    };
    for (const Known &entry : known) {
        const QRegularExpression pattern(QString::fromLatin1(entry.pattern),
                                         QRegularExpression::CaseInsensitiveOption);
        if (pattern.match(serverText).hasMatch())
            return QString::fromLatin1(entry.sentence);
    }
    return QString();
}

QString withTlsProblem(const QString &sentence, const QString &serverText) {
    const QString tls = tlsProblem(serverText);
    return tls.isEmpty() ? sentence : sentence + QStringLiteral(": ") + tls;
}

bool isReadOnlyServer(const QString &serverText) {
    return serverText.contains(QStringLiteral("session is read-only")) ||
           serverText.contains(QStringLiteral("server is in hot standby mode"));
}

QString missingObject(const QString &text) {
    for (const MissingPattern &missing : missingPatterns()) {
        const QRegularExpressionMatch match = missing.pattern.match(text);
        if (!match.hasMatch())
            continue;
        return missing.table ? QStringLiteral("table ") + tableName(match.captured(1))
                             : QStringLiteral("column ") + columnName(match.captured(1));
    }
    return QString();
}

QString missingObjectAdvice(const QString &text, const QString &displayUrl, bool holdsNoTables) {
    const QString missing = missingObject(text);
    if (missing.isEmpty())
        return QString();
    if (holdsNoTables && missing.startsWith(QStringLiteral("table ")))
        return QStringLiteral("The %1 is missing: the database holds no tables at all. To "
                              "create and fill them, run: brivane-db init %2")
            .arg(missing, shellWord(displayUrl));
    return QStringLiteral("The %1 is missing. To list all that the database lacks, run: "
                          "brivane-db check %2")
        .arg(missing, shellWord(displayUrl));
}

QString withServerText(const QString &sentence, const QString &serverText,
                       const QString &displayUrl, bool holdsNoTables) {
    QString message = sentence + QStringLiteral(":\n") + serverText;
    const QString advice = missingObjectAdvice(serverText, displayUrl, holdsNoTables);
    if (!advice.isEmpty())
        message += QLatin1Char('\n') + advice;
    return message;
}

} // namespace DatabaseMessage
