#include "apptest.h"
#include "databaseconnection.h"
#include "databasefixture.h"
#include "errors.h"
#include "fhirtestserver.h"
#include "questionbank.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "responsedetailsdialog.h"
#include "responserecorder.h"
#include "sectionresponse.h"
#include "statusline.h"
#include "testfiles.h"
#include "tfbrivane.h"
#include "windowanswers.h"
#include "windowcommands.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

// Answers the dialog marked `mark` from inside its own event loop, as soon as it is up. Any
// other modal dialog that no answerer waits for is recorded and rejected, so that an unexpected
// question fails the test instead of blocking it.
class DialogAnswerer : public QObject {
public:
    DialogAnswerer(QString mark, std::function<void(QWidget &)> answer)
        : m_mark(std::move(mark))
        , m_answer(std::move(answer)) {
        awaited().append(m_mark);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start();
    }
    ~DialogAnswerer() override { awaited().removeOne(m_mark); }
    bool answered = false;
    QStringList unexpected;

private:
    void look() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        const QString mark = modal->property(WindowAnswers::kDialogProperty).toString();
        if (!answered && mark == m_mark) {
            answered = true;
            awaited().removeOne(m_mark);
            m_answer(*modal);
            return;
        }
        if (awaited().contains(mark))
            return;
        unexpected << (mark.isEmpty() ? modal->windowTitle() : mark);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    }
    static QStringList &awaited() {
        static QStringList marks;
        return marks;
    }
    QString m_mark;
    std::function<void(QWidget &)> m_answer;
    QTimer m_timer;
};

// Clicks the message box's standard button `button`.
std::function<void(QWidget &)> click(QMessageBox::StandardButton button) {
    return [button](QWidget &widget) {
        auto &box = static_cast<QMessageBox &>(widget);
        box.button(button)->click();
    };
}

// Clicks the message box's button with this text.
std::function<void(QWidget &)> clickText(const QString &text) {
    return [text](QWidget &widget) {
        for (QAbstractButton *button : static_cast<QMessageBox &>(widget).buttons())
            if (button->text() == text) {
                button->click();
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no button %1").arg(text)));
    };
}

// Names `path` in a file dialog and accepts it.
std::function<void(QWidget &)> chooseFile(const QString &path) {
    return [path](QWidget &widget) {
        auto &dialog = static_cast<QFileDialog &>(widget);
        dialog.selectFile(path);
        static_cast<QDialog &>(dialog).accept();
    };
}

struct LoadedWindow {
    std::unique_ptr<TfBrivane> window = std::make_unique<TfBrivane>();
    LoadedWindow(bool load = true) {
        window->show();
        if (!QTest::qWaitForWindowActive(window.get()))
            qFatal("window not shown");
        if (load)
            window->btnLoadQuestionsClick();
    }
    TQitem *question(int i) const { return window->questionList()->item(i); }
    QList<int> shownAnswers() const {
        QList<int> chosen;
        for (int i = 0; i < window->questionList()->itemCount(); ++i)
            chosen << question(i)->chosenAnswer();
        return chosen;
    }
    ResponseRecorder &recorder() const { return window->answers()->recorder(); }
    QString status() const { return window->statusLine()->text(); }
    StatusLine *line() const { return static_cast<StatusLine *>(window->statusLine()); }
};

// A response to the compiled-in section with these answers, and one to a question it does not
// show.
QByteArray bankResponse(const QList<int> &chosen, const CanonicalReference &questionnaire,
                        bool withQuestionNotShown = false) {
    const SectionData section = SectionChoice().loadFrom(QuestionBank::instance(), kDefaultRoleSet);
    QuestionnaireResponse response = responseForSection(section, chosen, questionnaire);
    response.authored = QDateTime(QDate(2026, 12, 1), QTime(9, 30), QTimeZone(3600));
    if (withQuestionNotShown)
        response.items.append({QStringLiteral("9999"),
                               QStringLiteral("Another question"),
                               {{QStringLiteral("urn:x"), QStringLiteral("1"), QString()}}});
    return questionnaireResponseBytes(response);
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestWindowAnswers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void answersAreRecordedAndSavedToOneOwnerOnlyFile();
    void patientIdentifierStaysOutOfCaptionAndStatus();
    void unsavedAnswersAskBeforeTheyGo_data();
    void unsavedAnswersAskBeforeTheyGo();
    void openedAnswersAreChosenAndTheFileIsKept();
    void anotherQuestionnairesAnswersAreRefused();
    void markAsCompleteAsksAboutUnansweredQuestions();
    void draftIsOfferedAtTheNextStart_data();
    void draftIsOfferedAtTheNextStart();
    void answersSurviveTheSectionReadAgain();
    void aLongSectionIsAnsweredWithoutBuildingEveryView();
    void aSourceWithoutQuestionnaireUrlGetsOneMadeForIt();
    void savedAnswersComeBackAtTheNextStart();
    void sentTwiceUpdatesTheSameResource();
    void answersTheServerRefusesStayUnsent();
};

void TestWindowAnswers::init() {
    ResponseRecorder::discardDraft();
    QSettings().clear();
}

// Chosen answers are the response; the status line counts them; the first save asks for a file,
// which is readable by its owner alone; later saves write the same file without asking.
void TestWindowAnswers::answersAreRecordedAndSavedToOneOwnerOnlyFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoadedWindow shown;
    QCOMPARE(shown.recorder().progressText(), u"0 of 4 answered"_qs);
    QVERIFY(!shown.status().contains(u"answered"_qs));

    shown.question(0)->chooseAnswer(1);
    shown.question(2)->chooseAnswer(0);
    QCOMPARE(shown.recorder().answers(), (QList<int>{1, -1, 0, -1}));
    QVERIFY2(shown.line()->description().startsWith(u"2 of 4 answered, not saved · "_qs),
             qPrintable(shown.line()->description()));

    {
        DialogAnswerer answerer(QStringLiteral("save"), chooseFile(dir.filePath("visit")));
        shown.window->commands()->saveAnswersAction()->trigger();
        QVERIFY(answerer.answered);
        QCOMPARE(answerer.unexpected, QStringList());
    }
    const QString path = dir.filePath("visit.response.json");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"visit.response.json"});
    QCOMPARE(fileMode(path), mode_t(0600));
    QVERIFY2(shown.line()->description().startsWith(u"2 of 4 answered, saved · "_qs),
             qPrintable(shown.line()->description()));
    QVERIFY(!QFile::exists(ResponseRecorder::draftPath()));

    // A file made readable by others in between is owner-only again after the next save.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther));
    shown.question(1)->chooseAnswer(2);
    QVERIFY(shown.line()->description().startsWith(u"3 of 4 answered, not saved · "_qs));
    {
        DialogAnswerer answerer(QStringLiteral("none"), [](QWidget &) {});
        // The off-screen platform gives the focus back to no window when a dialog closes.
        shown.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
        QTest::keySequence(shown.window.get(), QKeySequence::Save);
        QCOMPARE(answerer.unexpected, QStringList());
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"visit.response.json"});
    QCOMPARE(fileMode(path), mode_t(0600));
    const QuestionnaireResponse saved = readQuestionnaireResponse(fileContents(path));
    QCOMPARE(saved.items.size(), 3);
    QCOMPARE(saved.questionnaire, QuestionBank::instance().questionnaireCanonical());
    QVERIFY(shown.line()->description().startsWith(u"3 of 4 answered, saved · "_qs));
}

// The patient identifier goes into the response only: not into the caption or the status line.
// The reader's own name is remembered for the next window.
void TestWindowAnswers::patientIdentifierStaysOutOfCaptionAndStatus() {
    {
        LoadedWindow shown;
        shown.question(0)->chooseAnswer(0);
        DialogAnswerer answerer(QStringLiteral("details"), [](QWidget &widget) {
            auto &dialog = static_cast<ResponseDetailsDialog &>(widget);
            dialog.subjectEdit()->setText(u"  MRN-4711 "_qs);
            dialog.authorEdit()->setText(u"Dr Ada Example"_qs);
            dialog.accept();
        });
        shown.window->commands()->responseDetailsAction()->trigger();
        QVERIFY(answerer.answered);
        QCOMPARE(shown.recorder().response().subject, u"MRN-4711"_qs);
        QCOMPARE(shown.recorder().response().author, u"Dr Ada Example"_qs);
        QVERIFY(!shown.window->windowTitle().contains(u"4711"_qs));
        QVERIFY(!shown.status().contains(u"4711"_qs));
        QVERIFY(!QSettings().allKeys().isEmpty());
        for (const QString &key : QSettings().allKeys())
            QVERIFY2(!QSettings().value(key).toString().contains(u"4711"_qs), qPrintable(key));
        shown.recorder().clear();
    }
    LoadedWindow next;
    next.question(1)->chooseAnswer(0);
    QCOMPARE(next.recorder().response().author, u"Dr Ada Example"_qs);
    QCOMPARE(next.recorder().response().subject, QString());
    next.recorder().clear();
}

void TestWindowAnswers::unsavedAnswersAskBeforeTheyGo_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("goesOn");
    for (const char *command : {"close", "clear", "open source"}) {
        QTest::addRow("%s, cancel", command) << command << int(QMessageBox::Cancel) << false;
        QTest::addRow("%s, discard", command) << command << int(QMessageBox::Discard) << true;
        QTest::addRow("%s, save", command) << command << int(QMessageBox::Save) << true;
    }
}

// Closing, clearing or opening another source with unsaved answers asks Save / Discard /
// Cancel: Cancel keeps everything, Discard drops the answers and their draft, Save writes them
// first.
void TestWindowAnswers::unsavedAnswersAskBeforeTheyGo() {
    QFETCH(QString, command);
    QFETCH(int, button);
    QFETCH(bool, goesOn);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoadedWindow shown;
    shown.question(0)->chooseAnswer(1);
    shown.recorder().flushDraft();
    QVERIFY(QFile::exists(ResponseRecorder::draftPath()));

    const QString savedPath = dir.filePath("r.response.json");
    DialogAnswerer saveAnswerer(QStringLiteral("save"), chooseFile(savedPath));
    {
        DialogAnswerer answerer(QStringLiteral("unsaved"),
                                click(QMessageBox::StandardButton(button)));
        InterceptedErrors errors;
        if (command == u"close")
            shown.window->close();
        else if (command == u"clear")
            shown.window->commands()->clearAnswersAction()->trigger();
        else
            BrivaneApplication::guarded(
                [&] { shown.window->openSource(u"sqlite:"_qs + dir.filePath("absent.db")); });
        QVERIFY(answerer.answered);
        QCOMPARE(answerer.unexpected, QStringList());
        // The source that does not exist fails only after the reader let the answers go.
        QCOMPARE(errors.messages.size(), command == u"open source" && goesOn ? 1 : 0);
    }
    if (command == u"close")
        QCOMPARE(shown.window->isVisible(), !goesOn);
    QCOMPARE(saveAnswerer.answered, button == QMessageBox::Save);
    QCOMPARE(QFile::exists(savedPath), button == QMessageBox::Save);
    switch (button) {
    case QMessageBox::Cancel:
        QCOMPARE(shown.recorder().answers().value(0), 1);
        QVERIFY(shown.recorder().isModified());
        QVERIFY(QFile::exists(ResponseRecorder::draftPath()));
        break;
    case QMessageBox::Discard:
        QCOMPARE(shown.recorder().answeredCount(), 0);
        QVERIFY(!QFile::exists(ResponseRecorder::draftPath()));
        if (command != u"close")
            QCOMPARE(shown.shownAnswers().value(0), -1);
        break;
    case QMessageBox::Save:
        QCOMPARE(readQuestionnaireResponse(fileContents(savedPath)).items.size(), 1);
        QVERIFY(!shown.recorder().isModified());
        QVERIFY(!QFile::exists(ResponseRecorder::draftPath()));
        break;
    }
}

// Open Answers chooses the file's answers on the section as clicks would; answers to questions
// the section does not show are listed, never dropped in silence; the file is not changed.
void TestWindowAnswers::openedAnswersAreChosenAndTheFileIsKept() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("r.response.json");
    writeFile(path,
              bankResponse({2, -1, 1, 0}, QuestionBank::instance().questionnaireCanonical(), true));
    const QByteArray before = fileContents(path);
    const QDateTime modified = QFileInfo(path).lastModified();

    LoadedWindow shown;
    shown.question(1)->toggle(); // folded by the reader: it stays so
    QString details;
    {
        DialogAnswerer notShown(QStringLiteral("notShown"), [&details](QWidget &widget) {
            auto &box = static_cast<QMessageBox &>(widget);
            details = box.detailedText();
            box.button(QMessageBox::Ok)->click();
        });
        DialogAnswerer open(QStringLiteral("open"), chooseFile(path));
        shown.window->commands()->openAnswersAction()->trigger();
        QVERIFY(open.answered);
        QVERIFY(notShown.answered);
    }
    QVERIFY2(details.contains(u"9999"_qs), qPrintable(details));
    QCOMPARE(shown.shownAnswers(), (QList<int>{2, -1, 1, 0}));
    QVERIFY(!shown.question(0)->selectCommentHtml().isEmpty());
    QCOMPARE(shown.question(1)->ExpandState(), pesCollapsed);
    QVERIFY(!shown.recorder().isModified());
    QCOMPARE(shown.recorder().filePath(), path);
    QCOMPARE(fileContents(path), before);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
}

// A response to another questionnaire is refused naming both; the answers shown stay.
void TestWindowAnswers::anotherQuestionnairesAnswersAreRefused() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("other.response.json");
    writeFile(path, bankResponse({0, 0, 0, 0},
                                 {u"https://example.org/fhir/Questionnaire/other"_qs, u"3"_qs}));
    const QByteArray before = fileContents(path);
    LoadedWindow shown;
    shown.question(3)->chooseAnswer(1);
    try {
        shown.window->answers()->open(path);
        QFAIL("the response was taken");
    } catch (const InputError &error) {
        QVERIFY2(error.message().contains(u"https://example.org/fhir/Questionnaire/other|3"_qs),
                 qPrintable(error.message()));
        QVERIFY2(error.message().contains(QuestionBank::instance().questionnaireCanonical().url),
                 qPrintable(error.message()));
    }
    QCOMPARE(shown.shownAnswers(), (QList<int>{-1, -1, -1, 1}));
    QCOMPARE(shown.recorder().answers(), (QList<int>{-1, -1, -1, 1}));
    QCOMPARE(fileContents(path), before);
}

// Marking complete with questions unanswered asks first; a change afterwards makes it amended.
void TestWindowAnswers::markAsCompleteAsksAboutUnansweredQuestions() {
    LoadedWindow shown;
    shown.question(0)->chooseAnswer(0);
    {
        DialogAnswerer answerer(QStringLiteral("complete"), click(QMessageBox::Cancel));
        shown.window->commands()->markCompleteAction()->trigger();
        QVERIFY(answerer.answered);
    }
    QCOMPARE(shown.recorder().status(), QuestionnaireResponse::Status::InProgress);
    {
        DialogAnswerer answerer(QStringLiteral("complete"), clickText(u"Mark as Complete"_qs));
        shown.window->commands()->markCompleteAction()->trigger();
        QVERIFY(answerer.answered);
    }
    QCOMPARE(shown.recorder().status(), QuestionnaireResponse::Status::Completed);
    QVERIFY2(shown.line()->description().contains(u"completed"_qs),
             qPrintable(shown.line()->description()));
    shown.question(1)->chooseAnswer(1);
    QCOMPARE(shown.recorder().status(), QuestionnaireResponse::Status::Amended);

    // All answered: no question asked.
    shown.window->answers()->recorder().clear();
    for (int i = 0; i < 4; ++i)
        shown.question(i)->chooseAnswer(0);
    DialogAnswerer none(QStringLiteral("none"), [](QWidget &) {});
    shown.window->commands()->markCompleteAction()->trigger();
    QCOMPARE(none.unexpected, QStringList());
    QCOMPARE(shown.recorder().status(), QuestionnaireResponse::Status::Completed);
    shown.recorder().clear();
}

void TestWindowAnswers::draftIsOfferedAtTheNextStart_data() {
    QTest::addColumn<QString>("choice");
    QTest::newRow("restore") << "Restore";
    QTest::newRow("later") << "Later";
    QTest::newRow("discard") << "Discard";
}

// A window that ends without saving leaves its draft; the next start offers it: Restore loads
// the section and chooses its answers (still not saved), Later keeps it, Discard removes it.
void TestWindowAnswers::draftIsOfferedAtTheNextStart() {
    QFETCH(QString, choice);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString saved = dir.filePath("r.response.json");
    {
        LoadedWindow first;
        first.question(1)->chooseAnswer(2);
        first.recorder().saveTo(saved);
        first.question(3)->chooseAnswer(0);
        // Ended without closing, as by a crash after the draft was written.
        first.recorder().flushDraft();
    }
    QVERIFY(ResponseRecorder::unsavedDraft());

    LoadedWindow next(false);
    {
        DialogAnswerer answerer(QStringLiteral("draft"), clickText(choice));
        next.window->offerDraftAtStart();
        QVERIFY(answerer.answered);
        QCOMPARE(answerer.unexpected, QStringList());
    }
    if (choice == u"Restore") {
        QVERIFY(next.window->questionList());
        QCOMPARE(next.shownAnswers(), (QList<int>{-1, 2, -1, 0}));
        QVERIFY(next.recorder().isModified());
        QVERIFY(next.line()->description().startsWith(u"2 of 4 answered, not saved · "_qs));
        // Saved again to the file it was saved to before, not to a second one.
        QCOMPARE(next.recorder().filePath(), saved);
        QVERIFY(next.window->answers()->save());
        QCOMPARE(readQuestionnaireResponse(fileContents(saved)).items.size(), 2);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"r.response.json"});
        next.recorder().clear();
    } else {
        QVERIFY(!next.window->questionList());
        QCOMPARE(bool(ResponseRecorder::unsavedDraft()), choice == u"Later");
    }
}

// Reading the section again (other roles) keeps the answers and their saved state.
void TestWindowAnswers::answersSurviveTheSectionReadAgain() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoadedWindow shown;
    shown.question(0)->chooseAnswer(3);
    shown.question(2)->chooseAnswer(1);
    shown.recorder().saveTo(dir.filePath("r.response.json"));
    const QDateTime authored = shown.recorder().response().authored;
    shown.window->chooseRoles(TQroleSet{qrNone, qrWitness});
    QCOMPARE(shown.shownAnswers(), (QList<int>{3, -1, 1, -1}));
    QCOMPARE(shown.recorder().answers(), (QList<int>{3, -1, 1, -1}));
    QVERIFY(!shown.recorder().isModified());
    QCOMPARE(shown.recorder().response().authored, authored);
    // A click on the new views is recorded.
    shown.question(1)->chooseAnswer(0);
    QCOMPARE(shown.recorder().answers(), (QList<int>{3, 0, 1, -1}));
    shown.recorder().clear();
}

// A section of a thousand questions builds the views in sight only: answers chosen on entries
// never built are recorded, kept across a reading again, and shown when their views are built.
void TestWindowAnswers::aLongSectionIsAnsweredWithoutBuildingEveryView() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoadedWindow shown(false);
    SectionChoice choice;
    choice.questions = SectionChoice::Questions::Listed;
    choice.title = QStringLiteral("A thousand");
    const QList<qint32> bankIds = QuestionBank::instance().questionIds();
    while (choice.ids.size() < 1000)
        choice.ids.append(bankIds[choice.ids.size() % bankIds.size()]);
    shown.window->setSectionChoice(choice);
    shown.window->btnLoadQuestionsClick();
    TQlist &section = *shown.window->questionList();
    QCOMPARE(section.itemCount(), 1000);
    QVERIFY(section.buildsInSight());
    int far = 900;
    while (section.question(far).type != qtRadio || section.question(far).answers.size() < 2)
        ++far;
    QVERIFY(!section.builtItem(far));
    section.chooseAnswer(far, 1);
    QVERIFY(!section.builtItem(far));
    QCOMPARE(shown.recorder().answer(far), 1);
    QVERIFY2(shown.status().startsWith(u"1 of "_qs), qPrintable(shown.status()));
    shown.recorder().saveTo(dir.filePath("long.response.json"));
    // The reader is at entry 700, whose height, like those above it, the section read again
    // only estimates at first: the reader stays at that entry.
    section.ensureItemAreaVisible(700);
    const int top = section.indexAt(section.verticalScrollBar()->value());
    QVERIFY(top >= 690 && top <= 700);

    shown.window->chooseRoles(TQroleSet{qrNone, qrWitness});
    TQlist &again = *shown.window->questionList();
    QVERIFY(&again != &section);
    QCOMPARE(again.indexAt(again.verticalScrollBar()->value()), top);
    QCOMPARE(again.chosenAnswer(far), 1);
    QCOMPARE(shown.recorder().answer(far), 1);
    QVERIFY(!shown.recorder().isModified());
    QVERIFY(again.builtItemCount() < 50);

    // Answers the recorder replaces (here: cleared) reach entries never built.
    shown.recorder().clear();
    QVERIFY(!again.builtItem(far));
    QCOMPARE(again.chosenAnswer(far), -1);
    again.chooseAnswer(far, 1);
    QVERIFY(again.builtItemCount() < 50);
    again.ensureItemAreaVisible(far);
    QVERIFY(again.builtItem(far));
    QCOMPARE(again.builtItem(far)->chosenAnswer(), 1);
    // A click on the view built is recorded like any other.
    again.builtItem(far)->chooseAnswer(0);
    QCOMPARE(shown.recorder().answer(far), 0);
    shown.recorder().clear();
}

// A database that stores no questionnaire URL is answered under one made from its location; the
// status line says so once there are answers.
void TestWindowAnswers::aSourceWithoutQuestionnaireUrlGetsOneMadeForIt() {
    Fixtures::DatabaseFixture fixture(QStringLiteral("sqlite"));
    Fixtures::writeSmallQuestionDatabase(fixture.sqlitePath());
    const auto connection = DatabaseConnection::open(fixture.url());
    LoadedWindow shown(false);
    shown.window->setConnection(connection.get());
    SectionChoice choice;
    choice.questions = SectionChoice::Questions::Listed;
    choice.ids = {500};
    shown.window->setSectionChoice(choice);
    shown.window->btnLoadQuestionsClick();
    QVERIFY(!shown.line()->description().contains(u"made from the source"_qs));
    shown.question(0)->chooseAnswer(1);
    QVERIFY2(shown.line()->description().startsWith(
                 u"1 of 1 answered, not saved (questionnaire URL made from the source) · "_qs),
             qPrintable(shown.line()->description()));
    const QuestionnaireResponse response = shown.recorder().response();
    QVERIFY2(
        response.questionnaire.url.startsWith(u"https://brivane.org/fhir/Questionnaire/source-"_qs),
        qPrintable(response.questionnaire.url));
    QCOMPARE(response.questionnaire.version, QString());
    shown.recorder().clear();
    shown.window.reset();
}

// Answers chosen and saved in one window are chosen again in the next one started with them
// (what --answers does), folds as built, nothing to save.
void TestWindowAnswers::savedAnswersComeBackAtTheNextStart() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("visit.response.json");
    QList<int> chosen;
    {
        LoadedWindow first;
        first.question(0)->chooseAnswer(3);
        first.question(1)->chooseAnswer(1);
        first.question(3)->chooseAnswer(2);
        chosen = first.shownAnswers();
        first.recorder().markComplete();
        first.recorder().saveTo(path);
        first.window->close();
    }
    LoadedWindow next(false);
    next.window->openAnswersAtStart(path);
    QCOMPARE(next.shownAnswers(), chosen);
    QCOMPARE(next.recorder().answers(), chosen);
    QCOMPARE(next.recorder().status(), QuestionnaireResponse::Status::Completed);
    QVERIFY(!next.recorder().isModified());
    QCOMPARE(next.recorder().filePath(), path);
    QVERIFY2(next.line()->description().startsWith(u"3 of 4 answered, completed, saved · "_qs),
             qPrintable(next.line()->description()));
}

// The first send creates the response on the server, the next one updates the same resource; the
// saved file keeps the id; the token goes as a header to this computer's server and nowhere else.
void TestWindowAnswers::sentTwiceUpdatesTheSameResource() {
    const QByteArray token = "t0ken-for-the-test";
    qputenv("BRIVANE_FHIR_TOKEN", token);
    FhirTestServer server;
    server.setHandler([](const FhirTestServer::Request &request) {
        return request.method == "POST"
                   ? FhirTestServer::json(
                         201, R"({"resourceType": "QuestionnaireResponse", "id": "qr-1"})")
                   : FhirTestServer::json(200, request.body);
    });
    QVERIFY(server.start());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("visit.response.json");
    LoadedWindow shown;
    qunsetenv("BRIVANE_FHIR_TOKEN");
    shown.question(0)->chooseAnswer(1);
    shown.recorder().saveTo(path);

    const QString base = server.url(QStringLiteral("/fhir")).toString();
    QSignalSpy finished(shown.window->answers(), &WindowAnswers::sendFinished);
    {
        DialogAnswerer answerer(QStringLiteral("server"), [&base](QWidget &widget) {
            auto &dialog = static_cast<QInputDialog &>(widget);
            dialog.setTextValue(base + u"/"_qs);
            dialog.accept();
        });
        shown.window->commands()->sendAnswersAction()->trigger();
        QVERIFY(answerer.answered);
    }
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.last().at(0).toBool(), true);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests()[0].method, QByteArray("POST"));
    QCOMPARE(server.requests()[0].target, QByteArray("/fhir/QuestionnaireResponse"));
    QCOMPARE(server.requests()[0].headers.value("authorization"), "Bearer " + token);
    const QJsonObject posted = QJsonDocument::fromJson(server.requests()[0].body).object();
    QVERIFY(!posted.contains("id"));
    QVERIFY(!posted.contains("extension"));
    QCOMPARE(posted["item"].toArray().size(), 1);
    QVERIFY2(shown.line()->description().startsWith(u"1 of 4 answered, saved, sent "_qs),
             qPrintable(shown.line()->description()));
    // The saved file names the resource on the server, and stays the owner's.
    const QuestionnaireResponse saved = readQuestionnaireResponse(fileContents(path));
    QCOMPARE(saved.sent.server, base);
    QCOMPARE(saved.sent.id, u"qr-1"_qs);
    QCOMPARE(fileMode(path), mode_t(0600));

    // Changed: not on the server as it stands; sent again without asking where.
    shown.question(1)->chooseAnswer(0);
    QVERIFY2(shown.line()->description().startsWith(u"2 of 4 answered, not saved, not sent · "_qs),
             qPrintable(shown.line()->description()));
    {
        DialogAnswerer none(QStringLiteral("none"), [](QWidget &) {});
        shown.window->commands()->sendAnswersAction()->trigger();
        QVERIFY(finished.wait(20000));
        QCOMPARE(none.unexpected, QStringList());
    }
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.requests()[1].method, QByteArray("PUT"));
    QCOMPARE(server.requests()[1].target, QByteArray("/fhir/QuestionnaireResponse/qr-1"));
    const QJsonObject put = QJsonDocument::fromJson(server.requests()[1].body).object();
    QCOMPARE(put["id"].toString(), "qr-1");
    QVERIFY(!put.contains("extension")); // where it was sent before is the file's note only
    QCOMPARE(put["item"].toArray().size(), 2);
    QVERIFY(shown.recorder().isSentAsIs());
    // The server is remembered; the token is not, anywhere.
    QSettings settings;
    settings.sync();
    QVERIFY(QFile::exists(settings.fileName()));
    QVERIFY(fileContents(settings.fileName()).contains("127.0.0.1"));
    shown.recorder().flushDraft();
    for (const QString &text : {shown.line()->text(), shown.line()->description(),
                                shown.window->windowTitle(), QString::fromUtf8(fileContents(path)),
                                QString::fromUtf8(fileContents(settings.fileName())),
                                QString::fromUtf8(fileContents(ResponseRecorder::draftPath()))})
        QVERIFY(!text.contains(QString::fromLatin1(token)));
    shown.recorder().clear();
}

// A server that refuses the answers: its reason on the status line, the answers marked not sent
// and kept in the draft.
void TestWindowAnswers::answersTheServerRefusesStayUnsent() {
    FhirTestServer server;
    server.setHandler([](const FhirTestServer::Request &) {
        return FhirTestServer::json(
            422, R"({"resourceType": "OperationOutcome", "issue": [{"severity": "error",)"
                 R"( "code": "invalid", "diagnostics": "Answer 13 is not allowed here"}]})");
    });
    QVERIFY(server.start());
    LoadedWindow shown;
    shown.question(0)->chooseAnswer(2);
    QSignalSpy finished(shown.window->answers(), &WindowAnswers::sendFinished);
    shown.window->answers()->send(server.url(QStringLiteral("/fhir")));
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.last().at(0).toBool(), false);
    QVERIFY2(shown.line()->text().contains(u"Answer 13 is not allowed here"_qs),
             qPrintable(shown.line()->text()));
    QVERIFY(shown.line()->showsError());
    QVERIFY(shown.recorder().sent().isEmpty());
    QVERIFY2(shown.line()->description().startsWith(u"1 of 4 answered, not saved, not sent · "_qs),
             qPrintable(shown.line()->description()));
    shown.recorder().flushDraft();
    QVERIFY(ResponseRecorder::unsavedDraft());
    shown.recorder().clear();
}

BRIVANE_TEST_MAIN(TestWindowAnswers)
#include "tst_windowanswers.moc"
