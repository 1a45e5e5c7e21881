#include "launcher.h"

#include "brivaneapplication.h"
#include "brivaneversion.h"
#include "canonicalreference.h"
#include "checkedfilewriter.h"
#include "commandlineanswers.h"
#include "commandlinefhir.h"
#include "databaseconnection.h"
#include "errors.h"
#include "fhirclient.h"
#include "fhirquestionnairesource.h"
#include "fonts.h"
#include "printabletext.h"
#include "questionnairedownload.h"
#include "sectiondata.h"
#include "sectionexport.h"
#include "sectionsession.h"
#include "tfbrivane.h"
#include "windowanswers.h"

#include <QCommandLineParser>
#include <QIcon>

#include <cstdio>
#include <memory>

namespace {

void printTo(FILE *stream, const QString &text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

void printError(const QString &message) {
    printTo(stderr, QStringLiteral("brivane: %1\n").arg(message));
}

QtMessageHandler g_previousMessageHandler = nullptr;

// The off-screen platform warns on every shown window that it cannot pass size hints on to a
// window manager; an export has none, and its standard error is kept for what matters.
void exportMessageHandler(QtMsgType type, const QMessageLogContext &context,
                          const QString &message) {
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    g_previousMessageHandler(type, context, message);
}

bool displayAvailable() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

int showWindow(DatabaseConnection *connection,
               std::unique_ptr<FhirQuestionnaireSource> questionnaire,
               const LaunchOptions &options) {
    TfBrivane window;
    try {
        configureFhirClient(*window.fhirClient(), options);
    } catch (...) {
        BrivaneApplication::showError(BrivaneApplication::messageOf(std::current_exception()));
        return 1;
    }
    window.setConnection(connection);
    if (questionnaire) {
        const QString followed = questionnaire->location();
        window.setQuestionnaire(std::move(questionnaire), followed);
    }
    window.setRoleSet(options.roleSet);
    window.setSectionChoice(options.section);
    // The zoom the reader chose last time; exports are drawn at 100 %.
    window.setZoomPercent(TfBrivane::savedZoomPercent());
    window.placeOnScreen();
    window.show();
    // Now the frame is known: make sure all of it is on the screen.
    window.placeOnScreen();
    // Once the window is up: the answers asked for, else those a run left unsaved.
    const auto startAnswers = [&window, &options] {
        BrivaneApplication::guarded([&window, &options] {
            if (!options.answersPath.isEmpty())
                window.openAnswersAtStart(options.answersPath);
            else if (!options.chosenAnswers.isEmpty())
                window.chooseAnswersAtStart(options.chosenAnswers);
            else
                window.offerDraftAtStart();
        });
    };
    if (!options.questionnaireUrl.isEmpty()) {
        // The window shows at once; the answers wait for the questionnaire they answer.
        QObject::connect(window.questionnaireDownload(), &QuestionnaireDownload::loaded, &window,
                         startAnswers, Qt::SingleShotConnection);
        window.questionnaireDownload()->start({options.questionnaireUrl, options.canonical});
    } else {
        QMetaObject::invokeMethod(&window, startAnswers, Qt::QueuedConnection);
    }
    return QApplication::exec();
}

int writeExport(DatabaseConnection *connection,
                std::unique_ptr<FhirQuestionnaireSource> questionnaire,
                const LaunchOptions &options) {
    try {
        SectionSession session;
        session.setConnection(connection);
        if (questionnaire)
            session.setQuestionnaire(std::move(questionnaire));
        session.setRoleSet(options.roleSet);
        session.setSectionChoice(options.section);
        const SectionData section = session.load();
        // A picture is as wide as the window would be.
        ExportOptions drawn = options.exportOptions;
        if (drawn.width <= 0)
            drawn.width = TfBrivane::kDesignedSize.width();
        const CommandLineAnswers answers =
            answersFromCommandLine(options, section, questionnaireOf(session.source()).canonical);
        for (const QString &warning : answers.warnings)
            printError(QStringLiteral("warning: %1").arg(warning));
        if (!answers.warnings.isEmpty() && options.exportFormat == ExportFormat::Response)
            printError(QStringLiteral("warning: %1 holds only the answers to the questions shown.")
                           .arg(printableText(options.exportPath)));
        drawn.answers = answers.answers;
        if (!options.sendBase.isEmpty()) {
            FhirClient client;
            configureFhirClient(client, options);
            if (!options.answersPath.isEmpty()) {
                // The file as the reader keeps it, checked above, with the server's id added.
                const QuestionnaireResponse sent = sendResponseNow(
                    client, options.sendBase, readQuestionnaireResponseFile(options.answersPath));
                CheckedFileWriter::writeFile(options.answersPath, questionnaireResponseBytes(sent),
                                             0600);
                printTo(stdout, sentNote(sent) + QLatin1Char('\n'));
                return 0;
            }
            // --choose: the new response is exported with the id, for the next send.
            drawn.answers->response =
                sendResponseNow(client, options.sendBase, drawn.answers->response);
            printTo(stdout, sentNote(drawn.answers->response) + QLatin1Char('\n'));
        }
        exportSection(section, options.exportFormat, options.exportPath, drawn, &session.source());
        return 0;
    } catch (...) {
        printError(BrivaneApplication::messageOf(std::current_exception()));
        return 1;
    }
}

} // namespace

int runSection(const LaunchOptions &options) {
    const bool exporting =
        options.exportFormat != ExportFormat::None || !options.sendBase.isEmpty();
    std::unique_ptr<DatabaseConnection> connection;
    std::unique_ptr<FhirQuestionnaireSource> questionnaire;
    // The window reads a server's questionnaire itself, without waiting for it.
    const bool fetchNow = exporting && !options.questionnaireUrl.isEmpty();
    if (!options.databaseUrl.isEmpty() || !options.questionnairePath.isEmpty() || fetchNow) {
        try {
            if (fetchNow || !options.questionnairePath.isEmpty()) {
                if (fetchNow) {
                    FhirClient client;
                    configureFhirClient(client, options);
                    questionnaire = QuestionnaireDownload::readNow(
                        client, {options.questionnaireUrl, options.canonical});
                } else {
                    questionnaire = FhirQuestionnaireSource::fromFile(options.questionnairePath);
                }
                // What brivane-db import-fhir would report, as it reports it.
                if (!questionnaire->skipped().isEmpty())
                    printError(questionnaire->skippedSummary() + QStringLiteral(":\n  - ") +
                               questionnaire->skipped().join(QStringLiteral("\n  - ")));
            } else
                connection = DatabaseConnection::open(options.databaseUrl);
        } catch (...) {
            // Never fall back to the compiled-in bank: the user asked for this source.
            const QString message = BrivaneApplication::messageOf(std::current_exception());
            if (exporting)
                printError(message);
            else
                BrivaneApplication::showError(message);
            return 1;
        }
    }
    return exporting ? writeExport(connection.get(), std::move(questionnaire), options)
                     : showWindow(connection.get(), std::move(questionnaire), options);
}

int runBrivane(int argc, char **argv) {
    QCoreApplication::setApplicationName(QStringLiteral("brivane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRIVANE_VERSION));
    QCoreApplication::setOrganizationDomain(QStringLiteral("brivane.org"));

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = parseCommandLine(arguments);

    switch (commandLine.action) {
    case CommandLine::Action::ShowHelp: {
        QCoreApplication core(argc, argv); // the help text names the program from it
        QCommandLineParser parser;
        addBrivaneOptions(parser);
        printTo(stdout, parser.helpText());
        return 0;
    }
    case CommandLine::Action::ShowVersion:
        printTo(stdout, QStringLiteral("brivane %1\n").arg(QStringLiteral(BRIVANE_VERSION)));
        return 0;
    case CommandLine::Action::UsageError:
        printError(commandLine.error);
        printTo(stderr, QStringLiteral("Try 'brivane --help' for more information.\n"));
        return 2;
    case CommandLine::Action::Run:
        break;
    }

    const LaunchOptions &options = commandLine.options;
    const bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (options.exportFormat != ExportFormat::None || !options.sendBase.isEmpty()) {
        // An export shows no window: it renders the same way with or without a display.
        if (!platformChosen)
            qputenv("QT_QPA_PLATFORM", "offscreen");
        g_previousMessageHandler = qInstallMessageHandler(exportMessageHandler);
    } else if (!platformChosen && !displayAvailable()) {
        printError(QStringLiteral(
            "no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window "
            "cannot be shown.\nTo write the section to a file instead, use --export:\n"
            "  brivane --export section.png     an image of the whole section\n"
            "  brivane --export section.pdf     A4 pages for printing\n"
            "  brivane --export section.json    the section's content"));
        return 1;
    }

    BrivaneApplication app(argc, argv);
    // No display name: the platform would append it to every window's caption.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.brivane.Brivane"));
    // The icon is drawn by the SVG engine, loaded only when a window will show it.
    if (options.exportFormat == ExportFormat::None)
        QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/org.brivane.Brivane.svg")));
    installFontSubstitutions();
    // The window starts with the roles asked for, else with those the reader chose last time;
    // an export shows the roles asked for or the default ones.
    LaunchOptions chosen = options;
    if (!chosen.roleSetGiven && chosen.exportPath.isEmpty())
        chosen.roleSet = SectionSession::savedRoleSet();
    return runSection(chosen);
}
