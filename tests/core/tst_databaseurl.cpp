#include "databaseurl.h"
#include "errors.h"

#include <QTest>

class TestDatabaseUrl : public QObject {
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
    void rejects_data();
    void rejects();
    void hidesOdbcPasswords_data();
    void hidesOdbcPasswords();
};

void TestDatabaseUrl::parses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path"); // file path, connection string or "user|host|port|db"
    QTest::addColumn<QString>("display");

    const int sqlite = int(DatabaseKind::SQLite);
    const int pg = int(DatabaseKind::PostgreSQL);
    const int odbc = int(DatabaseKind::ODBC);
    QTest::newRow("sqlite relative") << "sqlite:questions.db" << sqlite << "questions.db"
                                     << "sqlite:questions.db";
    QTest::newRow("sqlite path with ? and #")
        << "sqlite:/tmp/a?mode=rw#x.db" << sqlite << "/tmp/a?mode=rw#x.db"
        << "sqlite:/tmp/a?mode=rw#x.db";
    QTest::newRow("postgresql full") << "postgresql://reader@db.example.org:5433/questions" << pg
                                     << "reader|db.example.org|5433|questions"
                                     << "postgresql://reader@db.example.org:5433/questions";
    QTest::newRow("postgresql no user, no port")
        << "postgresql://127.0.0.1/q" << pg << "|127.0.0.1|-1|q"
        << "postgresql://127.0.0.1/q";
    QTest::newRow("postgresql IPv6 with port")
        << "postgresql://u@[::1]:6000/q" << pg << "u|[::1]|6000|q"
        << "postgresql://u@[::1]:6000/q";
    QTest::newRow("odbc DSN") << "odbc:DSN=questions" << odbc << "DSN=questions"
                              << "odbc:DSN=questions";
    QTest::newRow("odbc password hidden in display")
        << "odbc:DRIVER=FreeTDS;SERVER=s;UID=u;PWD=s3cret;DATABASE=q" << odbc
        << "DRIVER=FreeTDS;SERVER=s;UID=u;PWD=s3cret;DATABASE=q"
        << "odbc:DRIVER=FreeTDS;SERVER=s;UID=u;PWD=***;DATABASE=q";
}

void TestDatabaseUrl::parses() {
    QFETCH(QString, url);
    QFETCH(int, kind);
    QFETCH(QString, path);
    QFETCH(QString, display);

    const DatabaseUrl parsed = parseDatabaseUrl(url);
    QCOMPARE(int(parsed.kind), kind);
    switch (parsed.kind) {
    case DatabaseKind::SQLite:
        QCOMPARE(parsed.sqlitePath, path);
        break;
    case DatabaseKind::PostgreSQL:
        QCOMPARE(QStringList({parsed.pgUser, parsed.pgHost, QString::number(parsed.pgPort),
                              parsed.pgDatabase})
                     .join(QLatin1Char('|')),
                 path);
        break;
    case DatabaseKind::ODBC:
        QCOMPARE(parsed.odbcConnectionString, path);
        break;
    }
    QCOMPARE(parsed.displayUrl(), display);
}

void TestDatabaseUrl::rejects_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("reason"); // part of the message
    QTest::addColumn<QString>("secret"); // must not appear in the message

    QTest::newRow("empty") << ""
                           << "empty"
                           << "";
    QTest::newRow("unknown scheme") << "mysql://h/db"
                                    << "must start with"
                                    << "";
    QTest::newRow("sqlite without path") << "sqlite:"
                                         << "file path is missing"
                                         << "";
    QTest::newRow("control character") << "sqlite:a\nb.db"
                                       << "control characters"
                                       << "";
    QTest::newRow("postgresql password") << "postgresql://u:hunter2secret@h/db"
                                         << "PGPASSWORD"
                                         << "hunter2secret";
    QTest::newRow("postgresql password option") << "postgresql://u@h/db?password=Hunter2Secret"
                                                << "options"
                                                << "Hunter2Secret";
    QTest::newRow("postgresql empty password") << "postgresql://u:@h/db"
                                               << "PGPASSWORD"
                                               << "";
    QTest::newRow("postgresql without database") << "postgresql://h"
                                                 << "database name"
                                                 << "";
    QTest::newRow("postgresql empty database") << "postgresql://h/"
                                               << "database name"
                                               << "";
    QTest::newRow("postgresql without host") << "postgresql:///db"
                                             << "host name is missing"
                                             << "";
    QTest::newRow("postgresql port zero") << "postgresql://h:0/db"
                                          << "port"
                                          << "";
    QTest::newRow("postgresql port too big") << "postgresql://h:65536/db"
                                             << "port"
                                             << "";
    QTest::newRow("postgresql port not a number") << "postgresql://h:ab/db"
                                                  << "port"
                                                  << "";
    QTest::newRow("postgresql options") << "postgresql://h/db?sslmode=disable"
                                        << "options"
                                        << "";
    QTest::newRow("postgresql host with space") << "postgresql://bad host/db"
                                                << "host"
                                                << "";
    QTest::newRow("postgresql database with quote") << "postgresql://h/db' OR '1"
                                                    << "database name"
                                                    << "";
    QTest::newRow("postgresql user with space") << "postgresql://a b@h/db"
                                                << "user name"
                                                << "";
    QTest::newRow("odbc empty") << "odbc:  "
                                << "connection string is missing"
                                << "";
}

void TestDatabaseUrl::rejects() {
    QFETCH(QString, url);
    QFETCH(QString, reason);
    QFETCH(QString, secret);
    try {
        parseDatabaseUrl(url);
        QFAIL("the URL was accepted");
    } catch (const InputError &e) {
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("The database URL")), qPrintable(e.message()));
        if (!secret.isEmpty())
            QVERIFY2(!e.message().contains(secret), qPrintable(e.message()));
    }
}

void TestDatabaseUrl::hidesOdbcPasswords_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");

    QTest::newRow("PWD") << "odbc:UID=u;PWD=abc;X=1"
                         << "odbc:UID=u;PWD=***;X=1";
    QTest::newRow("Password, any case") << "odbc:password=abc"
                                        << "odbc:password=***";
    QTest::newRow("braced value with semicolon") << "odbc:PWD={a;b}}c};UID=u"
                                                 << "odbc:PWD=***;UID=u";
    QTest::newRow("postgresql text that failed to parse") << "postgresql://u:topsecret@h:99999/db"
                                                          << "postgresql://u:***@h:99999/db";
}

void TestDatabaseUrl::hidesOdbcPasswords() {
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QCOMPARE(redactedDatabaseUrl(url), shown);
}

QTEST_GUILESS_MAIN(TestDatabaseUrl)
#include "tst_databaseurl.moc"
