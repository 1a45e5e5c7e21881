// Database URLs come from the command line. The parser either accepts or raises InputError; the
// text it would show for any input carries no password and no control character.
#include "databaseurl.h"
#include "errors.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

void checkShowable(const QString &shown, const QString &secret)
{
    for (QChar c : shown)
        if (c.category() == QChar::Other_Control)
            std::abort();
    if (!secret.isEmpty() && shown.contains(secret))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The fuzzer's bytes become the URL, with a marked password planted in the places a user
    // might put one, so a leak of it shows.
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString secret = QStringLiteral("S3cretPw");
    const QStringList urls{
        input,
        QStringLiteral("postgresql://user:%1@%2").arg(secret, input),
        QStringLiteral("odbc:%1;PWD=%2").arg(input, secret),
        QStringLiteral("odbc:PWD={%1};%2").arg(secret, input),
    };
    for (const QString &url : urls) {
        const QString plantedSecret = url == input ? QString() : secret;
        checkShowable(redactedDatabaseUrl(url), plantedSecret);
        try {
            const DatabaseUrl parsed = parseDatabaseUrl(url);
            checkShowable(parsed.displayUrl(), plantedSecret);
        } catch (const InputError &e) {
            checkShowable(e.message(), plantedSecret);
        }
    }
    return 0;
}
