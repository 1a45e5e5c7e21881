/*
 * The steps run in a fixed order. The file is read and parsed, its rows are checked against the
 * viewer's limits and turned into QuestionRows, and only then written through
 * writeQuestionDatabase. The counts in the summary come from the parsed rows.
 */
#include "questiondbimport.h"

#include "errors.h"
#include "fhirimport.h"
#include "importlimits.h"
#include "printabletext.h"
#include "questiondbinit.h"
#include "questionrows.h"
#include "writabledatabase.h"

#include <QFile>
#include <QFileInfo>

FhirImportSummary importFhirQuestionnaire(const QString &file, const QString &url, bool replace) {
    const QByteArray json = readFhirQuestionnaireFile(file);
    FhirImportRows rows;
    try {
        rows = readFhirQuestionnaire(json);
        // What the viewer would refuse to show is not written.
        checkImportLimits(rows);
    } catch (const InputError &e) {
        // The file name is added in front, giving, for example, "q.json": question 12 has more
        // than ….
        throw InputError(QStringLiteral("\"%1\": %2").arg(file, e.message()));
    }
    InitOptions options;
    options.replace = replace;
    FhirImportSummary summary;
    const QuestionRows questionRows = QuestionRows::fromFhir(rows);
    summary.displayUrl = writeQuestionDatabase(
        url, options, [&questionRows](WritableDatabase &db) { questionRows.writeTo(db); });
    // rows.questions includes the headings, so 12 rows with 2 headings count as 10 questions.
    summary.questions = rows.questions.size() - rows.headings.size();
    summary.answers = rows.answers.size();
    summary.comments = rows.comments.size();
    summary.headings = rows.headings.size();
    summary.conditions = rows.conditions.size();
    summary.title = rows.title;
    summary.skipped = rows.skipped;
    return summary;
}
