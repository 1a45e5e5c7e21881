/*
 * Checks that runSection, given LaunchOptions, opens the main window, returns the program's exit
 * status and ends cleanly. Each case queues a lambda on the application object before calling
 * runSection, so the lambda runs only once runSection's event loop is going. It finds the visible
 * TfBrivane window through mainWindow, acts on it and closes it. Exit status 99 from a lambda
 * marks that no window was found.
 */
#include "apptest.h"

#include "launcher.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "tfbrivane.h"

#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Returns the first visible top-level TfBrivane, or null; close() hides a window, so a null result
// after runSection returns shows the window has gone.
TfBrivane *mainWindow() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<TfBrivane *>(w); window && window->isVisible())
            return window;
    }
    return nullptr;
}

} // namespace

class TestLauncher : public QObject {
    Q_OBJECT
private slots:
    void closingTheWindowEndsTheProgram_data();
    void closingTheWindowEndsTheProgram();
    void optionsReachTheWindow();
    void databaseThatDoesNotOpenIsShownAndEndsTheProgram();
    void printingLeavesTheProgramRunning();
};

void TestLauncher::closingTheWindowEndsTheProgram_data() {
    QTest::addColumn<bool>("load");
    // The window is closed once without touching it and once after the load button has been
    // clicked.
    QTest::addRow("before loading") << false;
    QTest::addRow("after loading") << true;
}

void TestLauncher::closingTheWindowEndsTheProgram() {
    QFETCH(bool, load);
    bool sawWindow = false;
    // Runs once the event loop is going, as the user's clicks would.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            TfBrivane *window = mainWindow();
            sawWindow = window != nullptr;
            if (!window) {
                QApplication::exit(99);
                return;
            }
            if (load)
                window->findChild<QPushButton *>("btnLoadQuestions")->click();
            window->close();
        },
        Qt::QueuedConnection);
    // A missing window ends the loop with 99, so the status check and sawWindow both fail, telling
    // that case apart from a wrong exit status.
    QCOMPARE(runSection(LaunchOptions{}), 0);
    QVERIFY(sawWindow);
    QCOMPARE(mainWindow(), nullptr);
}

void TestLauncher::optionsReachTheWindow() {
    LaunchOptions options;
    options.roleSet = TQroleSet{qrMedical};
    int itemCount = -1;
    TQroleSet itemRoles;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            TfBrivane *window = mainWindow();
            if (!window) {
                QApplication::exit(99);
                return;
            }
            window->btnLoadQuestionsClick();
            itemCount = window->questionList()->itemCount();
            itemRoles = window->questionList()->item(0)->question().RoleSet;
            window->close();
        },
        Qt::QueuedConnection);
    QCOMPARE(runSection(options), 0);
    // With roleSet set to qrMedical alone, the loaded list holds four items and the first carries
    // exactly that role set, so the options passed to runSection reached the window.
    QCOMPARE(itemCount, 4);
    QCOMPARE(itemRoles, TQroleSet{qrMedical});
}

void TestLauncher::databaseThatDoesNotOpenIsShownAndEndsTheProgram() {
    QTemporaryDir dir;
    LaunchOptions options;
    options.databaseUrl = QStringLiteral("sqlite:") + dir.filePath("missing.db");
    InterceptedErrors errors;
    // No window may open and no event loop may run: the program ends with status 1.
    QCOMPARE(runSection(options), 1);
    // Exactly one error message is collected, and it names the file that could not be opened.
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages[0].contains("missing.db"), qPrintable(errors.messages[0]));
    QCOMPARE(mainWindow(), nullptr);
}

void TestLauncher::printingLeavesTheProgramRunning() {
    // The printout is drawn from a window that never appears; when it goes, the program must not
    // take that for its last window closing.
    QTemporaryDir dir;
    bool printed = false;
    bool runningAfterPrinting = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            TfBrivane *window = mainWindow();
            if (!window) {
                QApplication::exit(99);
                return;
            }
            window->btnLoadQuestionsClick();
            QPrinter printer;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir.filePath("printed.pdf"));
            window->printSection(printer);
            printed = true;
            // Queued again so it runs on a later turn of the event loop; if the printout's window
            // going away had ended the program, runSection would return first and
            // runningAfterPrinting would stay false.
            QMetaObject::invokeMethod(
                qApp,
                [&, window] {
                    runningAfterPrinting = true;
                    window->close();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    QCOMPARE(runSection(LaunchOptions{}), 0);
    QVERIFY(printed);
    QVERIFY(runningAfterPrinting);
    // A non-empty PDF shows that printSection drew into the file printer.
    QVERIFY(QFileInfo(dir.filePath("printed.pdf")).size() > 0);
}

BRIVANE_TEST_MAIN(TestLauncher)
#include "tst_launcher.moc"
