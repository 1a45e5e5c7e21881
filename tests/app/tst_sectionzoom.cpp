/*
 * Tests SectionZoom, which keeps a zoom percent between 50 and 300, remembers the reader's choice
 * in the settings and announces it through the chosen signal. setPercent only clamps a start-up
 * value: it neither saves nor signals. choose, zoomIn, zoomOut and reset are the reader's choices:
 * they save and signal, but only when the percent actually changes. savedPercent reads the stored
 * value back under the "view/zoom" key. setSection applies the percent to one TQlist, whose
 * Ctrl+wheel on the viewport then counts as a choice. Each test starts from cleared settings, so
 * no value from an earlier test can leak into the next.
 */
#include "apptest.h"

#include "questionlistview.h"
#include "readersettings.h"
#include "sectionzoom.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QWheelEvent>

// The section's zoom: its limits, the reader's choice remembered and announced, and the section it
// is applied to, Ctrl with the wheel included.
class TestSectionZoom : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void setPercentStaysWithinTheLimits_data();
    void setPercentStaysWithinTheLimits();
    void savedPercentReadsWhatWasKept_data();
    void savedPercentReadsWhatWasKept();
    void stepsStopAtTheLimits();
    void choiceIsRememberedAndAnnouncedOnlyWhenItChanges();
    void sectionFollowsTheZoomAndItsWheelIsAChoice();
};

void TestSectionZoom::initTestCase() {
    // In test mode QStandardPaths points at test-only locations, so the clear in init never
    // touches a real reader's settings.
    QStandardPaths::setTestModeEnabled(true);
}

void TestSectionZoom::init() {
    // Runs before every test function. Afterwards ReaderSettings::zoomPercent() reads 0, the value
    // asserted when nothing has been saved.
    QSettings().clear();
}

void TestSectionZoom::setPercentStaysWithinTheLimits_data() {
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("kept");
    // setPercent clamps but does not round to a step: 137 is kept as it is, 10 and -100 become 50,
    // and 900 becomes 300.
    QTest::addRow("below the least") << 10 << 50;
    QTest::addRow("the least") << 50 << 50;
    QTest::addRow("between steps") << 137 << 137;
    QTest::addRow("the most") << 300 << 300;
    QTest::addRow("above the most") << 900 << 300;
    QTest::addRow("negative") << -100 << 50;
}

// Set as a start-up value, not chosen: nothing is remembered or announced.
void TestSectionZoom::setPercentStaysWithinTheLimits() {
    QFETCH(int, asked);
    QFETCH(int, kept);
    SectionZoom zoom;
    QSignalSpy chosen(&zoom, &SectionZoom::chosen);
    zoom.setPercent(asked);
    QCOMPARE(zoom.percent(), kept);
    QCOMPARE(chosen.count(), 0);
    // Reads 0 because init cleared the settings and setPercent writes nothing.
    QCOMPARE(ReaderSettings::zoomPercent(), 0);
}

void TestSectionZoom::savedPercentReadsWhatWasKept_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("read");
    // A missing key, a non-number and 0 all read as the default 100, so zero does not clamp up to
    // 50. In-range values are clamped instead: 900 reads 300 and 20 reads 50.
    QTest::addRow("nothing kept") << QVariant() << 100;
    QTest::addRow("a step") << QVariant(150) << 150;
    QTest::addRow("not a number") << QVariant(QStringLiteral("huge")) << 100;
    QTest::addRow("above the most") << QVariant(900) << 300;
    QTest::addRow("below the least") << QVariant(20) << 50;
    QTest::addRow("zero") << QVariant(0) << 100;
}

void TestSectionZoom::savedPercentReadsWhatWasKept() {
    QFETCH(QVariant, stored);
    QFETCH(int, read);
    // Invalid rows store nothing, so "nothing kept" tests an absent key rather than a stored null
    // value.
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("view/zoom"), stored);
    QCOMPARE(SectionZoom::savedPercent(), read);
}

void TestSectionZoom::stepsStopAtTheLimits() {
    SectionZoom zoom;
    QSignalSpy chosen(&zoom, &SectionZoom::chosen);
    // The test needs zoomSteps to contain 100 and to end at 300, since the expected list is cut at
    // 100 and padded with 300.
    const QList<int> steps = TQlist::zoomSteps();
    QList<int> seen;
    // Two presses more than there are steps always run past the top, starting from 100.
    for (int i = 0; i < steps.size() + 2; ++i) {
        zoom.zoomIn();
        seen << zoom.percent();
    }
    // Every step above 100 in turn, then no further.
    QList<int> expected = steps.mid(steps.indexOf(100) + 1);
    // Each step above 100 is one real change and one chosen signal. The extra presses at 300
    // change nothing, so they neither announce nor lengthen the count.
    const int above = int(expected.size());
    while (expected.size() < seen.size())
        expected << 300;
    QCOMPARE(seen, expected);
    QCOMPARE(chosen.count(), above);
    // The same number of presses down is enough to reach 50 from 300, and the 50 is saved.
    for (int i = 0; i < steps.size() + 2; ++i)
        zoom.zoomOut();
    QCOMPARE(zoom.percent(), 50);
    QCOMPARE(ReaderSettings::zoomPercent(), 50);
    // reset is a choice as well: it returns to 100 and stores 100.
    zoom.reset();
    QCOMPARE(zoom.percent(), 100);
    QCOMPARE(ReaderSettings::zoomPercent(), 100);
}

void TestSectionZoom::choiceIsRememberedAndAnnouncedOnlyWhenItChanges() {
    SectionZoom zoom;
    QSignalSpy chosen(&zoom, &SectionZoom::chosen);
    // 400 is clamped to 300. Because it differs from the starting 100, it is announced once with
    // 300 and saved, as savedPercent reads back.
    zoom.choose(400);
    QCOMPARE(zoom.percent(), 300);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 300);
    QCOMPARE(SectionZoom::savedPercent(), 300);
    // Equal to the current percent, so it emits nothing.
    zoom.choose(300);
    QCOMPARE(chosen.count(), 1);
    // A value stored by someone else is not rewritten by a choice that changes nothing.
    ReaderSettings::setZoomPercent(120);
    // 301 clamps to the current 300. With no change, the 120 written behind the zoom's back stays
    // in place.
    zoom.choose(301);
    QCOMPARE(ReaderSettings::zoomPercent(), 120);
}

void TestSectionZoom::sectionFollowsTheZoomAndItsWheelIsAChoice() {
    SectionZoom zoom;
    // Set before the spy exists, so this start-up value is not counted among the two choices
    // asserted later.
    zoom.setPercent(150);
    QSignalSpy chosen(&zoom, &SectionZoom::chosen);
    auto section = std::make_unique<TQlist>(nullptr, QStringLiteral("Zoomed"));
    section->AddQitem(10, kDefaultRoleSet);
    section->resize(464, 400);
    section->show();
    QVERIFY(QTest::qWaitForWindowExposed(section.get()));
    // Attaching pushes the current 150 to the section at once, with no further call needed.
    zoom.setSection(section.get());
    QCOMPARE(section->zoomPercent(), 150);
    zoom.zoomOut();
    QCOMPARE(section->zoomPercent(), zoom.percent());
    QVERIFY(zoom.percent() < 150);

    const int before = zoom.percent();
    // One notch up (an angle delta of 120) with Ctrl held, sent to the viewport, where the section
    // receives wheel events.
    QWheelEvent wheel(QPointF(10, 10), section->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(section->viewport(), &wheel);
    QCOMPARE(zoom.percent(), section->zoomPercent());
    QVERIFY(zoom.percent() > before);
    // Two choices: the zoomOut and the wheel. The setPercent call came before the spy.
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(ReaderSettings::zoomPercent(), zoom.percent());

    // A section gone or let go is no longer zoomed.
    zoom.setSection(nullptr);
    zoom.reset();
    QVERIFY(section->zoomPercent() != 100);
    zoom.setSection(section.get());
    // The section is destroyed while still attached. The zoomIn that follows must not reach it and
    // still moves 100 one step up.
    section.reset();
    zoom.zoomIn();
    QCOMPARE(zoom.percent(), TQlist::zoomStepFrom(100, 1));
}

BRIVANE_TEST_MAIN(TestSectionZoom)
#include "tst_sectionzoom.moc"
