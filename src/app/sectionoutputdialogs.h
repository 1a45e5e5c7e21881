#pragma once

#include "exportformat.h"

#include <QString>

#include <optional>

class QWidget;
struct SectionData;

// The dialogs that send a section elsewhere: the print dialog, with its archival option, and the
// file chooser of Export…, whose filters come from the table of export formats.
namespace SectionOutputDialogs {

// The standard print dialog for `section`, on the printer's own paper; prints when accepted,
// the filled form when `answers` are given.
void print(const SectionData &section, QWidget *parent,
           const std::optional<FilledAnswers> &answers = std::nullopt);

struct ExportChoice {
    QString path; // empty: cancelled
    bool archival = false;
};
// Asks for a file to export to; a name typed without an ending gets the chosen type's.
ExportChoice askExportFile(QWidget *parent);

} // namespace SectionOutputDialogs
