#pragma once

#include "questionmodel.h"
#include "questionsource.h"

#include <QList>
#include <QString>

struct SectionData;

// Which questions a section holds and what it is called. The default is the window's own
// section: questions 10, 11, 12 and 17 under "Section 01 - 4 Questions". Questions the user chose
// (a list, or all of the source), and the default ones where the source lacks some, get a title
// that counts the questions found. Finding none of them is an error, which names the ids asked
// for and how many questions the source holds.
struct SectionChoice {
    enum class Questions { Default, Listed, All };

    Questions questions = Questions::Default;
    QList<qint32> ids; // Listed: in the order given (the command line gives each once)
    QString title;     // empty: the default title, or one that counts the questions

    // The ids to add, in order. All asks the source and takes each id once, ascending.
    QList<qint32> idsFrom(QuestionSource &source) const;
    // Whether the title changes with the number of questions in the section.
    bool titleCountsQuestions() const;
    // The section's title before any question is added: the one given, or the designed one for the
    // default questions.
    QString initialTitle() const;
    // The section's title while it holds `count` questions.
    QString titleFor(qint32 count) const;
    // The same for a section from `source`: a questionnaire's own title comes before the
    // designed or counted one; a title the user gave comes first.
    QString titleFor(qint32 count, const QuestionSource &source) const;
    // Whether a section that found none of its questions is an error: always, since an empty
    // section says nothing of why it is empty.
    bool requiresQuestions() const { return true; }
    // What to tell the user when none of the chosen questions is in the source.
    QString nothingFoundMessage(QuestionSource &source) const;
    // The section this choice makes from the source for the roles (loadSection), under the title
    // that counts what was found. Raises BrivaneError (nothingFoundMessage) when the choice
    // needed questions and found none; errors of the source pass to the caller.
    SectionData loadFrom(QuestionSource &source, TQroleSet roleSet) const;

    bool operator==(const SectionChoice &) const = default;
};

// The questions of the default section, in order.
QList<qint32> defaultSectionQuestions();

// "Section 01 - <count> Questions".
QString countedSectionTitle(qint32 count);

// Reads a question list as a user types it ("10,11,12,17", " 18, 10 "): 32-bit question ids in
// the order given, separated by commas, spaces allowed around them. Raises InputError naming the
// entry that is empty, not a whole number or outside the 32-bit range.
QList<qint32> parseQuestionList(const QString &list);

// The ids of `asked` that `section` does not hold, in the order asked.
QList<qint32> missingQuestionIds(const QList<qint32> &asked, const SectionData &section);
// What the status line says of them: "Question 12 is not in this source." / "Questions 10, 12 are
// not in this source."; empty when none is missing.
QString missingQuestionsNote(const QList<qint32> &missing);

// The ids with every repeat left out, each where it first stands.
QList<qint32> eachIdOnce(const QList<qint32> &ids);
