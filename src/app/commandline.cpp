/*
 * Declares the program's options and turns the arguments into a CommandLine. parseCommandLine
 * checks them in a fixed order and stops at the first problem, returning a UsageError whose text
 * names the option; user text in messages goes through printableText. Help and version end the
 * check at once. Options that depend on each other (the questionnaire source, --canonical, --send,
 * the server files, the export-only options) are checked only after each of their parts has been
 * read, so moving a block can change which error is reported or let a combination through.
 */
#include "commandline.h"

#include "databaseurl.h"
#include "errors.h"
#include "fhirquestionnairesource.h"
#include "printabletext.h"
#include "sectionresponse.h"

#include <QFileInfo>

namespace {

// The option names are shared by the declarations, the repeat check and the error texts, which
// print them after "--".
const QString kDatabase = QStringLiteral("database");
const QString kQuestionnaire = QStringLiteral("questionnaire");
const QString kRoles = QStringLiteral("roles");
const QString kExport = QStringLiteral("export");
const QString kQuestions = QStringLiteral("questions");
const QString kTitle = QStringLiteral("title");
const QString kPageSize = QStringLiteral("page-size");
const QString kPdfArchive = QStringLiteral("pdf-archive");
const QString kScale = QStringLiteral("scale");
const QString kWidth = QStringLiteral("width");
const QString kAnswers = QStringLiteral("answers");
const QString kChoose = QStringLiteral("choose");
const QString kCanonical = QStringLiteral("canonical");
const QString kCaFile = QStringLiteral("ca-file");
const QString kTokenFile = QStringLiteral("token-file");
const QString kSend = QStringLiteral("send");
// These are the bounds of --width in pixels; both ends are allowed, so 200 and 8000 pass while 199
// and 8001 fail.
constexpr int kMinimumWidth = 200;
constexpr int kMaximumWidth = 8000;

// "0 Undefined, 1 General, …".
QString numberedRoleNames() {
    // One entry for each role number below kRoleCount, so the help text lists whatever roleName
    // gives for each of them.
    QStringList roles;
    for (int n = 0; n < kRoleCount; ++n)
        roles << QStringLiteral("%1 %2").arg(n).arg(roleName(static_cast<TQrole>(n)));
    return roles.join(QStringLiteral(", "));
}

// Used only for the value of --questionnaire; the positional argument is always taken as a file
// path.
bool looksLikeUrl(const QString &text) {
    return text.contains(QLatin1String("://"));
}

// A server address the program may talk to: https anywhere, plain http only to this computer.
// Returns an empty text when it is one, else what is wrong, for `option`.
QString serverAddressProblem(const QUrl &url, const QString &option) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QStringLiteral("--%1: '%2' is neither an https:// nor an http:// address of a "
                              "FHIR server.")
            .arg(option, printableText(url.toString(QUrl::RemoveUserInfo)));
    // Any user name or password is refused outright, even over https or to this computer.
    if (!url.userInfo().isEmpty())
        return QStringLiteral("--%1: a user name or password in the address is refused, as every "
                              "local user can read a program's arguments; give a bearer token "
                              "with --token-file or BRIVANE_FHIR_TOKEN.")
            .arg(option);
    const QString host = url.host().toLower();
    // Loopback is judged by the host text alone (localhost, ::1 or any 127.x address); no name is
    // resolved.
    const bool loopback = host == QLatin1String("localhost") || host == QLatin1String("::1") ||
                          host.startsWith(QLatin1String("127."));
    if (scheme == QLatin1String("http") && !loopback)
        return QStringLiteral("--%1: plain http goes only to this computer (127.0.0.1, ::1, "
                              "localhost); give the server's https:// address.")
            .arg(option);
    return {};
}

// Whether `url` names a Questionnaire: [base]/Questionnaire/ID[/_history/VERSION].
bool namesQuestionnaire(const QUrl &url) {
    // For example, /fhir/Questionnaire/q1/_history/3 splits into five parts, and the last two are
    // dropped, leaving Questionnaire just before q1, so it names one. /fhir/Questionnaire alone
    // has Questionnaire last and does not.
    QStringList path = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.size() >= 4 && path.at(path.size() - 2) == QLatin1String("_history"))
        path.resize(path.size() - 2);
    return path.size() >= 2 && path.at(path.size() - 2) == QLatin1String("Questionnaire");
}

} // namespace

// parseCommandLine makes its own parser and calls this first, so the help text and the parsed
// options always come from the same declarations.
void addBrivaneOptions(QCommandLineParser &parser) {
    parser.setApplicationDescription(
        QStringLiteral("Shows one section of a clinical questionnaire. Without options the "
                       "questions come from the compiled-in question bank; a FILE.json argument "
                       "reads them from that FHIR Questionnaire (as --questionnaire FILE).\n\n"
                       "Keys in the window: Ctrl+O open a question database, questionnaire file or "
                       "address, F5 reload it, "
                       "Ctrl+S save the answers, Ctrl+Shift+O open answers, "
                       "Ctrl+E export, Ctrl+P print, Ctrl+C copy the focused question, Ctrl+F find "
                       "(F3 and Shift+F3 the next and "
                       "previous match, Esc closes), Ctrl++ and Ctrl+- zoom (Ctrl+0 the actual "
                       "size), Alt+F the File menu, Alt+R the Roles menu, Alt+V the View menu, "
                       "Shift+F10 or the Menu key the section's menu; "
                       "Space or Enter opens or closes the focused question, and in an answer list "
                       "the arrow keys move and Space or Enter chooses."));
    // Qt's standard options; parseCommandLine turns them into ShowHelp and ShowVersion before
    // checking anything else.
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        kDatabase,
        QStringLiteral("Read the questions from the question database at URL: the path of an "
                       "SQLite file (questions.db, or sqlite:PATH), a PostgreSQL URI or keyword "
                       "string as psql takes them "
                       "(postgresql://reader@db1,db2/questions?sslmode=verify-full, "
                       "service=questions) or odbc:CONNECTION-STRING. The PostgreSQL password "
                       "comes from PGPASSWORD, ~/.pgpass or the service file, never from the URL. "
                       "An ODBC password (PWD=, Password=) is refused here too, as every local "
                       "user can read a program's arguments: name a DSN whose password is in "
                       "odbc.ini, or open it with Open… (Ctrl+O), whose password field "
                       "shows nothing of it."),
        QStringLiteral("URL")));
    parser.addOption(QCommandLineOption(
        kQuestionnaire,
        QStringLiteral("Read the questions from the FHIR R4 Questionnaire in FILE (JSON, at most "
                       "8 MiB), as brivane-db import-fhir would import it, without writing a "
                       "database; or from a FHIR server: https://HOST/fhir/Questionnaire/ID reads "
                       "that one, and the server's base URL with --canonical finds one. Plain "
                       "http:// only to this computer (127.0.0.1, ::1, localhost). The window "
                       "opens at once and reads it meanwhile (Escape cancels). Not together with "
                       "--database."),
        QStringLiteral("FILE|URL")));
    parser.addOption(QCommandLineOption(
        kCanonical,
        QStringLiteral("With --questionnaire BASE-URL: the questionnaire whose canonical URL is "
                       "URL, of that VERSION, else the latest version the server has."),
        QStringLiteral("URL[|VERSION]")));
    parser.addOption(QCommandLineOption(
        kCaFile,
        QStringLiteral("Trust the certificate authorities in the PEM FILE besides the system's, "
                       "for a hospital's own FHIR server."),
        QStringLiteral("FILE")));
    parser.addOption(QCommandLineOption(
        kTokenFile,
        QStringLiteral("Read the FHIR server's bearer token from FILE, which only its owner may "
                       "read and write (mode 0600); otherwise it comes from BRIVANE_FHIR_TOKEN, "
                       "if set. The token is never shown."),
        QStringLiteral("FILE")));
    parser.addOption(QCommandLineOption(
        kSend,
        QStringLiteral("Send the answers to the FHIR server at the base URL BASE-URL, without a "
                       "window: those of --answers FILE, which is then written back with the "
                       "resource's id, so that the next --send updates the same resource "
                       "instead of making another; or those of --choose, written with the id to "
                       "--export FILE.response.json, which is then required."),
        QStringLiteral("BASE-URL")));
    // Optional, as its [FILE.json] syntax shows; parseCommandLine refuses a second one.
    parser.addPositionalArgument(QStringLiteral("FILE.json"),
                                 QStringLiteral("A FHIR Questionnaire to read the questions from "
                                                "(the same as --questionnaire FILE.json)."),
                                 QStringLiteral("[FILE.json]"));
    parser.addOption(QCommandLineOption(
        kRoles,
        QStringLiteral("Show the comments for these reader roles: role numbers separated by "
                       "commas (default 1,3,4,5; 4 shows the medical comments alone). The roles: "
                       "%1.")
            .arg(numberedRoleNames()),
        QStringLiteral("LIST")));
    parser.addOption(QCommandLineOption(kExport, exportOptionHelp(), QStringLiteral("FILE")));
    parser.addOption(QCommandLineOption(
        kPageSize, QStringLiteral("The pages of a PDF export: A4 (the default) or Letter."),
        QStringLiteral("SIZE")));
    parser.addOption(QCommandLineOption(
        kPdfArchive, QStringLiteral("Write a PDF export as PDF/A-1b, for archiving.")));
    parser.addOption(QCommandLineOption(
        kScale,
        QStringLiteral("Draw a PNG export at N device pixels per pixel, 1 to 4 (default the "
                       "screen's; 1 without a screen): 2 gives an image twice as wide and high."),
        QStringLiteral("N")));
    parser.addOption(QCommandLineOption(
        kWidth,
        QStringLiteral("Lay a PNG export out PX pixels wide, %1 to %2 (default the window's "
                       "width).")
            .arg(kMinimumWidth)
            .arg(kMaximumWidth),
        QStringLiteral("PX")));
    parser.addOption(QCommandLineOption(
        kQuestions,
        QStringLiteral("Show these questions in this order: question ids separated by commas "
                       "(default 10,11,12,17), or all for every question of the source. Ids the "
                       "source does not know are left out; finding none is an error."),
        QStringLiteral("LIST")));
    parser.addOption(QCommandLineOption(
        kTitle,
        QStringLiteral("The section's title (default \"Section 01 - 4 Questions\" for the default "
                       "questions, else \"Section 01 - N Questions\", N the number found)."),
        QStringLiteral("TEXT")));
    parser.addOption(QCommandLineOption(
        kAnswers,
        QStringLiteral("Lay the answers of the FHIR QuestionnaireResponse in FILE (a "
                       ".response.json) onto the section. It must answer the questionnaire "
                       "shown; answers to questions the section does not show are named on "
                       "standard error and left out of an export."),
        QStringLiteral("FILE")));
    parser.addOption(QCommandLineOption(
        kChoose,
        QStringLiteral("Choose these answers: a question id and the id of one of its answers "
                       "joined by =, separated by commas (for example 10=13,11=15). Not together "
                       "with --answers."),
        QStringLiteral("LIST")));
}

// fail marks the result as a UsageError and returns it as it stands, so options filled in before
// the problem remain in it.
CommandLine parseCommandLine(const QStringList &arguments) {
    CommandLine result;
    auto fail = [&result](const QString &error) {
        result.action = CommandLine::Action::UsageError;
        result.error = error;
        return result;
    };

    QCommandLineParser parser;
    addBrivaneOptions(parser);
    // The parser's own errors, such as an unknown option or a missing value, are reported before
    // help or version are looked at.
    if (!parser.parse(arguments))
        return fail(printableText(parser.errorText()));
    // Help wins over version and over every other option, whether valid or not.
    if (parser.isSet(QStringLiteral("help"))) {
        result.action = CommandLine::Action::ShowHelp;
        return result;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        result.action = CommandLine::Action::ShowVersion;
        return result;
    }
    // At most one positional argument is allowed, and it must be a questionnaire file as
    // FhirQuestionnaireSource judges it. A database path given without --database is refused here.
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return fail(QStringLiteral("Unexpected argument '%1': give one questionnaire file.")
                        .arg(printableText(positional.at(1))));
    if (!positional.isEmpty() && !FhirQuestionnaireSource::isQuestionnaireFile(positional.first()))
        return fail(QStringLiteral("Unexpected argument '%1': an argument is a FHIR questionnaire "
                                   "file ending in .json; open a database with --database.")
                        .arg(printableText(positional.first())));

    // Each valued option may appear once. values() counts every occurrence, so --roles 1 --roles 2
    // fails instead of one of the values being used.
    for (const QString &name :
         {kDatabase, kQuestionnaire, kRoles, kExport, kQuestions, kTitle, kPageSize, kScale, kWidth,
          kAnswers, kChoose, kCanonical, kCaFile, kTokenFile, kSend}) {
        if (parser.values(name).size() > 1)
            return fail(QStringLiteral("--%1 may be given only once.").arg(name));
    }

    LaunchOptions &options = result.options;
    // An empty or blank value gets its own message. Otherwise the input is normalized by
    // databaseUrlFromInput and parsed only to check it, and its InputError becomes a --database
    // message.
    if (parser.isSet(kDatabase)) {
        if (parser.value(kDatabase).trimmed().isEmpty())
            return fail(QStringLiteral("--database needs a file path or a URL, for example "
                                       "questions.db or sqlite:questions.db."));
        options.databaseUrl = databaseUrlFromInput(parser.value(kDatabase));
        try {
            parseDatabaseUrl(options.databaseUrl);
            refuseOdbcPasswordArgument(options.databaseUrl, true);
        } catch (const InputError &e) {
            return fail(QStringLiteral("--database: %1").arg(e.message()));
        }
    }
    // The questionnaire comes from --questionnaire or from the positional argument, never both,
    // and never together with --database.
    if (parser.isSet(kQuestionnaire) && !positional.isEmpty())
        return fail(QStringLiteral("Give the questionnaire either as --questionnaire FILE or as an "
                                   "argument, not both."));
    if (parser.isSet(kQuestionnaire) || !positional.isEmpty()) {
        const QString path =
            parser.isSet(kQuestionnaire) ? parser.value(kQuestionnaire) : positional.first();
        // The prefix names the option only when the option was used, so an error about a
        // positional file reads without one.
        const QString named =
            parser.isSet(kQuestionnaire) ? QStringLiteral("--questionnaire: ") : QString();
        if (path.trimmed().isEmpty())
            return fail(QStringLiteral("--questionnaire needs the name of a FHIR Questionnaire "
                                       "file (.json) or a server's https:// URL."));
        if (parser.isSet(kDatabase))
            return fail(QStringLiteral("A question database (--database) and a questionnaire "
                                       "cannot be read together: give one of them."));
        // Only --questionnaire may be a server address; a positional FILE.json always goes to the
        // file branch.
        if (parser.isSet(kQuestionnaire) && looksLikeUrl(path)) {
            // In StrictMode, malformed input makes the URL invalid instead of being corrected, so
            // serverAddressProblem refuses it.
            const QUrl url(path.trimmed(), QUrl::StrictMode);
            if (const QString problem = serverAddressProblem(url, kQuestionnaire);
                !problem.isEmpty())
                return fail(problem);
            if (parser.isSet(kCanonical)) {
                try {
                    options.canonical = parseCanonical(parser.value(kCanonical));
                } catch (const InputError &e) {
                    return fail(QStringLiteral("--canonical: %1").arg(e.message()));
                }
            } else if (!namesQuestionnaire(url)) {
                return fail(QStringLiteral("--questionnaire: '%1' names no Questionnaire: give "
                                           "https://HOST/BASE/Questionnaire/ID, or the base URL "
                                           "with --canonical URL[|VERSION].")
                                .arg(printableText(url.toString())));
            }
            options.questionnaireUrl = url;
        } else {
            // A local source must be an existing regular file; QFileInfo::isFile is false for a
            // directory or a missing path.
            if (!QFileInfo(path).isFile())
                return fail(QStringLiteral("%1'%2' is not an existing file.")
                                .arg(named, printableText(path)));
            options.questionnairePath = path;
        }
    }
    // This comes after the source is read, since only a server URL gives --canonical a meaning;
    // with a file or no source it fails here.
    if (parser.isSet(kCanonical) && options.questionnaireUrl.isEmpty())
        return fail(QStringLiteral("--canonical finds a questionnaire on a FHIR server: give the "
                                   "server's base URL with --questionnaire https://HOST/fhir."));
    // roleSetGiven is set only after the list parses, so a refused list leaves the defaults
    // unmarked.
    if (parser.isSet(kRoles)) {
        try {
            options.roleSet = parseRoleList(parser.value(kRoles));
            options.roleSetGiven = true;
        } catch (const InputError &e) {
            return fail(QStringLiteral("--roles: %1").arg(e.message()));
        }
    }
    // The format is derived from the name first; then an empty name and an unrecognized suffix are
    // each refused with their own message.
    if (parser.isSet(kExport)) {
        options.exportPath = parser.value(kExport);
        options.exportFormat = exportFormatOf(options.exportPath);
        if (options.exportPath.isEmpty())
            return fail(QStringLiteral("--export needs a file name ending in %1.")
                            .arg(exportSuffixesText()));
        if (options.exportFormat == ExportFormat::None)
            return fail(QStringLiteral("--export: cannot tell what to write to '%1'; the file name "
                                       "must end in %2.")
                            .arg(printableText(options.exportPath), exportSuffixesText()));
    }
    if (parser.isSet(kQuestions)) {
        const QString list = parser.value(kQuestions).trimmed();
        // "all" is matched in any case after trimming, so " ALL " selects every question. Anything
        // else must parse as an id list.
        if (list.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
            options.section.questions = SectionChoice::Questions::All;
        } else {
            try {
                // A question is shown once however often it is listed.
                options.section.ids = eachIdOnce(parseQuestionList(list));
            } catch (const InputError &e) {
                return fail(QStringLiteral("--questions: %1").arg(e.message()));
            }
            options.section.questions = SectionChoice::Questions::Listed;
        }
    }
    // The title is kept as given, untrimmed; only one made of nothing but spaces is refused.
    if (parser.isSet(kTitle)) {
        options.section.title = parser.value(kTitle);
        if (options.section.title.trimmed().isEmpty())
            return fail(QStringLiteral("--title needs a text."));
    }

    // This is checked before either value is read, so giving both reports this conflict rather
    // than an error in one of their values.
    if (parser.isSet(kAnswers) && parser.isSet(kChoose))
        return fail(QStringLiteral("--answers and --choose cannot be given together: choose the "
                                   "answers in the file, or start without it."));
    // An empty value such as --answers= is refused here; whether the file exists is not checked at
    // this point.
    if (parser.isSet(kAnswers)) {
        options.answersPath = parser.value(kAnswers);
        if (options.answersPath.isEmpty())
            return fail(QStringLiteral("--answers needs the name of a response file "
                                       "(.response.json)."));
    }
    if (parser.isSet(kChoose)) {
        try {
            options.chosenAnswers = parseChosenAnswers(parser.value(kChoose));
        } catch (const InputError &e) {
            return fail(QStringLiteral("--choose: %1").arg(e.message()));
        }
    }
    // The address must meet the same rules as a --questionnaire server. The answers come from
    // exactly one of --answers or --choose, since giving both was refused above.
    if (parser.isSet(kSend)) {
        const QUrl base(parser.value(kSend).trimmed(), QUrl::StrictMode);
        if (const QString problem = serverAddressProblem(base, kSend); !problem.isEmpty())
            return fail(problem);
        options.sendBase = base.adjusted(QUrl::StripTrailingSlash);
        if (options.answersPath.isEmpty() && options.chosenAnswers.isEmpty())
            return fail(QStringLiteral("--send sends answers: give them with --answers "
                                       "FILE.response.json or --choose QUESTION=ANSWER,…."));
        // With --answers, the server's id is written back into that file, so an export in the same
        // run is refused. With --choose, the id is kept only in a .response.json export, which is
        // therefore required.
        if (!options.answersPath.isEmpty() && !options.exportPath.isEmpty())
            return fail(QStringLiteral("--send writes the answers back to the --answers file with "
                                       "the server's id; export them in a run of their own."));
        if (!options.chosenAnswers.isEmpty() && options.exportFormat != ExportFormat::Response)
            return fail(QStringLiteral("--send with --choose needs --export FILE%1: that file "
                                       "keeps the server's id, so that the next --send updates "
                                       "the same resource.")
                            .arg(exportFileFormat(ExportFormat::Response).suffix));
    }
    // The window may send answers and open a server's questionnaire later; an export may not.
    const bool network = !options.questionnaireUrl.isEmpty() || !options.sendBase.isEmpty() ||
                         options.exportPath.isEmpty();
    // network is false only for an export that neither reads a server questionnaire nor sends. For
    // example, --export out.pdf with a file questionnaire makes --ca-file or --token-file an
    // error.
    for (const QString &name : {kCaFile, kTokenFile}) {
        if (!parser.isSet(name))
            continue;
        if (!network)
            return fail(QStringLiteral("--%1 is for a FHIR server: give --questionnaire "
                                       "https://… or --send https://… with it, or leave out "
                                       "--export (the window sends answers).")
                            .arg(name));
        // An empty value is refused only when the option was given.
        if (parser.value(name).isEmpty())
            return fail(QStringLiteral("--%1 needs a file name.").arg(name));
    }
    // These options have no default, so each is empty when it was not given.
    options.caFile = parser.value(kCaFile);
    options.tokenFile = parser.value(kTokenFile);

    // A response export writes answers, so it needs --answers or --choose; other export formats do
    // not.
    if (options.exportFormat == ExportFormat::Response && options.answersPath.isEmpty() &&
        options.chosenAnswers.isEmpty())
        return fail(QStringLiteral("--export %1 writes the answers: give them with --answers "
                                   "FILE or --choose QUESTION=ANSWER,….")
                        .arg(exportFileFormat(ExportFormat::Response).suffix));

    // Options of one kind of export go only with that kind.
    const struct {
        // A reference to the namespace-level name constants, which outlive the table.
        const QString &name;
        ExportFormat format;
    } onlyFor[] = {{kPageSize, ExportFormat::Pdf},
                   {kPdfArchive, ExportFormat::Pdf},
                   {kScale, ExportFormat::Png},
                   {kWidth, ExportFormat::Png}};
    // Each export-only option is refused with any other format, including no export at all. For
    // example, --scale 2 with --export out.pdf fails, naming the PNG format's short name and
    // suffix.
    for (const auto &option : onlyFor) {
        if (parser.isSet(option.name) && options.exportFormat != option.format) {
            const ExportFileFormat &format = exportFileFormat(option.format);
            return fail(QStringLiteral("--%1 applies to %2 exports only (--export FILE%3).")
                            .arg(option.name, format.shortName, format.suffix));
        }
    }
    // These values are read only after the format check above, so each one belongs to the chosen
    // export.
    ExportOptions &drawn = options.exportOptions;
    if (parser.isSet(kPageSize)) {
        const QString size = parser.value(kPageSize).trimmed();
        // A4 and Letter match in any case after trimming; any other size fails.
        if (size.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0)
            drawn.pageSize = QPageSize::A4;
        else if (size.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0)
            drawn.pageSize = QPageSize::Letter;
        else
            return fail(QStringLiteral("--page-size: '%1' is not a page size Brivane prints on; "
                                       "give A4 or Letter.")
                            .arg(printableText(size)));
    }
    // A flag: it is true only when --pdf-archive was given, and the check above has already tied
    // it to a PDF export.
    drawn.pdfArchive = parser.isSet(kPdfArchive);
    if (parser.isSet(kScale)) {
        bool ok = false;
        const double scale = parser.value(kScale).trimmed().toDouble(&ok);
        // The negated range test also refuses NaN, since every comparison with it is false. For
        // example, 2.5 passes and 0.5 fails.
        if (!ok || !(scale >= 1 && scale <= 4))
            return fail(QStringLiteral("--scale: '%1' is not a number from 1 to 4.")
                            .arg(printableText(parser.value(kScale))));
        drawn.scale = scale;
    }
    if (parser.isSet(kWidth)) {
        bool ok = false;
        const int width = parser.value(kWidth).trimmed().toInt(&ok);
        // The error quotes the value as typed, untrimmed. For example, 150 and "wide" fail.
        if (!ok || width < kMinimumWidth || width > kMaximumWidth)
            return fail(QStringLiteral("--width: '%1' is not a whole number of pixels from %2 "
                                       "to %3.")
                            .arg(printableText(parser.value(kWidth)))
                            .arg(kMinimumWidth)
                            .arg(kMaximumWidth));
        drawn.width = width;
    }
    // Reaching this point leaves the action at its default, Run, with every given option checked.
    return result;
}
