/*
 * Exports the shown section. It picks the format from the path's ending, fills ExportOptions, and
 * passes the section's data and source to exportSection. An ending with no format throws before
 * anything is written.
 */
#include "shownsectionexport.h"

#include "errors.h"
#include "exportformat.h"
#include "printabletext.h"
#include "questionlistview.h"
#include "sectionexport.h"

#include <QCoreApplication>

void exportShownSection(const TQlist &section, const QString &path, bool pdfArchive, int width,
                        const std::optional<FilledAnswers> &answers) {
    const ExportFormat format = exportFormatOf(path);
    if (format == ExportFormat::None)
        throw BrivaneError(
            QCoreApplication::translate(
                "TfBrivane", "Cannot tell what to write to %1: the file name must end in %2.")
                .arg(printableText(path), exportSuffixesText()));
    ExportOptions options;
    // An archival PDF is requested only for formats that have an archival name; for any other
    // format the flag is dropped.
    options.pdfArchive = pdfArchive && !exportFileFormat(format).archivalName.isEmpty();
    options.width = width;
    options.answers = answers;
    // A questionnaire looks each role's comments up in the section's own source.
    exportSection(section.section(), format, path, options, &section.source());
}
