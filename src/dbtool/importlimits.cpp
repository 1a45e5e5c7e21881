/*
 * Refuses imported rows that the viewer could not show, before anything is written.
 * checkImportLimits first checks the total number of question rows. It then passes each row list,
 * with a predicate, to checkPerQuestion, which keeps one tally per question ID. Comment rows go
 * through two passes: rows without a QSID and rows with one, each counted against its own tally.
 */
#include "importlimits.h"

#include "errors.h"
#include "fhirimport.h"
#include "sourcelimits.h"

#include <QHash>

namespace {

// Counts rows per question; the first question to pass `limit` is refused.
template<class Row, class Counted>
void checkPerQuestion(const QList<Row> &rows, qsizetype limit, const QString &what,
                      const Counted &counted) {
    QHash<qint32, qsizetype> count;
    for (const Row &row : rows) {
        // Rows that the predicate skips are never counted, because the increment runs only for
        // counted rows. With a limit of 3, the fourth counted row of a question throws. The error
        // names whichever question reaches that point first in row order.
        if (!counted(row) || ++count[row.QID] <= limit)
            continue;
        throw InputError(QStringLiteral("question %1 has more than %2 %3, more than Brivane reads "
                                        "for one question.")
                             .arg(row.QID)
                             .arg(limit)
                             .arg(what));
    }
}

} // namespace

void checkImportLimits(const FhirImportRows &rows) {
    if (rows.questions.size() > SourceLimits::kMaxSectionQuestions)
        throw InputError(QStringLiteral("it holds %1 questions (headings included), more than the "
                                        "%2 Brivane shows in one section.")
                             .arg(rows.questions.size())
                             .arg(SourceLimits::kMaxSectionQuestions));
    const auto every = [](const auto &) { return true; };
    checkPerQuestion(rows.answers, SourceLimits::kMaxAnswers, QStringLiteral("answers"), every);
    checkPerQuestion(rows.comments, SourceLimits::kMaxCommentRows, QStringLiteral("comments"),
                     [](const FhirImportRows::Comment &row) { return !row.QSID.has_value(); });
    checkPerQuestion(rows.comments, SourceLimits::kMaxCommentRows,
                     QStringLiteral("answer comments"),
                     [](const FhirImportRows::Comment &row) { return row.QSID.has_value(); });
    checkPerQuestion(rows.conditions, SourceLimits::kMaxCommentRows, QStringLiteral("conditions"),
                     every);
}
