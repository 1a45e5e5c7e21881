/*
 * Sends FHIR requests through Qt's network stack, each one as a FhirReply. The public calls check
 * their input, build the address below a base and pass send a handler for the answer body. send
 * hands back an already refused FhirReply, without throwing, for an address that is neither https
 * nor http to this computer, or while a token problem is pending; otherwise it sets the headers
 * and the redirect, cache, cookie and TLS policy, then starts the reply. Each handler checks the
 * answer through readFhirResource, returns the bytes the reply gives back, and records the
 * resource id where one is created.
 */
#include "fhirclient.h"

#include "errors.h"
#include "fhirresourcejson.h"
#include "printabletext.h"
#include "questionnaireresponse.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// Sent as Accept on every request, and as Content-Type whenever there is a body.
const QByteArray kFhirJson = QByteArrayLiteral("application/fhir+json");

bool isLoopbackHost(const QString &host) {
    // Accepts "localhost" in any case, or an address literal that QHostAddress calls loopback. No
    // name lookup is made, so any other host name fails.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Why Brivane will not send anything to `url`, or empty when it may.
QString unsafeUrlReason(const QUrl &url) {
    // Checks run in order: no usable host, then credentials in the address, then the scheme. The
    // quoted address drops its user info, so a password in it is never echoed.
    if (!url.isValid() || url.host().isEmpty())
        return FhirClient::tr("%1 is not the address of a FHIR server.")
            .arg(quotedShortText(url.toString(QUrl::RemoveUserInfo)));
    const QString host = quotedShortText(url.host());
    if (!url.userInfo().isEmpty())
        return FhirClient::tr("The address for %1 holds a user name or password; Brivane sends "
                              "credentials only as a token (BRIVANE_FHIR_TOKEN or a token file).")
            .arg(host);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    // Plain http passes only for a loopback host; http to any other host is refused with a reason.
    if (scheme == QLatin1String("http")) {
        if (isLoopbackHost(url.host()))
            return {};
        return FhirClient::tr("Brivane does not send anything to %1 over plain http, where anyone "
                              "on the way could read or change it: use https (plain http is only "
                              "for this computer: 127.0.0.1, ::1, localhost).")
            .arg(host);
    }
    // Any other scheme, such as ftp, is refused.
    return FhirClient::tr("Brivane talks to FHIR servers over https only, not %1 (address for %2).")
        .arg(quotedShortText(url.scheme()), host);
}

bool isFhirId(const QString &id) {
    // Allows 1 to 64 letters, digits, "." and "-", so an id can never carry a "/" or "?" into a
    // request path.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9.\\-]{1,64}$"));
    return pattern.match(id).hasMatch();
}

QUrl below(const QUrl &base, const QString &path) {
    QUrl url = base;
    QString basePath = base.path();
    // Trailing slashes of the base path are dropped before one is added, and the base's query and
    // fragment are removed: "/fhir//" with "Questionnaire" gives "/fhir/Questionnaire".
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + QLatin1Char('/') + path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QString answerContext(const QNetworkReply &reply) {
    return FhirClient::tr("The answer of the FHIR server at %1")
        .arg(quotedShortText(reply.url().host()));
}

// A version made of numbers separated by dots, as numbers; empty for any other version.
QList<QString> numericVersion(const QString &version) {
    // Only digits separated by single dots qualify. "1.0-beta" or an empty version gives an empty
    // list, which callers read as not numeric.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    if (!pattern.match(version).hasMatch())
        return {};
    QList<QString> parts;
    for (QString part : version.split(QLatin1Char('.'))) {
        // Leading zeros are stripped but a lone "0" is kept, so "1.02.00" becomes ["1", "2", "0"],
        // as compareNumbers requires.
        while (part.size() > 1 && part.startsWith(QLatin1Char('0')))
            part.remove(0, 1);
        parts += part;
    }
    return parts;
}

// Compares numbers written in decimal without leading zeros, of any length.
int compareNumbers(const QString &a, const QString &b) {
    // Without leading zeros, a longer number is the larger one. Equal lengths compare as text with
    // no conversion that could overflow: "9" comes before "10" by length, and "12" before "19" by
    // text.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

bool versionBefore(const QList<QString> &a, const QList<QString> &b) {
    const qsizetype length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        // Missing parts count as "0", so "1" and "1.0" are equal and neither comes before the
        // other, while "1.9" comes before "1.10".
        const int order = compareNumbers(i < a.size() ? a[i] : QStringLiteral("0"),
                                         i < b.size() ? b[i] : QStringLiteral("0"));
        if (order != 0)
            return order < 0;
    }
    return false;
}

// Gives an invalid QDateTime when meta.lastUpdated is missing or is not an ISO date.
QDateTime lastUpdated(const QJsonObject &resource) {
    return QDateTime::fromString(resource.value(QStringLiteral("meta"))
                                     .toObject()
                                     .value(QStringLiteral("lastUpdated"))
                                     .toString(),
                                 Qt::ISODateWithMs);
}

// Expects at least one entry, since found.first() is taken as is; the findQuestionnaire handler
// throws on an empty list before calling this.
QJsonObject latestQuestionnaire(const QList<QJsonObject> &found) {
    // Versions decide only when every candidate has a numeric one. A single missing or textual
    // version switches all comparisons to lastUpdated.
    bool allNumeric = true;
    for (const QJsonObject &questionnaire : found)
        allNumeric =
            allNumeric &&
            !numericVersion(questionnaire.value(QStringLiteral("version")).toString()).isEmpty();
    QJsonObject latest = found.first();
    for (const QJsonObject &candidate : found.mid(1)) {
        bool newer = false;
        if (allNumeric) {
            newer = versionBefore(
                numericVersion(latest.value(QStringLiteral("version")).toString()),
                numericVersion(candidate.value(QStringLiteral("version")).toString()));
        } else {
            const QDateTime latestTime = lastUpdated(latest);
            const QDateTime candidateTime = lastUpdated(candidate);
            // A candidate wins only with a valid time later than the current one's, or with any
            // valid time against an invalid one. Equal times keep the earlier entry, and when no
            // time is valid the first entry stays.
            newer =
                candidateTime.isValid() && (!latestTime.isValid() || latestTime < candidateTime);
        }
        if (newer)
            latest = candidate;
    }
    return latest;
}

// The id in a Location header: [base]/QuestionnaireResponse/ID[/_history/VERSION].
QString idFromLocation(const QNetworkReply &reply) {
    // Servers may give it relative to the request ("/fhir/QuestionnaireResponse/9/_history/1").
    const QUrl location = reply.url().resolved(QUrl::fromEncoded(reply.rawHeader("Location")));
    const QStringList segments = location.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // For "/fhir/QuestionnaireResponse/9/_history/1" the segments are fhir, QuestionnaireResponse,
    // 9, _history and 1, so the id is "9". Without a Location header the request's own address is
    // used; its path ends at QuestionnaireResponse, so the result is empty.
    const qsizetype at = segments.lastIndexOf(QStringLiteral("QuestionnaireResponse"));
    return at >= 0 && at + 1 < segments.size() ? segments[at + 1] : QString();
}

QString checkedToken(const QByteArray &token) {
    // Every byte must be printable ASCII, 0x21 to 0x7e, so spaces, control characters and all
    // UTF-8 bytes are refused. The returned phrase completes a sentence that names where the token
    // came from; it is empty for a good token.
    for (char c : token)
        if (c < 0x21 || c > 0x7e)
            return FhirClient::tr("holds characters a token cannot have (spaces, control or "
                                  "non-ASCII characters)");
    return {};
}

// The answers as the server is to hold them: without the note of where and when this copy was
// sent before, which is Brivane's own bookkeeping in the saved file.
QJsonObject resourceToSend(QuestionnaireResponse response) {
    // The response is taken by value, so clearing sent and removing the id affect only this copy.
    response.sent = {};
    QJsonObject resource = questionnaireResponseJson(response);
    // A create carries no id; updateResponse puts its own id back.
    resource.remove(QStringLiteral("id"));
    return resource;
}

} // namespace

FhirClient::FhirClient(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this)) {
    // Turned off so that the manager does not delete a finished QNetworkReply.
    m_manager->setAutoDeleteReplies(false);
    m_token = qgetenv(kTokenVariable).trimmed();
    // A malformed environment token is dropped and its problem kept. send refuses every request
    // with that message until setTokenFile succeeds and clears it.
    if (!checkedToken(m_token).isEmpty()) {
        m_tokenProblem =
            tr("The token in %1 %2.").arg(QLatin1String(kTokenVariable), checkedToken(m_token));
        m_token.clear();
    }
}

FhirClient::~FhirClient() = default;

void FhirClient::setExtraCaFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(tr("The authority file %1 cannot be read: %2.")
                            .arg(printableText(path), file.errorString()));
    constexpr qint64 kMaxAuthorityBytes = 4 * 1024 * 1024;
    // Reads one byte beyond the 4 MiB limit, so a larger file can be told apart from one of
    // exactly 4 MiB.
    const QByteArray pem = file.read(kMaxAuthorityBytes + 1);
    if (pem.size() > kMaxAuthorityBytes)
        throw InputError(tr("The authority file %1 is larger than %2 bytes; it should hold a few "
                            "PEM certificates.")
                             .arg(printableText(path))
                             .arg(kMaxAuthorityBytes));
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
    if (certificates.isEmpty())
        throw InputError(tr("The authority file %1 holds no PEM certificate (\"-----BEGIN "
                            "CERTIFICATE-----\").")
                             .arg(printableText(path)));
    // Replaces any authorities set before; send adds them on every later request.
    m_extraAuthorities = certificates;
}

void FhirClient::setTokenFile(const QString &path) {
    const QByteArray nativePath = QFile::encodeName(path);
    // The file is checked with stat before it is opened: it must be a regular file, and its mode
    // must pass the permission check below.
    struct stat status {};
    if (::stat(nativePath.constData(), &status) != 0)
        throw FileError(
            tr("The token file %1 cannot be read: %2.")
                .arg(printableText(path), QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(status.st_mode))
        throw FileError(tr("The token file %1 is not a regular file.").arg(printableText(path)));
    const unsigned mode = status.st_mode & 07777;
    // Any of the 077 bits fails the check: modes 0640 and 0604 are refused, while 0600 and 0400
    // pass. The mode is shown as four octal digits.
    if (mode & 077)
        throw FileError(tr("The token file %1 may be read or changed by others than its owner "
                           "(mode %2); make it the owner's only: chmod 600 %1")
                            .arg(printableText(path))
                            .arg(QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0'))));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(tr("The token file %1 cannot be read: %2.")
                            .arg(printableText(path), file.errorString()));
    constexpr qint64 kMaxTokenBytes = 64 * 1024;
    // Reads one byte past the 64 KiB limit and trims surrounding whitespace before the checks, so
    // a trailing newline does not count and an all-whitespace file counts as empty.
    const QByteArray token = file.read(kMaxTokenBytes + 1).trimmed();
    if (token.isEmpty())
        throw InputError(tr("The token file %1 is empty.").arg(printableText(path)));
    if (token.size() > kMaxTokenBytes)
        throw InputError(tr("The token file %1 is larger than %2 bytes.")
                             .arg(printableText(path))
                             .arg(kMaxTokenBytes));
    const QString problem = checkedToken(token);
    if (!problem.isEmpty())
        throw InputError(tr("The token file %1 %2.").arg(printableText(path), problem));
    m_token = token;
    // A good file token replaces the environment's token and clears any problem with it, so
    // requests are no longer refused.
    m_tokenProblem.clear();
}

// requestMs becomes the total limit for a request. The limits are passed to each FhirReply as it
// is created.
void FhirClient::setTimeouts(int connectMs, int requestMs) {
    m_limits.connectMs = connectMs;
    m_limits.totalMs = requestMs;
}

void FhirClient::setMaxResponseBytes(qint64 bytes) {
    m_limits.maxBytes = bytes;
}

FhirReply *FhirClient::send(const QUrl &url, const QByteArray &verb, const QByteArray &body,
                            FhirReply::BodyHandler handler) {
    // The FhirReply is made before any check, so every path, refused or sent, returns one; a
    // refusal reaches the caller through it, not through an exception.
    auto *reply = new FhirReply(this, m_token, m_limits);
    const QString unsafe = unsafeUrlReason(url);
    if (!unsafe.isEmpty()) {
        reply->refuse(unsafe);
        return reply;
    }
    // The address is judged before the token problem, so an unsafe address is the one reported.
    if (!m_tokenProblem.isEmpty()) {
        reply->refuse(m_tokenProblem);
        return reply;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Accept", kFhirJson);
    if (!body.isEmpty())
        request.setRawHeader("Content-Type", kFhirJson);
    // unsafeUrlReason let through only https and this computer.
    if (!m_token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_token);
    // Under UserVerifiedRedirectPolicy each redirect waits for approval, and at most five are
    // followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // Answers always come from the network and are never cached, and cookies are neither sent nor
    // stored automatically.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Peer certificates are verified, and protocols older than TLS 1.2 are refused.
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // Setting authorities ends the system's on-demand loading: name the system's as well.
    if (!m_extraAuthorities.isEmpty())
        tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + m_extraAuthorities);
    request.setSslConfiguration(tls);
    reply->start(*m_manager, request, verb, body, std::move(handler));
    return reply;
}

FhirReply *FhirClient::read(const QUrl &url) {
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString type;
    // The type is the segment two before the end, or four before when the path ends in
    // _history/VERSION: "Patient/7" and "Patient/7/_history/2" both give "Patient". A path of
    // fewer than two segments leaves the type empty, and it is refused.
    if (segments.size() >= 4 && segments[segments.size() - 2] == QLatin1String("_history"))
        type = segments[segments.size() - 4];
    else if (segments.size() >= 2)
        type = segments[segments.size() - 2];
    // A capital letter followed by 1 to 63 more letters.
    static const QRegularExpression typePattern(QStringLiteral("^[A-Z][A-Za-z]{1,63}$"));
    if (!typePattern.match(type).hasMatch()) {
        auto *reply = new FhirReply(this, m_token, m_limits);
        reply->refuse(tr("%1 is not the address of a FHIR resource ([base]/TYPE/ID).")
                          .arg(quotedShortText(url.toString(QUrl::RemoveUserInfo))));
        return reply;
    }
    // maxBytes is captured by value, so the handler uses the limit in force when this call was
    // made.
    const qint64 maxBytes = m_limits.maxBytes;
    return send(url, "GET", {},
                [type, maxBytes](FhirReply &, const QByteArray &body, const QNetworkReply &reply) {
                    // readFhirResource is given the path's type, and the body is then passed on
                    // unchanged.
                    readFhirResource(body, maxBytes, type, type, answerContext(reply));
                    return body;
                });
}

FhirReply *FhirClient::findQuestionnaire(const QUrl &base, const CanonicalReference &canonical) {
    QUrl url = below(base, QStringLiteral("Questionnaire"));
    // Values are percent-encoded, so an "&" or "=" in the canonical URL or version cannot start
    // another search parameter.
    QString query =
        QStringLiteral("url=") + QString::fromLatin1(QUrl::toPercentEncoding(canonical.url));
    if (!canonical.version.isEmpty())
        query += QStringLiteral("&version=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(canonical.version));
    url.setQuery(query, QUrl::StrictMode);
    const qint64 maxBytes = m_limits.maxBytes;
    return send(
        url, "GET", {},
        [canonical, maxBytes](FhirReply &, const QByteArray &body, const QNetworkReply &reply) {
            const QJsonObject bundle =
                readFhirResource(body, maxBytes, QStringLiteral("Bundle"),
                                 QStringLiteral("search result"), answerContext(reply));
            // A server may match loosely: keep only exact matches.
            QList<QJsonObject> found;
            // Entries without a resource, of another type or with another url are skipped. When a
            // version is given, only that exact version passes.
            for (const QJsonValue &entry : bundle.value(QStringLiteral("entry")).toArray()) {
                const QJsonObject resource =
                    entry.toObject().value(QStringLiteral("resource")).toObject();
                if (resource.value(QStringLiteral("resourceType")).toString() !=
                        QLatin1String("Questionnaire") ||
                    resource.value(QStringLiteral("url")).toString() != canonical.url)
                    continue;
                if (!canonical.version.isEmpty() &&
                    resource.value(QStringLiteral("version")).toString() != canonical.version)
                    continue;
                found += resource;
            }
            // No exact match raises NothingFoundError inside the handler.
            if (found.isEmpty())
                throw NothingFoundError(tr("The FHIR server at %1 has no Questionnaire %2.")
                                            .arg(quotedShortText(reply.url().host()),
                                                 quotedShortText(canonical.text())));
            // Returns the chosen Questionnaire as compact JSON instead of the whole Bundle.
            return QJsonDocument(latestQuestionnaire(found)).toJson(QJsonDocument::Compact);
        });
}

FhirReply *FhirClient::createResponse(const QUrl &base, const QuestionnaireResponse &response) {
    // POSTed to [base]/QuestionnaireResponse, where the server chooses the id.
    QJsonObject resource = resourceToSend(response);
    const qint64 maxBytes = m_limits.maxBytes;
    return send(
        below(base, QStringLiteral("QuestionnaireResponse")), "POST",
        QJsonDocument(resource).toJson(QJsonDocument::Compact),
        [maxBytes](FhirReply &fhirReply, const QByteArray &body, const QNetworkReply &reply) {
            // The id comes from the echoed resource when the body holds more than whitespace.
            // Otherwise, or when that resource has no id, it comes from the Location header.
            QString id;
            if (!body.trimmed().isEmpty())
                id = readFhirResource(body, maxBytes, QStringLiteral("QuestionnaireResponse"),
                                      QStringLiteral("response"), answerContext(reply))
                         .value(QStringLiteral("id"))
                         .toString();
            if (id.isEmpty())
                id = idFromLocation(reply);
            // An InputError is raised when neither source gives a valid FHIR id.
            if (!isFhirId(id))
                throw InputError(tr("The FHIR server at %1 did not say which id it gave "
                                    "the response.")
                                     .arg(quotedShortText(reply.url().host())));
            fhirReply.setResourceId(id);
            return body;
        });
}

FhirReply *FhirClient::updateResponse(const QUrl &base, const QString &id,
                                      const QuestionnaireResponse &response) {
    // The id is checked before anything is built, so an id holding "/" is refused and never
    // reaches the path.
    if (!isFhirId(id)) {
        auto *reply = new FhirReply(this, m_token, m_limits);
        reply->refuse(tr("%1 is not a FHIR id (letters, digits, \"-\" and \".\", at most 64).")
                          .arg(quotedShortText(id)));
        return reply;
    }
    QJsonObject resource = resourceToSend(response);
    // The resource carries the same id as the address it is PUT to.
    resource.insert(QStringLiteral("id"), id);
    const qint64 maxBytes = m_limits.maxBytes;
    return send(
        below(base, QStringLiteral("QuestionnaireResponse/") + id), "PUT",
        QJsonDocument(resource).toJson(QJsonDocument::Compact),
        [id, maxBytes](FhirReply &fhirReply, const QByteArray &body, const QNetworkReply &reply) {
            // An echoed body is still read and checked, but the id recorded is always the one
            // given, whatever the server returns.
            if (!body.trimmed().isEmpty())
                readFhirResource(body, maxBytes, QStringLiteral("QuestionnaireResponse"),
                                 QStringLiteral("response"), answerContext(reply));
            fhirReply.setResourceId(id);
            return body;
        });
}
