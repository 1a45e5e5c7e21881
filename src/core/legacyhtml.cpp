#include "legacyhtml.h"

#include "markupsanitiser.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

struct Token {
    bool isTag = false;
    QString raw;  // the token as written
    QString name; // tags only: lower-case name without '/'
    bool closing = false;
};

bool isTagStart(const QString &s, qsizetype i) {
    // '<' opens a tag only before a letter or "/letter", as in HTML.
    if (i + 1 >= s.size())
        return false;
    if (s[i + 1].isLetter())
        return true;
    return s[i + 1] == QLatin1Char('/') && i + 2 < s.size() && s[i + 2].isLetter();
}

// The index of the '>' that closes the tag starting at i, or -1.
qsizetype tagEnd(const QString &s, qsizetype i) {
    QChar quote;
    for (qsizetype j = i + 1; j < s.size(); ++j) {
        const QChar c = s[j];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('>')) {
            return j;
        }
    }
    return -1;
}

QList<Token> tokenize(const QString &s) {
    QList<Token> tokens;
    QString text;
    auto flushText = [&] {
        if (!text.isEmpty())
            tokens.append(Token{false, text, {}, false});
        text.clear();
    };
    // Every scan below moves on past what it read, or gives up on the rest of the fragment, so
    // that hostile input costs linear time.
    bool commentsCanEnd = true;
    bool tagsCanEnd = true;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == QLatin1Char('<') && commentsCanEnd &&
            QStringView(s).mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = s.indexOf(QLatin1String("-->"), i + 4);
            if (end >= 0) { // a comment shows nothing
                i = end + 3;
                continue;
            }
            commentsCanEnd = false; // no later comment can end either
        }
        if (c == QLatin1Char('<') && tagsCanEnd && isTagStart(s, i)) {
            const qsizetype end = tagEnd(s, i);
            // Nothing closes this tag: the rest of the fragment is shown as text.
            tagsCanEnd = end >= 0;
            if (end >= 0) {
                flushText();
                Token t;
                t.isTag = true;
                t.raw = s.mid(i, end - i + 1);
                qsizetype n = i + 1;
                if (s[n] == QLatin1Char('/')) {
                    t.closing = true;
                    ++n;
                }
                const qsizetype nameStart = n;
                while (n < end && (s[n].isLetterOrNumber()))
                    ++n;
                t.name = s.mid(nameStart, n - nameStart).toLower();
                tokens.append(t);
                i = end + 1;
                continue;
            }
        }
        if (c == QLatin1Char('<'))
            text += QLatin1String("&lt;");
        else
            text += c;
        ++i;
    }
    flushText();
    return tokens;
}

bool isParagraphTag(const QList<Token> &tokens, qsizetype index) {
    return index >= 0 && index < tokens.size() && tokens[index].isTag &&
           tokens[index].name == QLatin1String("p");
}

bool isLayoutWhiteSpace(QStringView s) {
    for (QChar c : s) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r') &&
            c != QLatin1Char('\n'))
            return false;
    }
    return true;
}

// Line breaks in running text become <br>; those that only separate the text from a paragraph
// tag or from either end of the fragment stay white space.
QString translateText(const QList<Token> &tokens, qsizetype index) {
    const QString &s = tokens[index].raw;
    const bool boundaryBefore = index == 0 || isParagraphTag(tokens, index - 1);
    const bool boundaryAfter = index == tokens.size() - 1 || isParagraphTag(tokens, index + 1);
    // Only white space lies before firstInk and after lastInk.
    qsizetype firstInk = 0;
    while (firstInk < s.size() && isLayoutWhiteSpace(QStringView(s).mid(firstInk, 1)))
        ++firstInk;
    qsizetype lastInk = s.size() - 1;
    while (lastInk >= 0 && isLayoutWhiteSpace(QStringView(s).mid(lastInk, 1)))
        --lastInk;
    QString out;
    out.reserve(s.size() + 16);
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype len =
            (c == QLatin1Char('\r') && i + 1 < s.size() && s[i + 1] == QLatin1Char('\n')) ? 2 : 1;
        const bool whiteSpace =
            (boundaryBefore && i <= firstInk) || (boundaryAfter && i + len > lastInk);
        out += whiteSpace ? s.mid(i, len) : QStringLiteral("<br>");
        i += len;
    }
    return out;
}

// name="value", name='value' or name=value inside a tag. A prefixed name (xlink:href) is read
// whole, so that it is judged as what it is.
const QRegularExpression &attributePattern() {
    static const QRegularExpression attribute(QStringLiteral(
        R"re(([A-Za-z_][-A-Za-z0-9_:]*)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re"));
    return attribute;
}

struct Attribute {
    QString name; // lower case
    QString value;
};

// The attributes of a tag, read from position `from` of its text (past the tag's name).
QList<Attribute> readAttributes(const QString &rawTag, qsizetype from) {
    QList<Attribute> attributes;
    auto it = attributePattern().globalMatch(rawTag, from);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString value = m.captured(2);
        if (m.capturedStart(2) < 0)
            value = m.capturedStart(3) >= 0 ? m.captured(3) : m.captured(4);
        attributes.append({m.captured(1).toLower(), value});
    }
    return attributes;
}

QString fontSpan(const QString &rawTag) {
    static const QRegularExpression number(QStringLiteral(R"re(^\d{1,3}$)re"));
    static const QRegularExpression family(QStringLiteral(R"re(^[A-Za-z0-9 _-]{1,64}$)re"));
    static const QRegularExpression hexColor(
        QStringLiteral(R"re(^#(?:[0-9A-Fa-f]{3}|[0-9A-Fa-f]{6})$)re"));
    static const QRegularExpression namedColor(QStringLiteral(R"re(^[A-Za-z]{1,32}$)re"));

    QString face;
    QString size;
    QString color;
    // Skip "<font" so that the tag's name is not read as an attribute.
    for (const auto &[name, rawValue] : readAttributes(rawTag, 5)) {
        const QString value = MarkupSanitiser::decodeReferences(rawValue).trimmed();
        if (name == QLatin1String("size")) {
            if (number.match(value).hasMatch()) {
                const int points = value.toInt();
                if (points >= 1 && points <= 144)
                    size = QString::number(points);
            }
        } else if (name == QLatin1String("face")) {
            const QString first = value.section(QLatin1Char(','), 0, 0).trimmed();
            if (family.match(first).hasMatch())
                face = first;
        } else if (name == QLatin1String("color")) {
            if (hexColor.match(value).hasMatch() ||
                (namedColor.match(value).hasMatch() && isHtmlColorName(value)))
                color = value;
        }
    }
    QStringList style;
    if (!face.isEmpty()) {
        style << QStringLiteral("font-family:'%1'").arg(face);
        if (face.compare(QLatin1String("Segoe UI Semibold"), Qt::CaseInsensitive) == 0)
            style << QStringLiteral("font-weight:600");
    }
    if (!size.isEmpty())
        style << QStringLiteral("font-size:%1pt").arg(size);
    if (!color.isEmpty())
        style << QStringLiteral("color:%1").arg(color);
    if (style.isEmpty())
        return QStringLiteral("<span>");
    return QStringLiteral("<span style=\"%1\">").arg(style.join(QLatin1String("; ")));
}

bool isRemovedElement(const QString &tagName) {
    return MarkupSanitiser::element(tagName) != MarkupSanitiser::Danger::None;
}

QString attributeEscaped(QString value) {
    return value.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

// The tag rebuilt from its name and the attributes the sanitiser keeps, their values decoded as
// judged and escaped again. Nothing is passed on as written: Qt's HTML reader splits malformed
// tags differently from ours, so a raw tag could hide markup (an <img> inside a broken quote)
// that it would obey.
QString rebuiltTag(const Token &tag) {
    if (tag.closing)
        return QStringLiteral("</%1>").arg(tag.name);
    QString rebuilt = QLatin1Char('<') + tag.name;
    for (const auto &[name, value] : readAttributes(tag.raw, 1 + tag.name.size())) {
        const MarkupSanitiser::Attribute verdict = MarkupSanitiser::attribute(name, value);
        if (verdict.kept)
            rebuilt += QStringLiteral(" %1=\"%2\"").arg(name, attributeEscaped(verdict.value));
    }
    return rebuilt + QLatin1Char('>');
}

// Qt lays nested tables out recursively, and thousands of them exhaust the stack. Tables deeper
// than a page could ever show are flattened: their tags are dropped, their text kept.
bool tooDeepInTables(const Token &tag, int &depth) {
    constexpr int kMaxTableDepth = 16;
    static const QSet<QString> parts{QStringLiteral("tr"),     QStringLiteral("td"),
                                     QStringLiteral("th"),     QStringLiteral("thead"),
                                     QStringLiteral("tbody"),  QStringLiteral("tfoot"),
                                     QStringLiteral("caption")};
    if (tag.name == QLatin1String("table")) {
        if (tag.closing) {
            const bool deep = depth > kMaxTableDepth;
            depth = qMax(0, depth - 1);
            return deep;
        }
        return ++depth > kMaxTableDepth;
    }
    return depth > kMaxTableDepth && parts.contains(tag.name);
}

// Every element costs Qt's layout more the deeper it is nested: thousands of unclosed FONT or list
// tags take it tens of seconds. Elements opened deeper than any real fragment goes are dropped
// with their closing tags; their text stays.
class NestingLimit {
public:
    bool tooDeep(const Token &tag) {
        static const QSet<QString> voidElements{QStringLiteral("br"),    QStringLiteral("hr"),
                                                QStringLiteral("col"),   QStringLiteral("wbr"),
                                                QStringLiteral("input"), QStringLiteral("area"),
                                                QStringLiteral("param"), QStringLiteral("track")};
        constexpr int kMaxDepth = 64;
        if (voidElements.contains(tag.name) || tag.raw.endsWith(QLatin1String("/>")))
            return false;
        if (!tag.closing) {
            if (m_depth < kMaxDepth) {
                ++m_depth;
                return false;
            }
            ++m_dropped;
            return true;
        }
        if (m_dropped > 0) {
            --m_dropped;
            return true;
        }
        m_depth = qMax(0, m_depth - 1);
        return false;
    }

private:
    int m_depth = 0;
    int m_dropped = 0;
};

// Markup passed on as written is read by other programs, whose readers split a malformed tag
// differently from ours: it goes as written only when nothing in it, decoded, looks like a tag,
// handler, scheme or style function that loads or runs something, wherever it stands.
bool looksHarmlessToAnyReader(const QString &fragment) {
    QString decoded = fragment;
    for (int round = 0; round < 4; ++round) {
        QString next = MarkupSanitiser::decodeReferences(decoded);
        if (next == decoded)
            break;
        decoded = std::move(next);
    }
    decoded = MarkupSanitiser::decodeCss(decoded).toLower();
    static const QRegularExpression handler(QStringLiteral(R"re([\s/"']on[a-z]+\s*=)re"));
    if (decoded.contains(handler))
        return false;
    decoded.removeIf([](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7F; });
    for (const char *part :
         {"<img",    "<image", "<script",     "<iframe",    "<frame",      "<object",
          "<embed",  "<svg",   "<math",       "<link",      "<style",      "<meta",
          "<base",   "<form",  "<input",      "<button",    "<select",     "<textarea",
          "<applet", "<audio", "<video",      "<source",    "javascript:", "vbscript:",
          "data:",   "url(",   "expression(", "image-set(", "@import",     "formaction",
          "srcdoc"})
        if (decoded.contains(QLatin1String(part)))
            return false;
    return true;
}

} // namespace

bool isHtmlColorName(const QString &name) {
    // The SVG colour keywords and "transparent", in any case: the names a colour attribute of the
    // dialect may use.
    static const QSet<QString> names{
        QStringLiteral("aliceblue"),
        QStringLiteral("antiquewhite"),
        QStringLiteral("aqua"),
        QStringLiteral("aquamarine"),
        QStringLiteral("azure"),
        QStringLiteral("beige"),
        QStringLiteral("bisque"),
        QStringLiteral("black"),
        QStringLiteral("blanchedalmond"),
        QStringLiteral("blue"),
        QStringLiteral("blueviolet"),
        QStringLiteral("brown"),
        QStringLiteral("burlywood"),
        QStringLiteral("cadetblue"),
        QStringLiteral("chartreuse"),
        QStringLiteral("chocolate"),
        QStringLiteral("coral"),
        QStringLiteral("cornflowerblue"),
        QStringLiteral("cornsilk"),
        QStringLiteral("crimson"),
        QStringLiteral("cyan"),
        QStringLiteral("darkblue"),
        QStringLiteral("darkcyan"),
        QStringLiteral("darkgoldenrod"),
        QStringLiteral("darkgray"),
        QStringLiteral("darkgreen"),
        QStringLiteral("darkgrey"),
        QStringLiteral("darkkhaki"),
        QStringLiteral("darkmagenta"),
        QStringLiteral("darkolivegreen"),
        QStringLiteral("darkorange"),
        QStringLiteral("darkorchid"),
        QStringLiteral("darkred"),
        QStringLiteral("darksalmon"),
        QStringLiteral("darkseagreen"),
        QStringLiteral("darkslateblue"),
        QStringLiteral("darkslategray"),
        QStringLiteral("darkslategrey"),
        QStringLiteral("darkturquoise"),
        QStringLiteral("darkviolet"),
        QStringLiteral("deeppink"),
        QStringLiteral("deepskyblue"),
        QStringLiteral("dimgray"),
        QStringLiteral("dimgrey"),
        QStringLiteral("dodgerblue"),
        QStringLiteral("firebrick"),
        QStringLiteral("floralwhite"),
        QStringLiteral("forestgreen"),
        QStringLiteral("fuchsia"),
        QStringLiteral("gainsboro"),
        QStringLiteral("ghostwhite"),
        QStringLiteral("gold"),
        QStringLiteral("goldenrod"),
        QStringLiteral("gray"),
        QStringLiteral("green"),
        QStringLiteral("greenyellow"),
        QStringLiteral("grey"),
        QStringLiteral("honeydew"),
        QStringLiteral("hotpink"),
        QStringLiteral("indianred"),
        QStringLiteral("indigo"),
        QStringLiteral("ivory"),
        QStringLiteral("khaki"),
        QStringLiteral("lavender"),
        QStringLiteral("lavenderblush"),
        QStringLiteral("lawngreen"),
        QStringLiteral("lemonchiffon"),
        QStringLiteral("lightblue"),
        QStringLiteral("lightcoral"),
        QStringLiteral("lightcyan"),
        QStringLiteral("lightgoldenrodyellow"),
        QStringLiteral("lightgray"),
        QStringLiteral("lightgreen"),
        QStringLiteral("lightgrey"),
        QStringLiteral("lightpink"),
        QStringLiteral("lightsalmon"),
        QStringLiteral("lightseagreen"),
        QStringLiteral("lightskyblue"),
        QStringLiteral("lightslategray"),
        QStringLiteral("lightslategrey"),
        QStringLiteral("lightsteelblue"),
        QStringLiteral("lightyellow"),
        QStringLiteral("lime"),
        QStringLiteral("limegreen"),
        QStringLiteral("linen"),
        QStringLiteral("magenta"),
        QStringLiteral("maroon"),
        QStringLiteral("mediumaquamarine"),
        QStringLiteral("mediumblue"),
        QStringLiteral("mediumorchid"),
        QStringLiteral("mediumpurple"),
        QStringLiteral("mediumseagreen"),
        QStringLiteral("mediumslateblue"),
        QStringLiteral("mediumspringgreen"),
        QStringLiteral("mediumturquoise"),
        QStringLiteral("mediumvioletred"),
        QStringLiteral("midnightblue"),
        QStringLiteral("mintcream"),
        QStringLiteral("mistyrose"),
        QStringLiteral("moccasin"),
        QStringLiteral("navajowhite"),
        QStringLiteral("navy"),
        QStringLiteral("oldlace"),
        QStringLiteral("olive"),
        QStringLiteral("olivedrab"),
        QStringLiteral("orange"),
        QStringLiteral("orangered"),
        QStringLiteral("orchid"),
        QStringLiteral("palegoldenrod"),
        QStringLiteral("palegreen"),
        QStringLiteral("paleturquoise"),
        QStringLiteral("palevioletred"),
        QStringLiteral("papayawhip"),
        QStringLiteral("peachpuff"),
        QStringLiteral("peru"),
        QStringLiteral("pink"),
        QStringLiteral("plum"),
        QStringLiteral("powderblue"),
        QStringLiteral("purple"),
        QStringLiteral("red"),
        QStringLiteral("rosybrown"),
        QStringLiteral("royalblue"),
        QStringLiteral("saddlebrown"),
        QStringLiteral("salmon"),
        QStringLiteral("sandybrown"),
        QStringLiteral("seagreen"),
        QStringLiteral("seashell"),
        QStringLiteral("sienna"),
        QStringLiteral("silver"),
        QStringLiteral("skyblue"),
        QStringLiteral("slateblue"),
        QStringLiteral("slategray"),
        QStringLiteral("slategrey"),
        QStringLiteral("snow"),
        QStringLiteral("springgreen"),
        QStringLiteral("steelblue"),
        QStringLiteral("tan"),
        QStringLiteral("teal"),
        QStringLiteral("thistle"),
        QStringLiteral("tomato"),
        QStringLiteral("transparent"),
        QStringLiteral("turquoise"),
        QStringLiteral("violet"),
        QStringLiteral("wheat"),
        QStringLiteral("white"),
        QStringLiteral("whitesmoke"),
        QStringLiteral("yellow"),
        QStringLiteral("yellowgreen"),
    };
    return names.contains(name.toLower());
}

QString translateLegacyHtml(const QString &fragment) {
    const QList<Token> tokens = tokenize(fragment);
    QString out;
    out.reserve(fragment.size() + fragment.size() / 2);
    int tableDepth = 0;
    NestingLimit nesting;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (!t.isTag)
            out += translateText(tokens, i);
        else if (isRemovedElement(t.name))
            continue;
        else if (tooDeepInTables(t, tableDepth) || nesting.tooDeep(t))
            continue;
        else if (t.name == QLatin1String("font"))
            out += t.closing ? QStringLiteral("</span>") : fontSpan(t.raw);
        else
            out += rebuiltTag(t);
    }
    return out;
}

QString legacyHtmlRefusedPart(const QString &fragment) {
    for (const Token &t : tokenize(fragment)) {
        if (!t.isTag || t.closing)
            continue;
        if (const auto danger = MarkupSanitiser::element(t.name);
            danger != MarkupSanitiser::Danger::None)
            return QStringLiteral("%1 (<%2>)").arg(MarkupSanitiser::dangerText(danger), t.name);
        for (const auto &[name, value] : readAttributes(t.raw, 1 + t.name.size())) {
            const MarkupSanitiser::Attribute verdict = MarkupSanitiser::attribute(name, value);
            if (!verdict.kept && verdict.danger != MarkupSanitiser::Danger::None)
                return QStringLiteral("%1 (the %2 attribute of <%3>)")
                    .arg(MarkupSanitiser::dangerText(verdict.danger), name, t.name);
        }
    }
    return {};
}

QString legacyHtmlForExport(const QString &fragment) {
    return legacyHtmlRefusedPart(fragment).isEmpty() && looksHarmlessToAnyReader(fragment)
               ? fragment
               : translateLegacyHtml(fragment);
}
