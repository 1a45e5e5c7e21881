/*
 * Turns a SectionChoice into a loaded section and supplies the texts around it. loadFrom drives
 * the path: idsFrom picks the ids (the four defaults, the listed ones, or every id the source
 * holds), SourceLimits checks how many there are, and loadSection reads them under initialTitle.
 * The title is then replaced by titleFor, using the count of non-heading questions found. When
 * nothing is found, nothingFoundMessage builds the error text from the source's own id count, and
 * the free functions parse a typed id list, drop repeats and describe ids the section lacks.
 */
#include "sectionchoice.h"

#include "checkedint.h"
#include "errors.h"
#include "printabletext.h"
#include "sectiondata.h"
#include "sourcelimits.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// Past this many ids a message shows the start of the list only.
constexpr qsizetype kIdsShown = 10;

// Names the source in the form the messages here quote it; Database, and any other value, reaches
// the return after the switch.
QString describeSource(const QuestionSource &source) {
    switch (source.kind()) {
    case QuestionSource::Kind::Bank:
        return QStringLiteral("the compiled-in question bank");
    case QuestionSource::Kind::Questionnaire:
        return QStringLiteral("the FHIR questionnaire %1").arg(source.location());
    case QuestionSource::Kind::Database:
        break;
    }
    return QStringLiteral("the question database %1").arg(source.location());
}

// Shows at most kIdsShown ids: with 12 ids it prints the first ten and then ", … (12 in all)", so
// a long list cannot flood a message.
QString joinIds(const QList<qint32> &ids) {
    QStringList shown;
    for (qint32 id : ids.first(std::min(ids.size(), kIdsShown)))
        shown << QString::number(id);
    QString text = shown.join(QStringLiteral(", "));
    if (ids.size() > kIdsShown)
        text += QStringLiteral(", … (%1 in all)").arg(ids.size());
    return text;
}

} // namespace

QList<qint32> defaultSectionQuestions() {
    return {10, 11, 12, 17};
}

QString countedSectionTitle(qint32 count) {
    return QStringLiteral("Section 01 - %1 Questions").arg(count);
}

// Default and Listed never ask the source, and only All reads its ids, so the ids field is ignored
// for All.
QList<qint32> SectionChoice::idsFrom(QuestionSource &source) const {
    switch (questions) {
    case Questions::Default:
        return defaultSectionQuestions();
    case Questions::Listed:
        return ids;
    case Questions::All:
        break;
    }
    return source.distinctQuestionIds();
}

bool SectionChoice::titleCountsQuestions() const {
    return title.isEmpty();
}

// With no title given, Default starts under the designed count of 4 ("Section 01 - 4 Questions"),
// while Listed and All start at 0 and are renamed by loadFrom once the questions are counted.
QString SectionChoice::initialTitle() const {
    if (!title.isEmpty())
        return title;
    if (questions == Questions::Default)
        return countedSectionTitle(qint32(defaultSectionQuestions().size()));
    return countedSectionTitle(0);
}

QString SectionChoice::titleFor(qint32 count) const {
    if (!title.isEmpty())
        return title;
    // The default section found whole is "Section 01 - 4 Questions", as designed.
    return countedSectionTitle(count);
}

// The source's questionnaire title is looked up only when no title was given; if that is empty
// too, the counted or designed title applies.
QString SectionChoice::titleFor(qint32 count, const QuestionSource &source) const {
    const QString questionnaire = title.isEmpty() ? source.questionnaireTitle() : QString();
    return questionnaire.isEmpty() ? titleFor(count) : questionnaire;
}

// The number of ids the source holds decides the wording: 0 gives the plain "no questions"
// sentence and 1 the singular. For Listed ids 10 and 99 in a source of 40 questions, the message
// reads "None of the questions 10, 99 is in …, which holds 40 questions."
QString SectionChoice::nothingFoundMessage(QuestionSource &source) const {
    const qsizetype held = source.distinctQuestionIds().size();
    if (held == 0)
        return QStringLiteral("There are no questions in %1.").arg(describeSource(source));
    const QString holds = held == 1 ? QStringLiteral("which holds 1 question")
                                    : QStringLiteral("which holds %1 questions").arg(held);
    if (questions == Questions::All)
        return QStringLiteral("No question of %1 could be read, %2.")
            .arg(describeSource(source), holds);
    // Only the default choice gets the hint, since the user never named those ids.
    const QList<qint32> asked = questions == Questions::Default ? defaultSectionQuestions() : ids;
    const QString hint = questions == Questions::Default
                             ? QStringLiteral(" Show all questions of this source (or start with "
                                              "--questions all) to see them.")
                             : QString();
    if (asked.size() == 1)
        return QStringLiteral("Question %1 is not in %2, %3.%4")
            .arg(joinIds(asked), describeSource(source), holds, hint);
    return QStringLiteral("None of the questions %1 is in %2, %3.%4")
        .arg(joinIds(asked), describeSource(source), holds, hint);
}

// The order of steps matters. The count is checked before loadSection, so nothing is read for a
// section that would be refused. The empty check runs before retitling. Missing ids are skipped
// for All, since every id there came from the source itself.
SectionData SectionChoice::loadFrom(QuestionSource &source, TQroleSet roleSet) const {
    const QList<qint32> asked = idsFrom(source);
    // Refused before any question is read: the reader would wait for a section it cannot use.
    SourceLimits::checkSectionQuestions(asked.size(), describeSource(source));
    SectionData section = loadSection(source, initialTitle(), asked, roleSet);
    if (requiresQuestions() && section.questions.isEmpty())
        throw NothingFoundError(nothingFoundMessage(source));
    // questionCount leaves headings out, so when the counted title applies, a section of 3
    // questions and a heading is titled "Section 01 - 3 Questions".
    section.title = titleFor(Checked::count(std::size_t(questionCount(section))), source);
    if (questions != Questions::All)
        section.missingIds = missingQuestionIds(asked, section);
    return section;
}

QList<qint32> missingQuestionIds(const QList<qint32> &asked, const SectionData &section) {
    QSet<qint32> held;
    for (const QuestionData &question : section.questions)
        held.insert(question.record.QID);
    QList<qint32> missing;
    for (qint32 id : asked)
        if (!held.contains(id))
            missing.append(id);
    return missing;
}

QString missingQuestionsNote(const QList<qint32> &missing) {
    if (missing.isEmpty())
        return {};
    if (missing.size() == 1)
        return QStringLiteral("Question %1 is not in this source.").arg(missing.constFirst());
    return QStringLiteral("Questions %1 are not in this source.").arg(joinIds(missing));
}

// Splits on commas only, so "10 11" is one entry and fails the whole-number test. Repeats are
// kept; eachIdOnce removes them. "10,,12" fails with an empty entry at position 2, and the quoted
// input is cut to 60 characters for the message.
QList<qint32> parseQuestionList(const QString &list) {
    if (list.trimmed().isEmpty())
        throw InputError(QStringLiteral("The question list is empty: give question ids separated "
                                        "by commas, such as \"10,11,12,17\"."));
    // Digits only, with an optional sign. The range check below refuses values such as 3000000000
    // that toLongLong reads but qint32 cannot hold, and ok is false for digits past the range of
    // qlonglong.
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    QList<qint32> ids;
    const QStringList parts = list.split(QLatin1Char(','));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        if (part.isEmpty())
            throw InputError(QStringLiteral("The question list \"%1\" has an empty entry at "
                                            "position %2.")
                                 .arg(printableText(list.left(60)))
                                 .arg(i + 1));
        if (!wholeNumber.match(part).hasMatch())
            throw InputError(QStringLiteral("The question list \"%1\" is not valid: \"%2\" is not "
                                            "a question id (a whole number).")
                                 .arg(printableText(list.left(60)), printableText(part.left(20))));
        bool ok = false;
        const qlonglong id = part.toLongLong(&ok);
        if (!ok || id < std::numeric_limits<qint32>::min() ||
            id > std::numeric_limits<qint32>::max())
            throw InputError(QStringLiteral("The question list \"%1\" is not valid: \"%2\" is "
                                            "outside the range of question ids, %3 to %4.")
                                 .arg(printableText(list.left(60)), printableText(part.left(30)))
                                 .arg(std::numeric_limits<qint32>::min())
                                 .arg(std::numeric_limits<qint32>::max()));
        ids.append(qint32(id));
    }
    return ids;
}

// Keeps the first occurrence of each id: [10, 12, 10, 11] becomes [10, 12, 11].
QList<qint32> eachIdOnce(const QList<qint32> &ids) {
    QList<qint32> once;
    QSet<qint32> seen;
    for (qint32 id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            once.append(id);
        }
    return once;
}
