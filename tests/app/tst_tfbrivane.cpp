/*
 * Drives the main window TfBrivane through QtTest, from its designed layout and buttons through
 * Load Questions, which builds one TQlist section from either the compiled-in bank or a
 * DatabaseConnection. Failures are collected through InterceptedErrors, so a message box never
 * blocks the test. The other tests cover printing, exporting in several formats, the status line
 * text, role changes, and sections that follow an SQLite or questionnaire file at its path.
 * Helpers in the anonymous namespace find buttons and sections, read PDF text through the external
 * pdftotext program and set up SQLite fixtures. Tests that store reader choices rely on
 * initTestCase putting settings in test mode, and they clear them around their work.
 */
#include "apptest.h"

#include "answerlistview.h"
#include "databaseconnection.h"
#include "databasefixture.h"
#include "databasesource.h"
#include "errors.h"
#include "fileidentity.h"
#include "questionbank.h"
#include "questiondbimport.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "recordingsource.h"
#include "sectionexport.h"
#include "sectionpages.h"
#include "sectionsearch.h"
#include "sqlitefiles.h"
#include "statusline.h"
#include "tfbrivane.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

QPushButton *button(const TfBrivane &window, const char *name) {
    // Looks the button up by objectName. A missing name aborts the whole run with qFatal instead
    // of returning null for a later crash.
    auto *found = window.findChild<QPushButton *>(QString::fromLatin1(name));
    if (!found)
        qFatal("the window has no button %s", name);
    return found;
}

// The section views that are direct children of the window.
QList<TQlist *> sectionsOf(const TfBrivane &window) {
    // Only widgets parented directly to the window count. After repeated loads this shows that a
    // single section remains.
    return window.findChildren<TQlist *>(QString(), Qt::FindDirectChildrenOnly);
}

// The text of a PDF, pages separated by form feeds.
QString pdfText(const QString &path) {
    QProcess pdftotext;
    // The "-" argument makes pdftotext write to standard output. A failure returns a string
    // starting "pdftotext failed: ", so a comparison fails and shows the tool's error.
    pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished() || pdftotext.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + pdftotext.readAllStandardError();
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// A connection to the SQLite fixture for a test row: "small" (questions 10 and 500, see
// writeSmallQuestionDatabase), "empty tables" (no questions), or none for "bank".
std::unique_ptr<DatabaseConnection> openRowDatabase(const QString &which,
                                                    Fixtures::DatabaseFixture &fixture) {
    // "bank" and any other name return nullptr, which leaves the window on the compiled-in bank.
    if (which == QLatin1String("small"))
        Fixtures::writeSmallQuestionDatabase(fixture.sqlitePath());
    else if (which == QLatin1String("empty tables"))
        fixture.run(Fixtures::questionTables());
    else
        return nullptr;
    return DatabaseConnection::open(fixture.url());
}

// The source a section over the connection reads: its database, or the compiled-in bank.
struct SectionSource {
    explicit SectionSource(DatabaseConnection *connection)
        : database(connection ? std::make_unique<DatabaseSource>(*connection) : nullptr) {}
    QuestionSource &get() const {
        return database ? static_cast<QuestionSource &>(*database) : QuestionBank::instance();
    }
    std::unique_ptr<DatabaseSource> database;
};

QStringList itemNames(const TQlist &section) {
    QStringList names;
    for (int i = 0; i < section.itemCount(); ++i)
        names << section.itemName(i);
    return names;
}

} // namespace

class TestTfBrivane : public QObject {
    Q_OBJECT
private slots:
    void initialState();
    void buttonsAsDesigned_data();
    void buttonsAsDesigned();
    void hiddenButtonsTakeNoFocusOrClicks();
    void loadQuestionsShowsTheSection();
    void keysPressTheFocusedLoadQuestions_data();
    void keysPressTheFocusedLoadQuestions();
    void sectionFollowsResizing();
    void errorInsideHandlerIsShownAndWindowGoesOn();
    void closingBeforeAndAfterLoading_data();
    void closingBeforeAndAfterLoading();
    void placedOnTheScreen();
    void printingGivesThePagesOfThePdfExport();
    void exportFromTheWindow_data();
    void exportFromTheWindow();
    void fhirExportAsksTheSectionsSource();
    void pngTallerThanLibpngTakesIsRefusedBeforeDrawing();
    void exportDialogGivesTheChosenEnding_data();
    void exportDialogGivesTheChosenEnding();
    void importedQuestionnaireShowsItsHelpAndAnswerTexts();
    void programIconIsBuiltIn();
    void initTestCase();
    void rolesControlRebuildsKeepingReaderState();
    void openingASource_data();
    void openingASource();
    void reloadKeepsTheReaderState();
    void fileChangeReloadsTheSection();
    void sectionFollowsTheFileAtItsPath_data();
    void sectionFollowsTheFileAtItsPath();
    void loadingAfterAReplaceReadsTheNewFile();
    void chosenAnswerStaysMarked();
    void statusLineSaysWhatIsShown_data();
    void statusLineSaysWhatIsShown();
    void printingBeforeLoadingSaysWhy();
    void chosenQuestionsFillTheSection_data();
    void chosenQuestionsFillTheSection();
    void anotherDatabasesQuestionsAreShown_data();
    void anotherDatabasesQuestionsAreShown();
    void chosenQuestionsNotFoundAreReported_data();
    void chosenQuestionsNotFoundAreReported();
    void questionnaireFileIsASource();
};

void TestTfBrivane::initialState() {
    TfBrivane window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Questionnaire • Quillmere (23 June 2022)"));
    QCOMPARE(window.size(), QSize(464, 879));
    QCOMPARE(window.size(), TfBrivane::kDesignedSize);
    QCOMPARE(window.pos(), TfBrivane::kDesignedPosition);
    QCOMPARE(window.font().family(), QStringLiteral("Segoe UI"));
    QCOMPARE(window.font().pixelSize(), 12);
    // Before any load there is no section and no item, the counter is 0 and printing is disabled.
    QCOMPARE(window.questionList(), nullptr);
    QCOMPARE(window.questionItem(), nullptr);
    QCOMPARE(window.questionCounter(), 0);
    QVERIFY(sectionsOf(window).isEmpty());
    QVERIFY(!window.printAction()->isEnabled());
    QCOMPARE(window.printAction()->shortcut(), QKeySequence(QKeySequence::Print));

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *top = window.findChild<QFrame *>(QStringLiteral("PanelTop"));
    QVERIFY(top);
    // The top bar is 57 pixels high across the full width. Sections are later placed from y 57
    // downwards.
    QCOMPARE(top->geometry(), QRect(0, 0, 464, 57));
    // Below the top bar the client area is empty.
    QCOMPARE(window.childAt(232, 400), nullptr);
}

void TestTfBrivane::buttonsAsDesigned_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("enabledAtStart");
    QTest::addColumn<bool>("enabledAfterLoading");

    // Both Add buttons are hidden. Add Qlist is enabled only before loading and Add Qitem only
    // after it. Load Questions is shown and enabled only until its first successful press.
    QTest::addRow("Add Qlist") << QByteArray("btnAddQlist") << "Add Qlist" << QRect(256, 17, 75, 25)
                               << false << true << false;
    QTest::addRow("Add Qitem") << QByteArray("btnAddQItem") << "Add Qitem" << QRect(361, 17, 75, 25)
                               << false << false << true;
    QTest::addRow("Load Questions") << QByteArray("btnLoadQuestions") << "Load Questions"
                                    << QRect(8, 17, 105, 25) << true << true << false;
}

void TestTfBrivane::buttonsAsDesigned() {
    QFETCH(QByteArray, name);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    QFETCH(bool, shown);
    QFETCH(bool, enabledAtStart);
    QFETCH(bool, enabledAfterLoading);

    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPushButton *b = button(window, name.constData());
    QCOMPARE(b->text(), caption);
    QCOMPARE(b->geometry(), geometry);
    QCOMPARE(b->parentWidget()->objectName(), QStringLiteral("PanelTop"));
    QCOMPARE(b->isVisible(), shown);
    QCOMPARE(b->isEnabled(), enabledAtStart);

    // Each row presses Load Questions, then checks how its own button's enabled state has flipped.
    QTest::mouseClick(button(window, "btnLoadQuestions"), Qt::LeftButton);
    QCOMPARE(b->isEnabled(), enabledAfterLoading);
    QCOMPARE(b->isVisible(), shown);
}

void TestTfBrivane::hiddenButtonsTakeNoFocusOrClicks() {
    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QPushButton *load = button(window, "btnLoadQuestions");
    auto *top = window.findChild<QFrame *>(QStringLiteral("PanelTop"));

    // Tabbing round the window only ever reaches "Load Questions".
    load->setFocus();
    // Four Tabs in a row always come back to Load Questions, which shows that the hidden buttons
    // take no focus.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), load);
    }
    // Where the hidden buttons sit, a click finds nothing to press.
    for (const char *name : {"btnAddQlist", "btnAddQItem"})
        QCOMPARE(top->childAt(button(window, name)->geometry().center()), nullptr);
    // Hidden widgets are skipped by childAt, so a click at a hidden button's centre reaches the
    // bar itself and builds no section.
    QTest::mouseClick(top, Qt::LeftButton, {}, button(window, "btnAddQlist")->geometry().center());
    QCOMPARE(window.questionList(), nullptr);
}

void TestTfBrivane::loadQuestionsShowsTheSection() {
    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(button(window, "btnLoadQuestions"), Qt::LeftButton);

    TQlist *section = window.questionList();
    QVERIFY(section);
    QCOMPARE(sectionsOf(window), QList<TQlist *>{section});
    // The title counts the items. Each name is "Question N [id]", where N is the position from 1
    // and id the question's number.
    QCOMPARE(section->Title(), QStringLiteral("Section 01 - 4 Questions"));
    QCOMPARE(section->Connection(), nullptr);
    const QStringList titles{"Question 1 [10]", "Question 2 [11]", "Question 3 [12]",
                             "Question 4 [17]"};
    QCOMPARE(section->itemCount(), titles.size());
    int previousTop = -1;
    for (int i = 0; i < titles.size(); ++i) {
        QCOMPARE(section->itemName(i), titles[i]);
        QCOMPARE(section->item(i)->Title(), titles[i]);
        QCOMPARE(section->item(i)->question().RoleSet, kDefaultRoleSet);
        // Stacked top to bottom in the order added.
        QTRY_VERIFY(section->item(i)->y() > previousTop);
        previousTop = section->item(i)->y();
    }
    QVERIFY(!button(window, "btnLoadQuestions")->isEnabled());
    // One load so far, so the counter reads 1. No single item is selected as the window's
    // questionItem.
    QCOMPARE(window.questionCounter(), 1);
    QCOMPARE(window.questionItem(), nullptr);
    QVERIFY(window.printAction()->isEnabled());
    // The section fills the client area below the top bar.
    QTRY_COMPARE(section->geometry(), QRect(0, 57, 464, 822));
}

void TestTfBrivane::sectionFollowsResizing() {
    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnLoadQuestionsClick();
    TQlist *section = window.questionList();

    window.resize(600, 500);
    // Resizing keeps the section below the bar: 500 - 57 = 443 pixels high.
    QTRY_COMPARE(section->geometry(), QRect(0, 57, 600, 443));
    // Four questions are taller than 443 pixels: the section scrolls to reach the last one.
    QTRY_VERIFY(section->verticalScrollBar()->isVisible());
    QVERIFY(section->verticalScrollBar()->maximum() > 0);
    // Asking for the fourth item to be shown must scroll the section down.
    section->ensureWidgetVisible(section->item(3));
    QTRY_VERIFY(section->verticalScrollBar()->value() > 0);

    window.resize(464, 879);
    QTRY_COMPARE(section->geometry(), QRect(0, 57, 464, 822));
}

void TestTfBrivane::errorInsideHandlerIsShownAndWindowGoesOn() {
    // An SQLite file that opens but holds none of the question tables.
    Fixtures::DatabaseFixture database(QStringLiteral("sqlite"));
    // The file opens as a database but lacks every question table the load reads.
    database.run({QStringLiteral("CREATE TABLE dbo.notes (x INTEGER)")});
    const auto connection = DatabaseConnection::open(database.url());
    // Catches the messages that the window would otherwise show in a box, so the test is not
    // blocked.
    InterceptedErrors errors;
    TfBrivane window;
    window.setConnection(connection.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPushButton *load = button(window, "btnLoadQuestions");

    QTest::mouseClick(load, Qt::LeftButton);
    // One failed press gives exactly one message.
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(!errors.messages[0].isEmpty(), "the box shows what went wrong");
    // "Add Qlist" ran, "Add Qitem" failed at its first question, the rest was skipped.
    QVERIFY(window.questionList());
    QCOMPARE(window.questionList()->itemCount(), 0);
    QCOMPARE(window.questionCounter(), 1);
    // After a failure Load Questions can be pressed again, while Add Qlist has already run and
    // stays disabled. Print stays off because the section is empty.
    QVERIFY(load->isEnabled());
    QVERIFY(!button(window, "btnAddQlist")->isEnabled());
    QVERIFY(!window.printAction()->isEnabled());

    // The window goes on: pressing again tries again, with one section in the client area.
    QPointer<TQlist> first = window.questionList();
    // The second press replaces the failed section: the first is deleted, the counter reaches 2,
    // and still only one section is a child of the window.
    QTest::mouseClick(load, Qt::LeftButton);
    QCOMPARE(errors.messages.size(), 2);
    QCOMPARE(window.questionCounter(), 2);
    QVERIFY(first.isNull());
    QCOMPARE(sectionsOf(window).size(), 1);

    // With the bank the same window then loads.
    window.setConnection(nullptr);
    QTest::mouseClick(load, Qt::LeftButton);
    QCOMPARE(errors.messages.size(), 2);
    QCOMPARE(window.questionList()->itemCount(), 4);
    QVERIFY(!load->isEnabled());
}

void TestTfBrivane::closingBeforeAndAfterLoading_data() {
    QTest::addColumn<bool>("load");
    QTest::addRow("before loading") << false;
    QTest::addRow("after loading") << true;
}

void TestTfBrivane::closingBeforeAndAfterLoading() {
    QFETCH(bool, load);
    auto *window = new TfBrivane;
    // Deletion on close is deferred through deleteLater, so the QPointer is polled with QTRY.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TfBrivane> alive = window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    if (load)
        QTest::mouseClick(button(*window, "btnLoadQuestions"), Qt::LeftButton);
    QPointer<TQlist> section = window->questionList();
    // A section exists only in the "after loading" row. Otherwise both pointers start null and the
    // checks below hold trivially.
    QPointer<TQitem> firstItem = load ? section->item(0) : nullptr;
    QCOMPARE(window->questionItem(), nullptr);

    QVERIFY(window->close());
    QTRY_VERIFY(alive.isNull());
    // The section and its questions went with the window.
    QVERIFY(section.isNull());
    QVERIFY(firstItem.isNull());
}

void TestTfBrivane::placedOnTheScreen() {
    TfBrivane window;
    // Called before showing and again after, because the frame geometry is known only once the
    // window is shown. Both placements must stay inside the available area.
    window.placeOnScreen();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.placeOnScreen();
    const QRect available = window.screen()->availableGeometry();
    QVERIFY2(available.contains(window.frameGeometry()),
             qPrintable(QStringLiteral("window at (%1, %2) %3 × %4 outside the screen %5 × %6")
                            .arg(window.frameGeometry().x())
                            .arg(window.frameGeometry().y())
                            .arg(window.frameGeometry().width())
                            .arg(window.frameGeometry().height())
                            .arg(available.width())
                            .arg(available.height())));
}

void TestTfBrivane::printingGivesThePagesOfThePdfExport() {
    // QFAIL rather than QSKIP: without pdftotext the test fails instead of passing silently.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QFAIL("pdftotext is missing: scripts/deps installs it");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    // The same page layout as the PDF export, so the two files can be compared page by page.
    setSectionPageLayout(printer);
    // Printing with no section loaded throws rather than producing an empty file.
    QVERIFY_THROWS_EXCEPTION(BrivaneError, window.printSection(printer));

    window.btnLoadQuestionsClick();
    // Printing reads what was loaded for the screen: the source is not asked again.
    Fixtures::RecordingSource source;
    window.questionList()->setSource(&source);
    // What the reader folded on screen stays folded; the printout holds the whole section.
    TQitem *first = window.questionList()->item(0);
    // Clicking the header folds the first question. Printing must leave the fold as it is and
    // still print everything.
    QTest::mouseClick(first->headerWidget(), Qt::LeftButton);
    QCOMPARE(first->ExpandState(), pesCollapsed);
    window.printSection(printer);
    QCOMPARE(first->ExpandState(), pesCollapsed);
    QCOMPARE(source.calls, QStringList());
    exportSection(window.questionList()->section(), ExportFormat::Pdf, dir.filePath("exported.pdf"),
                  {});

    const QString printed = pdfText(dir.filePath("printed.pdf"));
    QVERIFY2(printed.contains("Question 4 [17]"), qPrintable(printed));
    // pdftotext separates pages with form feeds, so at least two of them means at least two page
    // breaks.
    QVERIFY2(printed.count(QLatin1Char('\f')) >= 2, "more than one page");
    // The same pages, but for the minute of printing in their footers.
    static const QRegularExpression when(QStringLiteral("printed [^\\n]*?(?=\\s*page \\d)"));
    QVERIFY2(printed.contains(when), qPrintable(printed));
    QCOMPARE(QString(printed).remove(when), pdfText(dir.filePath("exported.pdf")).remove(when));
}

void TestTfBrivane::exportFromTheWindow_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("archive");
    QTest::addColumn<QByteArray>("start");
    // Each row gives a file name, the archive flag and the bytes the file must start with: the PNG
    // signature, "%PDF-", or a JSON object's brace.
    QTest::addRow("PNG") << "window.png" << false << QByteArray("\x89PNG");
    QTest::addRow("PDF") << "window.pdf" << false << QByteArray("%PDF-");
    QTest::addRow("archival PDF") << "archive.pdf" << true << QByteArray("%PDF-");
    QTest::addRow("JSON") << "window.json" << false << QByteArray("{");
}

// "Export…" writes what --export writes, from the section loaded for the screen, and leaves the
// section on screen as the reader left it.
void TestTfBrivane::exportFromTheWindow() {
    QFETCH(QString, name);
    QFETCH(bool, archive);
    QFETCH(QByteArray, start);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.exportAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    // Export with nothing loaded throws, as printing does.
    QVERIFY_THROWS_EXCEPTION(BrivaneError, window.exportTo(dir.filePath(name)));
    window.btnLoadQuestionsClick();
    TQitem *first = window.questionList()->item(0);
    // The first item is folded before export, so the check below can show that export leaves the
    // on-screen state alone.
    first->toggle();
    Fixtures::RecordingSource source;
    window.questionList()->setSource(&source);

    const QString path = dir.filePath(name);
    window.exportTo(path, archive);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith(start));
    // Only the archival PDF carries the PDF/A identification marker.
    QCOMPARE(bytes.contains("pdfaid:part=\"1\""), archive);
    QCOMPARE(first->ExpandState(), pesCollapsed);
    QCOMPARE(source.calls, QStringList());
    // The status line names the written file with native separators.
    QVERIFY(window.statusLine()->text().contains(QDir::toNativeSeparators(path)));
    if (name.endsWith(QLatin1String(".png")))
        QCOMPARE(QImage(path).width(), window.width());

    // An ending that matches no format throws, and no file is created.
    QVERIFY_THROWS_EXCEPTION(BrivaneError, window.exportTo(dir.filePath("section.txt")));
    QVERIFY(!QFile::exists(dir.filePath("section.txt")));
}

// A questionnaire holds each role's comments apart: Export… looks them up one role at a time in
// the source the section on screen came from, not in the compiled-in bank.
void TestTfBrivane::fhirExportAsksTheSectionsSource() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnLoadQuestionsClick();
    Fixtures::RecordingSource source;
    window.questionList()->setSource(&source);

    // The ".fhir.json" ending selects the FHIR export, while a plain ".json" gives section JSON
    // (see the dialog rows).
    const QString path = dir.filePath(QStringLiteral("window.fhir.json"));
    window.exportTo(path);
    // The default roles 1, 3, 4 and 5, each alone, for each of the four questions.
    for (const QString &role : {u"1"_qs, u"3"_qs, u"4"_qs, u"5"_qs})
        for (const QString &id : {u"10"_qs, u"11"_qs, u"12"_qs, u"17"_qs})
            QVERIFY2(source.calls.contains(u"GetQComment %1 roles %2"_qs.arg(id, role)),
                     qPrintable(source.calls.join(u"\n"_qs)));
    // Role 6 is not in the default set and is never asked for.
    QVERIFY(!source.calls.contains(u"GetQComment 10 roles 6"_qs));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject resource = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(resource.value(u"resourceType"_qs).toString(), u"Questionnaire"_qs);
    QCOMPARE(resource.value(u"item"_qs).toArray().size(), 4);
}

// libpng writes at most 1,000,000 rows. A picture taller than that is refused from its laid-out
// size: drawn first, this one (about 900,000 pixels wide) would not even fit in memory, and the
// message would be another.
void TestTfBrivane::pngTallerThanLibpngTakesIsRefusedBeforeDrawing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnLoadQuestionsClick();
    const QString path = dir.filePath(QStringLiteral("tall.png"));
    ExportOptions options;
    // 464 pixels times 2000 gives the 928000-pixel width in the message. The height is the
    // laid-out section height times 2000, which is over a million for any layout taller than 500
    // pixels.
    options.scale = 2000;
    options.width = 464;
    try {
        exportSection(window.questionList()->section(), ExportFormat::Png, path, options);
        QFAIL("the picture was written");
    } catch (const BrivaneError &e) {
        const QString height =
            QString::number(window.questionList()->layoutWholeSection(464).height() * 2000);
        QVERIFY2(e.message().contains(QStringLiteral("928000 × %1 pixels").arg(height)),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("at most 1000000 pixels high")),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("--scale")), qPrintable(e.message()));
    }
    // Nothing is written, not even a hidden temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestTfBrivane::exportDialogGivesTheChosenEnding_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("mark"); // what the file holds
    const QString fhir = QStringLiteral("FHIR R4 Questionnaire (*.fhir.json)");
    // Each row gives the filter chosen, the name typed, the name that must appear on disk, and
    // bytes the file must contain. "a" with the PDF filter becomes "a.pdf".
    QTest::addRow("PDF") << "PDF document (*.pdf)"
                         << "a"
                         << "a.pdf" << QByteArray("%PDF-");
    QTest::addRow("archival PDF") << "Archival PDF, PDF/A-1b (*.pdf)"
                                  << "b"
                                  << "b.pdf" << QByteArray("pdfaid:part=\"1\"");
    QTest::addRow("PNG") << "PNG image (*.png)"
                         << "c"
                         << "c.png" << QByteArray("\x89PNG");
    QTest::addRow("JSON") << "Section content, JSON (*.json)"
                          << "d"
                          << "d.json" << QByteArray("\"PanelMainHeight\"");
    QTest::addRow("FHIR") << fhir << "e"
                          << "e.fhir.json" << QByteArray("\"resourceType\": \"Questionnaire\"");
    QTest::addRow("FHIR, ending typed")
        << fhir << "f.fhir.json"
        << "f.fhir.json" << QByteArray("\"resourceType\": \"Questionnaire\"");
    // With FHIR chosen, a typed ".json" ending is kept and the file holds section JSON rather than
    // FHIR.
    QTest::addRow("FHIR chosen, another ending typed")
        << fhir << "g.json"
        << "g.json" << QByteArray("\"PanelMainHeight\"");
}

// Export… offers every format; a name typed without an ending gets the chosen format's.
void TestTfBrivane::exportDialogGivesTheChosenEnding() {
    QFETCH(QString, filter);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QByteArray, mark);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnLoadQuestionsClick();

    QStringList offered;
    bool answered = false;
    // The dialog runs its own event loop: answer it from there, as soon as it is up.
    std::function<void()> answer = [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, &window, answer);
            return;
        }
        offered = dialog->nameFilters();
        dialog->selectNameFilter(filter);
        dialog->selectFile(dir.filePath(typed));
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog's own, through the public slot
        answered = true;
    };
    QTimer::singleShot(0, &window, answer);
    // trigger does not return until the dialog's event loop ends, which happens when the lambda
    // accepts it.
    window.exportAction()->trigger();
    QVERIFY(answered);
    // The five filters are PDF, archival PDF, PNG, section JSON and FHIR.
    QCOMPARE(offered.size(), 5);
    QVERIFY2(offered.contains(filter), qPrintable(offered.join(u"\n"_qs)));
    // Exactly one file appears in the directory, under the expected name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
    QFile file(dir.filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains(mark));
}

// A questionnaire from a form builder, imported by brivane-db: its title names the section, its
// group shows as a heading, its help items as the question's guidance, its enableWhen display
// items as the comment of the answer clicked, and its conditional question only while its
// condition holds.
void TestTfBrivane::importedQuestionnaireShowsItsHelpAndAnswerTexts() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("form.db"));
    // Builds a new SQLite question database from the questionnaire JSON at the given address.
    importFhirQuestionnaire(
        QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/form-builder-questionnaire.json"), url,
        false);
    const auto connection = DatabaseConnection::open(url);
    TfBrivane window;
    window.setConnection(connection.get());
    // All questions, so every imported item is shown, the group heading included.
    SectionChoice all;
    all.questions = SectionChoice::Questions::All;
    window.setSectionChoice(all);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(button(window, "btnLoadQuestions"), Qt::LeftButton);
    TQlist *section = window.questionList();
    QVERIFY(section);
    QCOMPARE(section->Title(), u"Attack follow-up"_qs);
    // The heading is not numbered. The five questions after it are numbered 1 to 5, with ids 2 to
    // 6.
    QCOMPARE(itemNames(*section),
             (QStringList{u"About the last attack"_qs, u"Question 1 [2]"_qs, u"Question 2 [3]"_qs,
                          u"Question 3 [4]"_qs, u"Question 4 [5]"_qs, u"Question 5 [6]"_qs}));
    // The status line counts five questions, so the heading is not counted.
    QVERIFY2(window.statusLine()->text().endsWith(u" · 5 questions"_qs),
             qPrintable(window.statusLine()->text()));

    TQitem *heading = section->item(0);
    QVERIFY(heading->isHeading());
    // The reader goes on at the first question, below the heading.
    QCOMPARE(QApplication::focusWidget(), section->item(1)->headerWidget());
    QVERIFY(heading->titleText()->plainText().contains(u"About the last attack"_qs));
    // A heading has no answer list, no header widget and no comments.
    QVERIFY(!heading->listEditor());
    QVERIFY(heading->headerWidget()->isHidden());
    QVERIFY(heading->selectCommentText()->isHidden());
    QVERIFY(heading->commentText()->isHidden());
    QCOMPARE(heading->selectCommentHtml(), QString());
    QCOMPARE(heading->accessibleTitle(), u"About the last attack"_qs);
    QAccessibleInterface *headingAccessible = QAccessible::queryAccessibleInterface(heading);
    QVERIFY(headingAccessible);
    QCOMPARE(headingAccessible->role(), QAccessible::Heading);
    QCOMPARE(headingAccessible->text(QAccessible::Name), u"About the last attack"_qs);
    // A click on it folds nothing.
    const int headingHeight = heading->height();
    // A click on the heading leaves it expanded at its height.
    QTest::mouseClick(heading, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(heading->ExpandState(), pesExpanded);
    QCOMPARE(heading->height(), headingHeight);

    TQitem *where = section->item(1);
    QVERIFY(where->titleText()->plainText().contains(u"Where did the attack happen?"_qs));
    QCOMPARE(where->commentText()->plainText(),
             u"Ask the witness when the patient cannot remember."_qs);
    AnswerListView *list = where->listEditor();
    QVERIFY(list);
    QCOMPARE(where->answers()->itemCount(), 3);
    // The third answer's comment is shown as plain text, with its "&" and angle brackets kept
    // literally. Choosing the first answer clears it again.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->answerRect(2).center());
    QCOMPARE(where->selectCommentText()->plainText(),
             u"Note any injuries & who helped <first>."_qs);
    QTest::mouseClick(list, Qt::LeftButton, {}, list->answerRect(0).center());
    QCOMPARE(where->selectCommentHtml(), QString());

    // "Did the patient fall?" is asked only when the patient was standing.
    TQitem *position = section->item(4);
    TQitem *fall = section->item(5);
    QVERIFY(fall->titleText()->plainText().contains(u"Did the patient fall?"_qs));
    // The conditional question starts hidden, and search does not find hidden items.
    QVERIFY(fall->isHidden());
    SectionSearch find(section);
    find.setQuery(u"fall"_qs);
    QCOMPARE(find.count(), 0);
    // Screen readers meet it only when it shows.
    const auto readerSees = [section](QWidget *widget) {
        QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(section->panelMain());
        for (int i = 0; i < panel->childCount(); ++i)
            if (panel->child(i)->object() == widget)
                return true;
        return false;
    };
    QVERIFY(readerSees(section->item(4)));
    QVERIFY(!readerSees(fall));
    const int without = section->panelMainHeight();
    AnswerListView *positions = position->listEditor();
    // QTRY waits until the answers have been laid out, so the click hits a real rectangle.
    QTRY_VERIFY(!positions->answerRect(0).isEmpty());
    QTest::mouseClick(positions, Qt::LeftButton, {}, positions->answerRect(0).center());
    QCOMPARE(position->chosenAnswer(), 0);
    QVERIFY(!fall->isHidden());
    // Showing the question grows the panel by exactly the question's height, and search now finds
    // it at its built index.
    QTRY_COMPARE(section->panelMainHeight(), without + fall->height());
    QTRY_COMPARE(find.count(), 1);
    QCOMPARE(section->builtItem(find.matches().first().index), fall);
    QVERIFY(readerSees(fall));
    QTest::mouseClick(positions, Qt::LeftButton, {}, positions->answerRect(1).center());
    // Choosing another position hides the question and shrinks the panel back. Choosing the first
    // again shows it once more.
    QVERIFY(fall->isHidden());
    QTRY_COMPARE(section->panelMainHeight(), without);
    QTest::mouseClick(positions, Qt::LeftButton, {}, positions->answerRect(0).center());
    QVERIFY(!fall->isHidden());
}

void TestTfBrivane::programIconIsBuiltIn() {
    // The window icon comes from the program's resources and is drawn from SVG.
    const QIcon icon(QStringLiteral(":/icons/org.brivane.Brivane.svg"));
    // The icon is rendered at 64 × 64. The pixel near the top centre must have the header bar's
    // colour.
    const QImage image = icon.pixmap(64, 64).toImage();
    QCOMPARE(image.size(), QSize(64, 64));
    QVERIFY2(image.pixelColor(32, 4) == QColor(0x1f, 0x3f, 0xd1), "the blue header bar");
}

void TestTfBrivane::chosenAnswerStaysMarked() {
    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnLoadQuestionsClick();
    TQitem *first = window.questionList()->item(0);
    TQitem *second = window.questionList()->item(1);
    AnswerListView *firstList = first->listEditor();
    // The answer at index 3 is "10-30 min". fillOf samples a grabbed image 4 pixels inside the
    // answer's left edge, at its vertical centre, to read its background.
    const int tenToThirty = 3;
    QCOMPARE(firstList->answerLabel(tenToThirty), QStringLiteral("10-30 min"));
    const auto fillOf = [firstList](int index) {
        const QRect r = firstList->answerRect(index);
        return firstList->grab().toImage().pixelColor(r.left() + 4, r.center().y());
    };
    const QColor plain = fillOf(0);

    // Waits for a laid-out, non-empty rectangle before clicking.
    QTRY_VERIFY(!firstList->answerRect(tenToThirty).isEmpty());
    QTest::mouseClick(firstList, Qt::LeftButton, {}, firstList->answerRect(tenToThirty).center());
    const QString comment = first->selectCommentHtml();
    // Answering the second question moves focus away from the first list.
    QTest::mouseClick(second->listEditor(), Qt::LeftButton, {},
                      second->listEditor()->answerRect(1).center());
    QCOMPARE(second->chosenAnswer(), 1);
    // Question 1 keeps its answer, its comment and the mark, though focus moved on.
    QCOMPARE(first->chosenAnswer(), tenToThirty);
    QCOMPARE(first->selectCommentHtml(), comment);
    QVERIFY(!firstList->hasFocus());
    QVERIFY(fillOf(tenToThirty) != plain);
    QCOMPARE(fillOf(0), plain);

    // Folding, unfolding and resizing keep it.
    first->toggle();
    first->toggle();
    window.resize(600, 700);
    QTRY_COMPARE(window.questionList()->width(), 600);
    QCOMPARE(first->chosenAnswer(), tenToThirty);
    QVERIFY(fillOf(tenToThirty) != plain);
}

void TestTfBrivane::statusLineSaysWhatIsShown_data() {
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<int>("roleSet");
    QTest::addColumn<QString>("expected"); // %1 stands for the file's address
    // Each row gives whether the section comes from a file, a role set passed through
    // TQroleSet::fromByte, and the whole expected line.
    QTest::addRow("bank, default roles")
        << false << 58
        << "Compiled-in questions · Roles: General, Witness, Medical, Diagnostic · 4 questions";
    QTest::addRow("bank, medical only")
        << false << 16 << "Compiled-in questions · Roles: Medical · 4 questions";
    // The file holds one of the four; the line names the others.
    QTest::addRow("SQLite file") << true << 58
                                 << "%1 · Roles: General, Witness, Medical, Diagnostic · 1 "
                                    "question · Questions 11, 12, 17 are not in this source.";
}

void TestTfBrivane::statusLineSaysWhatIsShown() {
    QFETCH(bool, fromFile);
    QFETCH(int, roleSet);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    std::unique_ptr<DatabaseConnection> connection;
    if (fromFile) {
        const QString path = dir.filePath(QStringLiteral("questions.db"));
        Fixtures::writeSmallQuestionDatabase(path);
        connection = DatabaseConnection::open(QStringLiteral("sqlite:") + path);
        // The placeholder becomes the address the connection was opened with.
        expected = expected.arg(QStringLiteral("sqlite:") + path);
    }
    TfBrivane window;
    window.setConnection(connection.get());
    window.setRoleSet(TQroleSet::fromByte(roleSet));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLabel *status = window.statusLine();
    QVERIFY(status->isVisible());
    QVERIFY2(status->text().endsWith(QStringLiteral("No section loaded")),
             qPrintable(status->text()));
    // Along the bottom of the window, leaving the client area empty.
    QCOMPARE(status->geometry().bottom(), window.height() - 1);

    window.btnLoadQuestionsClick();
    QCOMPARE(status->text(), expected);
    // Below the visible part of the section, beside its scroll bar, over nothing of the section.
    TQlist *section = window.questionList();
    QCOMPARE(section->geometry(), QRect(0, 57, 464, 822));
    const QRect viewport(section->viewport()->mapTo(&window, QPoint(0, 0)),
                         section->viewport()->size());
    // Once loaded, the line starts one row below the viewport and stays inside the section's
    // geometry.
    QTRY_COMPARE(status->geometry().top(), viewport.bottom() + 1);
    QVERIFY(status->geometry().bottom() < section->geometry().bottom());
    // The line must not contain the word "password" in any case.
    QVERIFY(!status->text().contains(QStringLiteral("password"), Qt::CaseInsensitive));
}

void TestTfBrivane::printingBeforeLoadingSaysWhy() {
    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.printAction()->isEnabled());
    // The Print key sequence reaches the window even though its action is disabled, and leads to
    // this status message instead of a print.
    QTest::keySequence(&window, QKeySequence::Print);
    QCOMPARE(window.statusLine()->text(),
             QStringLiteral("Nothing to print yet: press Load Questions first."));
}

void TestTfBrivane::chosenQuestionsFillTheSection_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<SectionChoice>("choice");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("title");

    using Questions = SectionChoice::Questions;
    SectionChoice listed;
    listed.questions = Questions::Listed;
    // 99 is not in the bank and is dropped. The rest keep the listed order and are numbered by
    // position.
    listed.ids = {20, 99, 10, 18};
    QTest::addRow("a list in its order, an unknown id left out")
        << "bank" << listed << QStringList{"Question 1 [20]", "Question 2 [10]", "Question 3 [18]"}
        << "Section 01 - 3 Questions";
    SectionChoice all;
    all.questions = Questions::All;
    // The whole bank is seven questions, in id order.
    QTest::addRow("all of the bank")
        << "bank" << all
        << QStringList{"Question 1 [10]", "Question 2 [11]", "Question 3 [12]", "Question 4 [17]",
                       "Question 5 [18]", "Question 6 [19]", "Question 7 [20]"}
        << "Section 01 - 7 Questions";
    // The small database holds questions 10 and 500.
    QTest::addRow("all of a database")
        << "small" << all << QStringList{"Question 1 [10]", "Question 2 [500]"}
        << "Section 01 - 2 Questions";
    SectionChoice fromDatabase = listed;
    // 11 is missing from the database and is dropped.
    fromDatabase.ids = {500, 11, 10};
    QTest::addRow("a list from a database that lacks one")
        << "small" << fromDatabase << QStringList{"Question 1 [500]", "Question 2 [10]"}
        << "Section 01 - 2 Questions";
    SectionChoice titled = listed;
    titled.ids = {18};
    // A given title replaces the "Section 01 - N Questions" form.
    titled.title = QStringLiteral("Decisions");
    QTest::addRow("a given title")
        << "bank" << titled << QStringList{"Question 1 [18]"} << "Decisions";
    // Without a choice the section holds what the database has of the window's own questions,
    // titled by what it holds.
    QTest::addRow("default section from a database that lacks three")
        << "small" << SectionChoice() << QStringList{"Question 1 [10]"}
        << "Section 01 - 1 Questions";
}

void TestTfBrivane::chosenQuestionsFillTheSection() {
    QFETCH(QString, source);
    QFETCH(SectionChoice, choice);
    QFETCH(QStringList, names);
    QFETCH(QString, title);
    Fixtures::DatabaseFixture fixture(QStringLiteral("sqlite"));
    // For "bank" this is null, so the window reads the compiled-in bank.
    const auto connection = openRowDatabase(source, fixture);

    TfBrivane window;
    window.setConnection(connection.get());
    window.setSectionChoice(choice);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(button(window, "btnLoadQuestions"), Qt::LeftButton);

    const TQlist *section = window.questionList();
    QVERIFY(section);
    QCOMPARE(itemNames(*section), names);
    QCOMPARE(section->Title(), title);
    // Exports and printouts read the title from the section's data.
    QCOMPARE(section->section().title, title);
    QVERIFY(!button(window, "btnLoadQuestions")->isEnabled());
    QVERIFY(window.printAction()->isEnabled());

    // Exports load the same section.
    const SectionData exported =
        choice.loadFrom(SectionSource(connection.get()).get(), kDefaultRoleSet);
    QCOMPARE(exported, section->section());
    const TQlist offscreen(nullptr, exported);
    QCOMPARE(itemNames(offscreen), names);
    QCOMPARE(sectionToJson(offscreen)["Title"].toString(), title);
}

// A database that is not the bank's: the section holds what it has of the default questions, the
// status line names the others and offers all of the source; without any of them nothing is
// built and the same command is offered.
void TestTfBrivane::anotherDatabasesQuestionsAreShown_data() {
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("loaded");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QStringList>("all");

    // Each row gives SQL edits to the small database, the names Load Questions must show, the
    // message that must end the line or start the error, and the names after Show all.
    QTest::addRow("three of the four missing")
        << QStringList{} << QStringList{"Question 1 [10]"}
        << "Questions 11, 12, 17 are not in this source."
        << QStringList{"Question 1 [10]", "Question 2 [500]"};
    QTest::addRow("none of the four")
        << QStringList{"UPDATE Q SET QID = 7 WHERE QID = 10",
                       "UPDATE QC SET QID = 7 WHERE QID = 10",
                       "UPDATE QS SET QID = 7 WHERE QID = 10"}
        << QStringList{} << "None of the questions 10, 11, 12, 17 is in the question database"
        << QStringList{"Question 1 [7]", "Question 2 [500]"};
}

void TestTfBrivane::anotherDatabasesQuestionsAreShown() {
    QFETCH(QStringList, edits);
    QFETCH(QStringList, loaded);
    QFETCH(QString, missing);
    QFETCH(QStringList, all);
    Fixtures::DatabaseFixture fixture(QStringLiteral("sqlite"));
    Fixtures::writeSmallQuestionDatabase(fixture.sqlitePath());
    if (!edits.isEmpty())
        Fixtures::editSqlite(fixture.sqlitePath(), edits);
    const auto connection = DatabaseConnection::open(fixture.url());

    InterceptedErrors errors;
    TfBrivane window;
    window.setConnection(connection.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QWidget *topBar = window.findChild<QWidget *>(QStringLiteral("PanelTop"));
    QVERIFY(topBar);
    // The places of the top bar and the status line are taken before the press, to check that a
    // failed load restores them.
    const QRect topBarPlace = topBar->geometry();
    const QRect statusPlace = window.statusLine()->geometry();
    QTest::mouseClick(button(window, "btnLoadQuestions"), Qt::LeftButton);

    auto *status = qobject_cast<StatusLine *>(window.statusLine());
    QVERIFY(status);
    // When nothing loads, there is no section, one error starts with the missing text, and the
    // message gives the database's question count.
    if (loaded.isEmpty()) {
        QVERIFY(!window.questionList());
        // The window looks as before the press: the top bar at the top, the line at the bottom.
        QTRY_COMPARE(topBar->geometry(), topBarPlace);
        QCOMPARE(status->geometry(), statusPlace);
        QCOMPARE(status->contentsMargins().left(), 6);
        QCOMPARE(errors.messages.size(), 1);
        QVERIFY2(errors.messages[0].startsWith(missing), qPrintable(errors.messages[0]));
        QVERIFY2(errors.messages[0].contains("which holds 2 questions"),
                 qPrintable(errors.messages[0]));
    } else {
        QVERIFY(errors.messages.isEmpty());
        QCOMPARE(itemNames(*window.questionList()), loaded);
        QCOMPARE(window.questionList()->Title(),
                 QStringLiteral("Section 01 - %1 Questions").arg(loaded.size()));
        // The line still describes the section shown: its source, roles and count.
        QVERIFY2(status->text().startsWith("sqlite:"), qPrintable(status->text()));
        QVERIFY2(status->text().contains(" · 1 question"), qPrintable(status->text()));
        QVERIFY2(status->text().endsWith(missing), qPrintable(status->text()));
    }
    // In both rows the line offers the show-all action through its visible button.
    QCOMPARE(status->command(), window.showAllAction());
    QVERIFY(status->commandButton()->isVisible());

    status->commandButton()->click();
    // At most the single error from the first press: showing everything raises no new message.
    QVERIFY(errors.messages.size() <= 1);
    QVERIFY(window.questionList());
    QCOMPARE(itemNames(*window.questionList()), all);
    // Both rows end with the database's two questions, and the offer is withdrawn.
    QCOMPARE(window.questionList()->Title(), "Section 01 - 2 Questions");
    QCOMPARE(status->command(), nullptr);
    QVERIFY2(!status->text().contains("not in this source"), qPrintable(status->text()));
}

void TestTfBrivane::chosenQuestionsNotFoundAreReported_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<SectionChoice>("choice");
    QTest::addColumn<QString>("message");

    SectionChoice unknown;
    unknown.questions = SectionChoice::Questions::Listed;
    unknown.ids = {1, 2};
    QTest::addRow("ids the bank lacks")
        << "bank" << unknown
        << "None of the questions 1, 2 is in the compiled-in question bank, which holds ";
    QTest::addRow("ids the database lacks")
        << "small" << unknown << "None of the questions 1, 2 is in the question database sqlite:";
    SectionChoice all;
    all.questions = SectionChoice::Questions::All;
    all.title = QStringLiteral("Everything");
    // The tables exist but hold no rows, so even "All" finds nothing.
    QTest::addRow("all of an empty database")
        << "empty tables" << all << "There are no questions in the question database sqlite:";
}

void TestTfBrivane::chosenQuestionsNotFoundAreReported() {
    QFETCH(QString, source);
    QFETCH(SectionChoice, choice);
    QFETCH(QString, message);
    Fixtures::DatabaseFixture fixture(QStringLiteral("sqlite"));
    const auto connection = openRowDatabase(source, fixture);

    InterceptedErrors errors;
    TfBrivane window;
    window.setConnection(connection.get());
    window.setSectionChoice(choice);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPushButton *load = button(window, "btnLoadQuestions");
    QTest::mouseClick(load, Qt::LeftButton);

    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages[0].startsWith(message), qPrintable(errors.messages[0]));
    // Nothing was built: no empty section stands where the questions were expected.
    QVERIFY(!window.questionList());
    // As after any failed load: the user may try again, there is nothing to print.
    QVERIFY(load->isEnabled());
    QVERIFY(!window.printAction()->isEnabled());

    // An export fails with the same message.
    try {
        // The export path throws exactly the message the window showed.
        choice.loadFrom(SectionSource(connection.get()).get(), kDefaultRoleSet);
        QFAIL("the export found questions");
    } catch (const BrivaneError &e) {
        QCOMPARE(e.message(), errors.messages[0]);
    }
}

void TestTfBrivane::initTestCase() {
    // The reader's choices go to a settings file of the tests' own.
    QStandardPaths::setTestModeEnabled(true);
    // Clears any leftovers, so savedRoleSet starts at its default.
    QSettings().clear();
}

// A role change reads the section again for the new roles; what the reader did stays.
void TestTfBrivane::rolesControlRebuildsKeepingReaderState() {
    QCOMPARE(TfBrivane::savedRoleSet(), kDefaultRoleSet);
    TfBrivane window;
    window.resize(464, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList checked;
    for (QAction *entry : window.rolesMenu()->actions()) {
        if (entry->isChecked())
            checked << entry->text();
    }
    // With nothing saved, the roles menu ticks the four default roles.
    QCOMPARE(checked, (QStringList{"General", "Witness", "Medical", "Diagnostic"}));

    window.btnLoadQuestionsClick();
    TQlist *before = window.questionList();
    // Sets up reader state: answer 3 on the first question, the second folded, and a scroll of
    // 200. The wait ensures setValue is not clamped by a smaller maximum.
    before->item(0)->listEditor()->activate(3);
    before->item(1)->toggle();
    QTRY_VERIFY(before->verticalScrollBar()->maximum() > 200);
    before->verticalScrollBar()->setValue(200);
    const QString generalComment = before->item(0)->commentHtml();

    // Unticking all but Medical, as the menu does.
    for (QAction *entry : window.rolesMenu()->actions()) {
        // Triggers every entry whose tick differs from "Medical only". Each trigger is a real menu
        // change and may rebuild the section.
        if (entry->isChecked() != (entry->text() == QLatin1String("Medical")))
            entry->trigger();
    }
    QCOMPARE(window.roleSet(), TQroleSet{qrMedical});
    TQlist *after = window.questionList();
    QCOMPARE(after->section().roleSet, TQroleSet{qrMedical});
    QCOMPARE(after->itemCount(), 4);
    // The rebuilt section reads Medical comments, so the first question's comment differs from the
    // General one.
    QVERIFY(after->item(0)->commentHtml() != generalComment);
    QCOMPARE(after->item(0)->question().RoleSet, TQroleSet{qrMedical});
    QCOMPARE(after->item(0)->chosenAnswer(), 3);
    // The kept answer's comment is that answer's DataString from the new data.
    QCOMPARE(after->item(0)->selectCommentHtml(), after->item(0)->answers()->items()[3].DataString);
    QCOMPARE(after->item(1)->ExpandState(), pesCollapsed);
    QCOMPARE(after->item(2)->ExpandState(), pesExpanded);
    // QTRY, since the scroll position is restored only after the new section lays out.
    QTRY_COMPARE(after->verticalScrollBar()->value(), 200);
    QVERIFY2(window.statusLine()->text().contains(QStringLiteral("Roles: Medical ·")),
             qPrintable(window.statusLine()->text()));
    // Remembered for the next start.
    QCOMPARE(TfBrivane::savedRoleSet(), TQroleSet{qrMedical});
    // Clears the saved roles, so later tests start from the defaults.
    QSettings().clear();
}

void TestTfBrivane::openingASource_data() {
    QTest::addColumn<QString>("file"); // what the file holds
    QTest::addColumn<bool>("opens");
    // Only a real question database opens. A missing path, 4096 bytes of 'x' and a database
    // without the tables are all refused.
    QTest::addRow("question database") << "questions" << true;
    QTest::addRow("no such file") << "missing" << false;
    QTest::addRow("not a database") << "garbage" << false;
    QTest::addRow("database without the tables") << "empty" << false;
}

// A source that opens and reads replaces the section; any other leaves it as it was.
void TestTfBrivane::openingASource() {
    QFETCH(QString, file);
    QFETCH(bool, opens);
    // Clears settings, so the recent-sources list starts empty for every row.
    QSettings().clear();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chosen.db"));
    if (file == QLatin1String("questions")) {
        Fixtures::writeSmallQuestionDatabase(path);
    } else if (file == QLatin1String("garbage")) {
        QFile garbage(path);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
    } else if (file == QLatin1String("empty")) {
        Fixtures::editSqlite(path, {QStringLiteral("CREATE TABLE unrelated (x INTEGER)")});
    }
    InterceptedErrors errors;
    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnLoadQuestionsClick();
    TQlist *before = window.questionList();
    const QString statusBefore = window.statusLine()->text();

    const QString url = QStringLiteral("sqlite:") + path;
    // openSource signals failure by throwing BrivaneError. It must throw exactly when the row
    // expects no opening.
    bool raised = false;
    try {
        window.openSource(url);
    } catch (const BrivaneError &error) {
        raised = true;
        QVERIFY2(!opens, qPrintable(error.message()));
    }
    QCOMPARE(raised, !opens);
    if (opens) {
        // Success replaces the section with the small database's one question, puts the address
        // first on the status line, records it as the only recent source and keeps the connection.
        QVERIFY(window.questionList() != before);
        QCOMPARE(window.questionList()->itemCount(), 1);
        QVERIFY(
            window.questionList()->item(0)->titleHtml().contains(QStringLiteral("Database ten")));
        QVERIFY2(window.statusLine()->text().startsWith(url + QStringLiteral(" · ")),
                 qPrintable(window.statusLine()->text()));
        QCOMPARE(TfBrivane::recentSources(), QStringList{url});
        QCOMPARE(window.connection()->displayUrl(), url);
    } else {
        // Failure leaves the section, the missing connection, the status text and the empty recent
        // list untouched.
        QCOMPARE(window.questionList(), before);
        QCOMPARE(window.connection(), nullptr);
        QCOMPARE(window.statusLine()->text(), statusBefore);
        QVERIFY(TfBrivane::recentSources().isEmpty());
    }
    QSettings().clear();
}

void TestTfBrivane::reloadKeepsTheReaderState() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("questions.db"));
    Fixtures::writeSmallQuestionDatabase(path);
    const std::unique_ptr<DatabaseConnection> connection =
        DatabaseConnection::open(QStringLiteral("sqlite:") + path);
    TfBrivane window;
    window.setConnection(connection.get());
    // Questions 10 and 500 in that order, with an empty title.
    window.setSectionChoice(SectionChoice{SectionChoice::Questions::Listed, {10, 500}, {}});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnLoadQuestionsClick();
    QCOMPARE(window.questionList()->itemCount(), 2);
    window.questionList()->item(0)->toggle();
    // Reader state is set before the reload: the first question folded and answer 1 chosen on the
    // second.
    window.questionList()->item(1)->chooseAnswer(1);

    Fixtures::editSqlite(path, {QStringLiteral("UPDATE txtf SET txtfHTML = '<b>Edited ten</b>' "
                                               "WHERE txtfID = 1")});
    // F5 reloads at once from the edited file, keeping the fold and the answer.
    QTest::keyClick(&window, Qt::Key_F5);
    TQlist *section = window.questionList();
    QVERIFY(section->item(0)->titleHtml().contains(QStringLiteral("Edited ten")));
    QCOMPARE(section->item(0)->ExpandState(), pesCollapsed);
    QCOMPARE(section->item(1)->chosenAnswer(), 1);
}

// The section follows its SQLite file; a file that cannot be read keeps the last good section.
void TestTfBrivane::fileChangeReloadsTheSection() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("questions.db"));
    Fixtures::writeSmallQuestionDatabase(path);
    const std::unique_ptr<DatabaseConnection> connection =
        DatabaseConnection::open(QStringLiteral("sqlite:") + path);
    TfBrivane window;
    window.setConnection(connection.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnLoadQuestionsClick();
    // The spies are attached before the edit, so watcher reloads are caught. Each wait allows up
    // to 10 seconds.
    QSignalSpy reloaded(&window, &TfBrivane::sectionReloaded);
    QSignalSpy failed(&window, &TfBrivane::reloadFailed);

    Fixtures::editSqlite(path, {QStringLiteral("UPDATE txtf SET txtfHTML = '<b>Edited ten</b>' "
                                               "WHERE txtfID = 1")});
    QVERIFY(reloaded.wait(10000));
    QVERIFY(window.questionList()->item(0)->titleHtml().contains(QStringLiteral("Edited ten")));

    TQlist *good = window.questionList();
    // Dropping a needed table makes the next read fail. The same section object stays, and the
    // status line says why.
    Fixtures::editSqlite(path, {QStringLiteral("DROP TABLE QC")});
    QVERIFY(failed.wait(10000));
    QCOMPARE(window.questionList(), good);
    QVERIFY2(window.statusLine()->text().contains(QStringLiteral("could not be read again")),
             qPrintable(window.statusLine()->text()));
}

void TestTfBrivane::sectionFollowsTheFileAtItsPath_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("byF5");         // read again with F5 at once, before the watch reacts
    QTest::addColumn<QString>("meanwhile"); // what the status line says while the file is away
    // Rows with an empty meanwhile text put no condition on the status line, since every string
    // contains the empty string.
    QTest::addRow("replaced by rename") << "rename" << false << "";
    QTest::addRow("replaced by rename, F5") << "rename" << true << "";
    QTest::addRow("removed and restored") << "remove" << false << "w.db is gone";
    QTest::addRow("removed, F5, restored, F5") << "remove" << true << "w.db is gone";
    QTest::addRow("turned into a folder and back") << "folder" << false << "w.db is a folder";
    QTest::addRow("its folder removed and made again, F5")
        << "folder gone" << true << "w.db is gone";
    QTest::addRow("made unreadable and readable again")
        << "unreadable" << false << "w.db cannot be read";
    QTest::addRow("WAL commit by another program") << "wal" << false << "";
    QTest::addRow("write killed half-way, then rolled back")
        << "unfinished" << false << "w.db holds an unfinished write";
}

// The section shows what is at its SQLite file's path: a file renamed over it, one restored after
// it was gone, a commit that reached only the -wal file; while nothing readable is there the
// section stays and the status line says why. A later write in place is seen too.
void TestTfBrivane::sectionFollowsTheFileAtItsPath() {
    QFETCH(QString, change);
    QFETCH(bool, byF5);
    QFETCH(QString, meanwhile);
    // Making a file unreadable only works when permissions stop this process reading.
    if (change == QLatin1String("unreadable") && !Fixtures::modeStopsReading())
        QSKIP("this process reads a file whatever its mode (root); ctest runs this case again "
              "without that capability (tst_tfbrivane_unreadable)");
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("questions"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/w.db");
    Fixtures::writeSmallQuestionDatabase(path);
    if (change == QLatin1String("wal"))
        Fixtures::editSqlite(path, {QStringLiteral("PRAGMA journal_mode = WAL")});
    const QString spare = dir.filePath(QStringLiteral("spare.db"));
    QVERIFY(QFile::copy(path, spare));
    // The spare copy says "Restored ten". It is renamed back into place in the remove and folder
    // rows.
    Fixtures::editSqlite(spare, {QStringLiteral("UPDATE txtf SET txtfHTML = 'Restored ten' "
                                                "WHERE txtfID = 1")});
    const std::unique_ptr<DatabaseConnection> connection =
        DatabaseConnection::open(QStringLiteral("sqlite:") + path);
    TfBrivane window;
    window.setConnection(connection.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnLoadQuestionsClick();
    QSignalSpy reloaded(&window, &TfBrivane::sectionReloaded);
    QSignalSpy failed(&window, &TfBrivane::reloadFailed);
    const auto shows = [&window](const QString &text) {
        return window.questionList()->item(0)->titleHtml().contains(text);
    };

    // The text that must appear once the file is back: the rename's or the WAL commit's, or the
    // original "Database ten" when the same file becomes readable again.
    QString expected = QStringLiteral("Restored ten");
    QSqlDatabase author;
    if (change == QLatin1String("rename")) {
        expected = QStringLiteral("Renamed ten");
        Fixtures::replaceByRename(path, {QStringLiteral("UPDATE txtf SET txtfHTML = 'Renamed ten' "
                                                        "WHERE txtfID = 1")});
    } else if (change == QLatin1String("wal")) {
        expected = QStringLiteral("Committed ten");
        // The author's program stays open, so that its commit stays in the -wal file.
        author = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("author"));
        author.setDatabaseName(path);
        QVERIFY(author.open());
        QVERIFY(QSqlQuery(author).exec(
            QStringLiteral("UPDATE txtf SET txtfHTML = 'Committed ten' WHERE txtfID = 1")));
    } else {
        // In these rows nothing readable is at the path for a while. The section object must stay
        // and keep showing "Database ten".
        TQlist *kept = window.questionList();
        const bool unreadable = change == QLatin1String("unreadable");
        const bool unfinished = change == QLatin1String("unfinished");
        if (unreadable || unfinished)
            expected = QStringLiteral("Database ten");
        if (unreadable) {
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        } else if (unfinished) {
            Fixtures::writeUnfinishedWrite(path);
        } else if (change == QLatin1String("folder gone")) {
            // The whole folder goes. After the failure is reported, an empty folder is made again
            // and the later rename restores the file.
            QVERIFY(QDir(folder).removeRecursively());
            QVERIFY(failed.wait(10000));
            QVERIFY(QDir().mkdir(folder));
        } else {
            QVERIFY(QFile::remove(path));
        }
        // A directory now stands where the file was.
        if (change == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        // F5 reads at once. Otherwise the test waits for the watcher to report the failure.
        if (byF5)
            QTest::keyClick(&window, Qt::Key_F5);
        else
            QVERIFY(failed.wait(10000));
        QVERIFY2(window.statusLine()->text().contains(meanwhile),
                 qPrintable(window.statusLine()->text()));
        QCOMPARE(window.questionList(), kept);
        QVERIFY(shows(QStringLiteral("Database ten")));
        // The directory is removed before the spare file is renamed into its place.
        if (change == QLatin1String("folder"))
            QVERIFY(QDir().rmdir(path));
        if (unfinished)
            QVERIFY2(window.statusLine()->text().contains(
                         QStringLiteral("Run: brivane-db check --recover sqlite:") + path),
                     qPrintable(window.statusLine()->text()));
        if (unreadable)
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        else if (unfinished) // what check --recover does: a writable opening rolls it back
            Fixtures::editSqlite(path, {QStringLiteral("SELECT count(*) FROM sqlite_master")});
        else
            QVERIFY(QFile::rename(spare, path));
    }
    if (byF5) {
        QTest::keyClick(&window, Qt::Key_F5);
        QVERIFY(shows(expected));
        // F5 shows the new text at once, with no sectionReloaded emitted.
        QCOMPARE(reloaded.count(), 0);
    } else {
        QVERIFY(reloaded.wait(10000));
        QTRY_VERIFY_WITH_TIMEOUT(shows(expected), 10000);
    }
    QVERIFY2(window.statusLine()->text().startsWith(QStringLiteral("sqlite:")),
             qPrintable(window.statusLine()->text()));
    if (change != QLatin1String("wal")) {
        // The connection now follows the file at the path. The WAL row does not check this.
        QCOMPARE(connection->fileIdentity(), FileIdentity::of(path));
    }
    if (author.isOpen())
        QCOMPARE(QFile::exists(path + QStringLiteral("-wal")), true);

    // The file now at the path is the one followed.
    const QString later = QStringLiteral("UPDATE txtf SET txtfHTML = 'Later ten' WHERE txtfID = 1");
    // The later write goes through the author in the WAL row and through editSqlite otherwise.
    // Either way the watcher must pick it up.
    if (author.isOpen())
        QVERIFY(QSqlQuery(author).exec(later));
    else
        Fixtures::editSqlite(path, {later});
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("Later ten")), 10000);
    // The handle is dropped before removeDatabase, since Qt warns about removing a connection that
    // is still in use.
    author = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("author"));
}

// Before any section is loaded the connection follows the path too.
void TestTfBrivane::loadingAfterAReplaceReadsTheNewFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.db"));
    Fixtures::writeSmallQuestionDatabase(path);
    const std::unique_ptr<DatabaseConnection> connection =
        DatabaseConnection::open(QStringLiteral("sqlite:") + path);
    TfBrivane window;
    window.setConnection(connection.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Fixtures::replaceByRename(path, {QStringLiteral("UPDATE txtf SET txtfHTML = 'Renamed ten' "
                                                    "WHERE txtfID = 1")});
    // Waits until the connection has moved to the renamed file, so that the load reads it.
    QTRY_COMPARE_WITH_TIMEOUT(connection->fileIdentity(), FileIdentity::of(path), 10000);
    window.btnLoadQuestionsClick();
    QVERIFY(window.questionList()->item(0)->titleHtml().contains(QStringLiteral("Renamed ten")));
}

void TestTfBrivane::keysPressTheFocusedLoadQuestions_data() {
    QTest::addColumn<int>("key");
    QTest::addRow("Space") << int(Qt::Key_Space);
    QTest::addRow("Enter") << int(Qt::Key_Enter);
    QTest::addRow("Return") << int(Qt::Key_Return);
}

// As a push button does wherever it stands, whether reached with Tab or by a screen reader.
void TestTfBrivane::keysPressTheFocusedLoadQuestions() {
    QFETCH(int, key);
    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPushButton *load = button(window, "btnLoadQuestions");
    // Focus is given as Tab would give it, and the key goes to the button itself.
    load->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(load->hasFocus());
    QTest::keyClick(load, Qt::Key(key));
    QTRY_VERIFY(window.questionList() != nullptr);
    QCOMPARE(window.questionList()->itemCount(), 4);
}

// Open… with a questionnaire file shows its section and names the file; Reload reads the file
// again, and a file broken since leaves the section as it was and says why.
void TestTfBrivane::questionnaireFileIsASource() {
    QSettings().clear();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("form.fhir.json"));
    QFile original(
        QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/form-builder-questionnaire.json"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray form = original.readAll();
    const auto write = [&path](const QByteArray &bytes) {
        // QSaveFile writes the whole file and commits it in one step. The lambda returns false on
        // any failed step.
        QSaveFile out(path);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
    };
    QVERIFY(write(form));
    TfBrivane window;
    SectionChoice all;
    all.questions = SectionChoice::Questions::All;
    window.setSectionChoice(all);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnLoadQuestionsClick();
    QAction *reload = window.findChild<QAction *>(QStringLiteral("actionReload"));
    QVERIFY(reload);
    // Reload is disabled while the compiled-in bank is the source.
    QVERIFY(!reload->isEnabled());

    // A plain path without "sqlite:" opens the file as a questionnaire: no database connection,
    // six items (the heading and five questions), and source kind Questionnaire.
    window.openSource(path);
    QCOMPARE(window.connection(), nullptr);
    QCOMPARE(window.questionList()->itemCount(), 6);
    QVERIFY(window.questionList()->item(1)->titleHtml().contains(u"Where did the attack"_qs));
    QCOMPARE(window.questionList()->source().kind(), QuestionSource::Kind::Questionnaire);
    QVERIFY2(qobject_cast<StatusLine *>(window.statusLine())
                 ->description()
                 .startsWith(u"FHIR questionnaire "_qs + path + u" · "_qs),
             qPrintable(qobject_cast<StatusLine *>(window.statusLine())->description()));
    QCOMPARE(TfBrivane::recentSources(), QStringList{path});
    QVERIFY(reload->isEnabled());
    // The status line counts the questionnaire items not shown as they stand and names the first.
    QVERIFY2(window.statusLine()->text().contains(
                 u"3 items of the questionnaire are not shown as they stand; the first: Item "
                 u"\"about.details\" was left out"_qs),
             qPrintable(window.statusLine()->text()));

    // A Patient resource in place of the form makes reloadSection throw InputError, and the shown
    // section stays as it was.
    QVERIFY(write(QByteArray(R"({"resourceType": "Patient"})")));
    TQlist *shown = window.questionList();
    try {
        window.reloadSection();
        QFAIL("a broken file was read");
    } catch (const InputError &error) {
        QVERIFY2(error.message().contains(u"not a Questionnaire"_qs), qPrintable(error.message()));
    }
    QCOMPARE(window.questionList(), shown);
    QCOMPARE(window.questionList()->itemCount(), 6);

    // A valid changed form reloads and shows the new wording.
    QVERIFY(write(QByteArray(form).replace("Where did the attack", "Where was the attack")));
    window.reloadSection();
    QVERIFY(window.questionList()->item(1)->titleHtml().contains(u"Where was the attack"_qs));
    QSettings().clear();
}

BRIVANE_TEST_MAIN(TestTfBrivane)
#include "tst_tfbrivane.moc"
