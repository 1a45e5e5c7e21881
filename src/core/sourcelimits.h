#pragma once

#include <QString>
#include <Qt>

// What one question of a database may hold. A broken or hostile database is answered in seconds:
// longer texts are shown cut with a note saying so, and longer lists are refused with a message
// naming the question. Each limit is far beyond any questionnaire written by hand.
namespace SourceLimits {

// Characters of one stored text (a question, a comment, an answer's label).
inline constexpr qsizetype kMaxTextChars = 2 * 1024 * 1024;
// Answers of one question.
inline constexpr qsizetype kMaxAnswers = 10000;
// Comment rows read for one question (its own, or those of all its answers together).
inline constexpr qsizetype kMaxCommentRows = 10000;

// Questions of one section, headings included: what the viewer shows, finds, exports and gives
// to a screen reader as one section. brivane-db import-fhir takes no questionnaire of more, and
// the viewer refuses a section of more before reading any of it.
inline constexpr qsizetype kMaxSectionQuestions = 100000;

// A run of this many characters without a space is laid out breaking anywhere: Qt's word wrap
// looks for the end of a word before each line, which makes one long word take quadratic time.
inline constexpr qsizetype kLongWordChars = 200;

// True when `text` holds a run of more than kLongWordChars characters without white space.
bool hasLongWord(const QString &text);
// The wrap flag for drawing `text` as a label: Qt::TextWordWrap, or Qt::TextWrapAnywhere when it
// holds a long word.
Qt::TextFlag labelWrap(const QString &text);

// Raises InputError when a section of `count` questions from `source` (as a message names it)
// is more than kMaxSectionQuestions.
void checkSectionQuestions(qsizetype count, const QString &source);

// `html` whole when it is within kMaxTextChars, else its beginning (never ending inside a tag or a
// surrogate pair) followed by a paragraph saying how much was left out.
QString cutHtml(const QString &html);
// The same for plain text: the beginning, then " […]" and the count of characters left out.
QString cutPlain(const QString &text);

} // namespace SourceLimits
