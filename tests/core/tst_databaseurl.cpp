/*
 * Data-driven Qt tests for the database URL helpers: parseDatabaseUrl, redactedDatabaseUrl,
 * databaseUrlFromInput and DatabaseUrl::setPgValue. Each test slot has a _data twin that declares
 * typed columns and adds named rows. QtTest runs the slot once per row, and QFETCH pulls that
 * row's values by column name, so names and types must match in both. Parsing rows check the
 * detected kind, the member that kind fills and the display text. Rejection rows catch InputError
 * and check its message, including that no password shows in it. The last test writes values with
 * setPgValue and reparses the text with PgConnectionText::parse to show they read back unchanged.
 */
#include "databaseurl.h"
#include "errors.h"

#include <QTest>

// Slots come in pairs: QtTest calls each name_data() to build a table, then runs name() once for
// every row in it.
class TestDatabaseUrl : public QObject {
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
    void rejects_data();
    void rejects();
    void hidesOdbcPasswords_data();
    void hidesOdbcPasswords();
    void inputBecomesUrl_data();
    void inputBecomesUrl();
    void writtenTextsReadBack_data();
    void writtenTextsReadBack();
};

void TestDatabaseUrl::parses_data() {
    // kind is stored as an int because DatabaseKind values are cast to int here and compared the
    // same way in parses().
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path"); // file path, connection string or "user|host|port|db"
    QTest::addColumn<QString>("display");

    const int sqlite = int(DatabaseKind::SQLite);
    const int pg = int(DatabaseKind::PostgreSQL);
    const int odbc = int(DatabaseKind::ODBC);
    QTest::newRow("sqlite relative") << "sqlite:questions.db" << sqlite << "questions.db"
                                     << "sqlite:questions.db";
    // A ? and # after sqlite: stay part of the file path; they do not start a query or fragment.
    QTest::newRow("sqlite path with ? and #")
        << "sqlite:/tmp/a?mode=rw#x.db" << sqlite << "/tmp/a?mode=rw#x.db"
        << "sqlite:/tmp/a?mode=rw#x.db";
    // PostgreSQL: the keywords libpq read, sorted, as "keyword=value|…"; the display is the
    // text as given.
    const auto same = [](const char *text) { return QString::fromUtf8(text); };
    QTest::newRow("postgresql full")
        << same("postgresql://reader@db.example.org:5433/questions") << pg
        << "dbname=questions|host=db.example.org|port=5433|user=reader"
        << same("postgresql://reader@db.example.org:5433/questions");
    // Two hosts and their ports come back as one comma-joined host keyword and one comma-joined
    // port keyword, and each query parameter becomes its own keyword.
    QTest::newRow("a DBA's URI: two hosts, TLS, standby first")
        << same("postgresql://reader@db1:5432,db2:5432/questions?sslmode=verify-full"
                "&sslrootcert=/etc/ssl/hospital-ca.pem&target_session_attrs=prefer-standby")
        << pg
        << "dbname=questions|host=db1,db2|port=5432,5432|sslmode=verify-full|"
           "sslrootcert=/etc/ssl/hospital-ca.pem|target_session_attrs=prefer-standby|user=reader"
        << same("postgresql://reader@db1:5432,db2:5432/questions?sslmode=verify-full"
                "&sslrootcert=/etc/ssl/hospital-ca.pem&target_session_attrs=prefer-standby");
    QTest::newRow("postgres scheme, client certificate")
        << same("postgres://db/q?sslcert=/home/r/.postgresql/r.crt&sslkey=/home/r/r.key") << pg
        << "dbname=q|host=db|sslcert=/home/r/.postgresql/r.crt|sslkey=/home/r/r.key"
        << same("postgres://db/q?sslcert=/home/r/.postgresql/r.crt&sslkey=/home/r/r.key");
    // The brackets around the IPv6 address are dropped from the host keyword, and the port after
    // them is read separately.
    QTest::newRow("postgresql IPv6 with port")
        << "postgresql://u@[::1]:6000/q" << pg << "dbname=q|host=::1|port=6000|user=u"
        << "postgresql://u@[::1]:6000/q";
    // Percent escapes are decoded in the keyword values, while the display keeps the text as
    // typed.
    QTest::newRow("percent-encoded names") << "postgresql://r%40hospital@h/ques%74ions" << pg
                                           << "dbname=questions|host=h|user=r@hospital"
                                           << "postgresql://r%40hospital@h/ques%74ions";
    // A bare scheme yields no keywords at all, so the sorted, joined list is the empty string.
    QTest::newRow("no host, no database: libpq's defaults") << "postgresql://" << pg << ""
                                                            << "postgresql://";
    // A host given as a query parameter fills the host keyword even when the authority part of the
    // URI is empty.
    QTest::newRow("socket folder as a query host")
        << "postgresql:///q?host=/var/run/postgresql" << pg << "dbname=q|host=/var/run/postgresql"
        << "postgresql:///q?host=/var/run/postgresql";
    QTest::newRow("service, bare keyword string")
        << "service=questions" << pg << "service=questions"
        << "service=questions";
    // Quotes are removed and a backslash-escaped quote is kept as a plain quote; spaces around =
    // are allowed.
    QTest::newRow("keyword string with quoted values")
        << "host=db1 dbname='my questions' user = 'o\\'brien'" << pg
        << "dbname=my questions|host=db1|user=o'brien"
        << "host=db1 dbname='my questions' user = 'o\\'brien'";
    QTest::newRow("keyword string after postgresql:")
        << "postgresql:host=db1,db2 target_session_attrs=any" << pg
        << "host=db1,db2|target_session_attrs=any"
        << "postgresql:host=db1,db2 target_session_attrs=any";
    // The quote is kept in the dbname value as plain text and is not rejected, because it only
    // reaches libpq as a keyword value.
    QTest::newRow("quote in the database name goes to libpq as a value")
        << "postgresql://h/db' OR '1" << pg << "dbname=db' OR '1|host=h"
        << "postgresql://h/db' OR '1";
    QTest::newRow("odbc DSN") << "odbc:DSN=questions" << odbc << "DSN=questions"
                              << "odbc:DSN=questions";
    // The connection string keeps PWD so it can be used to connect, while displayUrl masks its
    // value with ***.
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

    // parseDatabaseUrl throws InputError on bad input, which would fail this slot, so every row
    // here is expected to parse.
    const DatabaseUrl parsed = parseDatabaseUrl(url);
    QCOMPARE(int(parsed.kind), kind);
    // Each kind fills a different member, so the path column is compared against the member that
    // kind uses.
    switch (parsed.kind) {
    case DatabaseKind::SQLite:
        QCOMPARE(parsed.sqlitePath, path);
        break;
    case DatabaseKind::PostgreSQL: {
        QStringList keywords;
        for (const PgConnectionText::Keyword &keyword : parsed.pgKeywords)
            keywords << keyword.name + QLatin1Char('=') + keyword.value;
        // Sorting makes the comparison independent of the order in which the keywords were
        // collected.
        keywords.sort();
        QCOMPARE(keywords.join(QLatin1Char('|')), path);
        break;
    }
    case DatabaseKind::ODBC:
        QCOMPARE(parsed.odbcConnectionString, path);
        break;
    }
    // displayUrl is checked for every kind, although only the ODBC password row expects it to
    // differ from the input.
    QCOMPARE(parsed.displayUrl(), display);
}

void TestDatabaseUrl::rejects_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("reason"); // part of the message
    QTest::addColumn<QString>("secret"); // must not appear in the message

    QTest::newRow("empty") << ""
                           << "empty"
                           << "";
    // A scheme prefix is required unless the text is a libpq keyword string, and mysql is not one
    // of the accepted kinds.
    QTest::newRow("unknown scheme") << "mysql://h/db"
                                    << "must start with"
                                    << "";
    // Unlike service=questions in parses(), a bare keyword string naming DSN is refused with the
    // scheme message and is not read as ODBC.
    QTest::newRow("ODBC keywords without odbc:") << "DSN=questions"
                                                 << "must start with"
                                                 << "";
    QTest::newRow("sqlite without path") << "sqlite:"
                                         << "file path is missing"
                                         << "";
    // A newline inside the SQLite path is refused as a control character.
    QTest::newRow("control character") << "sqlite:a\nb.db"
                                       << "control characters"
                                       << "";
    // A password in every place libpq would take one from.
    const QString password = QStringLiteral("PGPASSWORD");
    // Every password row expects PGPASSWORD in the message and, where the secret column is set,
    // none of the password text.
    QTest::newRow("password in the user info")
        << "postgresql://u:hunter2secret@h/db" << password << "hunter2secret";
    // Even an empty password is refused, so what counts is the field being present, not its value;
    // with no secret there is no leak check.
    QTest::newRow("empty password in the user info") << "postgresql://u:@h/db" << password << "";
    QTest::newRow("password in the query")
        << "postgresql://u@h/db?password=Hunter2Secret" << password << "Hunter2Secret";
    QTest::newRow("password, percent-encoded name")
        << "postgresql://u@h/db?pass%77ord=Hunter2Secret&sslmode=require" << password
        << "Hunter2Secret";
    // The secret column holds only the part that reads the same before and after decoding, so
    // neither form of the value may appear.
    QTest::newRow("password, percent-encoded value")
        << "postgresql://u:Hunter2%53ecret@h/db" << password << "Hunter2";
    QTest::newRow("password keyword")
        << "host=h password=Hunter2Secret dbname=q" << password << "Hunter2Secret";
    // The secret is the part after the space, which checks that the whole quoted value is kept
    // out, not just the text up to the space.
    QTest::newRow("password keyword, quoted with a space")
        << "host=h password = 'Hunter2 Secret' dbname=q" << password << "Secret";
    QTest::newRow("password keyword, escaped space")
        << "host=h password=Hunter2\\ Secret" << password << "Secret";
    QTest::newRow("password after postgresql:")
        << "postgresql:password=Hunter2Secret" << password << "Hunter2Secret";
    // sslpassword is refused the same way as password.
    QTest::newRow("client key passphrase")
        << "postgresql://h/db?sslpassword=Hunter2Secret" << password << "Hunter2Secret";
    // libpq would quote this whole URI, password and all, in its reason.
    QTest::newRow("password in a URI libpq cannot parse")
        << "postgresql://u:Hunter2Secret@[::1/db" << password << "Hunter2Secret";
    // Found by fuzzing: after "postgresql:" libpq reads a URI too, and a password in it.
    QTest::newRow("URI after postgresql:")
        << "postgresql:postgresql://u:d:r@db/ password = Hunter2Secret" << password
        << "Hunter2Secret";
    // The doubled keyword makes libpq's own parse fail; the password after it must still be found
    // and kept out of the message.
    QTest::newRow("password after a doubled keyword libpq cannot parse")
        << "postgresql:6&6& password = password = Hunter2Secret" << password << "Hunter2Secret";
    QTest::newRow("password in a bad percent-encoding")
        << "postgresql://u:Hunter2Secret%zz@h/db" << password << "Hunter2Secret";

    // Keywords that are not passed on.
    QTest::newRow("options making the session writable")
        << "host=h options='-c default_transaction_read_only=off'"
        << "\"options\" is not accepted"
        << "";
    QTest::newRow("options in a URI")
        << "postgresql://h/db?options=-c%20default_transaction_read_only%3Doff"
        << "\"options\" is not accepted"
        << "";
    QTest::newRow("replication") << "postgresql://h/db?replication=database"
                                 << "\"replication\" is not accepted"
                                 << "";
    // application_name and client_encoding are refused with a message saying the program sets them
    // itself.
    QTest::newRow("application_name") << "host=h application_name=other"
                                      << "Brivane sets it itself"
                                      << "";
    QTest::newRow("client_encoding") << "postgresql://h/db?client_encoding=LATIN1"
                                     << "Brivane sets it itself"
                                     << "";
    // A semicolon inside a quoted value is refused, and the message names both the keyword and the
    // character.
    QTest::newRow("semicolon in a value") << "host=h dbname='a;b'"
                                          << "the value of \"dbname\" holds \";\""
                                          << "";

    // What libpq cannot parse: its reason.
    QTest::newRow("unknown query parameter") << "postgresql://h/db?sslmod=verify-full"
                                             << "invalid URI query parameter: \"sslmod\""
                                             << "";
    QTest::newRow("query parameter without value") << "postgresql://h/db?sslmode"
                                                   << "missing key/value separator"
                                                   << "";
    QTest::newRow("unknown keyword") << "host=h sslmod=verify-full"
                                     << "invalid connection option \"sslmod\""
                                     << "";
    QTest::newRow("unterminated quote") << "host='db1 dbname=q"
                                        << "unterminated quoted string"
                                        << "";
    QTest::newRow("unclosed IPv6 bracket") << "postgresql://[::1/db"
                                           << "matching \"]\""
                                           << "";
    QTest::newRow("bad percent-encoding") << "postgresql://h/d%zzb"
                                          << "invalid percent-encoded token"
                                          << "";
    QTest::newRow("keyword without = after postgresql:") << "postgresql:host"
                                                         << "missing \"=\" after \"host\""
                                                         << "";
    // Whitespace alone after odbc: counts as no connection string.
    QTest::newRow("odbc empty") << "odbc:  "
                                << "connection string is missing"
                                << "";
}

void TestDatabaseUrl::rejects() {
    QFETCH(QString, url);
    QFETCH(QString, reason);
    QFETCH(QString, secret);
    // QFAIL records a failure and returns, so reaching it means no exception was thrown.
    try {
        parseDatabaseUrl(url);
        QFAIL("the URL was accepted");
    } catch (const InputError &e) {
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        // Every rejection message must also carry this lead-in, whatever the reason.
        QVERIFY2(e.message().contains(QStringLiteral("The database URL")), qPrintable(e.message()));
        // Rows with an empty secret skip the leak check: every string contains the empty string,
        // so the check would always fail.
        if (!secret.isEmpty())
            QVERIFY2(!e.message().contains(secret), qPrintable(e.message()));
    }
}

// Rows cover both ODBC and PostgreSQL text given to redactedDatabaseUrl, and both mask a password
// value with ***.
void TestDatabaseUrl::hidesOdbcPasswords_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");

    QTest::newRow("PWD") << "odbc:UID=u;PWD=abc;X=1"
                         << "odbc:UID=u;PWD=***;X=1";
    // The ODBC keyword is matched in any letter case, in its long form as well as PWD.
    QTest::newRow("Password, any case") << "odbc:password=abc"
                                        << "odbc:password=***";
    // In ODBC a braced value may hold ; and a doubled }} for a literal brace, so the whole braced
    // value up to its closing brace is masked.
    QTest::newRow("braced value with semicolon") << "odbc:PWD={a;b}}c};UID=u"
                                                 << "odbc:PWD=***;UID=u";
    // The out-of-range port does not stop masking, because redaction works on text that need not
    // parse.
    QTest::newRow("postgresql user info") << "postgresql://u:topsecret@h:99999/db"
                                          << "postgresql://u:***@h:99999/db";
    // The percent-encoded password name is recognised; only the values are replaced, and the names
    // keep their encoding.
    QTest::newRow("postgresql query, name percent-encoded")
        << "postgresql://h/db?sslmode=require&pass%77ord=x%41y&sslpassword=k"
        << "postgresql://h/db?sslmode=require&pass%77ord=***&sslpassword=***";
    QTest::newRow("postgresql keywords, quoted and escaped")
        << "host=h password='a \\' b' sslpassword=c\\ d dbname=q"
        << "host=h password=*** sslpassword=*** dbname=q";
    QTest::newRow("postgresql URI after postgresql:") << "postgresql:postgresql://u:pw@db/q"
                                                      << "postgresql:postgresql://u:***@db/q";
    // When the keywords cannot be parsed, everything from the first password onward is dropped,
    // since where its value ends cannot be found.
    QTest::newRow("postgresql keywords libpq cannot parse: all after the password goes")
        << "host=h password = password = x y"
        << "host=h password = ***";
    // Found by fuzzing: libpq would read only up to the NUL, and find nothing to hide.
    QTest::newRow("postgresql keywords after a NUL")
        << QString::fromLatin1("host=h\0 password = password = x", 31) << "host=h? password = ***";
    // The unclosed bracket makes the URI unparseable, yet the password in the user info is still
    // masked.
    QTest::newRow("postgresql text libpq cannot parse") << "postgresql://u:topsecret@[::1/db"
                                                        << "postgresql://u:***@[::1/db";
}

void TestDatabaseUrl::hidesOdbcPasswords() {
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QCOMPARE(redactedDatabaseUrl(url), shown);
}

// What setPgValue() writes, libpq reads back as the same keywords, whatever the values hold.
void TestDatabaseUrl::inputBecomesUrl_data() {
    // input is the text as a user typed it; url is what databaseUrlFromInput must turn it into.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("url");

    // Text without a known prefix is taken as a SQLite file path and gets sqlite: in front.
    QTest::newRow("relative path") << "questions.db"
                                   << "sqlite:questions.db";
    QTest::newRow("absolute path") << "/srv/q/questions.db"
                                   << "sqlite:/srv/q/questions.db";
    // The colon does not make clinic a scheme, so the path is still given the sqlite: prefix.
    QTest::newRow("path with a colon") << "clinic:2026.db"
                                       << "sqlite:clinic:2026.db";
    QTest::newRow("path with spaces") << "my questions.db"
                                      << "sqlite:my questions.db";
    QTest::newRow("sqlite URL") << "sqlite:q.db"
                                << "sqlite:q.db";
    QTest::newRow("odbc URL") << "odbc:DSN=q"
                              << "odbc:DSN=q";
    QTest::newRow("postgresql URI") << "postgresql://db/q"
                                    << "postgresql://db/q";
    QTest::newRow("postgres URI") << "postgres://db/q"
                                  << "postgres://db/q";
    // A libpq keyword string is recognised and left as it is.
    QTest::newRow("keyword string") << "host=db dbname=q"
                                    << "host=db dbname=q";
    // Left as typed so that parsing names the unknown kind instead of a missing file.
    QTest::newRow("other scheme") << "https://fhir.example/q"
                                  << "https://fhir.example/q";
    // Empty input stays empty and does not become sqlite: with no path.
    QTest::newRow("empty") << ""
                           << "";
}

void TestDatabaseUrl::inputBecomesUrl() {
    QFETCH(QString, input);
    QFETCH(QString, url);
    QCOMPARE(databaseUrlFromInput(input), url);
}

void TestDatabaseUrl::writtenTextsReadBack_data() {
    // Each value is written into two keywords of two connection texts and must read back exactly.
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "questions";
    QTest::newRow("space") << "my questions";
    QTest::newRow("quote") << "it's";
    // Backslashes, including one at the very end, must come back as themselves.
    QTest::newRow("backslash, also last") << "a\\b\\";
    // Text that looks like more keywords must stay inside the value; the options check in the test
    // catches it if it leaks out.
    QTest::newRow("looks like a keyword") << "x host=evil options=-cfoo";
    // Characters that mean something in a URI must not split the path or query when written into
    // one.
    QTest::newRow("URI characters") << "a/b?c=d&e#f@g:h,i%20";
    QTest::newRow("empty") << "";
    QTest::newRow("non-ASCII") << "Fragebögen";
}

void TestDatabaseUrl::writtenTextsReadBack() {
    QFETCH(QString, value);
    // One URI with two hosts and one keyword string, so both output forms of setPgValue are
    // exercised.
    for (const char *start : {"postgresql://reader@db1:5432,db2:5433/q", "host=db1 dbname=q"}) {
        DatabaseUrl url = parseDatabaseUrl(QString::fromLatin1(start));
        // dbname already exists in both start texts and sslrootcert in neither, so one call
        // replaces a keyword and the other adds one.
        url.setPgValue(QStringLiteral("dbname"), value);
        url.setPgValue(QStringLiteral("sslrootcert"), value);
        // A URI stays one, unless it would lose the empty database name.
        if (!value.isEmpty())
            QCOMPARE(url.pgText.startsWith(QStringLiteral("postgresql://")),
                     QByteArray(start).startsWith("postgresql://"));
        // parse reports failure through ok and error instead of throwing, so the next line can
        // show the error together with the text that failed.
        const PgConnectionText::Parsed again = PgConnectionText::parse(url.pgText);
        QVERIFY2(again.ok, qPrintable(again.error + QStringLiteral(" in ") + url.pgText));
        QCOMPARE(again.value(QStringLiteral("dbname")), value);
        QCOMPARE(again.value(QStringLiteral("sslrootcert")), value);
        // Equal counts show that the written text holds no keywords beyond those url itself lists.
        QCOMPARE(again.keywords.size(), url.pgKeywords.size());
        QVERIFY(!again.has(QStringLiteral("options")));
    }
}

// Runs the tests with a QCoreApplication and no GUI; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDatabaseUrl)
#include "tst_databaseurl.moc"
