#include "hostilefixtures.h"

#include "answerlist.h"
#include "answerlistview.h"
#include "databaseconnection.h"
#include "databasesource.h"
#include "errors.h"
#include "htmltext.h"
#include "qitem.h"
#include "qlist.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <memory>

using namespace Fixtures;

Q_DECLARE_METATYPE(Fixtures::Hostile)

namespace {

constexpr qint32 kQuestion = 10;

// A hostile question database in a folder of its own, and the viewer's connection to it.
struct HostileDatabase {
    QTemporaryDir dir;
    std::unique_ptr<SqliteFixture> fixture;
    std::unique_ptr<DatabaseConnection> connection;

    HostileDatabase(Hostile kind, const HostileOptions &options = {}) {
        fixture = std::make_unique<SqliteFixture>(dir.filePath(QStringLiteral("questions.db")),
                                                  kind == Hostile::NullEverywhere);
        makeHostile(*fixture, kind, options);
        connection = DatabaseConnection::open(fixture->url());
    }
};

// Watches one file for being opened or read, by anyone.
class FileAccessWatch {
public:
    explicit FileAccessWatch(const QString &path) {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_watch =
                inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
    }
    ~FileAccessWatch() {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool isValid() const { return m_fd >= 0 && m_watch >= 0; }
    // The number of open and read events since the watch began.
    int accesses() const {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return count;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->mask & (IN_OPEN | IN_ACCESS))
                    ++count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

// Lays the section out, paints it and clicks every answer of its first item, so that every
// fragment has been shown once.
void showEverything(TQlist &list) {
    list.resize(464, 822);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.grab();
    TQitem *item = list.item(0);
    if (AnswerListView *answers = item->listEditor()) {
        for (int i = 0; i < answers->answerCount(); ++i) {
            QVERIFY(!answers->answerRect(i).isEmpty());
            answers->activate(i);
            QCOMPARE(item->selectCommentHtml(), item->answers()->items()[i].DataString);
            list.grab();
        }
    }
}

} // namespace

class TestHostileDatabase : public QObject {
    Q_OBJECT

private slots:
    void questionTextComesThroughWhole_data();
    void questionTextComesThroughWhole();
    void nullsReadAsZeroAndEmpty();
    void questionTypeOutOfRange_data();
    void questionTypeOutOfRange();
    void manyAnswers();
    void oddLabelsCountUtf16Units();
    void badNumbersAreRefused_data();
    void badNumbersAreRefused();
    void markupLoadsNothing_data();
    void markupLoadsNothing();
};

// Huge and deeply nested question texts reach the record whole, and the section shows them.
void TestHostileDatabase::questionTextComesThroughWhole_data() {
    QTest::addColumn<Hostile>("kind");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("tail");

    const auto huge = [](const char *name, const QString &unit, const QString &tail = {}) {
        QTest::newRow(name) << Hostile::HugeQuestionHtml << QString() << unit << tail;
    };
    huge("2 MB of prose", QString());
    huge("2 MB of unclosed tags", QStringLiteral("<b "));
    huge("2 MB of unclosed quotes", QStringLiteral("<a title=\"x "));
    huge("2 MB of tags left open by one quote", QStringLiteral("<a "), QStringLiteral("\""));
    huge("2 MB of entities", QStringLiteral("&amp;&#x1F600;&nbsp;&bogus;&#99999999;"));
    huge("2 MB of lone angle brackets", QStringLiteral("< <> >< </ "));
    huge("2 MB of comments", QStringLiteral("<!-- x "));
    huge("2 MB of font tags", QStringLiteral("<FONT size=\"99999\" face=\"x\" color=\"#FF0000\">"));
    for (const char *tag : {"b", "font", "span", "div", "p", "blockquote", "ul", "table"})
        QTest::newRow(qPrintable(QStringLiteral("10000 nested %1").arg(QLatin1String(tag))))
            << Hostile::DeepNesting << QString::fromLatin1(tag) << QString() << QString();
}

void TestHostileDatabase::questionTextComesThroughWhole() {
    QFETCH(Hostile, kind);
    QFETCH(QString, tag);
    QFETCH(QString, unit);
    QFETCH(QString, tail);
    HostileOptions options;
    options.nestingTag = tag;
    options.hugeUnit = unit;
    options.hugeTail = tail;
    HostileDatabase db(kind, options);
    const QString expected = kind == Hostile::HugeQuestionHtml
                                 ? hugeHtml(unit, tail)
                                 : nestedMarkup(tag, kNestingDepth, QStringLiteral("deep"));

    TQ q;
    q.QID = kQuestion;
    QVERIFY(GetQ(q, *db.connection));
    QCOMPARE(q.txtfHTML.size(), expected.size());
    QVERIFY(q.txtfHTML == expected);

    TQlist list(nullptr, QStringLiteral("Section"));
    list.setConnection(db.connection.get());
    QCOMPARE(list.AddQitem(kQuestion, kDefaultRoleSet), 0);
    TQitem *item = list.item(0);
    QVERIFY(item->titleHtml() == expected);
    showEverything(list);
    // Whatever the markup, the words themselves are shown.
    const QString shown = item->titleText()->plainText();
    if (kind == Hostile::DeepNesting)
        QVERIFY2(shown.contains(QStringLiteral("deep")), qPrintable(shown.left(200)));
    else
        QVERIFY2(shown.contains(QStringLiteral("Start")) && shown.contains(QStringLiteral("End")),
                 qPrintable(shown.left(200)));
    QTRY_COMPARE(list.panelMainHeight(), item->height() + 100);
}

void TestHostileDatabase::nullsReadAsZeroAndEmpty() {
    HostileDatabase db(Hostile::NullEverywhere);

    TQ bare;
    bare.QID = kQuestion;
    QVERIFY(GetQ(bare, *db.connection));
    QCOMPARE(bare.QtID, 0);
    QCOMPARE(bare.txtfID, 0);
    QVERIFY(bare.txtfHTML.isEmpty() && bare.txtfText.isEmpty() && bare.txtfLocale.isEmpty());

    // Question 11 keeps its type: its six answers and its comments are all NULL.
    TQlist list(nullptr, QStringLiteral("Section"));
    list.setConnection(db.connection.get());
    QCOMPARE(list.AddQitem(kQuestion, kDefaultRoleSet), 0);
    QCOMPARE(list.AddQitem(11, kDefaultRoleSet), 1);
    QVERIFY(list.item(0)->listEditor() == nullptr);
    TQitem *item = list.item(1);
    QVERIFY(item->titleHtml().isEmpty());
    QVERIFY(item->commentHtml().isEmpty());
    AnswerListView *answers = item->listEditor();
    QVERIFY(answers);
    QCOMPARE(item->answers()->itemCount(), 6);
    for (const AnswerItem &answer : item->answers()->items())
        QCOMPARE(answer, AnswerItem());
    QCOMPARE(answers->listHeight(), 45);
    showEverything(list);
}

// A type number outside the known types gives an item with neither answers nor check group.
void TestHostileDatabase::questionTypeOutOfRange_data() {
    QTest::addColumn<Hostile>("kind");
    QTest::addColumn<int>("QtID");
    QTest::newRow("300") << Hostile::QuestionType300 << 300;
    QTest::newRow("-1") << Hostile::QuestionTypeMinus1 << -1;
}

void TestHostileDatabase::questionTypeOutOfRange() {
    QFETCH(Hostile, kind);
    QFETCH(int, QtID);
    HostileDatabase db(kind);
    TQlist list(nullptr, QStringLiteral("Section"));
    list.setConnection(db.connection.get());
    QCOMPARE(list.AddQitem(kQuestion, kDefaultRoleSet), 0);
    TQitem *item = list.item(0);
    QCOMPARE(item->question().QtID, QtID);
    QVERIFY(item->listEditor() == nullptr);
    QVERIFY(item->checkGroup() == nullptr);
    QVERIFY(!item->titleText()->plainText().isEmpty());
    showEverything(list);
}

// Checks the 5,000 answers of ManyAnswers: sort numbers run backwards from the insertion order
// and every answer carries its own comment.
static void checkManyAnswers(const AnswerList &answers) {
    QCOMPARE(answers.itemCount(), kManyAnswers);
    for (int i = 0; i < kManyAnswers; ++i) {
        const AnswerItem &answer = answers.item(i);
        const int n = kManyAnswers - 1 - i;
        QCOMPARE(answer.Text, QStringLiteral("Answer %1").arg(n));
        QCOMPARE(answer.DataInteger, 100000 + n);
        QCOMPARE(answer.DataString, QStringLiteral("<b>Comment %1</b>").arg(n));
    }
}

void TestHostileDatabase::manyAnswers() {
    HostileDatabase db(Hostile::ManyAnswers);
    TQ q;
    q.QID = kQuestion;
    q.Role = CreateQRoleString(kDefaultRoleSet);
    AnswerList plain;
    QVERIFY(SetQListEditorItems(kQuestion, plain, *db.connection));
    QVERIFY(GetQListEditorComments(q, plain, *db.connection));
    checkManyAnswers(plain);
    if (QTest::currentTestFailed())
        return;

    TQlist list(nullptr, QStringLiteral("Section"));
    list.setConnection(db.connection.get());
    QCOMPARE(list.AddQitem(kQuestion, kDefaultRoleSet), 0);
    AnswerListView *answers = list.item(0)->listEditor();
    QVERIFY(answers);
    checkManyAnswers(*list.item(0)->answers());
    qint32 labelTotal = 0;
    for (const AnswerItem &answer : list.item(0)->answers()->items())
        labelTotal += answer.Text.size();
    QCOMPARE(answers->listHeight(), (labelTotal / 40 + 1) * 45);
    list.resize(464, 822);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.grab();
    QVERIFY(!answers->answerRect(kManyAnswers - 1).isEmpty());
    answers->activate(kManyAnswers - 1);
    QCOMPARE(list.item(0)->selectCommentHtml(), QStringLiteral("<b>Comment 0</b>"));
}

void TestHostileDatabase::oddLabelsCountUtf16Units() {
    HostileDatabase db(Hostile::OddLabels);
    const QList<OddLabel> labels = oddLabels();

    AnswerList plain;
    QVERIFY(SetQListEditorItems(kQuestion, plain, *db.connection));
    QCOMPARE(plain.itemCount(), labels.size());
    int total = 0;
    for (int i = 0; i < labels.size(); ++i) {
        QCOMPARE(plain.item(i).Text, labels[i].text);
        QCOMPARE(plain.item(i).Tag, labels[i].utf16Units);
        total += labels[i].utf16Units;
    }

    TQlist list(nullptr, QStringLiteral("Section"));
    list.setConnection(db.connection.get());
    QCOMPARE(list.AddQitem(kQuestion, kDefaultRoleSet), 0);
    AnswerListView *answers = list.item(0)->listEditor();
    QVERIFY(answers);
    QCOMPARE(answers->answerCount(), labels.size());
    for (int i = 0; i < labels.size(); ++i) {
        QCOMPARE(answers->answerLabel(i), labels[i].text);
        QCOMPARE(list.item(0)->answers()->items()[i].Tag, labels[i].utf16Units);
    }
    QCOMPARE(answers->listHeight(), (total / 40 + 1) * 45);
    showEverything(list);
}

// Numbers that are not 32-bit integers are refused with a message naming the column; the section
// is left as it was.
void TestHostileDatabase::badNumbersAreRefused_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("column");

    QTest::newRow("QtID text") << "UPDATE dbo.Q SET QtID = 'radio' WHERE QID = 10"
                               << "QtID";
    QTest::newRow("QtID beyond 32 bits") << "UPDATE dbo.Q SET QtID = 1099511627776 WHERE QID = 10"
                                         << "QtID";
    QTest::newRow("QtID fraction") << "UPDATE dbo.Q SET QtID = 1.5 WHERE QID = 10"
                                   << "QtID";
    QTest::newRow("txtfID blob") << "UPDATE dbo.Q SET txtfID = x'0102' WHERE QID = 10"
                                 << "txtfID";
    QTest::newRow("QSID text") << "UPDATE dbo.QS SET QSID = 'eleven' WHERE QSID = 11"
                               << "QSID";
    QTest::newRow("QSID below 32 bits") << "UPDATE dbo.QS SET QSID = -2147483649 WHERE QSID = 11"
                                        << "QSID";
    QTest::newRow("comment QSID text") << "UPDATE dbo.QC SET QSID = '12abc' WHERE QSID = 12"
                                       << "QSID";
}

void TestHostileDatabase::badNumbersAreRefused() {
    QFETCH(QString, edit);
    QFETCH(QString, column);
    QTemporaryDir dir;
    // Without keys, so that a key column may hold what its type does not allow.
    SqliteFixture fixture(dir.filePath(QStringLiteral("questions.db")), true);
    fixture.exec(edit);
    auto connection = DatabaseConnection::open(fixture.url());

    TQlist list(nullptr, QStringLiteral("Section"));
    list.setConnection(connection.get());
    QCOMPARE(list.AddQitem(11, kDefaultRoleSet), 0);
    const int heightBefore = list.panelMainHeight();
    const int childrenBefore = list.panelMain()->topAlignedChildren().size();
    try {
        list.AddQitem(kQuestion, kDefaultRoleSet);
        QFAIL("the bad number was accepted");
    } catch (const DatabaseError &error) {
        const QString message = error.message();
        QVERIFY2(message.contains(QStringLiteral("\"%1\"").arg(column)), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("question 10")), qPrintable(message));
    }
    QCOMPARE(list.itemCount(), 1);
    QCOMPARE(list.panelMain()->topAlignedChildren().size(), childrenBefore);
    QCOMPARE(list.panelMainHeight(), heightBefore);
}

// Markup that names files, data and remote resources: the section shows the text around it and
// reads no file and opens no connection because of it.
void TestHostileDatabase::markupLoadsNothing_data() {
    QTest::addColumn<Hostile>("kind");
    QTest::newRow("file images, backgrounds, style sheets") << Hostile::FileImages;
    QTest::newRow("data images") << Hostile::DataImages;
    QTest::newRow("links and remote images") << Hostile::Links;
}

void TestHostileDatabase::markupLoadsNothing() {
    QFETCH(Hostile, kind);
    QTemporaryDir resources;
    QVERIFY(resources.isValid());
    HostileOptions options;
    options.localFile = resources.filePath(QStringLiteral("secret.png"));
    // A real image, so that any loader that reached it would succeed.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(options.localFile));
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    options.httpPort = server.serverPort();

    HostileDatabase db(kind, options);
    FileAccessWatch watch(options.localFile);
    QVERIFY(watch.isValid());
    if (kind == Hostile::FileImages) {
        // The markup is a real threat: a plain text document given it reads the file.
        TQ q;
        q.QID = kQuestion;
        QVERIFY(GetQ(q, *db.connection));
        QTextDocument plain;
        plain.setHtml(q.txtfHTML);
        plain.size();
        QVERIFY(watch.accesses() > 0);
    }

    TQlist list(nullptr, QStringLiteral("Section"));
    list.setConnection(db.connection.get());
    QCOMPARE(list.AddQitem(kQuestion, kDefaultRoleSet), 0);
    showEverything(list);
    // The text around the markup is shown.
    QVERIFY(list.item(0)->titleText()->plainText().contains(QStringLiteral("Question")));

    QCOMPARE(watch.accesses(), 0);
    QVERIFY(!server.waitForNewConnection(0));
    QVERIFY(!server.hasPendingConnections());
}

QTEST_MAIN(TestHostileDatabase)
#include "tst_hostiledatabase.moc"
