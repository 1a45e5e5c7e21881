#include "answerlistview.h"
#include "fonts.h"
#include "questionbank.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

class TestAnswerListView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void clickOrder_data();
    void clickOrder();
    void keysActivateAnAnswer_data();
    void keysActivateAnAnswer();
    void tabReachesEveryAnswer();
    void chipsFitTheHeightRule_data();
    void chipsFitTheHeightRule();
    void scrollsWhenAnswersNeedMoreRoom();
    void pressedAnswerLooksDifferent();
    void labelsAreShownAsWritten();
    void answersReplacedShowOnlyTheNewOnes_data();
    void answersReplacedShowOnlyTheNewOnes();
};

namespace {
void fill(AnswerListView &list, const QStringList &labels) {
    list.clearItems();
    AnswerListUpdate update(list);
    for (const QString &label : labels) {
        AnswerItem &item = list.addItem();
        item.Text = label;
        item.Tag = qint32(label.size());
    }
}

// Records the list's signals in the order they come.
QStringList *record(AnswerListView &list) {
    auto *events = new QStringList;
    QObject::connect(&list, &AnswerListView::clicked, &list,
                     [events] { events->append("clicked"); });
    QObject::connect(&list, &AnswerListView::itemClicked, &list,
                     [events](int i) { events->append(QStringLiteral("item %1").arg(i)); });
    QObject::connect(&list, &QObject::destroyed, [events] { delete events; });
    return events;
}
} // namespace

void TestAnswerListView::initTestCase() {
    installFontSubstitutions();
}

void TestAnswerListView::clickOrder_data() {
    QTest::addColumn<int>("target"); // chip index, or -1 for the space beside the chips
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("first answer") << 0 << QStringList{"clicked", "item 0"};
    QTest::addRow("second answer") << 1 << QStringList{"clicked", "item 1"};
    QTest::addRow("beside the answers") << -1 << QStringList{"clicked"};
}

void TestAnswerListView::clickOrder() {
    QFETCH(int, target);
    QFETCH(QStringList, expected);
    AnswerListView list;
    list.resize(400, 10);
    list.setListHeight(120);
    fill(list, {"Yes", "No"});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QStringList *events = record(list);
    if (target >= 0)
        QTest::mouseClick(list.chip(target), Qt::LeftButton);
    else
        QTest::mouseClick(list.widget(), Qt::LeftButton, {}, QPoint(390, 110));
    QCOMPARE(*events, expected);
}

void TestAnswerListView::keysActivateAnAnswer_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addRow("Space") << Qt::Key_Space;
    QTest::addRow("Return") << Qt::Key_Return;
    QTest::addRow("Enter") << Qt::Key_Enter;
}

void TestAnswerListView::keysActivateAnAnswer() {
    QFETCH(Qt::Key, key);
    AnswerListView list;
    list.resize(400, 100);
    list.setListHeight(100);
    fill(list, {"Yes", "No"});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QStringList *events = record(list);
    list.chip(1)->setFocus();
    QTRY_VERIFY(list.chip(1)->hasFocus());
    QTest::keyClick(list.chip(1), key);
    QCOMPARE(*events, (QStringList{"clicked", "item 1"}));
}

void TestAnswerListView::tabReachesEveryAnswer() {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit;
    auto *list = new AnswerListView;
    auto *after = new QLineEdit;
    layout->addWidget(before);
    layout->addWidget(list);
    layout->addWidget(after);
    list->setListHeight(100);
    list->setMinimumHeight(100);
    fill(*list, {"One", "Two", "Three"});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    before->setFocus();
    QTRY_VERIFY(before->hasFocus());
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list->chip(i));
        QCOMPARE(list->chip(i)->accessibleDescription(),
                 QStringLiteral("Answer %1 of 3").arg(i + 1));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);
}

// At the section's default width every answer of the bank's questions lies inside the height
// that one 45-pixel row per 40 characters gives.
void TestAnswerListView::chipsFitTheHeightRule_data() {
    QTest::addColumn<int>("questionId");
    QTest::addColumn<int>("height");
    QTest::addRow("question 10") << 10 << 45;
    QTest::addRow("question 11") << 11 << 225;
    QTest::addRow("question 12") << 12 << 135;
    QTest::addRow("question 17") << 17 << 180;
}

void TestAnswerListView::chipsFitTheHeightRule() {
    QFETCH(int, questionId);
    QFETCH(int, height);
    AnswerListView list;
    list.setItemFont(Fonts::font(QStringLiteral("Segoe UI Semibold"), 16, true));
    list.resize(447, 10);
    list.setListHeight(height);
    SetQListEditorItems(questionId, list);
    QVERIFY(list.itemCount() > 0);
    QVERIFY2(list.contentHeight() <= height,
             qPrintable(QStringLiteral("needs %1").arg(list.contentHeight())));
    for (int i = 0; i < list.itemCount(); ++i)
        QVERIFY(list.chip(i)->geometry().right() < list.width());
    if (questionId == 11) { // six long labels: one row each
        for (int i = 1; i < list.itemCount(); ++i) {
            const int pitch = list.chip(i)->y() - list.chip(i - 1)->y();
            QVERIFY2(pitch > 0 && pitch <= 37, qPrintable(QString::number(pitch)));
        }
    }
}

void TestAnswerListView::scrollsWhenAnswersNeedMoreRoom() {
    AnswerListView list;
    list.resize(300, 10);
    list.setListHeight(45);
    QStringList labels;
    for (int i = 0; i < 12; ++i)
        labels << QStringLiteral("A fairly long answer %1").arg(i);
    fill(list, labels);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(list.contentHeight() > 45);
    QTRY_VERIFY(list.verticalScrollBar()->maximum() > 0);
    QVERIFY(list.verticalScrollBar()->maximum() >= list.contentHeight() - 45 - 1);
}

void TestAnswerListView::pressedAnswerLooksDifferent() {
    AnswerListView list;
    list.resize(300, 60);
    list.setListHeight(60);
    fill(list, {"Yes", "No"});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    QWidget *pressedChip = list.chip(0);
    QWidget *focusedChip = list.chip(1);
    const QImage normal = pressedChip->grab().toImage();
    QTest::mousePress(pressedChip, Qt::LeftButton);
    QVERIFY(pressedChip->grab().toImage() != normal);
    QTest::mouseRelease(pressedChip, Qt::LeftButton);

    pressedChip->clearFocus();
    const QImage unfocused = focusedChip->grab().toImage();
    focusedChip->setFocus();
    QTRY_VERIFY(focusedChip->hasFocus());
    QVERIFY(focusedChip->grab().toImage() != unfocused);
}

void TestAnswerListView::labelsAreShownAsWritten() {
    AnswerListView list;
    list.resize(300, 60);
    fill(list, {"Hot & stuffy room"});
    QCOMPARE(list.chip(0)->accessibleName(), QStringLiteral("Hot & stuffy room"));
    // A label is not a keyboard shortcut: Alt+S does nothing.
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QStringList *events = record(list);
    QTest::keyClick(&list, Qt::Key_S, Qt::AltModifier);
    QVERIFY(events->isEmpty());
}

void TestAnswerListView::answersReplacedShowOnlyTheNewOnes_data() {
    QTest::addColumn<QList<QStringList>>("fills");
    QTest::addRow("placeholder replaced by three")
        << QList<QStringList>{{"item01"}, {"Yes", "No", "Unsure"}};
    QTest::addRow("three replaced by one") << QList<QStringList>{{"A", "B", "C"}, {"Only"}};
    QTest::addRow("emptied, then refilled")
        << QList<QStringList>{{"A", "B", "C", "D"}, {}, {"E", "F"}};
}

// Chips of answers that went away are kept hidden for reuse; none of them may show, take focus
// or answer a click under its old label or index.
void TestAnswerListView::answersReplacedShowOnlyTheNewOnes() {
    QFETCH(QList<QStringList>, fills);
    AnswerListView list;
    list.resize(400, 200);
    list.setListHeight(200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (const QStringList &labels : fills)
        fill(list, labels);
    const QStringList expected = fills.last();

    QStringList shown;
    for (QAbstractButton *chip : list.findChildren<QAbstractButton *>()) {
        if (chip->isVisibleTo(&list))
            shown << chip->accessibleName();
    }
    shown.sort();
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    QCOMPARE(shown, sortedExpected);
    QCOMPARE(list.chip(int(expected.size())), nullptr);

    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(list.chip(i)->accessibleName(), expected[i]);
        QCOMPARE(list.chip(i)->accessibleDescription(),
                 QStringLiteral("Answer %1 of %2").arg(i + 1).arg(expected.size()));
        QStringList *events = record(list);
        QTest::mouseClick(list.chip(i), Qt::LeftButton);
        QCOMPARE(*events, (QStringList{"clicked", QStringLiteral("item %1").arg(i)}));
    }
}

QTEST_MAIN(TestAnswerListView)
#include "tst_answerlistview.moc"
