#include "apptest.h"
#include "databaseconnection.h"
#include "databasefixture.h"
#include "databasesource.h"
#include "findbar.h"
#include "questionbank.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "responserecorder.h"
#include "sectionchoice.h"
#include "sectiondata.h"
#include "sectionreading.h"
#include "sqlitefiles.h"
#include "tfbrivane.h"
#include "windowanswers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// Load Questions on a long section: the first questions at once, the rest between the reader's
// events, and the whole section wherever the whole is needed.
class TestSectionReading : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void sectionsUpToTheLimitAreReadAtOnce_data();
    void sectionsUpToTheLimitAreReadAtOnce();
    void aLongSectionEndsAsIfReadAtOnce();
    void whatNeedsTheWholeSectionReadsItFirst_data();
    void whatNeedsTheWholeSectionReadsItFirst();
    void answersChosenWhileReadingAreRecorded();
    void aFailureBetweenEventsKeepsWhatWasRead();
    void aSectionReadAgainOrClosedStopsItsReading();

private:
    QTemporaryDir m_dir;
    QString m_path; // kQuestions varied questions
};

namespace {

constexpr int kQuestions = 2500;

struct ShownWindow {
    std::unique_ptr<TfBrivane> window = std::make_unique<TfBrivane>();
    std::unique_ptr<DatabaseConnection> connection;

    explicit ShownWindow(const QString &path) {
        connection = DatabaseConnection::open(QStringLiteral("sqlite:") + path);
        window->setConnection(connection.get());
        SectionChoice all;
        all.questions = SectionChoice::Questions::All;
        window->setSectionChoice(all);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("window not shown");
    }
    ~ShownWindow() { window.reset(); }
    TQlist &section() const { return *window->questionList(); }
    bool reading() const { return SectionReading::isReading(section()); }
    QString status() const { return window->statusLine()->text(); }
};

// The section as the command line reads it: every question at once.
SectionData readAtOnce(const QString &path) {
    const auto connection = DatabaseConnection::open(QStringLiteral("sqlite:") + path);
    DatabaseSource source(*connection);
    SectionChoice all;
    all.questions = SectionChoice::Questions::All;
    return all.loadFrom(source, kDefaultRoleSet);
}

} // namespace

void TestSectionReading::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("long.sqlite"));
    Fixtures::writeVariedQuestionDatabase(m_path, kQuestions);
}

void TestSectionReading::init() {
    ResponseRecorder::discardDraft();
    QSettings().clear();
}

// The window's own section and any of up to a thousand questions are complete when Load Questions
// returns, as they always were; one more and the rest comes after the first screen.
void TestSectionReading::sectionsUpToTheLimitAreReadAtOnce_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("atOnce");
    QTest::newRow("the window's four") << 0 << 4;
    QTest::newRow("at the limit") << SectionReading::kReadAtOnce << SectionReading::kReadAtOnce;
    QTest::newRow("one past it") << SectionReading::kReadAtOnce + 1 << SectionReading::kReadAtOnce;
}

void TestSectionReading::sectionsUpToTheLimitAreReadAtOnce() {
    QFETCH(int, count);
    QFETCH(int, atOnce);
    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (count > 0) {
        SectionChoice listed;
        listed.questions = SectionChoice::Questions::Listed;
        const QList<qint32> bank = QuestionBank::instance().questionIds();
        while (listed.ids.size() < count)
            listed.ids.append(bank[listed.ids.size() % bank.size()]);
        window.setSectionChoice(listed);
    }
    window.btnLoadQuestionsClick();
    TQlist &section = *window.questionList();
    QCOMPARE(section.itemCount(), atOnce);
    QCOMPARE(SectionReading::isReading(section), atOnce < count);
    const int total = count > 0 ? count : 4;
    QCOMPARE(window.statusLine()->text().contains(u"Reading "_qs), atOnce < count);
    QTRY_VERIFY(!SectionReading::isReading(section));
    QCOMPARE(section.itemCount(), total);
    QCOMPARE(section.Title(),
             count > 0 ? countedSectionTitle(total) : u"Section 01 - 4 Questions"_qs);
    QVERIFY(!window.statusLine()->text().contains(u"Reading "_qs));
}

// The first screen comes with the first thousand questions, the focus on the first; the section
// grows while the reader reads and ends as the one read at once, title included.
void TestSectionReading::aLongSectionEndsAsIfReadAtOnce() {
    ShownWindow shown(m_path);
    shown.window->btnLoadQuestionsClick();
    QVERIFY(shown.reading());
    QCOMPARE(shown.section().itemCount(), SectionReading::kReadAtOnce);
    QCOMPARE(shown.section().Title(), countedSectionTitle(SectionReading::kReadAtOnce));
    QVERIFY2(shown.status().startsWith(u"Reading 1000 of 2500 · "_qs), qPrintable(shown.status()));
    QTRY_VERIFY(shown.section().builtItem(0));
    QVERIFY(shown.section().builtItem(0)->headerWidget()->hasFocus());
    // Questions arrive in slices, each said once.
    QSignalSpy changes(&shown.section(), &TQlist::sectionChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.reading(), 60000);
    QVERIFY(changes.size() >= 2);
    QVERIFY(changes.size() < kQuestions - SectionReading::kReadAtOnce);
    QCOMPARE(shown.section().section(), readAtOnce(m_path));
    QVERIFY2(!shown.status().contains(u"Reading "_qs), qPrintable(shown.status()));
    QVERIFY2(shown.status().contains(u"2500 questions"_qs), qPrintable(shown.status()));
    QVERIFY(!shown.window->findChild<QPushButton *>(u"btnLoadQuestions"_qs)->isEnabled());
}

// Find, Expand/Collapse All, exports and answers chosen by id each read the rest first, so that
// they cover the section, not its first thousand questions.
void TestSectionReading::whatNeedsTheWholeSectionReadsItFirst_data() {
    QTest::addColumn<std::function<void(ShownWindow &)>>("act");
    QTest::addColumn<std::function<bool(ShownWindow &)>>("coversTheWhole");
    QTest::newRow("find") << std::function<void(ShownWindow &)>([](ShownWindow &shown) {
        shown.window->openFindBar();
        shown.window->findBar()->field()->setText(u"Question 2499 "_qs);
    }) << std::function<bool(ShownWindow &)>([](ShownWindow &shown) {
        return shown.window->findBar()->positionText() == u"1 of 1"_qs;
    });
    QTest::newRow("collapse all") << std::function<void(ShownWindow &)>([](ShownWindow &shown) {
        shown.window->collapseAll();
    }) << std::function<bool(ShownWindow &)>([](ShownWindow &shown) {
        return !shown.section().isItemExpanded(kQuestions - 1);
    });
    QTest::newRow("export") << std::function<void(ShownWindow &)>([this](ShownWindow &shown) {
        shown.window->exportTo(m_dir.filePath(u"whole.json"_qs));
    }) << std::function<bool(ShownWindow &)>([this](ShownWindow &) {
        QFile file(m_dir.filePath(u"whole.json"_qs));
        return file.open(QIODevice::ReadOnly) &&
               file.readAll().contains("\"Question 2500 [2500]\"");
    });
    QTest::newRow("answers chosen by id")
        << std::function<void(ShownWindow &)>([this](ShownWindow &shown) {
               const SectionData whole = readAtOnce(m_path);
               const QuestionData &last = whole.questions.constLast();
               shown.window->chooseAnswersAtStart(
                   {{last.record.QID, last.answers.constLast().DataInteger}});
           })
        << std::function<bool(ShownWindow &)>([](ShownWindow &shown) {
               const int last = shown.section().itemCount() - 1;
               return shown.section().chosenAnswer(last) ==
                      shown.section().question(last).answers.size() - 1;
           });
}

void TestSectionReading::whatNeedsTheWholeSectionReadsItFirst() {
    QFETCH(std::function<void(ShownWindow &)>, act);
    QFETCH(std::function<bool(ShownWindow &)>, coversTheWhole);
    ShownWindow shown(m_path);
    shown.window->btnLoadQuestionsClick();
    QVERIFY(shown.reading());
    act(shown);
    QVERIFY(!shown.reading());
    QCOMPARE(shown.section().itemCount(), kQuestions);
    QVERIFY(coversTheWhole(shown));
}

// An answer chosen on a question read already is the response's at once, and stays when the rest
// of the section comes.
void TestSectionReading::answersChosenWhileReadingAreRecorded() {
    ShownWindow shown(m_path);
    shown.window->btnLoadQuestionsClick();
    QVERIFY(shown.reading());
    shown.section().chooseAnswer(3, 1);
    QVERIFY(shown.reading());
    QVERIFY2(shown.status().contains(u" · 1 of 1000 answered"_qs), qPrintable(shown.status()));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.reading(), 60000);
    QTRY_VERIFY2(shown.status().startsWith(u"1 of 2500 answered"_qs), qPrintable(shown.status()));
    QCOMPARE(shown.window->answers()->recorder().answer(3), 1);
    QCOMPARE(shown.section().chosenAnswer(3), 1);
}

// A question that cannot be read after the first screen ends the reading with the error that
// names it; the section keeps the questions before it, and Load Questions may be pressed again.
void TestSectionReading::aFailureBetweenEventsKeepsWhatWasRead() {
    const QString path = m_dir.filePath(u"broken.sqlite"_qs);
    QVERIFY(QFile::copy(m_path, path));
    Fixtures::editSqlite(path, {u"UPDATE Q SET QtID = 'soon' WHERE QID = 1200"_qs});
    InterceptedErrors errors;
    ShownWindow shown(path);
    shown.window->btnLoadQuestionsClick();
    QVERIFY(shown.reading());
    QTRY_VERIFY_WITH_TIMEOUT(!errors.messages.isEmpty(), 60000);
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages[0].contains(u"question 1200"_qs), qPrintable(errors.messages[0]));
    QVERIFY2(errors.messages[0].contains(u"\"soon\""_qs), qPrintable(errors.messages[0]));
    QVERIFY(!shown.reading());
    QCOMPARE(shown.section().itemCount(), 1199);
    QVERIFY2(!shown.status().contains(u"Reading "_qs), qPrintable(shown.status()));
    QVERIFY(shown.window->findChild<QPushButton *>(u"btnLoadQuestions"_qs)->isEnabled());
}

// Roles chosen while reading read the section again whole; a window closed while reading reads
// no more.
void TestSectionReading::aSectionReadAgainOrClosedStopsItsReading() {
    {
        ShownWindow shown(m_path);
        shown.window->btnLoadQuestionsClick();
        QVERIFY(shown.reading());
        shown.window->chooseRoles(TQroleSet{qrWitness});
        QVERIFY(!shown.reading());
        QCOMPARE(shown.section().itemCount(), kQuestions);
        QCOMPARE(shown.section().section(), [this] {
            const auto connection = DatabaseConnection::open(QStringLiteral("sqlite:") + m_path);
            DatabaseSource source(*connection);
            SectionChoice all;
            all.questions = SectionChoice::Questions::All;
            return all.loadFrom(source, TQroleSet{qrWitness});
        }());
    }
    ShownWindow shown(m_path);
    shown.window->btnLoadQuestionsClick();
    QVERIFY(shown.reading());
    QPointer<TQlist> section = &shown.section();
    shown.window.reset();
    QVERIFY(!section);
    // Nothing of the reading is left to run.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

BRIVANE_TEST_MAIN(TestSectionReading)
#include "tst_sectionreading.moc"
