/*
 * Runs the brivane-db tool as a separate process and checks its exit code, standard output and
 * standard error. It covers init, check, list, export-fhir and import-fhir, along with bad usage,
 * help and version. Database tests take a backend row, sqlite or postgresql, and go through
 * REQUIRE_BACKEND. Each works on a DatabaseFixture of its own, so no test sees another's tables.
 * Results are read back through DatabaseConnection and DatabaseSource, the way the viewer reads
 * them. Refused runs are shown to change nothing by comparing SHA-256 hashes of the SQLite file
 * before and after. Exit code 2 marks bad usage, 1 a failed command and 0 success.
 */
#include "brivaneversion.h"
#include "databaseconnection.h"
#include "databasefixture.h"
#include "databasesource.h"
#include "databaseurl.h"
#include "errors.h"
#include "fhirquestionnairesource.h"
#include "questionbank.h"
#include "questiondbcheck.h"
#include "questiondbinit.h"
#include "sectionchoice.h"
#include "sectiondata.h"
#include "sourcelimits.h"
#include "sqlitefiles.h"
#include "testbackends.h"
#include "toolrun.h"
#include "writabledatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// A Questionnaire of `count` short questions.
QByteArray questionsOf(qsizetype count) {
    // The JSON is built by hand, so thousands of items stay cheap. Each item is a display item
    // whose linkIds run from 1 to count. Example: count 2 gives linkIds "1" and "2", and count 0
    // gives an empty item array.
    QByteArray items;
    for (qsizetype i = 1; i <= count; ++i)
        items += (i > 1 ? "," : "") + QByteArray(R"({"linkId":")") + QByteArray::number(i) +
                 R"(","type":"display","text":"t"})";
    return R"({"resourceType": "Questionnaire", "item": [)" + items + "]}";
}

// A Questionnaire of one single-choice question with `count` answers.
QByteArray answersOf(qsizetype count) {
    // The answers are the strings a1 to aN, all on one choice item with linkId c; count 0 gives an
    // empty answerOption list.
    QByteArray options;
    for (qsizetype i = 1; i <= count; ++i)
        options += (i > 1 ? "," : "") + QByteArray(R"({"valueString":"a)") + QByteArray::number(i) +
                   R"("})";
    return R"({"resourceType": "Questionnaire", "item": [{"linkId": "c", "type": "choice",
        "text": "C", "answerOption": [)" +
           options + "]}]}";
}

// brivane-db, run to its end.
ToolRun runDbTool(const QStringList &arguments,
                  const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                  const QByteArray &input = QByteArray()) {
    // BRIVANE_DB_EXECUTABLE is the path of the built tool, fixed when the tests are compiled;
    // input is what the tool gets on its standard input.
    return runTool(QStringLiteral(BRIVANE_DB_EXECUTABLE), arguments, environment, input);
}

// The SHA-256 of a file; empty for no file (the PostgreSQL fixtures have none).
QByteArray fileHash(const QString &path) {
    // Both a missing path and an unreadable file give an empty array. On PostgreSQL the
    // before-and-after comparisons therefore compare two empty arrays and pass.
    if (path.isEmpty())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

using namespace Fixtures;

class TestBrivaneDb : public QObject {
    Q_OBJECT

private slots:
    void importReportCountsInWords_data();
    void importReportCountsInWords();
    void badUsage_data();
    void badUsage();
    void helpAndVersion();
    void initCheckAndRefuse_data();
    void initCheckAndRefuse();
    void failedInitLeavesNothing_data();
    void failedInitLeavesNothing();
    void checkReportsWhatIsMissing_data();
    void checkReportsWhatIsMissing();
    void readerRoleMayOnlyRead();
    void listShowsTheBanksQuestions_data();
    void listShowsTheBanksQuestions();
    void listShowsWhatTheDatabaseHolds_data();
    void listShowsWhatTheDatabaseHolds();
    void exportFhir_data();
    void exportFhir();
    void failedExportFhirLeavesNothing_data();
    void failedExportFhirLeavesNothing();
    void importFhir_data();
    void importFhir();
    void refusedImportChangesNothing_data();
    void refusedImportChangesNothing();
    void importAndViewerAgreeOnSectionSize_data();
    void importAndViewerAgreeOnSectionSize();
    void unfinishedWriteIsRecovered();
    void walDatabaseOnReadOnlyMedia();
};

// Each row is a command line that must be refused before any database is opened, together with a
// part of the message that says why.
void TestBrivaneDb::badUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no command") << QStringList() << "no command";
    QTest::newRow("unknown command") << QStringList{"drop", "sqlite:x.db"} << "unknown command";
    QTest::newRow("init without URL") << QStringList{"init"} << "exactly one URL";
    QTest::newRow("two URLs") << QStringList{"check", "sqlite:a", "sqlite:b"} << "exactly one URL";
    QTest::newRow("unknown option") << QStringList{"--force", "init", "sqlite:x"} << "force";
    QTest::newRow("check with --replace")
        << QStringList{"check", "--replace", "sqlite:x"} << "no options";
    // --reader applies only to PostgreSQL, so naming it with a SQLite URL is bad usage.
    QTest::newRow("reader on SQLite")
        << QStringList{"init", "--reader", "r", "sqlite:x"} << "postgresql";
    QTest::newRow("reader without name") << QStringList{"init", "sqlite:x", "--reader"} << "reader";
    QTest::newRow("import-fhir without URL")
        << QStringList{"import-fhir", "q.json"} << "import-fhir takes a file and a URL";
    QTest::newRow("import-fhir with a reader")
        << QStringList{"import-fhir", "--reader", "r", "q.json", "postgresql://h/d"}
        << "no --reader";
    // PostgreSQL texts are checked before anything is opened; a password is never repeated.
    QTest::newRow("password in the URI")
        << QStringList{"check", "postgresql://w:Hunter2Secret@db/q"} << "PGPASSWORD";
    QTest::newRow("password keyword")
        << QStringList{"init", "host=db password=Hunter2Secret dbname=q"} << "PGPASSWORD";
    // So is an ODBC password: every local user can read a program's arguments.
    QTest::newRow("ODBC PWD") << QStringList{"check", "odbc:DSN=q;UID=w;PWD=Hunter2Secret"}
                              << "keep it in odbc.ini";
    QTest::newRow("ODBC Password, any case, to export")
        << QStringList{"export-fhir", "odbc:DSN=q;password={Hunter2Secret}", "out.fhir.json"}
        << "read by every user";
    QTest::newRow("ODBC password to import into")
        << QStringList{"import-fhir", "q.json", "odbc:DSN=q;Pwd=Hunter2Secret"} << "odbc.ini";
    // A libpq options keyword is refused whatever it holds; this one would make transactions
    // writable.
    QTest::newRow("options keyword")
        << QStringList{"list", "host=db options='-c default_transaction_read_only=off'"}
        << "\"options\" is not accepted";
    // libpq's own parse error is passed on in its words; here it names the unknown query parameter
    // sslmod.
    QTest::newRow("URI libpq cannot parse")
        << QStringList{"check", "postgresql://db/q?sslmod=verify-full"}
        << "invalid URI query parameter: \"sslmod\"";
    // A keyword string that libpq cannot parse is refused even when --reader is given, with
    // libpq's reason.
    QTest::newRow("reader on a keyword string that libpq refuses")
        << QStringList{"init", "--reader", "r", "host='db"} << "unterminated quoted string";
    QTest::newRow("recover with list")
        << QStringList{"list", "--recover", "sqlite:x"} << "--recover goes with check only";
    QTest::newRow("recover on a server")
        << QStringList{"check", "--recover", "postgresql://db/q"} << "SQLite files only";
}

void TestBrivaneDb::badUsage() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const ToolRun run = runDbTool(arguments);
    // Every refusal exits 2, names its cause and points to --help. The password given on the
    // command line never appears in the output.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral("Hunter2Secret")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("--help")), qPrintable(run.err));
}

void TestBrivaneDb::helpAndVersion() {
    const ToolRun help = runDbTool({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.out.contains(QStringLiteral("init URL")), qPrintable(help.out));
    QVERIFY2(help.out.contains(QStringLiteral("list URL")), qPrintable(help.out));
    QVERIFY2(help.out.contains(QStringLiteral("--reader")), qPrintable(help.out));
    const ToolRun version = runDbTool({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // The version line must be exactly the tool's name followed by BRIVANE_VERSION, with nothing
    // else around it.
    QCOMPARE(version.out.trimmed(), QStringLiteral("brivane-db " BRIVANE_VERSION));
}

void TestBrivaneDb::initCheckAndRefuse_data() {
    addBackendRows();
}

void TestBrivaneDb::initCheckAndRefuse() {
    QFETCH(QString, backend);
    REQUIRE_BACKEND(backend);
    DatabaseFixture fixture(backend);

    // init on an empty database writes the bank's questions, and its report counts what it wrote.
    const ToolRun init = runDbTool({QStringLiteral("init"), fixture.url()});
    QCOMPARE(init.exitCode, 0);
    QVERIFY2(init.out.contains(QStringLiteral("7 questions, 25 comments, 25 answers")),
             qPrintable(init.out));
    QCOMPARE(runDbTool({QStringLiteral("check"), fixture.url()}).exitCode, 0);

    // The hash is taken after the first init, so the comparison shows that the refused second init
    // left the file unchanged byte for byte.
    const QByteArray before = fileHash(fixture.sqlitePath());
    const ToolRun again = runDbTool({QStringLiteral("init"), fixture.url()});
    // A second init without --replace exits 1 and names the table already there and the option
    // that would override it.
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("already holds dbo.Q")), qPrintable(again.err));
    QVERIFY2(again.err.contains(QStringLiteral("--replace")), qPrintable(again.err));
    QCOMPARE(fileHash(fixture.sqlitePath()), before);

    // The refused run left the questions in place, and --replace writes them anew.
    const ToolRun replaced =
        runDbTool({QStringLiteral("init"), QStringLiteral("--replace"), fixture.url()});
    QCOMPARE(replaced.exitCode, 0);
    // The data is read back with the read-only connection the viewer uses: question 18's text and
    // its three answers.
    const auto connection = DatabaseConnection::open(fixture.url());
    TQ q;
    q.QID = 18;
    QVERIFY(GetQ(q, *connection));
    QCOMPARE(q.txtfText, QStringLiteral("Decision Making"));
    AnswerList answers;
    SetQListEditorItems(18, answers, *connection);
    QCOMPARE(answers.itemCount(), 3);
}

void TestBrivaneDb::failedInitLeavesNothing_data() {
    QTest::addColumn<QString>("backend");
    // The same failing setup is tried under init and under import-fhir, on both backends.
    QTest::addColumn<QStringList>("command"); // the URL follows
    const QStringList import{
        QStringLiteral("import-fhir"),
        QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/form-builder-questionnaire.json")};
    for (const char *backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s", backend) << QString::fromLatin1(backend) << QStringList{u"init"_qs};
        QTest::addRow("%s, import-fhir", backend) << QString::fromLatin1(backend) << import;
    }
}

void TestBrivaneDb::failedInitLeavesNothing() {
    QFETCH(QString, backend);
    QFETCH(QStringList, command);
    REQUIRE_BACKEND(backend);
    DatabaseFixture fixture(backend);
    // A table under the name of one of the indexes makes init fail after three tables exist.
    fixture.run({QStringLiteral("CREATE TABLE dbo.QC_QID (x integer)")});

    // command is this row's own copy, so appending the URL changes only this run's arguments.
    const ToolRun init = runDbTool(command << fixture.url());
    QCOMPARE(init.exitCode, 1);
    // The match ignores case, because PostgreSQL folds unquoted names to lower case.
    QVERIFY2(init.err.contains(QStringLiteral("qc_qid"), Qt::CaseInsensitive),
             qPrintable(init.err));
    // check must report every question table as missing, which shows that the tables made before
    // the failure were removed again.
    const QString report = checkQuestionDatabase(fixture.url()).join(QLatin1Char('\n'));
    for (const QString &table : kQuestionTables)
        QVERIFY2(report.contains(QStringLiteral("table dbo.%1 is missing").arg(table)),
                 qPrintable(report));
}

void TestBrivaneDb::checkReportsWhatIsMissing_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("problems"); // parts of the report; none: the check passes

    // questionTables() lists dbo.Q, dbo.txtf, dbo.QC, dbo.QS and dbo.txt in that order. Index 3 is
    // therefore dbo.QS and index 1 dbo.txtf, which the rows below replace. mid(0, 4) leaves out
    // dbo.txt.
    const QStringList tables = questionTables();
    for (const char *b : {"sqlite", "postgresql"}) {
        const QString backend = QString::fromLatin1(b);
        QTest::addRow("%s complete tables", b) << backend << tables << QStringList();
        QStringList noSortNumber = tables;
        noSortNumber[3] = QStringLiteral("CREATE TABLE dbo.QS (QSID integer, QID integer, "
                                         "txtID integer)");
        QTest::addRow("%s answers without QSSN", b)
            << backend << noSortNumber << QStringList{"table dbo.QS has no column QSSN"};
        QTest::addRow("%s no answer texts", b)
            << backend << tables.mid(0, 4) << QStringList{"table dbo.txt is missing"};
        QStringList ambiguous = tables;
        ambiguous[1] = QStringLiteral("CREATE TABLE dbo.txtf (txtfID integer, txtfHTML text, "
                                      "txtfText text, txtfLocale text, QSID integer)");
        QTest::addRow("%s texts with a QSID column", b)
            << backend << ambiguous << QStringList{"table dbo.txtf must not have a column QSID"};
        // An empty database lacks every table; two of the reported lines are checked.
        QTest::addRow("%s empty database", b)
            << backend << QStringList()
            << QStringList{"table dbo.Q is missing", "table dbo.QC is missing"};
        // Every row is read as the viewer reads it.
        const QStringList oneQuestion =
            tables + QStringList{
                         "INSERT INTO dbo.txtf VALUES (1, '<p>Fell?</p>', 'Fell?', 'en')",
                         "INSERT INTO dbo.Q VALUES (5, 1, 1)",
                         "INSERT INTO dbo.txt VALUES (3, 'Yes')",
                         "INSERT INTO dbo.QS VALUES (30, 5, 1, 3)",
                         "INSERT INTO dbo.QC VALUES (5, 4, 30, 1)",
                     };
        // The ids link up: question 5's text is txtf 1, and its answer 30 takes its text from txt
        // 3. The comment row ties question 5, answer 30 and txtf 1 together. check therefore reads
        // one whole question and passes.
        QTest::addRow("%s a readable question", b) << backend << oneQuestion << QStringList();
    }
    // SQLite keeps what it is given whatever the column's type.
    QTest::newRow("sqlite question id beyond 32 bits")
        << QStringLiteral("sqlite")
        << tables + QStringList{"INSERT INTO dbo.Q VALUES (2147483648, 1, 1)"}
        << QStringList{"the list of questions cannot be read",
                       "\"QID\" holds \"2147483648\", which is not a 32-bit integer"};
    // A fraction in QSID spoils only question 5, the one that uses it, and the report names that
    // question.
    QTest::newRow("sqlite answer id a fraction")
        << QStringLiteral("sqlite")
        << tables + QStringList{"INSERT INTO dbo.txtf VALUES (1, 'x', 'x', 'en')",
                                "INSERT INTO dbo.Q VALUES (5, 1, 1)",
                                "INSERT INTO dbo.txt VALUES (3, 'Yes')",
                                "INSERT INTO dbo.QS VALUES (30.5, 5, 1, 3)"}
        << QStringList{"question 5 cannot be shown", "\"QSID\" holds \"30.5\""};
    // A word in the integer column QtID is reported against question 5, and the report quotes the
    // value.
    QTest::newRow("sqlite question type a word")
        << QStringLiteral("sqlite")
        << tables + QStringList{"INSERT INTO dbo.txtf VALUES (1, 'x', 'x', 'en')",
                                "INSERT INTO dbo.Q VALUES (5, 1, 'abc')",
                                "INSERT INTO dbo.Q VALUES (6, 1, 1)"}
        << QStringList{"question 5 cannot be shown", "\"QtID\" holds \"abc\""};
}

void TestBrivaneDb::checkReportsWhatIsMissing() {
    QFETCH(QString, backend);
    QFETCH(QStringList, setup);
    QFETCH(QStringList, problems);
    REQUIRE_BACKEND(backend);
    DatabaseFixture fixture(backend);
    fixture.run(setup);

    const ToolRun check = runDbTool({QStringLiteral("check"), fixture.url()});
    // The run exits 1 when any problem is expected, and each expected part must appear on standard
    // error; an empty list means the check passes with exit 0.
    QCOMPARE(check.exitCode, problems.isEmpty() ? 0 : 1);
    for (const QString &problem : problems)
        QVERIFY2(check.err.contains(problem), qPrintable(check.err));
}

void TestBrivaneDb::readerRoleMayOnlyRead() {
    REQUIRE_BACKEND(QStringLiteral("postgresql"));
    // The role name carries the process id, so parallel runs do not clash. Roles belong to the
    // whole server rather than to one database, so this one is dropped by hand at the end.
    const QString reader =
        QStringLiteral("brivane_reader_%1").arg(QCoreApplication::applicationPid());
    const QString firstPassword = QStringLiteral("first-Reader-pass-1");
    const QString secondPassword = QStringLiteral("second-Reader-pass-2");
    // The test's own password is kept so that it can be put back after each switch to the
    // reader's.
    const QByteArray ownPassword = qgetenv("PGPASSWORD");
    {
        DatabaseFixture fixture(QStringLiteral("postgresql"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The reader's password goes to init through the environment, not as an argument.
        environment.insert(QStringLiteral("BRIVANE_READER_PASSWORD"), firstPassword);
        const ToolRun init =
            runDbTool({QStringLiteral("init"), QStringLiteral("--reader"), reader, fixture.url()},
                      environment);
        QVERIFY2(init.exitCode == 0, qPrintable(init.err));
        // The password must appear on neither output stream.
        QVERIFY2(!init.out.contains(firstPassword) && !init.err.contains(firstPassword),
                 qPrintable(init.out + init.err));

        DatabaseUrl readerUrl = parseDatabaseUrl(fixture.url());
        // The reader connects with the fixture's URL and the user replaced; its password reaches
        // libpq through PGPASSWORD.
        readerUrl.setPgValue(QStringLiteral("user"), reader);
        qputenv("PGPASSWORD", firstPassword.toLatin1());
        {
            const auto connection = DatabaseConnection::open(readerUrl.displayUrl());
            TQ q;
            q.QID = 10;
            QVERIFY(GetQ(q, *connection));
            // Even with its session made writable, the role has no right to write.
            WritableDatabase asReader(readerUrl.displayUrl());
            // With read-only turned off for the session, only the role's privileges are left to
            // stop the insert.
            asReader.exec(QStringLiteral("SET default_transaction_read_only = off"));
            try {
                asReader.exec(QStringLiteral("INSERT INTO dbo.Q (QID) VALUES (99)"));
                QFAIL("the reader could write");
            } catch (const DatabaseError &e) {
                // The failure must be PostgreSQL's permission error, not some other database
                // error.
                QVERIFY2(e.message().contains(QStringLiteral("permission denied")),
                         qPrintable(e.message()));
            }
        }
        qputenv("PGPASSWORD", ownPassword);

        // --replace sets a new password, read from standard input this time.
        environment.remove(QStringLiteral("BRIVANE_READER_PASSWORD"));
        // The new password is written to the tool's standard input, followed by a newline.
        const ToolRun again = runDbTool({QStringLiteral("init"), QStringLiteral("--replace"),
                                         QStringLiteral("--reader"), reader, fixture.url()},
                                        environment, secondPassword.toLatin1() + "\n");
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        qputenv("PGPASSWORD", secondPassword.toLatin1());
        // The new password must open a connection and the old one must be refused. opened is kept
        // in a variable so that the test's own password is set back before it is checked.
        const bool opened = DatabaseConnection::open(readerUrl.displayUrl()) != nullptr;
        qputenv("PGPASSWORD", firstPassword.toLatin1());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, DatabaseConnection::open(readerUrl.displayUrl()));
        qputenv("PGPASSWORD", ownPassword);
        QVERIFY(opened);

        // A role that can do more than read never gets a reader's password.
        const ToolRun powerful =
            runDbTool({QStringLiteral("init"), QStringLiteral("--replace"),
                       QStringLiteral("--reader"), QStringLiteral("brivane_test"), fixture.url()},
                      environment, secondPassword.toLatin1() + "\n");
        QCOMPARE(powerful.exitCode, 1);
        QVERIFY2(powerful.err.contains(QStringLiteral("more rights than a reader")),
                 qPrintable(powerful.err));
    }
    // The role outlives the fixture's database, so it is dropped on the server after the fixture's
    // scope has closed.
    WritableDatabase server(pgTestUrl());
    server.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(reader));
}

void TestBrivaneDb::listShowsTheBanksQuestions_data() {
    addBackendRows();
}

void TestBrivaneDb::listShowsTheBanksQuestions() {
    QFETCH(QString, backend);
    REQUIRE_BACKEND(backend);
    DatabaseFixture fixture(backend);
    QCOMPARE(runDbTool({QStringLiteral("init"), fixture.url()}).exitCode, 0);

    // What init wrote from the bank, in the bank's own words for the type.
    QList<TQueryQ> rows(QArray.begin(), QArray.end());
    // list prints in ascending id order, so the bank's rows are sorted by QID to match.
    std::sort(rows.begin(), rows.end(),
              [](const TQueryQ &a, const TQueryQ &b) { return a.QID < b.QID; });
    QString expected;
    // There is one line per question, holding the id, the type name and the text, separated by
    // tabs.
    for (const TQueryQ &row : rows)
        expected += QStringLiteral("%1\t%2\t%3\n")
                        .arg(row.QID)
                        .arg(row.QtName.toString(), row.txtfText.toString());

    // list must leave the SQLite file exactly as it was.
    const QByteArray before = fileHash(fixture.sqlitePath());
    const ToolRun list = runDbTool({QStringLiteral("list"), fixture.url()});
    QVERIFY2(list.exitCode == 0, qPrintable(list.err));
    QCOMPARE(list.out, expected);
    QCOMPARE(list.err, QString());
    QCOMPARE(fileHash(fixture.sqlitePath()), before);
}

void TestBrivaneDb::listShowsWhatTheDatabaseHolds_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errorPart");

    const QStringList tables = questionTables();
    // Question 7's text holds a tab, a CR LF and trailing spaces, which list turns into single
    // spaces and trims to give Two lines here.
    const QStringList rows{
        // Question 3 twice, of a type the viewer does not know; question 5 without its text.
        QStringLiteral("INSERT INTO dbo.Q (QID, txtfID, QtID) VALUES (7, 1, 6), (3, 2, 300), "
                       "(3, 2, 300), (5, 99, 1)"),
        QStringLiteral("INSERT INTO dbo.txtf (txtfID, txtfHTML, txtfText, txtfLocale) VALUES "
                       "(1, '<b>Two lines</b>', 'Two\tlines\r\n  here ', 'en-US'), "
                       "(2, 'Three', 'Three', 'en-US')"),
    };
    for (const char *b : {"sqlite", "postgresql"}) {
        const QString backend = QString::fromLatin1(b);
        // The expected output has question 3 once, although it has two rows, with its unknown type
        // shown as the number 300. Question 5 has an empty text field because txtf 99 does not
        // exist. Types 1 and 6 appear by name.
        QTest::addRow("%s: one line each, ascending", b)
            << backend << tables + rows << 0
            << "3\t300\tThree\n5\tRadio\t\n7\tFreetext\tTwo lines here\n"
            << "";
        // A database with tables but no rows exits 0 with nothing on standard output and a note on
        // standard error.
        QTest::addRow("%s: no questions", b) << backend << tables << 0 << ""
                                             << "holds no questions";
        // Without the question tables, list exits 1.
        QTest::addRow("%s: no question tables", b) << backend << QStringList() << 1 << ""
                                                   << "list of questions";
    }
    // The backend none stands for a file that does not exist; this row uses no fixture.
    QTest::addRow("a file that does not exist") << "none" << QStringList() << 1 << ""
                                                << "/nonexistent/brivane/q.db";
}

void TestBrivaneDb::listShowsWhatTheDatabaseHolds() {
    QFETCH(QString, backend);
    QFETCH(QStringList, setup);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errorPart);

    ToolRun list;
    // The missing file needs no fixture, so this row runs without any backend.
    if (backend == QLatin1String("none")) {
        list =
            runDbTool({QStringLiteral("list"), QStringLiteral("sqlite:/nonexistent/brivane/q.db")});
    } else {
        REQUIRE_BACKEND(backend);
        DatabaseFixture fixture(backend);
        fixture.run(setup);
        list = runDbTool({QStringLiteral("list"), fixture.url()});
    }
    QVERIFY2(list.exitCode == exitCode, qPrintable(list.err));
    QCOMPARE(list.out, out);
    // An empty errorPart is contained in any text, so rows that expect no message pass this check.
    QVERIFY2(list.err.contains(errorPart), qPrintable(list.err));
    if (exitCode != 0)
        QVERIFY2(list.err.startsWith(QStringLiteral("brivane-db: ")), qPrintable(list.err));
}

void TestBrivaneDb::exportFhir_data() {
    QTest::addColumn<QString>("source"); // "bank", or "small" for a small SQLite database
    QTest::addColumn<QStringList>("linkIds");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("metaSource");

    QStringList bankIds;
    // The bank's ids are taken in the order the bank gives them; the exported items must come out
    // in that same order.
    for (qint32 QID : QuestionBank::instance().questionIds())
        bankIds << QString::number(QID);
    QTest::addRow("bank") << "bank" << bankIds << "Wrote 7 questions of Compiled-in questions to "
                          << "https://brivane.org/fhir/source/compiled-in";
    // The small SQLite database holds questions 10 and 500.
    QTest::addRow("sqlite") << "small" << QStringList{"10", "500"} << "Wrote 2 questions of sqlite:"
                            << "sqlite:";
    // The PostgreSQL database is filled by init from the bank, so it exports the same seven
    // questions.
    QTest::addRow("postgresql, made by init")
        << "postgresql" << bankIds << "Wrote 7 questions of postgresql://"
        << "postgresql://";
}

void TestBrivaneDb::exportFhir() {
    QFETCH(QString, source);
    QFETCH(QStringList, linkIds);
    QFETCH(QString, summary);
    QFETCH(QString, metaSource);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // For the bank row, the source argument is the word bank itself.
    QString url = source;
    QByteArray before;
    // The fixture, held by a unique_ptr, lives to the end of the test but is made only for the
    // postgresql row.
    std::unique_ptr<DatabaseFixture> server;
    if (source == QLatin1String("postgresql")) {
        // REQUIRE_BACKEND sits inside the branch, so the other rows never need the server.
        REQUIRE_BACKEND(source);
        server = std::make_unique<DatabaseFixture>(source);
        QCOMPARE(runDbTool({QStringLiteral("init"), server->url()}).exitCode, 0);
        url = server->url();
    }
    if (source == QLatin1String("small")) {
        const QString path = dir.filePath(QStringLiteral("small.db"));
        writeSmallQuestionDatabase(path);
        url = QStringLiteral("sqlite:") + path;
        // The small database is hashed so the test can show that export only reads it.
        before = fileHash(path);
    }
    const QString file = dir.filePath(QStringLiteral("out.fhir.json"));
    const ToolRun run = runDbTool({QStringLiteral("export-fhir"), url, file});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.startsWith(summary), qPrintable(run.out));
    QCOMPARE(run.err, QString());
    // before stays empty for the bank and postgresql rows, where there is no file to compare.
    if (!before.isEmpty())
        QCOMPARE(fileHash(dir.filePath(QStringLiteral("small.db"))), before);

    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonObject resource = QJsonDocument::fromJson(written.readAll(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(resource.value(QStringLiteral("resourceType")).toString(), u"Questionnaire"_qs);
    // meta.source says where the questions came from; only its start is compared, because the URL
    // or path follows the scheme.
    QVERIFY2(resource.value(QStringLiteral("meta"))
                 .toObject()
                 .value(QStringLiteral("source"))
                 .toString()
                 .startsWith(metaSource),
             qPrintable(
                 resource.value(QStringLiteral("meta")).toObject().value(u"source"_qs).toString()));
    QStringList found;
    for (const QJsonValue &item : resource.value(QStringLiteral("item")).toArray())
        found << item.toObject().value(QStringLiteral("linkId")).toString();
    // The linkIds are compared as a whole list, so export must keep the source's order of
    // questions.
    QCOMPARE(found, linkIds);
    if (source == QLatin1String("small")) {
        // Every role's comments travel: question 500's role-4 comment and its Yes comment.
        const QJsonArray children = resource.value(QStringLiteral("item"))
                                        .toArray()
                                        .at(1)
                                        .toObject()
                                        .value(u"item"_qs)
                                        .toArray();
        QStringList childIds;
        for (const QJsonValue &child : children)
            childIds << child.toObject().value(QStringLiteral("linkId")).toString();
        QCOMPARE(childIds, (QStringList{u"500.answer.900.4"_qs, u"500.comment.4"_qs}));
    }
}

void TestBrivaneDb::failedExportFhirLeavesNothing_data() {
    QTest::addColumn<QString>("source"); // "db" stands for a small SQLite database
    QTest::addColumn<QString>("file");   // "db" stands for that database's file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorPart");
    // Without a file argument the usage is wrong, so the run exits 2.
    QTest::addRow("no file") << "bank"
                             << "" << 2 << "export-fhir takes a URL";
    // An unusable URL is bad usage, found before anything is written.
    QTest::addRow("unknown scheme") << "mysql://h/q"
                                    << "out.json" << 2 << "mysql://h/q";
    // A missing database exits 1 and names its path.
    QTest::addRow("database missing") << "sqlite:/nonexistent/brivane/q.db"
                                      << "out.json" << 1 << "/nonexistent/brivane/q.db";
    // A missing folder is not created; the run exits 1 and names the path it could not write.
    QTest::addRow("folder missing") << "bank"
                                    << "missing/out.json" << 1 << "missing/out.json";
    // Writing the export over the question database file itself is refused.
    QTest::addRow("file is the database") << "db"
                                          << "db" << 1 << "the question database itself";
    // A name of 256 bytes: the system's reason, not "Unknown error".
    QTest::addRow("file name too long")
        << "bank" << QString(246, u'n') + ".fhir.json" << 1 << "File name too long";
    // A newline in the name is printed as backslash-n, so the rest of the name cannot start a line
    // of its own on standard error.
    QTest::addRow("a newline in the file name, escaped")
        << "bank"
        << "missing/a\nbrivane-db: Wrote.json" << 1 << "missing/a\\nbrivane-db: Wrote";
}

void TestBrivaneDb::failedExportFhirLeavesNothing() {
    QFETCH(QString, source);
    QFETCH(QString, file);
    QFETCH(int, exitCode);
    QFETCH(QString, errorPart);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString database = dir.filePath(QStringLiteral("q.db"));
    writeSmallQuestionDatabase(database);
    const QByteArray before = fileHash(database);
    // db is replaced by the small database's URL.
    if (source == QLatin1String("db"))
        source = QStringLiteral("sqlite:") + database;
    // An empty file leaves the argument out; db gives the database's own path, and any other name
    // is put inside the temporary folder.
    QStringList arguments{QStringLiteral("export-fhir"), source};
    if (file == QLatin1String("db"))
        arguments << database;
    else if (!file.isEmpty())
        arguments << dir.filePath(file);
    const ToolRun run = runDbTool(arguments);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    QVERIFY2(run.err.startsWith(QStringLiteral("brivane-db: ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(errorPart), qPrintable(run.err));
    // Whatever the file's name holds, no line of its own looks like the program's.
    for (const QString &line : run.err.split(QLatin1Char('\n')).mid(1))
        QVERIFY2(!line.startsWith(QStringLiteral("brivane-db")), qPrintable(run.err));
    // A failed export prints nothing on standard output.
    QCOMPARE(run.out, QString());
    // The folder still holds only the database, so no partial export was left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{u"q.db"_qs});
    // The database keeps every byte as well.
    QCOMPARE(fileHash(database), before);
}

void TestBrivaneDb::importFhir_data() {
    addBackendRows();
}

// The form builder's questionnaire arrives as the rows the viewer reads; over tables that exist
// only with --replace.
void TestBrivaneDb::importFhir() {
    QFETCH(QString, backend);
    REQUIRE_BACKEND(backend);
    DatabaseFixture fixture(backend);
    // init runs first, so the import meets existing tables and needs --replace.
    QCOMPARE(runDbTool({QStringLiteral("init"), fixture.url()}).exitCode, 0);
    const QString file =
        QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/form-builder-questionnaire.json");

    const ToolRun run = runDbTool(
        {QStringLiteral("import-fhir"), QStringLiteral("--replace"), file, fixture.url()});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The summary counts what was imported and names the section's title.
    QVERIFY2(run.out.contains(
                 QStringLiteral(": 5 questions, 1 heading, 2 comments, 6 answers, 1 condition.\n"
                                "The section is titled \"Attack follow-up\".")),
             qPrintable(run.out));
    const QStringList report = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Standard error has exactly four lines: the heading line and one line for each of the three
    // items.
    QCOMPARE(report.size(), 4);
    QVERIFY2(report.at(0).contains(
                 QStringLiteral("3 items of the questionnaire were not imported as they stand")),
             qPrintable(run.err));
    QVERIFY2(report.at(1).contains(QStringLiteral(
                 "Item \"about.details\" was left out: it is a group inside a group")),
             qPrintable(run.err));
    // Only the item's name is checked for onset, not the reason given for it.
    QVERIFY2(report.at(2).contains(QStringLiteral("\"onset\"")), qPrintable(run.err));
    QVERIFY2(report.at(3).contains(
                 QStringLiteral("Item \"score\" was left out: its value is calculated")),
             qPrintable(run.err));

    const auto connection = DatabaseConnection::open(fixture.url());
    DatabaseSource source(*connection);
    QCOMPARE(source.questionIds(), (QList<qint32>{1, 2, 3, 4, 5, 6}));
    TQ q;
    q.QID = 2;
    QVERIFY(source.GetQ(q));
    QCOMPARE(q.QtID, 1);
    QCOMPARE(q.txtfHTML, u"<p>Where did the attack <b>happen</b>?</p>"_qs);
    QCOMPARE(q.txtfText, u"Where did the attack happen?"_qs);
    QCOMPARE(q.txtfLocale, u"en-GB"_qs);
    // GetQComment reads the comment for q.Role, so the role has to be set first.
    q.Role = CreateQRoleString(kDefaultRoleSet);
    QVERIFY(source.GetQComment(q));
    QCOMPARE(q.htmlTextC, u"Ask the witness when the patient cannot remember."_qs);
    AnswerList answers;
    QVERIFY(source.SetQListEditorItems(2, answers));
    QVERIFY(source.GetQListEditorComments(q, answers));
    QCOMPARE(answers.itemCount(), 3);
    QCOMPARE(answers.item(0).Text, u"At home"_qs);
    QCOMPARE(answers.item(2).Text, u"In the street"_qs);
    QCOMPARE(answers.item(0).DataString, QString());
    // The answer's comment is stored as HTML, with &, < and > turned into entities.
    QCOMPARE(answers.item(2).DataString, u"Note any injuries &amp; who helped &lt;first&gt;."_qs);
    // The general reader's comments are not the patient's.
    q.Role = CreateQRoleString(TQroleSet{qrPatient});
    QVERIFY(source.GetQComment(q));
    QCOMPARE(q.htmlTextC, QString());
    // The bank's questions are gone with the tables they were in.
    q = TQ();
    q.QID = 10;
    // Question 10, one of the bank's, is no longer found, because --replace replaced the tables it
    // was in.
    QVERIFY(!source.GetQ(q));
}

void TestBrivaneDb::refusedImportChangesNothing_data() {
    QTest::addColumn<QByteArray>("content"); // "<missing>": no file
    QTest::addColumn<QString>("database");   // "fresh" (no file yet), "init" (the bank)
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("message");

    // This markup would fetch an image.
    const QByteArray loading =
        R"({"resourceType": "Questionnaire", "item": [{"linkId": "a", "type": "display",
            "_text": {"extension": [{"url": "http://hl7.org/fhir/StructureDefinition/rendering-xhtml",
            "valueString": "<img src='http://tracker.example/p.gif'>"}]}}]})";
    // The row name says url( is smuggled in; the check must find it through the character
    // reference in the style attribute.
    const QByteArray smuggledUrl =
        R"({"resourceType": "Questionnaire", "item": [{"linkId": "a", "type": "display",
            "_text": {"extension": [{"url": "http://hl7.org/fhir/StructureDefinition/rendering-xhtml",
            "valueString": "<span style='background:&#117;rl(http://127.0.0.1:9/x)'>s</span>"}]}}]})";
    // This link's href would run a script; it is written in mixed case with a character reference
    // inside.
    const QByteArray scriptLink =
        R"({"resourceType": "Questionnaire", "item": [{"linkId": "a", "type": "display",
            "_text": {"extension": [{"url": "http://hl7.org/fhir/StructureDefinition/rendering-xhtml",
            "valueString": "<a href='JaVa&#x09;Script:alert(1)'>s</a>"}]}}]})";
    const QByteArray duplicate =
        R"({"resourceType": "Questionnaire", "item": [{"linkId": "a", "type": "boolean"},
            {"linkId": "a", "type": "boolean"}]})";
    // 4294967296 is 2 to the 32nd, too large for any 32-bit id.
    const QByteArray hugeId =
        R"({"resourceType": "Questionnaire", "item": [{"linkId": "4294967296", "type": "boolean",
            "extension": [{"url": "https://brivane.org/fhir/StructureDefinition/question-type",
            "valueInteger": 3}]}]})";
    // A title of 9 MiB pushes the file past the 8 MiB that the message names.
    QByteArray oversized = R"({"resourceType": "Questionnaire", "title": ")";
    oversized += QByteArray(9 * 1024 * 1024, 'x') + "\"}";
    const struct {
        const char *name;
        QByteArray content;
        const char *message;
    } inputs[] = {
        {"not JSON", "<Questionnaire/>", "it is not JSON"},
        {"not a Questionnaire", R"({"resourceType": "Bundle"})", "not a Questionnaire"},
        {"oversized", oversized, "more than the 8388608 bytes"},
        {"duplicate linkId", duplicate, "the linkId \"a\" is used twice"},
        {"id beyond 32 bits", hugeId, "is \"4294967296\", not a whole number from 1"},
        {"markup that loads", loading, "would load something (<img>)"},
        {"markup with a smuggled url(", smuggledUrl,
         "would load something (the style attribute of <span>)"},
        {"markup with a script link", scriptLink, "would run a script (the href attribute of <a>)"},
        {"nothing readable", R"({"resourceType": "Questionnaire"})", "holds no question"},
        {"more answers than a question shows", answersOf(SourceLimits::kMaxAnswers + 1),
         "question 1 has more than 10000 answers, more than Brivane reads for one question"},
        {"no file", "<missing>", "Cannot read"},
    };
    // Each input is tried three times: on a path with no file yet, over an init database, and over
    // that database with --replace.
    for (const auto &input : inputs) {
        QTest::addRow("%s, fresh", input.name)
            << input.content << u"fresh"_qs << false << QString::fromUtf8(input.message);
        QTest::addRow("%s, over init", input.name)
            << input.content << u"init"_qs << false << QString::fromUtf8(input.message);
        QTest::addRow("%s, over init with --replace", input.name)
            << input.content << u"init"_qs << true << QString::fromUtf8(input.message);
    }
}

// Refused input never reaches the database: a new file is not made, an existing one keeps every
// byte.
void TestBrivaneDb::refusedImportChangesNothing() {
    QFETCH(QByteArray, content);
    QFETCH(QString, database);
    QFETCH(bool, replace);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("q.db"));
    const QString url = QStringLiteral("sqlite:") + path;
    // Only init makes the database file; for fresh the path stays unused.
    if (database == QLatin1String("init"))
        QCOMPARE(runDbTool({QStringLiteral("init"), url}).exitCode, 0);
    // For fresh, the path does not exist, so before is empty.
    const QByteArray before = fileHash(path);
    const QString file = dir.filePath(QStringLiteral("in.fhir.json"));
    if (content != "<missing>") {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(content), content.size());
    }
    QStringList arguments{QStringLiteral("import-fhir"), file, url};
    if (replace)
        arguments.insert(1, QStringLiteral("--replace"));
    const ToolRun run = runDbTool(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("brivane-db: ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    // A fresh path must still not exist, and an init path must still be there.
    QCOMPARE(QFileInfo::exists(path), database == QLatin1String("init"));
    QCOMPARE(fileHash(path), before);
}

void TestBrivaneDb::importAndViewerAgreeOnSectionSize_data() {
    QTest::addColumn<qsizetype>("questions");
    QTest::addColumn<qsizetype>("answers");
    // Each limit is tried at its value and at one past it.
    QTest::addRow("questions at the limit") << SourceLimits::kMaxSectionQuestions << qsizetype(0);
    QTest::addRow("one question past it") << SourceLimits::kMaxSectionQuestions + 1 << qsizetype(0);
    QTest::addRow("answers at the limit") << qsizetype(1) << SourceLimits::kMaxAnswers;
    QTest::addRow("one answer past it") << qsizetype(1) << SourceLimits::kMaxAnswers + 1;
}

// What import-fhir takes the viewer shows whole, from the database it wrote and from the file
// itself; one past a limit both refuse, naming what is too large.
void TestBrivaneDb::importAndViewerAgreeOnSectionSize() {
    QFETCH(qsizetype, questions);
    QFETCH(qsizetype, answers);
    const bool withinLimits =
        questions <= SourceLimits::kMaxSectionQuestions && answers <= SourceLimits::kMaxAnswers;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A row gets either one question with N answers or N questions with none.
    const QByteArray json = answers > 0 ? answersOf(answers) : questionsOf(questions);
    // The file stays under the import's 8 MiB limit, so only the count limits can refuse it.
    QVERIFY(json.size() <= 8 * 1024 * 1024);
    const QString file = dir.filePath(QStringLiteral("in.fhir.json"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(json), json.size());
    out.close();
    // The database file does not exist yet; the import creates it.
    const QString url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("q.db"));
    const ToolRun run = runDbTool({QStringLiteral("import-fhir"), file, url});

    SectionChoice all;
    all.questions = SectionChoice::Questions::All;
    // This source is the viewer's own reading of the same file the import was given.
    FhirQuestionnaireSource fromFile(json, file);
    if (!withinLimits) {
        QCOMPARE(run.exitCode, 1);
        const QString what = answers > 0 ? QStringLiteral("more than 10000 answers")
                                         : QStringLiteral("100001 questions");
        QVERIFY2(run.err.contains(what), qPrintable(run.err));
        // The viewer must refuse with an InputError that uses the same words as the import.
        try {
            all.loadFrom(fromFile, kDefaultRoleSet);
            QFAIL("the viewer showed what is past its limits");
        } catch (const InputError &e) {
            QVERIFY2(e.message().contains(what), qPrintable(e.message()));
        }
        return;
    }
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const auto connection = DatabaseConnection::open(url);
    DatabaseSource fromDatabase(*connection);
    // distinctQuestionIds counts each id once, so the database must hold exactly as many questions
    // as the file.
    QCOMPARE(fromDatabase.distinctQuestionIds().size(), questions);
    for (QuestionSource *source :
         {static_cast<QuestionSource *>(&fromFile), static_cast<QuestionSource *>(&fromDatabase)}) {
        // The whole section is read from the file; the database's largest question too.
        if (source == &fromDatabase && questions > 1)
            continue;
        const SectionData section = all.loadFrom(*source, kDefaultRoleSet);
        QCOMPARE(section.questions.size(), questions);
        // first() needs at least one question, and every row has one.
        QCOMPARE(section.questions.first().answers.size(), answers);
    }
}

// A write killed half-way leaves a hot journal: list and check name the command that rolls it
// back, and that command, as the message gives it, makes the database readable with what it held
// before the write.
void TestBrivaneDb::unfinishedWriteIsRecovered() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.db"));
    writeUnfinishedWrite(path);
    const QString url = QStringLiteral("sqlite:") + path;
    const QString command = QStringLiteral("Run: brivane-db check --recover ") + url;
    // Both list and check refuse, naming the path and the exact recovery command.
    for (const QString &reader : {QStringLiteral("list"), QStringLiteral("check")}) {
        const ToolRun refused = runDbTool({reader, url});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(path + QStringLiteral(" holds an unfinished write")),
                 qPrintable(refused.err));
        QVERIFY2(refused.err.contains(command), qPrintable(refused.err));
    }
    // The arguments are cut from the message itself, from check onward, so the test runs what a
    // user would copy. Splitting on spaces needs a temporary path without spaces.
    const QStringList given = command.mid(command.indexOf(QStringLiteral("check"))).split(' ');
    const ToolRun recovered = runDbTool(given);
    QVERIFY2(recovered.exitCode == 0, qPrintable(recovered.err));
    QVERIFY2(recovered.out.startsWith(QStringLiteral("Rolled back the unfinished write in ") + url),
             qPrintable(recovered.out));
    QVERIFY2(recovered.out.contains(QStringLiteral("The question database is complete.")),
             qPrintable(recovered.out));
    // After the rollback the journal is gone or empty; size() is 0 for a missing file.
    QVERIFY(!QFileInfo(path + QStringLiteral("-journal")).size());

    const ToolRun list = runDbTool({QStringLiteral("list"), url});
    QVERIFY2(list.exitCode == 0, qPrintable(list.err));
    // The rows from before the write are back: question 10 comes first, and nothing of the
    // rolled-back write is left.
    QVERIFY2(list.out.startsWith(QStringLiteral("10\t")) &&
                 list.out.contains(QStringLiteral("Database ten")),
             qPrintable(list.out));
    QVERIFY(!list.out.contains(QStringLiteral("Unfinished")));

    // A second recovery finds nothing to roll back and still exits 0.
    const ToolRun again = runDbTool(given);
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QVERIFY2(again.out.startsWith(url + QStringLiteral(" holds no unfinished write.")),
             qPrintable(again.out));
}

// A WAL database needs its -shm file; on media that cannot be written it is opened immutable.
// The folder is made read-only with a read-only bind mount in a mount namespace of its own (as
// root a read-only mode would not stop the writes).
void TestBrivaneDb::walDatabaseOnReadOnlyMedia() {
    QTemporaryDir dir;
    const QString media = dir.filePath(QStringLiteral("media"));
    QVERIFY(QDir().mkdir(media));
    const QString path = media + QStringLiteral("/w.db");
    writeSmallQuestionDatabase(path);
    // The database is switched to WAL before the folder is made read-only.
    editSqlite(path, {QStringLiteral("PRAGMA journal_mode = WAL")});
    // In the script, $1 is the folder and $2 the tool. It exits 77 when the read-only mount cannot
    // be made and 78 when a write still succeeds on it. Otherwise the shell replaces itself with
    // the tool listing the database.
    const QString script =
        QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" || exit 77\n"
                       "touch \"$1/probe\" 2>/dev/null && exit 78\n"
                       "exec \"$2\" list \"sqlite:$1/w.db\"\n");
    QProcess shell;
    // unshare -m gives the shell a mount namespace of its own, so the bind mount disappears when
    // the shell exits; the sh after the script becomes $0.
    shell.start(QStringLiteral("unshare"),
                {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                 QStringLiteral("sh"), media, QStringLiteral(BRIVANE_DB_EXECUTABLE)});
    // waitForStarted fails when the unshare program cannot be run at all.
    if (!shell.waitForStarted())
        QSKIP("unshare is not installed");
    // The run may take at most two minutes.
    QVERIFY(shell.waitForFinished(120000));
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    // A system that does not allow the namespace or the mount skips the test instead of failing
    // it.
    if (shell.exitCode() == 77 || err.contains(QStringLiteral("unshare failed")))
        QSKIP(qPrintable(QStringLiteral("no read-only bind mount can be made here: ") + err));
    QVERIFY2(shell.exitCode() != 78, "the read-only mount took a write");
    QVERIFY2(shell.exitCode() == 0, qPrintable(err));
    QVERIFY2(
        QString::fromUtf8(shell.readAllStandardOutput()).contains(QStringLiteral("Database ten")),
        qPrintable(err));
    // Only w.db is left: no -shm or -wal file was written beside it.
    QCOMPARE(QDir(media).entryList(QDir::Files), QStringList{QStringLiteral("w.db")});
}

void TestBrivaneDb::importReportCountsInWords_data() {
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("report"); // stderr's lines
    // A help item; %1 is replaced so that each copy gets its own linkId.
    const QByteArray help =
        R"({"linkId": "h%1", "type": "display", "text": "Help", "extension": [{"url":
        "http://hl7.org/fhir/StructureDefinition/questionnaire-itemControl",
        "valueCodeableConcept": {"coding": [{"code": "help"}]}}]})";
    // One of each count, so the summary uses the singular words; the date item is reported as left
    // out.
    QTest::newRow("one of each")
        << (R"({"linkId": "q", "type": "choice", "text": "Q",
               "answerOption": [{"valueString": "Yes"}], "item": [)" +
            QByteArray(help).replace("%1", "1") + R"(]}, {"linkId": "d", "type": "date"})")
        << ": 1 question, 1 comment, 1 answer."
        << QStringList{u"brivane-db: 1 item of the questionnaire was not imported as it stands:"_qs,
                       u"  - Item \"d\" was left out: no question of Brivane takes answers of type "
                       u"\"date\"."_qs};
    // Two of each count, so the words are plural; the report names q's answers and t's condition.
    QTest::newRow("two of each")
        << (R"({"linkId": "g", "type": "group", "text": "G", "item": [
               {"linkId": "q", "type": "choice", "text": "Q", "answerValueSet": "http://vs"},
               {"linkId": "r", "type": "choice", "text": "R", "answerOption": [
                 {"valueString": "Yes"}, {"valueString": "No"}],
                 "item": [)" +
            QByteArray(help).replace("%1", "1") + R"(, {"linkId": "n", "type": "display",
                 "text": "N", "extension": [{"url": "https://brivane.org/fhir/StructureDefinition/reader-role",
                 "valueCoding": {"code": "4"}}]}]},
               {"linkId": "s", "type": "string", "text": "S", "enableWhen": [
                 {"question": "r", "operator": "exists", "answerBoolean": true}]},
               {"linkId": "t", "type": "string", "text": "T", "enableWhen": [
                 {"question": "r", "operator": "=", "answerString": "No"}]}]},
               {"linkId": "h", "type": "group", "text": "H"})")
        << ": 4 questions, 2 headings, 2 comments, 2 answers, 1 condition."
        << QStringList{
               u"brivane-db: 2 items of the questionnaire were not imported as they stand:"_qs,
               u"  - Item \"q\": its answers were left out because they are in a value set, "
               u"which is not read; the question is shown without answers."_qs,
               u"  - Item \"t\": its condition was not kept because it compares with an answer "
               u"that is not a coding; the question always shows."_qs};
}

// The import's report counts in words ("1 comment", "2 comments") and says of each item what
// became of it.
void TestBrivaneDb::importReportCountsInWords() {
    QFETCH(QByteArray, items);
    QFETCH(QString, result);
    QFETCH(QStringList, report);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(u"q.json"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The items are wrapped in a Questionnaire titled Short.
    file.write(R"({"resourceType": "Questionnaire", "title": "Short", "item": [)" + items + "]}");
    file.close();
    const ToolRun run =
        runDbTool({u"import-fhir"_qs, file.fileName(), u"sqlite:"_qs + dir.filePath(u"q.db"_qs)});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(result + u"\nThe section is titled \"Short\".\n"_qs),
             qPrintable(run.out));
    // Standard error must hold exactly these lines, in order, with empty lines dropped.
    QCOMPARE(run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts), report);
}

QTEST_GUILESS_MAIN(TestBrivaneDb)
#include "tst_brivanedb.moc"
