#pragma once

#include "canonicalreference.h"
#include "questionsource.h"
#include "sectiondata.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// A section as an HL7 FHIR R4 Questionnaire. The questions, their answers and, one role at a
// time, the comments each reader role sees: a source joins the comments of several roles into
// one text, and the export keeps each role's apart.
struct FhirExportData {
    SectionData section;          // the questions with the comments of the whole role set
    QList<SectionData> byRole;    // the same questions for each role of the set alone, role order
    CanonicalReference canonical; // the questionnaire's url and version; empty: none written
};

namespace Fhir {
// Our URLs. brivane.org is a placeholder until the project has a website.
inline constexpr QLatin1StringView kBase{"https://brivane.org/fhir"};
QString structureDefinitionUrl(const QString &name);
QString codeSystemUrl(const QString &name);
inline constexpr QLatin1StringView kRenderingXhtml{
    "http://hl7.org/fhir/StructureDefinition/rendering-xhtml"};
inline constexpr QLatin1StringView kItemControl{
    "http://hl7.org/fhir/StructureDefinition/questionnaire-itemControl"};
} // namespace Fhir

// A loaded section with the comments of each of its roles looked up in `source`, one role at a
// time. Questions that no source was asked about keep no comments. Errors of the source pass to
// the caller.
FhirExportData fhirExportOf(QuestionSource &source, const SectionData &section);

// Loads the questions `ids` for `roleSet` (see loadSection) and then fhirExportOf() them.
FhirExportData loadFhirExport(QuestionSource &source, const QString &title,
                              const QList<qint32> &ids, TQroleSet roleSet);

// The Questionnaire resource, texts as stored and, beside them, as plain text and XHTML.
QJsonObject fhirQuestionnaire(const FhirExportData &data);

// The resource as indented JSON.
QByteArray fhirQuestionnaireJson(const FhirExportData &data);

// Writes the resource to `path`; the file appears only when complete. Raises BrivaneError naming
// the file and the reason when it cannot be written; nothing is left behind then.
void writeFhirQuestionnaire(const QString &path, const FhirExportData &data);
