#include "errors.h"
#include "fhirclient.h"
#include "fhirtestserver.h"
#include "questionnaireresponse.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

// The token every client in these tests holds, from the environment; no message may show it.
constexpr char kToken[] = "tok-9f2Qx7Lm4Zs8Wd1";

struct Outcome {
    bool finished = false;
    QByteArray resource;
    QString message;
};

// Waits for the reply's one outcome and checks that its message keeps the token out.
void awaitOutcome(FhirReply *reply, Outcome &outcome) {
    QSignalSpy finished(reply, &FhirReply::finished);
    QSignalSpy failed(reply, &FhirReply::failed);
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() + failed.count() > 0, 20'000);
    QCOMPARE(finished.count() + failed.count(), 1);
    outcome.finished = finished.count() == 1;
    if (outcome.finished)
        outcome.resource = finished.first().first().toByteArray();
    else
        outcome.message = failed.first().first().toString();
    QVERIFY2(!outcome.message.contains(QLatin1String(kToken)), "the message shows the token");
}

#define AWAIT(reply, outcome)                                                                      \
    do {                                                                                           \
        awaitOutcome(reply, outcome);                                                              \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

QByteArray questionnaire(const QString &version, const QString &lastUpdated = {},
                         const QString &url = QStringLiteral("https://clinic.example/q/pain")) {
    QJsonObject resource{{"resourceType", "Questionnaire"}, {"url", url}, {"status", "active"}};
    if (!version.isEmpty())
        resource.insert("version", version);
    if (!lastUpdated.isEmpty())
        resource.insert("meta", QJsonObject{{"lastUpdated", lastUpdated}});
    return QJsonDocument(resource).toJson(QJsonDocument::Compact);
}

QByteArray searchset(const QList<QByteArray> &resources) {
    QJsonArray entries;
    for (const QByteArray &resource : resources)
        entries.append(QJsonObject{{"resource", QJsonDocument::fromJson(resource).object()}});
    return QJsonDocument(
               QJsonObject{{"resourceType", "Bundle"}, {"type", "searchset"}, {"entry", entries}})
        .toJson(QJsonDocument::Compact);
}

QByteArray outcome(const QJsonObject &issue) {
    return QJsonDocument(
               QJsonObject{{"resourceType", "OperationOutcome"}, {"issue", QJsonArray{issue}}})
        .toJson(QJsonDocument::Compact);
}

QuestionnaireResponse someResponse() {
    QuestionnaireResponse response;
    response.questionnaire = {QStringLiteral("https://clinic.example/q/pain"), QStringLiteral("2")};
    response.status = QuestionnaireResponse::Status::Completed;
    response.authored = QDateTime(QDate(2026, 3, 1), QTime(9, 30), QTimeZone::utc());
    response.items = {
        {QStringLiteral("q1"),
         QStringLiteral("Where?"),
         {{QStringLiteral("urn:codes"), QStringLiteral("head"), QStringLiteral("Head")}}}};
    return response;
}

} // namespace

class TestFhirClient : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void verifiesCertificates_data();
    void verifiesCertificates();
    void readsOverPlainHttpOnlyToThisComputer_data();
    void readsOverPlainHttpOnlyToThisComputer();
    void refusesUnsafeAddressesBeforeConnecting_data();
    void refusesUnsafeAddressesBeforeConnecting();
    void tokenFile_data();
    void tokenFile();
    void refusesAnUnusableTokenFromTheEnvironment();
    void extraAuthorityFile_data();
    void extraAuthorityFile();
    void followsRedirectsOnlyToTheSameServer_data();
    void followsRedirectsOnlyToTheSameServer();
    void timesOut_data();
    void timesOut();
    void refusesAnswersOverTheLimit_data();
    void refusesAnswersOverTheLimit();
    void reportsWhatTheServerSaid_data();
    void reportsWhatTheServerSaid();
    void cancelStopsTheRequest();
    void findsTheLatestQuestionnaire_data();
    void findsTheLatestQuestionnaire();
    void createsThenUpdatesTheResponse_data();
    void createsThenUpdatesTheResponse();

private:
    QSslCertificate certificate(const QString &name) const;
    QSslKey key(const QString &name) const;
    std::unique_ptr<FhirTestServer> tlsServer(const QString &name);

    QTemporaryDir m_dir;
    bool m_haveCertificates = false;
};

void TestFhirClient::initTestCase() {
    qputenv(FhirClient::kTokenVariable, kToken);
    QVERIFY(m_dir.isValid());
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL("openssl is missing (scripts/deps installs it); under CI=true nothing may skip");
        return; // the TLS cases skip
    }
    QFile config(m_dir.filePath(QStringLiteral("ca.cnf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[ca]\ndefault_ca = test_ca\n[test_ca]\ndatabase = index.txt\n"
                 "new_certs_dir = .\ncertificate = ca.crt\nprivate_key = ca.key\nserial = serial\n"
                 "default_md = sha256\npolicy = any_name\nunique_subject = no\n"
                 "copy_extensions = copy\ndefault_days = 2\n[any_name]\ncommonName = supplied\n");
    config.close();
    QFile(m_dir.filePath(QStringLiteral("index.txt"))).open(QIODevice::WriteOnly);
    QFile serial(m_dir.filePath(QStringLiteral("serial")));
    QVERIFY(serial.open(QIODevice::WriteOnly));
    serial.write("01\n");
    serial.close();

    const QStringList newKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    const auto run = [&](const QStringList &arguments) {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(openssl, arguments);
        return process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit &&
                       process.exitCode() == 0
                   ? QString()
                   : QString::fromLocal8Bit(process.readAllStandardError());
    };
    // An authority; certificates from it for this computer, for another host, and one expired.
    QString failure = run(QStringList{"req", "-x509"} + newKey +
                          QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj",
                                      "/CN=Brivane test authority"});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QList<std::tuple<QString, QString, QStringList>> servers{
        {"good", "DNS:localhost,IP:127.0.0.1", {}},
        {"otherhost", "DNS:fhir.example.org", {}},
        {"expired",
         "DNS:localhost,IP:127.0.0.1",
         {"-startdate", "20200101000000Z", "-enddate", "20200102000000Z"}},
    };
    for (const auto &[name, names, dates] : servers) {
        failure = run(QStringList{"req", "-new"} + newKey +
                      QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj",
                                  "/CN=" + names.section(',', 0, 0).section(':', 1), "-addext",
                                  "subjectAltName=" + names});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = run(QStringList{"ca", "-batch", "-notext", "-config", "ca.cnf", "-in",
                                  name + ".csr", "-out", name + ".crt"} +
                      dates);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    m_haveCertificates = true;
}

void TestFhirClient::init() {
    static const QList<QByteArray> needTls{"verifiesCertificates",
                                           "followsRedirectsOnlyToTheSameServer", "timesOut"};
    if (needTls.contains(QTest::currentTestFunction()) && !m_haveCertificates)
        QSKIP("openssl is missing: no certificates for the TLS cases");
}

void TestFhirClient::cleanup() {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

QSslCertificate TestFhirClient::certificate(const QString &name) const {
    return QSslCertificate::fromPath(m_dir.filePath(name + ".crt")).value(0);
}

QSslKey TestFhirClient::key(const QString &name) const {
    QFile file(m_dir.filePath(name + ".key"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QSslKey(file.readAll(), QSsl::Ec);
}

std::unique_ptr<FhirTestServer> TestFhirClient::tlsServer(const QString &name) {
    auto server = std::make_unique<FhirTestServer>();
    server->setTls(certificate(name), key(name));
    return server;
}

void TestFhirClient::verifiesCertificates_data() {
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("extraAuthority");
    QTest::addColumn<QString>("refusal"); // empty: the read succeeds

    QTest::newRow("trusted through the extra authority") << "good" << true << QString();
    QTest::newRow("unknown authority")
        << "good" << false << "authority this computer does not trust";
    QTest::newRow("another host's certificate") << "otherhost" << true << "another host name";
    QTest::newRow("expired") << "expired" << true << "has expired";
}

void TestFhirClient::verifiesCertificates() {
    QFETCH(QString, certificate);
    QFETCH(bool, extraAuthority);
    QFETCH(QString, refusal);
    QVERIFY(!this->certificate(certificate).isNull());
    auto server = tlsServer(certificate);
    const QByteArray body = questionnaire("1");
    server->setHandler(
        [&](const FhirTestServer::Request &) { return FhirTestServer::json(200, body); });
    QVERIFY(server->start());

    FhirClient client;
    if (extraAuthority)
        client.setExtraCaFile(m_dir.filePath("ca.crt"));
    FhirReply *reply = client.read(server->url("/fhir/Questionnaire/pain"));
    QSignalSpy progress(reply, &FhirReply::progress);
    Outcome result;
    AWAIT(reply, result);
    if (refusal.isEmpty()) {
        QVERIFY2(result.finished, qPrintable(result.message));
        QCOMPARE(result.resource, body);
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests().first().headers.value("authorization"),
                 QByteArray("Bearer ") + kToken);
        QCOMPARE(server->requests().first().headers.value("accept"), "application/fhir+json");
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toLongLong(), body.size());
    } else {
        QVERIFY(!result.finished);
        QVERIFY2(result.message.contains(refusal), qPrintable(result.message));
        QVERIFY2(result.message.contains("127.0.0.1"), qPrintable(result.message));
        QVERIFY(server->requests().isEmpty()); // nothing, the token least of all, was sent
    }
}

void TestFhirClient::readsOverPlainHttpOnlyToThisComputer_data() {
    QTest::addColumn<QString>("host");
    QTest::newRow("127.0.0.1") << "127.0.0.1";
    QTest::newRow("localhost") << "localhost";
}

void TestFhirClient::readsOverPlainHttpOnlyToThisComputer() {
    QFETCH(QString, host);
    FhirTestServer server;
    const QByteArray body = questionnaire("1");
    server.setHandler(
        [&](const FhirTestServer::Request &) { return FhirTestServer::json(200, body); });
    QVERIFY(server.start());
    FhirClient client;
    Outcome result;
    AWAIT(client.read(server.url("/fhir/Questionnaire/pain", host)), result);
    QVERIFY2(result.finished, qPrintable(result.message));
    QCOMPARE(result.resource, body);
    QCOMPARE(server.requests().first().method, "GET");
    QCOMPARE(server.requests().first().target, "/fhir/Questionnaire/pain");
    QCOMPARE(server.requests().first().headers.value("authorization"),
             QByteArray("Bearer ") + kToken);
}

void TestFhirClient::refusesUnsafeAddressesBeforeConnecting_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("reason");

    QTest::newRow("http to another address")
        << QUrl("http://192.0.2.1/fhir/Questionnaire/q") << "over plain http";
    QTest::newRow("http to a host name")
        << QUrl("http://fhir.example.org/fhir/Questionnaire/q") << "over plain http";
    QTest::newRow("ftp") << QUrl("ftp://127.0.0.1/fhir/Questionnaire/q") << "https only";
    QTest::newRow("file") << QUrl("file:///fhir/Questionnaire/q") << "not the address";
    QTest::newRow("password in the address")
        << QUrl("https://nurse:secret@192.0.2.1/fhir/Questionnaire/q") << "user name or password";
    QTest::newRow("not a resource")
        << QUrl("https://192.0.2.1/") << "not the address of a FHIR resource";
}

void TestFhirClient::refusesUnsafeAddressesBeforeConnecting() {
    QFETCH(QUrl, url);
    QFETCH(QString, reason);
    // Every connection the client tries goes to this trap instead of leaving the machine.
    QTcpServer trap;
    QVERIFY(trap.listen(QHostAddress::LocalHost));
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), trap.serverPort()));

    FhirClient client;
    client.setTimeouts(20'000, 20'000);
    FhirReply *reply = client.read(url);
    QSignalSpy failed(reply, &FhirReply::failed);
    QVERIFY(failed.wait(2'000)); // at once: a connection would wait for the silent trap
    const QString message = failed.first().first().toString();
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY(!message.contains("secret"));
    QVERIFY(!message.contains(kToken));
    QVERIFY(!trap.hasPendingConnections());
}

void TestFhirClient::tokenFile_data() {
    QTest::addColumn<QFile::Permissions>("permissions");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("refusal"); // empty: the file's token is sent

    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    QTest::newRow("owner only") << owner << QByteArray("file-token-31\n") << QString();
    QTest::newRow("group may read")
        << (owner | QFile::ReadGroup) << QByteArray("file-token-31") << "(mode 0640)";
    QTest::newRow("anyone may read") << (owner | QFile::ReadGroup | QFile::ReadOther)
                                     << QByteArray("file-token-31") << "(mode 0644)";
    QTest::newRow("others may write")
        << (owner | QFile::WriteOther) << QByteArray("file-token-31") << "(mode 0602)";
    QTest::newRow("a space in it") << owner << QByteArray("file token-31") << "cannot have";
    QTest::newRow("empty") << owner << QByteArray("\n") << "is empty";
}

void TestFhirClient::tokenFile() {
    QFETCH(QFile::Permissions, permissions);
    QFETCH(QByteArray, content);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString path = dir.filePath("token");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QVERIFY(file.setPermissions(permissions));

    FhirClient client;
    if (!refusal.isEmpty()) {
        try {
            client.setTokenFile(path);
            QFAIL("the token file was accepted");
        } catch (const BrivaneError &error) {
            QVERIFY2(error.message().contains(refusal), qPrintable(error.message()));
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
            QVERIFY(!error.message().contains("token-31"));
        }
        return;
    }
    client.setTokenFile(path);
    FhirTestServer server;
    server.setHandler([](const FhirTestServer::Request &) {
        return FhirTestServer::json(200, questionnaire("1"));
    });
    QVERIFY(server.start());
    Outcome result;
    AWAIT(client.read(server.url("/fhir/Questionnaire/pain")), result);
    QVERIFY2(result.finished, qPrintable(result.message));
    QCOMPARE(server.requests().first().headers.value("authorization"), "Bearer file-token-31");
}

void TestFhirClient::refusesAnUnusableTokenFromTheEnvironment() {
    const QByteArray unusable = QByteArray(kToken) + " more\r\nX-Injected: 1";
    qputenv(FhirClient::kTokenVariable, unusable);
    FhirClient client;
    qputenv(FhirClient::kTokenVariable, kToken);
    FhirTestServer server;
    QVERIFY(server.start());
    Outcome result;
    AWAIT(client.read(server.url("/fhir/Questionnaire/pain")), result);
    QVERIFY(!result.finished);
    QVERIFY2(result.message.contains("BRIVANE_FHIR_TOKEN"), qPrintable(result.message));
    QCOMPARE(server.connectionCount(), 0); // nothing is sent without the token it was meant to have
}

void TestFhirClient::extraAuthorityFile_data() {
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("refusal");

    QTest::newRow("missing") << QByteArray() << "cannot be read";
    QTest::newRow("no certificate") << QByteArray("just some text\n") << "holds no PEM certificate";
}

void TestFhirClient::extraAuthorityFile() {
    QFETCH(QByteArray, content);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString path = dir.filePath("authority.pem");
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    FhirClient client;
    try {
        client.setExtraCaFile(path);
        QFAIL("the file was accepted");
    } catch (const BrivaneError &error) {
        QVERIFY2(error.message().contains(refusal), qPrintable(error.message()));
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
    }
}

void TestFhirClient::followsRedirectsOnlyToTheSameServer_data() {
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("target"); // this server, its other name, or a second server
    QTest::addColumn<bool>("followed");

    QTest::newRow("same origin") << false << "same" << true;
    QTest::newRow("same origin over https") << true << "same" << true;
    QTest::newRow("from http to https on the same host") << false << "https" << true;
    QTest::newRow("from https to http on the same host") << true << "http" << false;
    QTest::newRow("another host name") << false << "localhost" << false;
    QTest::newRow("from https to another host") << true << "localhost" << false;
}

void TestFhirClient::followsRedirectsOnlyToTheSameServer() {
    QFETCH(bool, tls);
    QFETCH(QString, target);
    QFETCH(bool, followed);
    auto server = tls ? tlsServer("good") : std::make_unique<FhirTestServer>();
    auto second = target == "https" ? tlsServer("good") : std::make_unique<FhirTestServer>();
    const QByteArray body = questionnaire("3");
    QUrl targetUrl;
    const auto handler = [&](const FhirTestServer::Request &request) {
        if (request.target == "/fhir/Questionnaire/old") {
            FhirTestServer::Answer moved;
            moved.status = 301;
            moved.headers = {{"Location", targetUrl.toEncoded()}};
            return moved;
        }
        return FhirTestServer::json(200, body);
    };
    server->setHandler(handler);
    second->setHandler(handler);
    QVERIFY(server->start());
    QVERIFY(second->start());
    const QString path = "/fhir/Questionnaire/new";
    targetUrl = target == "same"        ? server->url(path)
                : target == "localhost" ? server->url(path, "localhost")
                                        : second->url(path);

    FhirClient client;
    client.setExtraCaFile(m_dir.filePath("ca.crt"));
    Outcome result;
    AWAIT(client.read(server->url("/fhir/Questionnaire/old")), result);
    const QList<FhirTestServer::Request> requests = server->requests() + second->requests();
    if (followed) {
        QVERIFY2(result.finished, qPrintable(result.message));
        QCOMPARE(result.resource, body);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.last().target, path.toUtf8());
        QCOMPARE(requests.last().headers.value("authorization"), QByteArray("Bearer ") + kToken);
    } else {
        QVERIFY(!result.finished);
        QVERIFY2(result.message.contains("sent Brivane on to \"" + targetUrl.scheme() + "://" +
                                         targetUrl.host()),
                 qPrintable(result.message));
        QCOMPARE(requests.size(), 1); // nothing went to the other server
        QCOMPARE(second->connectionCount(), 0);
    }
}

void TestFhirClient::timesOut_data() {
    QTest::addColumn<bool>("handshake"); // false: a TLS server that never answers the hello
    QTest::addColumn<int>("connectMs");
    QTest::addColumn<int>("requestMs");
    QTest::addColumn<QString>("message");

    QTest::newRow("never connects")
        << false << 300 << 20'000
        << "could not connect to the server at \"127.0.0.1\" within 0.3 seconds.";
    // Connecting ends when the request has gone out, well before the whole request's time.
    QTest::newRow("never answers")
        << true << 2'000 << 3'000 << "The server at \"127.0.0.1\" did not answer within 3 seconds.";
}

void TestFhirClient::timesOut() {
    QFETCH(bool, handshake);
    QFETCH(int, connectMs);
    QFETCH(int, requestMs);
    QFETCH(QString, message);
    FhirTestServer server;
    server.setTls(certificate("good"), key("good"), handshake);
    server.setHandler([](const FhirTestServer::Request &) {
        FhirTestServer::Answer silence;
        silence.silent = true;
        return silence;
    });
    QVERIFY(server.start());
    FhirClient client;
    client.setExtraCaFile(m_dir.filePath("ca.crt"));
    client.setTimeouts(connectMs, requestMs);
    Outcome result;
    AWAIT(client.read(server.url("/fhir/Questionnaire/pain")), result);
    QVERIFY(!result.finished);
    QVERIFY2(result.message.contains(message), qPrintable(result.message));
    QCOMPARE(server.requests().size(), handshake ? 1 : 0);
}

void TestFhirClient::refusesAnswersOverTheLimit_data() {
    QTest::addColumn<bool>("declared"); // the server says the length first
    QTest::newRow("declared length over the limit") << true;
    QTest::newRow("body without length over the limit") << false;
}

void TestFhirClient::refusesAnswersOverTheLimit() {
    QFETCH(bool, declared);
    constexpr qint64 kBodyBytes = 8 * 1024 * 1024;
    FhirTestServer server;
    server.setHandler([&](const FhirTestServer::Request &) {
        FhirTestServer::Answer answer =
            FhirTestServer::json(200, QByteArray(kBodyBytes - 2, ' ') + "{}");
        answer.withoutLength = !declared;
        return answer;
    });
    QVERIFY(server.start());
    FhirClient client;
    client.setMaxResponseBytes(1000);
    FhirReply *reply = client.read(server.url("/fhir/Questionnaire/big"));
    QSignalSpy progress(reply, &FhirReply::progress);
    Outcome result;
    AWAIT(reply, result);
    QVERIFY(!result.finished);
    QVERIFY2(result.message.contains("the 1000 bytes Brivane accepts"), qPrintable(result.message));
    if (declared)
        QVERIFY2(result.message.contains(QString::number(kBodyBytes) + " bytes"),
                 qPrintable(result.message));
    for (const QList<QVariant> &step : progress) // it stopped reading soon after the limit
        QVERIFY2(step.at(0).toLongLong() < kBodyBytes / 2, qPrintable(step.at(0).toString()));
}

void TestFhirClient::reportsWhatTheServerSaid_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("forbidden");

    const QByteArray fhir = "application/fhir+json";
    QTest::newRow("404 with diagnostics")
        << 404 << fhir
        << outcome({{"severity", "error"},
                    {"code", "not-found"},
                    {"diagnostics", "Questionnaire/pain is not known"}})
        << QStringList{"HTTP status 404", "Questionnaire/pain is not known"} << QStringList{};
    QTest::newRow("422 with details text")
        << 422 << fhir
        << outcome({{"severity", "error"},
                    {"code", "invalid"},
                    {"details", QJsonObject{{"text", "item q1: answer\nnot allowed"}}}})
        << QStringList{"HTTP status 422", "item q1: answer\\nnot allowed"} << QStringList{};
    QTest::newRow("diagnostics that echo the token")
        << 401 << fhir
        << outcome({{"severity", "error"},
                    {"code", "security"},
                    {"diagnostics", QString("Bearer %1 has expired").arg(kToken)}})
        << QStringList{"HTTP status 401", "has expired"} << QStringList{};
    QTest::newRow("long diagnostics are cut")
        << 400 << fhir
        << outcome(
               {{"severity", "error"}, {"code", "invalid"}, {"diagnostics", QString(1000, 'x')}})
        << QStringList{QString(300, 'x') + "…"} << QStringList{QString(301, 'x')};
    QTest::newRow("500 with an HTML page")
        << 500 << QByteArray("text/html")
        << QByteArray("<html><body><h1>Internal error</h1></body></html>")
        << QStringList{"HTTP status 500"} << QStringList{"<", "Internal error"};
    QTest::newRow("not JSON") << 200 << QByteArray("text/html") << QByteArray("<html></html>")
                              << QStringList{"is not JSON"} << QStringList{};
    QTest::newRow("another resource type")
        << 200 << fhir << QByteArray(R"({"resourceType":"Patient","id":"p1"})")
        << QStringList{"\"Patient\", not a Questionnaire"} << QStringList{};
}

void TestFhirClient::reportsWhatTheServerSaid() {
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, forbidden);
    FhirTestServer server;
    server.setHandler([&](const FhirTestServer::Request &) {
        FhirTestServer::Answer answer;
        answer.status = status;
        answer.headers = {{"Content-Type", contentType}};
        answer.body = body;
        return answer;
    });
    QVERIFY(server.start());
    FhirClient client;
    Outcome result;
    AWAIT(client.read(server.url("/fhir/Questionnaire/pain")), result);
    QVERIFY(!result.finished);
    QVERIFY2(result.message.contains("\"127.0.0.1\""), qPrintable(result.message));
    for (const QString &text : expected)
        QVERIFY2(result.message.contains(text), qPrintable(result.message));
    for (const QString &text : forbidden)
        QVERIFY2(!result.message.contains(text), qPrintable(result.message));
}

void TestFhirClient::cancelStopsTheRequest() {
    FhirTestServer server;
    server.setHandler([](const FhirTestServer::Request &) {
        FhirTestServer::Answer silence;
        silence.silent = true;
        return silence;
    });
    QVERIFY(server.start());
    FhirClient client;
    FhirReply *reply = client.read(server.url("/fhir/Questionnaire/pain"));
    QSignalSpy finished(reply, &FhirReply::finished);
    QSignalSpy failed(reply, &FhirReply::failed);
    QSignalSpy cancelled(reply, &FhirReply::cancelled);
    QSignalSpy received(&server, &FhirTestServer::requestReceived);
    QVERIFY(received.wait(10'000));
    QSignalSpy closed(&server, &FhirTestServer::connectionClosed);
    reply->cancel();
    reply->cancel();
    QVERIFY(cancelled.wait(5'000));
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5'000); // the connection was dropped
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.count(), 0);
    QVERIFY(reply->isDone());
}

void TestFhirClient::findsTheLatestQuestionnaire_data() {
    QTest::addColumn<QString>("canonical");
    QTest::addColumn<QList<QByteArray>>("found");
    QTest::addColumn<QString>("expectedVersion"); // empty: none is found
    QTest::addColumn<QByteArray>("expectedQuery");

    const QString url = "https://clinic.example/q/pain";
    const QByteArray urlQuery = "url=https%3A%2F%2Fclinic.example%2Fq%2Fpain";
    QTest::newRow("highest numeric version")
        << url
        << QList<QByteArray>{questionnaire("1.10"), questionnaire("1.9"), questionnaire("1.2.7")}
        << "1.10" << urlQuery;
    QTest::newRow("versions not comparable: newest")
        << url
        << QList<QByteArray>{questionnaire("spring", "2025-05-01T10:00:00Z"),
                             questionnaire("autumn", "2025-10-01T10:00:00+02:00"),
                             questionnaire("2.0", "2024-01-01T00:00:00Z")}
        << "autumn" << urlQuery;
    QTest::newRow("the version asked for")
        << url + "|1.9" << QList<QByteArray>{questionnaire("1.10"), questionnaire("1.9")} << "1.9"
        << urlQuery + "&version=1.9";
    QTest::newRow("another canonical is not taken")
        << url << QList<QByteArray>{questionnaire("4", {}, url + "-child")} << QString()
        << urlQuery;
    QTest::newRow("none") << url + "|7" << QList<QByteArray>{} << QString()
                          << urlQuery + "&version=7";
}

void TestFhirClient::findsTheLatestQuestionnaire() {
    QFETCH(QString, canonical);
    QFETCH(QList<QByteArray>, found);
    QFETCH(QString, expectedVersion);
    QFETCH(QByteArray, expectedQuery);
    FhirTestServer server;
    server.setHandler([&](const FhirTestServer::Request &) {
        return FhirTestServer::json(200, searchset(found));
    });
    QVERIFY(server.start());
    FhirClient client;
    Outcome result;
    AWAIT(client.findQuestionnaire(server.url("/fhir/"), parseCanonical(canonical)), result);
    QCOMPARE(server.requests().first().target, "/fhir/Questionnaire?" + expectedQuery);
    if (expectedVersion.isEmpty()) {
        QVERIFY(!result.finished);
        QVERIFY2(result.message.contains("has no Questionnaire \"" + canonical + "\""),
                 qPrintable(result.message));
        return;
    }
    QVERIFY2(result.finished, qPrintable(result.message));
    const QJsonObject chosen = QJsonDocument::fromJson(result.resource).object();
    QCOMPARE(chosen.value("resourceType").toString(), "Questionnaire");
    QCOMPARE(chosen.value("version").toString(), expectedVersion);
}

void TestFhirClient::createsThenUpdatesTheResponse_data() {
    QTest::addColumn<bool>("idInBody"); // else only in the Location header
    QTest::addColumn<bool>("relativeLocation");
    QTest::newRow("id from the body") << true << false;
    QTest::newRow("id from the Location header") << false << false;
    QTest::newRow("id from a relative Location header") << false << true;
}

void TestFhirClient::createsThenUpdatesTheResponse() {
    QFETCH(bool, idInBody);
    QFETCH(bool, relativeLocation);
    FhirTestServer server;
    server.setHandler([&](const FhirTestServer::Request &request) {
        QJsonObject stored = QJsonDocument::fromJson(request.body).object();
        if (request.method == "POST")
            stored.insert("id", "r-17");
        FhirTestServer::Answer answer = FhirTestServer::json(
            request.method == "POST" ? 201 : 200,
            idInBody ? QJsonDocument(stored).toJson(QJsonDocument::Compact) : QByteArray());
        const QByteArray location = "/fhir/QuestionnaireResponse/r-17/_history/1";
        if (request.method == "POST")
            answer.headers +=
                {"Location", relativeLocation
                                 ? location
                                 : server.url(QString::fromLatin1(location)).toEncoded()};
        if (!idInBody)
            answer.status = request.method == "POST" ? 201 : 200;
        return answer;
    });
    QVERIFY(server.start());
    FhirClient client;
    const QuestionnaireResponse response = someResponse();
    FhirReply *created = client.createResponse(server.url("/fhir"), response);
    Outcome result;
    AWAIT(created, result);
    QVERIFY2(result.finished, qPrintable(result.message));
    QCOMPARE(created->resourceId(), "r-17");

    FhirReply *updated =
        client.updateResponse(server.url("/fhir"), created->resourceId(), response);
    AWAIT(updated, result);
    QVERIFY2(result.finished, qPrintable(result.message));
    QCOMPARE(updated->resourceId(), "r-17");

    QCOMPARE(server.requests().size(), 2);
    const FhirTestServer::Request &post = server.requests().at(0);
    const FhirTestServer::Request &put = server.requests().at(1);
    QCOMPARE(post.method, "POST");
    QCOMPARE(post.target, "/fhir/QuestionnaireResponse");
    QCOMPARE(post.headers.value("content-type"), "application/fhir+json");
    QCOMPARE(readQuestionnaireResponse(post.body), response);
    QCOMPARE(put.method, "PUT");
    QCOMPARE(put.target, "/fhir/QuestionnaireResponse/r-17");
    QCOMPARE(put.headers.value("content-type"), "application/fhir+json");
    QCOMPARE(QJsonDocument::fromJson(put.body).object().value("id").toString(), "r-17");
    QCOMPARE(readQuestionnaireResponse(put.body), response);
}

QTEST_GUILESS_MAIN(TestFhirClient)
#include "tst_fhirclient.moc"
