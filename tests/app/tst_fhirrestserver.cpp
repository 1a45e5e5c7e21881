// Brivane against a real FHIR REST server (the npm FHIR router with its in-memory repository, run
// by node on 127.0.0.1), over https with a throwaway authority and over plain http: questionnaires
// read by id and found by canonical URL, the section they make beside the file and the database,
// answers sent once and then updated, and every refusal a clinic's network can cause. The bearer
// token the server requires must reach it, and nothing else.
#include "apptest.h"
#include "fhirclient.h"
#include "fhirreply.h"
#include "nodefhirserver.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "questionnairedownload.h"
#include "responserecorder.h"
#include "statusline.h"
#include "tcprelay.h"
#include "testauthority.h"
#include "testfiles.h"
#include "tfbrivane.h"
#include "toolrun.h"
#include "windowanswers.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The bearer token every run made through brivane() receives in BRIVANE_FHIR_TOKEN, and the one
// written to open-token. The last test searches every output and every file under the temporary
// folder for this exact string, so it must not occur in anything else the tests produce.
constexpr char kToken[] = "clinic-token-8d41f07e";
// The canonical URL the form-builder questionnaire carries. initTestCase checks the file against
// it, so the three versions the test makes are all searched under this one value.
constexpr char kFormCanonical[] = "http://example.org/fhir/Questionnaire/attack-follow-up";

// Returns true only if the file opened and at least one byte was written; the && skips the write
// when open fails. WriteOnly on a QFile truncates, so an earlier file of the same name is
// replaced, not appended to.
bool writeJson(const QString &path, const QJsonObject &object) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

// Puts a run's exit code and both streams into one message for QVERIFY2. Passing out and err to a
// single arg() fills %2 and %3 in one pass, so a percent sign inside the program's output is not
// taken as a placeholder.
QString describe(const ToolRun &run) {
    return u"exit %1\nstdout: %2\nstderr: %3"_s.arg(run.exitCode).arg(run.out, run.err);
}

// A JSON export without the key that names where the section came from.
QJsonObject withoutSource(const QString &path) {
    // A missing or malformed export gives a null document and so an empty object. Comparing
    // sections then compares empty objects, which is why the caller checks the first section for
    // content.
    QJsonObject section = QJsonDocument::fromJson(fileContents(path)).object();
    // The value under "Source" differs between a server address, a file path and a database;
    // without it, the same questions give the same object.
    section.remove(u"Source"_s);
    return section;
}

} // namespace

// The slots run in declared order and share the servers that initTestCase starts once. Their
// request logs grow over the whole case, so tests read the last entry or compare a size taken
// before the run. m_runs also accumulates, and the final slot depends on every earlier run having
// been recorded.
class TestFhirRestServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsQuestionnaires_data();
    void readsQuestionnaires();
    void showsWhatTheFileAndTheDatabaseShow_data();
    void showsWhatTheFileAndTheDatabaseShow();
    void refusesWhatCannotBeRead_data();
    void refusesWhatCannotBeRead();
    void refusesPlainHttpToAnotherAddressBeforeConnecting();
    void refusesAnswersTheNetworkBreaks_data();
    void refusesAnswersTheNetworkBreaks();
    void sendsOnceThenUpdates();
    void windowSendsThroughAnOutage();
    void theTokenIsNowhereButInTheRequests();

private:
    // Every file the tests make, the fake home included, lies under m_dir, which the final token
    // scan walks.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    ToolRun brivane(const QStringList &arguments);
    // The server's QuestionnaireResponses answering `questionnaire` (url|version), by its search.
    QJsonArray responsesOnServer(const NodeFhirServer &server, const QString &questionnaire);

    // Also holds the program's home, config and data folders, the servers' folders and every
    // export.
    QTemporaryDir m_dir;
    // Issues the certificates of both https servers; its authority file is what the tests pass as
    // --ca-file.
    TestAuthority m_authority;
    // Its own folder keeps its files apart from m_authority's; its authority file is passed to
    // show that a --ca-file the server's certificate does not chain to is refused.
    TestAuthority m_stranger; // an authority nobody here trusts
    NodeFhirServer m_https;   // requires the token
    NodeFhirServer m_otherHost;
    NodeFhirServer m_http; // plain http, no token
    // The exported bank's url and version joined by '|', the value a sent QuestionnaireResponse
    // must name as its questionnaire.
    QString m_bankCanonical;
    // Every run of the program the tests make, in order. theTokenIsNowhereButInTheRequests reads
    // them all and expects at least 10.
    QList<ToolRun> m_runs;
};

// Starts the program with the token in its environment and HOME, XDG_CONFIG_HOME and XDG_DATA_HOME
// inside the temporary folder. Settings and drafts therefore land where the final scan looks, and
// never in the real home. The offscreen platform lets it run without a display.
ToolRun TestFhirRestServer::brivane(const QStringList &arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"BRIVANE_FHIR_TOKEN"_s, QString::fromLatin1(kToken));
    environment.insert(u"HOME"_s, path(u"home"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, path(u"home/config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, path(u"home/data"_s));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    const ToolRun run = runTool(QStringLiteral(BRIVANE_EXECUTABLE), arguments, environment);
    // Recorded before returning, so a run whose checks then fail is still part of the final token
    // scan.
    m_runs << run;
    return run;
}

// Asks the server directly through Qt's network stack rather than through the program, so what is
// counted is what the server stores. Any failure (a timeout, or an answer that is not a Bundle)
// yields an empty array, which the callers' size checks then reject.
QJsonArray TestFhirRestServer::responsesOnServer(const NodeFhirServer &server,
                                                 const QString &questionnaire) {
    QUrl url = server.base();
    // Appended to the base path: a base ending in /fhir gives /fhir/QuestionnaireResponse.
    url.setPath(url.path() + u"/QuestionnaireResponse"_s);
    url.setQuery(u"questionnaire="_s + QString::fromLatin1(QUrl::toPercentEncoding(questionnaire)),
                 QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", QByteArray("Bearer ") + kToken);
    // The default CA set plus the test authority, so the https server's certificate verifies
    // without changing what the system trusts.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(m_authority.authorityFile());
    request.setSslConfiguration(tls);
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(request);
    // The spy's wait runs an event loop, which the reply needs in order to make progress.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(30'000))
        return {};
    const QJsonObject bundle = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    if (bundle.value(u"resourceType"_s).toString() != u"Bundle"_s)
        return {};
    QJsonArray resources;
    // A searchset Bundle lists its matches under entry[].resource; a Bundle with no entries gives
    // an empty array.
    for (const QJsonValue &entry : bundle.value(u"entry"_s).toArray())
        resources << entry.toObject().value(u"resource"_s);
    return resources;
}

// The steps run in a fixed order: certificates first, then the bank database and its Questionnaire
// export, then the three form versions. The servers start only after that, because each is loaded
// at start with every file in `load`. The loosely permitted token file comes last.
void TestFhirRestServer::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(u"stranger"_s));
    // When certificates cannot be made, a CI run fails here while a local run skips the whole
    // case; the same rule guards the servers below.
    if (!m_authority.make(m_dir.path()) ||
        !m_authority.issue(u"otherhost"_s, u"DNS:other.example"_s) ||
        !m_stranger.make(path(u"stranger"_s))) {
        if (qEnvironmentVariable("CI") == "true"_L1)
            QFAIL(qPrintable(m_authority.failure() + m_stranger.failure()));
        QSKIP(qPrintable(m_authority.failure() + m_stranger.failure()));
    }

    // The compiled-in questions as the database holds them and as a Questionnaire.
    const QString database = u"sqlite:"_s + path(u"bank.db"_s);
    // Creates the database holding the compiled-in questions, then exports it. The export is both
    // a file source and a resource the servers load, so every later comparison starts from the
    // same questions.
    ToolRun run = runTool(QStringLiteral(BRIVANE_DB_EXECUTABLE), {u"init"_s, database});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    run = runTool(QStringLiteral(BRIVANE_DB_EXECUTABLE),
                  {u"export-fhir"_s, database, path(u"bank.fhir.json"_s)});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const QJsonObject bank =
        QJsonDocument::fromJson(fileContents(path(u"bank.fhir.json"_s))).object();
    // For example, a url U and a version V give "U|V", the form a QuestionnaireResponse uses to
    // name its questionnaire.
    m_bankCanonical = bank.value(u"url"_s).toString() + u'|' + bank.value(u"version"_s).toString();

    // Three versions of one form under one canonical URL, each with a title of its own.
    const QJsonObject form =
        QJsonDocument::fromJson(
            fileContents(
                QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/form-builder-questionnaire.json")))
            .object();
    QCOMPARE(form.value(u"url"_s).toString(), QString::fromLatin1(kFormCanonical));
    // Maps the id each server gives a resource to the file it is loaded from: /Questionnaire/bank
    // and /Questionnaire/form-19 below are these keys.
    QMap<QString, QString> load{{u"bank"_s, path(u"bank.fhir.json"_s)}};
    // The versions are deliberately out of order. The latest is 1.10 only when parts are compared
    // as numbers. As text, 1.9 > 1.2 > 1.10, and 1.9 is also the last one added, so taking the
    // first, the last or the largest string all pick the wrong form.
    for (const QString &version : {u"1.2"_s, u"1.10"_s, u"1.9"_s}) {
        QJsonObject copy = form;
        copy.insert(u"version"_s, version);
        copy.insert(u"title"_s, u"Attack follow-up, version "_s + version);
        const QString file = path(u"form-"_s + version + u".json"_s);
        QVERIFY(writeJson(file, copy));
        // The copy is needed because remove() changes the string in place; "1.10" becomes the id
        // form-110 and "1.9" becomes form-19.
        load.insert(u"form-"_s + QString(version).remove(u'.'), file);
    }

    QVERIFY(QDir(m_dir.path()).mkpath(u"https"_s));
    QVERIFY(QDir(m_dir.path()).mkpath(u"otherhost"_s));
    QVERIFY(QDir(m_dir.path()).mkpath(u"http"_s));
    QVERIFY(QDir(m_dir.path()).mkpath(u"home"_s));
    // Both https servers get a certificate, a key and the token; the http server gets empty values
    // for all three. Because of &&, a server that fails to start leaves the later ones unstarted,
    // and the combined failure text says which.
    const bool started = m_https.start(path(u"https"_s), {m_authority.certificateFile(),
                                                          m_authority.keyFile(), load, kToken}) &&
                         m_otherHost.start(path(u"otherhost"_s),
                                           {m_authority.certificateFile(u"otherhost"_s),
                                            m_authority.keyFile(u"otherhost"_s), load, kToken}) &&
                         m_http.start(path(u"http"_s), {{}, {}, load, {}});
    if (!started) {
        const QString failure = m_https.failure() + m_otherHost.failure() + m_http.failure();
        if (qEnvironmentVariable("CI") == "true"_L1)
            QFAIL(qPrintable(failure));
        QSKIP(qPrintable(failure));
    }

    // Holds the real token but is readable by group and others, for the refusal row "a token file
    // others may read". The final scan skips only this file.
    QFile open(path(u"open-token"_s));
    QVERIFY(open.open(QIODevice::WriteOnly));
    open.write(QByteArray(kToken) + '\n');
    open.close();
    QVERIFY(open.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                QFile::ReadOther));
}

void TestFhirRestServer::readsQuestionnaires_data() {
    // The three rows cover reading by id, by canonical with a version, and by canonical alone,
    // where the latest version must win.
    QTest::addColumn<QString>("where");     // below the base address
    QTest::addColumn<QString>("canonical"); // empty: `where` is the questionnaire's address
    QTest::addColumn<QString>("title");
    // The title names 1.9, which is also the version that a text comparison would wrongly take as
    // the latest in the third row.
    QTest::addRow("by id") << u"/Questionnaire/form-19"_s << QString() << u"version 1.9"_s;
    // A canonical with |1.2 asks for that exact version, not the latest.
    QTest::addRow("by canonical URL and version")
        << QString() << kFormCanonical + u"|1.2"_s << u"version 1.2"_s;
    QTest::addRow("by canonical URL: the latest of three versions")
        << QString() << QString::fromLatin1(kFormCanonical) << u"version 1.10"_s;
}

void TestFhirRestServer::readsQuestionnaires() {
    QFETCH(QString, where);
    QFETCH(QString, canonical);
    QFETCH(QString, title);
    const QString exported = path(u"read.json"_s);
    // Without this, an export left by an earlier row could satisfy the checks even if this run
    // wrote nothing.
    QFile::remove(exported);
    QStringList arguments{u"--questionnaire"_s, m_https.base().toString() + where,
                          u"--ca-file"_s,       m_authority.authorityFile(),
                          u"--questions"_s,     u"all"_s,
                          u"--export"_s,        exported};
    // In canonical rows `where` is empty, so the address is the bare base and --canonical does the
    // finding.
    if (!canonical.isEmpty())
        arguments << u"--canonical"_s << canonical;
    const ToolRun run = brivane(arguments);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const QString section = QString::fromUtf8(fileContents(exported));
    QVERIFY2(section.contains(u"Attack follow-up, "_s + title), qPrintable(section));
    // Exactly one version title, so the export is a single questionnaire and not several matches
    // together.
    QCOMPARE(section.count(u"Attack follow-up, version"_s), 1);
    // One request, with the token, and a search only when asked to find.
    const QString request = m_https.requests().constLast();
    QVERIFY2(request.startsWith(canonical.isEmpty() ? u"GET /fhir/Questionnaire/form-19 "_s
                                                    : u"GET /fhir/Questionnaire?url="_s),
             qPrintable(request));
    // The server's log marks a request that carried the token it expects with token=right at the
    // end of the entry.
    QVERIFY2(request.endsWith(u"token=right"_s), qPrintable(request));
}

void TestFhirRestServer::showsWhatTheFileAndTheDatabaseShow_data() {
    QTest::addColumn<QStringList>("shown");
    // An empty list leaves the program's default choice of questions and roles.
    QTest::addRow("the default section") << QStringList();
    QTest::addRow("every question, the patient's comments")
        << QStringList{u"--questions"_s, u"all"_s, u"--roles"_s, u"2"_s};
}

// The questionnaire the server holds gives the section its file and the database it was exported
// from give; over https and over plain http alike.
void TestFhirRestServer::showsWhatTheFileAndTheDatabaseShow() {
    // Four sources must export the same section: the https server, the plain http server, the
    // exported file, and the database that file came from.
    QFETCH(QStringList, shown);
    const QList<QStringList> sources{
        {u"--questionnaire"_s, m_https.base().toString() + u"/Questionnaire/bank"_s, u"--ca-file"_s,
         m_authority.authorityFile()},
        {u"--questionnaire"_s, m_http.base().toString() + u"/Questionnaire/bank"_s},
        {u"--questionnaire"_s, path(u"bank.fhir.json"_s)},
        {u"--database"_s, u"sqlite:"_s + path(u"bank.db"_s)},
    };
    QList<QJsonObject> sections;
    for (const QStringList &source : sources) {
        const QString exported = path(u"same.json"_s);
        // Removed before each run so that a source which writes nothing cannot inherit the
        // previous source's export.
        QFile::remove(exported);
        const ToolRun run = brivane(source + shown + QStringList{u"--export"_s, exported});
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        sections << withoutSource(exported);
    }
    // Guards against four empty objects comparing equal; "duration" must appear, so the section
    // has real content.
    QVERIFY(!sections[0].isEmpty());
    QVERIFY(QJsonDocument(sections[0]).toJson().contains("duration"));
    // Each source is compared with the first; the message names the source that differs.
    for (qsizetype i = 1; i < sections.size(); ++i)
        QVERIFY2(sections[i] == sections[0], qPrintable(sources[i].join(u' ')));
}

void TestFhirRestServer::refusesWhatCannotBeRead_data() {
    // "https" selects m_https and any other value m_otherHost. The first element of `arguments` is
    // the path added to the server's base, and the rest are extra flags.
    QTest::addColumn<QString>("server"); // https, otherhost
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    const QString ca = m_authority.authorityFile();
    QTest::addRow("not found: the server's OperationOutcome")
        << u"https"_s << QStringList{u"/Questionnaire/absent"_s, u"--ca-file"_s, ca}
        << u"answered with HTTP status 404: Not found"_s;
    // An empty path makes the address the bare base; version 7 matches none of 1.2, 1.9 or 1.10.
    QTest::addRow("no questionnaire with that canonical URL")
        << u"https"_s
        << QStringList{QString(), u"--canonical"_s, kFormCanonical + u"|7"_s, u"--ca-file"_s, ca}
        << u"has no Questionnaire"_s;
    // Without --ca-file only the system's authorities apply, and the test authority is not among
    // them.
    QTest::addRow("the system's authorities only")
        << u"https"_s << QStringList{u"/Questionnaire/bank"_s}
        << u"authority this computer does not trust"_s;
    QTest::addRow("another authority")
        << u"https"_s
        << QStringList{u"/Questionnaire/bank"_s, u"--ca-file"_s, m_stranger.authorityFile()}
        << u"authority this computer does not trust"_s;
    QTest::addRow("a certificate for another host")
        << u"otherhost"_s << QStringList{u"/Questionnaire/bank"_s, u"--ca-file"_s, ca}
        << u"made for another host name"_s;
    // Everything else in this row is valid, so the refusal can only come from the token file's
    // permissions.
    QTest::addRow("a token file others may read")
        << u"https"_s
        << QStringList{u"/Questionnaire/bank"_s, u"--ca-file"_s, ca, u"--token-file"_s,
                       path(u"open-token"_s)}
        << u"may be read or changed by others than its owner"_s;
}

void TestFhirRestServer::refusesWhatCannotBeRead() {
    QFETCH(QString, server);
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    const NodeFhirServer &target = server == u"https"_s ? m_https : m_otherHost;
    // The log size is taken before the run, because the log holds every earlier test's requests
    // too.
    const qsizetype before = target.requests().size();
    const QString exported = path(u"refused.json"_s);
    // takeFirst removes the path, so only the extra flags remain to be appended after the fixed
    // ones.
    const QString address = target.base().toString() + arguments.takeFirst();
    const ToolRun run =
        brivane(QStringList{u"--questionnaire"_s, address, u"--export"_s, exported} + arguments);
    // Exit code 1 marks a failure while reading; refusals made while the arguments are checked
    // exit with 2, as the next test expects.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY(!QFile::exists(exported));
    // A refused certificate or token file: nothing reached the server.
    if (!reason.contains(u"404"_s) && !reason.contains(u"no Questionnaire"_s))
        QCOMPARE(target.requests().size(), before);
}

// Plain http goes only to this computer. Tried in a network namespace of its own, so that a
// client that did try would reach no one: it must refuse before connecting, saying why.
void TestFhirRestServer::refusesPlainHttpToAnotherAddressBeforeConnecting() {
    // Tries a network namespace first as is, then with -r, which maps the current user to root in
    // a new user namespace and so works without privileges. The probe runs `true` inside it, and
    // the first form that exits 0 is kept.
    QStringList isolate;
    for (const QStringList &candidate :
         {QStringList{u"unshare"_s, u"-n"_s}, QStringList{u"unshare"_s, u"-rn"_s}}) {
        if (runTool(QStandardPaths::findExecutable(u"unshare"_s),
                    candidate.mid(1) + QStringList{u"true"_s})
                .exitCode == 0) {
            isolate = candidate;
            break;
        }
    }
    if (isolate.isEmpty()) {
        if (qEnvironmentVariable("CI") == "true"_L1)
            QFAIL("no network namespace can be made here (unshare -n, unshare -rn)");
        QSKIP("no network namespace can be made here (unshare -n, unshare -rn)");
    }
    const QString exported = path(u"plain.json"_s);
    // The same setup as brivane(), without XDG_DATA_HOME, built here because the program runs
    // under unshare.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"BRIVANE_FHIR_TOKEN"_s, QString::fromLatin1(kToken));
    environment.insert(u"HOME"_s, path(u"home"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, path(u"home/config"_s));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    for (const QString &address :
         {u"http://192.0.2.1/fhir/Questionnaire/bank"_s, u"http://192.0.2.1:8080/fhir"_s}) {
        // unshare's own flags come first, then the program and its arguments, all run inside the
        // isolated namespace.
        QStringList arguments = isolate.mid(1);
        arguments << QStringLiteral(BRIVANE_EXECUTABLE) << u"--questionnaire"_s << address;
        if (address.endsWith(u"/fhir"_s))
            arguments << u"--canonical"_s << QString::fromLatin1(kFormCanonical);
        arguments << u"--export"_s << exported;
        const ToolRun run =
            runTool(QStandardPaths::findExecutable(isolate.first()), arguments, environment);
        // Added by hand because these runs do not go through brivane().
        m_runs << run;
        // Refused as an argument, before anything is read.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(u"plain http goes only to this computer"_s), qPrintable(run.err));
        QVERIFY(!QFile::exists(exported));
    }
}

// Each row puts a relay, in a given mode, between the client and the http server and expects one
// message. The mode travels as an int because the enum is not registered as a column type.
void TestFhirRestServer::refusesAnswersTheNetworkBreaks_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("answerBytes");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QString>("reason");
    // Hold accepts the request and never answers, so only the 3-second limit on the whole request
    // can end the wait.
    QTest::addRow("a server that never answers")
        << int(TcpRelay::Mode::Hold) << qint64(0) << FhirClient::kDefaultMaxResponseBytes
        << u"did not answer within 3 seconds"_s;
    // The 2000 goes to setMode with CutAnswer, the only row where it is not zero.
    QTest::addRow("a server that stops in the middle of its answer")
        << int(TcpRelay::Mode::CutAnswer) << qint64(2000) << FhirClient::kDefaultMaxResponseBytes
        << u"stopped in the middle of its answer"_s;
    // With forwarding intact, the bank's answer is larger than 4096 bytes, so only the size limit
    // can refuse it.
    QTest::addRow("an answer over the limit")
        << int(TcpRelay::Mode::Forward) << qint64(0) << qint64(4096)
        << u"more than the 4096 bytes Brivane accepts"_s;
}

// Through a relay in front of the plain http server, the client itself with short limits.
void TestFhirRestServer::refusesAnswersTheNetworkBreaks() {
    QFETCH(int, mode);
    QFETCH(qint64, answerBytes);
    QFETCH(qint64, maxBytes);
    QFETCH(QString, reason);
    // The relay forwards to the plain http server, whose port comes from m_http.
    TcpRelay relay(m_http.port());
    relay.setMode(TcpRelay::Mode(mode), answerBytes);
    QVERIFY(relay.start());
    FhirClient client;
    // Connecting ends when the request has gone out: a server that takes it and never answers
    // runs into the whole request's time-out.
    client.setTimeouts(2'000, 3'000);
    client.setMaxResponseBytes(maxBytes);
    FhirReply *reply = client.read(m_http.base(u"127.0.0.1"_s, relay.serverPort()).toString() +
                                   u"/Questionnaire/bank"_s);
    QSignalSpy failed(reply, &FhirReply::failed);
    QSignalSpy finished(reply, &FhirReply::finished);
    QVERIFY(failed.wait(30'000));
    // failed and finished must be exclusive: a reply that fails never also reports success.
    QCOMPARE(finished.size(), 0);
    const QString message = failed.first().at(0).toString();
    QVERIFY2(message.contains(reason), qPrintable(message));
    // Exactly one connection: the client does not retry after any of the three failures.
    QCOMPARE(relay.connectionCount(), 1);
}

// The first send creates the response on the server, the next updates it: the server's own
// search finds exactly one, at its second version.
void TestFhirRestServer::sendsOnceThenUpdates() {
    const QString response = path(u"visit.response.json"_s);
    const QString base = m_https.base().toString();
    const QStringList source{u"--questionnaire"_s, base + u"/Questionnaire/bank"_s, u"--ca-file"_s,
                             m_authority.authorityFile()};
    // The first run answers two questions, sends, and exports the response; the export is where
    // the server's id is kept for the second run.
    ToolRun run = brivane(source + QStringList{u"--choose"_s, u"10=13,11=15"_s, u"--send"_s, base,
                                               u"--export"_s, response});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // The id is read from the export the first send wrote, then checked against what the program
    // prints.
    const QString id = QJsonDocument::fromJson(fileContents(response)).object()[u"id"_s].toString();
    QVERIFY(!id.isEmpty());
    QCOMPARE(run.out, u"sent to 127.0.0.1 as QuestionnaireResponse/%1\n"_s.arg(id));
    // Given the same answers file, the program must update the resource; the last logged request
    // must be a PUT to that id, not another POST.
    run = brivane(source + QStringList{u"--answers"_s, response, u"--send"_s, base});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.out, u"sent to 127.0.0.1 as QuestionnaireResponse/%1\n"_s.arg(id));
    QVERIFY2(m_https.requests().constLast().startsWith(u"PUT /fhir/QuestionnaireResponse/"_s + id),
             qPrintable(m_https.requests().constLast()));

    // The server's own search must find one response, so the second send did not create another
    // resource.
    const QJsonArray found = responsesOnServer(m_https, m_bankCanonical);
    QCOMPARE(found.size(), 1);
    const QJsonObject stored = found.first().toObject();
    QCOMPARE(stored[u"id"_s].toString(), id);
    QCOMPARE(stored[u"meta"_s].toObject()[u"versionId"_s].toString().isEmpty(), false);
    QCOMPARE(stored[u"questionnaire"_s].toString(), m_bankCanonical);
    // Two items, one for each question chosen in the first run.
    QCOMPARE(stored[u"item"_s].toArray().size(), 2);
    // What went to the server is the answers, not where Brivane keeps them.
    QVERIFY(!stored.contains(u"extension"_s));
}

// The window sends, the server becomes unreachable: the answers stay in the draft, marked not
// sent; once it is back, the next send updates the one resource it holds.
void TestFhirRestServer::windowSendsThroughAnOutage() {
    // The relay lets the test take the server away and bring it back on the same port, so `base`
    // stays valid throughout.
    TcpRelay relay(m_http.port());
    QVERIFY(relay.start());
    const quint16 port = relay.serverPort();
    const QUrl base = m_http.base(u"127.0.0.1"_s, port);
    // The variable is set only while the window is built and cleared just after it.
    qputenv("BRIVANE_FHIR_TOKEN", kToken);
    TfBrivane window;
    qunsetenv("BRIVANE_FHIR_TOKEN");
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The questionnaire from the server, as Open… with its address reads it.
    QSignalSpy loaded(window.questionnaireDownload(), &QuestionnaireDownload::loaded);
    // Loading is asynchronous; the questions can be loaded only once `loaded` has fired.
    window.openSource(base.toString() + u"/Questionnaire/bank"_s);
    QVERIFY(loaded.wait(30'000));
    window.btnLoadQuestionsClick();
    ResponseRecorder &recorder = window.answers()->recorder();
    // The cast relies on statusLine() returning a StatusLine.
    auto *line = static_cast<StatusLine *>(window.statusLine());
    QSignalSpy finished(window.answers(), &WindowAnswers::sendFinished);

    window.questionList()->item(0)->chooseAnswer(1);
    // Send Answers… offers the server the questionnaire came from.
    QString offered;
    // sendWithDialog opens a modal dialog and waits in the dialog's own event loop. The zero timer
    // fires inside that loop, records what is offered and accepts. If no modal dialog is active,
    // `offered` stays empty and the comparison below fails.
    QTimer::singleShot(0, &window, [&offered] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        offered = dialog->textValue();
        dialog->accept();
    });
    window.answers()->sendWithDialog();
    QCOMPARE(offered, base.toString());
    QVERIFY(finished.wait(30'000));
    // The first argument of sendFinished is success and the second its message.
    QVERIFY2(finished.last().at(0).toBool(), qPrintable(finished.last().at(1).toString()));
    const QString id = recorder.sent().id;
    QVERIFY(!id.isEmpty());

    relay.stop(); // the server is gone
    // A second answer after the send, so the draft now differs from what the server holds.
    window.questionList()->item(1)->chooseAnswer(0);
    window.answers()->send(base);
    QVERIFY(finished.wait(30'000));
    QCOMPARE(finished.last().at(0).toBool(), false);
    QVERIFY2(line->text().contains(u"refused the connection"_s), qPrintable(line->text()));
    // Two of four questions answered, neither saved nor sent.
    QVERIFY2(line->description().startsWith(u"2 of 4 answered, not saved, not sent · "_s),
             qPrintable(line->description()));
    // The draft is flushed before it is checked, so the check sees what is on disk.
    recorder.flushDraft();
    QVERIFY(ResponseRecorder::unsavedDraft());
    QVERIFY(!recorder.isSentAsIs());

    // Restarted on the port it had, so the base the window holds reaches the server again.
    QVERIFY(relay.start(port)); // back
    window.answers()->send(base);
    QVERIFY(finished.wait(30'000));
    QVERIFY2(finished.last().at(0).toBool(), qPrintable(finished.last().at(1).toString()));
    // The same id, so the resumed send updated the earlier resource rather than making a new one.
    QCOMPARE(recorder.sent().id, id);
    QVERIFY(recorder.isSentAsIs());
    QVERIFY2(line->description().contains(u", sent "_s), qPrintable(line->description()));

    // The questionnaire is taken from the draft, which names it the way the sent response does.
    const QString questionnaire =
        QJsonDocument::fromJson(fileContents(ResponseRecorder::draftPath()))
            .object()[u"questionnaire"_s]
            .toString();
    const QJsonArray found = responsesOnServer(m_http, questionnaire);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().toObject()[u"id"_s].toString(), id);
    QCOMPARE(found.first().toObject()[u"item"_s].toArray().size(), 2);
    QVERIFY(!found.first().toObject().contains(u"extension"_s));
    // The send during the outage never reached the server, so the log holds exactly the first
    // POST, the PUT and this test's search.
    QCOMPARE(m_http.requests().filter(u"QuestionnaireResponse"_s).size(), 3); // POST, PUT, search

    // sync() writes pending settings, so the file read below is current.
    QSettings settings;
    settings.sync();
    for (const QString &text : {line->text(), line->description(), window.windowTitle(),
                                QString::fromUtf8(fileContents(settings.fileName())),
                                QString::fromUtf8(fileContents(ResponseRecorder::draftPath()))})
        QVERIFY(!text.contains(QLatin1String(kToken)));
    recorder.clear();
}

// Every run above had the token; it went to the servers as a header (their logs say so) and
// appears in no output, export, response, setting or draft.
void TestFhirRestServer::theTokenIsNowhereButInTheRequests() {
    // The runs above number 21: 3 reads, 4 sources for each of 2 rows, 6 refusals, 2 isolated runs
    // and 2 sends. At least 10 shows that the earlier tests ran and were recorded.
    QVERIFY(m_runs.size() >= 10);
    for (const ToolRun &run : std::as_const(m_runs))
        QVERIFY2(!run.out.contains(QLatin1String(kToken)) &&
                     !run.err.contains(QLatin1String(kToken)),
                 qPrintable(describe(run)));
    int files = 0;
    // Covers exports, drafts, settings and the servers' folders; each must lack the token.
    QDirIterator it(m_dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // This is the only file that holds the token, deliberately, for the permission refusal.
        if (file == path(u"open-token"_s))
            continue;
        QVERIFY2(!fileContents(file).contains(kToken), qPrintable(file));
        ++files;
    }
    // More than 20 files, so the scan reached the program's outputs and did not pass over an empty
    // folder.
    QVERIFY(files > 20);
    // At least one https request is logged with token=right and none with token=wrong.
    QVERIFY(!m_https.requests().filter(u"token=right"_s).isEmpty());
    QVERIFY(m_https.requests().filter(u"token=wrong"_s).isEmpty());
}

BRIVANE_TEST_MAIN(TestFhirRestServer)
#include "tst_fhirrestserver.moc"
