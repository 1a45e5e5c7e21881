#include "markupsanitiser.h"

#include <QHash>
#include <QSet>

namespace {

struct NamedReference {
    char32_t character;
    bool legacy; // HTML also reads it without the ';'
};

// The named references the dialect uses and Qt reads, and the punctuation names HTML knows that
// could spell a scheme or a CSS function; the rest stay as written (and are escaped on the way
// out, so no reader decodes them to something that was not judged).
const QHash<QString, NamedReference> &namedReferences() {
    static const QHash<QString, NamedReference> names{
        {QStringLiteral("amp"), {U'&', true}},      {QStringLiteral("AMP"), {U'&', true}},
        {QStringLiteral("lt"), {U'<', true}},       {QStringLiteral("LT"), {U'<', true}},
        {QStringLiteral("gt"), {U'>', true}},       {QStringLiteral("GT"), {U'>', true}},
        {QStringLiteral("quot"), {U'"', true}},     {QStringLiteral("QUOT"), {U'"', true}},
        {QStringLiteral("apos"), {U'\'', false}},   {QStringLiteral("nbsp"), {0xA0, true}},
        {QStringLiteral("copy"), {0xA9, true}},     {QStringLiteral("reg"), {0xAE, true}},
        {QStringLiteral("deg"), {0xB0, true}},      {QStringLiteral("plusmn"), {0xB1, true}},
        {QStringLiteral("micro"), {0xB5, true}},    {QStringLiteral("middot"), {0xB7, true}},
        {QStringLiteral("times"), {0xD7, true}},    {QStringLiteral("divide"), {0xF7, true}},
        {QStringLiteral("ndash"), {0x2013, false}}, {QStringLiteral("mdash"), {0x2014, false}},
        {QStringLiteral("lsquo"), {0x2018, false}}, {QStringLiteral("rsquo"), {0x2019, false}},
        {QStringLiteral("ldquo"), {0x201C, false}}, {QStringLiteral("rdquo"), {0x201D, false}},
        {QStringLiteral("bull"), {0x2022, false}},  {QStringLiteral("hellip"), {0x2026, false}},
        {QStringLiteral("euro"), {0x20AC, false}},  {QStringLiteral("trade"), {0x2122, false}},
        {QStringLiteral("le"), {0x2264, false}},    {QStringLiteral("ge"), {0x2265, false}},
        {QStringLiteral("auml"), {0xE4, true}},     {QStringLiteral("ouml"), {0xF6, true}},
        {QStringLiteral("uuml"), {0xFC, true}},     {QStringLiteral("Auml"), {0xC4, true}},
        {QStringLiteral("Ouml"), {0xD6, true}},     {QStringLiteral("Uuml"), {0xDC, true}},
        {QStringLiteral("szlig"), {0xDF, true}},    {QStringLiteral("eacute"), {0xE9, true}},
        {QStringLiteral("egrave"), {0xE8, true}},   {QStringLiteral("agrave"), {0xE0, true}},
        {QStringLiteral("ccedil"), {0xE7, true}},   {QStringLiteral("shy"), {0xAD, true}},
        {QStringLiteral("colon"), {U':', false}},   {QStringLiteral("semi"), {U';', false}},
        {QStringLiteral("sol"), {U'/', false}},     {QStringLiteral("bsol"), {U'\\', false}},
        {QStringLiteral("lpar"), {U'(', false}},    {QStringLiteral("rpar"), {U')', false}},
        {QStringLiteral("period"), {U'.', false}},  {QStringLiteral("comma"), {U',', false}},
        {QStringLiteral("excl"), {U'!', false}},    {QStringLiteral("num"), {U'#', false}},
        {QStringLiteral("commat"), {U'@', false}},  {QStringLiteral("percnt"), {U'%', false}},
        {QStringLiteral("ast"), {U'*', false}},     {QStringLiteral("equals"), {U'=', false}},
        {QStringLiteral("Tab"), {U'\t', false}},    {QStringLiteral("NewLine"), {U'\n', false}},
        {QStringLiteral("lowbar"), {U'_', false}},  {QStringLiteral("hyphen"), {0x2010, false}},
    };
    return names;
}

bool isAsciiLetterOrDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A code point as a reader takes it: none, a surrogate or one beyond Unicode is U+FFFD.
void appendCodePoint(QString &out, char32_t c) {
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    out += QString::fromUcs4(&c, 1);
}

// Reads a numeric reference at s[i] ("&#"), appending its character; false when none follows.
bool readNumericReference(QStringView s, qsizetype &i, QString &out) {
    qsizetype j = i + 2;
    const bool hex = j < s.size() && (s[j] == QLatin1Char('x') || s[j] == QLatin1Char('X'));
    if (hex)
        ++j;
    const qsizetype digitsStart = j;
    char32_t value = 0;
    for (; j < s.size(); ++j) {
        const int digit =
            hex ? hexValue(s[j])
                : (s[j].isDigit() && s[j].unicode() < 128 ? s[j].unicode() - u'0' : -1);
        if (digit < 0)
            break;
        // Leading zeros are allowed without limit; a value past Unicode stays past it.
        value = qMin<char32_t>(value * (hex ? 16 : 10) + char32_t(digit), 0x110000);
    }
    if (j == digitsStart)
        return false;
    if (j < s.size() && s[j] == QLatin1Char(';'))
        ++j;
    appendCodePoint(out, value);
    i = j;
    return true;
}

bool readNamedReference(QStringView s, qsizetype &i, QString &out, bool inAttribute) {
    qsizetype end = i + 1;
    while (end < s.size() && end - i <= 32 && isAsciiLetterOrDigit(s[end]))
        ++end;
    const QStringView run = s.sliced(i + 1, end - i - 1);
    if (run.isEmpty())
        return false;
    const auto &names = namedReferences();
    if (end < s.size() && s[end] == QLatin1Char(';')) {
        const auto it = names.constFind(run.toString());
        if (it != names.constEnd()) {
            appendCodePoint(out, it->character);
            i = end + 1;
            return true;
        }
    }
    // Without ';' HTML reads the longest legacy name the run begins with, but in an attribute not
    // when a letter, digit or '=' follows it.
    for (qsizetype length = qMin<qsizetype>(run.size(), 6); length >= 2; --length) {
        const auto it = names.constFind(run.first(length).toString());
        if (it == names.constEnd() || !it->legacy)
            continue;
        const qsizetype after = i + 1 + length;
        if (inAttribute && after < s.size() &&
            (isAsciiLetterOrDigit(s[after]) || s[after] == QLatin1Char('=')))
            return false;
        appendCodePoint(out, it->character);
        i = after;
        return true;
    }
    return false;
}

// Decoded until nothing changes (a few rounds at most): a value judged this way holds nothing
// that a reader decoding it once more would find.
QString decodedRepeatedly(const QString &value) {
    QString decoded = value;
    for (int round = 0; round < 4; ++round) {
        QString next = MarkupSanitiser::decodeReferences(decoded);
        if (next == decoded)
            break;
        decoded = std::move(next);
    }
    return decoded;
}

// U+FFFD stands for a control character that was in the value.
bool isIgnoredInScheme(QChar c) {
    return c.unicode() <= 0x20 || c.unicode() == 0x7F || c.unicode() == 0xFFFD;
}

// The scheme of a URL as a browser reads it, lower case: white space and control characters
// inside it ignored; empty for a relative URL. rest receives what follows the ':'.
QString schemeOf(const QString &url, QString *rest = nullptr) {
    QString scheme;
    for (qsizetype i = 0; i < url.size(); ++i) {
        const QChar c = url[i];
        if (isIgnoredInScheme(c))
            continue;
        if (c == QLatin1Char(':')) {
            if (rest)
                *rest = url.mid(i + 1);
            return scheme.toLower();
        }
        const bool letter = c.unicode() < 128 && c.isLetter();
        if (!(letter || (!scheme.isEmpty() && (isAsciiLetterOrDigit(c) || c == QLatin1Char('+') ||
                                               c == QLatin1Char('-') || c == QLatin1Char('.')))))
            return {};
        scheme += c;
    }
    return {};
}

bool isScriptScheme(const QString &scheme) {
    static const QSet<QString> schemes{QStringLiteral("javascript"), QStringLiteral("vbscript"),
                                       QStringLiteral("livescript"), QStringLiteral("jscript"),
                                       QStringLiteral("mocha")};
    return schemes.contains(scheme);
}

// A data: link can hold a page with scripts.
bool isScriptLinkScheme(const QString &scheme) {
    return isScriptScheme(scheme) || scheme == QLatin1String("data");
}

// A link keeps only a web or mail address; a relative one goes too, as nothing says where it
// would lead.
MarkupSanitiser::Attribute judgeLink(const QString &decoded) {
    QString url = decoded;
    url.remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    QString rest;
    const QString scheme = schemeOf(url, &rest);
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        return {true, MarkupSanitiser::Danger::None, scheme + QLatin1Char(':') + rest.trimmed()};
    const bool script =
        isScriptLinkScheme(scheme) || isScriptLinkScheme(schemeOf(decodedRepeatedly(url)));
    return {false, script ? MarkupSanitiser::Danger::Script : MarkupSanitiser::Danger::Link, {}};
}

// What a style would do besides drawing: fetch a resource, or run script in old browsers. Judged
// on the style with references and CSS escapes decoded, comments, white space and case ignored.
MarkupSanitiser::Danger styleDanger(const QString &decoded) {
    // An escape has no honest use in a question's style.
    if (decoded.contains(QLatin1Char('\\')) || decoded.contains(QLatin1Char('@')))
        return MarkupSanitiser::Danger::Loads;
    QString css = MarkupSanitiser::decodeCss(decodedRepeatedly(decoded)).toLower();
    css.removeIf([](QChar c) { return c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7F; });
    // The functions that fetch, as functions: a family named "Curlz MT" or "Imagine" stays.
    for (const char *loads :
         {"url(", "image(", "image-set(", "cross-fade(", "element(", "src(", "@", "\\"})
        if (css.contains(QLatin1String(loads)))
            return MarkupSanitiser::Danger::Loads;
    for (const char *runs :
         {"expression(", "binding", "behavior", "behaviour", "javascript:", "vbscript:"})
        if (css.contains(QLatin1String(runs)))
            return MarkupSanitiser::Danger::Script;
    return MarkupSanitiser::Danger::None;
}

// What XML can carry: an exported value must be the value that was judged, and dropping a
// character later could join the pieces around it into a reference ("&am" NUL "p;#117;").
QString withoutNonXmlCharacters(QString value) {
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        const bool pairedSurrogate =
            (value[i].isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) ||
            (value[i].isLowSurrogate() && i > 0 && value[i - 1].isHighSurrogate());
        const bool bad = (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE ||
                         c == 0xFFFF || (value[i].isSurrogate() && !pairedSurrogate);
        if (bad)
            value[i] = QChar(0xFFFD);
    }
    return value;
}

bool isLinkAttribute(const QString &name) {
    return name == QLatin1String("href") || name == QLatin1String("cite") ||
           name == QLatin1String("longdesc");
}

} // namespace

MarkupSanitiser::Danger MarkupSanitiser::element(const QString &tagName) {
    static const QSet<QString> loads{
        QStringLiteral("img"),     QStringLiteral("image"),    QStringLiteral("link"),
        QStringLiteral("style"),   QStringLiteral("object"),   QStringLiteral("iframe"),
        QStringLiteral("embed"),   QStringLiteral("meta"),     QStringLiteral("base"),
        QStringLiteral("frame"),   QStringLiteral("frameset"), QStringLiteral("audio"),
        QStringLiteral("video"),   QStringLiteral("source"),   QStringLiteral("svg"),
        QStringLiteral("applet"),  QStringLiteral("bgsound"),  QStringLiteral("track"),
        QStringLiteral("picture"), QStringLiteral("portal"),   QStringLiteral("layer"),
        QStringLiteral("ilayer")};
    static const QSet<QString> scripts{QStringLiteral("script"), QStringLiteral("math"),
                                       QStringLiteral("xml")};
    static const QSet<QString> forms{
        QStringLiteral("form"),     QStringLiteral("input"),    QStringLiteral("button"),
        QStringLiteral("select"),   QStringLiteral("textarea"), QStringLiteral("option"),
        QStringLiteral("optgroup"), QStringLiteral("datalist"), QStringLiteral("keygen"),
        QStringLiteral("isindex"),  QStringLiteral("output")};
    if (loads.contains(tagName))
        return Danger::Loads;
    if (scripts.contains(tagName))
        return Danger::Script;
    if (forms.contains(tagName))
        return Danger::Form;
    return Danger::None;
}

MarkupSanitiser::Attribute MarkupSanitiser::attribute(const QString &name,
                                                      const QString &writtenValue) {
    static const QSet<QString> loads{
        QStringLiteral("background"), QStringLiteral("src"),      QStringLiteral("lowsrc"),
        QStringLiteral("dynsrc"),     QStringLiteral("srcset"),   QStringLiteral("data"),
        QStringLiteral("poster"),     QStringLiteral("codebase"), QStringLiteral("classid"),
        QStringLiteral("archive"),    QStringLiteral("manifest"), QStringLiteral("icon"),
        QStringLiteral("ping"),       QStringLiteral("profile")};
    static const QSet<QString> forms{QStringLiteral("action"),      QStringLiteral("formaction"),
                                     QStringLiteral("formmethod"),  QStringLiteral("formtarget"),
                                     QStringLiteral("formenctype"), QStringLiteral("form")};
    // A prefixed name (xlink:href, xml:lang) has no place in a question's markup, and XHTML could
    // not carry it without declaring its namespace.
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    const QString localName = name.mid(colon + 1);
    const bool prefixed = colon >= 0 || name.startsWith(QLatin1String("xmlns"));

    if (localName.startsWith(QLatin1String("on")) && localName != QLatin1String("open"))
        return {false, Danger::Script, {}};
    if (loads.contains(localName))
        return {false, Danger::Loads, {}};
    if (localName == QLatin1String("srcdoc"))
        return {false, Danger::Script, {}};
    if (forms.contains(localName))
        return {false, Danger::Form, {}};

    const QString decoded = withoutNonXmlCharacters(decodeReferences(writtenValue));
    Attribute verdict;
    if (isLinkAttribute(localName)) {
        verdict = judgeLink(decoded);
    } else if (localName == QLatin1String("style")) {
        verdict.danger = styleDanger(decoded);
        verdict.kept = verdict.danger == Danger::None;
        verdict.value = decoded;
    } else {
        // Any other value that a reader could take for a script's address goes.
        QString url = decodedRepeatedly(decoded);
        url.remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        verdict.kept = !isScriptScheme(schemeOf(url));
        verdict.danger = verdict.kept ? Danger::None : Danger::Script;
        verdict.value = decoded;
    }
    if (prefixed && verdict.kept)
        return {false, Danger::None, {}};
    if (!verdict.kept)
        verdict.value.clear();
    return verdict;
}

QString MarkupSanitiser::dangerText(Danger danger) {
    switch (danger) {
    case Danger::Loads:
        return QStringLiteral("would load something");
    case Danger::Script:
        return QStringLiteral("would run a script");
    case Danger::Form:
        return QStringLiteral("would hold a form or an input field");
    case Danger::Link:
        return QStringLiteral("would link to something other than a web or mail address");
    case Danger::None:
        break;
    }
    return {};
}

QString MarkupSanitiser::decodeReferences(QStringView text, bool inAttribute) {
    if (!text.contains(QLatin1Char('&')))
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            if (text[i + 1] == QLatin1Char('#') ? readNumericReference(text, i, out)
                                                : readNamedReference(text, i, out, inAttribute))
                continue;
        }
        out += text[i];
        ++i;
    }
    return out;
}

QString MarkupSanitiser::decodeCss(QStringView css) {
    QString out;
    out.reserve(css.size());
    qsizetype i = 0;
    while (i < css.size()) {
        const QChar c = css[i];
        if (c == QLatin1Char('/') && i + 1 < css.size() && css[i + 1] == QLatin1Char('*')) {
            const qsizetype end = css.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                break; // an unclosed comment runs to the end
            i = end + 2;
            continue;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= css.size())
            break;
        const QChar next = css[i + 1];
        if (next == QLatin1Char('\n') || next == QLatin1Char('\r') || next == QLatin1Char('\f')) {
            // An escaped line break continues a string.
            i +=
                (next == QLatin1Char('\r') && i + 2 < css.size() && css[i + 2] == QLatin1Char('\n'))
                    ? 3
                    : 2;
            continue;
        }
        if (hexValue(next) < 0) {
            out += next;
            i += 2;
            continue;
        }
        qsizetype j = i + 1;
        char32_t value = 0;
        while (j < css.size() && j - i <= 6 && hexValue(css[j]) >= 0)
            value = value * 16 + char32_t(hexValue(css[j++]));
        // One white space (CR LF counting as one) ends the escape and belongs to it.
        if (j < css.size() && css[j] == QLatin1Char('\r') && j + 1 < css.size() &&
            css[j + 1] == QLatin1Char('\n'))
            j += 2;
        else if (j < css.size() && (css[j] == QLatin1Char(' ') || css[j] == QLatin1Char('\t') ||
                                    css[j] == QLatin1Char('\n') || css[j] == QLatin1Char('\r') ||
                                    css[j] == QLatin1Char('\f')))
            ++j;
        appendCodePoint(out, value);
        i = j;
    }
    return out;
}

char32_t MarkupSanitiser::namedReference(QStringView name) {
    const auto it = namedReferences().constFind(name.toString());
    return it == namedReferences().constEnd() ? 0 : it->character;
}
