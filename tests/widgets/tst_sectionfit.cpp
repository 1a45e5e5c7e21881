#include "answerlist.h"
#include "answerlistview.h"
#include "errorreporting.h"
#include "errors.h"
#include "fonts.h"
#include "htmltext.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "safetextdocument.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>
#include <qtestspontaneevent.h>

// The section at any width and zoom: every answer list as high as its answers need (no blank
// band, no inner scroll bar), every item and the section fitted to what they hold.
class TestSectionFit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void answerListsFitAtAnyWidth_data();
    void answerListsFitAtAnyWidth();
    void zoomScalesEverythingAndClipsNothing_data();
    void zoomScalesEverythingAndClipsNothing();
    void zoomStepsAndTheirBounds();
    void controlWheelZooms();
    void failedWheelZoomIsReported();
    void textsKeepAReadableMeasure_data();
    void textsKeepAReadableMeasure();
};

namespace {

const QList<qint32> kQuestions{10, 11, 12, 17};
const QList<int> kFormulaHeights{45, 225, 135, 180};

struct Section {
    TQlist list{nullptr, QStringLiteral("Section")};
    Section() {
        for (qint32 id : kQuestions)
            list.AddQitem(id, kDefaultRoleSet);
    }
    void showAt(int width) {
        list.resize(width, 700);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTRY_COMPARE(list.item(0)->width(), list.viewport()->width());
    }
};

// Every answer lies inside its list, the list has no scroll bar, and its height is what the
// answers need; every part of every item lies inside the item, and the items inside the section.
void verifyNothingClipped(TQlist &list) {
    list.panelMain()->ensureLayout();
    int itemsHeight = 0;
    for (int i = 0; i < list.itemCount(); ++i) {
        TQitem *item = list.item(i);
        item->ensureLayout();
        itemsHeight += item->height();
        AnswerListView *answers = item->listEditor();
        QVERIFY(answers);
        QCOMPARE(answers->listHeight(), answers->heightForChips(answers->width()));
        QCOMPARE(answers->height(), answers->contentHeight());
        QVERIFY(!answers->verticalScrollBar() || answers->verticalScrollBar()->isHidden());
        for (int a = 0; a < answers->answerCount(); ++a)
            QVERIFY2(answers->rect().contains(answers->answerRect(a)),
                     qPrintable(QStringLiteral("question %1, answer %2").arg(i).arg(a)));
        for (QWidget *child : item->topAlignedChildren())
            QVERIFY2(child->geometry().bottom() < item->height(),
                     qPrintable(QStringLiteral("question %1: %2 ends at %3 of %4")
                                    .arg(i)
                                    .arg(QString::fromLatin1(child->metaObject()->className()))
                                    .arg(child->geometry().bottom())
                                    .arg(item->height())));
    }
    QVERIFY(list.panelMain()->height() >= itemsHeight);
}

// The most characters any line of the text holds, as laid out now.
int longestLine(const HtmlText &text) {
    int longest = 0;
    const QTextDocument &document = text.document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        for (int l = 0; layout && l < layout->lineCount(); ++l)
            longest = qMax(longest, layout->lineAt(l).textLength());
    }
    return longest;
}

// The widest average character of the fonts a document is shown in.
qreal widestAverageCharacter(const QTextDocument &document) {
    qreal widest = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            widest =
                qMax(widest, QFontMetricsF(it.fragment().charFormat().font()).averageCharWidth());
    return widest;
}

} // namespace

void TestSectionFit::initTestCase() {
    installFontSubstitutions();
}

void TestSectionFit::answerListsFitAtAnyWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addRow("narrow, 260") << 260;
    QTest::addRow("wide, 1800") << 1800;
    QTest::addRow("a little wider, 500") << 500;
}

void TestSectionFit::answerListsFitAtAnyWidth() {
    QFETCH(int, width);
    Section section;
    // Right after the adds, at the width they were built at: the designed heights.
    for (int i = 0; i < kQuestions.size(); ++i)
        QCOMPARE(section.list.item(i)->listEditor()->listHeight(), kFormulaHeights[i]);
    const int builtWidth = section.list.item(0)->width();

    section.showAt(width);
    verifyNothingClipped(section.list);
    AnswerListView *six = section.list.item(1)->listEditor();
    if (width >= 1800) // six answers on one row: one row high
        QCOMPARE(six->answerRect(5).top(), six->answerRect(0).top());
    if (width <= 260) // wrapped onto more rows than the designed height holds
        QVERIFY(six->listHeight() > kFormulaHeights[1]);

    // Back at the width they were built at, the designed heights again.
    section.list.resize(builtWidth + section.list.width() - section.list.viewport()->width(), 700);
    QTRY_COMPARE(section.list.item(0)->width(), builtWidth);
    for (int i = 0; i < kQuestions.size(); ++i)
        QCOMPARE(section.list.item(i)->listEditor()->listHeight(), kFormulaHeights[i]);
}

void TestSectionFit::zoomScalesEverythingAndClipsNothing_data() {
    QTest::addColumn<int>("percent");
    QTest::newRow("50 percent") << 50;
    QTest::newRow("200 percent") << 200;
    QTest::newRow("300 percent") << 300;
}

void TestSectionFit::zoomScalesEverythingAndClipsNothing() {
    QFETCH(int, percent);
    Section section;
    section.showAt(464);
    TQitem *first = section.list.item(0);
    const int header = first->headerHeight();
    const int title = first->titleText()->height();
    const int chip = first->listEditor()->answerRect(0).height();
    const int sectionHeader = section.list.panelMain()->headerHeight();

    section.list.setZoomPercent(percent);
    QCOMPARE(section.list.zoomPercent(), percent);
    verifyNothingClipped(section.list);
    const bool larger = percent > 100;
    QCOMPARE(first->headerHeight() > header, larger);
    QCOMPARE(section.list.panelMain()->headerHeight() > sectionHeader, larger);
    QCOMPARE(first->listEditor()->answerRect(0).height() > chip, larger);
    QCOMPARE(first->titleText()->height() > title, larger);
    for (int i = 0; i < section.list.itemCount(); ++i) {
        QCOMPARE(section.list.item(i)->zoom(), percent / 100.0);
        QCOMPARE(section.list.item(i)->commentText()->zoom(), percent / 100.0);
    }

    // A question added later comes at the same zoom; 100 % gives the designed layout back.
    section.list.AddQitem(10, kDefaultRoleSet);
    QCOMPARE(section.list.item(4)->zoom(), percent / 100.0);
    section.list.setZoomPercent(100);
    QCOMPARE(first->headerHeight(), header);
    QTRY_COMPARE(first->titleText()->height(), title);
    QCOMPARE(first->listEditor()->answerRect(0).height(), chip);
}

void TestSectionFit::zoomStepsAndTheirBounds() {
    TQlist list(nullptr, QStringLiteral("Section"));
    QSignalSpy changed(&list, &TQlist::zoomChanged);
    list.zoomIn();
    QCOMPARE(list.zoomPercent(), 110);
    list.zoomOut();
    list.zoomOut();
    QCOMPARE(list.zoomPercent(), 90);
    for (int i = 0; i < 20; ++i)
        list.zoomOut();
    QCOMPARE(list.zoomPercent(), 50);
    for (int i = 0; i < 20; ++i)
        list.zoomIn();
    QCOMPARE(list.zoomPercent(), 300);
    list.setZoomPercent(1000);
    QCOMPARE(list.zoomPercent(), 300);
    list.setZoomPercent(10);
    QCOMPARE(list.zoomPercent(), 50);
    // 110, 100, 90; 80, 75, 67, 50; twelve steps up to 300; 50.
    QCOMPARE(changed.count(), 3 + 4 + 12 + 1);
}

void TestSectionFit::controlWheelZooms() {
    Section section;
    section.showAt(464);
    QWidget *answers = section.list.item(0)->listEditor();
    const QPoint at = answers->rect().center();
    auto turn = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent wheel(at, answers->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        // As from the window system, so that it goes on to the parents that take it.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(answers, &wheel);
    };
    turn(120, Qt::ControlModifier);
    QCOMPARE(section.list.zoomPercent(), 110);
    turn(-60, Qt::ControlModifier); // half a notch: not yet a step
    QCOMPARE(section.list.zoomPercent(), 110);
    turn(-60, Qt::ControlModifier);
    QCOMPARE(section.list.zoomPercent(), 100);
    const int scrolled = section.list.verticalScrollBar()->value();
    turn(-120, Qt::NoModifier); // without Ctrl the section scrolls
    QCOMPARE(section.list.zoomPercent(), 100);
    QVERIFY(section.list.verticalScrollBar()->value() > scrolled);
}

// A zoom that fails under the wheel is reported at the wheel handler's edge; the next turn zooms.
void TestSectionFit::failedWheelZoomIsReported() {
    Section section;
    section.showAt(464);
    QStringList reported;
    const ErrorReporting::Reporter previous =
        ErrorReporting::setReporter([&reported](const QString &message) { reported << message; });
    const QMetaObject::Connection failing = connect(&section.list, &TQlist::zoomChanged, this, [] {
        throw OverflowError(QStringLiteral("The zoomed section is too tall."));
    });
    QWheelEvent wheel(QPointF(10, 10), section.list.viewport()->mapToGlobal(QPointF(10, 10)),
                      QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    bool escaped = false;
    try {
        QCoreApplication::sendEvent(section.list.viewport(), &wheel);
    } catch (...) {
        escaped = true;
    }
    disconnect(failing);
    ErrorReporting::setReporter(previous);
    QVERIFY(!escaped);
    QCOMPARE(reported, QStringList{"The zoomed section is too tall."});
    QVERIFY(wheel.isAccepted());
    QWheelEvent next(QPointF(10, 10), section.list.viewport()->mapToGlobal(QPointF(10, 10)),
                     QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                     false);
    QCoreApplication::sendEvent(section.list.viewport(), &next);
    QCOMPARE(section.list.zoomPercent(), 125);
}

void TestSectionFit::textsKeepAReadableMeasure_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("limited"); // the texts are narrower than the item
    QTest::addRow("the designed width, 464") << 464 << false;
    QTest::addRow("wide, 1500") << 1500 << true;
}

// In a wide section the question text and the comments keep about 90 average characters to the
// line, centred; the header and the answers use the full width. At the designed width nothing
// is narrowed.
void TestSectionFit::textsKeepAReadableMeasure() {
    QFETCH(int, width);
    QFETCH(bool, limited);
    Section section;
    section.showAt(width);
    for (int i = 0; i < section.list.itemCount(); ++i) {
        TQitem *item = section.list.item(i);
        item->chooseAnswer(0);
        item->ensureLayout();
        QCOMPARE(item->listEditor()->width(), item->width());
        for (HtmlText *text : {item->titleText(), item->selectCommentText(), item->commentText()}) {
            const QString what = QStringLiteral("question %1, %2").arg(i + 1).arg(text->text());
            const QRect lines = text->textRect();
            // The text itself spans the item, less its margins, as designed.
            QVERIFY2(text->x() >= 3 && text->x() <= 5, qPrintable(what));
            QCOMPARE(item->width() - text->geometry().right() - 1, 3);
            if (!limited) {
                QCOMPARE(lines, text->rect());
                continue;
            }
            QVERIFY2(lines.width() < text->width() - 100, qPrintable(what));
            const int centre = text->x() + lines.center().x();
            QVERIFY2(qAbs(centre - item->rect().center().x()) <= 3, qPrintable(what));
            // 90 average characters of the fonts the text is shown in, and the document's
            // margins. Running text, narrower than the font's average, gets 105 to 116 letters
            // to the line instead of about 180 at the full width.
            const qreal measure = 90 * widestAverageCharacter(text->document()) + 8;
            QVERIFY2(lines.width() <= measure + 1, qPrintable(what));
            QVERIFY2(longestLine(*text) <= 120, qPrintable(what));
        }
    }
    if (limited) // the comments are long enough to fill the measure
        QVERIFY(longestLine(*section.list.item(1)->commentText()) >= 80);
}

QTEST_MAIN(TestSectionFit)
#include "tst_sectionfit.moc"
