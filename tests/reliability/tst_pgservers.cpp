// PostgreSQL as a hospital runs it, against real servers on loopback (scripts/pgtest's
// pgtest_start_pair): a primary and its streaming standby, both reached over TLS only, with a
// server certificate for "localhost" from a throwaway authority and a client certificate.
#include "databasefixture.h"
#include "servercontrol.h"
#include "testbackends.h"
#include "toolrun.h"

#include "databaseconnection.h"
#include "databaseurl.h"
#include "errors.h"
#include "questiondbinit.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "questionmodel.h"
#include "writabledatabase.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

using namespace Fixtures;

namespace {

const QList<qint32> kSectionQuestions = {10, 11, 12, 17};

enum class Server { Primary, Standby };

QString portOf(Server server) {
    return server == Server::Primary ? pgPrimaryPort() : pgStandbyPort();
}

// The servers in the order given, each as "localhost" (the name its certificate is made out
// to) at 127.0.0.1, with verify-full, the right authority and the client certificate; extra is
// appended to the query.
QString serversUrl(const QList<Server> &servers, const QString &database,
                   const QString &extra = QString()) {
    QStringList hosts;
    QStringList addresses;
    for (Server server : servers) {
        hosts << QStringLiteral("localhost:") + portOf(server);
        addresses << QStringLiteral("127.0.0.1");
    }
    const QString tls = pgTlsDir();
    QString url =
        QStringLiteral("postgresql://brivane_test@%1/%2?hostaddr=%3&sslmode=verify-full"
                       "&sslrootcert=%4/ca.crt&sslcert=%4/client.crt"
                       "&sslkey=%4/client.key")
            .arg(hosts.join(QLatin1Char(',')), database, addresses.join(QLatin1Char(',')), tls);
    if (!extra.isEmpty())
        url += QLatin1Char('&') + extra;
    return url;
}

// One value through a connection of ours, as the viewer's lookups read.
QString queryValue(DatabaseConnection &connection, const QString &statement) {
    QSqlQuery query(connection.database());
    if (!query.exec(statement) || !query.next())
        return QStringLiteral("error: ") + query.lastError().text();
    return query.value(0).toString();
}

// The standby of the primary and standby pair.
class StandbyControl : public ServerControl {
public:
    StandbyControl()
        : ServerControl("BRIVANE_TEST_PG_STANDBY_CTL") {}
};

// brivane-db, run to its end.
ToolRun runDbTool(const QStringList &arguments,
                  const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                  const QByteArray &input = QByteArray()) {
    return runTool(QStringLiteral(BRIVANE_DB_EXECUTABLE), arguments, environment, input);
}

} // namespace

class TestPgServers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void verifiedTlsLoadsTheSection_data();
    void verifiedTlsLoadsTheSection();
    void certificateProblemsSayWhy_data();
    void certificateProblemsSayWhy();
    void passwordInTheUrlIsRefusedUnshown();
    void readsFromTheStandby();
    void standbyStoppedMidSection();
    void readerRoleOverTls();
    void brivaneDbWritesToThePrimaryOnly();

private:
    bool standbyHasReplayed(const QString &lsn);

    std::unique_ptr<DatabaseFixture> m_fixture;
    QString m_setupError;
};

void TestPgServers::initTestCase() {
    if (!backendUnavailable(QStringLiteral("postgresql-pair")).isEmpty())
        return;
    try {
        m_fixture = std::make_unique<DatabaseFixture>(
            QStringLiteral("postgresql"),
            serversUrl({Server::Primary}, QStringLiteral("brivane_test")));
        initQuestionDatabase(m_fixture->url(), InitOptions{});
        // The standby has everything once it has replayed the primary's log this far.
        WritableDatabase primary(m_fixture->url());
        const QString lsn =
            primary.column(QStringLiteral("SELECT pg_current_wal_lsn()::text")).value(0);
        QTRY_VERIFY_WITH_TIMEOUT(standbyHasReplayed(lsn), 60000);
    } catch (const std::exception &error) {
        m_setupError = QString::fromUtf8(error.what());
    }
}

bool TestPgServers::standbyHasReplayed(const QString &lsn) {
    try {
        auto standby =
            DatabaseConnection::open(serversUrl({Server::Standby}, m_fixture->pgDatabase()));
        return queryValue(
                   *standby,
                   QStringLiteral("SELECT pg_last_wal_replay_lsn() >= '%1'::pg_lsn").arg(lsn)) ==
               QStringLiteral("true");
    } catch (const DatabaseError &) {
        // The database itself has not reached the standby yet.
        return false;
    }
}

void TestPgServers::cleanupTestCase() {
    m_fixture.reset();
}

#define REQUIRE_SERVERS()                                                                          \
    do {                                                                                           \
        REQUIRE_BACKEND(QStringLiteral("postgresql-pair"));                                        \
        QVERIFY2(m_setupError.isEmpty(), qPrintable(m_setupError));                                \
        QVERIFY(m_fixture);                                                                        \
    } while (false)

// verify-full with the authority that signed the server's certificate: the section loads, and
// the session is encrypted, in either of libpq's syntaxes.
void TestPgServers::verifiedTlsLoadsTheSection_data() {
    QTest::addColumn<bool>("keywordString");
    QTest::newRow("URI") << false;
    QTest::newRow("keyword string") << true;
}

void TestPgServers::verifiedTlsLoadsTheSection() {
    REQUIRE_SERVERS();
    QFETCH(bool, keywordString);
    QString url = serversUrl({Server::Primary}, m_fixture->pgDatabase());
    if (keywordString)
        url = PgConnectionText::keywordString(parseDatabaseUrl(url).pgKeywords);
    auto connection = DatabaseConnection::open(url);
    QCOMPARE(queryValue(*connection,
                        QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")),
             QStringLiteral("true"));
    TQlist list(nullptr, QStringLiteral("Section"));
    list.setConnection(connection.get());
    for (int i = 0; i < kSectionQuestions.size(); ++i)
        QCOMPARE(list.AddQitem(kSectionQuestions[i], kDefaultRoleSet), i);
    QCOMPARE(list.itemCount(), kSectionQuestions.size());
}

// Each refusal puts our sentence first and keeps libpq's or the server's words.
void TestPgServers::certificateProblemsSayWhy_data() {
    QTest::addColumn<QString>("change"); // what differs from the working URL
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("theirs");

    QTest::newRow("another authority")
        << "other-ca"
        << "is not signed by the certificate authority given in sslrootcert"
        << "certificate verify failed";
    QTest::newRow("host name not on the certificate")
        << "by-address"
        << "is not made out to the host name connected to"
        << "does not match host name \"127.0.0.1\"";
    QTest::newRow("authority file missing")
        << "no-ca-file"
        << "the certificate authority file (sslrootcert) cannot be read"
        << "does not exist";
    QTest::newRow("no client certificate") << "no-client-certificate"
                                           << "the server did not accept the client certificate"
                                           << "requires a valid client certificate";
}

void TestPgServers::certificateProblemsSayWhy() {
    REQUIRE_SERVERS();
    QFETCH(QString, change);
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    DatabaseUrl url = parseDatabaseUrl(serversUrl({Server::Primary}, m_fixture->pgDatabase()));
    const QString tls = pgTlsDir();
    if (change == QLatin1String("other-ca"))
        url.setPgValue(QStringLiteral("sslrootcert"), tls + QStringLiteral("/other-ca.crt"));
    if (change == QLatin1String("no-ca-file"))
        url.setPgValue(QStringLiteral("sslrootcert"), tls + QStringLiteral("/missing.crt"));
    if (change == QLatin1String("no-client-certificate"))
        url.setPgValue(QStringLiteral("sslcert"), tls + QStringLiteral("/missing.crt"));
    if (change == QLatin1String("by-address")) {
        // Connecting to 127.0.0.1 by that name, which the certificate does not carry.
        url = parseDatabaseUrl(
            serversUrl({Server::Primary}, m_fixture->pgDatabase())
                .replace(QStringLiteral("localhost"), QStringLiteral("127.0.0.1")));
    }
    try {
        DatabaseConnection::open(url.displayUrl());
        QFAIL("the connection was opened");
    } catch (const DatabaseError &e) {
        const QString message = e.message();
        QVERIFY2(message.startsWith(QStringLiteral("The question database ")), qPrintable(message));
        QVERIFY2(message.indexOf(ours) >= 0, qPrintable(message));
        QVERIFY2(message.indexOf(theirs) > message.indexOf(ours), qPrintable(message));
    }
}

// Refused before any server is asked, whatever the rest of the URL is, and never repeated.
void TestPgServers::passwordInTheUrlIsRefusedUnshown() {
    REQUIRE_SERVERS();
    const QString secret = QStringLiteral("Hunter2Secret");
    const QString url = serversUrl({Server::Primary}, m_fixture->pgDatabase())
                            .replace(QStringLiteral("brivane_test@"),
                                     QStringLiteral("brivane_test:%1@").arg(secret));
    try {
        DatabaseConnection::open(url);
        QFAIL("a URL with a password was opened");
    } catch (const InputError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("PGPASSWORD")), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(secret), qPrintable(e.message()));
    }
    const ToolRun run = runDbTool({QStringLiteral("check"), url});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("PGPASSWORD")), qPrintable(run.err));
    QVERIFY2(!run.err.contains(secret) && !run.out.contains(secret), qPrintable(run.err));
}

// prefer-standby takes the standby even when the primary is listed first; the session stays
// read-only there.
void TestPgServers::readsFromTheStandby() {
    REQUIRE_SERVERS();
    auto connection = DatabaseConnection::open(
        serversUrl({Server::Primary, Server::Standby}, m_fixture->pgDatabase(),
                   QStringLiteral("target_session_attrs=prefer-standby")));
    QCOMPARE(queryValue(*connection, QStringLiteral("SELECT pg_is_in_recovery()")),
             QStringLiteral("true"));
    QCOMPARE(queryValue(*connection, QStringLiteral("SHOW transaction_read_only")),
             QStringLiteral("on"));
    TQlist list(nullptr, QStringLiteral("Section"));
    list.setConnection(connection.get());
    QCOMPARE(list.AddQitem(kSectionQuestions[0], kDefaultRoleSet), 0);
}

// The standby goes away between two questions: the next lookup opens the connection again
// through the same list of hosts, which now leads to the primary; the questions read before
// stay, and the session is read-only on the primary too.
void TestPgServers::standbyStoppedMidSection() {
    REQUIRE_SERVERS();
    auto connection = DatabaseConnection::open(
        serversUrl({Server::Standby, Server::Primary}, m_fixture->pgDatabase(),
                   QStringLiteral("target_session_attrs=prefer-standby")));
    QCOMPARE(queryValue(*connection, QStringLiteral("SELECT pg_is_in_recovery()")),
             QStringLiteral("true"));
    TQlist list(nullptr, QStringLiteral("Section"));
    list.setConnection(connection.get());
    QCOMPARE(list.AddQitem(kSectionQuestions[0], kDefaultRoleSet), 0);
    QCOMPARE(list.AddQitem(kSectionQuestions[1], kDefaultRoleSet), 1);

    StandbyControl standby;
    QVERIFY(standby.stop());
    QCOMPARE(list.AddQitem(kSectionQuestions[2], kDefaultRoleSet), 2);
    QCOMPARE(list.AddQitem(kSectionQuestions[3], kDefaultRoleSet), 3);
    QCOMPARE(list.itemCount(), kSectionQuestions.size());
    for (int i = 0; i < kSectionQuestions.size(); ++i)
        QCOMPARE(list.item(i)->Title(),
                 QStringLiteral("Question %1 [%2]").arg(i + 1).arg(kSectionQuestions[i]));
    QCOMPARE(queryValue(*connection, QStringLiteral("SELECT pg_is_in_recovery()")),
             QStringLiteral("false"));
    QCOMPARE(queryValue(*connection, QStringLiteral("SHOW transaction_read_only")),
             QStringLiteral("on"));
}

// brivane-db init --reader over TLS; the reader then reads the section over TLS, from the
// standby as well, and cannot write on the primary.
void TestPgServers::readerRoleOverTls() {
    REQUIRE_SERVERS();
    DatabaseFixture fixture(QStringLiteral("postgresql"),
                            serversUrl({Server::Primary}, QStringLiteral("brivane_test")));
    const QString reader =
        QStringLiteral("brivane_tls_reader_%1").arg(QCoreApplication::applicationPid());
    const QByteArray readerPassword = "tls-Reader-pass-1";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRIVANE_READER_PASSWORD"),
                       QString::fromLatin1(readerPassword));
    const ToolRun init = runDbTool(
        {QStringLiteral("init"), QStringLiteral("--reader"), reader, fixture.url()}, environment);
    QVERIFY2(init.exitCode == 0, qPrintable(init.err));

    DatabaseUrl readerUrl = parseDatabaseUrl(fixture.url());
    readerUrl.setPgValue(QStringLiteral("user"), reader);
    const QByteArray ownPassword = qgetenv("PGPASSWORD");
    qputenv("PGPASSWORD", readerPassword);
    QString loaded;
    QString writeError;
    try {
        auto connection = DatabaseConnection::open(readerUrl.displayUrl());
        TQlist list(nullptr, QStringLiteral("Section"));
        list.setConnection(connection.get());
        loaded = QString::number(list.AddQitem(kSectionQuestions[0], kDefaultRoleSet));
        loaded += QLatin1Char(' ') +
                  queryValue(*connection, QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE "
                                                         "pid = pg_backend_pid()"));
        // Even with its session made writable, the role has no right to write.
        WritableDatabase asReader(readerUrl.displayUrl());
        asReader.exec(QStringLiteral("SET default_transaction_read_only = off"));
        try {
            asReader.exec(QStringLiteral("INSERT INTO dbo.Q (QID) VALUES (99)"));
        } catch (const DatabaseError &e) {
            writeError = e.message();
        }
    } catch (const BrivaneError &e) {
        loaded = e.message();
    }
    qputenv("PGPASSWORD", ownPassword);
    QVERIFY2(loaded == QStringLiteral("0 true"), qPrintable(loaded));
    QVERIFY2(writeError.contains(QStringLiteral("permission denied")), qPrintable(writeError));
}

// brivane-db passes over a standby, whatever order and target_session_attrs the URL gives,
// and refuses, saying so, when only a standby is listed.
void TestPgServers::brivaneDbWritesToThePrimaryOnly() {
    REQUIRE_SERVERS();
    DatabaseFixture fixture(QStringLiteral("postgresql"),
                            serversUrl({Server::Primary}, QStringLiteral("brivane_test")));
    const QString both = serversUrl({Server::Standby, Server::Primary}, fixture.pgDatabase(),
                                    QStringLiteral("target_session_attrs=prefer-standby"));
    const ToolRun init = runDbTool({QStringLiteral("init"), both});
    QVERIFY2(init.exitCode == 0, qPrintable(init.err));
    QVERIFY2(init.out.contains(QStringLiteral("7 questions")), qPrintable(init.out));

    // The database that initTestCase saw on the standby: a new one might not be there yet.
    const QString standbyOnly = serversUrl({Server::Standby}, m_fixture->pgDatabase());
    const ToolRun refused =
        runDbTool({QStringLiteral("init"), QStringLiteral("--replace"), standbyOnly});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("brivane-db writes to a primary server only")),
             qPrintable(refused.err));
    QVERIFY2(refused.err.contains(QStringLiteral("server is in hot standby mode")),
             qPrintable(refused.err));
}

QTEST_MAIN(TestPgServers)
#include "tst_pgservers.moc"
