// brivane-db: creates, checks and lists Brivane question databases. The viewer only ever reads
// them.
#include "brivaneversion.h"
#include "databaseurl.h"
#include "errors.h"
#include "printabletext.h"
#include "questiondbcheck.h"
#include "questiondbfhir.h"
#include "questiondbimport.h"
#include "questiondbinit.h"
#include "questiondblist.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Exit status for a command that ran and failed, including a check that found problems. Success
// returns 0 and bad arguments return kExitUsage.
constexpr int kExitFailure = 1;
// Exit status for bad arguments. usageError returns it before any database is opened.
constexpr int kExitUsage = 2;
// readReaderPassword looks here first. An unset or empty variable sends it on to standard input.
const char *const kPasswordVariable = "BRIVANE_READER_PASSWORD";

// One QTextStream on stderr, created on first use and shared by every message. It buffers what is
// written, so callers flush it after each message.
QTextStream &err() {
    static QTextStream stream(stderr);
    return stream;
}

// Prefixes the program name and adds a pointer to --help. It returns kExitUsage so that main can
// return the call directly.
int usageError(const QString &message) {
    err() << "brivane-db: " << message << "\nTry 'brivane-db --help'.\n";
    err().flush();
    return kExitUsage;
}

// Reads the reader's password from the environment or one line of standard input; a terminal
// does not echo it.
QString readReaderPassword() {
    // qgetenv gives an empty array both when the variable is unset and when it is set to nothing,
    // so both cases fall through to standard input.
    const QByteArray fromEnvironment = qgetenv(kPasswordVariable);
    if (!fromEnvironment.isEmpty())
        return QString::fromUtf8(fromEnvironment);
    // The prompt and echo control apply only to a terminal. A pipe or file is read as it is, with
    // no prompt.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        err() << "Password for the reader role: ";
        err().flush();
        // The current settings are saved so they can be put back after the line is read. Only the
        // ECHO flag is cleared, in a copy.
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        // Echo is restored. A newline is written because the Enter the user typed was not echoed.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        err() << "\n";
        err().flush();
    }
    // A trailing carriage return from a CRLF line is dropped, so "secret\r\n" piped in gives
    // "secret".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // An empty line and end of input both count as no password.
    if (line.empty())
        throw InputError(QStringLiteral("No reader password: set %1 or give it on standard input.")
                             .arg(QString::fromLatin1(kPasswordVariable)));
    // Length and characters are not checked here. checkReaderPassword does that inside
    // writeQuestionDatabase.
    return QString::fromStdString(line);
}

// With a reader name, the name is checked before the password is asked for, so a bad name fails
// without a prompt.
int runInit(const QString &url, bool replace, const QString &reader) {
    InitOptions options;
    options.replace = replace;
    options.readerName = reader;
    if (!reader.isEmpty()) {
        checkReaderName(reader);
        options.readerPassword = readReaderPassword();
    }
    // initQuestionDatabase validates the options again and does all the writing. This function
    // only prints the summary.
    const InitSummary summary = initQuestionDatabase(url, options);
    QTextStream out(stdout);
    out << "Created the question tables in " << summary.displayUrl << ": " << summary.questions
        << " questions, " << summary.comments << " comments, " << summary.answers << " answers.\n";
    if (!reader.isEmpty())
        out << "The role " << reader << " may read the question tables and nothing else.\n";
    return 0;
}

// Returns 0 when nothing is missing and kExitFailure when problems are listed. The --recover
// sentence is printed first, and a recovery that fails raises before the check runs.
int runCheck(const QString &url, bool recover) {
    if (recover)
        QTextStream(stdout) << recoverUnfinishedWrite(url) << "\n";
    const QStringList problems = checkQuestionDatabase(url);
    if (problems.isEmpty()) {
        QTextStream(stdout) << "The question database is complete.\n";
        return 0;
    }
    err() << "The question database lacks what the viewer needs:\n";
    // Each problem is copied so that it can be altered. Embedded newlines are indented under the
    // bullet, so "table dbo.Q is missing or unreadable:\nno such table" prints as two lines, the
    // second indented by four spaces.
    for (QString problem : problems)
        err() << "  - " << problem.replace(QLatin1Char('\n'), QStringLiteral("\n    ")) << "\n";
    err().flush();
    return kExitFailure;
}

// An empty database still exits with 0. The note goes to stderr, so standard output carries only
// question lines.
int runList(const QString &url) {
    const QuestionListing listing = listQuestionDatabase(url);
    QTextStream out(stdout);
    for (const QString &line : listing.lines)
        out << line << "\n";
    out.flush();
    if (listing.lines.isEmpty()) {
        err() << "brivane-db: " << listing.displayUrl << " holds no questions.\n";
        err().flush();
    }
    return 0;
}

// The source may be "bank" instead of a URL. Failures are raised as errors and reported by main.
int runExportFhir(const QString &source, const QString &file) {
    const FhirExportSummary summary = exportFhirQuestionnaire(source, file);
    QTextStream(stdout) << "Wrote " << summary.questions << " questions of " << summary.source
                        << " to " << printableText(file) << " as a FHIR R4 Questionnaire.\n";
    return 0;
}

// "1 comment", "2 comments".
QString counted(qsizetype count, const QString &one, const QString &many) {
    // Zero takes the plural: counted(0, "answer", "answers") gives "0 answers".
    return count == 1 ? QStringLiteral("1 ") + one : QStringLiteral("%1 ").arg(count) + many;
}

// Skipped items go to stderr as warnings. The counts of what was written go to stdout.
int runImportFhir(const QString &file, const QString &url, bool replace) {
    const FhirImportSummary summary = importFhirQuestionnaire(file, url, replace);
    // What was not imported as it stands goes with the warnings; what was written with the
    // results.
    if (!summary.skipped.isEmpty()) {
        // The header is singular for one skipped item and plural otherwise. Each skipped item then
        // gets its own bullet line.
        err() << "brivane-db: "
              << (summary.skipped.size() == 1
                      ? QStringLiteral("1 item of the questionnaire was not imported as it "
                                       "stands:\n")
                      : QStringLiteral("%1 items of the questionnaire were not imported as they "
                                       "stand:\n")
                            .arg(summary.skipped.size()));
        for (const QString &line : summary.skipped)
            err() << "  - " << line << "\n";
        err().flush();
    }
    // The order is questions, then headings (only when there are any), comments, answers, then
    // conditions (only when there are any). For example: "Imported q.json into sqlite:x.db: 10
    // questions, 2 headings, 0 comments, 14 answers."
    QStringList parts{
        counted(summary.questions, QStringLiteral("question"), QStringLiteral("questions"))};
    if (summary.headings > 0)
        parts << counted(summary.headings, QStringLiteral("heading"), QStringLiteral("headings"));
    parts << counted(summary.comments, QStringLiteral("comment"), QStringLiteral("comments"))
          << counted(summary.answers, QStringLiteral("answer"), QStringLiteral("answers"));
    if (summary.conditions > 0)
        parts << counted(summary.conditions, QStringLiteral("condition"),
                         QStringLiteral("conditions"));
    QTextStream out(stdout);
    out << "Imported " << printableText(file) << " into " << summary.displayUrl << ": "
        << parts.join(QStringLiteral(", ")) << ".\n";
    // The title line is printed only when the questionnaire has one.
    if (!summary.title.isEmpty())
        out << "The section is titled \"" << printableText(summary.title) << "\".\n";
    return 0;
}

} // namespace

// Every argument is validated before any command runs. Each refusal returns kExitUsage, and errors
// raised by the commands themselves return kExitFailure.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brivane-db"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRIVANE_VERSION));

    // This description is the text that --help prints; the command list in it is the one users
    // see.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Creates, checks, lists, exports and imports Brivane question databases.\n\n"
        "Commands:\n"
        "  init URL    create the five question tables and fill them with the built-in questions\n"
        "  check URL   report what the viewer needs and the database lacks (tables, columns),\n"
        "              and every question the viewer would refuse, read as it reads them;\n"
        "              with --recover, first roll back a write to an SQLite file that a program\n"
        "              stopped in the middle of (the -journal file it left)\n"
        "  list URL    print each question: id, type and text, separated by tabs (read-only)\n"
        "  export-fhir URL|bank FILE\n"
        "              write every question, its answers and the comments of all seven reader\n"
        "              roles to FILE as one FHIR R4 Questionnaire (JSON); \"bank\" exports the\n"
        "              compiled-in questions (read-only)\n"
        "  import-fhir FILE URL\n"
        "              create the five question tables from the FHIR R4 Questionnaire in FILE\n"
        "              (JSON); items it cannot represent are listed and left out\n\n"
        "URL is sqlite:PATH, odbc:CONNECTION-STRING or a PostgreSQL URI or keyword string as\n"
        "psql takes them (postgresql://writer@db1,db2/questions?sslmode=verify-full,\n"
        "service=questions). Writes go to the primary server only.\n"
        "The PostgreSQL password comes from PGPASSWORD, ~/.pgpass or the service file, never\n"
        "from the URL. An ODBC password (PWD=, Password=) is refused as well, as every local\n"
        "user can read a program's arguments: name a DSN whose password is in odbc.ini.\n"
        "The --reader password comes from BRIVANE_READER_PASSWORD or standard input."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption replaceOption(
        QStringLiteral("replace"), QStringLiteral("init, import-fhir: replace question tables (and "
                                                  "the reader role) that already exist."));
    const QCommandLineOption readerOption(
        QStringLiteral("reader"),
        QStringLiteral("init, PostgreSQL only: create a login role that may only read the "
                       "question tables."),
        QStringLiteral("NAME"));
    const QCommandLineOption recoverOption(
        QStringLiteral("recover"),
        QStringLiteral("check, SQLite only: first open the file for writing, which rolls back an "
                       "unfinished write."));
    parser.addOption(replaceOption);
    parser.addOption(recoverOption);
    parser.addOption(readerOption);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("init, check, list, export-fhir or import-fhir"));
    parser.addPositionalArgument(QStringLiteral("URL"), QStringLiteral("the question database"));
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("export-fhir: the file to write; import-fhir: the file to read, before URL"),
        QStringLiteral("[FILE]"));

    // A parse failure, such as an unknown option or an option missing its value, is reported as a
    // usage error.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(printableText(parser.errorText()));
    // QCommandLineParser::showHelp and showVersion exit the process. The checks below therefore
    // run only when neither option was given.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usageError(
            QStringLiteral("no command given (init, check, list, export-fhir or import-fhir)."));
    // The command is the first positional argument. Only the five known names are accepted.
    const QString command = args.first();
    const bool importing = command == QStringLiteral("import-fhir");
    if (command != QStringLiteral("init") && command != QStringLiteral("check") &&
        command != QStringLiteral("list") && command != QStringLiteral("export-fhir") && !importing)
        return usageError(QStringLiteral("unknown command \"%1\".").arg(printableText(command)));
    // export-fhir and import-fhir take the command plus two arguments; the other commands take the
    // command plus one. For example, "list a.db b.db" has three arguments and gets "list takes
    // exactly one URL."
    if (command == QStringLiteral("export-fhir") && args.size() != 3)
        return usageError(QStringLiteral("export-fhir takes a URL (or \"bank\") and a file."));
    if (importing && args.size() != 3)
        return usageError(QStringLiteral("import-fhir takes a file and a URL."));
    if (command != QStringLiteral("export-fhir") && !importing && args.size() != 2)
        return usageError(QStringLiteral("%1 takes exactly one URL.").arg(command));
    // import-fhir rejects --reader with its own message before the general option check below.
    if (importing && parser.isSet(readerOption))
        return usageError(QStringLiteral("import-fhir takes no --reader; give it to init."));
    // --replace and --reader belong only to init and import-fhir. --reader has already been
    // refused for import-fhir above.
    if (command != QStringLiteral("init") && !importing &&
        (parser.isSet(replaceOption) || parser.isSet(readerOption)))
        return usageError(QStringLiteral("%1 takes no options.").arg(command));
    // --recover belongs only to check.
    if (parser.isSet(recoverOption) && command != QStringLiteral("check"))
        return usageError(QStringLiteral("--recover goes with check only."));
    // An unusable URL is bad usage, said before anything is opened.
    DatabaseKind kind = DatabaseKind::SQLite;
    // import-fhir takes FILE before URL, so its URL is the third argument. For every other command
    // the URL, or export-fhir's source, is the second.
    const QString url = importing ? args[2] : args[1];
    // "bank" is not a URL, so parsing is skipped and kind stays SQLite. Only export-fhir can get
    // here, and it has already been refused --reader and --recover.
    if (!(command == QStringLiteral("export-fhir") && url == QStringLiteral("bank"))) {
        try {
            // The URL is parsed only to learn its kind and to reject a bad one as a usage error.
            // Nothing is opened here.
            kind = parseDatabaseUrl(url).kind;
            refuseOdbcPasswordArgument(url, false);
        } catch (const InputError &e) {
            return usageError(e.message());
        }
    }
    // This test and the next need the kind from the parsed URL, so they follow the parsing step.
    if (parser.isSet(recoverOption) && kind != DatabaseKind::SQLite)
        return usageError(QStringLiteral("--recover works with SQLite files only (sqlite:PATH); a "
                                         "server rolls back unfinished writes itself."));
    if (parser.isSet(readerOption) && kind != DatabaseKind::PostgreSQL)
        return usageError(QStringLiteral("--reader works with PostgreSQL only (postgresql://… or a "
                                         "libpq keyword string)."));

    // The commands run in this order. Anything not matched above is check, the only command left.
    try {
        if (command == QStringLiteral("init"))
            return runInit(args[1], parser.isSet(replaceOption), parser.value(readerOption));
        if (command == QStringLiteral("list"))
            return runList(args[1]);
        if (command == QStringLiteral("export-fhir"))
            return runExportFhir(args[1], args[2]);
        if (importing)
            return runImportFhir(args[1], args[2], parser.isSet(replaceOption));
        return runCheck(args[1], parser.isSet(recoverOption));
    } catch (const BrivaneError &e) {
        err() << "brivane-db: " << e.message() << "\n";
        err().flush();
        return kExitFailure;
    }
}
