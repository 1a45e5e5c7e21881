#include "questiondbimport.h"

#include "errors.h"
#include "fhirimport.h"
#include "printabletext.h"
#include "questiondbinit.h"
#include "questionrows.h"
#include "writabledatabase.h"

#include <QFile>
#include <QFileInfo>

namespace {

QByteArray readQuestionnaireFile(const QString &file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw InputError(
            QStringLiteral("Cannot read \"%1\": %2.").arg(printableText(file), in.errorString()));
    // One byte more than allowed is enough to know that the file is too large.
    const QByteArray json = in.read(kMaxFhirImportBytes + 1);
    if (in.error() != QFileDevice::NoError)
        throw InputError(
            QStringLiteral("Cannot read \"%1\": %2.").arg(printableText(file), in.errorString()));
    return json;
}

} // namespace

FhirImportSummary importFhirQuestionnaire(const QString &file, const QString &url, bool replace) {
    const QByteArray json = readQuestionnaireFile(file);
    FhirImportRows rows;
    try {
        rows = readFhirQuestionnaire(json);
    } catch (const InputError &e) {
        throw InputError(QStringLiteral("\"%1\": %2").arg(file, e.message()));
    }
    InitOptions options;
    options.replace = replace;
    FhirImportSummary summary;
    const QuestionRows questionRows = QuestionRows::fromFhir(rows);
    summary.displayUrl = writeQuestionDatabase(
        url, options, [&questionRows](WritableDatabase &db) { questionRows.writeTo(db); });
    summary.questions = rows.questions.size() - rows.headings.size();
    summary.answers = rows.answers.size();
    summary.comments = rows.comments.size();
    summary.headings = rows.headings.size();
    summary.conditions = rows.conditions.size();
    summary.title = rows.title;
    summary.skipped = rows.skipped;
    return summary;
}
