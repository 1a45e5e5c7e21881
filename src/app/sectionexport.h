#pragma once

#include "exportformat.h"

#include <QJsonObject>
#include <QString>

class ExportHeights;
class QuestionSource;
class TQlist;
struct SectionData;

// The section's content as one JSON object: title, source, role set, main panel height and one
// object per question, texts exactly as stored. Content comes from the section's data, heights
// from its views. With `answers` each question carries "ChosenAnswer": the answer chosen (its
// id, label and comment) or null.
QJsonObject sectionToJson(const TQlist &section, const FilledAnswers *answers = nullptr);
// The same with the heights given: those the views of the section would have.
QJsonObject sectionToJson(const SectionData &section, const ExportHeights &heights,
                          const FilledAnswers *answers = nullptr);

// Writes the section to `path` in `format`, drawn as `options` say; no window is needed. A PNG
// is laid out options.width pixels wide. A FHIR questionnaire asks `source`, the one the section
// was loaded from, for each role's comments apart; the other formats read the data alone. The
// file appears only when complete; on failure nothing is left behind and BrivaneError says why.
// With options.answers, a PDF is the filled form, a PNG shows the answers chosen as a click
// chooses them and the JSON names each question's answer.
void exportSection(const SectionData &section, ExportFormat format, const QString &path,
                   const ExportOptions &options, QuestionSource *source = nullptr);
