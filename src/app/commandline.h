#pragma once

#include "canonicalreference.h"
#include "exportformat.h"
#include "questionmodel.h"
#include "sectionchoice.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <QUrl>

// What the user asked for on the command line.
struct LaunchOptions {
    QString databaseUrl; // empty: the compiled-in question bank
    // --questionnaire FILE or a FILE.json argument: a FHIR Questionnaire read as the source.
    QString questionnairePath;
    // --questionnaire https://HOST/fhir/Questionnaire/ID: one read from a server; with
    // --canonical the URL is the server's base and the questionnaire is found by its canonical.
    QUrl questionnaireUrl;
    CanonicalReference canonical;
    QString caFile;    // --ca-file: an authority trusted besides the system's
    QString tokenFile; // --token-file: the bearer token, else the environment's
    QUrl sendBase;     // --send: the FHIR server's base URL the answers are sent to
    TQroleSet roleSet = kDefaultRoleSet;
    bool roleSetGiven = false; // --roles was given; otherwise the reader's last choice applies
    QString exportPath;        // empty: show the window
    ExportFormat exportFormat = ExportFormat::None;
    ExportOptions exportOptions;
    SectionChoice section; // the questions and title of the section
    QString answersPath;   // --answers: a response to lay onto the section; empty: none
    // --choose QID=ANSWER,…: answers chosen by question id and answer id, in the order given.
    QList<QPair<qint32, qint32>> chosenAnswers;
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
