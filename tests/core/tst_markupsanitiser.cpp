/*
 * Drives MarkupSanitiser's static checks with data tables: decodeReferences for HTML character
 * references in text or attribute context, decodeCss for CSS escapes and comments, attribute for
 * the verdict on one name and value, and element for the danger an element name carries. Each test
 * function fetches its row and compares the result of one call. The attribute rows show that links
 * and styles are judged after decoding, and that values encoded twice are caught even though the
 * decoders themselves decode only once.
 */
#include "markupsanitiser.h"

#include <QTest>

// Lets QTest hold Danger in a data column and read it back with QFETCH.
Q_DECLARE_METATYPE(MarkupSanitiser::Danger)

using Danger = MarkupSanitiser::Danger;

class TestMarkupSanitiser : public QObject {
    Q_OBJECT
private slots:
    void decodeReferences_data();
    void decodeReferences();
    void decodeCss_data();
    void decodeCss();
    void attribute_data();
    void attribute();
    void element_data();
    void element();
};

void TestMarkupSanitiser::decodeReferences_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inAttribute");
    QTest::addColumn<QString>("expected");
    QTest::addRow("decimal") << u"&#117;rl"_qs << true << u"url"_qs;
    QTest::addRow("hex, either case") << u"&#x75;&#X52;"_qs << true << u"uR"_qs;
    // A numeric reference ends at the first non-digit even without a semicolon, and hex digits are
    // read greedily. In &#x6Aava the a after 6A is also a hex digit, so the value is 0x6AA, giving
    // U+06AA followed by va.
    QTest::addRow("numeric without semicolon")
        << u"&#117rl &#106ava &#x6Aava"_qs << true << u"url java \u06AAva"_qs;
    QTest::addRow("leading zeros") << u"&#0000000117;"_qs << true << u"u"_qs;
    // Zero, values above U+10FFFF and a value too large for any integer each give U+FFFD, as a
    // lone surrogate does in the next row.
    QTest::addRow("zero and beyond Unicode")
        << u"&#0;&#x110000;&#99999999999;"_qs << true << u"\uFFFD\uFFFD\uFFFD"_qs;
    QTest::addRow("surrogate number") << u"&#xD800;"_qs << true << u"\uFFFD"_qs;
    QTest::addRow("astral") << u"&#x1F600;"_qs << true << u"\U0001F600"_qs;
    QTest::addRow("named") << u"&lt;&amp;&colon;&Tab;&lpar;"_qs << true << u"<&:\t("_qs;
    // Only legacy names such as amp, lt and nbsp may drop their semicolon; colon and hellip, in a
    // later row, must keep it.
    QTest::addRow("legacy name without semicolon")
        << u"&amp &lt &nbsp;"_qs << true << u"& < \u00A0"_qs;
    // Inside an attribute, a legacy name without a semicolon that is followed by a letter or =
    // stays literal, as the HTML standard requires; in text, the same &ampx decodes to &x.
    QTest::addRow("legacy name before a letter, in an attribute")
        << u"&ampx &amp=1"_qs << true << u"&ampx &amp=1"_qs;
    QTest::addRow("legacy name before a letter, in text") << u"&ampx"_qs << false << u"&x"_qs;
    QTest::addRow("modern name needs its semicolon")
        << u"&colon &hellip"_qs << true << u"&colon &hellip"_qs;
    // Anything short of a complete reference is left as written, including a bare & and &# or &#x
    // with no digits.
    QTest::addRow("unknown name and bare ampersand")
        << u"&bogus; & &# &#x;"_qs << true << u"&bogus; & &# &#x;"_qs;
    // One pass only: &amp; becomes &, and the resulting &#117; is not decoded again.
    QTest::addRow("decoded once only") << u"&amp;#117;"_qs << true << u"&#117;"_qs;
}

void TestMarkupSanitiser::decodeReferences() {
    QFETCH(QString, text);
    QFETCH(bool, inAttribute);
    QFETCH(QString, expected);
    QCOMPARE(MarkupSanitiser::decodeReferences(text, inAttribute), expected);
}

void TestMarkupSanitiser::decodeCss_data() {
    QTest::addColumn<QString>("css");
    QTest::addColumn<QString>("expected");
    // A hex escape consumes one following space, so \75 rl( reads as url(; with the full six
    // digits no space is needed.
    QTest::addRow("hex escape with its space") << u"\\75 rl("_qs << u"url("_qs;
    QTest::addRow("six digits, no space") << u"\\000075rl("_qs << u"url("_qs;
    // CR LF counts as a single whitespace after an escape, so both characters are consumed.
    QTest::addRow("CR LF ends an escape") << u"\\75\r\nrl"_qs << u"url"_qs;
    // A backslash before a character that is not hex yields that character itself.
    QTest::addRow("letter escapes") << u"\\u\\r\\l("_qs << u"url("_qs;
    QTest::addRow("comment removed") << u"u/**/rl(/* x */a)"_qs << u"url(a)"_qs;
    // Comments are removed so they cannot split a keyword, and an unclosed comment swallows the
    // rest of the text.
    QTest::addRow("unclosed comment runs to the end") << u"a/* url("_qs << u"a"_qs;
    // A backslash followed by a line break is dropped entirely, joining ur and l.
    QTest::addRow("escaped line break") << u"ur\\\nl"_qs << u"url"_qs;
    // Escape value zero becomes U+FFFD, and its trailing space is consumed like any other.
    QTest::addRow("zero is a replacement") << u"\\0 x"_qs << u"\uFFFDx"_qs;
    QTest::addRow("plain style unchanged")
        << u"color:red; font-size:12pt"_qs << u"color:red; font-size:12pt"_qs;
}

void TestMarkupSanitiser::decodeCss() {
    QFETCH(QString, css);
    QFETCH(QString, expected);
    QCOMPARE(MarkupSanitiser::decodeCss(css), expected);
}

void TestMarkupSanitiser::attribute_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<Danger>("danger");
    QTest::addColumn<QString>("keptValue");

    // Links: web and mail addresses only, judged as browsers read them.
    QTest::addRow("http link") << u"href"_qs << u"http://example.org/?a=1&amp;b=2"_qs << true
                               << Danger::None << u"http://example.org/?a=1&b=2"_qs;
    QTest::addRow("https link, upper case, spaces around")
        << u"href"_qs << u" HTTPS://example.org "_qs << true << Danger::None
        << u"https://example.org"_qs;
    QTest::addRow("mailto link") << u"href"_qs << u"mailto:a@example.org"_qs << true << Danger::None
                                 << u"mailto:a@example.org"_qs;
    // Tab, newline and NUL inside a scheme are ignored when it is judged, so ht<tab>tp is kept as
    // http and the split javascript below still counts as script.
    QTest::addRow("http with a tab in the scheme")
        << u"href"_qs << u"ht\ttp://example.org"_qs << true << Danger::None
        << u"http://example.org"_qs;
    QTest::addRow("javascript, mixed case")
        << u"href"_qs << u"JaVaScRiPt:alert(1)"_qs << false << Danger::Script << QString();
    QTest::addRow("javascript, tab, newline and NUL inside")
        << u"href"_qs << QStringLiteral("java\tscr\nip") + QChar(0) + u"t:alert(1)"_qs << false
        << Danger::Script << QString();
    // References are decoded before the scheme is judged: &#x6A; is j, &#9; is a tab that is then
    // ignored, and &colon; is the colon.
    QTest::addRow("javascript, references")
        << u"href"_qs << u"&#x6A;ava&#9;script&colon;alert(1)"_qs << false << Danger::Script
        << QString();
    // Caught even though a single decodeReferences pass would leave &#106;avascript, as the
    // decoded once only row shows.
    QTest::addRow("javascript, encoded twice")
        << u"href"_qs << u"&amp;#106;avascript:alert(1)"_qs << false << Danger::Script << QString();
    // Leading control characters and spaces are skipped before the scheme is read.
    QTest::addRow("javascript behind leading control characters")
        << u"href"_qs << u"\u0001 javascript:alert(1)"_qs << false << Danger::Script << QString();
    QTest::addRow("xlink:href with a script")
        << u"xlink:href"_qs << u"javascript:alert(1)"_qs << false << Danger::Script << QString();
    // xlink:href is never kept, but only a dangerous value reports a danger; a web link leaves
    // with Danger::None.
    QTest::addRow("xlink:href to the web goes without a fuss")
        << u"xlink:href"_qs << u"http://example.org"_qs << false << Danger::None << QString();
    // data: and vbscript: count as script; file:, relative and protocol-relative links are dropped
    // as Link, while the http, https and mailto rows above are kept.
    QTest::addRow("data link") << u"href"_qs << u"data:text/html,x"_qs << false << Danger::Script
                               << QString();
    QTest::addRow("vbscript link")
        << u"href"_qs << u"vbscript:msgbox(1)"_qs << false << Danger::Script << QString();
    QTest::addRow("file link") << u"href"_qs << u"file:///etc/passwd"_qs << false << Danger::Link
                               << QString();
    QTest::addRow("relative link")
        << u"href"_qs << u"page.html"_qs << false << Danger::Link << QString();
    QTest::addRow("protocol-relative link")
        << u"href"_qs << u"//example.org/x"_qs << false << Danger::Link << QString();

    // Styles: nothing that names a resource or runs script, after decoding.
    QTest::addRow("plain style") << u"style"_qs << u"color:red; font-size:12pt"_qs << true
                                 << Danger::None << u"color:red; font-size:12pt"_qs;
    // Kept values are HTML-decoded, so &quot; around the family name becomes a plain quote.
    QTest::addRow("style font family in references")
        << u"style"_qs << u"font-family:&quot;Segoe UI&quot;"_qs << true << Danger::None
        << u"font-family:\"Segoe UI\""_qs;
    // Family names that merely contain the letters url or image are kept with no danger.
    QTest::addRow("family names that hold url or image")
        << u"style"_qs << u"font-family:'Curlz MT'; font-family:'Imagine'"_qs << true
        << Danger::None << u"font-family:'Curlz MT'; font-family:'Imagine'"_qs;
    // Upper case and whitespace between url and its bracket do not hide the call.
    QTest::addRow("url with a space before its bracket")
        << u"style"_qs << u"background:URL (x)"_qs << false << Danger::Loads << QString();
    QTest::addRow("url by decimal reference")
        << u"style"_qs << u"background:&#117;rl(http://127.0.0.1:9/x)"_qs << false << Danger::Loads
        << QString();
    QTest::addRow("url by hex reference, no semicolon")
        << u"style"_qs << u"background:&#x75rl(x)"_qs << false << Danger::Loads << QString();
    QTest::addRow("url by named reference")
        << u"style"_qs << u"background:url&lpar;x)"_qs << false << Danger::Loads << QString();
    QTest::addRow("url by CSS escape")
        << u"style"_qs << u"background:\\75 rl(x)"_qs << false << Danger::Loads << QString();
    // HTML decoding comes first and CSS decoding after: &#92; yields a backslash, which then
    // starts the CSS escape \75 for u.
    QTest::addRow("url by escaped backslash reference")
        << u"style"_qs << u"background:&#92;75 rl(x)"_qs << false << Danger::Loads << QString();
    // The comment is removed before the check, as in decodeCss, so u and rl join.
    QTest::addRow("url split by a comment")
        << u"style"_qs << u"background:u/**/rl(x)"_qs << false << Danger::Loads << QString();
    QTest::addRow("url encoded twice")
        << u"style"_qs << u"background:&amp;#117;rl(x)"_qs << false << Danger::Loads << QString();
    // NUL becomes U+FFFD, as in a browser, and joins no reference on the way out.
    QTest::addRow("NUL between the pieces of a reference")
        << u"style"_qs << QStringLiteral("background:&am") + QChar(0) + u"p;#117;rl(x)"_qs << true
        << Danger::None << u"background:&am\uFFFDp;#117;rl(x)"_qs;
    // Control characters, raw or by reference, become U+FFFD in any kept value; here a title gives
    // a, two replacements, then b.
    QTest::addRow("control characters become replacements")
        << u"title"_qs << QStringLiteral("a") + QChar(1) + u"&#2;b"_qs << true << Danger::None
        << u"a\uFFFD\uFFFDb"_qs;
    // Resource-loading constructs give Loads, while expression, -moz-binding and behavior give
    // Script, matched in any case as EXPRESSION shows.
    QTest::addRow("image-set") << u"style"_qs << u"background:image-set('x' 1x)"_qs << false
                               << Danger::Loads << QString();
    QTest::addRow("@import") << u"style"_qs << u"@import 'x'"_qs << false << Danger::Loads
                             << QString();
    QTest::addRow("expression") << u"style"_qs << u"width:EXPRESSION(alert(1))"_qs << false
                                << Danger::Script << QString();
    QTest::addRow("-moz-binding") << u"style"_qs << u"-moz-binding:x"_qs << false << Danger::Script
                                  << QString();
    QTest::addRow("behavior") << u"style"_qs << u"behavior:x.htc"_qs << false << Danger::Script
                              << QString();

    // Forms, handlers, loading attributes.
    QTest::addRow("action") << u"action"_qs << u"http://x/"_qs << false << Danger::Form
                            << QString();
    // Form attributes are judged by name: formaction gives Form even when its value is a
    // javascript URL.
    QTest::addRow("formaction") << u"formaction"_qs << u"javascript:x"_qs << false << Danger::Form
                                << QString();
    QTest::addRow("event handler, any case")
        << u"onmouseover"_qs << u"x()"_qs << false << Danger::Script << QString();
    QTest::addRow("src") << u"src"_qs << u"x.png"_qs << false << Danger::Loads << QString();
    // The script check applies to any attribute's value, not only links, so a title that decodes
    // to javascript:x is dropped.
    QTest::addRow("other attribute holding a script")
        << u"title"_qs << u"java&#115;cript:x"_qs << false << Danger::Script << QString();
    QTest::addRow("title decoded")
        << u"title"_qs << u"a &lt;b&gt; &amp; c"_qs << true << Danger::None << u"a <b> & c"_qs;
    // Dropped without a danger, like the web xlink:href above.
    QTest::addRow("xml:lang goes quietly")
        << u"xml:lang"_qs << u"en"_qs << false << Danger::None << QString();
}

void TestMarkupSanitiser::attribute() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, kept);
    QFETCH(Danger, danger);
    QFETCH(QString, keptValue);
    // A dropped attribute must come back with an empty QString as its value; a kept one with its
    // decoded value.
    const MarkupSanitiser::Attribute verdict = MarkupSanitiser::attribute(name, value);
    QCOMPARE(verdict.kept, kept);
    QCOMPARE(verdict.danger, danger);
    QCOMPARE(verdict.value, keptValue);
}

void TestMarkupSanitiser::element_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Danger>("danger");
    QTest::addRow("img") << u"img"_qs << Danger::Loads;
    QTest::addRow("svg") << u"svg"_qs << Danger::Loads;
    QTest::addRow("iframe") << u"iframe"_qs << Danger::Loads;
    QTest::addRow("script") << u"script"_qs << Danger::Script;
    QTest::addRow("math") << u"math"_qs << Danger::Script;
    // Form controls give Form, and ordinary markup gives None; each loop names its rows after the
    // element.
    for (const char *form : {"form", "input", "button", "select", "textarea"})
        QTest::addRow("%s", form) << QString::fromLatin1(form) << Danger::Form;
    for (const char *kept : {"b", "p", "span", "a", "table", "font", "br"})
        QTest::addRow("%s", kept) << QString::fromLatin1(kept) << Danger::None;
}

void TestMarkupSanitiser::element() {
    QFETCH(QString, name);
    QFETCH(Danger, danger);
    QCOMPARE(MarkupSanitiser::element(name), danger);
}

QTEST_MAIN(TestMarkupSanitiser)
#include "tst_markupsanitiser.moc"
