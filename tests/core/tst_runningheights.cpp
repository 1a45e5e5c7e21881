#include "errors.h"
#include "runningheights.h"

#include <QRandomGenerator>
#include <QTest>

// Checked against plain sums over a list kept beside it.
class TestRunningHeights : public QObject {
    Q_OBJECT
private slots:
    void agreesWithPlainSums_data();
    void agreesWithPlainSums();
    void findsTheEntryAtADepth();
    void refusesWhatIsNoHeight();
    void growsByConstantWorkPerEntry();
};

namespace {
qint64 plainBefore(const QList<qint32> &heights, qsizetype index) {
    qint64 sum = 0;
    for (qsizetype i = 0; i < index; ++i)
        sum += heights[i];
    return sum;
}

void compare(const RunningHeights &running, const QList<qint32> &heights) {
    QCOMPARE(running.size(), heights.size());
    QCOMPARE(running.total(), plainBefore(heights, heights.size()));
    for (qsizetype i = 0; i <= heights.size(); ++i)
        QCOMPARE(running.before(i), plainBefore(heights, i));
    for (qint64 depth = -1; depth <= plainBefore(heights, heights.size()) + 1; ++depth) {
        qsizetype expected = 0;
        while (expected < heights.size() && plainBefore(heights, expected + 1) <= depth)
            ++expected;
        QCOMPARE(running.indexAt(depth), depth < 0 ? 0 : expected);
    }
}
} // namespace

void TestRunningHeights::agreesWithPlainSums_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("one") << 1;
    QTest::newRow("a power of two") << 16;
    QTest::newRow("odd") << 37;
}

// Appended one by one, assigned at once, and changed at random (zero heights included).
void TestRunningHeights::agreesWithPlainSums() {
    QFETCH(int, count);
    QRandomGenerator random(count);
    QList<qint32> heights;
    RunningHeights appended;
    for (int i = 0; i < count; ++i) {
        heights.append(qint32(random.bounded(4)));
        appended.append(heights.last());
    }
    compare(appended, heights);
    RunningHeights assigned;
    assigned.assign(heights);
    compare(assigned, heights);
    for (int change = 0; change < 3 * count; ++change) {
        const qsizetype at = random.bounded(count);
        heights[at] = qint32(random.bounded(5));
        appended.set(at, heights[at]);
    }
    compare(appended, heights);
}

void TestRunningHeights::findsTheEntryAtADepth() {
    RunningHeights running;
    running.assign({100, 0, 50, 0, 0, 30});
    QCOMPARE(running.total(), 180);
    QCOMPARE(running.indexAt(0), 0);
    QCOMPARE(running.indexAt(99), 0);
    QCOMPARE(running.indexAt(100), 2); // entry 1 has no height to hold the depth
    QCOMPARE(running.indexAt(149), 2);
    QCOMPARE(running.indexAt(150), 5);
    QCOMPARE(running.indexAt(180), 6);
    // Sums past 32 bits: a hundred thousand entries of 30,000 pixels.
    RunningHeights tall;
    tall.assign(QList<qint32>(100000, 30000));
    QCOMPARE(tall.total(), qint64(3000000000));
    QCOMPARE(tall.indexAt(qint64(2999999999)), 99999);
    QCOMPARE(tall.before(70000), qint64(2100000000));
}

void TestRunningHeights::refusesWhatIsNoHeight() {
    RunningHeights running;
    running.assign({1, 2});
    QVERIFY_THROWS_EXCEPTION(RangeError, running.set(2, 1));
    QVERIFY_THROWS_EXCEPTION(RangeError, running.set(-1, 1));
    QVERIFY_THROWS_EXCEPTION(RangeError, running.set(0, -1));
    QVERIFY_THROWS_EXCEPTION(RangeError, running.append(-5));
    QCOMPARE(running.total(), 3);
}

// A section grown an add at a time appends an entry and asks for the total at each: two prefix
// sums per append made that cost grow with the logarithm of the column, walking nodes all over
// the tree. Counted: appending n entries reads and writes fewer than 2n nodes, the total none.
void TestRunningHeights::growsByConstantWorkPerEntry() {
    for (const int count : {1 << 10, 1 << 16}) {
        RunningHeights running;
        qint64 sum = 0;
        for (int i = 0; i < count; ++i) {
            running.append(i % 7);
            sum += i % 7;
            if (running.total() != sum)
                QFAIL(qPrintable(QStringLiteral("total %1 after %2 entries, not %3")
                                     .arg(running.total())
                                     .arg(i + 1)
                                     .arg(sum)));
        }
        QVERIFY2(
            running.nodesVisited() < 2 * count,
            qPrintable(
                QStringLiteral("%1 nodes for %2 entries").arg(running.nodesVisited()).arg(count)));
        QCOMPARE(running.before(count), sum);
    }
}

QTEST_APPLESS_MAIN(TestRunningHeights)
#include "tst_runningheights.moc"
