#pragma once

#include "questionnaireresponse.h"

#include <QList>
#include <QPageSize>
#include <QString>

#include <optional>

// The file types a section is exported to, chosen by the file's ending.
enum class ExportFormat { None, Png, Pdf, Json, Fhir, Response };

// The reader's answers drawn into an export: a filled form.
struct FilledAnswers {
    QuestionnaireResponse response; // who, when, status; its items as placed below
    QList<int> chosen;              // per question of the section: its chosen answer's index, or -1
};

// How an export is drawn.
struct ExportOptions {
    QPageSize::PageSizeId pageSize = QPageSize::A4; // PDF pages
    bool pdfArchive = false;                        // PDF/A-1b
    qreal scale = 0; // PNG: device pixels per pixel; 0 for the screen's (1 without a screen)
    int width = 0;   // PNG: the width the section is laid out at (the caller knows the window's)
    // The answers to fill in; none: the blank section. A response export needs them.
    std::optional<FilledAnswers> answers;
};

// One file type a section is exported to: everything the command line, the Export dialog and
// the writer know of it.
struct ExportFileFormat {
    ExportFormat format;
    QString suffix;       // with its dot: ".fhir.json"
    QString shortName;    // "PNG", in messages
    QString name;         // "PNG image", in the Export dialog
    QString archivalName; // the Export dialog's name for its archival form; empty: none
    QString description;  // "an image of the whole section", in --help
    bool needsSource;     // its writer asks the section's source again (each role's comments)
    bool needsWidth;      // its writer lays the section out at ExportOptions::width

    // "PNG image (*.png)", and the same for the archival form.
    QString nameFilter() const;
    QString archivalFilter() const;
    // Whether a file name ends in the suffix, in any case.
    bool supportsFile(const QString &path) const;
};

// Every format, in the order --help names them.
const QList<ExportFileFormat> &exportFileFormats();
// The format of one kind; throws RangeError for None.
const ExportFileFormat &exportFileFormat(ExportFormat format);
// The format a file name asks for, the longest ending winning (.fhir.json before .json);
// nullptr for an ending Brivane cannot write.
const ExportFileFormat *exportFileFormatOf(const QString &path);
// The same as a kind; None for an ending Brivane cannot write.
ExportFormat exportFormatOf(const QString &path);
// The endings a file name must have, as a sentence says them: ".png, .pdf or .json" (an ending
// that ends in another is left out).
QString exportSuffixesText();
// "Write the section to FILE …: .png an image of the whole section, …", for --help.
QString exportOptionHelp();

// One entry of the Export dialog's list of file types.
struct ExportDialogChoice {
    QString filter; // "Archival PDF, PDF/A-1b (*.pdf)"
    ExportFormat format;
    bool archival;
};
// The Export dialog's file types: PDF and its archival form first (the default is the first),
// then the others in table order.
QList<ExportDialogChoice> exportDialogChoices();
