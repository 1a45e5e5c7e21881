#include "printabletext.h"

namespace {

// Embeddings, overrides and isolates turn the rest of a line around on screen; the line and
// paragraph separators start a new line in some terminals and viewers.
bool movesText(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 ||
           c == 0x2029;
}

} // namespace

QString printableText(const QString &text) {
    QString shown;
    shown.reserve(text.size());
    for (QChar c : text) {
        const char16_t code = c.unicode();
        if (c.category() != QChar::Other_Control && !movesText(code)) {
            shown += c;
            continue;
        }
        switch (code) {
        case u'\n':
            shown += QLatin1String("\\n");
            break;
        case u'\r':
            shown += QLatin1String("\\r");
            break;
        case u'\t':
            shown += QLatin1String("\\t");
            break;
        default:
            shown += code <= 0xFF ? QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'))
                                  : QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0'));
        }
    }
    return shown;
}

QString quotedShortText(const QString &text) {
    return QLatin1Char('"') + printableText(text.left(100)) +
           (text.size() > 100 ? QStringLiteral("…") : QString()) + QLatin1Char('"');
}
