/*
 * Exercises FoldablePanel, a widget with a header above a stack of top-aligned children, each
 * placed right under the one before with its own margins and stretched to the panel's width. Most
 * tests change the stack and then either call ensureLayout to place it at once, or wait with QTRY_
 * for the shown panel's own layout pass. The panel's height comes from setPanelHeight and survives
 * collapsing, while the stacked height only feeds sizeHint. Nested holdLayout calls defer placing
 * until the last releaseLayout, and childrenRestacked carries the index a restack began from.
 * Clicks and keys on the header emit clicked.
 */
#include "foldablepanel.h"

#include <QAccessible>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TestFoldablePanel : public QObject {
    Q_OBJECT
private slots:
    void stacksChildrenInOrderOfAdding();
    void topDecidesThePlace_data();
    void topDecidesThePlace();
    void removedChildLeavesNoGap();
    void childThatGrowsMovesTheOnesBelow_data();
    void childThatGrowsMovesTheOnesBelow();
    void stackedHeightIsOfferedAsHint();
    void heldStacksArePlacedOnceOnRelease();
    void restackSaysWhereItBegan_data();
    void restackSaysWhereItBegan();
    void collapseShowsTheHeaderAlone();
    void heightSetWhileCollapsedShowsOnExpand();
    void clicks_data();
    void clicks();
    void headerKeys_data();
    void headerKeys();
};

namespace {
// A child whose height follows its width, as a wrapped text's does: one row per 100 pixels.
class WrappingChild : public QWidget {
public:
    using QWidget::QWidget;
    void setRows(int rows) {
        m_rows = rows;
        // updateGeometry is the child's only notice to the panel; the tests rely on the panel
        // reacting to it.
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Widths of 300 and above give one factor of 1, so 3 rows are 60 high; at width 150,
        // 300/150 = 2, so 3 rows are 120 high. qMax(width, 1) keeps a zero width from dividing by
        // zero.
        return m_rows * 20 * qMax(1, 300 / qMax(width, 1));
    }

private:
    int m_rows = 1;
};

// Only the height given here survives: the panel sets the width, as the geometries below show 300
// for a width-10 child.
QWidget *addChild(FoldablePanel &panel, int height, const QMargins &margins = {}) {
    auto *child = new QWidget(&panel);
    child->resize(10, height);
    panel.addTopAligned(child, margins);
    return child;
}
} // namespace

void TestFoldablePanel::stacksChildrenInOrderOfAdding() {
    FoldablePanel panel;
    panel.resize(300, 400);
    QWidget *a = addChild(panel, 10);
    QWidget *b = addChild(panel, 20, QMargins(5, 3, 4, 2));
    QWidget *c = addChild(panel, 30);
    panel.ensureLayout();
    const int top = panel.headerHeight();
    QCOMPARE(a->geometry(), QRect(0, top, 300, 10));
    // With left margin 5 and right margin 4, b gets x 5 and width 300 - 5 - 4 = 291, and its top
    // margin of 3 adds to a's 10.
    QCOMPARE(b->geometry(), QRect(5, top + 10 + 3, 291, 20));
    // c starts below b's bottom margin of 2.
    QCOMPARE(c->geometry(), QRect(0, top + 10 + 3 + 20 + 2, 300, 30));
}

void TestFoldablePanel::topDecidesThePlace_data() {
    QTest::addColumn<int>("top");
    QTest::addColumn<QList<int>>("order"); // indexes of the children a, b, c after the move of c
    QTest::addRow("below everything") << 10000 << QList<int>{0, 1, 2};
    // A top above the header puts c first.
    QTest::addRow("above everything") << -1 << QList<int>{2, 0, 1};
    // A top equal to a's own puts c after a, not before it.
    QTest::addRow("level with the first") << 0 << QList<int>{0, 2, 1};
}

void TestFoldablePanel::topDecidesThePlace() {
    QFETCH(int, top);
    QFETCH(QList<int>, order);
    FoldablePanel panel;
    panel.resize(300, 400);
    const QList<QWidget *> children{addChild(panel, 10), addChild(panel, 10), addChild(panel, 10)};
    panel.ensureLayout();
    // 0 stands for the first child's top.
    panel.setChildTop(children[2], top == 0 ? children[0]->y() : top);
    panel.ensureLayout();
    QList<QWidget *> expected;
    for (int i : order)
        expected << children[i];
    QCOMPARE(panel.topAlignedChildren(), expected);
    // Child positions also increase in the new order, so the reordering is placed and not only
    // listed.
    QVERIFY(expected[0]->y() < expected[1]->y() && expected[1]->y() < expected[2]->y());
}

void TestFoldablePanel::removedChildLeavesNoGap() {
    FoldablePanel panel;
    panel.resize(300, 400);
    panel.show();
    QWidget *a = addChild(panel, 10);
    QWidget *b = addChild(panel, 20);
    panel.ensureLayout();
    // Deleting a child takes it off the list at once, but its gap closes only on the shown panel's
    // next pass, hence the QTRY.
    delete a;
    QCOMPARE(panel.topAlignedChildren(), QList<QWidget *>{b});
    QTRY_COMPARE(b->y(), panel.headerHeight());
}

void TestFoldablePanel::childThatGrowsMovesTheOnesBelow_data() {
    QTest::addColumn<bool>("shown");
    QTest::addRow("shown panel, on its own") << true;
    QTest::addRow("hidden panel, when asked") << false;
}

// A child asks through updateGeometry() alone; the panel places it and the ones below again.
void TestFoldablePanel::childThatGrowsMovesTheOnesBelow() {
    QFETCH(bool, shown);
    FoldablePanel panel;
    panel.resize(300, 400);
    if (shown)
        panel.show();
    auto *text = new WrappingChild(&panel);
    panel.addTopAligned(text, QMargins(0, 2, 0, 3));
    QWidget *below = addChild(panel, 10);
    panel.ensureLayout();
    const int top = panel.headerHeight();
    // One row at width 300 is 20 high, plus a top margin of 2 and a bottom margin of 3 before the
    // next child.
    QCOMPARE(text->geometry(), QRect(0, top + 2, 300, 20));
    QCOMPARE(below->y(), top + 2 + 20 + 3);

    text->setRows(3);
    if (shown)
        QTRY_COMPARE(below->y(), top + 2 + 60 + 3);
    panel.ensureLayout();
    QCOMPARE(text->height(), 60);
    QCOMPARE(below->y(), top + 2 + 60 + 3);

    // A narrower panel wraps the text onto more rows.
    panel.resize(150, 400);
    panel.ensureLayout();
    QCOMPARE(text->geometry(), QRect(0, top + 2, 150, 120));
    QCOMPARE(below->geometry(), QRect(0, top + 2 + 120 + 3, 150, 10));
}

// The panel's height is its owner's to set; the stack only offers its own as a hint.
void TestFoldablePanel::stackedHeightIsOfferedAsHint() {
    FoldablePanel panel;
    panel.resize(300, 50);
    panel.setPanelHeight(50);
    addChild(panel, 100, QMargins(0, 5, 0, 5));
    panel.ensureLayout();
    // The panel keeps the height of 50 set by its owner even though the stack needs more.
    QCOMPARE(panel.height(), 50);
    QVERIFY(!panel.hasHeightForWidth());
    // The child's 100 plus its margins of 5 and 5 give 110 below the header.
    QCOMPARE(panel.sizeHint().height(), panel.headerHeight() + 110);
}

// A hold covers the panels within the panel too; only the last release places, at once and
// without the event loop, and each stack once. Released, the stack is Qt's again.
void TestFoldablePanel::heldStacksArePlacedOnceOnRelease() {
    FoldablePanel panel;
    panel.resize(300, 400);
    panel.setPanelHeight(400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto *inner = new FoldablePanel(&panel);
    inner->resize(300, 100);
    inner->setPanelHeight(100);
    panel.addTopAligned(inner);
    panel.ensureLayout();
    QSignalSpy outerPlaced(&panel, &FoldablePanel::childrenRestacked);
    QSignalSpy innerPlaced(inner, &FoldablePanel::childrenRestacked);

    panel.holdLayout();
    // Holds nest: two holds need two releases, so the first release below places nothing.
    panel.holdLayout();
    QWidget *below = addChild(panel, 10);
    QWidget *within = addChild(*inner, 20);
    panel.releaseLayout();
    QCoreApplication::processEvents();
    // Even after the event loop has run, both new children still sit at y 0, unplaced.
    QCOMPARE(below->y(), 0);
    QCOMPARE(within->y(), 0);
    QCOMPARE(outerPlaced.count(), 0);
    QCOMPARE(innerPlaced.count(), 0);

    // The last release places the outer and inner stacks synchronously, and each emits
    // childrenRestacked exactly once.
    panel.releaseLayout();
    // below goes under the header and the inner panel's 100.
    QCOMPARE(below->y(), panel.headerHeight() + 100);
    QCOMPARE(within->y(), inner->headerHeight());
    QCOMPARE(outerPlaced.count(), 1);
    QCOMPARE(innerPlaced.count(), 1);

    QWidget *last = addChild(panel, 5);
    // Once released, placing is back to Qt's own pass, so this waits; the new child goes under the
    // 100 and the 10.
    QTRY_COMPARE(last->y(), panel.headerHeight() + 100 + 10);
}

void TestFoldablePanel::restackSaysWhereItBegan_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("fromIndex");
    // The panel knows which child it hid, so the restack begins at that child's index, 3.
    QTest::addRow("hidden through the panel") << "setChildHidden" << 3;
    // Hidden behind the panel's back, the change is only known to have happened, so the restack
    // begins at 0.
    QTest::addRow("hidden by itself") << "hide" << 0;
    // The five existing children take indexes 0 to 4, so the added one starts the restack at 5.
    QTest::addRow("added") << "add" << 5;
    QTest::addRow("grown") << "resize" << 0;
}

// A section keeps running sums of its children's heights and recounts them from where the stack
// says it began placing them again: a child changed at or above that place would go uncounted.
// Qt says only that something changed; the panel knows which child it hid.
void TestFoldablePanel::restackSaysWhereItBegan() {
    QFETCH(QString, change);
    QFETCH(int, fromIndex);
    FoldablePanel panel;
    panel.resize(300, 400);
    panel.setPanelHeight(400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QList<QWidget *> children;
    // Heights 10 to 14, so each child's y differs from its neighbours'.
    for (int i = 0; i < 5; ++i)
        children.append(addChild(panel, 10 + i));
    panel.ensureLayout();
    QSignalSpy placed(&panel, &FoldablePanel::childrenRestacked);

    if (change == QLatin1String("setChildHidden"))
        panel.setChildHidden(children[3], true);
    else if (change == QLatin1String("hide"))
        children[3]->hide();
    else if (change == QLatin1String("add"))
        children.append(addChild(panel, 20));
    else { // as a panel that fits its content does
        children[3]->resize(children[3]->width(), 40);
        children[3]->updateGeometry();
    }
    panel.ensureLayout();

    QCOMPARE(placed.count(), 1);
    // The first argument of the single emission is the index the restack began from.
    QCOMPARE(placed.first().first().toInt(), fromIndex);
    // Placed whole all the same: each shown child right below the one before.
    int y = panel.headerHeight();
    for (QWidget *child : std::as_const(children)) {
        if (child->isHidden())
            continue;
        QCOMPARE(child->y(), y);
        y += child->height();
    }
}

void TestFoldablePanel::collapseShowsTheHeaderAlone() {
    FoldablePanel panel;
    panel.resize(300, 10);
    // The panel's expanded height comes from setPanelHeight, not from the resize above.
    panel.setPanelHeight(250);
    QWidget *child = addChild(panel, 20);
    QSignalSpy states(&panel, &FoldablePanel::expandedChanged);
    QVERIFY(panel.isExpanded());

    panel.setExpanded(false);
    QVERIFY(!panel.isExpanded());
    // Collapsed, the panel is just its header high and its children are hidden.
    QCOMPARE(panel.height(), panel.headerHeight());
    QVERIFY(child->isHidden());

    panel.setExpanded(true);
    QVERIFY(panel.isExpanded());
    QCOMPARE(panel.height(), 250);
    QVERIFY(!child->isHidden());
    // One expandedChanged per change of state: collapse and expand.
    QCOMPARE(states.count(), 2);
}

void TestFoldablePanel::heightSetWhileCollapsedShowsOnExpand() {
    FoldablePanel panel;
    panel.setPanelHeight(200);
    panel.setExpanded(false);
    // A height set while collapsed is kept without showing, and is applied when the panel expands.
    panel.setPanelHeight(320);
    QCOMPARE(panel.height(), panel.headerHeight());
    panel.setExpanded(true);
    QCOMPARE(panel.height(), 320);
}

void TestFoldablePanel::clicks_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("expected");
    QTest::addRow("empty client area") << "empty" << 1;
    QTest::addRow("header") << "header" << 1;
    // A button child takes the click itself, so the panel emits nothing.
    QTest::addRow("child that takes the click") << "button" << 0;
}

void TestFoldablePanel::clicks() {
    QFETCH(QString, where);
    QFETCH(int, expected);
    FoldablePanel panel;
    panel.resize(300, 10);
    panel.setPanelHeight(300);
    auto *button = new QPushButton(QStringLiteral("x"), &panel);
    button->resize(100, 40);
    panel.addTopAligned(button);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.ensureLayout();
    QSignalSpy clicked(&panel, &FoldablePanel::clicked);
    if (where == QLatin1String("empty"))
        QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(150, 280));
    else if (where == QLatin1String("header"))
        QTest::mouseClick(panel.headerWidget(), Qt::LeftButton);
    else
        QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), expected);
}

void TestFoldablePanel::headerKeys_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addRow("Space") << Qt::Key_Space;
    QTest::addRow("Return") << Qt::Key_Return;
    QTest::addRow("Enter") << Qt::Key_Enter;
}

void TestFoldablePanel::headerKeys() {
    QFETCH(Qt::Key, key);
    FoldablePanel panel;
    // The header has to be focusable to take focus and receive the keys.
    panel.setHeaderFocusable(true);
    panel.setHeaderText(QStringLiteral("Question 1 [10]"));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.headerWidget()->setFocus();
    // Focus arrives through the window system, so this waits for it.
    QTRY_VERIFY(panel.headerWidget()->hasFocus());
    QSignalSpy clicked(&panel, &FoldablePanel::clicked);
    QTest::keyClick(panel.headerWidget(), key);
    QCOMPARE(clicked.count(), 1);
    // The header's accessible name is its text, as given to setHeaderText.
    QCOMPARE(QAccessible::queryAccessibleInterface(panel.headerWidget())->text(QAccessible::Name),
             QStringLiteral("Question 1 [10]"));
}

QTEST_MAIN(TestFoldablePanel)
#include "tst_foldablepanel.moc"
