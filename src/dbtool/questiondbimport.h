#pragma once

#include <QString>
#include <QStringList>

struct FhirImportSummary {
    QString displayUrl;
    qsizetype questions = 0;
    qsizetype answers = 0;
    qsizetype comments = 0;
    qsizetype headings = 0;
    qsizetype conditions = 0;
    QString title;
    QStringList skipped; // the items not imported as they stand, one line each
};

// Reads the FHIR R4 Questionnaire in `file` and writes it to the question database at `url` the
// way init writes the compiled-in questions: the five tables created (with `replace`, replaced)
// and filled in one transaction. The file is read whole before the database is opened, so input
// that is refused leaves the database untouched. Raises InputError, DatabaseError or
// BrivaneError naming what was wrong.
FhirImportSummary importFhirQuestionnaire(const QString &file, const QString &url, bool replace);
