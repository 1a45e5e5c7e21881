#pragma once

#include "exportformat.h"

#include <QJsonObject>
#include <QString>

class QuestionSource;
class TQlist;
struct SectionData;

// The section's content as one JSON object: title, source, role set, main panel height and one
// object per question, texts exactly as stored. Content comes from the section's data, heights
// from its views.
QJsonObject sectionToJson(const TQlist &section);

// Writes the section to `path` in `format`, drawn as `options` say; no window is needed. A PNG
// is laid out options.width pixels wide. A FHIR questionnaire asks `source`, the one the section
// was loaded from, for each role's comments apart; the other formats read the data alone. The
// file appears only when complete; on failure nothing is left behind and BrivaneError says why.
void exportSection(const SectionData &section, ExportFormat format, const QString &path,
                   const ExportOptions &options, QuestionSource *source = nullptr);
