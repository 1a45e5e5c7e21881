#include "pgconnectiontext.h"

#include "libpq.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QUrl>

namespace PgConnectionText {

namespace {

// The marker every hidden value becomes; secretsHidden() takes a secret keyword whose value equals
// it as already hidden.
const QString kSecret = QStringLiteral("***");

// "postgresql:" or "postgres:" in front of a keyword string, as in "postgresql:service=q".
qsizetype keywordPrefixSize(const QString &text) {
    for (const QString &prefix : {QStringLiteral("postgresql:"), QStringLiteral("postgres:")})
        if (text.startsWith(prefix, Qt::CaseInsensitive) &&
            !text.mid(prefix.size()).startsWith(QStringLiteral("//")))
            return prefix.size();
    return 0;
}

// What libpq gets: the text without a "postgresql:" in front of a keyword string.
QString body(const QString &text) {
    return text.mid(keywordPrefixSize(text));
}

// Any name holding "password" in any case counts, so "sslpassword" and "PassWord" both do.
bool namesSecret(const QString &name) {
    return name.contains(QStringLiteral("password"), Qt::CaseInsensitive);
}

// The user info of a URI ends at the first "@" before any "/", as libpq reads it; its password
// follows the first ":". Query parameters whose name, percent-decoded, names a password lose
// their values.
QString redactedUri(const QString &text, bool *found) {
    // Only called on text isUri() accepts, so "://" is present and start points just after it.
    const qsizetype start = text.indexOf(QStringLiteral("://")) + 3;
    qsizetype end = start;
    while (end < text.size() && text.at(end) != QLatin1Char('@') &&
           text.at(end) != QLatin1Char('/'))
        ++end;
    QString out = text;
    qsizetype queryFrom = start;
    if (end < text.size() && text.at(end) == QLatin1Char('@')) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'), start);
        if (colon >= 0 && colon < end) {
            out = text.left(colon + 1) + kSecret + text.mid(end);
            *found = true;
            end = colon + 1 + kSecret.size();
        }
        queryFrom = end;
    }
    const qsizetype question = out.indexOf(QLatin1Char('?'), queryFrom);
    if (question < 0)
        return out;
    QStringList params = out.mid(question + 1).split(QLatin1Char('&'));
    for (QString &param : params) {
        const qsizetype equals = param.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        // Both the decoded and the written name are tested, so "pass%77ord=x" and "password=x"
        // both lose x; a parameter without '=' stays as it is.
        const QString name = QUrl::fromPercentEncoding(param.left(equals).toUtf8());
        if (namesSecret(name) || namesSecret(param.left(equals))) {
            param = param.left(equals + 1) + kSecret;
            *found = true;
        }
    }
    return out.left(question + 1) + params.join(QLatin1Char('&'));
}

// password=… and sslpassword=… in a keyword string, quoted or bare (a backslash escapes the
// next character in either). In a text libpq cannot parse, where a value ends is anyone's
// guess: everything after the first such "=" goes.
QString redactedKeywords(const QString &text, bool *found, bool toEnd = false) {
    // Group 1 is the keyword, any word characters ending in "password", with its '='; group 2 is
    // the value, a single-quoted run (closing quote optional) or a bare run up to white space.
    // Example: "user=u password='a b' host=h" becomes "user=u password=*** host=h", the quotes
    // going with the value.
    static const QRegularExpression pattern(
        QStringLiteral(R"((\w*password\s*=\s*)('(?:[^'\\]|\\.)*'?|(?:\\.|[^\s\\])*\\?))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    qsizetype from = 0;
    QRegularExpressionMatch match;
    while ((match = pattern.match(out, from)).hasMatch()) {
        *found = true;
        // With toEnd the first match cuts off everything after it: "password=x host=h" becomes
        // "password=***".
        if (toEnd)
            return out.left(match.capturedStart(2)) + kSecret;
        out.replace(match.capturedStart(2), match.capturedLength(2), kSecret);
        // Searching resumes after the marker, so the marker is never matched again and the loop
        // ends.
        from = match.capturedStart(2) + kSecret.size();
    }
    return out;
}

// found is reset here and set by either step; the keyword patterns cut to the end only when libpq
// could not parse the text.
QString heuristicRedaction(const QString &text, bool *found, bool parseable) {
    *found = false;
    // What libpq reads as a URI, "postgresql:postgresql://…" too.
    const qsizetype prefix = keywordPrefixSize(text);
    const QString uriHidden =
        isUri(text.mid(prefix)) ? text.left(prefix) + redactedUri(text.mid(prefix), found) : text;
    // Keyword patterns run on URIs too: a malformed one may hold "password=" anywhere.
    return redactedKeywords(uriHidden, found, !parseable);
}

bool secretsHidden(const Parsed &parsed) {
    for (const Keyword &keyword : parsed.keywords)
        if (isSecretKeyword(keyword.name) && keyword.value != kSecret)
            return false;
    return true;
}

} // namespace

// The first keyword of that name wins; an absent name gives a null QString, which callers that
// must tell it from an empty value check with has().
QString valueOf(const QList<Keyword> &keywords, const QString &name) {
    for (const Keyword &keyword : keywords)
        if (keyword.name == name)
            return keyword.value;
    return QString();
}

QString Parsed::value(const QString &name) const {
    return valueOf(keywords, name);
}

bool Parsed::has(const QString &name) const {
    for (const Keyword &keyword : keywords)
        if (keyword.name == name)
            return true;
    return false;
}

Parsed parse(const QString &text) {
    Parsed result;
    // libpq would stop reading at a NUL and parse only what stands before it.
    if (text.contains(QChar(u'\0'))) {
        result.error = QStringLiteral("it holds a NUL character");
        return result;
    }
    const Libpq &pq = Libpq::functions();
    if (!pq.loadError.isEmpty()) {
        result.error = pq.loadError;
        return result;
    }
    const QByteArray utf8 = body(text).toUtf8();
    char *error = nullptr;
    PQconninfoOption *options = pq.conninfoParse(utf8.constData(), &error);
    if (!options) {
        // A null list with a null error is reported as running out of memory; a message is
        // collapsed to one line.
        result.error = error ? QString::fromUtf8(error).simplified()
                             : QStringLiteral("libpq ran out of memory");
        pq.freemem(error);
        return result;
    }
    result.ok = true;
    // Only options that carry a value are kept, in the order of libpq's option list, not the order
    // of the text.
    for (const PQconninfoOption *option = options; option->keyword; ++option)
        if (option->val)
            result.keywords.append(
                {QString::fromUtf8(option->keyword), QString::fromUtf8(option->val)});
    pq.conninfoFree(options);
    return result;
}

const QStringList &libpqKeywords() {
    static const QStringList keywords = [] {
        QStringList names;
        const Libpq &pq = Libpq::functions();
        if (!pq.loadError.isEmpty())
            return names;
        char *error = nullptr;
        // Parsing an empty string yields libpq's whole option list, whose keywords are all that is
        // read; the list is built once, so a failed load leaves it empty for the rest of the run.
        PQconninfoOption *options = pq.conninfoParse("", &error);
        pq.freemem(error);
        for (const PQconninfoOption *option = options; option && option->keyword; ++option)
            names.append(QString::fromUtf8(option->keyword));
        pq.conninfoFree(options);
        return names;
    }();
    return keywords;
}

bool isUri(const QString &text) {
    return text.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

bool isKeywordString(const QString &text) {
    if (keywordPrefixSize(text) > 0)
        return true;
    // Only the first token is looked at: " host = h" is a keyword string, "foo=1" is not, as foo
    // is no libpq keyword.
    static const QRegularExpression firstToken(QStringLiteral(R"(^\s*(\w+)\s*=)"));
    const QRegularExpressionMatch match = firstToken.match(text);
    return match.hasMatch() && libpqKeywords().contains(match.captured(1));
}

QString quoted(const QString &value) {
    // A value of these characters only is written bare; anything else, the empty value too, is
    // single-quoted with backslashes and quotes escaped: "it's" becomes 'it\'s', and "" becomes
    // ''.
    static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z0-9_.,:/@+-]+$)"));
    if (plain.match(value).hasMatch())
        return value;
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString keywordString(const QList<Keyword> &keywords) {
    QStringList parts;
    for (const Keyword &keyword : keywords)
        parts.append(keyword.name + QLatin1Char('=') + quoted(keyword.value));
    return parts.join(QLatin1Char(' '));
}

QString uri(const QList<Keyword> &keywords) {
    const auto encoded = [](const QString &text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    Parsed given;
    given.keywords = keywords;
    // KeepEmptyParts keeps positions aligned with the ports; with no host at all the list holds
    // one empty host, so one authority is still written.
    const QStringList hosts =
        given.value(QStringLiteral("host")).split(QLatin1Char(','), Qt::KeepEmptyParts);
    const QString portText = given.value(QStringLiteral("port"));
    const QStringList ports = portText.isEmpty() ? QStringList() : portText.split(QLatin1Char(','));
    // Several ports must pair with the hosts one to one, while a single port applies to every host
    // (host=a,b port=5432 gives a:5432,b:5432); anything else has no URI form and yields an empty
    // string.
    if (ports.size() > 1 && ports.size() != hosts.size())
        return QString();
    // libpq drops an empty user or database name from a URI.
    for (const QString &name : {QStringLiteral("user"), QStringLiteral("dbname")})
        if (given.has(name) && given.value(name).isEmpty())
            return QString();
    QString text = QStringLiteral("postgresql://");
    if (given.has(QStringLiteral("user")))
        text += encoded(given.value(QStringLiteral("user"))) + QLatin1Char('@');
    QStringList authorities;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        const QString &host = hosts.at(i);
        // A host with ':' that is not a socket path is an IPv6 address and goes in brackets
        // unencoded; others, socket directories too, are percent-encoded, "/tmp" becoming
        // "%2Ftmp".
        QString authority = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('/'))
                                ? QLatin1Char('[') + host + QLatin1Char(']')
                                : encoded(host);
        if (!ports.isEmpty())
            authority += QLatin1Char(':') + ports.at(ports.size() == 1 ? 0 : i);
        authorities << authority;
    }
    text += authorities.join(QLatin1Char(','));
    if (given.has(QStringLiteral("dbname")))
        text += QLatin1Char('/') + encoded(given.value(QStringLiteral("dbname")));
    QStringList query;
    // Every other keyword becomes a query parameter, in the order given.
    for (const Keyword &keyword : keywords)
        if (keyword.name != QStringLiteral("user") && keyword.name != QStringLiteral("host") &&
            keyword.name != QStringLiteral("port") && keyword.name != QStringLiteral("dbname"))
            query << keyword.name + QLatin1Char('=') + encoded(keyword.value);
    if (!query.isEmpty())
        text += QLatin1Char('?') + query.join(QLatin1Char('&'));
    return text;
}

bool isSecretKeyword(const QString &name) {
    return name == QStringLiteral("password") || name == QStringLiteral("sslpassword");
}

QString redacted(const QString &text) {
    bool found = false;
    const Parsed original = parse(text);
    const QString hidden = heuristicRedaction(text, &found, original.ok);
    // secretsHidden() also holds when libpq read no secret keyword at all, and then the pattern
    // result stands.
    if (!original.ok || secretsHidden(original))
        return hidden;
    // libpq reads a secret the patterns missed or only cut short: show what libpq read instead,
    // secrets hidden.
    const Parsed again = parse(hidden);
    if (again.ok && secretsHidden(again))
        return hidden;
    // Last resort: the parsed keywords rebuilt as a keyword string with each secret replaced, so
    // even a URI comes back in keyword form.
    QList<Keyword> keywords = original.keywords;
    for (Keyword &keyword : keywords)
        if (isSecretKeyword(keyword.name))
            keyword.value = kSecret;
    // Other values may still hold what looks like a password the user meant.
    return redactedKeywords(keywordString(keywords), &found);
}

bool holdsPassword(const QString &text) {
    bool found = false;
    const Parsed parsed = parse(text);
    heuristicRedaction(text, &found, parsed.ok);
    // A text whose password is already the marker still counts as holding one, since the patterns
    // match "***" like any value.
    if (found)
        return true;
    for (const Keyword &keyword : parsed.keywords)
        if (isSecretKeyword(keyword.name))
            return true;
    return false;
}

} // namespace PgConnectionText
