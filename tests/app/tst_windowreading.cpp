/*
 * Drives the main window as a keyboard or screen-reader user would. Each test builds a TfBrivane
 * window, shows it and waits until it is exposed, then loads the questions with
 * btnLoadQuestionsClick() or by pressing the load button. What a screen reader can reach is read
 * through QAccessible interfaces, walked from the window down. Focus is read through
 * QApplication::focusWidget() after simulated key presses. The loaded section comes from
 * questionList(), whose items give each question's header widget and answer list editor, and the
 * tests compare against those widgets.
 */
#include "answerlistview.h"
#include "apptest.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "tfbrivane.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

// The window for a reader who uses the keyboard alone or a screen reader.
class TestWindowReading : public QObject {
    Q_OBJECT
private slots:
    void windowIsAFrameWithoutHiddenButtons();
    void loadingPutsTheFocusOnTheFirstQuestion();
    void tabReachesEveryHeaderAndAnswerList();
    void keysScrollTheSection_data();
    void keysScrollTheSection();
};

namespace {

// Every object a screen reader reaches from iface, depth first.
void collectAccessible(QAccessibleInterface *iface, QList<QObject *> &found, int depth = 0) {
    // The depth cap of 64 turns a cycle in the accessibility tree into a failed check instead of
    // endless recursion.
    QVERIFY(depth < 64);
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        QVERIFY(child);
        // Navigation must agree both ways: a screen reader that moves back up from a child has to
        // land on the object it came from.
        QCOMPARE(child->parent()->object(), iface->object());
        // Children without a QObject are still descended into but not recorded, so the list holds
        // only real objects.
        if (child->object())
            found << child->object();
        collectAccessible(child, found, depth + 1);
    }
}

// Finds a push button by object name anywhere below the window; it is null when no QPushButton has
// that name.
QPushButton *button(TfBrivane &window, const char *name) {
    return window.findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

void TestWindowReading::windowIsAFrameWithoutHiddenButtons() {
    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface *frame = QAccessible::queryAccessibleInterface(&window);
    QCOMPARE(frame->role(), QAccessible::Window);
    QCOMPARE(frame->text(QAccessible::Name), window.windowTitle());

    QList<QObject *> reached;
    collectAccessible(frame, reached);
    QVERIFY(reached.contains(button(window, "btnLoadQuestions")));
    // btnRoles is looked up as a plain QWidget, so this check holds whatever widget class it is.
    QVERIFY(reached.contains(window.findChild<QWidget *>(QStringLiteral("btnRoles"))));
    QVERIFY(!reached.contains(button(window, "btnAddQlist")));
    QVERIFY(!reached.contains(button(window, "btnAddQItem")));

    // After loading, the tree is walked again from the same frame interface, so the children that
    // loading added are seen.
    window.btnLoadQuestionsClick();
    reached.clear();
    collectAccessible(frame, reached);
    // Each loaded item's answer list editor must be reachable; a null editor fails here too,
    // because the walk never records null.
    for (int i = 0; i < window.questionList()->itemCount(); ++i)
        QVERIFY(reached.contains(window.questionList()->item(i)->listEditor()));
}

// "Load Questions" turns itself off; the focus goes on to the first question's header, where a
// screen reader says which question the reader is at.
void TestWindowReading::loadingPutsTheFocusOnTheFirstQuestion() {
    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPushButton *load = button(window, "btnLoadQuestions");
    // QTRY_VERIFY polls, so a focus that takes effect only once the window is active still passes
    // before Space is pressed.
    load->setFocus();
    QTRY_VERIFY(load->hasFocus());
    // Space on a focused QPushButton clicks it, which loads the questions the way a keyboard user
    // does.
    QTest::keyClick(load, Qt::Key_Space);
    QVERIFY(window.questionList());
    QWidget *header = window.questionList()->item(0)->headerWidget();
    // QTRY_COMPARE polls, so a focus change that comes after the click returns still counts.
    QTRY_COMPARE(QApplication::focusWidget(), header);
    QAccessibleInterface *focused = QAccessible::queryAccessibleInterface(header);
    QVERIFY(focused->state().focused);
    QCOMPARE(focused->text(QAccessible::Name), QStringLiteral("Question 1 [10]"));
}

// Tab walks the section in reading order: each question's header, then its answers.
void TestWindowReading::tabReachesEveryHeaderAndAnswerList() {
    TfBrivane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnLoadQuestionsClick();
    TQlist *section = window.questionList();
    QList<QWidget *> expected;
    // The expected tab order for each item in turn is its header, then its answer list when it has
    // one.
    for (int i = 0; i < section->itemCount(); ++i) {
        expected << section->item(i)->headerWidget();
        if (section->item(i)->listEditor())
            expected << section->item(i)->listEditor();
    }
    // Loading leaves the focus on the first header, which is where the walk starts.
    QTRY_COMPARE(QApplication::focusWidget(), expected.first());

    QList<QWidget *> reached{expected.first()};
    // There are at most 64 presses, and the walk stops once as many distinct stops were reached as
    // expected. Example: three items with answer lists give six widgets, so five presses end it. A
    // press that keeps the focus where it was adds nothing.
    for (int step = 0; step < 64 && reached.size() < expected.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (now != reached.last())
            reached << now;
        // What has the focus is scrolled into view.
        const QRect shown(now->mapTo(section->viewport(), QPoint(0, 0)), now->size());
        QVERIFY(section->viewport()->rect().intersects(shown));
    }
    // Comparing the whole lists checks the order as well as the membership.
    QCOMPARE(reached, expected);
}

// The scroll test runs twice, once with the focus on the first header and once on the first answer
// list.
void TestWindowReading::keysScrollTheSection_data() {
    QTest::addColumn<QString>("focus");
    QTest::addRow("on a header") << "header";
    QTest::addRow("on an answer list") << "answers";
}

// Home and End go to the top and the bottom of the section; Page Down and Page Up move a page.
void TestWindowReading::keysScrollTheSection() {
    QFETCH(QString, focus);
    TfBrivane window;
    window.resize(464, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnLoadQuestionsClick();
    TQlist *section = window.questionList();
    QScrollBar *bar = section->verticalScrollBar();
    // The range must exceed two pages, so that two Page Down presses land on exact multiples of
    // pageStep without being clamped. Example: with pageStep 400 the maximum must be above 800.
    QTRY_VERIFY(bar->maximum() > 2 * bar->pageStep());
    QWidget *target = focus == QLatin1String("header") ? section->item(0)->headerWidget()
                                                       : section->item(0)->listEditor();
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    // Giving the focus must not scroll; the section has to start at the top.
    QCOMPARE(bar->value(), 0);

    // The keys go to the focused child itself, yet the section's own scroll bar must move.
    QTest::keyClick(target, Qt::Key_End);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(target, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(target, Qt::Key_PageDown);
    QCOMPARE(bar->value(), bar->pageStep());
    QTest::keyClick(target, Qt::Key_PageDown);
    QCOMPARE(bar->value(), 2 * bar->pageStep());
    QTest::keyClick(target, Qt::Key_PageUp);
    QCOMPARE(bar->value(), bar->pageStep());
    QVERIFY(target->hasFocus()); // scrolling leaves the focus where it was
}

BRIVANE_TEST_MAIN(TestWindowReading)
#include "tst_windowreading.moc"
