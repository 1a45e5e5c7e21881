#include "foldablepanel.h"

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
    void collapseShowsTheHeaderAlone();
    void heightSetWhileCollapsedShowsOnExpand();
    void clicks_data();
    void clicks();
    void headerKeys_data();
    void headerKeys();
};

namespace {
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
    QCOMPARE(b->geometry(), QRect(5, top + 10 + 3, 291, 20));
    QCOMPARE(c->geometry(), QRect(0, top + 10 + 3 + 20 + 2, 300, 30));
}

void TestFoldablePanel::topDecidesThePlace_data() {
    QTest::addColumn<int>("top");
    QTest::addColumn<QList<int>>("order"); // indexes of the children a, b, c after the move of c
    QTest::addRow("below everything") << 10000 << QList<int>{0, 1, 2};
    QTest::addRow("above everything") << -1 << QList<int>{2, 0, 1};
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
    QVERIFY(expected[0]->y() < expected[1]->y() && expected[1]->y() < expected[2]->y());
}

void TestFoldablePanel::removedChildLeavesNoGap() {
    FoldablePanel panel;
    panel.resize(300, 400);
    QWidget *a = addChild(panel, 10);
    QWidget *b = addChild(panel, 20);
    panel.ensureLayout();
    delete a;
    QCOMPARE(panel.topAlignedChildren(), QList<QWidget *>{b});
    QTRY_COMPARE(b->y(), panel.headerHeight());
}

void TestFoldablePanel::collapseShowsTheHeaderAlone() {
    FoldablePanel panel;
    panel.resize(300, 10);
    panel.setPanelHeight(250);
    QWidget *child = addChild(panel, 20);
    QSignalSpy states(&panel, &FoldablePanel::expandStateChanged);
    QCOMPARE(panel.ExpandState(), pesExpanded);

    panel.Collapse();
    QCOMPARE(panel.ExpandState(), pesCollapsed);
    QCOMPARE(panel.height(), panel.headerHeight());
    QVERIFY(child->isHidden());

    panel.Expand();
    QCOMPARE(panel.ExpandState(), pesExpanded);
    QCOMPARE(panel.height(), 250);
    QVERIFY(!child->isHidden());
    QCOMPARE(states.count(), 2);
}

void TestFoldablePanel::heightSetWhileCollapsedShowsOnExpand() {
    FoldablePanel panel;
    panel.setPanelHeight(200);
    panel.Collapse();
    panel.setPanelHeight(320);
    QCOMPARE(panel.height(), panel.headerHeight());
    panel.Expand();
    QCOMPARE(panel.height(), 320);
}

void TestFoldablePanel::clicks_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("expected");
    QTest::addRow("empty client area") << "empty" << 1;
    QTest::addRow("header") << "header" << 1;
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
    panel.setHeaderFocusable(true);
    panel.setHeaderText(QStringLiteral("Question 1 [10]"));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.headerWidget()->setFocus();
    QTRY_VERIFY(panel.headerWidget()->hasFocus());
    QSignalSpy clicked(&panel, &FoldablePanel::clicked);
    QTest::keyClick(panel.headerWidget(), key);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(panel.headerWidget()->accessibleName(), QStringLiteral("Question 1 [10]"));
}

QTEST_MAIN(TestFoldablePanel)
#include "tst_foldablepanel.moc"
