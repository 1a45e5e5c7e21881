/*
 * Drives a shown TfBrivane window through Qt Test to check its command surface: the File, View and
 * section menus with their entry texts, keys and on/off states, the top bar's layout and
 * screen-reader view, menus and the find bar made only on first use, recent sources, and copying
 * to the clipboard. Each test builds its own ShownWindow, and init clears QSettings and the
 * clipboard first, so recent sources and copied text from one test never reach the next. The
 * helpers read menus by their literal entry texts and catch popups that block in their own event
 * loop. Data-driven tests pair a _data slot of rows with a body that fetches one row per run.
 */
#include "apptest.h"

#include "commandline.h"

#include "databaseconnection.h"
#include "databasefixture.h"
#include "findbar.h"
#include "htmltext.h"
#include "menubutton.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "sqlitefiles.h"
#include "tfbrivane.h"
#include "windowcommands.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

// The window's commands in sight: the File and View buttons of the top bar, the section's context
// menu, their entries and keys, and what the entries do.
class TestWindowCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void helpNamesEveryKey();
    void init();
    void fileMenuEntriesAndKeys_data();
    void fileMenuEntriesAndKeys();
    void reloadNeedsADatabase();
    void keyOfACommandThatIsOffSaysWhy_data();
    void keyOfACommandThatIsOffSaysWhy();
    void menuButtonsAreMenuButtonsToScreenReaders();
    void menusAreMadeWhenFirstOpened();
    void topBarKeepsItsDesignAndTabOrder();
    void viewMenuHoldsWhatItsTipSays();
    void choosingARecentSourceOpensIt();
    void sectionMenuEntriesAndKeys();
    void copyTakesTheQuestionUnderThePointer();
    void copyFromTheKeyboardTakesTheFocusedQuestion_data();
    void copyFromTheKeyboardTakesTheFocusedQuestion();
    void noSectionMenuOutsideTheSection();
    void ctrlCInTheFindFieldCopiesItsSelection();
};

namespace {

// Owns a window that is already shown and active when the constructor returns, so key clicks and
// focus checks reach it; the two accessors hand back the menus held by the window's commands
// object.
struct ShownWindow {
    TfBrivane window;
    ShownWindow() {
        window.show();
        // A window that never turns active would make every key and focus check fail for an
        // unrelated reason, so the whole run stops here instead.
        if (!QTest::qWaitForWindowActive(&window))
            qFatal("window not shown");
    }
    QMenu *fileMenu() { return window.commands()->fileMenu(); }
    QMenu *sectionMenu() { return window.commands()->sectionMenu(); }
};

// Matches the raw text, mnemonic ampersand and ellipsis included (e.g. "&Copy", not "Copy"); gives
// the first match among the menu's own actions, where a submenu counts by its menu action's text,
// and null when nothing matches.
QAction *entryNamed(QMenu *menu, const QString &text) {
    for (QAction *entry : menu->actions())
        if (entry->text() == text)
            return entry;
    return nullptr;
}

// Separators become "-" so a single list comparison checks both the entries and where the
// separators fall, e.g. "&Reload", "-", "&Save Answers…" in the File menu.
QStringList entryTexts(QMenu *menu) {
    QStringList texts;
    for (QAction *entry : menu->actions())
        texts << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
    return texts;
}

// What the bank's first question copies as, with its second answer chosen.
QStringList firstQuestionWithSecondAnswer() {
    // Seven lines: the question's title, its text, one line per answer with "(x)" on the chosen
    // one and "( )" on the others, then the note; tests compare these against the first seven
    // lines of the clipboard.
    return {QStringLiteral("Question 1 [10]"),
            QStringLiteral("What was the duration of the attack?"),
            QStringLiteral("( ) < 30 sec"),
            QStringLiteral("(x) 1-5 min"),
            QStringLiteral("( ) > 5 min"),
            QStringLiteral("( ) 10-30 min"),
            QStringLiteral("If measured, epileptic seizure more likely than syncope; PNES = "
                           "psychogenic non-epileptic seizures")};
}

// The popup that `open` showed, closed again (a tool button's menu runs its own event loop until
// it closes, so `open` returns once the popup is closed); null when none showed.
QPointer<QWidget> popupOpenedBy(const std::function<void()> &open) {
    // QPointer turns null by itself if the popup is deleted after closing, so the caller never
    // holds a dangling pointer.
    QPointer<QWidget> seen;
    QTimer closer;
    // The timer fires inside the popup's nested event loop while open() blocks; every 10 ms it
    // looks for an active popup, records it and closes it, which lets open() return.
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&seen] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            seen = popup;
            popup->close();
        }
    });
    closer.start();
    // When open() shows no popup, the lambda never finds one and seen stays null; the timer stops
    // when it goes out of scope on return.
    open();
    return seen;
}

} // namespace

void TestWindowCommands::initTestCase() {
    // Points QStandardPaths at test locations for the whole run, keeping files written there away
    // from the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestWindowCommands::init() {
    // Clearing settings empties the recent sources, which the "none yet" row and the recent-source
    // test rely on; an empty clipboard lets tests prove that nothing was copied.
    QSettings().clear();
    QGuiApplication::clipboard()->clear();
}

void TestWindowCommands::fileMenuEntriesAndKeys_data() {
    // Columns: the exact entry text, the shortcut it should carry (an empty sequence means none),
    // and whether it is on before and after a section is loaded.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<bool>("enabledBefore");
    QTest::addColumn<bool>("enabledAfter");
    QTest::addRow("open") << "&Open…" << QKeySequence(QKeySequence::Open) << true << true;
    QTest::addRow("recent sources, none yet") << "Open Re&cent" << QKeySequence() << false << false;
    // Without a database connection Reload stays off even after loading; reloadNeedsADatabase
    // covers the connected case.
    QTest::addRow("reload, compiled-in questions")
        << "&Reload" << QKeySequence(QKeySequence::Refresh) << false << false;
    QTest::addRow("export") << "&Export…" << QKeySequence(QStringLiteral("Ctrl+E")) << false
                            << true;
    QTest::addRow("print") << "&Print…" << QKeySequence(QKeySequence::Print) << false << true;
    QTest::addRow("save answers") << "&Save Answers…" << QKeySequence(QKeySequence::Save) << false
                                  << true;
    QTest::addRow("open answers") << "Open &Answers…"
                                  << QKeySequence(QStringLiteral("Ctrl+Shift+O")) << false << true;
    QTest::addRow("clear answers") << "C&lear Answers" << QKeySequence() << false << true;
    QTest::addRow("mark as complete") << "&Mark as Complete" << QKeySequence() << false << true;
    QTest::addRow("send answers") << "Se&nd Answers…" << QKeySequence() << false << true;
    QTest::addRow("patient and author")
        << "Patient and A&uthor…" << QKeySequence() << false << true;
}

// Each entry shows its key and is on only while its command can do something; its key works
// from the start, before the menu was ever opened.
void TestWindowCommands::fileMenuEntriesAndKeys() {
    QFETCH(QString, text);
    QFETCH(QKeySequence, key);
    QFETCH(bool, enabledBefore);
    QFETCH(bool, enabledAfter);
    ShownWindow shown;
    QMenu *menu = shown.fileMenu();
    // Every row re-checks the whole layout, so a moved or renamed entry fails each row, not just
    // one.
    QCOMPARE(entryTexts(menu),
             (QStringList{"&Open…", "Open Re&cent", "&Reload", "-", "&Save Answers…",
                          "Open &Answers…", "Patient and A&uthor…", "&Mark as Complete",
                          "Se&nd Answers…", "C&lear Answers", "-", "&Export…", "&Print…"}));
    QAction *entry = entryNamed(menu, text);
    QVERIFY(entry);
    QCOMPARE(entry->shortcut(), key);
    QCOMPARE(entry->isEnabled(), enabledBefore);
    // Loads a section, which is what turns on the entries whose enabledAfter is true.
    shown.window.btnLoadQuestionsClick();
    QCOMPARE(entry->isEnabled(), enabledAfter);
}

// Reload is on with a database source, before and after loading; its key says why when it is off.
void TestWindowCommands::reloadNeedsADatabase() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("questions.db"));
    Fixtures::writeSmallQuestionDatabase(path);
    // Declared before the window, so it is destroyed after it: the window only gets a raw pointer
    // through setConnection and must not outlive the connection.
    const std::unique_ptr<DatabaseConnection> connection =
        DatabaseConnection::open(QStringLiteral("sqlite:") + path);
    ShownWindow shown;
    QAction *reload = shown.window.reloadAction();
    // F5 before any connection still reaches the window and explains itself on the status line
    // instead of doing nothing.
    QTest::keyClick(&shown.window, Qt::Key_F5);
    QVERIFY2(shown.window.statusLine()->text().startsWith(QStringLiteral("Nothing to reload")),
             qPrintable(shown.window.statusLine()->text()));
    shown.window.setConnection(connection.get());
    QVERIFY(reload->isEnabled());
    shown.window.btnLoadQuestionsClick();
    QVERIFY(reload->isEnabled());
    // Taking the connection away turns Reload off again, so its state follows the connection
    // rather than being fixed at load time.
    shown.window.setConnection(nullptr);
    QVERIFY(!reload->isEnabled());
}

void TestWindowCommands::keyOfACommandThatIsOffSaysWhy_data() {
    // Each row pairs a key with the exact status text it must produce on a fresh window, before
    // anything is loaded.
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("said");
    QTest::addRow("Ctrl+E") << QKeySequence(QStringLiteral("Ctrl+E"))
                            << "Nothing to export yet: press Load Questions first.";
    QTest::addRow("Ctrl+P") << QKeySequence(QKeySequence::Print)
                            << "Nothing to print yet: press Load Questions first.";
    QTest::addRow("Ctrl+C") << QKeySequence(QKeySequence::Copy)
                            << "Nothing to copy yet: press Load Questions first.";
    QTest::addRow("F5") << QKeySequence(QKeySequence::Refresh)
                        << "Nothing to reload: the questions are compiled in; open a database "
                           "first.";
}

void TestWindowCommands::keyOfACommandThatIsOffSaysWhy() {
    QFETCH(QKeySequence, key);
    QFETCH(QString, said);
    ShownWindow shown;
    // Sends the key to the window without opening a menu; the command is off, yet the key still
    // leaves a message.
    QTest::keySequence(&shown.window, key);
    QCOMPARE(shown.window.statusLine()->text(), said);
    // Holds for every row and matters for Ctrl+C: an off Copy must not put anything on the cleared
    // clipboard.
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
}

// Before their menus are made as after: a menu button with its name, key and "show menu".
void TestWindowCommands::menuButtonsAreMenuButtonsToScreenReaders() {
    ShownWindow shown;
    const auto *top = shown.window.findChild<QFrame *>(QStringLiteral("PanelTop"));
    const QList<std::pair<QString, QString>> buttons{
        {"btnRoles", "Roles"}, {"btnFile", "File"}, {"btnView", "View"}};
    for (const auto &[name, shownName] : buttons) {
        auto *button = top->findChild<MenuButton *>(name);
        QVERIFY2(button, qPrintable(name));
        // No menu exists yet, so the role, name and actions checked below must come from the
        // button itself.
        QVERIFY(!button->menu());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::ButtonMenu);
        QCOMPARE(accessible->text(QAccessible::Name), shownName);
        // The accelerator is the mnemonic of the button's text, e.g. "&File" gives Alt+F in the
        // platform's own spelling.
        QCOMPARE(accessible->text(QAccessible::Accelerator),
                 QKeySequence(QKeySequence::mnemonic(button->text()))
                     .toString(QKeySequence::NativeText));
        // An empty mnemonic would make the comparison above pass trivially, so each button must
        // really carry one.
        QVERIFY(!accessible->text(QAccessible::Accelerator).isEmpty());
        QVERIFY(accessible->state().hasPopup);
        QAccessibleActionInterface *actions = accessible->actionInterface();
        QVERIFY(actions);
        // Exactly one action, the standard "show menu", and nothing else such as a plain press.
        QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::showMenuAction()});
        // The accessible action has to open the menu even though none was made yet; the popup is
        // closed again right away.
        QWidget *opened =
            popupOpenedBy([&] { actions->doAction(QAccessibleActionInterface::showMenuAction()); });
        QVERIFY(button->menu());
        QCOMPARE(opened, button->menu());
        // Once the menu exists, the button still reports itself as a menu button.
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->role(), QAccessible::ButtonMenu);
    }
}

// The window starts without the menus and the find bar; the keys work before; the Alt key and a
// click make the menu and open it.
void TestWindowCommands::menusAreMadeWhenFirstOpened() {
    ShownWindow shown;
    MenuButton *file = shown.window.commands()->fileButton();
    MenuButton *view = shown.window.commands()->viewButton();
    QCOMPARE(file->menu(), nullptr);
    QCOMPARE(view->menu(), nullptr);
    // No QMenu anywhere under the window, the section menu included, until something asks for one.
    QCOMPARE(shown.window.findChildren<QMenu *>(), QList<QMenu *>{});
    // Nor the find bar, until the reader finds.
    QCOMPARE(shown.window.findChild<QWidget *>(QStringLiteral("findBar")), nullptr);
    // Ctrl+F makes the find bar on the spot and shows it.
    QTest::keyClick(&shown.window, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(shown.window.findChild<QWidget *>(QStringLiteral("findBar")));
    QVERIFY(shown.window.findBar()->isVisible());
    // The focus is inside the find bar now, so Escape goes there and hides it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!shown.window.findBar()->isVisible());
    shown.window.btnLoadQuestionsClick();
    // Zooming out through its key works while the View menu still does not exist, and using it
    // does not make the menu.
    QTest::keyClick(&shown.window, Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(shown.window.zoomPercent() < 100);
    QCOMPARE(view->menu(), nullptr);

    QWidget *opened =
        popupOpenedBy([&] { QTest::keyClick(&shown.window, Qt::Key_F, Qt::AltModifier); });
    QVERIFY(file->menu());
    QCOMPARE(opened, file->menu());
    QCOMPARE(entryTexts(file->menu()).first(), QStringLiteral("&Open…"));
    opened = popupOpenedBy([&] { QTest::mouseClick(view, Qt::LeftButton); });
    QVERIFY(view->menu());
    QCOMPARE(opened, view->menu());
    // Opened again, the same menu.
    QMenu *made = view->menu();
    // A second click reuses the menu made by the first, so the pointer stays the same.
    QCOMPARE(popupOpenedBy([&] { QTest::mouseClick(view, Qt::LeftButton); }), made);
    QCOMPARE(view->menu(), made);
}

// The File and View buttons sit right of Roles without covering the designed buttons' places;
// Tab still reaches only "Load Questions".
void TestWindowCommands::topBarKeepsItsDesignAndTabOrder() {
    ShownWindow shown;
    auto *top = shown.window.findChild<QFrame *>(QStringLiteral("PanelTop"));
    auto *load = shown.window.findChild<QPushButton *>(QStringLiteral("btnLoadQuestions"));
    const QWidget *roles = top->findChild<QWidget *>(QStringLiteral("btnRoles"));
    MenuButton *file = shown.window.commands()->fileButton();
    MenuButton *view = shown.window.commands()->viewButton();
    QCOMPARE(file->parentWidget(), top);
    QCOMPARE(view->parentWidget(), top);
    // Both buttons share PanelTop as parent, so their geometries are comparable in the same
    // coordinates.
    QVERIFY(file->geometry().left() > roles->geometry().right());
    QVERIFY(view->geometry().left() > file->geometry().right());
    QVERIFY(!file->geometry().intersects(load->geometry()));
    QVERIFY(!view->geometry().intersects(load->geometry()));
    // Where the hidden buttons sit, a click still finds nothing to press.
    for (const char *name : {"btnAddQlist", "btnAddQItem"})
        QCOMPARE(
            top->childAt(top->findChild<QWidget *>(QString::fromLatin1(name))->geometry().center()),
            nullptr);
    QCOMPARE(file->text(), QStringLiteral("&File"));
    // Keeping both buttons out of the focus chain is what leaves the Tab order as it was.
    QCOMPARE(file->focusPolicy(), Qt::NoFocus);
    QCOMPARE(view->focusPolicy(), Qt::NoFocus);
    load->setFocus();
    // Four presses so that a cycle through any other focusable widget would show up at least once.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&shown.window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), load);
    }
}

// brivane --help lists the window's keys: every command's first key is there.
void TestWindowCommands::helpNamesEveryKey() {
    QCommandLineParser parser;
    addBrivaneOptions(parser);
    // simplified() folds the help's line breaks and padding into single spaces, so a key is found
    // wherever the text wraps.
    const QString help = parser.helpText().simplified();
    ShownWindow shown;
    int keys = 0;
    // Only actions attached to the window itself are checked, and for each only its first key.
    for (const QAction *action : shown.window.actions()) {
        if (action->shortcuts().isEmpty())
            continue;
        const QString key = action->shortcuts().constFirst().toString(QKeySequence::NativeText);
        QVERIFY2(help.contains(key), qPrintable(action->text() + QLatin1Char(' ') + key));
        ++keys;
    }
    // Makes sure the loop really checked keys instead of passing because no action had any.
    QVERIFY(keys >= 12);
}

void TestWindowCommands::viewMenuHoldsWhatItsTipSays() {
    ShownWindow shown;
    MenuButton *view = shown.window.commands()->viewButton();
    // The tip names Alt+V, the View button's mnemonic, and promises what the entries listed next
    // hold.
    QCOMPARE(view->toolTip(),
             QStringLiteral("Find, zoom, expand and collapse all, show all questions (Alt+V)"));
    QCOMPARE(entryTexts(shown.window.viewMenu()),
             (QStringList{"&Find…", "Find &Next", "Find &Previous", "-", "Zoom &In", "Zoom &Out",
                          "&Actual Size", "-", "&Expand All", "&Collapse All", "-",
                          "Show &All Questions of This Source"}));
    // Every entry carries a key except separators, the two entries ending in " All", and the
    // show-all entry, whose text does not end in " All" and so needs its own exception.
    for (QAction *entry : shown.window.viewMenu()->actions())
        QVERIFY2(entry->isSeparator() || !entry->shortcuts().isEmpty() ||
                     entry->text().endsWith(QLatin1String(" All")) ||
                     entry == shown.window.showAllAction(),
                 qPrintable(entry->text()));
}

// Most recent first; choosing one opens it as Open… would, and it moves to the top.
void TestWindowCommands::choosingARecentSourceOpensIt() {
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.db"));
    const QString second = dir.filePath(QStringLiteral("second.db"));
    Fixtures::writeSmallQuestionDatabase(first);
    Fixtures::writeSmallQuestionDatabase(second);
    // Changes the first text row of the second database only, so the first question's title shows
    // which source is open.
    Fixtures::editSqlite(second, {QStringLiteral("UPDATE txtf SET txtfHTML = '<b>Second ten</b>' "
                                                 "WHERE txtfID = 1")});
    const QString firstUrl = QStringLiteral("sqlite:") + first;
    const QString secondUrl = QStringLiteral("sqlite:") + second;
    ShownWindow shown;
    shown.window.btnLoadQuestionsClick();
    // The submenu is found as a child of the File menu by its object name.
    auto *recent = shown.fileMenu()->findChild<QMenu *>(QStringLiteral("menuRecentSources"));
    QVERIFY(recent);
    // Off because init cleared the settings that keep recent sources.
    QVERIFY(!recent->menuAction()->isEnabled());
    shown.window.openSource(firstUrl);
    shown.window.openSource(secondUrl);
    // The source opened last comes first.
    QCOMPARE(entryTexts(recent), (QStringList{secondUrl, firstUrl}));
    QVERIFY(recent->menuAction()->isEnabled());
    QVERIFY(shown.window.questionList()->item(0)->titleHtml().contains(QStringLiteral("Second")));

    // Triggers the older entry; it must open that source and move it to the top.
    entryNamed(recent, firstUrl)->trigger();
    QCOMPARE(shown.window.connection()->displayUrl(), firstUrl);
    QVERIFY(
        shown.window.questionList()->item(0)->titleHtml().contains(QStringLiteral("Database ten")));
    QCOMPARE(entryTexts(recent), (QStringList{firstUrl, secondUrl}));

    // A source gone since is reported; the section and its source stay.
    InterceptedErrors errors;
    // The file is removed after it entered the list, so its entry now points at nothing.
    QFile::remove(second);
    entryNamed(recent, secondUrl)->trigger();
    // Exactly one error is reported, and the window keeps the first source open.
    QCOMPARE(errors.messages.size(), 1);
    QCOMPARE(shown.window.connection()->displayUrl(), firstUrl);
}

void TestWindowCommands::sectionMenuEntriesAndKeys() {
    ShownWindow shown;
    QMenu *menu = shown.sectionMenu();
    // Separator positions are part of the layout, through entryTexts.
    QCOMPARE(entryTexts(menu), (QStringList{"&Copy", "-", "&Find…", "-", "&Expand All",
                                            "&Collapse All", "-", "&Export…", "&Print…"}));
    QCOMPARE(entryNamed(menu, "&Copy")->shortcut(), QKeySequence(QKeySequence::Copy));
    QCOMPARE(entryNamed(menu, "&Find…")->shortcut(), QKeySequence(QKeySequence::Find));
    // Copy, Export and Print need a loaded section, so they start off; Find and the expand entries
    // are not checked here.
    for (const char *needsSection : {"&Copy", "&Export…", "&Print…"})
        QVERIFY2(!entryNamed(menu, needsSection)->isEnabled(), needsSection);
    shown.window.btnLoadQuestionsClick();
    for (const char *needsSection : {"&Copy", "&Export…", "&Print…"})
        QVERIFY2(entryNamed(menu, needsSection)->isEnabled(), needsSection);
}

// A right click on a question's text opens the section's menu; Copy puts that question's plain
// text on the clipboard, whichever question has the focus.
void TestWindowCommands::copyTakesTheQuestionUnderThePointer() {
    ShownWindow shown;
    shown.window.btnLoadQuestionsClick();
    TQlist *section = shown.window.questionList();
    // Answers count from zero, so 1 chooses the second answer, the "(x)" line of the expected
    // text.
    section->item(0)->chooseAnswer(1);
    // Focus sits on the third question, so a copy of the first proves that the pointer wins over
    // the focus.
    section->item(2)->headerWidget()->setFocus();
    QWidget *text = section->item(0)->titleText();
    const QPoint at = text->rect().center();
    // A mouse-reason context event at the center of the first question's title, with its global
    // position mapped from the title.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, text->mapToGlobal(at));
    QApplication::sendEvent(text, &click);
    // The menu may show only after further events, hence the retrying check.
    QTRY_VERIFY(shown.sectionMenu()->isVisible());
    QAction *copy = entryNamed(shown.sectionMenu(), "&Copy");
    QTest::mouseClick(shown.sectionMenu(), Qt::LeftButton, {},
                      shown.sectionMenu()->actionGeometry(copy).center());
    QTRY_VERIFY(!shown.sectionMenu()->isVisible());
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    // More than the seven fixed lines: the note from the fixed text is followed by at least one
    // more line.
    QVERIFY2(copied.size() > 7, qPrintable(copied.join(QLatin1Char('|'))));
    QCOMPARE(copied.mid(0, 7), firstQuestionWithSecondAnswer());
    // The comment shown for the reader roles comes last, without its markup.
    QVERIFY(!copied.last().isEmpty());
    // Any "<" followed by a letter or a slash would be a leftover tag.
    QVERIFY(!QGuiApplication::clipboard()->text().contains(
        QRegularExpression(QStringLiteral("<[a-zA-Z/]"))));
    QCOMPARE(shown.window.statusLine()->text(), QStringLiteral("Copied Question 1 [10]"));

    // Afterwards the key copies the focused question again, not the one the menu was opened on.
    // (The off-screen platform hands the focus back only once the window is active again.)
    QTRY_COMPARE(QApplication::activeWindow(), &shown.window);
    // The menu's copy must not stick: Ctrl+C now takes the focused third question.
    QWidget *focused = section->item(2)->headerWidget();
    focused->setFocus();
    QTest::keyClick(focused, Qt::Key_C, Qt::ControlModifier);
    QVERIFY2(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Question 3 [12]\n")),
             qPrintable(QGuiApplication::clipboard()->text()));
}

void TestWindowCommands::copyFromTheKeyboardTakesTheFocusedQuestion_data() {
    QTest::addColumn<QString>("way");
    QTest::addRow("Menu key") << "menu key";
    QTest::addRow("Shift+F10") << "shift+f10";
    QTest::addRow("Ctrl+C") << "ctrl+c";
}

void TestWindowCommands::copyFromTheKeyboardTakesTheFocusedQuestion() {
    QFETCH(QString, way);
    ShownWindow shown;
    shown.window.btnLoadQuestionsClick();
    TQlist *section = shown.window.questionList();
    // The second question's header takes the focus, so each way must copy "Question 2 [11]".
    QWidget *header = section->item(1)->headerWidget();
    header->setFocus();
    // Waits until the focus really arrived, since the keyboard ways act on the focused widget.
    QTRY_COMPARE(QApplication::focusWidget(), header);
    if (way == QLatin1String("ctrl+c")) {
        QTest::keyClick(header, Qt::Key_C, Qt::ControlModifier);
    } else {
        if (way == QLatin1String("menu key")) {
            // What the platform sends the focused widget for the Menu key.
            QContextMenuEvent key(QContextMenuEvent::Keyboard, header->rect().center(),
                                  header->mapToGlobal(header->rect().center()));
            QApplication::sendEvent(header, &key);
        } else {
            QTest::keyClick(header, Qt::Key_F10, Qt::ShiftModifier);
        }
        QMenu *menu = shown.sectionMenu();
        QTRY_VERIFY(menu->isVisible());
        // Clicks Copy at the center of its own rectangle in the menu.
        QTest::mouseClick(menu, Qt::LeftButton, {},
                          menu->actionGeometry(entryNamed(menu, "&Copy")).center());
        QTRY_VERIFY(!menu->isVisible());
    }
    // The same result for all three rows: opening the menu from the keyboard and choosing Copy
    // matches Ctrl+C.
    QTRY_VERIFY2(
        QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Question 2 [11]\n")),
        qPrintable(QGuiApplication::clipboard()->text()));
}

// Over the top bar, or before a section is loaded, a right click opens nothing.
void TestWindowCommands::noSectionMenuOutsideTheSection() {
    ShownWindow shown;
    auto *top = shown.window.findChild<QFrame *>(QStringLiteral("PanelTop"));
    // A point in PanelTop's own coordinates, used for the right click over the top bar.
    const QPoint at(440, 30);
    // A right click into the window before any section is loaded; it must not open the menu
    // either.
    QContextMenuEvent before(QContextMenuEvent::Mouse, QPoint(232, 400),
                             shown.window.mapToGlobal(QPoint(232, 400)));
    QApplication::sendEvent(&shown.window, &before);
    shown.window.btnLoadQuestionsClick();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, top->mapToGlobal(at));
    QApplication::sendEvent(top, &click);
    // Lets any queued popup appear before the checks, so a late menu would still be caught.
    QCoreApplication::processEvents();
    QVERIFY(!shown.sectionMenu()->isVisible());
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    // Copy without a question under the pointer or in focus says so.
    QApplication::focusWidget()->clearFocus();
    shown.window.commands()->copyAction()->trigger();
    QVERIFY(shown.window.statusLine()->text().startsWith(QStringLiteral("No question to copy")));
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
}

void TestWindowCommands::ctrlCInTheFindFieldCopiesItsSelection() {
    ShownWindow shown;
    shown.window.btnLoadQuestionsClick();
    // Ctrl+F moves the focus into the find bar's field, checked next.
    QTest::keyClick(&shown.window, Qt::Key_F, Qt::ControlModifier);
    QWidget *field = QApplication::focusWidget();
    QVERIFY(shown.window.findBar()->isAncestorOf(field));
    QTest::keyClicks(field, QStringLiteral("seizure"));
    // Selects the typed text, so Ctrl+C must copy it from the field rather than copy a question.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("seizure"));
}

BRIVANE_TEST_MAIN(TestWindowCommands)
#include "tst_windowcommands.moc"
