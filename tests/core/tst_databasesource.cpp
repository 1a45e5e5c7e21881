/*
 * Checks that reading questions, comments and answers from a database gives what the compiled-in
 * QuestionBank gives, on every backend addBackendRows lists. Most tests build a fresh
 * DatabaseFixture from setup statements, open a read-only DatabaseConnection on it and call GetQ,
 * GetQComment, SetQListEditorItems or GetQListEditorComments with that connection. They then
 * compare the TQ record or AnswerList fields, which usedRecord and fillAnswers pre-fill so that
 * any field left untouched shows. Other tests cover the statement texts and bound values,
 * role-string checking before any statement runs, and what a failure leaves behind. The last
 * covers the form tables and the section DatabaseSource and SectionChoice build from them.
 */
#include "databaseconnection.h"
#include "databasefixture.h"
#include "databasesource.h"
#include "errors.h"
#include "questionbank.h"
#include "questiondbimport.h"
#include "questiondbinit.h"
#include "sectionchoice.h"
#include "sectiondata.h"
#include "testbackends.h"

#include <QTest>

#include <map>
#include <memory>

using namespace Fixtures;

namespace {

// questionTables gives the statements that create the tables, and the row's inserts follow them.
QStringList withTables(const QStringList &inserts) {
    return questionTables() + inserts;
}

// An answer item as "Text|Value|DataInteger|Tag|DataString", for readable comparisons.
QStringList describe(const AnswerList &list) {
    QStringList lines;
    // Numbers are written in decimal, and a field without text stays empty. So "ten|302|32|3|"
    // reads: Text ten, Value 302, DataInteger 32, Tag 3, empty DataString.
    for (const AnswerItem &item : list.items())
        lines.append(QStringList({item.Text, item.Value, QString::number(item.DataInteger),
                                  QString::number(item.Tag), item.DataString})
                         .join(QLatin1Char('|')));
    return lines;
}

// A record whose every field holds something, to show which fields an operation touches.
TQ usedRecord(qint32 QID) {
    TQ q;
    q.QID = QID;
    q.QTitle = QStringLiteral("title");
    // Negative ids that no fixture row holds, so a value read from the database always differs
    // from them.
    q.QtID = -7;
    q.txtfID = -8;
    q.txtfHTML = QStringLiteral("old html");
    q.txtfText = QStringLiteral("old text");
    q.txtfLocale = QStringLiteral("old locale");
    q.htmlTextC = QStringLiteral("earlier comments");
    q.htmlTextCS = QStringLiteral("earlier answer comments");
    return q;
}

void fillAnswers(AnswerList &list, const QList<qint32> &ids) {
    for (qint32 id : ids) {
        // Each item carries its id in DataInteger and "keep" in DataString, so an item whose
        // comment was not touched still reads "keep".
        AnswerItem &item = list.addItem();
        item.DataInteger = id;
        item.DataString = QStringLiteral("keep");
    }
}

} // namespace

// initTestCase_data's global rows run every test once per backend, and init requires that backend
// before each test.
class TestDatabaseSource : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanupTestCase();

    void statementTexts_data();
    void statementTexts();
    void parityWithBank_data();
    void parityWithBank();
    void getQ_data();
    void getQ();
    void getQErrors_data();
    void getQErrors();
    void questionComments_data();
    void questionComments();
    void roleStringIsCheckedFirst_data();
    void roleStringIsCheckedFirst();
    void failedStatementKeepsEarlierComments();
    void answers_data();
    void answers();
    void answerErrorClosesUpdateBracket();
    void answerCommentErrorChangesNoItem();
    void answerComments_data();
    void answerComments();
    void formTables_data();
    void formTables();

private:
    QString backend() const;
    DatabaseFixture &bankDatabase();

    // One bank database per backend, made on first use by bankDatabase and dropped in
    // cleanupTestCase.
    std::map<QString, std::unique_ptr<DatabaseFixture>> m_bankDatabases;
};

void TestDatabaseSource::initTestCase_data() {
    addBackendRows();
}

void TestDatabaseSource::init() {
    REQUIRE_BACKEND(backend());
}

void TestDatabaseSource::cleanupTestCase() {
    m_bankDatabases.clear();
}

QString TestDatabaseSource::backend() const {
    QFETCH_GLOBAL(QString, backend);
    return backend;
}

// The compiled-in bank written by brivane-db's init, once per backend.
DatabaseFixture &TestDatabaseSource::bankDatabase() {
    // operator[] inserts an empty pointer the first time a backend is asked for. The database is
    // therefore created and written once, and every parityWithBank row of that backend reuses it.
    auto &fixture = m_bankDatabases[backend()];
    if (!fixture) {
        fixture = std::make_unique<DatabaseFixture>(backend());
        initQuestionDatabase(fixture->url(), {});
    }
    return *fixture;
}

void TestDatabaseSource::statementTexts_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("template_"); // with %d for the id and %s for the role string
    // Checks the literal template itself; each "\r\n" counts as two characters.
    QTest::addColumn<int>("templateLength");
    QTest::addColumn<QVariantList>("values");

    const QVariantList id{10};
    // The id comes first, then one value per role; the statements rebuilt below must bind 1, 3, 4,
    // 5 for kDefaultRoleSet.
    const QVariantList idAndRoles{10, 1, 3, 4, 5};
    QTest::newRow("question")
        << QuestionStatements::question(10).text
        << "select *  from dbo.Q q left join dbo.txtf t ON q.txtfID=t.txtfID where q.QID=%d" << 79
        << id;
    QTest::newRow("question comments")
        << QuestionStatements::questionComments(10, QStringLiteral("1,3,4,5")).text
        << "select t.txtfHTML from dbo.QC c left join dbo.txtf t ON c.txtfID = t.txtfID\r\n"
           " where c.QID=%d and QRID In (%s) And QSID Is Null ORDER BY c.QRID"
        << 142 << idAndRoles;
    QTest::newRow("question comments by role")
        << QuestionStatements::questionCommentsByRole(10, QStringLiteral("1,3,4,5")).text
        << "select c.QRID, t.txtfHTML from dbo.QC c left join dbo.txtf t ON c.txtfID = t.txtfID\r\n"
           " where c.QID=%d and QRID In (%s) And QSID Is Null ORDER BY c.QRID"
        << 150 << idAndRoles;
    QTest::newRow("answers")
        << QuestionStatements::answers(10).text
        << "select *  from dbo.QS q left join dbo.txt t ON q.txtID=t.txtID where q.QID=%d order "
           "by QSSN"
        << 91 << id;
    QTest::newRow("answer comments")
        << QuestionStatements::answerComments(10, QStringLiteral("1,3,4,5")).text
        << "select c.QSID, t.txtfHTML from dbo.QC c left join dbo.txtf t ON c.txtfID = t.txtfID\r\n"
           " where c.QID=%d and QRID In (%s) And NOT QSID Is Null ORDER BY c.QRID"
        << 154 << idAndRoles;
}

void TestDatabaseSource::statementTexts() {
    // The texts are the same for every backend, so only the SQLite run checks them.
    if (backend() != QStringLiteral("sqlite"))
        QSKIP("The statement texts do not depend on the server.");
    QFETCH(QString, statement);
    QFETCH(QString, template_);
    QFETCH(int, templateLength);
    QFETCH(QVariantList, values);

    QCOMPARE(template_.size(), templateLength);
    // The statement is the template with one placeholder per value in place of the spliced text.
    QString expected = template_;
    expected.replace(QStringLiteral("%d"), QStringLiteral("?"));
    // The four placeholders stand for the four roles of "1,3,4,5", each bound on its own instead
    // of spliced into the text.
    expected.replace(QStringLiteral("%s"), QStringLiteral("?,?,?,?"));
    QCOMPARE(statement, expected);
    // One placeholder per bound value, so the statement and the values cannot drift apart.
    QCOMPARE(statement.count(QLatin1Char('?')), values.size());

    // The data tag picks which statement to rebuild, now from kDefaultRoleSet's role string, so
    // its bound values can be compared; the last branch is "answer comments".
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    BoundStatement bound;
    if (name == QStringLiteral("question"))
        bound = QuestionStatements::question(10);
    else if (name == QStringLiteral("question comments"))
        bound = QuestionStatements::questionComments(10, CreateQRoleString(kDefaultRoleSet));
    else if (name == QStringLiteral("question comments by role"))
        bound = QuestionStatements::questionCommentsByRole(10, CreateQRoleString(kDefaultRoleSet));
    else if (name == QStringLiteral("answers"))
        bound = QuestionStatements::answers(10);
    else
        bound = QuestionStatements::answerComments(10, CreateQRoleString(kDefaultRoleSet));
    QCOMPARE(bound.values, values);
}

void TestDatabaseSource::parityWithBank_data() {
    QTest::addColumn<qint32>("QID");
    QTest::addColumn<int>("roleSet");
    QList<qint32> ids;
    // Every question the bank holds plus two ids it lacks, each with three role-set bytes.
    for (const TQueryQ &q : QArray)
        ids.append(q.QID);
    ids << 13 << 99; // unknown to the bank
    for (qint32 id : ids)
        for (int set : {58, 2, 127})
            QTest::addRow("question %d, role set %d", id, set) << id << set;
}

void TestDatabaseSource::parityWithBank() {
    QFETCH(qint32, QID);
    QFETCH(int, roleSet);
    // All rows of a backend share the bank database bankDatabase wrote once.
    const auto connection = DatabaseConnection::open(bankDatabase().url());

    // Both records start from the same filled record, so a field one side sets and the other
    // leaves shows up.
    TQ fromBank = usedRecord(QID);
    fromBank.RoleSet = TQroleSet::fromByte(roleSet);
    fromBank.Role = CreateQRoleString(fromBank.RoleSet);
    TQ fromDb = fromBank;
    // Each list starts with a placeholder item, which both sides must remove.
    AnswerList bankAnswers, dbAnswers;
    bankAnswers.addItem().Text = QStringLiteral("placeholder");
    dbAnswers.addItem().Text = QStringLiteral("placeholder");

    // The calls without a connection read the compiled-in bank; return values must match as well
    // as effects.
    QCOMPARE(GetQ(fromDb, *connection), GetQ(fromBank));
    QCOMPARE(GetQComment(fromDb, *connection), GetQComment(fromBank));
    QCOMPARE(SetQListEditorItems(QID, dbAnswers, *connection),
             SetQListEditorItems(QID, bankAnswers));
    QCOMPARE(GetQListEditorComments(fromDb, dbAnswers, *connection),
             GetQListEditorComments(fromBank, bankAnswers));

    // Compared field by field first, so a failure names the field; the whole-record comparison
    // then covers the rest.
    QCOMPARE(fromDb.QtID, fromBank.QtID);
    QCOMPARE(fromDb.txtfID, fromBank.txtfID);
    QCOMPARE(fromDb.txtfHTML, fromBank.txtfHTML);
    QCOMPARE(fromDb.txtfText, fromBank.txtfText);
    QCOMPARE(fromDb.txtfLocale, fromBank.txtfLocale);
    QCOMPARE(fromDb.htmlTextC, fromBank.htmlTextC);
    QCOMPARE(fromDb.htmlTextCS, fromBank.htmlTextCS);
    QVERIFY(fromDb == fromBank);
    QCOMPARE(describe(dbAnswers), describe(bankAnswers));
    // The list's update bracket is closed again after reading.
    QCOMPARE(dbAnswers.updateDepth(), 0);

    // Role by role, the same comments, which joined give the comment text.
    DatabaseSource database(*connection);
    // Each role comment must belong to the record's role set and hold text. Joined in order, the
    // comments must equal the htmlTextC that GetQComment set.
    const QList<RoleComment> byRole = database.GetQRoleComments(fromDb);
    QCOMPARE(byRole, QuestionBank::instance().GetQRoleComments(fromBank));
    QString joined;
    for (const RoleComment &comment : byRole) {
        QVERIFY(fromBank.RoleSet.contains(comment.role));
        QVERIFY(!comment.html.isEmpty());
        joined += comment.html;
    }
    QCOMPARE(joined, fromBank.htmlTextC);
}

// Each row gives the setup and what GetQ must return and leave in the record.
void TestDatabaseSource::getQ_data() {
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<bool>("found");
    QTest::addColumn<qint32>("QtID");
    QTest::addColumn<qint32>("txtfID");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("locale");

    const QString textRow =
        QStringLiteral("INSERT INTO dbo.txtf VALUES (100, '<b>Q</b>', 'Q', 'en-US')");
    // dbo.Q's values are QID, txtfID and QtID, so question 10 points at text 100 with QtID 1.
    QTest::newRow("question with its text")
        << withTables({"INSERT INTO dbo.Q VALUES (10, 100, 1)", textRow}) << true << 1 << 100
        << "<b>Q</b>"
        << "Q"
        << "en-US";
    // No row for question 10, so GetQ returns false and the record keeps usedRecord's values.
    QTest::newRow("unknown id leaves the record alone")
        << withTables({"INSERT INTO dbo.Q VALUES (11, 100, 1)", textRow}) << false << -7 << -8
        << "old html"
        << "old text"
        << "old locale";
    // Text 555 has no row, so the left join gives the ids from dbo.Q with empty texts.
    QTest::newRow("no text row: ids from dbo.Q, empty texts")
        << withTables({"INSERT INTO dbo.Q VALUES (10, 555, 2)", textRow}) << true << 2 << 555 << ""
        << ""
        << "";
    // With two rows for question 10, the first one's values, text 100, are used.
    QTest::newRow("several rows for one id: the first counts")
        << withTables({"INSERT INTO dbo.Q VALUES (10, 100, 1)",
                       "INSERT INTO dbo.Q VALUES (10, 101, 2)", textRow,
                       "INSERT INTO dbo.txtf VALUES (101, 'second', 'second', 'de-DE')"})
        << true << 1 << 100 << "<b>Q</b>"
        << "Q"
        << "en-US";
    // A NULL QtID reads as 0 and NULL texts as empty.
    QTest::newRow("nulls read as zero and empty text")
        << withTables({"INSERT INTO dbo.Q VALUES (10, 100, NULL)",
                       "INSERT INTO dbo.txtf VALUES (100, NULL, NULL, NULL)"})
        << true << 0 << 100 << ""
        << ""
        << "";
    // QtID is a text column here, and "-3" is read as the number -3.
    QTest::newRow("whole-number text converts")
        << QStringList({"CREATE TABLE dbo.Q (QID integer, txtfID integer, QtID text)",
                        "CREATE TABLE dbo.txtf (txtfID integer, txtfHTML text, txtfText text, "
                        "txtfLocale text)",
                        "INSERT INTO dbo.Q VALUES (10, 100, '-3')", textRow})
        << true << -3 << 100 << "<b>Q</b>"
        << "Q"
        << "en-US";
}

void TestDatabaseSource::getQ() {
    QFETCH(QStringList, setup);
    QFETCH(bool, found);
    QFETCH(qint32, QtID);
    QFETCH(qint32, txtfID);
    QFETCH(QString, html);
    QFETCH(QString, text);
    QFETCH(QString, locale);

    DatabaseFixture fixture(backend());
    fixture.run(setup);
    const auto connection = DatabaseConnection::open(fixture.url());
    TQ q = usedRecord(10);
    // GetQ's return value tells whether the question was found.
    QCOMPARE(GetQ(q, *connection), found);

    // Fields GetQ does not read, such as QTitle and the comments, must still equal usedRecord's.
    TQ expected = usedRecord(10);
    expected.QtID = QtID;
    expected.txtfID = txtfID;
    expected.txtfHTML = html;
    expected.txtfText = text;
    expected.txtfLocale = locale;
    QCOMPARE(q.QtID, expected.QtID);
    QCOMPARE(q.txtfID, expected.txtfID);
    QCOMPARE(q.txtfHTML, expected.txtfHTML);
    QCOMPARE(q.txtfText, expected.txtfText);
    QCOMPARE(q.txtfLocale, expected.txtfLocale);
    QVERIFY(q == expected);
}

void TestDatabaseSource::getQErrors_data() {
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("inMessage");
    QTest::addColumn<qint32>("QtIDAfter"); // fields read before the failure keep their values
    QTest::addColumn<QString>("htmlAfter");

    // Builds question 10 with the given QtID column type and value, plus a valid text row.
    const auto questions = [](const QString &qtIdType, const QString &qtId) {
        return QStringList{
            QStringLiteral("CREATE TABLE dbo.Q (QID integer, txtfID integer, QtID %1)")
                .arg(qtIdType),
            QStringLiteral("CREATE TABLE dbo.txtf (txtfID integer, txtfHTML text, txtfText "
                           "text, txtfLocale text)"),
            QStringLiteral("INSERT INTO dbo.Q VALUES (10, 100, %1)").arg(qtId),
            QStringLiteral("INSERT INTO dbo.txtf VALUES (100, 'h', 't', 'en-US')")};
    };
    // The message names the column, quotes the value and mentions the 32-bit range; QtID stays -7.
    QTest::newRow("non-numeric QtID")
        << questions("text", "'abc'") << QStringList{"QtID", "\"abc\"", "32-bit"} << -7
        << "old html";
    // 3000000000 exceeds 2147483647, the largest 32-bit signed value.
    QTest::newRow("QtID beyond 32 bits") << questions("bigint", "3000000000")
                                         << QStringList{"QtID", "3000000000"} << -7 << "old html";
    QTest::newRow("fractional QtID")
        << questions("double precision", "1.5") << QStringList{"QtID", "1.5"} << -7 << "old html";
    // -2147483649 is one below the smallest 32-bit signed value. QtID, read first, already holds 4
    // when txtfID fails, while the texts stay old.
    QTest::newRow("txtfID beyond 32 bits after QtID was read")
        << QStringList{"CREATE TABLE dbo.Q (QID integer, txtfID bigint, QtID integer)",
                       "CREATE TABLE dbo.txtf (txtfID bigint, txtfHTML text, txtfText text, "
                       "txtfLocale text)",
                       "INSERT INTO dbo.Q VALUES (10, -2147483649, 4)"}
        << QStringList{"txtfID", "-2147483649"} << 4 << "old html";
    // dbo.txtf lacks txtfText. QtID and txtfHTML are already set when the reading code finds the
    // column missing.
    QTest::newRow("missing column txtfText")
        << QStringList{"CREATE TABLE dbo.Q (QID integer, txtfID integer, QtID integer)",
                       "CREATE TABLE dbo.txtf (txtfID integer, txtfHTML text, txtfLocale text)",
                       "INSERT INTO dbo.Q VALUES (10, 100, 1)",
                       "INSERT INTO dbo.txtf VALUES (100, 'new html', 'en-US')"}
        << QStringList{"no column \"txtfText\""} << 1 << "new html";
    // The server rejects the statement, and the message names question 10.
    QTest::newRow("missing table dbo.Q")
        << QStringList{"CREATE TABLE dbo.txtf (txtfID integer, txtfHTML text, txtfText text, "
                       "txtfLocale text)"}
        << QStringList{"question 10"} << -7 << "old html";
}

void TestDatabaseSource::getQErrors() {
    QFETCH(QStringList, setup);
    QFETCH(QStringList, inMessage);
    QFETCH(qint32, QtIDAfter);
    QFETCH(QString, htmlAfter);

    DatabaseFixture fixture(backend());
    fixture.run(setup);
    const auto connection = DatabaseConnection::open(fixture.url());
    TQ q = usedRecord(10);
    try {
        GetQ(q, *connection);
        QFAIL("no error was raised");
    } catch (const DatabaseError &e) {
        // Every message names the database by its display URL.
        QVERIFY2(e.message().contains(connection->displayUrl()), qPrintable(e.message()));
        for (const QString &part : inMessage)
            QVERIFY2(e.message().contains(part), qPrintable(e.message()));
    }
    // QtIDAfter and htmlAfter show how far reading got before the failure.
    QCOMPARE(q.QtID, QtIDAfter);
    QCOMPARE(q.txtfHTML, htmlAfter);
}

void TestDatabaseSource::questionComments_data() {
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("roles");
    QTest::addColumn<QString>("comments");
    QTest::addColumn<QStringList>("byRole"); // "role:text"

    // Text rows 101 to 105 hold the comments; each ends with a space, so joined comments stay
    // apart.
    const QStringList texts{"INSERT INTO dbo.txtf VALUES (101, 'one ', '', 'en-US')",
                            "INSERT INTO dbo.txtf VALUES (103, 'three ', '', 'en-US')",
                            "INSERT INTO dbo.txtf VALUES (104, 'four ', '', 'en-US')",
                            "INSERT INTO dbo.txtf VALUES (105, 'five ', '', 'en-US')"};
    // dbo.QC's values are QID, QRID, QSID and txtfID, and roles stored 5, 1, 4 come back ordered
    // by QRID.
    QTest::newRow("roles stored 5, 1, 4 come out in role order")
        << withTables(texts + QStringList{"INSERT INTO dbo.QC VALUES (10, 5, NULL, 105)",
                                          "INSERT INTO dbo.QC VALUES (10, 1, NULL, 101)",
                                          "INSERT INTO dbo.QC VALUES (10, 4, NULL, 104)"})
        << "1,4,5"
        << "one four five " << QStringList{"1:one ", "4:four ", "5:five "};
    // Role 3 is not asked for, the row with QSID 20 is an answer comment, and QID 11 is another
    // question, so only role 1 remains.
    QTest::newRow("unlisted role, answer comment and other question left out")
        << withTables(texts + QStringList{"INSERT INTO dbo.QC VALUES (10, 3, NULL, 103)",
                                          "INSERT INTO dbo.QC VALUES (10, 4, 20, 104)",
                                          "INSERT INTO dbo.QC VALUES (11, 1, NULL, 105)",
                                          "INSERT INTO dbo.QC VALUES (10, 1, NULL, 101)"})
        << "1,4"
        << "one " << QStringList{"1:one "};
    // Text 999 has no row, so role 1's comment is left out both of htmlTextC and of the role list.
    QTest::newRow("comment without text row adds nothing")
        << withTables(texts + QStringList{"INSERT INTO dbo.QC VALUES (10, 1, NULL, 999)",
                                          "INSERT INTO dbo.QC VALUES (10, 4, NULL, 104)"})
        << "1,4"
        << "four " << QStringList{"4:four "};
    QTest::newRow("no comment for the roles")
        << withTables(texts + QStringList{"INSERT INTO dbo.QC VALUES (10, 1, NULL, 101)"}) << "2"
        << "" << QStringList();
    // With an empty role string no tables are needed, because nothing is queried.
    QTest::newRow("empty role string runs no statement") << QStringList() << ""
                                                         << "" << QStringList();
    // Role 4's two rows join into one RoleComment holding both texts, after role 1.
    QTest::newRow("two rows of one role are one comment")
        << withTables(texts + QStringList{"INSERT INTO dbo.txtf VALUES (106, 'four ', '', 'en-US')",
                                          "INSERT INTO dbo.QC VALUES (10, 4, NULL, 104)",
                                          "INSERT INTO dbo.QC VALUES (10, 1, NULL, 101)",
                                          "INSERT INTO dbo.QC VALUES (10, 4, NULL, 106)"})
        << "1,4"
        << "one four four " << QStringList{"1:one ", "4:four four "};
}

void TestDatabaseSource::questionComments() {
    QFETCH(QStringList, setup);
    QFETCH(QString, roles);
    QFETCH(QString, comments);

    DatabaseFixture fixture(backend());
    fixture.run(setup);
    const auto connection = DatabaseConnection::open(fixture.url());
    TQ q = usedRecord(10);
    q.Role = roles;
    // GetQComment returns true in every row, whether comments were found or not.
    QVERIFY(GetQComment(q, *connection));
    QCOMPARE(q.htmlTextC, comments);

    QFETCH(QStringList, byRole);
    QStringList found;
    for (const RoleComment &comment : DatabaseSource(*connection).GetQRoleComments(q))
        found << QStringLiteral("%1:%2").arg(int(comment.role)).arg(comment.html);
    QCOMPARE(found, byRole);
}

// Each row must be rejected. Going by these rows, a role string holds ascending, distinct roles in
// ASCII digits separated by single commas, with no spaces, and 7 and -1 are refused.
void TestDatabaseSource::roleStringIsCheckedFirst_data() {
    QTest::addColumn<QString>("roles");
    QTest::newRow("closing parenthesis") << "1) OR (1=1";
    QTest::newRow("second statement") << "1,3;DROP TABLE dbo.Q";
    QTest::newRow("comment") << "1 --";
    QTest::newRow("descending") << "4,1";
    QTest::newRow("repeated") << "1,1";
    QTest::newRow("role 7") << "7";
    QTest::newRow("negative") << "-1";
    QTest::newRow("empty element") << "1,,3";
    QTest::newRow("trailing comma") << "1,3,";
    QTest::newRow("space") << " 1";
    QTest::newRow("full-width digit") << QString(QChar(0xFF11));
}

void TestDatabaseSource::roleStringIsCheckedFirst() {
    QFETCH(QString, roles);
    // No tables at all: a statement that ran would raise DatabaseError, not InputError.
    DatabaseFixture fixture(backend());
    const auto connection = DatabaseConnection::open(fixture.url());
    TQ q = usedRecord(10);
    q.Role = roles;
    QVERIFY_THROWS_EXCEPTION(InputError, GetQComment(q, *connection));
    // The rejected string leaves htmlTextC as it was.
    QCOMPARE(q.htmlTextC, QStringLiteral("earlier comments"));

    AnswerList answers;
    fillAnswers(answers, {20});
    QVERIFY_THROWS_EXCEPTION(InputError, GetQListEditorComments(q, answers, *connection));
    // GetQListEditorComments empties htmlTextCS even though it throws, while the answer item keeps
    // its "keep" comment.
    QCOMPARE(q.htmlTextCS, QString());
    QCOMPARE(describe(answers), QStringList{"||20|0|keep"});
}

void TestDatabaseSource::failedStatementKeepsEarlierComments() {
    // No tables but a valid role string, so the statement runs and the server rejects it.
    DatabaseFixture fixture(backend());
    const auto connection = DatabaseConnection::open(fixture.url());
    TQ q = usedRecord(10);
    q.Role = QStringLiteral("1,4");
    try {
        GetQComment(q, *connection);
        QFAIL("no error was raised");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("comments on question 10")),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(connection->displayUrl()), qPrintable(e.message()));
    }
    // The earlier comments stay after the failure.
    QCOMPARE(q.htmlTextC, QStringLiteral("earlier comments"));

    AnswerList answers;
    fillAnswers(answers, {20});
    // Answer comments fail the same way: htmlTextCS is emptied and the item keeps "keep".
    QVERIFY_THROWS_EXCEPTION(DatabaseError, GetQListEditorComments(q, answers, *connection));
    QCOMPARE(q.htmlTextCS, QString());
    QCOMPARE(describe(answers), QStringList{"||20|0|keep"});
}

void TestDatabaseSource::answers_data() {
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("items");

    // dbo.QS's values are QSID, QID, QSSN and txtID, and answers come back ordered by QSSN. Each
    // item gets the text, txtID as Value, QSID as DataInteger and the text's length as Tag: "ten"
    // gives 3, "thirty" 6.
    QTest::newRow("answers stored with QSSN 30, 10, 20 listed 10, 20, 30")
        << withTables({"INSERT INTO dbo.QS VALUES (31, 10, 30, 301)",
                       "INSERT INTO dbo.QS VALUES (32, 10, 10, 302)",
                       "INSERT INTO dbo.QS VALUES (33, 10, 20, 303)",
                       "INSERT INTO dbo.txt VALUES (301, 'thirty')",
                       "INSERT INTO dbo.txt VALUES (302, 'ten')",
                       "INSERT INTO dbo.txt VALUES (303, 'twenty')"})
        << QStringList{"ten|302|32|3|", "twenty|303|33|6|", "thirty|301|31|6|"};
    // Value still shows txtID 999, while Text is empty and Tag 0.
    QTest::newRow("answer without text row: empty Text, Tag 0")
        << withTables({"INSERT INTO dbo.QS VALUES (40, 10, 10, 999)"}) << QStringList{"|999|40|0|"};
    // Ö, l, f, e, l, d and the space count 7; the emoji adds two UTF-16 units for 9; space, o and
    // k bring it to 12.
    QTest::newRow("Tag counts UTF-16 code units")
        << withTables(
               {"INSERT INTO dbo.QS VALUES (41, 10, 10, 411)",
                QStringLiteral("INSERT INTO dbo.txt VALUES (411, '\u00D6lfeld \U0001F600 ok')")})
        << QStringList{QStringLiteral("\u00D6lfeld \U0001F600 ok|411|41|12|")};
    QTest::newRow("answers of other questions left out")
        << withTables({"INSERT INTO dbo.QS VALUES (50, 11, 10, 501)",
                       "INSERT INTO dbo.txt VALUES (501, 'other')"})
        << QStringList();
    // A NULL txtID gives an empty Value, and a NULL QSID gives DataInteger 0.
    QTest::newRow("null ids read as zero and empty text")
        << withTables({"INSERT INTO dbo.QS VALUES (NULL, 10, 10, NULL)"}) << QStringList{"||0|0|"};
}

void TestDatabaseSource::answers() {
    QFETCH(QStringList, setup);
    QFETCH(QStringList, items);

    DatabaseFixture fixture(backend());
    fixture.run(setup);
    const auto connection = DatabaseConnection::open(fixture.url());
    AnswerList list;
    // The placeholder must be gone afterwards, since the list is replaced, not appended to.
    list.addItem().Text = QStringLiteral("placeholder");
    QVERIFY(SetQListEditorItems(10, list, *connection));
    QCOMPARE(describe(list), items);
    QCOMPARE(list.updateDepth(), 0);
}

void TestDatabaseSource::answerErrorClosesUpdateBracket() {
    DatabaseFixture fixture(backend());
    // QSID is a text column: '60' converts to 60, and 'abc' makes the second row fail.
    fixture.run({"CREATE TABLE dbo.QS (QSID text, QID integer, QSSN integer, txtID integer)",
                 "CREATE TABLE dbo.txt (txtID integer, txtFullText text)",
                 "INSERT INTO dbo.QS VALUES ('60', 10, 10, 601)",
                 "INSERT INTO dbo.QS VALUES ('abc', 10, 20, 602)",
                 "INSERT INTO dbo.txt VALUES (601, 'first')",
                 "INSERT INTO dbo.txt VALUES (602, 'second')"});
    const auto connection = DatabaseConnection::open(fixture.url());
    AnswerList list;
    list.addItem().Text = QStringLiteral("placeholder");
    try {
        SetQListEditorItems(10, list, *connection);
        QFAIL("no error was raised");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("\"QSID\" holds \"abc\"")),
                 qPrintable(e.message()));
    }
    // The update bracket is closed even though SetQListEditorItems threw. The second item already
    // has Text and Value but DataInteger and Tag are still 0, so those are set after the QSID
    // conversion.
    QCOMPARE(list.updateDepth(), 0);
    // The earlier items are gone; the answers read before the error stay.
    QCOMPARE(describe(list), (QStringList{"first|601|60|5|", "second|602|0|0|"}));

    // A statement the server rejects (no such table) also leaves the bracket closed.
    DatabaseFixture empty(backend());
    const auto emptyConnection = DatabaseConnection::open(empty.url());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, SetQListEditorItems(10, list, *emptyConnection));
    // The two items left by the earlier call are gone, although the statement itself failed.
    QCOMPARE(list.itemCount(), 0);
    QCOMPARE(list.updateDepth(), 0);
}

void TestDatabaseSource::answerCommentErrorChangesNoItem() {
    DatabaseFixture fixture(backend());
    // QSID is text: '20' matches answer 20 on the first row, and '12abc' fails on the second.
    fixture.run({"CREATE TABLE dbo.QC (QID integer, QRID integer, QSID text, txtfID integer)",
                 "CREATE TABLE dbo.txtf (txtfID integer, txtfHTML text, txtfText text, "
                 "txtfLocale text)",
                 "INSERT INTO dbo.txtf VALUES (204, 'r4 ', '', 'en-US')",
                 "INSERT INTO dbo.QC VALUES (10, 4, '20', 204)",
                 "INSERT INTO dbo.QC VALUES (10, 5, '12abc', 204)"});
    const auto connection = DatabaseConnection::open(fixture.url());
    TQ q = usedRecord(10);
    q.Role = QStringLiteral("4,5");
    AnswerList list;
    fillAnswers(list, {20});
    try {
        GetQListEditorComments(q, list, *connection);
        QFAIL("no error was raised");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("\"QSID\" holds \"12abc\"")),
                 qPrintable(e.message()));
    }
    // No item changed, not even answer 20, whose row converted; rows read before the failure are
    // not applied.
    QCOMPARE(q.htmlTextCS, QString());
    QCOMPARE(describe(list), QStringList{"||20|0|keep"});
    QCOMPARE(list.updateDepth(), 0);
}

void TestDatabaseSource::answerComments_data() {
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("roles");
    QTest::addColumn<QStringList>("comments"); // DataString of the answers 20, 21, 22

    // Texts 204 and 205 are role 4 and role 5 comments, and 214 is a second role 4 comment.
    const QStringList texts{"INSERT INTO dbo.txtf VALUES (204, 'r4 ', '', 'en-US')",
                            "INSERT INTO dbo.txtf VALUES (205, 'r5 ', '', 'en-US')",
                            "INSERT INTO dbo.txtf VALUES (214, 'a21 ', '', 'en-US')"};
    const auto rows = [&](const QStringList &comments) { return withTables(texts + comments); };
    // Answers 20 and 21 get their role 4 comments, while 22 keeps "keep".
    QTest::newRow("one comment per answer") << rows({"INSERT INTO dbo.QC VALUES (10, 4, 20, 204)",
                                                     "INSERT INTO dbo.QC VALUES (10, 4, 21, 214)"})
                                            << "4" << QStringList{"r4 ", "a21 ", "keep"};
    // Rows stored role 5 first still join in role order.
    QTest::newRow("two rows for one answer joined, role 4 first")
        << rows({"INSERT INTO dbo.QC VALUES (10, 5, 20, 205)",
                 "INSERT INTO dbo.QC VALUES (10, 4, 20, 204)"})
        << "4,5" << QStringList{"r4 r5 ", "keep", "keep"};
    // Ordering by QRID puts answer 21's row between answer 20's two rows, and those two are still
    // joined.
    QTest::newRow("rows of one answer apart in role order still joined")
        << rows({"INSERT INTO dbo.QC VALUES (10, 4, 20, 204)",
                 "INSERT INTO dbo.QC VALUES (10, 4, 21, 214)",
                 "INSERT INTO dbo.QC VALUES (10, 5, 20, 205)"})
        << "4,5" << QStringList{"r4 r5 ", "a21 ", "keep"};
    QTest::newRow("comment for an answer not in the list changes nothing")
        << rows({"INSERT INTO dbo.QC VALUES (10, 4, 99, 204)"}) << "4"
        << QStringList{"keep", "keep", "keep"};
    QTest::newRow("unlisted role, question comment and other question left out")
        << rows({"INSERT INTO dbo.QC VALUES (10, 3, 20, 204)",
                 "INSERT INTO dbo.QC VALUES (10, 4, NULL, 204)",
                 "INSERT INTO dbo.QC VALUES (11, 4, 21, 214)"})
        << "4,5" << QStringList{"keep", "keep", "keep"};
    // A comment whose text row is missing still replaces DataString, with an empty string.
    QTest::newRow("comment without text row replaces with empty text")
        << rows({"INSERT INTO dbo.QC VALUES (10, 4, 22, 999)"}) << "4"
        << QStringList{"keep", "keep", ""};
    // With an empty role string no statement runs, so no tables are needed.
    QTest::newRow("empty role string runs no statement")
        << QStringList() << "" << QStringList{"keep", "keep", "keep"};
}

void TestDatabaseSource::answerComments() {
    QFETCH(QStringList, setup);
    QFETCH(QString, roles);
    QFETCH(QStringList, comments);

    DatabaseFixture fixture(backend());
    fixture.run(setup);
    const auto connection = DatabaseConnection::open(fixture.url());
    TQ q = usedRecord(10);
    q.Role = roles;
    AnswerList list;
    fillAnswers(list, {20, 21, 22});
    GetQListEditorComments(q, list, *connection);
    // htmlTextCS is empty after every row.
    QCOMPARE(q.htmlTextCS, QString());
    QStringList got;
    for (const AnswerItem &item : list.items())
        got.append(item.DataString);
    QCOMPARE(got, comments);
    QCOMPARE(list.updateDepth(), 0);
}

// Defines main, which runs every private slot of TestDatabaseSource, formTables included, though
// its definition follows.
QTEST_GUILESS_MAIN(TestDatabaseSource)
// What a database says beyond the five tables: nothing from one without the form tables (an
// older file) or with them empty (init's), so that its section shows as before; an imported
// questionnaire's title, heading and condition otherwise.
void TestDatabaseSource::formTables_data() {
    QTest::addColumn<QString>("made"); // "five tables", "init" or "import"
    QTest::addColumn<QString>("title");
    QTest::addColumn<QList<qint32>>("headings");
    QTest::addColumn<QStringList>("names"); // the section's entries, all questions chosen
    // The five tables hold only question 10, so the title counts one question and the entry reads
    // "Question 1 [10]".
    QTest::newRow("without the form tables")
        << "five tables"
        << "Section 01 - 1 Questions" << QList<qint32>{} << QStringList{u"Question 1 [10]"_qs};
    // init writes questions 10, 11, 12 and 17 and leaves the form tables empty, so the section
    // looks as it does without them.
    QTest::newRow("init, form tables empty")
        << "init"
        << "Section 01 - 4 Questions" << QList<qint32>{}
        << QStringList{u"Question 1 [10]"_qs, u"Question 2 [11]"_qs, u"Question 3 [12]"_qs,
                       u"Question 4 [17]"_qs};
    // The imported form makes question 1 a heading shown by its text, and numbers the other
    // questions from 1 with their ids in brackets.
    QTest::newRow("imported questionnaire")
        << "import"
        << "Attack follow-up" << QList<qint32>{1}
        << QStringList{u"About the last attack"_qs, u"Question 1 [2]"_qs, u"Question 2 [3]"_qs,
                       u"Question 3 [4]"_qs,        u"Question 4 [5]"_qs, u"Question 5 [6]"_qs};
}

void TestDatabaseSource::formTables() {
    QFETCH(QString, made);
    QFETCH(QString, title);
    QFETCH(QList<qint32>, headings);
    QFETCH(QStringList, names);
    DatabaseFixture fixture(backend());
    SectionChoice choice;
    if (made == u"five tables"_qs) {
        fixture.run(questionTables() +
                    QStringList{u"INSERT INTO dbo.txtf VALUES (1, '<b>Ten</b>', 'Ten', 'en')"_qs,
                                u"INSERT INTO dbo.Q VALUES (10, 1, 6)"_qs});
        // The five-table and imported cases choose all questions; the init case keeps
        // SectionChoice's default choice.
        choice.questions = SectionChoice::Questions::All;
    } else if (made == u"init"_qs) {
        initQuestionDatabase(fixture.url(), {});
    } else {
        // The questionnaire comes from a FHIR JSON file in the source tree.
        importFhirQuestionnaire(
            QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/form-builder-questionnaire.json"),
            fixture.url(), false);
        choice.questions = SectionChoice::Questions::All;
    }
    const auto connection = DatabaseConnection::open(fixture.url());
    DatabaseSource source(*connection);
    // Only an imported questionnaire has a title; the others give a null string.
    QCOMPARE(source.questionnaireTitle(), made == u"import"_qs ? title : QString());
    const SectionData section = choice.loadFrom(source, kDefaultRoleSet);
    QCOMPARE(section.title, title);
    QStringList shownNames;
    QList<qint32> shownHeadings;
    for (const QuestionData &q : section.questions) {
        shownNames << q.title;
        // Records which entries are headings, by question id.
        if (q.heading)
            shownHeadings << q.record.QID;
    }
    QCOMPARE(shownNames, names);
    QCOMPARE(shownHeadings, headings);
    if (made == u"import"_qs) {
        // In the imported form, question 6 depends on question 5 being equal to 4. The section's
        // last question, id 6, carries the same rule.
        QCOMPARE(source.questionForm(6).enableWhen,
                 (EnableRule{false, {{5, EnableCondition::Operator::Equal, 4, true}}}));
        QCOMPARE(section.questions.last().enableWhen, source.questionForm(6).enableWhen);
    } else {
        // Without imported forms, every question has a default QuestionForm.
        for (const QuestionData &q : section.questions)
            QCOMPARE(source.questionForm(q.record.QID), QuestionForm());
    }
}

#include "tst_databasesource.moc"
