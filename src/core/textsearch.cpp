#include "textsearch.h"

#include <algorithm>

namespace TextSearch {
namespace {

// The folded text, with for each folded unit the character of the text it came from.
struct Folded {
    QString text;
    QList<qsizetype> originStart;
    QList<qsizetype> originEnd;
};

Folded foldWithOrigins(const QString &text) {
    Folded folded;
    folded.text.reserve(text.size());
    folded.originStart.reserve(text.size());
    folded.originEnd.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        // Most texts are mostly ASCII, which folds to its lower case alone: no normalising.
        if (const char16_t c = text.at(i).unicode(); c < 0x80) {
            folded.text.append(QChar(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c));
            folded.originStart.append(i);
            folded.originEnd.append(i + 1);
            ++i;
            continue;
        }
        // A surrogate pair is one character.
        const qsizetype units =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        const QString decomposed =
            text.mid(i, units).normalized(QString::NormalizationForm_KD).toCaseFolded();
        for (QChar c : decomposed) {
            const QChar::Category category = c.category();
            if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
                category == QChar::Mark_Enclosing)
                continue;
            folded.text.append(c);
            folded.originStart.append(i);
            folded.originEnd.append(i + units);
        }
        i += units;
    }
    return folded;
}

} // namespace

QString fold(const QString &text) {
    return foldWithOrigins(text).text;
}

QList<Match> findAll(const QString &text, const QString &needle) {
    QList<Match> matches;
    const QString wanted = fold(needle);
    if (wanted.isEmpty())
        return matches;
    // An ASCII text folds unit for unit to its lower case: its matches lie where they lie there.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        const QString lower = text.toLower();
        for (qsizetype at = lower.indexOf(wanted); at >= 0;
             at = lower.indexOf(wanted, at + wanted.size()))
            matches.append({at, wanted.size()});
        return matches;
    }
    const Folded folded = foldWithOrigins(text);
    qsizetype from = 0;
    while (true) {
        const qsizetype at = folded.text.indexOf(wanted, from);
        if (at < 0)
            break;
        const qsizetype last = at + wanted.size() - 1;
        const qsizetype start = folded.originStart[at];
        qsizetype end = folded.originEnd[last];
        // Combining marks after the match belong to its last letter.
        while (end < text.size() && text.at(end).isMark())
            ++end;
        matches.append({start, end - start});
        from = last + 1;
        // A character that folds to several units cannot be half in two matches.
        while (from < folded.text.size() && folded.originStart[from] < end)
            ++from;
    }
    return matches;
}

} // namespace TextSearch
