#pragma once

#include "questionmodel.h"
#include "sectionchoice.h"

#include <QCommandLineParser>
#include <QPageSize>
#include <QString>
#include <QStringList>

// The file types --export writes, chosen by the file's ending.
enum class ExportFormat { None, Png, Pdf, Json, Fhir }; // Fhir: a name ending in .fhir.json

// How an export is drawn.
struct ExportOptions {
    QPageSize::PageSizeId pageSize = QPageSize::A4; // PDF pages
    bool pdfArchive = false;                        // PDF/A-1b
    qreal scale = 0; // PNG: device pixels per pixel; 0 for the screen's (1 without a screen)
    int width = 0;   // PNG: the width the section is laid out at; 0 for the window's
};

// What the user asked for on the command line.
struct LaunchOptions {
    QString databaseUrl; // empty: the compiled-in question bank
    TQroleSet roleSet = kDefaultRoleSet;
    bool roleSetGiven = false; // --roles was given; otherwise the reader's last choice applies
    QString exportPath;        // empty: show the window
    ExportFormat exportFormat = ExportFormat::None;
    ExportOptions exportOptions;
    SectionChoice section; // the questions and title of the section
};

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, UsageError };
    Action action = Action::Run;
    LaunchOptions options;
    QString error; // for UsageError: what was wrong, naming the option or argument
};

// Declares the program's options on a parser.
void addBrivaneOptions(QCommandLineParser &parser);

// Reads the arguments (the program name first). Needs no application object, so that the
// platform can be chosen from the result before one is made.
CommandLine parseCommandLine(const QStringList &arguments);

// The export format a file name asks for, or None for an ending Brivane cannot write.
ExportFormat exportFormatOf(const QString &path);
