/*
 * Checks the answer-list widget through a test subclass that owns its own AnswerList model and
 * fills it with labels, so each test can build, show and drive a list without a question item.
 * Tests send real mouse and key events, record the list's clicked and itemClicked signals in
 * arrival order, and read the result back through answer rectangles, grabbed pictures and the
 * accessibility interface. Data-driven tests pair a _data function that adds rows with a test that
 * fetches them. The font substitutions installed once in initTestCase are in force for every test,
 * so measured chip sizes do not depend on the machine's fonts.
 */
#include "answerlist.h"
#include "answerlistview.h"
#include "fonts.h"
#include "questionbank.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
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
    void arrowsMoveWithinTheList();
    void chipsFitTheHeightRule_data();
    void chipsFitTheHeightRule();
    void scrollsWhenAnswersNeedMoreRoom();
    void pressedAnswerLooksDifferent();
    void labelsAreShownAsWritten();
    void answersReplacedShowOnlyTheNewOnes_data();
    void answersReplacedShowOnlyTheNewOnes();
    void screenReaderSeesEachAnswer();
    void chipFollowsItsLabelAndFont_data();
    void chipFollowsItsLabelAndFont();
    void choosingMarksOneAnswer_data();
    void choosingMarksOneAnswer();
};

namespace {
// A list view with its own answers, as a question item builds one.
class ShownList : public AnswerListView {
public:
    // The answers member is built before this constructor body runs, so the model handed to the
    // view already exists.
    explicit ShownList(QWidget *parent = nullptr)
        : AnswerListView(parent) {
        setModel(&answers);
    }
    // The old items are cleared before the update bracket opens; the labels added inside the
    // bracket are what the tests expect on screen once fill returns. Each tag is the label's
    // length, e.g. "Yes" gets 3.
    void fill(const QStringList &labels) {
        answers.clearItems();
        AnswerListUpdate update(answers);
        for (const QString &label : labels) {
            AnswerItem &item = answers.addItem();
            item.Text = label;
            item.Tag = qint32(label.size());
        }
    }
    void clickAnswer(int index) {
        // QVERIFY returns from this helper on failure, so no click is sent for an answer that has
        // no rectangle.
        QVERIFY(!answerRect(index).isEmpty());
        QTest::mouseClick(this, Qt::LeftButton, {}, answerRect(index).center());
    }
    // Grabs the whole widget afresh on every call, so each picture shows the state at that moment.
    QImage picture() { return grab().toImage(); }

    // Owned by the view subclass rather than passed in, so every ShownList carries a model of its
    // own.
    AnswerList answers;
};

// Records the list's signals in the order they come.
QStringList *record(AnswerListView &list) {
    // The list lives on the heap so the lambdas can share it; the caller never deletes it, because
    // the destroyed connection frees it with the widget. The other two connections use the widget
    // as context, so they end with it too.
    auto *events = new QStringList;
    QObject::connect(&list, &AnswerListView::clicked, &list,
                     [events] { events->append("clicked"); });
    QObject::connect(&list, &AnswerListView::itemClicked, &list,
                     [events](int i) { events->append(QStringLiteral("item %1").arg(i)); });
    QObject::connect(&list, &QObject::destroyed, [events] { delete events; });
    return events;
}

// The colour in the middle of a chip's left padding, where no text is drawn.
QColor chipFill(ShownList &list, int index) {
    const QRect r = list.answerRect(index);
    // Sampling four pixels in from the chip's left edge reads the background fill rather than
    // glyphs, so two chips can be compared regardless of their labels.
    return list.picture().pixelColor(r.left() + 4, r.center().y());
}

QAccessibleInterface *answerInterface(AnswerListView &list, int index) {
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&list);
    // Returns null when no accessible interface exists for the widget; the callers dereference the
    // result directly.
    return iface ? iface->child(index) : nullptr;
}
} // namespace

void TestAnswerListView::initTestCase() {
    // Runs once before all tests, so every chip measurement below uses the substituted fonts.
    installFontSubstitutions();
}

void TestAnswerListView::clickOrder_data() {
    // Any index of 0 or more is clicked through clickAnswer; -1 clicks at a fixed point in the
    // free space.
    QTest::addColumn<int>("target"); // answer index, or -1 for the space beside the answers
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("first answer") << 0 << QStringList{"clicked", "item 0"};
    QTest::addRow("second answer") << 1 << QStringList{"clicked", "item 1"};
    // A click off every answer still emits clicked, but no itemClicked.
    QTest::addRow("beside the answers") << -1 << QStringList{"clicked"};
}

void TestAnswerListView::clickOrder() {
    QFETCH(int, target);
    QFETCH(QStringList, expected);
    ShownList list;
    // The height of 10 is overridden by setListHeight below, which gives the list its 120-pixel
    // height.
    list.resize(400, 10);
    list.setListHeight(120);
    list.fill({"Yes", "No"});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QStringList *events = record(list);
    if (target >= 0)
        list.clickAnswer(target);
    else
        QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(390, 110));
    // clicked always comes before itemClicked, so the order in the list is part of what is
    // checked.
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
    ShownList list;
    list.resize(400, 100);
    list.setListHeight(100);
    list.fill({"Yes", "No"});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QStringList *events = record(list);
    list.setFocus();
    QTRY_VERIFY(list.hasFocus());
    // The key acts on the current answer, not on the first one, which is why index 1 is set before
    // pressing.
    list.setCurrentIndex(1);
    QTest::keyClick(&list, key);
    QCOMPARE(*events, (QStringList{"clicked", "item 1"}));
}

void TestAnswerListView::tabReachesEveryAnswer() {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit;
    auto *list = new ShownList;
    auto *after = new QLineEdit;
    layout->addWidget(before);
    layout->addWidget(list);
    layout->addWidget(after);
    list->setListHeight(100);
    list->setMinimumHeight(100);
    list->fill({"One", "Two", "Three"});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    before->setFocus();
    QTRY_VERIFY(before->hasFocus());
    // Each Tab stays inside the list and moves to the next answer until the last; focus only
    // leaves on the fourth press. The description reads, for example, "2 of 3" on the second pass.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentIndex(), i);
        QCOMPARE(answerInterface(*list, i)->text(QAccessible::Description),
                 QStringLiteral("%1 of 3").arg(i + 1));
        QVERIFY(answerInterface(*list, i)->state().focused);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);
    // Backtab comes back to the last answer, then walks back through the others.
    QTest::keyClick(after, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->currentIndex(), 2);
    QTest::keyClick(list, Qt::Key_Backtab);
    QCOMPARE(list->currentIndex(), 1);
}

void TestAnswerListView::arrowsMoveWithinTheList() {
    ShownList list;
    list.resize(400, 100);
    list.setListHeight(100);
    list.fill({"One", "Two", "Three"});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.setFocus();
    QTRY_VERIFY(list.hasFocus());
    QStringList *events = record(list);
    QCOMPARE(list.currentIndex(), 0);
    // Right and Down both advance one answer, so two presses go from 0 to 2.
    QTest::keyClick(&list, Qt::Key_Right);
    QTest::keyClick(&list, Qt::Key_Down);
    QCOMPARE(list.currentIndex(), 2);
    // Movement is clamped at the end; it does not wrap to the first answer.
    QTest::keyClick(&list, Qt::Key_Right); // stays on the last
    QCOMPARE(list.currentIndex(), 2);
    QTest::keyClick(&list, Qt::Key_Left);
    QCOMPARE(list.currentIndex(), 1);
    // Only activation emits signals; arrow keys change the current index silently.
    QVERIFY(events->isEmpty()); // moving chooses nothing
}

// At the section's default width every answer of the bank's questions lies inside the height
// that one 45-pixel row per 40 characters gives.
void TestAnswerListView::chipsFitTheHeightRule_data() {
    // Each height is a multiple of 45: 45 is one row, 225 five, 135 three and 180 four, matching
    // each question's total label length at 40 characters a row.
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
    ShownList list;
    // This font and the 447-pixel width stand for the section's defaults, which the height table
    // assumes.
    list.setItemFont(Fonts::font(QStringLiteral("Segoe UI Semibold"), 16, true));
    list.resize(447, 10);
    list.setListHeight(height);
    // The answers come from the bank for that question id, not from fill, so tags and labels are
    // whatever the bank holds.
    SetQListEditorItems(questionId, list.answers);
    QVERIFY(list.answerCount() > 0);
    QVERIFY2(list.contentHeight() <= height,
             qPrintable(QStringLiteral("needs %1").arg(list.contentHeight())));
    // A missing scroll bar counts as hidden too, since the view may not have created one.
    QVERIFY(!list.verticalScrollBar() || list.verticalScrollBar()->isHidden());
    for (int i = 0; i < list.answerCount(); ++i)
        QVERIFY(list.answerRect(i).right() < list.width());
    // Question 11's six answers must stack at most 37 pixels apart, so six rows stay within 225
    // pixels.
    if (questionId == 11) { // six long labels: one row each
        for (int i = 1; i < list.answerCount(); ++i) {
            const int pitch = list.answerRect(i).y() - list.answerRect(i - 1).y();
            QVERIFY2(pitch > 0 && pitch <= 37, qPrintable(QString::number(pitch)));
        }
    }
}

void TestAnswerListView::scrollsWhenAnswersNeedMoreRoom() {
    ShownList list;
    list.resize(300, 10);
    list.setListHeight(45);
    QStringList labels;
    // Twelve labels of about 22 characters in 300 pixels need far more than the 45 pixels given,
    // forcing a scroll range.
    for (int i = 0; i < 12; ++i)
        labels << QStringLiteral("A fairly long answer %1").arg(i);
    list.fill(labels);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(list.contentHeight() > 45);
    QVERIFY(list.verticalScrollBar());
    // QTRY waits because the scroll range is set after the layout pass that follows show.
    QTRY_VERIFY(list.verticalScrollBar()->maximum() > 0);
    // The range must cover the overflow, content height minus the 45 visible pixels, with one
    // pixel allowed for rounding.
    QVERIFY(list.verticalScrollBar()->maximum() >= list.contentHeight() - 45 - 1);
    // No answer lies under the scroll bar.
    for (int i = 0; i < list.answerCount(); ++i)
        QVERIFY(list.answerRect(i).right() < list.verticalScrollBar()->x());
    // Moving to the last answer scrolls it into sight.
    list.setFocus();
    QTRY_VERIFY(list.hasFocus());
    list.setCurrentIndex(11);
    // Setting the current index is enough to scroll; no key press is needed.
    QVERIFY(list.rect().contains(list.answerRect(11)));
    // Fewer answers need no scroll bar.
    list.fill({"Yes"});
    // Refilling with one answer must hide the scroll bar again, so the range follows each fill.
    QVERIFY(list.verticalScrollBar()->isHidden());
}

void TestAnswerListView::pressedAnswerLooksDifferent() {
    ShownList list;
    list.resize(300, 60);
    list.setListHeight(60);
    list.fill({"Yes", "No"});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Focus is cleared first so that a focus frame cannot be the only difference between the two
    // pictures.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    const QImage normal = list.picture();
    QTest::mousePress(&list, Qt::LeftButton, {}, list.answerRect(0).center());
    const QImage pressed = list.picture();
    QVERIFY(pressed != normal);
    // The release must come after the pressed picture is taken, or the pressed look would already
    // be gone.
    QTest::mouseRelease(&list, Qt::LeftButton, {}, list.answerRect(0).center());

    list.clearFocus();
    QTRY_VERIFY(!list.hasFocus());
    const QImage unfocused = list.picture();
    list.setFocus();
    QTRY_VERIFY(list.hasFocus());
    list.setCurrentIndex(1);
    // With focus and a current index, answer 1 is drawn differently from the unfocused picture.
    QVERIFY(list.picture() != unfocused);
}

void TestAnswerListView::labelsAreShownAsWritten() {
    ShownList list;
    list.resize(300, 60);
    list.fill({"Hot & stuffy room"});
    // The accessible name keeps the ampersand; it is read before the widget is shown.
    QCOMPARE(answerInterface(list, 0)->text(QAccessible::Name),
             QStringLiteral("Hot & stuffy room"));
    // A label is not a keyboard shortcut: Alt+S does nothing.
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QStringList *events = record(list);
    // If the ampersand made S a mnemonic, Alt+S would click the answer and the event list would
    // not stay empty.
    QTest::keyClick(&list, Qt::Key_S, Qt::AltModifier);
    QVERIFY(events->isEmpty());
}

void TestAnswerListView::answersReplacedShowOnlyTheNewOnes_data() {
    QTest::addColumn<QList<QStringList>>("fills");
    // A single placeholder label replaced by three real answers.
    QTest::addRow("placeholder replaced by three")
        << QList<QStringList>{{"item01"}, {"Yes", "No", "Unsure"}};
    QTest::addRow("three replaced by one") << QList<QStringList>{{"A", "B", "C"}, {"Only"}};
    QTest::addRow("emptied, then refilled")
        << QList<QStringList>{{"A", "B", "C", "D"}, {}, {"E", "F"}};
}

// Answers that went away neither show, take a click under their old place, nor stay visible to
// a screen reader.
void TestAnswerListView::answersReplacedShowOnlyTheNewOnes() {
    QFETCH(QList<QStringList>, fills);
    ShownList list;
    list.resize(400, 200);
    list.setListHeight(200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QList<QRect> earlier;
    for (const QStringList &labels : fills) {
        list.fill(labels);
        // Rectangles from every fill, the last included, are kept so that each old position can be
        // probed afterwards.
        for (int i = 0; i < labels.size(); ++i)
            earlier << list.answerRect(i);
    }
    const QStringList expected = fills.last();
    QCOMPARE(list.answerCount(), expected.size());
    QCOMPARE(QAccessible::queryAccessibleInterface(&list)->childCount(), expected.size());
    // One past the last answer has an empty rectangle; e.g. after "E", "F" index 2 gives nothing.
    QVERIFY(list.answerRect(int(expected.size())).isEmpty());
    for (const QRect &r : std::as_const(earlier))
        QVERIFY(list.answerAt(r.center()) < int(expected.size()));

    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(list.answerLabel(i), expected[i]);
        QCOMPARE(answerInterface(list, i)->text(QAccessible::Name), expected[i]);
        QCOMPARE(answerInterface(list, i)->text(QAccessible::Description),
                 QStringLiteral("%1 of %2").arg(i + 1).arg(expected.size()));
        // A fresh recorder per answer, so each check sees only the signals from its own click; the
        // earlier lists go on recording but are freed with the widget.
        QStringList *events = record(list);
        list.clickAnswer(i);
        QCOMPARE(*events, (QStringList{"clicked", QStringLiteral("item %1").arg(i)}));
    }
}

void TestAnswerListView::screenReaderSeesEachAnswer() {
    ShownList list;
    list.resize(400, 100);
    list.setListHeight(100);
    list.fill({"Yes", "No"});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&list);
    QCOMPARE(iface->role(), QAccessible::List);
    QCOMPARE(iface->childCount(), 2);
    QAccessibleInterface *no = iface->child(1);
    QCOMPARE(no->parent(), iface);
    QCOMPARE(iface->indexOfChild(no), 1);
    QCOMPARE(no->role(), QAccessible::ListItem);
    // Accessible rectangles are in screen coordinates, so the widget-local answer rectangle is
    // mapped to global before comparing.
    QCOMPARE(no->rect(),
             QRect(list.mapToGlobal(list.answerRect(1).topLeft()), list.answerRect(1).size()));
    // childAt also takes screen coordinates and must return the same child object.
    QCOMPARE(iface->childAt(no->rect().center().x(), no->rect().center().y()), no);
    // The press action does what a click does.
    QStringList *events = record(list);
    // The accessible press action must yield the same signals, in the same order, as a mouse
    // click.
    no->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(*events, (QStringList{"clicked", "item 1"}));
}

void TestAnswerListView::chipFollowsItsLabelAndFont_data() {
    QTest::addColumn<QString>("change");
    QTest::addRow("label changed in an update bracket") << "bracket";
    QTest::addRow("label changed outside a bracket, then resized") << "resize";
    QTest::addRow("larger font") << "font";
}

// Labels are measured once and remembered: a chip still fits its label after the label or the
// font changes.
void TestAnswerListView::chipFollowsItsLabelAndFont() {
    QFETCH(QString, change);
    ShownList list;
    list.resize(400, 200);
    list.setListHeight(200);
    list.fill({"Yes", "No"});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Both measurements are taken before the change, so growth of the first chip and the shift of
    // the second can be seen.
    const int narrow = list.answerRect(0).width();
    const int secondLeft = list.answerRect(1).left();
    if (change == QLatin1String("bracket")) {
        // The bracket's scope ends with this branch, which is when the changed label is expected
        // to be measured again.
        AnswerListUpdate update(list.answers);
        list.answers.item(0).Text = QStringLiteral("Yes, more than once");
    } else if (change == QLatin1String("resize")) {
        list.answers.item(0).Text = QStringLiteral("Yes, more than once");
        // Changed outside a bracket, the label only shows its new width after the resize makes the
        // list lay out again.
        list.resize(390, 200);
    } else {
        QFont larger = list.itemFont();
        // Doubling the pixel size must make both chips wider, since remembered measurements belong
        // to the old font.
        larger.setPixelSize(larger.pixelSize() * 2);
        list.setItemFont(larger);
    }
    QVERIFY2(list.answerRect(0).width() > narrow,
             qPrintable(QStringLiteral("chip width %1").arg(list.answerRect(0).width())));
    // The second chip sits to the right of the first, so a wider first chip pushes it along.
    QVERIFY(list.answerRect(1).left() > secondLeft);
}

void TestAnswerListView::choosingMarksOneAnswer_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("chosen");
    // Steps are comma-separated; "click N" and "key N" carry the answer index after a space.
    QTest::addRow("click") << "click 1" << 1;
    QTest::addRow("Space") << "key 2" << 2;
    QTest::addRow("another click moves the mark") << "click 0,click 2" << 2;
    // Tab and Right move focus and the current answer but must leave the chosen mark on answer 1.
    QTest::addRow("focus moves, the mark stays") << "click 1,tab,right" << 1;
    QTest::addRow("a click beside the answers clears it") << "click 1,beside" << -1;
    // Refilling with the same labels still clears the mark, so the choice is tied to the items,
    // not their text.
    QTest::addRow("new answers clear it") << "click 1,refill" << -1;
}

// The chosen answer is drawn filled, apart from the others, whether or not the list has focus.
void TestAnswerListView::choosingMarksOneAnswer() {
    QFETCH(QString, steps);
    QFETCH(int, chosen);
    QWidget window;
    // A second focusable widget in the same window gives focus somewhere to go for the final
    // check.
    auto *list = new ShownList(&window);
    auto *other = new QPushButton(QStringLiteral("elsewhere"), &window);
    list->setGeometry(0, 0, 400, 120);
    list->setListHeight(120);
    other->setGeometry(0, 130, 100, 30);
    list->fill({"Yes", "No", "Unsure"});
    window.resize(400, 170);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Taken before any step, so answer 0's unchosen fill serves as the plain colour for every
    // chip.
    const QColor plain = chipFill(*list, 0);
    QSignalSpy changes(list, &AnswerListView::chosenIndexChanged);
    for (const QString &step : steps.split(QLatin1Char(','))) {
        if (step.startsWith(QLatin1String("click")))
            list->clickAnswer(step.section(QLatin1Char(' '), 1).toInt());
        else if (step.startsWith(QLatin1String("key"))) {
            // Focus and current index come first, because Space acts on the current answer.
            list->setFocus();
            list->setCurrentIndex(step.section(QLatin1Char(' '), 1).toInt());
            QTest::keyClick(list, Qt::Key_Space);
        } else if (step == QLatin1String("tab"))
            QTest::keyClick(list, Qt::Key_Tab);
        else if (step == QLatin1String("right"))
            QTest::keyClick(list, Qt::Key_Right);
        else if (step == QLatin1String("beside"))
            QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(390, 110));
        else if (step == QLatin1String("refill"))
            list->fill({"Yes", "No", "Unsure"});
    }
    QCOMPARE(list->chosenIndex(), chosen);
    // With no emission at all the expected value is -1; otherwise the last emitted index must
    // equal the final choice.
    QCOMPARE(changes.isEmpty() ? -1 : changes.last().at(0).toInt(), chosen);
    // Away from the list, the mark is still drawn.
    other->setFocus();
    QTRY_VERIFY(!list->hasFocus());
    for (int i = 0; i < list->answerCount(); ++i) {
        if (i == chosen)
            QVERIFY2(chipFill(*list, i) != plain, qPrintable(QStringLiteral("answer %1").arg(i)));
        else
            QCOMPARE(chipFill(*list, i), plain);
    }
    // With no choice, answer 0 is checked instead and must not report itself as selected.
    QCOMPARE(answerInterface(*list, qMax(chosen, 0))->state().selected, chosen >= 0);
}

QTEST_MAIN(TestAnswerListView)
#include "tst_answerlistview.moc"
