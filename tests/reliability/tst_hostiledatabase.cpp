#include "hostilefixtures.h"

#include "answerlist.h"
#include "answerlistview.h"
#include "databaseconnection.h"
#include "databasesource.h"
#include "errors.h"
#include "fhirimport.h"
#include "fhirquestionnaire.h"
#include "htmltext.h"
#include "legacyhtml.h"
#include "markupsanitiser.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "safetextdocument.h"
#include "sectiondata.h"
#include "toolrun.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QXmlStreamReader>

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

// The database's question, every role's comments with it, as the FHIR export writes it.
QJsonObject exportedFhir(const HostileDatabase &db) {
    DatabaseSource source(*db.connection);
    return QJsonDocument::fromJson(
               fhirQuestionnaireJson(loadFhirExport(source, QStringLiteral("Section"), {kQuestion},
                                                    TQroleSet::fromByte(127))))
        .object();
}

// The lookups as the viewer once made them: each on a statement of its own, prepared, run and
// let go. The form tables are read as the section's source reads them.
class LookupByLookup : public QuestionSource {
public:
    explicit LookupByLookup(DatabaseConnection &connection)
        : m_connection(connection)
        , m_forms(connection) {}

    Kind kind() const override { return Kind::Database; }
    QString location() const override { return m_forms.location(); }
    bool GetQ(TQ &aQ) override { return DatabaseSource(m_connection).GetQ(aQ); }
    bool GetQComment(TQ &aQ) override { return DatabaseSource(m_connection).GetQComment(aQ); }
    QList<RoleComment> GetQRoleComments(const TQ &aQ) override {
        return DatabaseSource(m_connection).GetQRoleComments(aQ);
    }
    bool SetQListEditorItems(qint32 aQID, AnswerList &aLE) override {
        return DatabaseSource(m_connection).SetQListEditorItems(aQID, aLE);
    }
    bool GetQListEditorComments(TQ &aQ, AnswerList &aLE) override {
        return DatabaseSource(m_connection).GetQListEditorComments(aQ, aLE);
    }
    QList<qint32> questionIds() override { return m_forms.questionIds(); }
    void beginSection() override { m_forms.beginSection(); }
    QuestionForm questionForm(qint32 aQID) override { return m_forms.questionForm(aQID); }

private:
    DatabaseConnection &m_connection;
    DatabaseSource m_forms;
};

// A section as read, every role's comments and their paragraphs for paper with it, or the error
// that stopped the reading, with the questions read until then.
struct Reading {
    QList<QuestionData> questions;
    QString error;
};

const TQroleSet kEveryRole = TQroleSet::fromByte(127);

// As the session reads a section: loadSection, then the role paragraphs.
Reading sectionReading(QuestionSource &source, const QList<qint32> &ids) {
    Reading reading;
    try {
        SectionData section = loadSection(source, QStringLiteral("Section"), ids, kEveryRole);
        addRoleComments(section, source);
        reading.questions = section.questions;
    } catch (const BrivaneError &e) {
        reading.error = e.message();
    }
    return reading;
}

// As Load Questions adds them: one question at a time, no section begun, until one fails.
Reading questionByQuestion(QuestionSource &source, const QList<qint32> &ids) {
    Reading reading;
    try {
        for (qint32 id : ids)
            if (std::optional<QuestionData> question =
                    loadQuestion(source, id, kEveryRole, qint32(reading.questions.size() + 1)))
                reading.questions.append(*question);
    } catch (const BrivaneError &e) {
        reading.error = e.message();
    }
    return reading;
}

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

// The text decoded the way a careless reader might decode it once more (references, then CSS
// escapes and comments), in lower case and without white space or control characters.
QString decodedForSearch(const QString &text) {
    QString decoded = MarkupSanitiser::decodeCss(MarkupSanitiser::decodeReferences(
                                                     MarkupSanitiser::decodeReferences(text)))
                          .toLower();
    decoded.removeIf([](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7F; });
    return decoded;
}

// The first live part found in text, decoded again: a resource's address, a script, a form.
QString livePart(const QString &text) {
    const QString decoded = decodedForSearch(text);
    for (const char *part : {"url(", "javascript:", "vbscript:", "data:text", "<form", "<input",
                             "<button", "formaction", "action=", "expression(", "image-set("})
        if (decoded.contains(QLatin1String(part)))
            return QString::fromLatin1(part);
    return {};
}

// The exported XHTML read back as XML: its element names as "<name", its attributes as
// "name=value" (an event handler reported as such) and its text, or the reader's error.
QString xhtmlReadBack(const QString &xhtml) {
    QXmlStreamReader xml(QStringLiteral("<div>") + xhtml + QStringLiteral("</div>"));
    QString out;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            out += QLatin1Char('<') + xml.name().toString() + QLatin1Char(' ');
            for (const QXmlStreamAttribute &a : xml.attributes()) {
                if (a.name().startsWith(QLatin1String("on"), Qt::CaseInsensitive))
                    out += QStringLiteral(" javascript: event handler ");
                out += a.qualifiedName().toString() + QLatin1Char('=') + a.value().toString() +
                       QLatin1Char(' ');
            }
            break;
        case QXmlStreamReader::Characters:
            out += xml.text().toString();
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        return QStringLiteral("not well-formed: ") + xml.errorString();
    return out;
}

// Every string of an extension with this URL in the tree.
void collectExtension(const QJsonValue &value, const QString &url, QStringList &out) {
    if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            collectExtension(v, url, out);
    } else if (value.isObject()) {
        const QJsonObject o = value.toObject();
        if (o.value(QStringLiteral("url")).toString() == url)
            out << o.value(QStringLiteral("valueString")).toString();
        for (const QJsonValue &v : o)
            collectExtension(v, url, out);
    }
}

// A Questionnaire of one question and its comment, the comment's markup in rendering-xhtml or in
// our stored-markup.
QByteArray questionnaireWithMarkup(const QString &extensionUrl, const QString &markup) {
    const QJsonObject text{{QStringLiteral("extension"),
                            QJsonArray{QJsonObject{{QStringLiteral("url"), extensionUrl},
                                                   {QStringLiteral("valueString"), markup}}}}};
    const QJsonObject comment{{QStringLiteral("linkId"), QStringLiteral("q.comment")},
                              {QStringLiteral("type"), QStringLiteral("display")},
                              {QStringLiteral("text"), QStringLiteral("Comment")},
                              {QStringLiteral("_text"), text}};
    const QJsonObject question{{QStringLiteral("linkId"), QStringLiteral("q")},
                               {QStringLiteral("type"), QStringLiteral("boolean")},
                               {QStringLiteral("text"), QStringLiteral("Question")},
                               {QStringLiteral("item"), QJsonArray{comment}}};
    return QJsonDocument(
               QJsonObject{{QStringLiteral("resourceType"), QStringLiteral("Questionnaire")},
                           {QStringLiteral("item"), QJsonArray{question}}})
        .toJson();
}

// A local web server that answers every request with 404 and counts them.
class CountingServer : public QTcpServer {
public:
    CountingServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++requests;
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                              "Connection: close\r\n\r\n");
                socket->disconnectFromHost();
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    int requests = 0;
};

// Renders an XHTML page in headless Chromium to a screenshot, so that it lays out and paints
// everything; every host but 127.0.0.1 resolves to nothing.
void renderInChromium(const QString &chromium, const QString &directory, const QString &body) {
    const QString page = directory + QStringLiteral("/page.xhtml");
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write((u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                u"<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>"_qs +
                body + u"</body></html>"_qs)
                   .toUtf8());
    file.close();
    QProcess process;
    process.start(chromium,
                  {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                   QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                   QStringLiteral("--disable-background-networking"),
                   QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                   QStringLiteral("--no-pings"),
                   QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"),
                   QStringLiteral("--user-data-dir=") + directory + QStringLiteral("/profile"),
                   QStringLiteral("--window-size=800,2000"),
                   QStringLiteral("--screenshot=") + directory + QStringLiteral("/shot.png"),
                   QUrl::fromLocalFile(page).toString()});
    QVERIFY(process.waitForStarted());
    // The test's event loop keeps answering the server meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 120000);
    QVERIFY2(QFile::exists(directory + QStringLiteral("/shot.png")),
             process.readAllStandardError().constData());
    QFile::remove(directory + QStringLiteral("/shot.png"));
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
    void smuggledMarkupGoesEverywhere_data();
    void smuggledMarkupGoesEverywhere();
    void programExportsHoldNoSmuggledMarkup();
    void exportedXhtmlLoadsNothingInChromium();
    void keptStatementsReadWhatFreshOnesRead_data();
    void keptStatementsReadWhatFreshOnesRead();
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

// Markup that hides a live URL, a script or a form behind references, escapes, case or white
// space: the import refuses it, the FHIR export writes none of it (read back and decoded once
// more), and the views show the text around it, load nothing and link nowhere but the web.
void TestHostileDatabase::smuggledMarkupGoesEverywhere_data() {
    QTest::addColumn<int>("index"); // in smuggledMarkups(), which names the test's server
    const QList<SmuggledMarkup> rows = smuggledMarkups(0);
    for (int i = 0; i < rows.size(); ++i)
        QTest::newRow(qPrintable(rows[i].name)) << i;
}

void TestHostileDatabase::smuggledMarkupGoesEverywhere() {
    QFETCH(int, index);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString markup = smuggledMarkups(server.serverPort()).at(index).markup;

    // (a) The import refuses it, from the rendering XHTML of another program and from our own
    // stored markup alike.
    for (const QString &url : {QString(Fhir::kRenderingXhtml),
                               Fhir::structureDefinitionUrl(QStringLiteral("stored-markup"))}) {
        try {
            readFhirQuestionnaire(questionnaireWithMarkup(url, markup));
            QFAIL(qPrintable(QStringLiteral("imported through ") + url));
        } catch (const InputError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("the markup of item \"q.comment\" would")),
                     qPrintable(e.message()));
        }
    }
    QVERIFY(!legacyHtmlRefusedPart(markup).isEmpty());

    // (b) A database row holding it, exported to FHIR: the XHTML and the stored markup hold
    // nothing live, even decoded once more.
    HostileOptions options;
    options.markup = markup;
    HostileDatabase db(Hostile::SmuggledMarkup, options);
    const QJsonObject resource = exportedFhir(db);
    QStringList xhtml;
    collectExtension(resource, Fhir::kRenderingXhtml, xhtml);
    QStringList stored;
    collectExtension(resource, Fhir::structureDefinitionUrl(QStringLiteral("stored-markup")),
                     stored);
    // The question, its comment and the answer's comment are among them, their text kept.
    for (const QStringList &texts : {xhtml, stored})
        for (const char *text : {"Question ", "Comment ", "Answer "})
            QVERIFY(!texts.filter(QLatin1String(text)).isEmpty());
    for (const QString &fragment : std::as_const(xhtml)) {
        const QString readBack = xhtmlReadBack(fragment);
        QVERIFY2(!readBack.startsWith(QStringLiteral("not well-formed")), qPrintable(readBack));
        QVERIFY2(livePart(readBack).isEmpty(),
                 qPrintable(livePart(readBack) + u" in "_qs + fragment));
    }
    for (const QString &fragment : std::as_const(stored)) {
        QVERIFY2(legacyHtmlRefusedPart(fragment).isEmpty(), qPrintable(fragment));
        QVERIFY2(livePart(fragment).isEmpty(),
                 qPrintable(livePart(fragment) + u" in "_qs + fragment));
    }

    // (c) The views show the text around it, ask for no resource and link only to the web.
    TQlist list(nullptr, QStringLiteral("Section"));
    list.setConnection(db.connection.get());
    QCOMPARE(list.AddQitem(kQuestion, kDefaultRoleSet), 0);
    showEverything(list);
    QVERIFY(list.item(0)->titleText()->plainText().contains(QStringLiteral("Question")));
    const QList<HtmlText *> texts = list.findChildren<HtmlText *>();
    QVERIFY(!texts.isEmpty());
    for (const HtmlText *text : texts) {
        const SafeTextDocument &document = text->document();
        QCOMPARE(document.refusedResourceCount(), 0);
        const QString html = document.toHtml();
        QVERIFY2(livePart(html).isEmpty(), qPrintable(livePart(html) + u" in "_qs + html));
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QString href = it.fragment().charFormat().anchorHref();
                QVERIFY2(href.isEmpty() || href.startsWith(QStringLiteral("http")) ||
                             href.startsWith(QStringLiteral("mailto:")),
                         qPrintable(href));
            }
    }
    QVERIFY(!server.waitForNewConnection(0));
    QVERIFY(!server.hasPendingConnections());
}

// The program itself, exporting a database whose rows hold every smuggled markup at once: the
// FHIR export's XHTML and stored markup and the JSON export's markup fields hold nothing live.
void TestHostileDatabase::programExportsHoldNoSmuggledMarkup() {
    QString all;
    for (const SmuggledMarkup &row : smuggledMarkups(9))
        all += row.markup + QLatin1Char(' ');
    HostileOptions options;
    options.markup = all;
    HostileDatabase db(Hostile::SmuggledMarkup, options);
    for (const QString &name : {QStringLiteral("out.fhir.json"), QStringLiteral("out.json")}) {
        const QString path = db.dir.filePath(name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const ToolRun run =
            runTool(QStringLiteral(BRIVANE_EXECUTABLE),
                    {QStringLiteral("--database"), db.fixture->url(), QStringLiteral("--questions"),
                     QString::number(kQuestion), QStringLiteral("--export"), path},
                    environment);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject exported = QJsonDocument::fromJson(file.readAll()).object();
        QVERIFY(!exported.isEmpty());
        QStringList markups;
        if (name.endsWith(QLatin1String(".fhir.json"))) {
            QStringList xhtml;
            collectExtension(exported, Fhir::kRenderingXhtml, xhtml);
            QVERIFY(!xhtml.isEmpty());
            for (const QString &fragment : std::as_const(xhtml))
                markups << xhtmlReadBack(fragment);
            collectExtension(
                exported, Fhir::structureDefinitionUrl(QStringLiteral("stored-markup")), markups);
        } else {
            const QJsonObject item =
                exported.value(QStringLiteral("Items")).toArray().first().toObject();
            markups << item.value(QStringLiteral("txtfHTML")).toString()
                    << item.value(QStringLiteral("htmlTextC")).toString()
                    << item.value(QStringLiteral("SelectComment")).toString();
            for (const QJsonValue &answer : item.value(QStringLiteral("Answers")).toArray())
                markups << answer.toObject().value(QStringLiteral("DataString")).toString();
        }
        QVERIFY(markups.join(QString()).contains(QStringLiteral("Question")));
        for (const QString &markup : std::as_const(markups))
            QVERIFY2(livePart(markup).isEmpty(),
                     qPrintable(name + u": "_qs + livePart(markup) + u" in "_qs + markup));
    }
}

// The exported XHTML of every smuggled markup, rendered by a real browser, fetches nothing; the
// same page with one plain url( does, so the browser would have told.
void TestHostileDatabase::exportedXhtmlLoadsNothingInChromium() {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) {
        // CI installs it (scripts/deps); there a missing browser is a failure, not a skip.
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL("Chromium is not installed (scripts/deps installs it).");
        QSKIP("Chromium is not installed (scripts/deps installs it).");
    }
    CountingServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QString all;
    for (const SmuggledMarkup &row : smuggledMarkups(server.serverPort()))
        all += row.markup + QLatin1Char(' ');
    HostileOptions options;
    options.markup = all;
    HostileDatabase db(Hostile::SmuggledMarkup, options);
    const QJsonObject resource = exportedFhir(db);
    QStringList xhtml;
    collectExtension(resource, Fhir::kRenderingXhtml, xhtml);
    QVERIFY(!xhtml.filter(QStringLiteral("Question")).isEmpty());
    QTemporaryDir work;
    QVERIFY(work.isValid());

    renderInChromium(chromium, work.path(),
                     u"<span style=\"background:url(http://127.0.0.1:%1/x)\">control</span>"_qs.arg(
                         server.serverPort()));
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(server.requests > 0, "Chromium fetched nothing even for a plain url(");

    server.requests = 0;
    renderInChromium(chromium, work.path(), xhtml.join(QStringLiteral("<hr/>")));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(server.requests, 0);
}

// A source keeps its statements prepared while it reads a section: it must deliver the same
// questions and fail with the same error at the same question as statements made for each lookup,
// also when the connection was opened again in between (the statements were prepared on the
// earlier opening) and when questions are added one at a time.
void TestHostileDatabase::keptStatementsReadWhatFreshOnesRead_data() {
    QTest::addColumn<int>("kind"); // a Hostile, or -1 for the edit alone
    QTest::addColumn<QString>("edit");

    QTest::newRow("as made") << -1 << QString();
    QTest::newRow("huge question text") << int(Hostile::HugeQuestionHtml) << QString();
    QTest::newRow("deep nesting") << int(Hostile::DeepNesting) << QString();
    QTest::newRow("nulls everywhere") << int(Hostile::NullEverywhere) << QString();
    QTest::newRow("many answers") << int(Hostile::ManyAnswers) << QString();
    QTest::newRow("odd labels") << int(Hostile::OddLabels) << QString();
    QTest::newRow("links") << int(Hostile::Links) << QString();
    QTest::newRow("question row twice")
        << -1
        << "INSERT INTO dbo.Q (QID, txtfID, QtID) SELECT QID, txtfID, 1 FROM dbo.Q WHERE QID = 10";
    QTest::newRow("answer QSID text") << -1 << "UPDATE dbo.QS SET QSID = 'eleven' WHERE QSID = 11";
    QTest::newRow("comment QSID text") << -1 << "UPDATE dbo.QC SET QSID = '12abc' WHERE QSID = 12";
    QTest::newRow("QtID fraction") << -1 << "UPDATE dbo.Q SET QtID = 1.5 WHERE QID = 10";
    QTest::newRow("no comment table") << -1 << "DROP TABLE dbo.QC";
}

void TestHostileDatabase::keptStatementsReadWhatFreshOnesRead() {
    QFETCH(int, kind);
    QFETCH(QString, edit);
    QTemporaryDir dir;
    // Without keys, so that a key column may hold what its type does not allow.
    SqliteFixture fixture(dir.filePath(QStringLiteral("questions.db")), true);
    if (kind >= 0)
        makeHostile(fixture, Hostile(kind));
    if (!edit.isEmpty())
        fixture.exec(edit);
    auto connection = DatabaseConnection::open(fixture.url());
    LookupByLookup fresh(*connection);
    const QList<qint32> ids = fresh.questionIds();
    QVERIFY(ids.contains(kQuestion));

    const Reading expected = sectionReading(fresh, ids);
    const bool fails = !edit.isEmpty() && edit.contains(QLatin1String("SET"));
    QCOMPARE(!expected.error.isEmpty(), fails || edit.startsWith(QLatin1String("DROP")));

    DatabaseSource kept(*connection);
    for (int reading = 1; reading <= 2; ++reading) {
        const Reading got = sectionReading(kept, ids);
        QCOMPARE(got.error, expected.error);
        QVERIFY2(got.questions == expected.questions, qPrintable(QString::number(reading)));
    }
    // No section begun: the statements kept from the last reading meet a connection opened
    // again, and then each other's questions.
    connection->reopen();
    const Reading oneByOne = questionByQuestion(kept, ids);
    const Reading freshOneByOne = questionByQuestion(fresh, ids);
    QCOMPARE(oneByOne.error, freshOneByOne.error);
    QCOMPARE(oneByOne.questions.size(), freshOneByOne.questions.size());
    QVERIFY(oneByOne.questions == freshOneByOne.questions);
    if (expected.error.isEmpty())
        QCOMPARE(oneByOne.questions.size(), expected.questions.size());
    else
        QVERIFY2(expected.error.contains(QStringLiteral("question 10")) ||
                     expected.error.contains(QStringLiteral("comments")),
                 qPrintable(expected.error));
}

QTEST_MAIN(TestHostileDatabase)
#include "tst_hostiledatabase.moc"
