/*
 * Checks translateLegacyHtml, which rewrites a stored HTML dialect (FONT tags, bare line breaks)
 * into markup Qt's rich-text reader shows as the dialect means it, and legacyHtmlForExport, which
 * returns either the stored fragment or that translation. Most rows pair a fragment with its exact
 * expected output. Other tests check that visible text survives, that deep nesting is capped, that
 * nothing reaches a SafeTextDocument as an image, and that the colour-name check agrees with
 * QColor. QtTest runs each slot with a _data partner once per row, and QFETCH reads that row's
 * columns.
 */
#include "legacyhtml.h"
#include "safetextdocument.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QTextBlock>

#include <QTest>

class TestLegacyHtml : public QObject {
    Q_OBJECT
private slots:
    // QtTest finds these slots through moc and runs them in declaration order; a slot whose name
    // ends in _data supplies rows to the slot with the same name without the suffix.
    void translate_data();
    void translate();
    void bankFragmentsKeepTheirText();
    void deepTablesAreFlattened();
    void deepNestingIsFlattened_data();
    void deepNestingIsFlattened();
    void fuzzFindingsShowNoImage_data();
    void fuzzFindingsShowNoImage();
    void colourNamesMatchQtGui();
    void exportKeepsOnlyHarmlessMarkupAsWritten_data();
    void exportKeepsOnlyHarmlessMarkupAsWritten();
};

// Rows are compared as whole strings, so any change in attribute order, quoting or spacing in the
// output fails them.
void TestLegacyHtml::translate_data() {
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QString>("expected");

    // FONT: sizes are points, faces and colours pass when they are plain values.
    QTest::addRow("size in points")
        << u"<FONT size=\"12\">x</FONT>"_qs << u"<span style=\"font-size:12pt\">x</span>"_qs;
    // The three values become CSS declarations in the order family, size, colour, joined by "; ".
    // The face is wrapped in single quotes.
    QTest::addRow("face, size and colour")
        << u"<FONT face=\"Segoe UI\" size=\"12\" color=\"#FF051A\">x</FONT>"_qs
        << u"<span style=\"font-family:'Segoe UI'; font-size:12pt; color:#FF051A\">x</span>"_qs;
    // A face ending in Semibold keeps its full name and also adds font-weight:600.
    QTest::addRow("semibold face")
        << u"<font face='Segoe UI Semibold'>x</font>"_qs
        << u"<span style=\"font-family:'Segoe UI Semibold'; font-weight:600\">x</span>"_qs;
    QTest::addRow("unquoted values") << u"<FONT size=14 color=red>x</FONT>"_qs
                                     << u"<span style=\"font-size:14pt; color:red\">x</span>"_qs;
    // A relative size has no point value, so only the attribute goes. The span stays, which keeps
    // the open and close tags paired.
    QTest::addRow("relative size dropped")
        << u"<FONT size=\"+2\">x</FONT>"_qs << u"<span>x</span>"_qs;
    QTest::addRow("huge size dropped")
        << u"<FONT size=\"5000\">x</FONT>"_qs << u"<span>x</span>"_qs;
    // A value holding ';' would start a new declaration, so the whole attribute is dropped rather
    // than cut at the semicolon.
    QTest::addRow("colour cannot smuggle style")
        << u"<FONT color=\"red;background-image:url(file:///etc/passwd)\">x</FONT>"_qs
        << u"<span>x</span>"_qs;
    QTest::addRow("face cannot smuggle style")
        << u"<FONT face=\"x';background:url(a)\">x</FONT>"_qs << u"<span>x</span>"_qs;
    QTest::addRow("unknown colour name dropped")
        << u"<FONT color=\"notacolour\">x</FONT>"_qs << u"<span>x</span>"_qs;
    // The open FONT becomes a span, and no closing tag is added.
    QTest::addRow("unterminated FONT")
        << u"<FONT size=\"12\">open"_qs << u"<span style=\"font-size:12pt\">open"_qs;

    // Line breaks.
    QTest::addRow("CR LF in running text") << u"a\r\nb"_qs << u"a<br>b"_qs;
    QTest::addRow("LF and CR alone") << u"a\nb\rc"_qs << u"a<br>b<br>c"_qs;
    QTest::addRow("paragraph gap") << u"a\r\n\r\nb"_qs << u"a<br><br>b"_qs;
    QTest::addRow("bullet list")
        << u"<FONT size=\"12\">Ask:\r\n\u2022\tone\r\n\u2022\ttwo</FONT> "_qs
        << u"<span style=\"font-size:12pt\">Ask:<br>\u2022\tone<br>"
           u"\u2022\ttwo</span> "_qs;
    // Breaks next to paragraph tags stay as raw CR LF. The spaces before '>' still go because the
    // tag is rebuilt.
    QTest::addRow("next to paragraph tags") << u"<p align=\"center\"   >\r\n<b>T</b>\r\n</p>"_qs
                                            << u"<p align=\"center\">\r\n<b>T</b>\r\n</p>"_qs;
    // A break before a closing tag other than a paragraph tag still becomes <br>.
    QTest::addRow("before a closing tag that is not a paragraph")
        << u"<FONT size=\"12\">end.\r\n</FONT> "_qs
        << u"<span style=\"font-size:12pt\">end.<br></span> "_qs;
    // Breaks and spaces at either end of the fragment are left exactly as they are.
    QTest::addRow("at the ends of the fragment") << u"\r\nx\r\n\r\n  "_qs << u"\r\nx\r\n\r\n  "_qs;

    // HTML that Qt reads as the dialect means it.
    QTest::addRow("bold, break, nbsp")
        << u"<b>Question text</b><br>&nbsp;"_qs << u"<b>Question text</b><br>&nbsp;"_qs;
    // A '<' that does not open a tag is escaped, so the reader shows it as text.
    QTest::addRow("stray less-than") << u"< 5 min"_qs << u"&lt; 5 min"_qs;
    QTest::addRow("unterminated tag") << u"x <b"_qs << u"x &lt;b"_qs;
    QTest::addRow("comment dropped") << u"a<!-- hidden -->b"_qs << u"ab"_qs;
    // Neither comment closes, so each "<!--" is escaped and shown as text.
    QTest::addRow("comment never closed") << u"a<!-- b <!-- c"_qs << u"a&lt;!-- b &lt;!-- c"_qs;
    // Tags that never close become text, and the break after them is still converted.
    QTest::addRow("tag never closed") << u"x <b y <i z\r\nw"_qs << u"x &lt;b y &lt;i z<br>w"_qs;

    // Nothing that loads a resource survives.
    QTest::addRow("image") << u"a<img src=\"file:///etc/passwd\">b"_qs << u"ab"_qs;
    QTest::addRow("data URL image") << u"<IMG SRC='data:image/png;base64,AAAA'>"_qs << u""_qs;
    QTest::addRow("style sheet link")
        << u"<link rel=\"stylesheet\" href=\"http://example.invalid/x.css\">t"_qs << u"t"_qs;
    // Only the style tags go. Their content is kept as plain text.
    QTest::addRow("style element") << u"<style>p{}</style>"_qs << u"p{}"_qs;
    QTest::addRow("script element") << u"<script src=\"qrc:/x.js\"></script>"_qs << u""_qs;
    // A '>' inside a quoted value does not end the tag, so no part of the img leaks out as text.
    QTest::addRow("quoted greater-than inside a tag")
        << u"<img alt=\"a>b\" src=\"x.png\">c"_qs << u"c"_qs;

    // Tags are rebuilt, never passed on as written: Qt's reader splits a malformed tag
    // differently and would obey markup hidden inside it.
    QTest::addRow("image inside a broken quote")
        << u"<p title=\"a\"b\"<img src=\"file:///etc/passwd\">\">t</p>"_qs
        << u"<p title=\"a\">t</p>"_qs;
    // Everything from the stray "a<img" up to the first '>' is read as attributes of p, and all of
    // it is dropped.
    QTest::addRow("image inside an attribute name")
        << u"<p a<img src=\"file:///etc/passwd\"> x"_qs << u"<p> x"_qs;
    // Kept values are always written in double quotes, with quotes and angle brackets escaped.
    QTest::addRow("quotes and brackets in a kept value")
        << u"<p title='say \"<b>\"'>x</p>"_qs << u"<p title=\"say &quot;&lt;b&gt;&quot;\">x</p>"_qs;
    // The background attribute goes, while the unquoted border=1 is written back quoted.
    QTest::addRow("table background")
        << u"<table background=\"file:///tmp/x.png\" border=1><tr><td>x</td></tr></table>"_qs
        << u"<table border=\"1\"><tr><td>x</td></tr></table>"_qs;
    // A style that names url( is dropped as a whole attribute, not trimmed.
    QTest::addRow("style that names a URL")
        << u"<p style=\"background-image:url(x.png)\">x</p>"_qs << u"<p>x</p>"_qs;
    // A backslash escape in a style drops the whole attribute.
    QTest::addRow("style with a CSS escape")
        << u"<p style='background:u\\72l(x)'>x</p>"_qs << u"<p>x</p>"_qs;
    // A style with no URL and no escape passes through unchanged.
    QTest::addRow("harmless style kept")
        << u"<p style=\"color:red\">x</p>"_qs << u"<p style=\"color:red\">x</p>"_qs;

    // Values are judged decoded, and written decoded and escaped again.
    QTest::addRow("style spelling url by a reference")
        << u"<span style=\"background:&#117;rl(http://127.0.0.1:9/x)\">t</span>"_qs
        << u"<span>t</span>"_qs;
    // Numeric references are decoded before the check, whether or not the value is quoted.
    QTest::addRow("unquoted style spelling url by a hex reference")
        << u"<span style=background:&#x75;rl(x)>t</span>"_qs << u"<span>t</span>"_qs;
    // Mixed case and an embedded tab do not hide the scheme. The a element stays, so its text
    // stays.
    QTest::addRow("script link dropped, its text kept")
        << u"<a href=\"JaVa&#9;Script:alert(1)\">t</a>"_qs << u"<a>t</a>"_qs;
    QTest::addRow("script link in xlink:href")
        << u"<a xlink:href=\"java\nscript:x\">t</a>"_qs << u"<a>t</a>"_qs;
    // The link has no absolute web scheme, so it is dropped; the next row keeps an http link.
    QTest::addRow("relative link dropped") << u"<a href=\"page.html\">t</a>"_qs << u"<a>t</a>"_qs;
    // A bare '&' and "&amp;" both come out as "&amp;", and the unquoted title is written back
    // quoted.
    QTest::addRow("web link kept, escaped again")
        << u"<a href=\"http://example.org/?a=1&b=2&amp;c=3\" title=x>t</a>"_qs
        << u"<a href=\"http://example.org/?a=1&amp;b=2&amp;c=3\" title=\"x\">t</a>"_qs;
    // "&amp" with no semicolon also decodes to '&' before it is escaped again.
    QTest::addRow("title decoded and escaped again")
        << u"<p title=\"&lt;b&gt; &#38; &amp\">x</p>"_qs
        << u"<p title=\"&lt;b&gt; &amp; &amp;\">x</p>"_qs;
    QTest::addRow("FONT colour by a reference")
        << u"<FONT color=\"&#114;ed\">x</FONT>"_qs << u"<span style=\"color:red\">x</span>"_qs;
    // The form, input and button tags all go. The text between them remains: "Name " plus "Send".
    QTest::addRow("form, input and button removed, text kept")
        << u"<form action=\"http://x/\">Name <input name=q value=\"x\"><button "
           u"formaction=\"javascript:x\">Send</button></form>"_qs
        << u"Name Send"_qs;
    QTest::addRow("select removed, options' text kept")
        << u"<select><option>a</option></select>"_qs << u"a"_qs;
    QTest::addRow("event handler dropped") << u"<b onclick=\"x()\">a</b>"_qs << u"<b>a</b>"_qs;
    // Only the math element goes. Its child mi stays, without its link attribute.
    QTest::addRow("math removed") << u"<math><mi xlink:href=\"javascript:x\">m</mi></math>"_qs
                                  << u"<mi>m</mi>"_qs;

    // A null fragment gives a null result, and QCOMPARE treats two null strings as equal.
    QTest::addRow("empty") << QString() << QString();
}

void TestLegacyHtml::translate() {
    QFETCH(QString, fragment);
    QFETCH(QString, expected);
    QCOMPARE(translateLegacyHtml(fragment), expected);
}

// The translation changes markup only: what a reader sees of a typical comment stays.
void TestLegacyHtml::bankFragmentsKeepTheirText() {
    // This is the usual shape of a stored comment: a FONT run with CR LF, a bullet and a tab
    // before each item, and a space after the close.
    const QString comment =
        u"<FONT face=\"Segoe UI\" size=\"12\" color=\"#7159B3\">The other signs:\r\n\u2022\t"
        u"muscle tone;\r\n\u2022\tlimb movements</FONT> "_qs;
    const QString translated = translateLegacyHtml(comment);
    QVERIFY(translated.contains(u"The other signs:<br>\u2022\tmuscle tone;<br>"_qs));
    QVERIFY(!translated.contains(u"<font"_qs, Qt::CaseInsensitive));
    // There are exactly two breaks. The trailing space after </FONT> adds none.
    QCOMPARE(translated.count(u"<br>"_qs), 2);
}

void TestLegacyHtml::deepTablesAreFlattened() {
    const QString cell = QStringLiteral("<table><tr><td>");
    // The tables nest 40 deep. The counts below show that only 16 levels are kept, with opens and
    // closes still balanced and the innermost text intact.
    const QString fragment = cell.repeated(40) + QStringLiteral("deep") +
                             QStringLiteral("</td></tr></table>").repeated(40);
    const QString translated = translateLegacyHtml(fragment);
    QCOMPARE(translated.count(QStringLiteral("<table>")), 16);
    QCOMPARE(translated.count(QStringLiteral("</table>")), 16);
    QCOMPARE(translated.count(QStringLiteral("<td>")), 16);
    QVERIFY(translated.contains(QStringLiteral("deep")));
}

void TestLegacyHtml::deepNestingIsFlattened_data() {
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("close");
    QTest::addColumn<QString>("keptOpen");
    QTest::addRow("bold") << u"<b>"_qs << u"</b>"_qs << u"<b>"_qs;
    QTest::addRow("lists") << u"<ul><li>"_qs << u"</li></ul>"_qs << u"<ul>"_qs;
    // FONT comes out as a span carrying a style, so the opening is counted by its "<span" prefix.
    QTest::addRow("font") << u"<FONT size=\"12\">"_qs << u"</FONT>"_qs << u"<span"_qs;
}

void TestLegacyHtml::deepNestingIsFlattened() {
    QFETCH(QString, open);
    QFETCH(QString, close);
    QFETCH(QString, keptOpen);
    const QString translated =
        translateLegacyHtml(open.repeated(500) + u"deep"_qs + close.repeated(500) + u"after"_qs);
    const qsizetype kept = translated.count(keptOpen);
    // The cap is checked as a range of 1 to 64, not as an exact level.
    QVERIFY2(kept > 0 && kept <= 64, qPrintable(QString::number(kept)));
    QVERIFY(translated.contains(u"deep"_qs) && translated.endsWith(u"after"_qs));
    // Bank fragments nest a few levels only and keep all their tags.
    QCOMPARE(translateLegacyHtml(open.repeated(3) + u"x"_qs + close.repeated(3)).count(keptOpen),
             3);
}

// Inputs the fuzzer found that once let an image through to Qt's reader.
void TestLegacyHtml::fuzzFindingsShowNoImage_data() {
    QTest::addColumn<QByteArray>("base64");
    // The input bytes are stored as base64 and decoded in the test.
    QTest::addRow("image after a broken tag") << QByteArray(
        "PHAgYTxpbWcgc3JjPSJmaWxsZTovLy9ldGMvcGFzc3dkIj4gPGEgaHJlZj0jaHR0cDovL2V4YW1wbGUu"
        "aWduPSJjZW50ZXIiMDAwIj5kdXJhdGlvbiA8L0ZPTlQ+ICAgIGludmFsaWQvIj5saW5rPC9hPj7/////"
        "/////3Qgd2FzIHRoZQ0AAABOVCBjb2xvcj0iI0ZERkthaS1TQkYwMDAwIj5kdXJhdGlvbiA8L0ZPTlQ+"
        "IG9mIHRoZSBhdHRhY2s/PC9iPg0KPC9wPg==");
    QTest::addRow("image inside a quoted paragraph attribute") << QByteArray(
        "PHAgYWxpZ249ImNlbnRlciIwMDAiPmR1cmF0aW9uIDwvRk9OVD4gICAgPg0KPGI+V2hhdCB3YXMgdGhl"
        "DQA8aW1nIHNyYz0iZmlsZTpwb3N0PElNRyBTUmFnZS9wbmJzYTtlJTY0LGlWQk9SR2dvc04xMF9fY3h4"
        "YWJpdj48Yj48Yj48Yj48Yj48Yj48Yj48Yj48Yj48Yj48Yj48Yj48Yj48Yj48Yj48Yj4xMTdfX2NsYXNz"
        "X3R5cGVfaW5mb0VjcmFhc3M9IgAATlQgY29sb3I9IiNGRjAwMDAiPmR1cmF0aW9uIDwvRk9OVD4gb2Yg"
        "dGhlIGF0dGFjaz88L2I+DQo8L3c8ZHA+");
}

void TestLegacyHtml::fuzzFindingsShowNoImage() {
    QFETCH(QByteArray, base64);
    SafeTextDocument document;
    // fromUtf8 replaces bytes that are not valid UTF-8 before the translation runs.
    document.setHtml(translateLegacyHtml(QString::fromUtf8(QByteArray::fromBase64(base64))));
    document.setTextWidth(400);
    // Asking for the size makes the document lay out everything. A height above zero shows the
    // text did render.
    QVERIFY(document.documentLayout()->documentSize().height() > 0);
    // Zero refused resources means the translation left nothing for the document to refuse, which
    // is stricter than merely having it blocked.
    QCOMPARE(document.refusedResourceCount(), 0);
    // Every fragment of every block is checked, so no image format survives anywhere in the
    // layout.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            QVERIFY(!it.fragment().charFormat().isImageFormat());
}

// Exports pass the stored markup on as written only when no reader could find anything live in
// it; otherwise they pass on the views' translation.
void TestLegacyHtml::exportKeepsOnlyHarmlessMarkupAsWritten_data() {
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<bool>("asWritten");
    // FONT markup alone still counts as harmless, so the stored text is exported as written.
    QTest::addRow("bank comment")
        << u"<FONT face=\"Segoe UI\" size=\"12\" color=\"#7159B3\">Signs:\r\n\u2022\tone</FONT> "_qs
        << true;
    QTest::addRow("web link") << u"<a href=\"https://example.org/\">l</a>"_qs << true;
    QTest::addRow("url( by a reference")
        << u"<span style=\"background:&#117;rl(http://127.0.0.1:9/x)\">s</span>"_qs << false;
    QTest::addRow("script link") << u"<a href=\"java&#9;script:alert(1)\">l</a>"_qs << false;
    QTest::addRow("image hidden in a broken quote")
        << u"<p title=\"a\"b\"<img src=\"file:///etc/passwd\">\">t</p>"_qs << false;
    // Readers treat '/' after a tag name as a separator, so the onclick here is live and the
    // fragment is translated.
    QTest::addRow("handler after a slash") << u"<b/onclick=\"x()\">b</b>"_qs << false;
    QTest::addRow("input") << u"<input name=q>"_qs << false;
}

void TestLegacyHtml::exportKeepsOnlyHarmlessMarkupAsWritten() {
    QFETCH(QString, fragment);
    QFETCH(bool, asWritten);
    // When the fragment is not exported as written, the export must equal the translation exactly.
    QCOMPARE(legacyHtmlForExport(fragment), asWritten ? fragment : translateLegacyHtml(fragment));
}

QTEST_MAIN(TestLegacyHtml)
// The translation lives in core, without Qt Gui: its colour check must accept exactly the names
// Qt's colour parser accepts.
void TestLegacyHtml::colourNamesMatchQtGui() {
    const QStringList known = QColor::colorNames();
    QVERIFY(known.size() > 100);
    QStringList candidates;
    for (const QString &name : known)
        candidates << name << name.toUpper() << name.left(1).toUpper() + name.mid(1)
                   << name + u"x"_qs << name.chopped(1);
    // These names lie outside colorNames, and the check must match QColor on them as well.
    candidates << u"transparent"_qs << u"Transparent"_qs << u"none"_qs << u"currentcolor"_qs
               << u"inherit"_qs << u"rgb"_qs << u"notacolour"_qs;
    for (const QString &name : std::as_const(candidates))
        QVERIFY2(isHtmlColorName(name) == QColor::isValidColorName(name), qPrintable(name));
    for (const QString &name : known)
        QCOMPARE(translateLegacyHtml(u"<FONT color=%1>x</FONT>"_qs.arg(name)),
                 u"<span style=\"color:%1\">x</span>"_qs.arg(name));
}

#include "tst_legacyhtml.moc"
