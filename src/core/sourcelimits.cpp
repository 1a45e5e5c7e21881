/*
 * Applies the limits declared with it: a scan for runs of non-space characters that picks a
 * label's wrap flag, a check that throws InputError for an oversized section, and two cutters that
 * shorten over-long HTML or plain text. Both cutters stop where cutPosition says and append a note
 * whose count comes from leftOut, written with QLocale::c() so it does not follow the user's
 * locale.
 */
#include "sourcelimits.h"

#include "errors.h"

#include <QLocale>

namespace {

// Where a text cut at kMaxTextChars ends: never between the halves of a surrogate pair.
qsizetype cutPosition(const QString &text) {
    qsizetype end = SourceLimits::kMaxTextChars;
    // Only called for text longer than kMaxTextChars, so at(end - 1) is in range; a high surrogate
    // at unit 2097151 moves the cut to 2097151, keeping the pair out whole.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return end;
}

QString leftOut(const QString &text, qsizetype kept) {
    return QLocale::c().toString(text.size() - kept);
}

} // namespace

namespace SourceLimits {

bool hasLongWord(const QString &text) {
    qsizetype run = 0;
    for (const QChar c : text) {
        // Any white space resets the run, so with kLongWordChars at 200 the 201st non-space unit
        // in a row returns true; a surrogate pair counts as two units.
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongWordChars)
            return true;
    }
    return false;
}

Qt::TextFlag labelWrap(const QString &text) {
    return hasLongWord(text) ? Qt::TextWrapAnywhere : Qt::TextWordWrap;
}

void checkSectionQuestions(qsizetype count, const QString &source) {
    if (count <= kMaxSectionQuestions)
        return;
    throw InputError(QStringLiteral("A section of %1 questions from %2 is too large: Brivane shows "
                                    "at most %3 questions in one section. Show fewer of them "
                                    "(--questions with a list of ids).")
                         .arg(count)
                         .arg(source)
                         .arg(kMaxSectionQuestions));
}

QString cutHtml(const QString &html) {
    if (html.size() <= kMaxTextChars)
        return html;
    qsizetype end = cutPosition(html);
    // A tag or character reference begun before the cut would swallow the note.
    const qsizetype open = html.lastIndexOf(QLatin1Char('<'), end - 1);
    // Only a '<' whose '>' is not in the kept text pulls the cut back to it; the search starts at
    // end - 1, so it looks at kept text only.
    if (open >= 0 && html.indexOf(QLatin1Char('>'), open) >= end)
        end = open;
    const qsizetype amp = html.lastIndexOf(QLatin1Char('&'), end - 1);
    // A '&' counts as an unfinished reference only within 32 units of the cut; one further back
    // stays in the kept text.
    if (amp >= 0 && html.indexOf(QLatin1Char(';'), amp) >= end && end - amp <= 32)
        end = amp;
    return html.left(end) +
           QStringLiteral("<p><i>[The rest of this text, %1 characters, is not shown: a text may "
                          "hold at most %2 characters.]</i></p>")
               .arg(leftOut(html, end), QLocale::c().toString(kMaxTextChars));
}

QString cutPlain(const QString &text) {
    if (text.size() <= kMaxTextChars)
        return text;
    const qsizetype end = cutPosition(text);
    return text.left(end) +
           QStringLiteral(" […] (%1 more characters not shown)").arg(leftOut(text, end));
}

} // namespace SourceLimits
