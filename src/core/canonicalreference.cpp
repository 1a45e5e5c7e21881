/*
 * Converts canonical references to and from text and names the questionnaire a source holds: the
 * reference it stores, or one derived from a hash of its location.
 */
#include "canonicalreference.h"

#include "errors.h"
#include "printabletext.h"
#include "questionsource.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>

QString CanonicalReference::text() const {
    return version.isEmpty() ? url : url + QLatin1Char('|') + version;
}

CanonicalReference parseCanonical(const QString &text) {
    // Each rejection throws InputError quoting the text, so later checks only see text that passed
    // the earlier ones.
    const auto reject = [&text](const QString &why) {
        throw InputError(
            QStringLiteral("The canonical %1 is not valid: %2.").arg(quotedShortText(text), why));
    };
    static const QRegularExpression spaceOrControl(QStringLiteral("[\\s\\x00-\\x1f\\x7f]"));
    if (text.isEmpty())
        reject(QStringLiteral("it is empty"));
    if (spaceOrControl.match(text).hasMatch())
        reject(QStringLiteral("it holds a space or a control character"));
    // Splits at the first bar: "u|2.0" gives url "u" and version "2.0", while "a|b|c" leaves "b|c"
    // as version and is rejected below.
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    CanonicalReference reference{bar < 0 ? text : text.left(bar),
                                 bar < 0 ? QString() : text.mid(bar + 1)};
    if (bar >= 0 && reference.version.isEmpty())
        reject(QStringLiteral("nothing follows the \"|\" that leads a version"));
    if (reference.version.contains(QLatin1Char('|')))
        reject(QStringLiteral("it has more than one \"|\""));
    // StrictMode reports malformed input instead of correcting it; a URL without a scheme counts
    // as relative.
    const QUrl url(reference.url, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        reject(QStringLiteral("its URL is not absolute (it needs a scheme such as https:)"));
    return reference;
}

SourceQuestionnaire questionnaireOf(const QuestionSource &source) {
    const CanonicalReference stored = source.questionnaireCanonical();
    if (!stored.isEmpty())
        return {stored, false};
    // The same location always hashes to the same digest, so the derived URL is stable; only the
    // first 16 hex digits (8 bytes) of the SHA-256 digest are kept.
    const QByteArray digest =
        QCryptographicHash::hash(source.location().toUtf8(), QCryptographicHash::Sha256);
    return {{QStringLiteral("https://brivane.org/fhir/Questionnaire/source-") +
                 QString::fromLatin1(digest.toHex().left(16)),
             QString()},
            true};
}
