/*
 * Serves HTTP, or TLS once setTls was called, on the loopback interface at a port the system
 * picks. Each accepted connection gets a QSslSocket and a byte buffer of its own. Incoming bytes
 * collect in that buffer until the header block and Content-Length bytes of body have arrived. The
 * request is then parsed, appended to the recorded list and announced with requestReceived. It is
 * answered with what the handler returns, or with a default Answer when there is no handler.
 * setTls has to come before the connections and before url() for its settings to apply.
 */
#include "fhirtestserver.h"

#include <QHostAddress>
#include <QSslSocket>

#include <memory>

FhirTestServer::FhirTestServer(QObject *parent)
    : QTcpServer(parent) {}

void FhirTestServer::setTls(const QSslCertificate &certificate, const QSslKey &key,
                            bool handshake) {
    m_certificate = certificate;
    m_key = key;
    m_tls = true;
    m_handshake = handshake;
}

bool FhirTestServer::start() {
    // Port 0 lets the system choose a free port; url() reads it back through serverPort().
    return listen(QHostAddress::LocalHost, 0);
}

QUrl FhirTestServer::url(const QString &path, const QString &host) const {
    QUrl url;
    url.setScheme(m_tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(host);
    url.setPort(serverPort());
    url.setPath(path);
    return url;
}

FhirTestServer::Answer FhirTestServer::json(int status, const QByteArray &body) {
    Answer answer;
    answer.status = status;
    answer.headers = {{"Content-Type", "application/fhir+json"}};
    answer.body = body;
    return answer;
}

void FhirTestServer::incomingConnection(qintptr descriptor) {
    // The socket is a child of the server, so any that are left open are deleted along with it.
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // The count is raised before any TLS or HTTP exchange, so a connection that never sends a
    // request still counts.
    ++m_connections;
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        // deleteLater is used because the socket is still inside its own signal when this runs.
        socket->deleteLater();
        emit connectionClosed();
    });
    if (m_tls) {
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        // Without the handshake, encryption never starts and no readyRead handler is connected, so
        // the client's hello is never answered.
        if (!m_handshake)
            return;
        socket->startServerEncryption();
    }
    // The buffer is shared by the handler's copies and lives as long as the connection does.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        // Until the blank line that ends the headers arrives, partial data just stays buffered.
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        // Lines are split on LF only; trimmed() removes the CR left on each one.
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            // colon > 0 skips lines that have no name before the colon, including the request
            // line.
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(),
                                       line.mid(colon + 1).trimmed());
        }
        // A request without Content-Length has no body. Example: if the headers end at 120 and the
        // length is 15, the request is complete once 139 bytes have arrived.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer->size() < headerEnd + 4 + length)
            return;
        request.body = buffer->mid(headerEnd + 4, length);
        buffer->clear();
        m_requests += request;
        emit requestReceived();
        // With no handler, a default Answer is sent: status 200, no headers and an empty body.
        answer(socket, m_handler ? m_handler(request) : Answer{});
    });
}

void FhirTestServer::answer(QTcpSocket *socket, const Answer &answer) {
    // A silent answer writes nothing and leaves the socket open until the client gives up.
    if (answer.silent)
        return;
    // The reason phrase is the same for every status; only the number differs.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
    for (const auto &[name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    // When the length is left out, the closing connection is all that marks the end of the body.
    if (!answer.withoutLength)
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + answer.body);
    // disconnectFromHost sends the bytes that are still pending before it closes, so the answer is
    // not cut off.
    socket->disconnectFromHost();
}
