/*
 * Writes questions as one FHIR R4 Questionnaire file, taken either from the compiled-in bank or
 * from a database. Both paths end in exportFrom, which works through the QuestionSource interface:
 * it gathers the distinct question IDs, loads them with the title and all roles, writes the file
 * and returns a summary.
 */
#include "questiondbfhir.h"

#include "databaseconnection.h"
#include "databasesource.h"
#include "errors.h"
#include "fhirquestionnaire.h"
#include "printabletext.h"
#include "questionbank.h"

#include <QFileInfo>

namespace {

// Every role, 0 to 6: an export carries all the comments a source holds.
TQroleSet allRoles() {
    return TQroleSet::fromByte(127);
}

FhirExportSummary exportFrom(QuestionSource &source, const QString &file) {
    const QList<qint32> ids = source.distinctQuestionIds();
    // The questionnaire's own title, or none: where the questions come from is in meta.source.
    const FhirExportData data =
        loadFhirExport(source, source.questionnaireTitle(), ids, allRoles());
    writeFhirQuestionnaire(file, data);
    return FhirExportSummary{sourceDescription(source.kind(), source.location()),
                             questionCount(data.section)};
}

} // namespace

FhirExportSummary exportFhirQuestionnaire(const QString &source, const QString &file) {
    if (source == QLatin1String("bank"))
        return exportFrom(QuestionBank::instance(), file);
    const std::unique_ptr<DatabaseConnection> connection = DatabaseConnection::open(source);
    // sqlitePath is empty for a server, so the same-file guard applies only to SQLite.
    // canonicalFilePath is empty for a file that does not exist, hence the exists() test first.
    // Because it resolves links, a second path to the database is caught too.
    const QString databaseFile = connection->sqlitePath();
    if (!databaseFile.isEmpty() && QFileInfo(file).exists() &&
        QFileInfo(file).canonicalFilePath() == QFileInfo(databaseFile).canonicalFilePath())
        throw InputError(
            QStringLiteral("\"%1\" is the question database itself; name another file.")
                .arg(printableText(file)));
    DatabaseSource database(*connection);
    return exportFrom(database, file);
}
