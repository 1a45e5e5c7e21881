/*
 * Turns a legacy HTML fragment into well-formed XHTML or into plain text. Both paths run
 * translateLegacyHtml first, then readTranslated splits its output into text and tag Pieces,
 * dropping tags and attributes that MarkupSanitiser does not pass. legacyHtmlToXhtml writes text
 * through xmlText and keeps a stack of open element names, so each element it opens is closed,
 * innermost first. legacyHtmlToPlainText keeps only text decoded by decodedText, turns block tags
 * into line breaks and collapses white space.
 */
#include "xhtmlfragment.h"

#include "legacyhtml.h"
#include "markupsanitiser.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>

namespace {

bool isXmlChar(char32_t c) {
    // Characters an XML 1.0 document may hold; other control characters, surrogate code units,
    // U+FFFE and U+FFFF fall outside.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character a reference starting at s[i] ('&') stands for, and its length; 0 when it is not
// a reference XML could carry.
char32_t readReference(const QString &s, qsizetype i, qsizetype &length) {
    // \G anchors the match at i, so only a reference starting exactly there counts: up to 7
    // decimal digits, up to 6 hex digits, or a name of 2 to 32 letters and digits, each ending in
    // ';'.
    static const QRegularExpression reference(QStringLiteral(
        R"re(\G&(?:#(\d{1,7})|#[xX]([0-9A-Fa-f]{1,6})|([A-Za-z][A-Za-z0-9]{1,31}));)re"));
    const QRegularExpressionMatch m = reference.match(s, i);
    if (!m.hasMatch())
        return 0;
    length = m.capturedLength();
    char32_t c = 0;
    if (m.capturedStart(1) >= 0)
        c = char32_t(m.captured(1).toUInt());
    else if (m.capturedStart(2) >= 0)
        c = char32_t(m.captured(2).toUInt(nullptr, 16));
    else
        c = MarkupSanitiser::namedReference(m.captured(3));
    // Zero doubles as the failure value, which works because U+0000 is never an XML character.
    return isXmlChar(c) ? c : 0;
}

QString escapedChar(char32_t c) {
    switch (c) {
    case U'&':
        return QStringLiteral("&amp;");
    case U'<':
        return QStringLiteral("&lt;");
    case U'>':
        return QStringLiteral("&gt;");
    case U'"':
        return QStringLiteral("&quot;");
    default:
        break;
    }
    if (c == 0xA0)
        return QStringLiteral("&#160;");
    return QString::fromUcs4(&c, 1);
}

// Decoded text written the way XML reads it; characters XML cannot hold are dropped.
QString xmlEscaped(const QString &s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s[i].unicode();
        // A high surrogate followed by a low one is joined into one code point; a lone half stays
        // a surrogate value and isXmlChar drops it.
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            ++i;
        }
        if (isXmlChar(c))
            out += escapedChar(c);
    }
    return out;
}

// Text with every reference resolved and written the way XML reads it; characters XML cannot
// hold are dropped.
QString xmlText(const QString &s) {
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] == QLatin1Char('&')) {
            qsizetype length = 0;
            // A reference readReference accepts is resolved and escaped again, so &lt; stays &lt;
            // and &#233; becomes the character itself; an '&' that starts no such reference is
            // written as &amp;.
            if (const char32_t c = readReference(s, i, length)) {
                out += escapedChar(c);
                i += length;
                continue;
            }
            out += QStringLiteral("&amp;");
            ++i;
            continue;
        }
        char32_t c = s[i].unicode();
        qsizetype step = 1;
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            step = 2;
        }
        // Characters outside isXmlChar, lone surrogate halves included, are left out.
        if (isXmlChar(c) && c != 0xA0)
            out += escapedChar(c);
        else if (c == 0xA0)
            out += QStringLiteral("&#160;");
        i += step;
    }
    return out;
}

QString decodedText(const QString &s) {
    QString out;
    qsizetype i = 0;
    while (i < s.size()) {
        qsizetype length = 0;
        if (s[i] == QLatin1Char('&')) {
            // Only references readReference accepts become characters; anything else, a lone '&'
            // included, is copied as it is.
            if (const char32_t c = readReference(s, i, length)) {
                out += QString::fromUcs4(&c, 1);
                i += length;
                continue;
            }
        }
        out += s[i];
        ++i;
    }
    return out;
}

struct Piece {
    bool isTag = false;
    QString text; // text: as written; tag: its name in lower case
    bool closing = false;
    bool selfClosing = false;
    QString attributes; // written as XML, with a leading space each
};

bool isVoidElement(const QString &name) {
    static const QSet<QString> names{QStringLiteral("br"),    QStringLiteral("hr"),
                                     QStringLiteral("col"),   QStringLiteral("wbr"),
                                     QStringLiteral("input"), QStringLiteral("area"),
                                     QStringLiteral("param"), QStringLiteral("track")};
    return names.contains(name);
}

// The translation's output: tags rebuilt by it (<name attr="value">), text with '<' escaped.
QList<Piece> readTranslated(const QString &html) {
    static const QRegularExpression tag(QStringLiteral(
        R"re(<(/?)([A-Za-z][A-Za-z0-9]*)((?:\s+[A-Za-z_][-A-Za-z0-9_]*="[^"]*")*)\s*(/?)>)re"));
    static const QRegularExpression attribute(
        QStringLiteral(R"re(([A-Za-z_][-A-Za-z0-9_]*)="([^"]*)")re"));
    QList<Piece> pieces;
    qsizetype at = 0;
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > at)
            pieces.append(Piece{false, html.mid(at, m.capturedStart() - at), false, false, {}});
        Piece p;
        p.isTag = true;
        p.closing = !m.captured(1).isEmpty();
        p.text = m.captured(2).toLower();
        // A tag of an element the sanitiser flags is dropped, opening and closing alike, while the
        // text around it stays as text pieces.
        if (MarkupSanitiser::element(p.text) != MarkupSanitiser::Danger::None) {
            at = m.capturedEnd();
            continue;
        }
        // Void elements count as self-closing even without '/', so <br> becomes <br/> and never
        // enters the stack of open elements.
        p.selfClosing = !m.captured(4).isEmpty() || isVoidElement(p.text);
        QSet<QString> seen;
        auto attrs = attribute.globalMatch(m.captured(3));
        while (attrs.hasNext()) {
            const QRegularExpressionMatch a = attrs.next();
            const QString name = a.captured(1).toLower();
            // XML allows one of each; scripts never run from a question text. The sanitiser judges
            // the value once more on the way out, whatever the translation let through.
            if (name.startsWith(QLatin1String("on")) || seen.contains(name) ||
                name.startsWith(QLatin1String("xml")))
                continue;
            const MarkupSanitiser::Attribute verdict =
                MarkupSanitiser::attribute(name, a.captured(2));
            if (!verdict.kept)
                continue;
            // Only kept attributes are marked seen, so a later attribute of the same name is still
            // tried when the first was refused.
            seen.insert(name);
            // The value the sanitiser returns is escaped for XML, so a<b is written a&lt;b.
            p.attributes += QStringLiteral(" %1=\"%2\"").arg(name, xmlEscaped(verdict.value));
        }
        pieces.append(p);
        at = m.capturedEnd();
    }
    // Text after the last tag becomes its own piece.
    if (at < html.size())
        pieces.append(Piece{false, html.mid(at), false, false, {}});
    return pieces;
}

} // namespace

QString legacyHtmlToXhtml(const QString &fragment) {
    const QList<Piece> pieces = readTranslated(translateLegacyHtml(fragment));
    QString out;
    QList<QString> open;
    // A closing tag whose element is not open fits none of the branches below and is dropped, so
    // the output stays balanced.
    for (const Piece &p : pieces) {
        if (!p.isTag) {
            out += xmlText(p.text);
        } else if (p.selfClosing) {
            // A closing tag of a self-closing element, such as </br>, writes nothing.
            if (!p.closing)
                out += QStringLiteral("<%1%2/>").arg(p.text, p.attributes);
        } else if (!p.closing) {
            out += QStringLiteral("<%1%2>").arg(p.text, p.attributes);
            open.append(p.text);
        } else if (open.contains(p.text)) {
            // Close what was left open inside it, as an HTML reader does.
            while (open.last() != p.text)
                out += QStringLiteral("</%1>").arg(open.takeLast());
            out += QStringLiteral("</%1>").arg(open.takeLast());
        }
    }
    // Elements still open at the end close innermost first: <b><i>x gives <b><i>x</i></b>.
    while (!open.isEmpty())
        out += QStringLiteral("</%1>").arg(open.takeLast());
    return out;
}

QString legacyHtmlToPlainText(const QString &fragment) {
    static const QSet<QString> breaks{QStringLiteral("br"), QStringLiteral("p"),
                                      QStringLiteral("div"), QStringLiteral("li"),
                                      QStringLiteral("tr")};
    const QList<Piece> pieces = readTranslated(translateLegacyHtml(fragment));
    QString out;
    for (const Piece &p : pieces) {
        if (p.isTag) {
            // A block tag, opening or closing, starts a new line unless the output is empty or
            // already ends in one, so </p><p> gives a single break.
            if (breaks.contains(p.text) && !out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
                out += QLatin1Char('\n');
            continue;
        }
        QString text = decodedText(p.text);
        // Line breaks the translation left are layout white space; the rest became <br>.
        text.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Tabs and U+00A0 become spaces too, then runs of spaces collapse to one.
        text.replace(QChar(0xA0), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
        static const QRegularExpression spaces(QStringLiteral(" {2,}"));
        text.replace(spaces, QStringLiteral(" "));
        // Leading spaces go at the start of the output and of each line; where two pieces meet, a
        // space is kept only once.
        if (out.endsWith(QLatin1Char('\n')) || out.isEmpty())
            while (text.startsWith(QLatin1Char(' ')))
                text.remove(0, 1);
        if (out.endsWith(QLatin1Char(' ')) && text.startsWith(QLatin1Char(' ')))
            text.remove(0, 1);
        out += text;
    }
    // Each line is trimmed and trailing empty lines are removed before the final trim.
    QStringList lines = out.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n')).trimmed();
}
