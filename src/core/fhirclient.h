#pragma once

#include "canonicalreference.h"
#include "fhirreply.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

class QNetworkAccessManager;
struct QuestionnaireResponse;

// Talks to a hospital's FHIR server (REST, JSON). Every operation returns a FhirReply at once and
// reports through its signals. What it guarantees, whatever the caller passes:
// - https is verified against the system's authorities (and the extra one set here); a
//   certificate that fails is refused with the reason, never ignored;
// - plain http goes only to this computer (127.0.0.1, ::1, localhost); any other http address or
//   scheme is refused before a connection is made;
// - a redirect is followed only to the same origin, or from http to https on the same host;
// - the bearer token goes out only with those requests and never appears in a message;
// - connecting, the whole request and the answer's size are bounded.
class FhirClient : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultConnectTimeoutMs = 15'000;
    static constexpr int kDefaultRequestTimeoutMs = 60'000;
    static constexpr qint64 kDefaultMaxResponseBytes = 16 * 1024 * 1024;
    // The environment variable the bearer token is read from when the client is made.
    static constexpr const char *kTokenVariable = "BRIVANE_FHIR_TOKEN";

    explicit FhirClient(QObject *parent = nullptr);
    ~FhirClient() override;

    // Trusts the authorities in the PEM file at `path` besides the system's. Raises FileError
    // naming the file when it cannot be read, InputError when it holds no certificate.
    void setExtraCaFile(const QString &path);
    // Reads the bearer token from `path`, replacing the environment's. Raises FileError when the
    // file cannot be read or others than its owner may read or write it (naming the file and its
    // mode), InputError when it holds no token or one that cannot stand in a header.
    void setTokenFile(const QString &path);
    bool hasToken() const { return !m_token.isEmpty(); }

    void setTimeouts(int connectMs, int requestMs);
    void setMaxResponseBytes(qint64 bytes);

    // The resource at `url` ([base]/TYPE/ID, or .../TYPE/ID/_history/VERSION); the answer must be
    // a resource of that TYPE.
    FhirReply *read(const QUrl &url);
    // The Questionnaire with `canonical` (GET [base]/Questionnaire?url=URL[&version=V]). Without a
    // version, the latest of those found: when every version found is numbers separated by dots,
    // the highest (compared number by number: 1.10 after 1.9); otherwise the newest
    // meta.lastUpdated (one without it counts as oldest); a tie goes to the first in the Bundle.
    // Only the Bundle's first page is read.
    FhirReply *findQuestionnaire(const QUrl &base, const CanonicalReference &canonical);
    // POST [base]/QuestionnaireResponse. FhirReply::resourceId() is the id the server gave (from
    // the body it returned or its Location header); finished() carries the server's body, which
    // may be empty.
    FhirReply *createResponse(const QUrl &base, const QuestionnaireResponse &response);
    // PUT [base]/QuestionnaireResponse/ID with the resource's id set to `id`.
    FhirReply *updateResponse(const QUrl &base, const QString &id,
                              const QuestionnaireResponse &response);

private:
    FhirReply *send(const QUrl &url, const QByteArray &verb, const QByteArray &body,
                    FhirReply::BodyHandler handler);

    QNetworkAccessManager *m_manager;
    QList<QSslCertificate> m_extraAuthorities;
    QByteArray m_token;
    QString m_tokenProblem; // the environment's token is unusable: every request fails with it
    FhirReply::Limits m_limits{kDefaultConnectTimeoutMs, kDefaultRequestTimeoutMs,
                               kDefaultMaxResponseBytes};
};
