// Database URLs come from the command line. The parser either accepts or raises InputError; the
// text it would show for any input carries no password and no control character, whether libpq
// can parse the PostgreSQL texts or not.
#include "databaseurl.h"
#include "errors.h"
#include "pgconnectiontext.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

void checkShowable(const QString &shown, const QStringList &secrets) {
    for (QChar c : shown)
        if (c.category() == QChar::Other_Control)
            std::abort();
    for (const QString &secret : secrets)
        if (shown.contains(secret))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The fuzzer's bytes become the URL, with a marked password planted in the places a user
    // might put one, so a leak of it shows.
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString secret = QStringLiteral("S3cretPw");
    const QStringList urls{
        input,
        QStringLiteral("postgresql://user:%1@%2").arg(secret, input),
        QStringLiteral("postgres://u:%1@%2").arg(secret, input),
        QStringLiteral("postgresql://h/db?password=%1&%2").arg(secret, input),
        QStringLiteral("postgresql://h/db?%2&pass%77ord=%1").arg(secret, input),
        QStringLiteral("postgresql://h/db?sslpassword=%1%2").arg(secret, input),
        QStringLiteral("%2 password=%1").arg(secret, input),
        QStringLiteral("host=h password='%1%2").arg(secret, input),
        QStringLiteral("postgresql:%2 password = %1").arg(secret, input),
        QStringLiteral("odbc:%1;PWD=%2").arg(input, secret),
        QStringLiteral("odbc:PWD={%1};%2").arg(secret, input),
    };
    for (const QString &url : urls) {
        QStringList secrets;
        // An SQLite path may hold anything, "password=" too: it is a file name, shown as such.
        if (url != input && !url.startsWith(QStringLiteral("sqlite:")))
            secrets << secret;
        // Whatever libpq itself would take as a password, too: long enough not to be a word of
        // the message by chance, and standing only once in the URL (else the user name, say,
        // may show the same characters).
        if (PgConnectionText::isUri(url) || PgConnectionText::isKeywordString(url))
            for (const PgConnectionText::Keyword &keyword : PgConnectionText::parse(url).keywords)
                if (PgConnectionText::isSecretKeyword(keyword.name) && keyword.value.size() >= 8 &&
                    url.count(keyword.value) <= 1)
                    secrets << keyword.value;
        checkShowable(redactedDatabaseUrl(url), secrets);
        try {
            const DatabaseUrl parsed = parseDatabaseUrl(url);
            checkShowable(parsed.displayUrl(), secrets);
        } catch (const InputError &e) {
            checkShowable(e.message(), secrets);
        }
    }
    return 0;
}
