#pragma once

#include "commandline.h"

#include <QJsonObject>
#include <QString>

class TfBrivane;
class TQlist;

// The section's content as one JSON object: title, source, role set, main panel height and one
// object per question, texts exactly as stored. Content comes from the section's data, heights
// from its views.
QJsonObject sectionToJson(const TQlist &section);

// Writes the window's loaded section to `path` in `format`, drawn as `options` say. The file
// appears only when complete; on failure nothing is left behind and BrivaneError says why.
void exportSection(TfBrivane &window, ExportFormat format, const QString &path,
                   const ExportOptions &options = {});
