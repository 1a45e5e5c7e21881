/*
 * Checks that a draft-writing child process killed with SIGKILL leaves a whole, owner-only draft
 * that a fresh window restores. Each data row lets the child write a set number of drafts, reading
 * its output lines as a running count, then kills it. The test checks the file and folder modes,
 * opens a window with a timer armed to click Restore on the draft dialog, and compares the
 * restored response with the draft on disk. Clearing the recorder must then delete the draft file.
 */
#include "apptest.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "responserecorder.h"
#include "testfiles.h"
#include "tfbrivane.h"
#include "windowanswers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <sys/stat.h>

namespace {

// Clicks "Restore" on the draft offer as soon as it is up.
void restoreWhenOffered(QObject *context, bool *offered) {
    // Parented to the context, so the timer dies with the window if the dialog never shows.
    auto *timer = new QTimer(context);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, offered] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Only the modal box tagged "draft" is answered; any other dialog is left alone.
        if (!box || box->property(WindowAnswers::kDialogProperty).toString() != u"draft")
            return;
        for (QAbstractButton *button : box->buttons())
            if (button->text() == u"Restore") {
                *offered = true;
                // Deleting the timer stops it from firing again once the dialog is answered.
                timer->deleteLater();
                button->click();
            }
    });
    timer->start();
}

} // namespace

class TestDraftKill : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedWhileWritingLeavesADraftThatRestores_data();
    void killedWhileWritingLeavesADraftThatRestores();
};

void TestDraftKill::initTestCase() {
    // The writer's data folder.
    QCoreApplication::setApplicationName(QStringLiteral("brivane-draft-test"));
}

void TestDraftKill::killedWhileWritingLeavesADraftThatRestores_data() {
    QTest::addColumn<int>("drafts"); // how many drafts the writer wrote before the kill
    for (int drafts : {1, 7, 40, 200, 1000})
        QTest::addRow("after %d drafts", drafts) << drafts;
}

// A process killed at any moment while it writes drafts leaves a whole draft, readable by its
// owner only, which the next start restores onto the section.
void TestDraftKill::killedWhileWritingLeavesADraftThatRestores() {
    QFETCH(int, drafts);
    // Starting with no draft means a leftover file cannot make the checks pass.
    ResponseRecorder::discardDraft();
    QProcess writer;
    writer.setProgram(QStringLiteral(BRIVANE_DRAFT_WRITER));
    writer.start();
    QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
    int written = 0;
    // Each output line is the writer's latest count, so the last line read wins; a 30-second
    // silence fails the row.
    while (written < drafts) {
        if (!writer.canReadLine())
            QVERIFY(writer.waitForReadyRead(30000));
        while (writer.canReadLine())
            written = writer.readLine().trimmed().toInt();
    }
    writer.kill(); // SIGKILL: no handler, no flush
    QVERIFY(writer.waitForFinished());

    const QString draft = ResponseRecorder::draftPath();
    // Owner-only access: 0600 on the file and 0700 on its folder.
    QCOMPARE(fileMode(draft), mode_t(0600));
    QCOMPARE(fileMode(QFileInfo(draft).absolutePath()), mode_t(0700));
    const std::optional<QuestionnaireResponse> left = ResponseRecorder::unsavedDraft();
    QVERIFY2(left, "the draft left by the kill cannot be read");
    QVERIFY(!left->items.isEmpty());

    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bool offered = false;
    restoreWhenOffered(&window, &offered);
    // The timer must be running before this call shows the draft offer.
    window.offerDraftAtStart();
    QVERIFY(offered);
    ResponseRecorder &recorder = window.answers()->recorder();
    QuestionnaireResponse restored = recorder.response();
    QCOMPARE(restored.items, left->items);
    QCOMPARE(restored.subject, left->subject);
    for (int i = 0; i < window.questionList()->itemCount(); ++i)
        QCOMPARE(window.questionList()->item(i)->chosenAnswer(), recorder.answer(i));
    // Clearing removes the draft, so the next row also starts without one.
    recorder.clear();
    QVERIFY(!QFile::exists(draft));
}

BRIVANE_TEST_MAIN(TestDraftKill)
#include "tst_draftkill.moc"
