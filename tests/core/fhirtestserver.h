#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

#include <functional>

// A FHIR server for the tests, on 127.0.0.1 only: records each request and answers it with what
// the test's handler says. Plain http, or TLS with a given certificate.
class FhirTestServer : public QTcpServer {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray target;                    // path and query, as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Answer {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool silent = false;        // never answers, keeps the connection open
        bool withoutLength = false; // no Content-Length: the body ends when the connection closes
    };
    using Handler = std::function<Answer(const Request &)>;

    explicit FhirTestServer(QObject *parent = nullptr);

    // Serves TLS with this certificate; `handshake` false accepts connections but never answers
    // the client's hello.
    void setTls(const QSslCertificate &certificate, const QSslKey &key, bool handshake = true);
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    bool start();
    // An address on this server: https or http, host 127.0.0.1 unless another is given.
    QUrl url(const QString &path, const QString &host = QStringLiteral("127.0.0.1")) const;

    const QList<Request> &requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }

    static Answer json(int status, const QByteArray &body);

signals:
    void requestReceived();
    void connectionClosed();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void answer(QTcpSocket *socket, const Answer &answer);

    Handler m_handler;
    QSslCertificate m_certificate;
    QSslKey m_key;
    bool m_tls = false;
    bool m_handshake = true;
    QList<Request> m_requests;
    int m_connections = 0;
};
