#include "textsearch.h"

namespace TextSearch {
namespace {

// The folded text, with for each folded unit the character of the text it came from. Most texts
// fold unit for unit (ASCII to its lower case, "é" to "e"): they keep no origins, each unit
// coming from the unit at its own place.
struct Folded {
    QString text;
    bool unitForUnit = true;
    QList<qsizetype> originStart; // only when not unitForUnit
    QList<qsizetype> originEnd;

    qsizetype start(qsizetype unit) const { return unitForUnit ? unit : originStart[unit]; }
    qsizetype end(qsizetype unit) const { return unitForUnit ? unit + 1 : originEnd[unit]; }

    void append(QChar c, qsizetype from, qsizetype to) {
        if (unitForUnit && (to != from + 1 || from != text.size())) {
            unitForUnit = false;
            originStart.reserve(text.capacity());
            originEnd.reserve(text.capacity());
            for (qsizetype unit = 0; unit < text.size(); ++unit) {
                originStart.append(unit);
                originEnd.append(unit + 1);
            }
        }
        text.append(c);
        if (!unitForUnit) {
            originStart.append(from);
            originEnd.append(to);
        }
    }
};

Folded foldWithOrigins(const QString &text) {
    Folded folded;
    folded.text.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        // ASCII folds to its lower case alone: no normalising.
        if (const char16_t c = text.at(i).unicode(); c < 0x80) {
            folded.append(QChar(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c), i, i + 1);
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
            folded.append(c, i, i + units);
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
    return findAllFolded(text, fold(needle));
}

QList<Match> findAllFolded(const QString &text, const QString &wanted) {
    QList<Match> matches;
    if (wanted.isEmpty())
        return matches;
    const Folded folded = foldWithOrigins(text);
    qsizetype from = 0;
    while (true) {
        const qsizetype at = folded.text.indexOf(wanted, from);
        if (at < 0)
            break;
        const qsizetype last = at + wanted.size() - 1;
        const qsizetype start = folded.start(at);
        qsizetype end = folded.end(last);
        // Combining marks after the match belong to its last letter.
        while (end < text.size() && text.at(end).isMark())
            ++end;
        matches.append({start, end - start});
        from = last + 1;
        // A character that folds to several units cannot be half in two matches.
        while (from < folded.text.size() && folded.start(from) < end)
            ++from;
    }
    return matches;
}

} // namespace TextSearch
