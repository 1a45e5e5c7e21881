/*
 * Runs one HTTP request to a FHIR server and ends it with a single finished, failed or cancelled
 * signal. start sends the request and wires the reply's signals; two single-shot timers bound the
 * time to connect and the time for the whole exchange. Redirects are followed only within the same
 * origin or from http to https on the same host, and answers over maxBytes are stopped both from
 * the declared length and from the bytes received. Every early stop goes through abortWith, which
 * records a message and aborts, so onFinished turns it into failed() through errorMessage;
 * otherwise onFinished hands the body to the caller's handler and emits finished with its result.
 * m_done makes late signals after cancel, refuse, finish or destruction do nothing, and both paths
 * that emit failed replace the token with "[token]".
 */
#include "fhirreply.h"

#include "errors.h"
#include "printabletext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// What a certificate problem means, in words a clinic's administrator can act on.
QString sslProblem(const QSslError &error) {
    // The various ways a chain can fail to reach a trusted authority all give one message, which
    // names --ca-file.
    switch (error.error()) {
    case QSslError::CertificateExpired:
        return FhirReply::tr("its certificate has expired");
    case QSslError::CertificateNotYetValid:
        return FhirReply::tr("its certificate is not valid yet");
    case QSslError::HostNameMismatch:
        return FhirReply::tr("its certificate was made for another host name");
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return FhirReply::tr("its certificate comes from an authority this computer does not trust "
                             "(a hospital's own authority can be added with --ca-file)");
    case QSslError::CertificateRevoked:
        return FhirReply::tr("its certificate has been revoked");
    case QSslError::CertificateSignatureFailed:
    case QSslError::CertificateRejected:
    case QSslError::InvalidCaCertificate:
        // Qt's own wording is added in brackets for these, as they have no plainer cause to name.
        return FhirReply::tr("its certificate is not valid (%1)").arg(error.errorString());
    default:
        return error.errorString();
    }
}

// The diagnostics of an OperationOutcome body, else empty: a server's error page (HTML, text)
// is never shown.
QString outcomeText(const QByteArray &body) {
    // A body that is not JSON gives a null document and an empty object, so the type check below
    // returns empty.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject outcome = document.object();
    if (outcome.value(QStringLiteral("resourceType")).toString() !=
        QLatin1String("OperationOutcome"))
        return {};
    QStringList texts;
    for (const QJsonValue &issue : outcome.value(QStringLiteral("issue")).toArray()) {
        const QJsonObject object = issue.toObject();
        // diagnostics is preferred; details.text is used only when diagnostics is missing or
        // blank, and a text already seen is not added again.
        QString text = object.value(QStringLiteral("diagnostics")).toString().trimmed();
        if (text.isEmpty())
            text = object.value(QStringLiteral("details"))
                       .toObject()
                       .value(QStringLiteral("text"))
                       .toString()
                       .trimmed();
        if (!text.isEmpty() && !texts.contains(text))
            texts += text;
    }
    const QString joined = texts.join(QStringLiteral("; "));
    // The joined text is cut to 300 characters, with an ellipsis added only when something was
    // cut.
    constexpr int kShownCharacters = 300;
    return printableText(joined.left(kShownCharacters)) +
           (joined.size() > kShownCharacters ? QStringLiteral("…") : QString());
}

// "15 seconds", "1 second", "0.3 seconds".
QString durationText(int milliseconds) {
    // Only exactly 1000 is singular; e.g. 15000 gives "15 seconds", 300 gives "0.3 seconds" and
    // 2500 gives "2.5 seconds".
    if (milliseconds == 1000)
        return FhirReply::tr("1 second");
    return FhirReply::tr("%1 seconds").arg(QLocale::c().toString(milliseconds / 1000.0, 'g', 6));
}

} // namespace

FhirReply::FhirReply(QObject *parent, QByteArray token, Limits limits)
    : QObject(parent)
    , m_token(std::move(token))
    , m_limits(limits) {
    // Single-shot, so each timer fires at most once per start; both go through abortWith and so
    // end in failed().
    m_connectTimer.setSingleShot(true);
    m_totalTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        abortWith(tr("Brivane could not connect to the server at %1 within %2.")
                      .arg(host(), durationText(m_limits.connectMs)));
    });
    connect(&m_totalTimer, &QTimer::timeout, this, [this] {
        abortWith(tr("The server at %1 did not answer within %2.")
                      .arg(host(), durationText(m_limits.totalMs)));
    });
}

FhirReply::~FhirReply() {
    // The reply is disconnected before abort, since abort emits finished, which must not reach
    // this object while it is destroyed.
    m_done = true;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QString FhirReply::host() const {
    return quotedShortText(m_url.host());
}

void FhirReply::cancel() {
    // A second cancel, or a cancel after the reply has ended, does nothing.
    if (m_done)
        return;
    m_done = true;
    m_connectTimer.stop();
    m_totalTimer.stop();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    // Queued, so cancelled arrives after cancel() has returned to its caller.
    QMetaObject::invokeMethod(this, &FhirReply::cancelled, Qt::QueuedConnection);
}

void FhirReply::refuse(const QString &message) {
    m_done = true;
    QString shown = message;
    // The token is replaced in the message before it is queued, as emitFailed does for failures of
    // the reply.
    if (!m_token.isEmpty())
        shown.replace(QString::fromLatin1(m_token), QStringLiteral("[token]"));
    QMetaObject::invokeMethod(
        this, [this, shown] { emit failed(shown); }, Qt::QueuedConnection);
}

void FhirReply::start(QNetworkAccessManager &manager, const QNetworkRequest &request,
                      const QByteArray &verb, const QByteArray &body, BodyHandler handler) {
    m_url = request.url();
    // m_url keeps the first address for host() in messages, while m_currentUrl follows each
    // redirect hop.
    m_currentUrl = m_url;
    m_handler = std::move(handler);
    // Without a body the request goes without an upload: Qt reports requestSent only then (or
    // after a body that is not empty), and connecting ends with that signal.
    m_reply = body.isEmpty() ? manager.sendCustomRequest(request, verb)
                             : manager.sendCustomRequest(request, verb, body);
    QNetworkReply *reply = m_reply;
    // Qt reads no further ahead than this: an answer over the limit is stopped soon after it.
    reply->setReadBufferSize(64 * 1024);
    // Connected means the request went out: the TLS handshake is part of connecting.
    connect(reply, &QNetworkReply::requestSent, &m_connectTimer, &QTimer::stop);
    // Certificate errors are only collected here; errorMessage words them when the reply fails.
    connect(reply, &QNetworkReply::sslErrors, this,
            [this](const QList<QSslError> &errors) { m_sslErrors += errors; });
    connect(reply, &QNetworkReply::redirected, this, &FhirReply::onRedirected);
    connect(reply, &QNetworkReply::metaDataChanged, this, &FhirReply::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &FhirReply::onReadyRead);
    // Progress stops once the reply has ended, so no progress follows finished, failed or
    // cancelled.
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (!m_done)
            emit progress(received, total);
    });
    connect(reply, &QNetworkReply::finished, this, &FhirReply::onFinished);
    // Both timers start together; the connect timer stops at requestSent or at the first data
    // received.
    m_connectTimer.start(m_limits.connectMs);
    m_totalTimer.start(m_limits.totalMs);
}

void FhirReply::onRedirected(const QUrl &target) {
    // Each redirect is judged against the previous hop, so a chain is checked step by step.
    const QUrl &from = m_currentUrl;
    const auto port = [](const QUrl &url) {
        // A URL without a port counts as 443 for https and 80 otherwise.
        return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    };
    const bool sameHost = target.host().compare(from.host(), Qt::CaseInsensitive) == 0;
    const bool sameOrigin =
        sameHost && target.scheme() == from.scheme() && port(target) == port(from);
    const bool upgrade = sameHost && target.scheme() == QLatin1String("https");
    if (sameOrigin || upgrade) {
        m_currentUrl = target;
        // Emitting redirectAllowed on the reply lets it go on to the target.
        emit m_reply->redirectAllowed();
        return;
    }
    // The token and the request's body never follow to another server.
    abortWith(tr("The server at %1 sent Brivane on to %2; Brivane follows a server only to the "
                 "same server, or from http to https on the same host.")
                  .arg(host(), quotedShortText(target
                                                   .adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                                             QUrl::RemoveUserInfo)
                                                   .toString())));
}

void FhirReply::onMetaData() {
    if (m_done || !m_reply)
        return;
    // A declared Content-Length over the limit stops the reply before its body arrives; with no
    // header there is no check here.
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > m_limits.maxBytes)
        abortWith(tr("The server at %1 sent an answer of %2 bytes, more than the %3 bytes Brivane "
                     "accepts.")
                      .arg(host())
                      .arg(length.toLongLong())
                      .arg(m_limits.maxBytes));
}

void FhirReply::onReadyRead() {
    if (m_done || !m_reply)
        return;
    // Data arriving also shows that the connection stands, so the connect timer stops here too.
    m_connectTimer.stop();
    m_body += m_reply->readAll();
    // Checked on the bytes received so far, which also catches answers with no Content-Length or a
    // wrong one.
    if (m_body.size() > m_limits.maxBytes)
        abortWith(tr("The server at %1 sent more than the %2 bytes Brivane accepts in an answer.")
                      .arg(host())
                      .arg(m_limits.maxBytes));
}

void FhirReply::abortWith(const QString &message) {
    // Nothing happens after the reply has ended; otherwise the message is kept for errorMessage,
    // which puts it before every other cause.
    if (m_done || !m_reply)
        return;
    m_abortMessage = message;
    m_reply->abort(); // finished() follows at once and reports the message
}

void FhirReply::emitFailed(QString message) {
    if (!m_token.isEmpty())
        message.replace(QString::fromLatin1(m_token), QStringLiteral("[token]"));
    emit failed(message);
}

QString FhirReply::errorMessage() const {
    // Causes are tried in order: our own abort, certificate errors, an HTTP error status, then
    // Qt's network error.
    if (!m_abortMessage.isEmpty())
        return m_abortMessage;
    if (!m_sslErrors.isEmpty()) {
        QStringList problems;
        for (const QSslError &error : m_sslErrors) {
            const QString problem = sslProblem(error);
            // Repeated problems are merged, e.g. several untrusted-chain errors give one phrase.
            if (!problems.contains(problem))
                problems += problem;
        }
        return tr("Brivane refused the connection to %1: %2.")
            .arg(host(), problems.join(QStringLiteral("; ")));
    }
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // With no OperationOutcome text the sentence ends at the status and has no colon.
    if (status >= 400) {
        const QString outcome = outcomeText(m_body);
        return outcome.isEmpty() ? tr("The FHIR server at %1 answered with HTTP status %2.")
                                       .arg(host())
                                       .arg(status)
                                 : tr("The FHIR server at %1 answered with HTTP status %2: %3")
                                       .arg(host())
                                       .arg(status)
                                       .arg(outcome);
    }
    switch (m_reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return tr("The server at %1 refused the connection (is the address and port right?).")
            .arg(host());
    case QNetworkReply::HostNotFoundError:
        return tr("The host name %1 was not found.").arg(host());
    case QNetworkReply::RemoteHostClosedError:
        // A status or some bytes mean the server had begun to answer, so the message gives how
        // many bytes came before the close.
        if (status > 0 || !m_body.isEmpty())
            return tr("The server at %1 stopped in the middle of its answer, after %2 bytes; "
                      "nothing of it was used.")
                .arg(host())
                .arg(m_body.size());
        return tr("The server at %1 closed the connection before it answered.").arg(host());
    case QNetworkReply::SslHandshakeFailedError:
        return tr("Brivane could not make a secure connection to %1: %2")
            .arg(host(), printableText(m_reply->errorString()));
    case QNetworkReply::TooManyRedirectsError:
        return tr("The server at %1 sent Brivane on too many times.").arg(host());
    default:
        return tr("The request to %1 failed: %2")
            .arg(host(), printableText(m_reply->errorString()));
    }
}

void FhirReply::onFinished() {
    if (m_done || !m_reply)
        return;
    // m_done is set first, so signals still queued for this reply do nothing.
    m_done = true;
    m_connectTimer.stop();
    m_totalTimer.stop();
    QNetworkReply *reply = m_reply;
    reply->deleteLater();
    // After an abort, no more of the body is read.
    if (m_abortMessage.isEmpty())
        m_body += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Any abort, network error or status outside 200 to 299 ends in failed().
    if (!m_abortMessage.isEmpty() || reply->error() != QNetworkReply::NoError || status >= 300 ||
        status < 200) {
        // A status such as 304 that came without a network error gets its own message, as
        // errorMessage has none for it.
        if (m_abortMessage.isEmpty() && reply->error() == QNetworkReply::NoError)
            m_abortMessage = tr("The FHIR server at %1 answered with HTTP status %2, which Brivane "
                                "does not follow.")
                                 .arg(host())
                                 .arg(status);
        emitFailed(errorMessage());
        return;
    }
    QByteArray resource;
    try {
        // The handler gets the whole body and the reply; a BrivaneError it raises becomes failed()
        // with the token masked.
        resource = m_handler(*this, m_body, *reply);
    } catch (const BrivaneError &error) {
        emitFailed(error.message());
        return;
    }
    // finished carries the handler's result, not the raw body.
    emit finished(resource);
}
