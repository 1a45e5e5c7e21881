#pragma once

#include "exportformat.h"

#include <QString>

#include <optional>

class TQlist;

// Writes the shown section to path as --export does, the format from the file's ending, a PNG
// laid out `width` wide; drawn from the section's data laid out aside, so that the section on
// screen keeps its folds and scrolling. Throws when the ending names no format Brivane writes.
// With `answers` the export is a filled form (see exportSection).
void exportShownSection(const TQlist &section, const QString &path, bool pdfArchive, int width,
                        const std::optional<FilledAnswers> &answers = std::nullopt);
