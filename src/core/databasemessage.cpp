#include "databasemessage.h"

#include "databasesource.h"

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
