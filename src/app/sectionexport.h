#pragma once

#include "commandline.h"

#include <QJsonObject>
#include <QString>

class TfBrivane;
class TQlist;

// The section's content as one JSON object: title, source, role set, main panel height and one
// object per question with the values its view holds, texts exactly as stored.
QJsonObject sectionToJson(const TQlist &section, TQroleSet roleSet);

// Writes the window's loaded section to `path` in `format`. The file appears only when complete;
// on failure nothing is left behind and BrivaneError says why.
void exportSection(TfBrivane &window, ExportFormat format, const QString &path);
