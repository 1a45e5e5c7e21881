#include "sectionpages.h"

#include <QTest>

class TestSectionPages : public QObject {
    Q_OBJECT
private slots:
    void pageBreaks_data();
    void pageBreaks();
};

void TestSectionPages::pageBreaks_data() {
    QTest::addColumn<int>("totalHeight");
    QTest::addColumn<int>("pageHeight");
    QTest::addColumn<QList<int>>("panelTops");
    QTest::addColumn<QList<int>>("breaks");

    QTest::addRow("fits on one page") << 900 << 1000 << QList<int>{30, 300, 600} << QList<int>{};
    QTest::addRow("exactly one page") << 1000 << 1000 << QList<int>{30, 300} << QList<int>{};
    QTest::addRow("breaks before the panel that would be cut")
        << 1500 << 1000 << QList<int>{30, 400, 800, 1100} << QList<int>{800};
    QTest::addRow("a panel starting at the page's end begins the next")
        << 1500 << 1000 << QList<int>{30, 1000} << QList<int>{1000};
    QTest::addRow("a panel taller than a page is cut at the page's end")
        << 2600 << 1000 << QList<int>{30, 2500} << QList<int>{1000, 2000};
    QTest::addRow("a panel at the page's top does not make an empty page")
        << 2200 << 1000 << QList<int>{0, 1000, 1200} << QList<int>{1000, 1200};
    QTest::addRow("no panels: cut by height")
        << 2500 << 1000 << QList<int>{} << QList<int>{1000, 2000};
    QTest::addRow("four panels over three pages")
        << 2400 << 1000 << QList<int>{30, 500, 1200, 1800} << QList<int>{500, 1200, 1800};
}

void TestSectionPages::pageBreaks() {
    QFETCH(int, totalHeight);
    QFETCH(int, pageHeight);
    QFETCH(QList<int>, panelTops);
    QFETCH(QList<int>, breaks);

    const QList<int> result = ::pageBreaks(totalHeight, pageHeight, panelTops);
    QCOMPARE(result, breaks);
    // Every page holds something and none is taller than a page.
    int start = 0;
    for (int next : result + QList<int>{totalHeight}) {
        QVERIFY(next > start);
        QVERIFY(next - start <= pageHeight);
        start = next;
    }
}

QTEST_GUILESS_MAIN(TestSectionPages)
#include "tst_sectionpages.moc"
