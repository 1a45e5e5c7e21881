/*
 * Checks placeWithin, which moves a wanted window rectangle into a screen's available area. Each
 * data row gives the wanted and available rectangles and the expected result; the test compares
 * the result and checks that it lies inside the area.
 */
#include "screenplacement.h"

#include <QTest>

class TestScreenPlacement : public QObject {
    Q_OBJECT
private slots:
    void placeWithin_data();
    void placeWithin();
};

void TestScreenPlacement::placeWithin_data() {
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("placed");

    const QRect fullHd(0, 0, 1920, 1040); // a 1080-line screen less a 40-pixel panel
    QTest::addRow("designed place fits")
        << QRect(1332, 200, 480, 840) << fullHd << QRect(1332, 200, 480, 840);
    // The right edge 1332 + 480 = 1812 passes 1280, so x becomes 1280 − 480 = 800 and the size is
    // kept.
    QTest::addRow("too far right: moved left")
        << QRect(1332, 200, 480, 840) << QRect(0, 0, 1280, 1040) << QRect(800, 200, 480, 840);
    QTest::addRow("too low: moved up")
        << QRect(1332, 200, 480, 840) << QRect(0, 0, 1920, 900) << QRect(1332, 60, 480, 840);
    QTest::addRow("wholly off a small screen")
        << QRect(1332, 200, 480, 840) << QRect(0, 0, 1024, 900) << QRect(544, 60, 480, 840);
    // 840 is taller than 728, so the height becomes 728 at y 0, and x moves to 1366 − 480 = 886.
    QTest::addRow("taller than the screen: shrunk to it")
        << QRect(1332, 200, 480, 840) << QRect(0, 0, 1366, 728) << QRect(886, 0, 480, 728);
    QTest::addRow("screen to the right of another")
        << QRect(100, 200, 480, 840) << QRect(1920, 0, 1920, 1040) << QRect(1920, 200, 480, 840);
    QTest::addRow("panel at the top of the screen")
        << QRect(1332, 10, 480, 840) << QRect(0, 32, 1920, 1048) << QRect(1332, 32, 480, 840);
    QTest::addRow("no screen area known: left alone")
        << QRect(1332, 200, 480, 840) << QRect() << QRect(1332, 200, 480, 840);
}

void TestScreenPlacement::placeWithin() {
    QFETCH(QRect, wanted);
    QFETCH(QRect, available);
    QFETCH(QRect, placed);

    const QRect result = ::placeWithin(wanted, available);
    QCOMPARE(result, placed);
    // An empty rectangle, as in the last row, contains nothing, so containment is checked only
    // when an area is known.
    if (!available.isEmpty())
        QVERIFY(available.contains(result));
}

QTEST_GUILESS_MAIN(TestScreenPlacement)
#include "tst_screenplacement.moc"
