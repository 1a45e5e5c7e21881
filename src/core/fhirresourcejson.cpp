/*
 * Reads one FHIR resource from JSON bytes by checking, in order, the size, Qt's parse, the strict
 * rules, then the object and its resourceType. Each refusal throws InputError with the context in
 * front of the reason.
 */
#include "fhirresourcejson.h"

#include "errors.h"
#include "printabletext.h"
#include "strictjson.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// A byte order mark of UTF-16, or JSON's first character with a zero byte beside it.
bool looksLikeUtf16(const QByteArray &bytes) {
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff"))
        return true;
    // Exactly one of the first two bytes is zero: "{\0" and "\0{" count, while "\0\0" and two
    // non-zero bytes do not.
    return bytes.size() >= 2 && (bytes[0] == '\0') != (bytes[1] == '\0');
}

} // namespace

QJsonObject readFhirResource(const QByteArray &json, qint64 maxBytes, const QString &resourceType,
                             const QString &what, const QString &context) {
    const auto refuse = [&context](const QString &why) {
        throw InputError(QStringLiteral("%1: %2.").arg(context, why));
    };
    if (json.size() > maxBytes)
        refuse(QStringLiteral("it is %1 bytes long, more than the %2 bytes a %3 may have")
                   .arg(json.size())
                   .arg(maxBytes)
                   .arg(what));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // The UTF-16 reason is given only when the parse has already failed.
    if (error.error != QJsonParseError::NoError && looksLikeUtf16(json))
        refuse(QStringLiteral("it is not UTF-8 JSON (it looks like UTF-16); save it as UTF-8"));
    if (error.error != QJsonParseError::NoError)
        refuse(QStringLiteral("it is not JSON (%1 at byte %2)")
                   .arg(error.errorString())
                   .arg(error.offset));
    // The strict checks see only text that Qt has already parsed.
    const QString strictProblem = strictJsonProblem(json);
    if (!strictProblem.isEmpty())
        refuse(strictProblem);
    // For an array, object() is empty, so type is empty too and both cases get the same reason.
    const QJsonObject resource = document.object();
    const QString type = resource.value(QStringLiteral("resourceType")).toString();
    if (!document.isObject() || type.isEmpty())
        refuse(QStringLiteral("it is not a FHIR resource (no resourceType)"));
    // An exact, case-sensitive match of the type.
    if (type != resourceType)
        refuse(QStringLiteral("it is a %1, not a %2").arg(quotedShortText(type), resourceType));
    return resource;
}
