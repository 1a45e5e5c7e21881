#include "sectionchoice.h"

#include "checkedint.h"
#include "errors.h"
#include "printabletext.h"
#include "sectiondata.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// Past this many ids a message shows the start of the list only.
constexpr qsizetype kIdsShown = 10;

QString describeSource(const QuestionSource &source) {
    return source.kind() == QuestionSource::Kind::Bank
               ? QStringLiteral("the compiled-in question bank")
               : QStringLiteral("the question database %1").arg(source.location());
}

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
    return title.isEmpty() && questions != Questions::Default;
}

QString SectionChoice::titleFor(qint32 count) const {
    if (!title.isEmpty())
        return title;
    if (questions == Questions::Default)
        return countedSectionTitle(qint32(defaultSectionQuestions().size()));
    return countedSectionTitle(count);
}

QString SectionChoice::titleFor(qint32 count, const QuestionSource &source) const {
    const QString questionnaire = title.isEmpty() ? source.questionnaireTitle() : QString();
    return questionnaire.isEmpty() ? titleFor(count) : questionnaire;
}

QString SectionChoice::nothingFoundMessage(const QuestionSource &source) const {
    if (questions == Questions::Listed && !ids.isEmpty())
        return QStringLiteral("None of the questions %1 is in %2.")
            .arg(joinIds(ids), describeSource(source));
    return QStringLiteral("There are no questions in %1.").arg(describeSource(source));
}

SectionData SectionChoice::loadFrom(QuestionSource &source, TQroleSet roleSet) const {
    SectionData section = loadSection(source, titleFor(0), idsFrom(source), roleSet);
    if (requiresQuestions() && section.questions.isEmpty())
        throw BrivaneError(nothingFoundMessage(source));
    section.title = titleFor(Checked::count(std::size_t(questionCount(section))), source);
    return section;
}

QList<qint32> parseQuestionList(const QString &list) {
    if (list.trimmed().isEmpty())
        throw InputError(QStringLiteral("The question list is empty: give question ids separated "
                                        "by commas, such as \"10,11,12,17\"."));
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
