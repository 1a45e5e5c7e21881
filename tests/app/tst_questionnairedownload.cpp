// A questionnaire read from a FHIR server into the window: the window goes on meanwhile, the
// section changes only when all of it has been read, and a cancel or a failure leaves it as it
// was with the reason on the status line.
#include "apptest.h"
#include "fhirtestserver.h"
#include "findbar.h"
#include "launcher.h"
#include "opendatabasedialog.h"
#include "questionlistview.h"
#include "questionnairedownload.h"
#include "questionsource.h"
#include "statusline.h"
#include "tfbrivane.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Builds the compact body of a FHIR OperationOutcome with one error issue, code not-found, whose
// diagnostics is the given text; served with status 404, it lets the failure case check that the
// status line carries the server's own words after the status code.
QByteArray outcome(const QString &text) {
    return QJsonDocument(QJsonObject{{"resourceType", "OperationOutcome"},
                                     {"issue", QJsonArray{QJsonObject{{"severity", "error"},
                                                                      {"code", "not-found"},
                                                                      {"diagnostics", text}}}}})
        .toJson(QJsonDocument::Compact);
}

// A shown window with the bank's section loaded, every question of a source chosen.
struct LoadedWindow {
    TfBrivane window;

    // Choosing every question before the load makes the window start from the bank's full section,
    // a source of kind Bank that each case expects a download either to replace or to leave in
    // place.
    LoadedWindow() {
        SectionChoice all;
        all.questions = SectionChoice::Questions::All;
        window.setSectionChoice(all);
        window.show();
        window.btnLoadQuestionsClick();
    }
    // Goes through whatever question list the window holds now, so after a download swaps the list
    // it reports the new list's source.
    QuestionSource &source() const { return window.questionList()->source(); }
    // The status line is reached as a StatusLine for its text, its command action and button, and
    // its error state.
    StatusLine &line() const { return *qobject_cast<StatusLine *>(window.statusLine()); }
};

} // namespace

// Each slot gets a fresh FHIR test server from init, so the request count a case reads covers only
// that case.
class TestQuestionnaireDownload : public QObject {
    Q_OBJECT

private slots:
    void init();
    void readsWhileTheWindowGoesOn();
    void cancelLeavesTheSection_data();
    void cancelLeavesTheSection();
    void failureLeavesTheSectionAndSaysWhy_data();
    void failureLeavesTheSectionAndSaysWhy();
    void openDialogTakesAServersAddress();
    void theWindowOpensBeforeTheQuestionnaireArrives();

private:
    // Prefixes a path with the running server's address; it depends on init having started
    // m_server.
    QString url(const char *path) const {
        return m_server->url(QString::fromLatin1(path)).toString();
    }

    std::unique_ptr<FhirTestServer> m_server;
    // The test questionnaire's bytes, read in init and served for the attack-follow-up id.
    QByteArray m_questionnaire;
    // Read by the handler on each request rather than when it is set, so a case can change it
    // between two requests to the same server.
    int m_delayMs = 0;
};

// Runs before each case and each data row: it rereads the questionnaire, resets the delay to zero,
// starts a new server and installs the handler that picks an answer by request target.
void TestQuestionnaireDownload::init() {
    QFile file(QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/form-builder-questionnaire.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_questionnaire = file.readAll();
    m_delayMs = 0;
    m_server = std::make_unique<FhirTestServer>();
    QVERIFY(m_server->start());
    // Four outcomes: the test questionnaire with 200; for "never" a silent answer, so the download
    // stays running until cancelled; for "broken" a Questionnaire whose display item carries
    // rendering markup that loads an image from elsewhere; any other target a 404 with an
    // OperationOutcome.
    m_server->setHandler([this](const FhirTestServer::Request &request) {
        FhirTestServer::Answer answer;
        if (request.target == "/fhir/Questionnaire/attack-follow-up")
            answer = FhirTestServer::json(200, m_questionnaire);
        else if (request.target == "/fhir/Questionnaire/never")
            answer.silent = true;
        else if (request.target == "/fhir/Questionnaire/broken")
            answer = FhirTestServer::json(
                200,
                R"({"resourceType": "Questionnaire", "item": [{"linkId": "a", "type": "display",
                "_text": {"extension": [{"url": "http://hl7.org/fhir/StructureDefinition/rendering-xhtml",
                "valueString": "<img src='http://127.0.0.1:9/x.png'>"}]}}]})");
        else
            answer = FhirTestServer::json(404, outcome(u"No Questionnaire with that id"_s));
        // The delay applies to every answer, the error ones included.
        answer.delayMs = m_delayMs;
        return answer;
    });
}

void TestQuestionnaireDownload::readsWhileTheWindowGoesOn() {
    LoadedWindow loaded;
    QCOMPARE(loaded.source().kind(), QuestionSource::Kind::Bank);
    // The spy exists before the source is opened, so a quick loaded signal cannot be missed.
    QSignalSpy read(loaded.window.questionnaireDownload(), &QuestionnaireDownload::loaded);
    // 400 ms holds the answer back well past the 20 ms tick below, so the tick fires while the
    // request is still open.
    m_delayMs = 400;
    const QString address = url("/fhir/Questionnaire/attack-follow-up");
    loaded.window.openSource(address);
    // The status line names only the host, and while reading its command is the download's cancel
    // action.
    QVERIFY2(loaded.line().text().startsWith(u"Reading the questionnaire from 127.0.0.1…"_s),
             qPrintable(loaded.line().text()));
    QCOMPARE(loaded.line().command(), loaded.window.questionnaireDownload()->cancelAction());

    // The event loop runs while the server holds its answer back.
    QTimer tick;
    // A single-shot timer firing at all shows the event loop turning during the request; the
    // section must still be the bank's, since it changes only once everything has been read.
    tick.setSingleShot(true);
    QSignalSpy ticked(&tick, &QTimer::timeout);
    tick.start(20);
    QVERIFY(ticked.wait(5000));
    QCOMPARE(read.count(), 0);
    QCOMPARE(loaded.source().kind(), QuestionSource::Kind::Bank);

    QVERIFY(read.wait(10'000));
    // Once loaded, the source is the questionnaire at exactly the address asked for, with
    // questions in the list, the cancel command gone and the address among the recent sources.
    QCOMPARE(loaded.source().kind(), QuestionSource::Kind::Questionnaire);
    QCOMPARE(loaded.source().location(), address);
    QVERIFY(loaded.window.questionList()->questionCount() > 0);
    QVERIFY(loaded.line().command() != loaded.window.questionnaireDownload()->cancelAction());
    QVERIFY(TfBrivane::recentSources().contains(address));

    // Reload reads it from the server again, the window going on meanwhile.
    m_delayMs = 0;
    // With a questionnaire as the source, reload goes back to the server: one request for the open
    // plus one for the reload makes two.
    loaded.window.reloadSection();
    QVERIFY(read.wait(10'000));
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(loaded.source().location(), address);
}

void TestQuestionnaireDownload::cancelLeavesTheSection_data() {
    QTest::addColumn<bool>("escape");
    QTest::addColumn<bool>("findBarOpen"); // Escape closes it first, then cancels
    // Three rows: Escape with nothing else open, Escape with the find bar open, and the status
    // line's Cancel button.
    QTest::addRow("Escape") << true << false;
    QTest::addRow("Escape, the find bar open") << true << true;
    QTest::addRow("the status line's Cancel") << false << false;
}

void TestQuestionnaireDownload::cancelLeavesTheSection() {
    QFETCH(bool, escape);
    QFETCH(bool, findBarOpen);
    LoadedWindow loaded;
    // The list's address is kept to show that after a cancel the window holds the very same list,
    // not a rebuilt one.
    const TQlist *section = loaded.window.questionList();
    QSignalSpy cancelled(loaded.window.questionnaireDownload(), &QuestionnaireDownload::cancelled);
    // Waiting until the server has the request makes the cancel act on a download in flight rather
    // than on one not yet sent.
    QSignalSpy received(m_server.get(), &FhirTestServer::requestReceived);
    loaded.window.openSource(url("/fhir/Questionnaire/never"));
    QVERIFY(received.wait(10'000));
    if (escape) {
        // Key clicks go to the focused widget, so the window is made active first.
        loaded.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&loaded.window));
        if (findBarOpen) {
            loaded.window.openFindBar();
            QVERIFY(loaded.window.findBar()->isVisible());
            // This first Escape only closes the find bar; the download must still be running
            // afterwards.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(!loaded.window.findBar()->isVisible());
            QVERIFY(loaded.window.questionnaireDownload()->isRunning());
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
        // While the download runs, the status line shows its command as a button labelled Cancel.
        QToolButton *button = loaded.line().commandButton();
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->text(), u"Cancel"_s);
        button->click();
    }
    QVERIFY(cancelled.wait(5000));
    // The cancel leaves the same list and the bank source, says so on the status line, stops the
    // download and disables its cancel action.
    QCOMPARE(loaded.window.questionList(), section);
    QCOMPARE(loaded.source().kind(), QuestionSource::Kind::Bank);
    QVERIFY2(loaded.line().text().contains(u"cancelled"_s), qPrintable(loaded.line().text()));
    QVERIFY(!loaded.window.questionnaireDownload()->isRunning());
    QVERIFY(!loaded.window.questionnaireDownload()->cancelAction()->isEnabled());
}

void TestQuestionnaireDownload::failureLeavesTheSectionAndSaysWhy_data() {
    // Two rows: a 404 whose OperationOutcome diagnostics follow the status code in the message,
    // and a questionnaire refused because its markup would load something, in the words the file
    // import uses.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::addRow("not found") << u"/fhir/Questionnaire/gone"_s
                               << u"HTTP status 404: No Questionnaire with that id"_s;
    QTest::addRow("no questionnaire Brivane reads")
        << u"/fhir/Questionnaire/broken"_s << u"would load something"_s;
}

void TestQuestionnaireDownload::failureLeavesTheSectionAndSaysWhy() {
    QFETCH(QString, path);
    QFETCH(QString, reason);
    LoadedWindow loaded;
    const TQlist *section = loaded.window.questionList();
    QSignalSpy failed(loaded.window.questionnaireDownload(), &QuestionnaireDownload::failed);
    // The path is a QString here, so the server's url is called directly rather than through the
    // helper that takes a C string.
    loaded.window.openSource(m_server->url(path).toString());
    QVERIFY(failed.wait(10'000));
    QCOMPARE(loaded.window.questionList(), section);
    QCOMPARE(loaded.source().kind(), QuestionSource::Kind::Bank);
    // The status line shows an error that gives the reason and says the section is shown as it
    // was.
    QVERIFY(loaded.line().showsError());
    QVERIFY2(loaded.line().text().contains(reason), qPrintable(loaded.line().text()));
    QVERIFY2(loaded.line().text().contains(u"shown as it was"_s), qPrintable(loaded.line().text()));
    // Reload stays with the source shown: nothing is asked of the server again.
    loaded.window.reloadSection();
    QCOMPARE(m_server->requests().size(), 1);
}

void TestQuestionnaireDownload::openDialogTakesAServersAddress() {
    // The dialog's first combo box is its source field; an address typed there, https or http with
    // a port, comes back unchanged from url.
    OpenDatabaseDialog dialog({});
    auto *source = dialog.findChild<QComboBox *>();
    QVERIFY(source);
    for (const QString &address : {u"https://fhir.example.org/r4/Questionnaire/pain"_s,
                                   u"http://127.0.0.1:8080/fhir/Questionnaire/x"_s}) {
        source->setCurrentText(address);
        QCOMPARE(dialog.url(), address);
    }
}

// Started with a server's address, the window is up before the server answers, and the
// questionnaire it then reads is the source of the section loaded at the start.
void TestQuestionnaireDownload::theWindowOpensBeforeTheQuestionnaireArrives() {
    // 300 ms gives the queued check below time to run before the server answers.
    m_delayMs = 300;
    LaunchOptions options;
    options.questionnaireUrl = m_server->url(u"/fhir/Questionnaire/attack-follow-up"_s);
    options.section.questions = SectionChoice::Questions::All;
    bool upBeforeTheAnswer = false;
    QString sourceAfter;
    // Queued on the application, the lambda runs only once runSection has entered its event loop,
    // by which point the window should be shown.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            TfBrivane *window = nullptr;
            // Takes the last top-level TfBrivane found; with none, exit code 99 makes runSection's
            // result fail the comparison with 0.
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *found = qobject_cast<TfBrivane *>(widget))
                    window = found;
            if (!window) {
                QApplication::exit(99);
                return;
            }
            // True only if, at that moment, the window is visible, the download is running and the
            // server has received no request yet.
            upBeforeTheAnswer = window->isVisible() &&
                                window->questionnaireDownload()->isRunning() &&
                                m_server->requests().isEmpty();
            connect(window->questionnaireDownload(), &QuestionnaireDownload::loaded, window,
                    [&, window] {
                        // Loading the section again after the questionnaire arrives should take it
                        // from the new source; its location is recorded, and closing the window
                        // ends runSection.
                        window->btnLoadQuestionsClick();
                        sourceAfter = window->questionList()->source().location();
                        window->close();
                    });
            // A failure also closes the window so the run ends; sourceAfter then stays empty and
            // the final comparison fails.
            connect(window->questionnaireDownload(), &QuestionnaireDownload::failed, window,
                    [window] { window->close(); });
        },
        Qt::QueuedConnection);
    QCOMPARE(runSection(options), 0);
    QVERIFY(upBeforeTheAnswer);
    QCOMPARE(sourceAfter, options.questionnaireUrl.toString());
}

BRIVANE_TEST_MAIN(TestQuestionnaireDownload)
#include "tst_questionnairedownload.moc"
