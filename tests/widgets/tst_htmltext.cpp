#include "fonts.h"
#include "htmltext.h"
#include "safetextdocument.h"
#include "textheights.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextFragment>
#include <QThread>

#include <algorithm>
#include <thread>

class TestHtmlText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void segoeResolvesToOpenSans_data();
    void segoeResolvesToOpenSans();
    void fontSizeIsInPoints();
    void lineBreaks_data();
    void lineBreaks();
    void autoSizeFollowsTheText();
    void longWordsBreakAnywhere_data();
    void longWordsBreakAnywhere();
    void untrustedResourcesAreNotLoaded_data();
    void untrustedResourcesAreNotLoaded();
    void imageInAFragmentShowsNothing();
    void malformedMarkup_data();
    void malformedMarkup();
    void screenReaderGetsThePlainText();
    void measuredTextDrawsAsIfFresh_data();
    void measuredTextDrawsAsIfFresh();
    void fewUndrawnTextsKeepDocuments();
    void measureKeepsLinesCentred_data();
    void measureKeepsLinesCentred();
    void heightMeasuredApartEqualsTheWidgets_data();
    void heightMeasuredApartEqualsTheWidgets();
    void heightsMeasuredAheadAreFound();

private:
    QTemporaryDir m_dir;
    QString m_imagePath;
    QString m_cssPath;
};

void TestHtmlText::initTestCase() {
    installFontSubstitutions();
    QVERIFY(m_dir.isValid());
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    m_imagePath = m_dir.filePath(QStringLiteral("big.png"));
    QVERIFY(image.save(m_imagePath));
    m_cssPath = m_dir.filePath(QStringLiteral("big.css"));
    QFile css(m_cssPath);
    QVERIFY(css.open(QIODevice::WriteOnly));
    css.write("span, p, body { font-size: 120px; }");
}

void TestHtmlText::segoeResolvesToOpenSans_data() {
    QTest::addColumn<QString>("family");
    QTest::addRow("Segoe UI") << QStringLiteral("Segoe UI");
    QTest::addRow("Segoe UI Semibold") << QStringLiteral("Segoe UI Semibold");
}

void TestHtmlText::segoeResolvesToOpenSans() {
    QFETCH(QString, family);
    QCOMPARE(QFontInfo(Fonts::font(family, 16, false)).family(), QStringLiteral("Open Sans"));
}

void TestHtmlText::fontSizeIsInPoints() {
    HtmlText text;
    text.resize(300, 30);
    text.setText(u"<FONT face=\"Segoe UI\" size=\"12\" color=\"#FF051A\">x</FONT>"_qs);
    const QTextFragment fragment = text.document().begin().begin().fragment();
    QCOMPARE(fragment.text(), QStringLiteral("x"));
    QCOMPARE(fragment.charFormat().fontPointSize(), 12.0);
    QCOMPARE(fragment.charFormat().foreground().color(), QColor(0xFF, 0x05, 0x1A));
    QCOMPARE(QFontInfo(fragment.charFormat().font()).family(), QStringLiteral("Open Sans"));
}

void TestHtmlText::lineBreaks_data() {
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QString>("shown");
    QTest::addRow("running text") << u"one\r\ntwo"_qs << u"one\ntwo"_qs;
    QTest::addRow("question title") << u"<p align=\"center\"   >\r\n<b>Title?</b>\r\n</p>"_qs
                                    << u"Title? "_qs; // no blank line above or below
    QTest::addRow("comments joined")
        << u"<FONT size=\"12\">One.</FONT>\r\n\r\n  <FONT>Two.</FONT>"_qs << u"One.\n\nTwo."_qs;
}

void TestHtmlText::lineBreaks() {
    QFETCH(QString, fragment);
    QFETCH(QString, shown);
    HtmlText text;
    text.setText(fragment);
    QCOMPARE(text.plainText(), shown);
}

void TestHtmlText::autoSizeFollowsTheText() {
    HtmlText text;
    text.resize(300, 10);
    text.setAutoSize(true);
    text.setText(QStringLiteral("short"));
    const int oneLine = text.height();
    QVERIFY(oneLine > 10);
    QCOMPARE(text.heightForWidth(300), oneLine);
    text.setText(QStringLiteral("a long text that wraps ").repeated(10));
    QVERIFY(text.height() > 2 * oneLine);
    QVERIFY(text.heightForWidth(600) < text.heightForWidth(300));
    text.setText(QStringLiteral("short"));
    QCOMPARE(text.height(), oneLine);
}

void TestHtmlText::longWordsBreakAnywhere_data() {
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<bool>("anywhere");
    const QString word(201, QLatin1Char('w'));
    QTest::addRow("prose") << u"a long text that wraps "_qs.repeated(40) << false;
    QTest::addRow("a word of 200") << QString(200, QLatin1Char('w')) << false;
    QTest::addRow("a word of 201") << word << true;
    QTest::addRow("a long word in markup")
        << u"<p>Fell <b>"_qs + word + u"</b> down</p>"_qs << true;
    // The markup's own length does not count: only the words shown.
    QTest::addRow("a long link target")
        << u"<a href=\"https://example.org/"_qs + word + u"\">a link</a>"_qs << false;
}

// Qt's word wrap looks for the end of each word before every line: a word of megabytes would take
// minutes to lay out. A text holding one breaks anywhere and keeps within its width.
void TestHtmlText::longWordsBreakAnywhere() {
    QFETCH(QString, fragment);
    QFETCH(bool, anywhere);
    HtmlText text;
    text.resize(300, 10);
    text.setAutoSize(true);
    text.setText(fragment);
    const SafeTextDocument &document = text.document();
    QCOMPARE(document.defaultTextOption().wrapMode(),
             anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (anywhere)
        QVERIFY2(document.idealWidth() <= 300, qPrintable(QString::number(document.idealWidth())));
}

void TestHtmlText::untrustedResourcesAreNotLoaded_data() {
    QFile file(m_imagePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString dataUrl = QStringLiteral("data:image/png;base64,") + file.readAll().toBase64();

    QTest::addColumn<QString>("html");
    QTest::addRow("image by path") << QStringLiteral("<img src=\"%1\">x").arg(m_imagePath);
    QTest::addRow("image by file URL")
        << QStringLiteral("<img src=\"file://%1\">x").arg(m_imagePath);
    QTest::addRow("image by data URL") << QStringLiteral("<img src=\"%1\">x").arg(dataUrl);
    QTest::addRow("table background")
        << QStringLiteral("<table background=\"%1\" width=\"300\" height=\"1\"><tr><td>x</td></tr>"
                          "</table>")
               .arg(m_imagePath);
    QTest::addRow("style sheet link")
        << QStringLiteral("<link rel=\"stylesheet\" href=\"file://%1\"><span>x</span>")
               .arg(m_cssPath);
    QTest::addRow("style sheet import")
        << QStringLiteral("<style>@import url(\"file://%1\");</style><span>x</span>")
               .arg(m_cssPath);
}

// The document alone, without the translation that removes such tags: it must still refuse.
void TestHtmlText::untrustedResourcesAreNotLoaded() {
    QFETCH(QString, html);
    SafeTextDocument document;
    document.setHtml(html);
    document.setTextWidth(400);
    QVERIFY2(document.size().height() < 100, qPrintable(QString::number(document.size().height())));
    const QVariant image = document.resource(QTextDocument::ImageResource, QUrl(m_imagePath));
    QVERIFY(image.value<QImage>().width() <= 1);
}

void TestHtmlText::imageInAFragmentShowsNothing() {
    HtmlText text;
    text.resize(400, 10);
    text.setAutoSize(true);
    text.setText(QStringLiteral("<img src=\"%1\">x").arg(m_imagePath));
    QVERIFY(text.height() < 100);
    QCOMPARE(text.plainText(), QStringLiteral("x"));
}

void TestHtmlText::malformedMarkup_data() {
    QTest::addColumn<QString>("fragment");
    QTest::addRow("open table") << u"<table><tr><td>x"_qs;
    QTest::addRow("angle brackets") << u"<<<< x >>>>"_qs;
    QTest::addRow("closing tags only") << u"</b></p></FONT>x"_qs;
    QTest::addRow("attribute never closed") << u"<FONT size=\"12>x"_qs;
    QTest::addRow("deep nesting") << QString(u"<b><FONT size=\"8\">"_qs.repeated(3000) + u"x"_qs);
    QTest::addRow("deeply nested tables")
        << QString(u"<table><tr><td>"_qs.repeated(10000) + u"x"_qs);
    QTest::addRow("bad entities") << u"&#xFFFFFFFF;&#0;&bogus;x"_qs;
    QTest::addRow("lone surrogate") << (QString(QChar(0xD800)) + u"x"_qs);
}

void TestHtmlText::malformedMarkup() {
    QFETCH(QString, fragment);
    HtmlText text;
    text.resize(300, 10);
    text.setAutoSize(true);
    text.setText(fragment);
    const int height = text.heightForWidth(300);
    QVERIFY(height > 0);
    QVERIFY(text.plainText().contains(QLatin1Char('x')));
    QImage picture(300, qMin(height, 2000), QImage::Format_ARGB32);
    text.render(&picture);
}

void TestHtmlText::screenReaderGetsThePlainText() {
    HtmlText text;
    text.setText(u"<FONT size=\"12\">Requires action\r\n\u2022\tspeak loudly</FONT>"_qs);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&text);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::StaticText);
    QCOMPARE(iface->text(QAccessible::Name), u"Requires action\n\u2022 speak loudly"_qs);
}

namespace {

const QString kParagraphs = QStringLiteral(
    "<p><b>Question 1</b> [10]</p><p><FONT face=\"Segoe UI\" size=\"12\" color=\"#0000FF\">"
    "Does the answer wrap when the text is narrower than its words?</FONT></p>");

QImage picture(HtmlText &text) {
    QImage image(text.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    text.render(&painter);
    return image;
}

} // namespace

// A text measured before it is drawn may keep the document its measurement laid out and draw
// from it; whatever changed in between, it must draw exactly as a text never measured.
void TestHtmlText::measuredTextDrawsAsIfFresh_data() {
    QTest::addColumn<int>("measuredWidth");
    QTest::addColumn<QString>("textAfterwards");
    QTest::addColumn<qreal>("zoomAfterwards");
    QTest::addRow("measured at the drawn width") << 240 << QString() << 1.0;
    QTest::addRow("measured at another width") << 120 << QString() << 1.0;
    QTest::addRow("text replaced after measuring") << 240 << u"<b>Another</b> text"_qs << 1.0;
    QTest::addRow("zoomed after measuring") << 240 << QString() << 1.5;
}

void TestHtmlText::measuredTextDrawsAsIfFresh() {
    QFETCH(int, measuredWidth);
    QFETCH(QString, textAfterwards);
    QFETCH(qreal, zoomAfterwards);
    const QString finalText = textAfterwards.isEmpty() ? kParagraphs : textAfterwards;

    HtmlText measured;
    measured.setText(kParagraphs);
    QVERIFY(measured.heightForWidth(measuredWidth) > 0);
    QVERIFY(measured.holdsDocument());
    if (!textAfterwards.isEmpty())
        measured.setText(textAfterwards);
    measured.setZoom(zoomAfterwards);

    HtmlText fresh;
    fresh.setText(finalText);
    fresh.setZoom(zoomAfterwards);
    for (HtmlText *text : {&measured, &fresh})
        text->resize(240, text->heightForWidth(240));
    QCOMPARE(measured.size(), fresh.size());
    const QImage drawn = picture(measured);
    QCOMPARE(drawn, picture(fresh));
    // Something was drawn: the text is not just its background.
    QImage blank(drawn.size(), drawn.format());
    blank.fill(Qt::white);
    QVERIFY(drawn != blank);
}

void TestHtmlText::measureKeepsLinesCentred_data() {
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("limited");
    QTest::addRow("wide") << 1.0 << 1200 << true;
    QTest::addRow("wide, zoomed: the measure zooms with the text") << 2.0 << 1600 << true;
    QTest::addRow("narrower than the measure") << 1.0 << 240 << false;
}

// A text kept to a measure lays its lines out that wide and draws them centred; a search's
// marks lie on the words where they are drawn.
void TestHtmlText::measureKeepsLinesCentred() {
    QFETCH(qreal, zoom);
    QFETCH(int, width);
    QFETCH(bool, limited);
    HtmlText text;
    text.setMeasure(40);
    text.setZoom(zoom);
    text.setText(QString(kParagraphs).repeated(4));
    text.resize(width, text.heightForWidth(width));

    const QRect lines = text.textRect();
    // 40 characters of the text's fonts, on average: between 40 of its narrowest and of its
    // widest, and the document's margins.
    qreal narrowest = 1e9;
    qreal widest = 0;
    for (QTextBlock block = text.document().begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const qreal average =
                QFontMetricsF(it.fragment().charFormat().font()).averageCharWidth();
            narrowest = qMin(narrowest, average);
            widest = qMax(widest, average);
        }
    if (limited) {
        QVERIFY2(lines.width() <= std::ceil((40 * widest + 8) * zoom),
                 qPrintable(QString::number(lines.width())));
        QVERIFY(lines.width() >= std::floor((40 * narrowest + 8) * zoom));
        QVERIFY(widest > narrowest); // the text mixes fonts
        QVERIFY(qAbs(lines.left() - (width - lines.right() - 1)) <= 1);
    } else {
        QCOMPARE(lines, text.rect());
    }
    QVERIFY(qAbs(text.document().textWidth() * zoom - lines.width()) <= 1);

    // Drawn where laid out: nothing but the background beside the lines.
    const QImage drawn = picture(text);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < width; ++x)
            if (x < lines.left() || x > lines.right())
                QVERIFY2(drawn.pixel(x, y) == drawn.pixel(0, 0),
                         qPrintable(QStringLiteral("ink at %1, %2").arg(x).arg(y)));
    const qsizetype at = text.plainText().indexOf(QStringLiteral("narrower"));
    text.setHighlights({TextSearch::Match{at, 8}});
    QVERIFY(lines.contains(text.highlightRect(0)));
}

// Of the texts measured but not drawn, as most of a long section is, only the first few keep
// their documents. Drawing one of them, or deleting it, lets another keep one; a text told to
// keep its document (about to be drawn) keeps it whatever was measured before.
void TestHtmlText::fewUndrawnTextsKeepDocuments() {
    QWidget section;
    const auto measureNew = [&section](int count) {
        QList<HtmlText *> texts;
        for (int i = 0; i < count; ++i) {
            auto *text = new HtmlText(&section);
            text->setText(QStringLiteral("Question %1 of a long section").arg(i));
            text->resize(300, text->heightForWidth(300));
            texts << text;
        }
        return texts;
    };
    const auto holding = [](const QList<HtmlText *> &texts) {
        return std::count_if(texts.cbegin(), texts.cend(),
                             [](const HtmlText *text) { return text->holdsDocument(); });
    };

    const QList<HtmlText *> first = measureNew(300);
    QVERIFY(first.first()->holdsDocument());
    QVERIFY(!first.last()->holdsDocument());
    const qsizetype kept = holding(first);
    QVERIFY2(kept > 0 && kept <= 100, qPrintable(QString::number(kept)));
    QVERIFY(std::all_of(first.cbegin(), first.cbegin() + kept,
                        [](const HtmlText *text) { return text->holdsDocument(); }));

    // A drawn text keeps its document for good and leaves its place to the next one measured.
    picture(*first.first());
    QVERIFY(first.first()->holdsDocument());
    const QList<HtmlText *> second = measureNew(2);
    QVERIFY(second.first()->holdsDocument());
    QVERIFY(!second.last()->holdsDocument());

    // Deleted texts leave their places too.
    qDeleteAll(first.mid(1, kept - 1));
    const QList<HtmlText *> third = measureNew(300);
    QCOMPARE(holding(third), kept - 1);

    HtmlText *aboutToBeDrawn = measureNew(1).first();
    QVERIFY(!aboutToBeDrawn->holdsDocument());
    aboutToBeDrawn->keepDocument();
    aboutToBeDrawn->heightForWidth(200);
    QVERIFY(aboutToBeDrawn->holdsDocument());
    QVERIFY(first.first()->holdsDocument());
}

// What a text measures on a document of its own, on another thread, is the height the widget
// gives: the heights a long section measures ahead stand for the widget's own.
void TestHtmlText::heightMeasuredApartEqualsTheWidgets_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<int>("measure");
    QTest::addColumn<int>("width");

    const QString prose = QStringLiteral("Was the patient standing, sitting or lying when it "
                                         "began, and for how many minutes? ")
                              .repeated(6);
    const QString markup = QStringLiteral("<p align=\"center\"><b>Loss of <FONT color=\"#FF051A\">"
                                          "motor control</FONT></b></p>\r\n<FONT size=\"14\">%1"
                                          "</FONT><br>&nbsp;")
                               .arg(prose);
    QTest::newRow("prose, wide") << prose << 1.0 << 0 << 700;
    QTest::newRow("prose, narrow") << prose << 1.0 << 0 << 90;
    QTest::newRow("markup, measure 60") << markup << 1.0 << 60 << 900;
    QTest::newRow("markup, measure wider than the text") << markup << 1.0 << 200 << 400;
    QTest::newRow("markup, zoom 1.75") << markup << 1.75 << 60 << 650;
    QTest::newRow("markup, zoom 0.5") << markup << 0.5 << 0 << 333;
    QTest::newRow("empty") << QString() << 1.0 << 60 << 500;
    QTest::newRow("one long word") << QStringLiteral("x").repeated(3000) << 1.0 << 0 << 250;
}

void TestHtmlText::heightMeasuredApartEqualsTheWidgets() {
    QFETCH(QString, html);
    QFETCH(qreal, zoom);
    QFETCH(int, measure);
    QFETCH(int, width);
    HtmlText text;
    text.setFont(Fonts::font(QStringLiteral("Segoe UI"), 16, false));
    text.setMeasure(measure);
    text.setZoom(zoom);
    text.setText(html);
    const QFont font = text.font();
    int apart = -1;
    std::thread([&] {
        const QFont own = font; // the test's thread waits meanwhile
        apart = HtmlText::measuredHeight(html, own, zoom, measure, width);
    }).join();
    QCOMPARE(apart, text.heightForWidth(width));
    QCOMPARE(HtmlText::measuredHeight(html, font, zoom, measure, width), apart);
}

// While a section is built, the texts of the questions after the one being built are measured
// on other threads in the font, zoom, measure and width its texts were measured in; the widgets
// of those questions then find their heights measured, and they are their own.
void TestHtmlText::heightsMeasuredAheadAreFound() {
    if (QThread::idealThreadCount() < 2)
        QSKIP("one core: nothing is measured ahead");
    const QString prose = QStringLiteral("Did the attack begin in a warm or crowded place? ");
    QList<QStringList> texts;
    for (int i = 0; i < 40; ++i)
        texts.append({QStringLiteral("<b>Question %1</b> ").arg(i) + prose.repeated(1 + i % 5),
                      prose.repeated(1 + i % 3)});
    // As a widget resolves them.
    const auto shownFont = [](const QFont &font) {
        HtmlText probe;
        probe.setFont(font);
        return probe.font();
    };
    const QFont titleFont = shownFont(Fonts::font(QStringLiteral("Segoe UI"), 16, true));
    const QFont commentFont = shownFont(Fonts::font(QStringLiteral("Segoe UI"), 13, false));
    const auto built = [&](int item, int slot, int width) {
        auto *text = new HtmlText;
        text->setFont(slot == 0 ? titleFont : commentFont);
        text->setMeasure(slot == 0 ? 60 : 0);
        text->setText(texts[item][slot]);
        const int height = text->heightForWidth(width);
        delete text;
        return height;
    };

    TextHeights ahead(texts);
    ahead.reach(0);
    built(0, 0, 480);
    built(0, 1, 440);
    ahead.reach(1);
    // The items after the one being built are measured on other threads as the first one's texts
    // were (and the second's, measured again should a helper have held the lock).
    const auto measuredAhead = [&] {
        built(1, 0, 480);
        built(1, 1, 440);
        for (int i = 2; i < texts.size(); ++i)
            if (!TextHeights::find({texts[i][0], titleFont, 1.0, 60, 480}) ||
                !TextHeights::find({texts[i][1], commentFont, 1.0, 0, 440}))
                return false;
        return true;
    };
    QTRY_VERIFY(measuredAhead());
    const int foundBefore = ahead.found();
    for (int i = 2; i < texts.size(); ++i) {
        ahead.reach(i);
        QCOMPARE(built(i, 0, 480), HtmlText::measuredHeight(texts[i][0], titleFont, 1.0, 60, 480));
        QCOMPARE(built(i, 1, 440), HtmlText::measuredHeight(texts[i][1], commentFont, 1.0, 0, 440));
    }
    QCOMPARE(ahead.found() - foundBefore, int(2 * (texts.size() - 2)));
    // A width no text was measured in is measured in turn.
    QCOMPARE(built(5, 1, 300), HtmlText::measuredHeight(texts[5][1], commentFont, 1.0, 0, 300));
}

QTEST_MAIN(TestHtmlText)
#include "tst_htmltext.moc"
