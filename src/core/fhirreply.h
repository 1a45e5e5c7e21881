#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// One request to a FHIR server, made by FhirClient. Exactly one of finished(), failed() or
// cancelled() is emitted, always after the call that made the request has returned. The reply
// belongs to the client; delete it (deleteLater) once done: deleting it earlier cancels it.
class FhirReply : public QObject {
    Q_OBJECT

public:
    ~FhirReply() override;

    // Stops the request: cancelled() follows, and nothing else.
    void cancel();
    bool isDone() const { return m_done; }
    // The id the server gave a created or updated resource; empty for reads and searches.
    const QString &resourceId() const { return m_resourceId; }

signals:
    // Bytes of the body received so far; total is -1 while the server has not said.
    void progress(qint64 received, qint64 total);
    void finished(const QByteArray &resourceJson);
    void failed(const QString &message);
    void cancelled();

private:
    friend class FhirClient;

    // Turns a successful answer into the resource the caller asked for; raises BrivaneError.
    using BodyHandler =
        std::function<QByteArray(FhirReply &, const QByteArray &body, const QNetworkReply &reply)>;
    struct Limits {
        int connectMs = 0;
        int totalMs = 0;
        qint64 maxBytes = 0;
    };

    FhirReply(QObject *parent, QByteArray token, Limits limits);

    void start(QNetworkAccessManager &manager, const QNetworkRequest &request,
               const QByteArray &verb, const QByteArray &body, BodyHandler handler);
    // Fails at once, before any connection (a refused address, an id that is not one).
    void refuse(const QString &message);

    void onRedirected(const QUrl &target);
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void abortWith(const QString &message);
    void emitFailed(QString message);
    QString errorMessage() const;
    QString host() const;

    QByteArray m_token; // only to keep it out of messages
    Limits m_limits;
    QPointer<QNetworkReply> m_reply;
    QUrl m_url;
    QUrl m_currentUrl; // where the last redirect that was followed led
    QTimer m_connectTimer;
    QTimer m_totalTimer;
    QByteArray m_body;
    QList<QSslError> m_sslErrors;
    QString m_abortMessage;
    QString m_resourceId;
    BodyHandler m_handler;
    bool m_done = false;

    void setResourceId(const QString &id) { m_resourceId = id; }
};
