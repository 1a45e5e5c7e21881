#include "answerlist.h"
#include "answerlistview.h"
#include "colors.h"
#include "fonts.h"
#include "questionbank.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "repeatedbanksection.h"
#include "sectioncanvas.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <memory>

// A long section builds the views in sight only, and behaves as if every view were built.
class TestSectionInSight : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void viewsStayBoundedWhileScrolling_data();
    void viewsStayBoundedWhileScrolling();
    void readerStateOutlivesTheViews();
    void foldingAllReachesEntriesNeverBuilt();
    void tabGoesThroughTheQuestionsInOrder();
    void zoomAndWidthMeasureAgain();
    void shortSectionBuildsEveryView();
    void growingQueuesNothingPerEntry();
};

namespace {
constexpr int kLong = 5000;

std::unique_ptr<TQlist> shownSection(int count) {
    auto list = std::make_unique<TQlist>(nullptr, repeatedBankSection(count));
    list->resize(464, 822);
    list->show();
    if (!QTest::qWaitForWindowExposed(list.get()))
        return nullptr;
    // The view with the focus stays built wherever the reader scrolls.
    if (QApplication::focusWidget())
        QApplication::focusWidget()->clearFocus();
    return list;
}

// Counts the queued calls delivered to the object it watches.
class QueuedCalls : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        count += event->type() == QEvent::MetaCall ? 1 : 0;
        return false;
    }
};

// Every entry that shows in the viewport has its view, where the entry says it lies.
void checkInSight(const TQlist &list) {
    const int scrolled = list.verticalScrollBar()->value();
    const int seen = list.viewport()->height();
    const QWidget *viewport = list.viewport();
    int inSight = 0;
    for (int i = 0; i < list.itemCount(); ++i) {
        const QRect place = list.itemRect(i);
        if (place.bottom() < scrolled || place.top() >= scrolled + seen || place.isEmpty())
            continue;
        ++inSight;
        const TQitem *view = list.builtItem(i);
        QVERIFY2(view, qPrintable(QStringLiteral("entry %1 in sight has no view").arg(i)));
        QVERIFY(view->isVisible());
        QCOMPARE(view->mapTo(viewport, QPoint(0, 0)).y(), place.top() - scrolled);
        QCOMPARE(view->height(), place.height());
    }
    QVERIFY(inSight > 0);
}
} // namespace

void TestSectionInSight::initTestCase() {
    installFontSubstitutions();
}

void TestSectionInSight::viewsStayBoundedWhileScrolling_data() {
    QTest::addColumn<int>("step");
    QTest::addRow("a page at a time") << 0;
    QTest::addRow("a line at a time, near the top") << 1;
}

// Scrolled through 5,000 questions, the views built stay a few screens' worth: those far away
// are released, and those in sight are built where the entries lie.
void TestSectionInSight::viewsStayBoundedWhileScrolling() {
    QFETCH(int, step);
    const auto list = shownSection(kLong);
    QVERIFY(list);
    QVERIFY(list->buildsInSight());
    const qsizetype widgetsAtStart = QApplication::allWidgets().size();
    QScrollBar *bar = list->verticalScrollBar();
    QCOMPARE(bar->maximum(), list->panelMainHeight() - list->viewport()->height());
    int mostBuilt = 0;
    // The end moves as the heights estimated are measured.
    const auto end = [&] { return step == 0 ? bar->maximum() : 40 * bar->singleStep(); };
    for (int steps = 0; bar->value() < end(); ++steps) {
        QVERIFY(steps < 100000);
        bar->triggerAction(step == 0 ? QAbstractSlider::SliderPageStepAdd
                                     : QAbstractSlider::SliderSingleStepAdd);
        QCoreApplication::processEvents();
        checkInSight(*list);
        if (QTest::currentTestFailed())
            return;
        mostBuilt = qMax(mostBuilt, list->builtItemCount());
        QVERIFY2(list->builtItemCount() <= 40, qPrintable(QString::number(list->builtItemCount())));
        QVERIFY(QApplication::allWidgets().size() <= widgetsAtStart + 40 * 20);
    }
    qInfo("at most %d views built", mostBuilt);
    if (step == 0) {
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(list->builtItem(kLong - 1));
        QVERIFY(!list->builtItem(0));
    }
}

// Folded, answered, then scrolled far away: the view goes, the entry keeps what the reader did,
// and the view built again shows it.
void TestSectionInSight::readerStateOutlivesTheViews() {
    const auto list = shownSection(kLong);
    QVERIFY(list);
    int answered = -1;
    for (int i = 0; i < 10 && answered < 0; ++i) {
        if (list->item(i)->answers() && list->item(i)->listEditor()->answerCount() > 1)
            answered = i;
    }
    QVERIFY(answered >= 0);
    list->item(answered)->listEditor()->activate(1);
    QCOMPARE(list->chosenAnswer(answered), 1);
    const int folded = answered + 1;
    list->item(folded)->toggle();
    QCoreApplication::processEvents();
    const int foldedHeight = list->itemRect(folded).height();
    QCOMPARE(foldedHeight, list->item(folded)->headerHeight());

    QTest::keyClick(list.get(), Qt::Key_End);
    QCoreApplication::processEvents();
    QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    QVERIFY(!list->builtItem(answered));
    QVERIFY(!list->builtItem(folded));
    QCOMPARE(list->chosenAnswer(answered), 1);
    QVERIFY(!list->isItemExpanded(folded));
    QCOMPARE(list->itemRect(folded).height(), foldedHeight);

    QTest::keyClick(list.get(), Qt::Key_Home);
    QCoreApplication::processEvents();
    const TQitem *again = list->builtItem(answered);
    QVERIFY(again);
    QCOMPARE(again->listEditor()->chosenIndex(), 1);
    QCOMPARE(again->selectCommentHtml(), list->question(answered).answers[1].DataString);
    QVERIFY(list->builtItem(folded));
    QCOMPARE(list->builtItem(folded)->ExpandState(), pesCollapsed);
    QCOMPARE(list->builtItem(folded)->headerFillColor(), Colors::toQColor(Colors::clSilver));
    checkInSight(*list);
}

// Collapse All folds the entries whose views were never built: the section shrinks to their
// headers, and a view built later shows its question folded.
void TestSectionInSight::foldingAllReachesEntriesNeverBuilt() {
    const auto list = shownSection(kLong);
    QVERIFY(list);
    const int far = kLong - 10;
    QVERIFY(!list->builtItem(far));
    const int header = list->item(0)->headerHeight();
    list->setAllExpanded(false);
    QCoreApplication::processEvents();
    QVERIFY(!list->builtItem(far));
    QVERIFY(!list->isItemExpanded(far));
    int headings = 0;
    qint64 sum = 0;
    for (int i = 0; i < kLong; ++i) {
        headings += list->question(i).heading ? 1 : 0;
        if (!list->question(i).heading)
            QCOMPARE(list->itemRect(i).height(), header);
        sum += list->itemRect(i).height();
    }
    QCOMPARE(list->panelMainHeight(), sum + 100);
    list->ensureItemAreaVisible(far);
    QCoreApplication::processEvents();
    const TQitem *view = list->builtItem(far);
    QVERIFY(view);
    QCOMPARE(view->ExpandState(), pesCollapsed);
    checkInSight(*list);
    list->setAllExpanded(true);
    QCoreApplication::processEvents();
    QVERIFY(list->isItemExpanded(far));
    QCOMPARE(list->builtItem(far) ? list->builtItem(far)->ExpandState() : pesExpanded, pesExpanded);
    checkInSight(*list);
}

// Tab and Shift+Tab go from question to question in the section's order, into questions not
// built when the reader started, whatever order their views were built in.
void TestSectionInSight::tabGoesThroughTheQuestionsInOrder() {
    const auto list = shownSection(kLong);
    QVERIFY(list);
    // Built out of order: the views around entry 60 first, then those at the top again.
    list->ensureItemAreaVisible(60);
    QCoreApplication::processEvents();
    QTest::keyClick(list.get(), Qt::Key_Home);
    QCoreApplication::processEvents();
    list->item(0)->headerWidget()->setFocus();
    QTRY_VERIFY(list->item(0)->headerWidget()->hasFocus());
    int builtAtStart = 0;
    while (list->builtItem(builtAtStart + 1))
        ++builtAtStart;
    int last = 0;
    for (int press = 0; press < 120; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        const int now = list->indexOfItem(QApplication::focusWidget());
        QVERIFY2(now >= last && now <= last + 1,
                 qPrintable(QStringLiteral("from entry %1 to %2").arg(last).arg(now)));
        last = now;
        const QRect shown(QApplication::focusWidget()->mapTo(list->viewport(), QPoint(0, 0)),
                          QApplication::focusWidget()->size());
        QVERIFY(shown.intersects(list->viewport()->rect()));
    }
    QVERIFY2(last > builtAtStart + 5,
             qPrintable(QStringLiteral("%1, built at start %2").arg(last).arg(builtAtStart)));
    for (int press = 0; press < 120; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCoreApplication::processEvents();
        const int now = list->indexOfItem(QApplication::focusWidget());
        QVERIFY2(now <= last && now >= last - 1,
                 qPrintable(QStringLiteral("from entry %1 back to %2").arg(last).arg(now)));
        last = now;
    }
    QCOMPARE(last, 0);
}

// A new zoom or width makes every height an estimate until measured again: the reader stays at
// the same place, the views in sight are placed at once, and once measured the section's heights
// are those of the views built at that zoom and width.
void TestSectionInSight::zoomAndWidthMeasureAgain() {
    const auto list = shownSection(1000);
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(list->heightsMeasured(), 60000);
    list->ensureItemAreaVisible(500);
    QCoreApplication::processEvents();
    const qreal along =
        qreal(list->verticalScrollBar()->value()) / list->verticalScrollBar()->maximum();
    const int tallBefore = list->panelMainHeight();
    list->setZoomPercent(150);
    QCOMPARE(list->zoomPercent(), 150);
    checkInSight(*list);
    QVERIFY(qAbs(qreal(list->verticalScrollBar()->value()) / list->verticalScrollBar()->maximum() -
                 along) < 0.01);
    QVERIFY(list->panelMainHeight() > tallBefore);
    list->resize(700, 822);
    QCoreApplication::processEvents();
    checkInSight(*list);
    QTRY_VERIFY_WITH_TIMEOUT(list->heightsMeasured(), 60000);
    QCoreApplication::processEvents();
    checkInSight(*list);
    // Measured, a far entry counts what its view, built now, is high.
    const int far = 990;
    const int counted = list->itemRect(far).height();
    list->ensureItemAreaVisible(far);
    QCoreApplication::processEvents();
    QVERIFY(list->builtItem(far));
    QCOMPARE(list->builtItem(far)->zoom(), 1.5);
    QCOMPARE(list->builtItem(far)->width(), list->viewport()->width());
    QCOMPARE(list->builtItem(far)->height(), counted);
    checkInSight(*list);
}

void TestSectionInSight::shortSectionBuildsEveryView() {
    const auto list = shownSection(TQlist::kAllBuiltLimit);
    QVERIFY(list);
    QVERIFY(!list->buildsInSight());
    QCOMPARE(list->builtItemCount(), TQlist::kAllBuiltLimit);
    QVERIFY(list->findChildren<SectionCanvas *>().isEmpty());
    QCOMPARE(list->widget(), list->panelMain());
}

// Grown an entry at a time, a section in sight queued a call per entry (the scroll area laying
// its bars out again at each change of range), a hundred thousand for the event loop to run after
// as many adds; and measuring heights copied every question once someone else held the section.
// Counted: the calls queued do not grow with the entries added, the scroll bar still spans them
// all, and the questions stay shared with a holder while heights are measured and views built.
void TestSectionInSight::growingQueuesNothingPerEntry() {
    TQlist list(nullptr, QStringLiteral("Grown"));
    list.resize(464, 822);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const SectionData data = repeatedBankSection(kLong);
    int added = 0;
    while (!list.buildsInSight())
        list.appendQuestion(data.questions[added++]);
    const int allBuilt = added;
    QCoreApplication::processEvents();
    QueuedCalls calls;
    list.installEventFilter(&calls);
    for (; added < kLong; ++added)
        list.appendQuestion(data.questions[added]);
    const SectionData held = list.section();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    list.removeEventFilter(&calls);
    QVERIFY2(calls.count < 10, qPrintable(QStringLiteral("%1 calls queued for %2 entries added")
                                              .arg(calls.count)
                                              .arg(kLong - allBuilt)));
    QScrollBar *bar = list.verticalScrollBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->maximum(), list.panelMainHeight() - list.viewport()->height());
    QTest::keyClick(&list, Qt::Key_End);
    QCoreApplication::processEvents();
    QVERIFY(list.builtItem(kLong - 1));
    QCOMPARE(list.section().questions.constData(), held.questions.constData());
    QCOMPARE(list.section(), held);
}

QTEST_MAIN(TestSectionInSight)
#include "tst_sectioninsight.moc"
