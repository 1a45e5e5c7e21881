/*
 * Runs execStatement and execBound against each backend row that addBackendRows supplies, and each
 * row is checked by REQUIRE_BACKEND in init. Each test creates a DatabaseFixture, opens it through
 * openFixture and sends its statements through one QSqlQuery. The cases check that values bind by
 * position, that a failure leaves its error in the query while the connection stays usable, and
 * that a statement without values runs unprepared.
 */
#include "databasefixture.h"
#include "databaseopener.h"
#include "databaseurl.h"
#include "sqlexec.h"
#include "testbackends.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using namespace Fixtures;

namespace {

// A writable connection to the fixture with its tables under dbo, as brivane-db has it.
std::unique_ptr<DatabaseOpener> openFixture(const DatabaseFixture &fixture) {
    // Returns null on any failure, so the caller's QVERIFY(opener) stops the test before it uses a
    // connection that did not open.
    auto opener = std::make_unique<DatabaseOpener>(parseDatabaseUrl(fixture.url()),
                                                   QStringLiteral("tst-sqlexec"));
    if (!opener->open({QStringLiteral("tst_sqlexec"), QString()}))
        return nullptr;
    // SQLite has no schemas, so the fixture file is attached again under the name dbo, and
    // statements written as dbo.t then work on every backend.
    if (opener->url().kind == DatabaseKind::SQLite) {
        QSqlQuery attach(opener->database());
        if (!execBound(attach, QStringLiteral("ATTACH DATABASE ? AS dbo"), {fixture.sqlitePath()}))
            return nullptr;
    }
    return opener;
}

} // namespace

class TestSqlExec : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();

    void valuesAreBoundInOrder();
    void failureLeavesTheErrorInTheQuery();
    void statementWithoutValuesRunsUnprepared();
};

void TestSqlExec::initTestCase_data() {
    addBackendRows();
}

void TestSqlExec::init() {
    QFETCH_GLOBAL(QString, backend);
    REQUIRE_BACKEND(backend);
}

void TestSqlExec::valuesAreBoundInOrder() {
    QFETCH_GLOBAL(QString, backend);
    DatabaseFixture fixture(backend);
    fixture.run({QStringLiteral("CREATE TABLE dbo.t (a integer, b text, c text)")});
    const auto opener = openFixture(fixture);
    QVERIFY(opener);
    QSqlQuery query(opener->database());
    // Three placeholders take 7, "second" and a null QVariant, which must land in a, b and c in
    // that order.
    QVERIFY2(execStatement(query, QStringLiteral("INSERT INTO dbo.t (a, b, c) VALUES (?, ?, ?)"),
                           {7, QStringLiteral("second"), QVariant()}),
             qPrintable(query.lastError().text()));
    // The same query object is reused to read the row back with two bound values.
    QVERIFY2(execBound(query, QStringLiteral("SELECT b, c FROM dbo.t WHERE a = ? AND b = ?"),
                       {7, QStringLiteral("second")}),
             qPrintable(query.lastError().text()));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("second"));
    // The null QVariant was stored as SQL NULL, not as an empty string.
    QVERIFY(query.value(1).isNull());
    QVERIFY(!query.next());
}

void TestSqlExec::failureLeavesTheErrorInTheQuery() {
    QFETCH_GLOBAL(QString, backend);
    DatabaseFixture fixture(backend);
    fixture.run({QStringLiteral("CREATE TABLE dbo.t (a integer)")});
    const auto opener = openFixture(fixture);
    QVERIFY(opener);
    QSqlQuery query(opener->database());
    // dbo.missing does not exist, so the call returns false and the error stays in the query.
    QVERIFY(!execBound(query, QStringLiteral("SELECT a FROM dbo.missing WHERE a = ?"), {1}));
    QVERIFY(query.lastError().isValid());
    QVERIFY2(query.lastError().text().contains(QStringLiteral("missing")),
             qPrintable(query.lastError().text()));
    // The connection is still there for the caller to go on with.
    QVERIFY2(execBound(query, QStringLiteral("SELECT count(*) FROM dbo.t WHERE a = ?"), {1}),
             qPrintable(query.lastError().text()));
    QVERIFY(query.next());
    // 0 because the table was created empty.
    QCOMPARE(query.value(0).toInt(), 0);
}

void TestSqlExec::statementWithoutValuesRunsUnprepared() {
    QFETCH_GLOBAL(QString, backend);
    const bool postgres = backend == QStringLiteral("postgresql");
    DatabaseFixture fixture(backend);
    const auto opener = openFixture(fixture);
    QVERIFY(opener);
    QSqlQuery query(opener->database());
    // PostgreSQL cannot prepare SET.
    QVERIFY2(execStatement(query, postgres ? QStringLiteral("SET client_min_messages = notice")
                                           : QStringLiteral("PRAGMA cache_size = 123")),
             qPrintable(query.lastError().text()));
    // The setting is read back on the same connection, so "notice" or "123" shows that the
    // unprepared statement took effect.
    QVERIFY(execStatement(query, postgres ? QStringLiteral("SHOW client_min_messages")
                                          : QStringLiteral("PRAGMA cache_size")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(),
             postgres ? QStringLiteral("notice") : QStringLiteral("123"));
}

QTEST_GUILESS_MAIN(TestSqlExec)
#include "tst_sqlexec.moc"
