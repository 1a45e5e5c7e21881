/*
 * Fault tests for the question viewer: they stop and restart the PostgreSQL test server through
 * ServerControl, or damage the SQLite file, before, between or inside question loads, then check
 * what the user is told and that the section holds exactly the items it had. initTestCase builds
 * one PostgreSQL fixture that the PostgreSQL tests share, and records a setup failure as a message
 * instead of throwing. REQUIRE_PG_FIXTURE reports that message in each test that needs the server,
 * so the SQLite tests still run. StopServerInQuestion wraps a DatabaseSource to stop the server at
 * a chosen point of a reading. The last test loses a connection, lets a lookup reopen it, and
 * checks that writes are still refused and the data is unchanged.
 */
#include "app/apptest.h"
#include "databasefixture.h"
#include "hostilefixtures.h"
#include "servercontrol.h"
#include "testbackends.h"

#include "databaseconnection.h"
#include "databasesource.h"
#include "errors.h"
#include "foldablepanel.h"
#include "questiondbinit.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "tfbrivane.h"

#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

using namespace Fixtures;

namespace {

// The ids a full section holds, in item order; checkSectionIntact expects item i to be titled
// "Question i+1 [id]", so the third item must read "Question 3 [12]".
const QList<qint32> kSectionQuestions = {10, 11, 12, 17};

// findChild gives null when no button has that object name, which is why callers check the result
// with QVERIFY before clicking it.
QPushButton *button(const TfBrivane &window, const char *name) {
    return window.findChild<QPushButton *>(QString::fromLatin1(name));
}

// The test run's PostgreSQL server.
class TestServer : public ServerControl {
public:
    // The variable named here must be set for the server to be stopped; REQUIRE_PG_FIXTURE fails a
    // test when it is empty.
    TestServer()
        : ServerControl("BRIVANE_TEST_PG_CTL") {}
};

// A section holds exactly its items: no stacked child of the main panel that is not one of
// them, and the main panel as high as its items plus the margin below them.
void checkSectionIntact(TQlist &list, int expectedItems) {
    QCOMPARE(list.itemCount(), expectedItems);
    // Comparing what the main panel stacks with the item count catches a half-built item that a
    // failed add left behind.
    const QList<QWidget *> stacked = list.panelMain()->topAlignedChildren();
    QCOMPARE(stacked.size(), expectedItems);
    int heights = 0;
    for (int i = 0; i < expectedItems; ++i) {
        TQitem *item = list.item(i);
        QVERIFY(stacked.contains(item));
        QCOMPARE(item->Title(),
                 QStringLiteral("Question %1 [%2]").arg(i + 1).arg(kSectionQuestions[i]));
        heights += item->height();
    }
    // Direct TQitem children are counted separately, so an item that was created but never stacked
    // is also caught.
    QCOMPARE(list.panelMain()->findChildren<TQitem *>(Qt::FindDirectChildrenOnly).size(),
             expectedItems);
    // An empty section keeps the main panel's initial height.
    const int expectedHeight =
        expectedItems == 0 ? TQlist(nullptr, QString()).panelMainHeight() : heights + 100;
    // QTRY_COMPARE keeps processing events until the height matches or its timeout ends, because
    // the panel may only settle after pending events.
    QTRY_COMPARE(list.panelMainHeight(), expectedHeight);
}

// The database as a section reads it, except that the server is stopped once the n-th question
// has been found, before its comments and answers are read.
class StopServerInQuestion : public QuestionSource {
public:
    StopServerInQuestion(DatabaseConnection &connection, int n, TestServer &server)
        : m_database(connection)
        , m_n(n)
        , m_server(server) {}
    bool stopped() const { return m_stopped; }

    Kind kind() const override { return m_database.kind(); }
    QString location() const override { return m_database.location(); }
    bool GetQ(TQ &aQ) override { return m_database.GetQ(aQ); }
    // Calls are counted, not ids: with n = 3 the server stops on the third question's comment
    // lookup, after GetQ found that question, so the read delegated next meets a stopped server.
    bool GetQComment(TQ &aQ) override {
        if (++m_seen == m_n)
            m_stopped = m_server.stop();
        return m_database.GetQComment(aQ);
    }
    bool SetQListEditorItems(qint32 aQID, AnswerList &aLE) override {
        return m_database.SetQListEditorItems(aQID, aLE);
    }
    bool GetQListEditorComments(TQ &aQ, AnswerList &aLE) override {
        return m_database.GetQListEditorComments(aQ, aLE);
    }
    QList<qint32> questionIds() override { return m_database.questionIds(); }

private:
    // The lookups are served by a DatabaseSource on the caller's connection; this wrapper only
    // adds the stop.
    DatabaseSource m_database;
    int m_n;
    int m_seen = 0;
    bool m_stopped = false;
    TestServer &m_server;
};

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void serverStoppedBeforeLoad();
    void serverStoppedBetweenQuestions();
    void serverStoppedInsideAQuestion();
    void sqliteFileChangedUnderneath_data();
    void sqliteFileChangedUnderneath();
    void reopenedConnectionStaysReadOnly_data();
    void reopenedConnectionStaysReadOnly();

private:
    // Stays null when no PostgreSQL URL is configured.
    std::unique_ptr<DatabaseFixture> m_pg;
    // Non-empty when building or initialising the fixture threw; REQUIRE_PG_FIXTURE fails with
    // this text.
    QString m_pgSetupError;
};

void TestFaults::initTestCase() {
    // Without a test server there is nothing to build; the PostgreSQL tests then skip or fail
    // through REQUIRE_BACKEND.
    if (pgTestUrl().isEmpty())
        return;
    try {
        m_pg = std::make_unique<DatabaseFixture>(QStringLiteral("postgresql"));
        initQuestionDatabase(m_pg->url(), InitOptions{});
    } catch (const std::exception &error) {
        m_pgSetupError = QString::fromUtf8(error.what());
    }
}

void TestFaults::cleanupTestCase() {
    m_pg.reset();
}

// Checked in this order: the backend is available, the shared fixture was built, and the server
// can be stopped.
#define REQUIRE_PG_FIXTURE()                                                                       \
    do {                                                                                           \
        REQUIRE_BACKEND(QStringLiteral("postgresql"));                                             \
        QVERIFY2(m_pgSetupError.isEmpty(), qPrintable(m_pgSetupError));                            \
        QVERIFY2(!qEnvironmentVariable("BRIVANE_TEST_PG_CTL").isEmpty(),                           \
                 "BRIVANE_TEST_PG_CTL is not set: the fault tests cannot stop the server");        \
    } while (false)

// "Load Questions" with the server down: one clear error box, the window goes on and the button
// stays enabled; once the server is back, pressing it again loads the whole section.
void TestFaults::serverStoppedBeforeLoad() {
    REQUIRE_PG_FIXTURE();
    auto connection = DatabaseConnection::open(m_pg->url());
    TfBrivane window;
    window.setConnection(connection.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPushButton *load = button(window, "btnLoadQuestions");
    QVERIFY(load);

    TestServer server;
    // The server is stopped only after the connection was opened, so the failure comes at the
    // first lookup, not at opening.
    QVERIFY(server.stop());
    {
        InterceptedErrors errors;
        QTest::mouseClick(load, Qt::LeftButton);
        // Exactly one error box, naming the connection and question 10, the first id of the
        // section.
        QCOMPARE(errors.messages.size(), 1);
        QVERIFY2(errors.messages[0].contains(connection->displayUrl()),
                 qPrintable(errors.messages[0]));
        QVERIFY2(errors.messages[0].contains(QStringLiteral("question 10")),
                 qPrintable(errors.messages[0]));
    }
    QVERIFY(load->isEnabled());
    QVERIFY(window.isVisible());
    // A failed load may leave no section at all; if one exists, it must be empty.
    if (window.questionList())
        checkSectionIntact(*window.questionList(), 0);

    QVERIFY(server.start());
    {
        InterceptedErrors errors;
        QTest::mouseClick(load, Qt::LeftButton);
        QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join(QLatin1Char('\n'))));
    }
    // After a complete load the button is disabled, which tells it apart from the failed attempt
    // above.
    QVERIFY(!load->isEnabled());
    QVERIFY(window.questionList());
    checkSectionIntact(*window.questionList(), kSectionQuestions.size());
}

// The server goes away between two questions: the questions added before stay, the add that
// failed says why and leaves nothing behind.
void TestFaults::serverStoppedBetweenQuestions() {
    REQUIRE_PG_FIXTURE();
    auto connection = DatabaseConnection::open(m_pg->url());
    TQlist list(nullptr, QStringLiteral("Section"));
    list.setConnection(connection.get());
    // AddQitem returns the index of the new item: 0 for the first and 1 for the second.
    QCOMPARE(list.AddQitem(kSectionQuestions[0], kDefaultRoleSet), 0);
    QCOMPARE(list.AddQitem(kSectionQuestions[1], kDefaultRoleSet), 1);

    TestServer server;
    QVERIFY(server.stop());
    // The third add must throw; if it returns, QFAIL ends the test.
    try {
        list.AddQitem(kSectionQuestions[2], kDefaultRoleSet);
        QFAIL("a question was read from a stopped server");
    } catch (const DatabaseError &error) {
        QVERIFY2(error.message().contains(connection->displayUrl()), qPrintable(error.message()));
    }
    // Both earlier items stay, and the failed add left nothing in the panel.
    checkSectionIntact(list, 2);
    QVERIFY(server.start());
}

// The server goes away while a question is being loaded (after it was found, before its
// comments and answers are read): no item is made for it, the earlier ones stay, and the window
// reports the error.
void TestFaults::serverStoppedInsideAQuestion() {
    REQUIRE_PG_FIXTURE();
    auto connection = DatabaseConnection::open(m_pg->url());
    TfBrivane window;
    window.setConnection(connection.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The section is created before its source is swapped, so the wrapper below is what
    // btnAddQItem reads through.
    window.btnAddQlistClick();
    TQlist *list = window.questionList();
    QVERIFY(list);

    TestServer server;
    StopServerInQuestion stopper(*connection, 3, server);
    list->setSource(&stopper);
    {
        InterceptedErrors errors;
        QPushButton *addItems = button(window, "btnAddQItem");
        QVERIFY(addItems && addItems->isEnabled());
        addItems->click();
        // Checks that the fault really happened inside the reading, so the single error box cannot
        // come from somewhere else.
        QVERIFY(stopper.stopped());
        QCOMPARE(errors.messages.size(), 1);
        QVERIFY2(errors.messages[0].contains(connection->displayUrl()),
                 qPrintable(errors.messages[0]));
    }
    // With n = 3 the first two questions are complete, and the third must leave no item behind.
    checkSectionIntact(*list, 2);
    QVERIFY(button(window, "btnLoadQuestions")->isEnabled());
    QVERIFY(server.start());
}

// The question file is removed, cut short or overwritten while the program holds it open.
void TestFaults::sqliteFileChangedUnderneath_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("stillReadable");

    // The connection keeps the removed file open and goes on reading it.
    QTest::newRow("removed") << "remove" << true;
    // Damaged content must give one error box and leave the button enabled.
    QTest::newRow("truncated to nothing") << "truncate0" << false;
    QTest::newRow("truncated to half") << "truncatehalf" << false;
    QTest::newRow("overwritten with garbage") << "garbage" << false;
}

void TestFaults::sqliteFileChangedUnderneath() {
    QFETCH(QString, change);
    QFETCH(bool, stillReadable);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SqliteFixture fixture(dir.filePath(QStringLiteral("questions.db")));
    auto connection = DatabaseConnection::open(fixture.url());
    TfBrivane window;
    window.setConnection(connection.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QFile file(fixture.path());
    // The size is taken before the change; a 40960-byte file is cut to 20480 bytes, or overwritten
    // with 40960 bytes so that its length stays the same.
    const qint64 size = file.size();
    if (change == QLatin1String("remove")) {
        // Removing only unlinks the name, so the open handle keeps reading the old content; the
        // data row expects the load to succeed.
        QVERIFY(file.remove());
    } else {
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (change == QLatin1String("truncate0"))
            QVERIFY(file.resize(0));
        else if (change == QLatin1String("truncatehalf"))
            QVERIFY(file.resize(size / 2));
        else
            QCOMPARE(file.write(QByteArray(size, '\x5a')), size);
        file.close();
    }

    QPushButton *load = button(window, "btnLoadQuestions");
    InterceptedErrors errors;
    QTest::mouseClick(load, Qt::LeftButton);
    if (stillReadable) {
        QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join(QLatin1Char('\n'))));
        QVERIFY(!load->isEnabled());
        checkSectionIntact(*window.questionList(), kSectionQuestions.size());
    } else {
        QCOMPARE(errors.messages.size(), 1);
        QVERIFY2(errors.messages[0].contains(connection->displayUrl()),
                 qPrintable(errors.messages[0]));
        QVERIFY(load->isEnabled());
        if (window.questionList())
            checkSectionIntact(*window.questionList(), 0);
    }
}

// A connection that was lost is opened again by the next lookup: it must come back as read-only
// as it was first opened.
void TestFaults::reopenedConnectionStaysReadOnly_data() {
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QStringList>("writes");

    // Each statement must fail on the reopened connection, whether it deletes rows, creates a
    // table or changes text.
    QTest::newRow("postgresql after a server restart")
        << true
        << QStringList{"DELETE FROM dbo.QS", "CREATE TABLE dbo.extra (x integer)",
                       "UPDATE dbo.txtf SET txtfHTML = 'changed'"};
    // ATTACH of the same file and turning query_only off are included, so a reopened handle cannot
    // regain write access by those routes.
    QTest::newRow("sqlite after its handle was closed")
        << false
        << QStringList{"DELETE FROM dbo.QS", "CREATE TABLE dbo.extra (x)",
                       "ATTACH DATABASE '%DB%' AS again", "PRAGMA query_only = OFF"};
}

void TestFaults::reopenedConnectionStaysReadOnly() {
    QFETCH(bool, postgres);
    QFETCH(QStringList, writes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::unique_ptr<SqliteFixture> fixture;
    QString url;
    if (postgres) {
        REQUIRE_PG_FIXTURE();
        url = m_pg->url();
    } else {
        fixture = std::make_unique<SqliteFixture>(dir.filePath(QStringLiteral("questions.db")));
        url = fixture->url();
    }
    // A file hash serves SQLite and the admin connection's rows serve PostgreSQL; the comparison
    // at the end uses the one that matches the backend.
    const QByteArray hashBefore = fixture ? fileSha256(fixture->path()) : QByteArray();
    const QStringList rowsBefore =
        postgres
            ? pgAdminQuery(QStringLiteral("SELECT * FROM dbo.QS ORDER BY 1"), m_pg->pgDatabase())
            : QStringList();

    auto connection = DatabaseConnection::open(url);
    TestServer server;
    // Restarting the server drops its side of the connection; for SQLite the handle is closed
    // directly.
    if (postgres) {
        QVERIFY(server.stop());
        QVERIFY(server.start());
    } else {
        connection->database().close();
    }
    TQ q;
    q.QID = 10;
    // This lookup must reopen the lost connection, which the isOpen check below confirms.
    QVERIFY(GetQ(q, *connection));
    QVERIFY(connection->database().isOpen());
    for (QString write : writes) {
        if (fixture)
            write.replace(QStringLiteral("%DB%"), fixture->path());
        QSqlQuery query(connection->database());
        QVERIFY2(!query.exec(write), qPrintable(write + QStringLiteral(" was accepted")));
    }
    QSqlQuery(connection->database()).exec(QStringLiteral("COMMIT"));
    // The connection is closed before comparing, so the file and rows are read with no viewer
    // session open.
    connection.reset();
    if (postgres)
        QCOMPARE(
            pgAdminQuery(QStringLiteral("SELECT * FROM dbo.QS ORDER BY 1"), m_pg->pgDatabase()),
            rowsBefore);
    else
        QCOMPARE(fileSha256(fixture->path()), hashBefore);
}

BRIVANE_TEST_MAIN(TestFaults)
#include "tst_faults.moc"
