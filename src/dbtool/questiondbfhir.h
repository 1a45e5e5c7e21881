#pragma once

#include <QString>

struct FhirExportSummary {
    QString source; // "Compiled-in questions" or the database's URL without password
    qsizetype questions = 0;
};

// Writes every question of the compiled-in bank (`source` is "bank") or of the question database
// at the URL `source` to `file` as one FHIR R4 Questionnaire, with the comments of all seven
// reader roles. The database is only read. Raises InputError, DatabaseError or BrivaneError
// naming what was wrong; no file is left behind then.
FhirExportSummary exportFhirQuestionnaire(const QString &source, const QString &file);
