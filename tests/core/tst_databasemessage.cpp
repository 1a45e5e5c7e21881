/*
 * Checks how database failures become messages for the user. DatabaseMessage::serverText cleans
 * the driver's and the server's text of a QSqlError. missingObject picks out the table or column a
 * message says is missing, and missingObjectAdvice turns that into a sentence naming the
 * brivane-db command to run. realFailures then provokes real failures on temporary or unreachable
 * databases through failureOf, which returns the DatabaseError message. checkShape first holds
 * that message to the rules every message keeps, then the whole message is compared line by line
 * with its expected text.
 */
#include "databaseconnection.h"
#include "databasefixture.h"
#include "databasemessage.h"
#include "databasesource.h"
#include "errors.h"
#include "testbackends.h"
#include "writabledatabase.h"

#include <QFile>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Fixtures;

namespace {

// Loopback port 1, where the "refused" row expects the connection to be refused, so the user and
// database name never reach a server.
const QString kRefusedUrl = QStringLiteral("postgresql://nobody@127.0.0.1:1/questions");

// The message the step raises, or a marker when it raises none.
QString failureOf(const QString &step, const QString &url) {
    // Only DatabaseError is turned into text; any other exception leaves the test.
    try {
        // For "write" the step is constructing the writable database and nothing more. If that
        // succeeds, the marker comes back; it matches no expected line list, so the row fails
        // visibly.
        if (step == QStringLiteral("write")) {
            WritableDatabase db(url);
            return QStringLiteral("<opened>");
        }
        // Every other step, "open" included, first opens the read-only connection, which for a
        // broken file or a refused server already throws here.
        const auto connection = DatabaseConnection::open(url);
        TQ q;
        // Question 10 matches the "question 10" in the expected sentences, and a non-empty role
        // string is needed for GetQComment to run its statement at all.
        q.QID = 10;
        q.Role = QStringLiteral("1,4");
        if (step == QStringLiteral("GetQ"))
            GetQ(q, *connection);
        else if (step == QStringLiteral("GetQComment"))
            GetQComment(q, *connection);
        // Reached for "open" after a successful open, or when a read raised nothing.
        return QStringLiteral("<no error>");
    } catch (const DatabaseError &e) {
        return e.message();
    }
}

// What every database message must look like, whatever the server said.
void checkShape(const QString &message) {
    // Looks for any control character except the line break; a tab, such as the indentation of
    // libpq's hint, counts as Other_Control and fails the check.
    const auto control = std::find_if(message.begin(), message.end(), [](QChar c) {
        return c != QLatin1Char('\n') && c.category() == QChar::Other_Control;
    });
    QVERIFY2(control == message.end(), qPrintable(message));
    // Each line must be non-empty and equal to its simplified form: no leading or trailing
    // whitespace and no runs of spaces. So "ERROR:  column" with two spaces fails, and so does a
    // trailing line break that leaves an empty last line.
    for (const QString &line : message.split(QLatin1Char('\n')))
        QVERIFY2(!line.isEmpty() && line == line.simplified(), qPrintable(message));
    // The driver's own words, which QSqlError::text() glues to the server's.
    QVERIFY2(!message.contains(QStringLiteral("Unable to")), qPrintable(message));
}

} // namespace

// QTest runs each private slot; a slot ending in _data fills the rows fed one at a time to the
// slot of the same name without that suffix.
class TestDatabaseMessage : public QObject {
    Q_OBJECT

private slots:
    void serverText_data();
    void serverText();
    void missingObject_data();
    void missingObject();
    void commandsNameTheUrlAsOneWord_data();
    void commandsNameTheUrlAsOneWord();
    void realFailures_data();
    void realFailures();
};

// Each row gives the driver's text, the server's text and the cleaned message serverText must
// return.
void TestDatabaseMessage::serverText_data() {
    QTest::addColumn<QString>("driverText");
    QTest::addColumn<QString>("databaseText");
    QTest::addColumn<QString>("expected");

    // When the server gave words, only they appear; the driver's "Unable to ..." text is dropped.
    QTest::newRow("the server's words once, without the driver's") << "Unable to fetch row"
                                                                   << "file is not a database"
                                                                   << "file is not a database";
    QTest::newRow("the driver's words when the server gave none") << "Unable to connect"
                                                                  << ""
                                                                  << "Unable to connect";
    // Whitespace and line breaks alone count as no server text, and with no driver text either,
    // the fixed fallback phrase is returned.
    QTest::newRow("neither") << ""
                             << " \n "
                             << "unknown database error";
    // The tab before the hint is removed, and the trailing line break leaves no empty line.
    QTest::newRow("PostgreSQL's tab-indented hint on a line of its own")
        << "Unable to connect"
        << "connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n"
           "\tIs the server running on that host and accepting TCP/IP connections?\n"
        << "connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n"
           "Is the server running on that host and accepting TCP/IP connections?";
    // The LINE quote and the caret line are removed, and the double space after "ERROR:" and
    // "HINT:" becomes one. The SQLSTATE that stood on its own last line moves to the end of the
    // first line.
    QTest::newRow("PostgreSQL's statement quote and caret dropped, SQLSTATE kept")
        << "Unable to prepare statement"
        << "ERROR:  column \"qrid\" does not exist\n"
           "LINE 1: ...c.txtfID = t.txtfID where c.QID=$1 and QRID In ($2,$3) An...\n"
           "                                                  ^\n"
           "HINT:  Perhaps you meant to reference the column \"c.qid\".\n(42703)"
        << "ERROR: column \"qrid\" does not exist (42703)\n"
           "HINT: Perhaps you meant to reference the column \"c.qid\".";
    // A carriage return alone, one before a line feed, and U+2028 all end a line; the blank line
    // of the trailing "\r\n\r\n" disappears.
    QTest::newRow("CR LF, CR and Unicode breaks become line breaks")
        << ""
        << "one\r\ntwo\rthree\u2028four\r\n\r\n"
        << "one\ntwo\nthree\nfour";
    // Each run of tabs or other control characters collapses to one space. "\t\t" gives one space,
    // as do \x01 followed by ESC and DEL followed by U+009B, while the printable text between them
    // stays.
    QTest::newRow("tabs and other controls become single spaces")
        << "" << QStringLiteral("a\tb\t\tc\x01\x1b[31md\x7f") + QChar(0x9b) + QStringLiteral("e")
        << "a b c [31md e";
}

void TestDatabaseMessage::serverText() {
    QFETCH(QString, driverText);
    QFETCH(QString, databaseText);
    QFETCH(QString, expected);
    // The error type is the same for every row; only the two texts vary.
    const QSqlError error(driverText, databaseText, QSqlError::StatementError);
    QCOMPARE(DatabaseMessage::serverText(error), expected);
}

// Each row gives a message and the missing object as "table X" or "column X", or an empty string
// when the message is not about a missing object.
void TestDatabaseMessage::missingObject_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("missing");

    QTest::newRow("SQLite table") << "no such table: dbo.QS"
                                  << "table dbo.QS";
    // The alias before the dot is dropped from a column name.
    QTest::newRow("SQLite column with alias") << "no such column: t.txtfHTML"
                                              << "column txtfHTML";
    QTest::newRow("PostgreSQL table, folded to lower case")
        << "ERROR: relation \"dbo.txtf\" does not exist (42P01)"
        << "table dbo.txtf";
    // The server's lower-case "qrid" comes back as QRID, the spelling the statements use. Names
    // the statements do not use, such as qsdefault or main.notes, keep the server's spelling.
    QTest::newRow("PostgreSQL quoted column") << "ERROR: column \"qrid\" does not exist (42703)"
                                              << "column QRID";
    QTest::newRow("PostgreSQL column with alias")
        << "ERROR: column t.txtfhtml does not exist (42703)"
        << "column txtfHTML";
    QTest::newRow("PostgreSQL column of an existing relation")
        << "ERROR: column \"qsdefault\" of relation \"qs\" does not exist (42703)"
        << "column qsdefault";
    QTest::newRow("SQL Server table") << "[FreeTDS][SQL Server]Invalid object name 'dbo.QC'."
                                      << "table dbo.QC";
    QTest::newRow("SQL Server column") << "[FreeTDS][SQL Server]Invalid column name 'QSSN'."
                                       << "column QSSN";
    // The reader's own message for a column absent from a result is recognised like the servers'
    // messages.
    QTest::newRow("our own reading code") << "the result has no column \"txtFullText\""
                                          << "column txtFullText";
    QTest::newRow("a table the statements do not use") << "no such table: main.notes"
                                                       << "table main.notes";
    // Messages that name no missing object give an empty string here and no advice below.
    QTest::newRow("not a database") << "file is not a database"
                                    << "";
    QTest::newRow("permission") << "ERROR: permission denied for table q (42501)"
                                << "";
}

void TestDatabaseMessage::missingObject() {
    QFETCH(QString, text);
    QFETCH(QString, missing);
    QCOMPARE(DatabaseMessage::missingObject(text), missing);
    // false selects the check command; the advice repeats the missing object and ends with the URL
    // it was given.
    const QString advice =
        DatabaseMessage::missingObjectAdvice(text, QStringLiteral("sqlite:q.db"), false);
    // A message without a missing object gets a null string, not a sentence.
    if (missing.isEmpty())
        QCOMPARE(advice, QString());
    else
        QCOMPARE(advice, QStringLiteral("The %1 is missing. To list all that the database lacks, "
                                        "run: brivane-db check sqlite:q.db")
                             .arg(missing));
}

// The URL in the advice must be one shell word. It is left as is in the plain-path row; otherwise
// it is wrapped in single quotes, and an embedded quote is written as '\'' so that the shell joins
// the pieces back.
void TestDatabaseMessage::commandsNameTheUrlAsOneWord_data() {
    QTest::addColumn<QString>("displayUrl");
    QTest::addColumn<QString>("word");
    QTest::newRow("plain path") << "sqlite:/srv/q-1.db"
                                << "sqlite:/srv/q-1.db";
    QTest::newRow("PostgreSQL") << "postgresql://reader@[::1]:5432/questions"
                                << "'postgresql://reader@[::1]:5432/questions'";
    QTest::newRow("space and quote") << "sqlite:/tmp/Bob's q.db"
                                     << "'sqlite:/tmp/Bob'\\''s q.db'";
    // The URL is quoted as displayed, with its password already hidden.
    QTest::newRow("ODBC with its password hidden") << "odbc:DSN=q;UID=r;PWD=***"
                                                   << "'odbc:DSN=q;UID=r;PWD=***'";
}

void TestDatabaseMessage::commandsNameTheUrlAsOneWord() {
    QFETCH(QString, displayUrl);
    QFETCH(QString, word);
    const QString missing = QStringLiteral("no such table: dbo.Q");
    // With false the advice ends with the check command, with true with init; in both, the URL is
    // the last word.
    QVERIFY(DatabaseMessage::missingObjectAdvice(missing, displayUrl, false)
                .endsWith(QStringLiteral(" run: brivane-db check ") + word));
    QVERIFY(DatabaseMessage::missingObjectAdvice(missing, displayUrl, true)
                .endsWith(QStringLiteral(" run: brivane-db init ") + word));
}

// Whole messages of real failures, on real servers: our sentence, the server's words once on a
// line of their own, and for a missing table or column what to run. %URL% stands for the URL.
void TestDatabaseMessage::realFailures_data() {
    QTest::addColumn<QString>("backend"); // sqlite, postgresql, or the kind of broken database
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("lines");

    // %URL% is replaced in realFailures by the URL of the database each row uses.
    const QString readQuestion =
        QStringLiteral("Reading the question 10 from the question database %URL% failed:");
    const QString readComments = QStringLiteral(
        "Reading the comments on question 10 from the question database %URL% failed:");
    const QString check =
        QStringLiteral(". To list all that the database lacks, run: brivane-db check %URL%");
    // Only the text table exists, so reading question 10 fails on the missing dbo.Q.
    const QStringList onlyTexts{"CREATE TABLE dbo.txtf (txtfID integer, txtfHTML text, "
                                "txtfText text, txtfLocale text)"};
    // dbo.QC lacks QRID, which the comment statement filters on.
    const QStringList commentsWithoutRole{
        "CREATE TABLE dbo.QC (QID integer, QSID integer, txtfID integer)",
        "CREATE TABLE dbo.txtf (txtfID integer, txtfHTML text, txtfText text, txtfLocale text)"};

    QTest::newRow("SQLite, a table missing")
        << "sqlite" << onlyTexts << "GetQ"
        << QStringList{readQuestion, "no such table: dbo.Q", "The table dbo.Q is missing" + check};
    // With no tables at all, the advice switches from check to init and says why.
    QTest::newRow("SQLite, a file without tables")
        << "sqlite" << QStringList() << "GetQ"
        << QStringList{readQuestion, "no such table: dbo.Q",
                       "The table dbo.Q is missing: the database holds no tables at all. To "
                       "create and fill them, run: brivane-db init %URL%"};
    QTest::newRow("SQLite, a column missing")
        << "sqlite" << commentsWithoutRole << "GetQComment"
        << QStringList{readComments, "no such column: QRID", "The column QRID is missing" + check};
    // dbo.Q exists but lacks QtID, so the reading code, not the server, raises. Its reason then
    // shares the first line, and no server line follows.
    QTest::newRow("SQLite, a column missing from the result")
        << "sqlite"
        << QStringList{"CREATE TABLE dbo.Q (QID integer, txtfID integer)",
                       "INSERT INTO dbo.Q VALUES (10, 100)"} +
               onlyTexts
        << "GetQ"
        << QStringList{"Reading the question 10 from the question database %URL% failed: the "
                       "result has no column \"QtID\".",
                       "The column QtID is missing" + check};
    // PostgreSQL reports dbo.q, yet the advice names dbo.Q as the statements spell it.
    QTest::newRow("PostgreSQL, a table missing")
        << "postgresql" << onlyTexts << "GetQ"
        << QStringList{readQuestion, "ERROR: relation \"dbo.q\" does not exist (42P01)",
                       "The table dbo.Q is missing" + check};
    // PostgreSQL's HINT keeps a line of its own between the server's error and the advice.
    QTest::newRow("PostgreSQL, a column missing")
        << "postgresql" << commentsWithoutRole << "GetQComment"
        << QStringList{readComments, "ERROR: column \"qrid\" does not exist (42703)",
                       "HINT: Perhaps you meant to reference the column \"c.qid\" or the column "
                       "\"c.qsid\".",
                       "The column QRID is missing" + check};
    QTest::newRow("a file that is not a database")
        << "not a database" << QStringList() << "open"
        << QStringList{"The question database %URL% cannot be opened:", "file is not a database"};
    // The writable side reports the statement it failed at instead of saying the database cannot
    // be opened.
    QTest::newRow("brivane-db, a file that is not a database")
        << "not a database" << QStringList() << "write"
        << QStringList{"The question database %URL% failed at \"ATTACH DATABASE ? AS dbo\":",
                       "file is not a database"};
    // libpq's hint comes tab-indented on a line of its own.
    QTest::newRow("a server that refuses")
        << "refused" << QStringList() << "open"
        << QStringList{"The question database %URL% cannot be opened:",
                       "connection to server at \"127.0.0.1\", port 1 failed: Connection refused",
                       "Is the server running on that host and accepting TCP/IP connections?"};
}

void TestDatabaseMessage::realFailures() {
    QFETCH(QString, backend);
    QFETCH(QStringList, setup);
    QFETCH(QString, step);
    QFETCH(QStringList, lines);

    // Holds the not-a-database file for the rows that need one; the directory is removed when the
    // test ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::unique_ptr<DatabaseFixture> fixture;
    QString url;
    // A file of 'x' bytes exists but is no SQLite database, so SQLite rejects it once it reads it.
    if (backend == QStringLiteral("not a database")) {
        QFile notes(dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write(QByteArray(4096, 'x'));
        notes.close();
        url = QStringLiteral("sqlite:") + notes.fileName();
    } else if (backend == QStringLiteral("refused")) {
        // No fixture is needed, since the connection is refused before any database is reached.
        url = kRefusedUrl;
    } else {
        REQUIRE_BACKEND(backend);
        // The pointer is declared outside the branch, so the fixture's database lives until the
        // comparison is done.
        fixture = std::make_unique<DatabaseFixture>(backend);
        fixture->run(setup);
        url = fixture->url();
    }

    const QString message = failureOf(step, url);
    checkShape(message);
    // QVERIFY2 inside checkShape returns only from checkShape, so this check stops the test before
    // the comparison adds a second, less telling failure.
    if (QTest::currentTestFailed())
        return;
    // The message split at line breaks must equal the row's lines with %URL% replaced;
    // replaceInStrings edits the fetched copy in place.
    QCOMPARE(message.split(QLatin1Char('\n')),
             lines.replaceInStrings(QStringLiteral("%URL%"), url));
}

// Defines main, which runs every private slot of TestDatabaseMessage without creating a GUI
// application.
QTEST_GUILESS_MAIN(TestDatabaseMessage)
#include "tst_databasemessage.moc"
