// The program against a FHIR server of the test's own on 127.0.0.1 over TLS: questionnaires read
// for an export, by address and by canonical, refused certificates and server errors, answers
// sent and sent again, and the bearer token kept out of everything but the request.
#include "fhirtestserver.h"
#include "testauthority.h"
#include "testfiles.h"
#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Written to a token file readable only by its owner; when --token-file is given, the requests
// must carry this one.
constexpr char kFileToken[] = "file-token-7f3a9c";
// Given only to runs that ask for it. In the token test both runs get it, even where the file's
// token must win.
constexpr char kEnvironmentToken[] = "environment-token-52be01";

// Folds the exit code and both streams into one message; arg(run.out, run.err) fills both in one
// pass, so percent signs in output stay literal.
QString describe(const ToolRun &run) {
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3")
        .arg(run.exitCode)
        .arg(run.out, run.err);
}

// A compact OperationOutcome with one error issue whose diagnostics is `text`. The refusal tests
// expect that text in the program's error output, for example "Resource /fhir/Questionnaire/gone
// is not known".
QByteArray outcome(const QString &text) {
    return QJsonDocument(QJsonObject{{"resourceType", "OperationOutcome"},
                                     {"issue", QJsonArray{QJsonObject{{"severity", "error"},
                                                                      {"code", "not-found"},
                                                                      {"diagnostics", text}}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// init() gives each test a new in-process server, so handlers and request lists never carry over
// between tests. The program always runs as a child process while this process's event loop
// answers it.
class TestFhirServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void exportsAServersQuestionnaireAsTheFile();
    void findsTheLatestVersionByCanonical();
    void refusesWhatCannotBeRead_data();
    void refusesWhatCannotBeRead();
    void sendsOnceThenUpdates();
    void aRefusedSendLeavesTheFile();
    void sendsChosenAnswersKeepingTheIdInTheExport();
    void sendsTheTokenOnlyToTheServer_data();
    void sendsTheTokenOnlyToTheServer();

private:
    // Runs the program while this process's event loop serves the requests.
    ToolRun brivane(const QStringList &arguments, const QByteArray &environmentToken = {});
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The one path the default handler answers with the questionnaire.
    QString questionnaireUrl() const {
        return m_server->url(u"/fhir/Questionnaire/attack-follow-up"_s).toString();
    }
    // The base the program gets for --send and for canonical searches.
    QString base() const { return m_server->url(u"/fhir"_s).toString(); }

    QTemporaryDir m_dir;
    TestAuthority m_authority;
    // The form-builder questionnaire's bytes, served as is, so the server and form.json hold
    // identical content.
    QByteArray m_questionnaire;
    // Replaced in init(), which destroys the previous test's server.
    std::unique_ptr<FhirTestServer> m_server;
};

ToolRun TestFhirServer::brivane(const QStringList &arguments, const QByteArray &environmentToken) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The inherited variable is removed first, so the child sees only the token this call passes,
    // or none.
    environment.remove(QStringLiteral("BRIVANE_FHIR_TOKEN"));
    if (!environmentToken.isEmpty())
        environment.insert(QStringLiteral("BRIVANE_FHIR_TOKEN"),
                           QString::fromLatin1(environmentToken));
    // The reader's settings stay in the test's folder.
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(u"config"_s));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The spy's wait spins this process's event loop. That is required, because the server lives
    // here: a blocking waitForFinished would leave it unable to answer, and the child would wait
    // on it.
    QProcess process;
    process.setProcessEnvironment(environment);
    QSignalSpy done(&process, &QProcess::finished);
    process.start(QStringLiteral(BRIVANE_EXECUTABLE), arguments);
    ToolRun run;
    // After 120 seconds the child is killed and a default ToolRun is returned, which the callers'
    // exit-code checks reject.
    if (!done.wait(120'000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash counts as -1, so it never matches the exit codes 0 or 1 that the tests expect.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

void TestFhirServer::initTestCase() {
    QVERIFY(m_dir.isValid());
    if (!m_authority.make(m_dir.path())) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL(qPrintable(m_authority.failure()));
        QSKIP(qPrintable(m_authority.failure()));
    }
    m_questionnaire = fileContents(
        QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/form-builder-questionnaire.json"));
    QVERIFY(!m_questionnaire.isEmpty());
    // Copying the same source gives the file-read export the bytes the server serves.
    QVERIFY(QFile::copy(
        QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/form-builder-questionnaire.json"),
        path(u"form.json"_s)));
    QFile token(path(u"token"_s));
    QVERIFY(token.open(QIODevice::WriteOnly));
    token.write(QByteArray(kFileToken) + '\n');
    token.close();
    // Owner read and write only, the permissions the program accepts for a token file.
    QVERIFY(token.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
}

void TestFhirServer::init() {
    m_server = std::make_unique<FhirTestServer>();
    // TLS with a certificate from the test authority, so --ca-file decides whether the connection
    // is trusted.
    m_server->setTls(m_authority.serverCertificate(), m_authority.serverKey());
    QVERIFY(m_server->start());
    // Set after start; the handler serves the questionnaire at one path and answers every other
    // target with a 404 OperationOutcome that names it.
    m_server->setHandler([this](const FhirTestServer::Request &request) {
        if (request.target == "/fhir/Questionnaire/attack-follow-up")
            return FhirTestServer::json(200, m_questionnaire);
        return FhirTestServer::json(
            404, outcome(u"Resource %1 is not known"_s.arg(QString::fromLatin1(request.target))));
    });
}

// Read by its address, the questionnaire gives the export its file gives; only where it came
// from differs.
void TestFhirServer::exportsAServersQuestionnaireAsTheFile() {
    // Each suffix is exported both from the server and from the file, and each pair is compared.
    for (const QString &suffix : {u".json"_s, u".fhir.json"_s}) {
        const QString fromServer = path(u"server"_s + suffix);
        const QString fromFile = path(u"file"_s + suffix);
        ToolRun run = brivane({u"--questionnaire"_s, questionnaireUrl(), u"--ca-file"_s,
                               m_authority.authorityFile(), u"--questions"_s, u"all"_s,
                               u"--export"_s, fromServer});
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        // What is left out is reported as for the file.
        QVERIFY2(run.err.contains(u"3 items of the questionnaire are not shown"_s),
                 qPrintable(run.err));
        run = brivane({u"--questionnaire"_s, path(u"form.json"_s), u"--questions"_s, u"all"_s,
                       u"--export"_s, fromFile});
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QString server = QString::fromUtf8(fileContents(fromServer));
        QString file = QString::fromUtf8(fileContents(fromFile));
        // Each source's own address is replaced with the same placeholder, so only where the
        // questionnaire came from may differ.
        server.replace(questionnaireUrl(), u"SOURCE"_s);
        file.replace(QFileInfo(path(u"form.json"_s)).absoluteFilePath(), u"SOURCE"_s);
        // The size check keeps two empty exports from comparing equal.
        QVERIFY(file.size() > 200);
        QCOMPARE(server, file);
    }
}

void TestFhirServer::findsTheLatestVersionByCanonical() {
    // Each entry is the questionnaire with its own version, id and title, wrapped as a Bundle
    // entry.
    const auto version = [this](const QString &number, const QString &title) {
        QJsonObject resource = QJsonDocument::fromJson(m_questionnaire).object();
        resource.insert("version", number);
        resource.insert("id", u"q-"_s + number);
        resource.insert("title", title);
        return QJsonObject{{"resource", resource}};
    };
    // The entries are in the order 1.9, 1.10, 1.2. Taking the first entry, or comparing versions
    // as text, gives "Old"; only a numeric comparison gives 1.10, "Latest".
    const QByteArray bundle =
        QJsonDocument(
            QJsonObject{
                {"resourceType", "Bundle"},
                {"type", "searchset"},
                {"entry", QJsonArray{version(u"1.9"_s, u"Old"_s), version(u"1.10"_s, u"Latest"_s),
                                     version(u"1.2"_s, u"Older"_s)}},
            })
            .toJson(QJsonDocument::Compact);
    // Any request gets the bundle, so the single-request check below is what shows that the
    // program searched only once.
    m_server->setHandler(
        [bundle](const FhirTestServer::Request &) { return FhirTestServer::json(200, bundle); });
    const QString exported = path(u"canonical.json"_s);
    const ToolRun run =
        brivane({u"--questionnaire"_s, base(), u"--canonical"_s,
                 u"http://example.org/fhir/Questionnaire/attack-follow-up"_s, u"--ca-file"_s,
                 m_authority.authorityFile(), u"--questions"_s, u"all"_s, u"--export"_s, exported});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(m_server->requests().size(), 1);
    // The canonical travels percent-encoded in the url= parameter of a Questionnaire search.
    QVERIFY2(m_server->requests().first().target.startsWith(
                 "/fhir/Questionnaire?url=http%3A%2F%2Fexample.org%2Ffhir%2FQuestionnaire%2Fattack-"
                 "follow-up"),
             m_server->requests().first().target.constData());
    const QString section = QString::fromUtf8(fileContents(exported));
    QVERIFY2(section.contains(u"Latest"_s) && !section.contains(u"Older"_s), qPrintable(section));
}

void TestFhirServer::refusesWhatCannotBeRead_data() {
    QTest::addColumn<QString>("url");
    // false leaves out --ca-file, so the server's certificate must chain to an authority the
    // system knows.
    QTest::addColumn<bool>("withAuthority");
    QTest::addColumn<QString>("reason");
    QTest::addRow("an authority the system does not know")
        << u"/fhir/Questionnaire/attack-follow-up"_s << false
        << u"Brivane refused the connection to"_s;
    QTest::addRow("not found, with the server's words")
        << u"/fhir/Questionnaire/gone"_s << true
        << u"HTTP status 404: Resource /fhir/Questionnaire/gone is not known"_s;
}

void TestFhirServer::refusesWhatCannotBeRead() {
    QFETCH(QString, url);
    QFETCH(bool, withAuthority);
    QFETCH(QString, reason);
    // Must not exist after a refusal: nothing is exported when reading fails.
    const QString exported = path(u"refused.json"_s);
    QStringList arguments{u"--questionnaire"_s, m_server->url(url).toString(), u"--export"_s,
                          exported};
    if (withAuthority)
        arguments << u"--ca-file"_s << m_authority.authorityFile();
    const ToolRun run = brivane(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY(!QFile::exists(exported));
}

void TestFhirServer::sendsOnceThenUpdates() {
    // A POST creates resp-41 with 201, a PUT to that id answers 200, and anything else gets 400,
    // so a wrong method or id fails the send.
    m_server->setHandler([](const FhirTestServer::Request &request) {
        QJsonObject resource = QJsonDocument::fromJson(request.body).object();
        if (request.method == "POST" && request.target == "/fhir/QuestionnaireResponse") {
            resource.insert("id", "resp-41");
            return FhirTestServer::json(201, QJsonDocument(resource).toJson());
        }
        if (request.method == "PUT" && request.target == "/fhir/QuestionnaireResponse/resp-41")
            return FhirTestServer::json(200, QJsonDocument(resource).toJson());
        return FhirTestServer::json(400, outcome(u"unexpected request"_s));
    });
    const QString response = path(u"send.response.json"_s);
    // This run exports the chosen answers without sending, so it makes no request; the count of 2
    // below relies on that.
    ToolRun run = brivane({u"--questionnaire"_s, path(u"form.json"_s), u"--questions"_s, u"all"_s,
                           u"--choose"_s, u"2=1,5=4"_s, u"--export"_s, response});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const QStringList send{u"--questionnaire"_s, path(u"form.json"_s),
                           u"--questions"_s,     u"all"_s,
                           u"--answers"_s,       response,
                           u"--send"_s,          base(),
                           u"--ca-file"_s,       m_authority.authorityFile()};
    // The file has no id at first, so the first send is a POST; the id it returns is written back,
    // so the second send is a PUT.
    for (const char *method : {"POST", "PUT"}) {
        run = brivane(send);
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QCOMPARE(run.out, u"sent to 127.0.0.1 as QuestionnaireResponse/resp-41\n"_s);
        QCOMPARE(m_server->requests().last().method, QByteArray(method));
        const QJsonObject written = QJsonDocument::fromJson(fileContents(response)).object();
        QCOMPARE(written.value("id").toString(), u"resp-41"_s);
        // The export records the server's base beside the id.
        QVERIFY2(fileContents(response).contains(base().toUtf8()),
                 fileContents(response).constData());
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(response).constData(), &status), 0);
        // The rewritten answers file stays readable only by its owner.
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
    }
    QCOMPARE(m_server->requests().size(), 2);
    // The answers went out both times.
    for (const FhirTestServer::Request &request : m_server->requests())
        QVERIFY2(request.body.contains("\"code\""), request.body.constData());
}

void TestFhirServer::aRefusedSendLeavesTheFile() {
    // Every request is refused with 422 and a diagnostic that the program must repeat.
    m_server->setHandler([](const FhirTestServer::Request &) {
        return FhirTestServer::json(422, outcome(u"The subject is required here"_s));
    });
    const QString response = path(u"refused.response.json"_s);
    ToolRun run = brivane({u"--questionnaire"_s, path(u"form.json"_s), u"--questions"_s, u"all"_s,
                           u"--choose"_s, u"2=1"_s, u"--export"_s, response});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const QByteArray before = fileContents(response);
    run = brivane({u"--questionnaire"_s, path(u"form.json"_s), u"--questions"_s, u"all"_s,
                   u"--answers"_s, response, u"--send"_s, base(), u"--ca-file"_s,
                   m_authority.authorityFile()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(u"The subject is required here"_s), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    // Byte for byte unchanged, so a refused send writes nothing back.
    QCOMPARE(fileContents(response), before);
}

// Without a file of answers, the export keeps the id for the next send.
void TestFhirServer::sendsChosenAnswersKeepingTheIdInTheExport() {
    // A 201 with an empty body whose only id is in the Location header, for example
    // .../QuestionnaireResponse/new-9/_history/1, from which the program must take new-9.
    m_server->setHandler([this](const FhirTestServer::Request &) {
        FhirTestServer::Answer answer = FhirTestServer::json(201, {});
        answer.headers << qMakePair(
            QByteArray("Location"),
            (base() + u"/QuestionnaireResponse/new-9/_history/1"_s).toUtf8());
        return answer;
    });
    const QString response = path(u"chosen.response.json"_s);
    const ToolRun run =
        brivane({u"--questionnaire"_s, path(u"form.json"_s), u"--questions"_s, u"all"_s,
                 u"--choose"_s, u"2=1"_s, u"--send"_s, base(), u"--ca-file"_s,
                 m_authority.authorityFile(), u"--export"_s, response});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.out, u"sent to 127.0.0.1 as QuestionnaireResponse/new-9\n"_s);
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(QJsonDocument::fromJson(fileContents(response)).object().value("id").toString(),
             u"new-9"_s);
}

void TestFhirServer::sendsTheTokenOnlyToTheServer_data() {
    QTest::addColumn<bool>("fromFile");
    QTest::addRow("--token-file, over the environment's") << true;
    QTest::addRow("BRIVANE_FHIR_TOKEN") << false;
}

void TestFhirServer::sendsTheTokenOnlyToTheServer() {
    QFETCH(bool, fromFile);
    // GETs receive the questionnaire and anything else is created as t1, enough for one read and
    // one send.
    m_server->setHandler([this](const FhirTestServer::Request &request) {
        if (request.method == "GET")
            return FhirTestServer::json(200, m_questionnaire);
        return FhirTestServer::json(201, R"({"resourceType":"QuestionnaireResponse","id":"t1"})");
    });
    QStringList client{u"--ca-file"_s, m_authority.authorityFile()};
    if (fromFile)
        client << u"--token-file"_s << path(u"token"_s);
    // Both runs also get the environment token, so the file row shows that --token-file takes
    // precedence.
    const QByteArray expected = fromFile ? kFileToken : kEnvironmentToken;
    const QString response = path(u"token.response.json"_s);
    const QString section = path(u"token.json"_s);
    ToolRun read = brivane(QStringList{u"--questionnaire"_s, questionnaireUrl(), u"--export"_s,
                                       section, u"--questions"_s, u"all"_s} +
                               client,
                           kEnvironmentToken);
    QVERIFY2(read.exitCode == 0, qPrintable(describe(read)));
    ToolRun sent = brivane(QStringList{u"--questionnaire"_s, questionnaireUrl(), u"--choose"_s,
                                       u"2=1"_s, u"--send"_s, base(), u"--export"_s, response,
                                       u"--questions"_s, u"all"_s} +
                               client,
                           kEnvironmentToken);
    QVERIFY2(sent.exitCode == 0, qPrintable(describe(sent)));
    // Three requests: the read's GET, then the send's GET of the questionnaire and its POST; each
    // must carry the expected token.
    QCOMPARE(m_server->requests().size(), 3);
    for (const FhirTestServer::Request &request : m_server->requests())
        QCOMPARE(request.headers.value("authorization"), "Bearer " + expected);
    // Neither token, not even the one that was not used, may appear in any output or in the two
    // files written.
    for (const char *token : {kFileToken, kEnvironmentToken}) {
        for (const ToolRun &run : {read, sent})
            QVERIFY(!run.out.contains(QLatin1String(token)) &&
                    !run.err.contains(QLatin1String(token)));
        for (const QString &file : {response, section})
            QVERIFY(!fileContents(file).contains(token));
    }
}

QTEST_GUILESS_MAIN(TestFhirServer)
#include "tst_fhirserver.moc"
