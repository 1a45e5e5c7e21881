#include "commandline.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Action = CommandLine::Action;

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void acceptedLines_data();
    void acceptedLines();
    void refusedLines_data();
    void refusedLines();
    void sectionChoices_data();
    void sectionChoices();
    void refusedSectionChoices_data();
    void refusedSectionChoices();
    void exportOptions_data();
    void exportOptions();
    void refusedExportOptions_data();
    void refusedExportOptions();
    void answerOptions_data();
    void answerOptions();
    void refusedAnswerOptions_data();
    void refusedAnswerOptions();
    void argumentsInMessagesShowControlCharactersEscaped_data();
    void argumentsInMessagesShowControlCharactersEscaped();
    void helpNamesRolesAndKeys();
    void helpSaysWhereAnOdbcPasswordGoes();
    void helpExplainsTheAnswerOptions();
    void questionnaireFiles_data();
    void questionnaireFiles();
    void serverOptions_data();
    void serverOptions();
};

using ChosenIds = QList<QPair<qint32, qint32>>;

void TestCommandLine::acceptedLines_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("roleByte");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("exportPath");
    QTest::addColumn<ExportFormat>("format");

    const QString none;
    QTest::addRow("no options: bank, default roles, window")
        << QStringList{} << Action::Run << 58 << none << none << ExportFormat::None;
    QTest::addRow("--help") << QStringList{"--help"} << Action::ShowHelp << 58 << none << none
                            << ExportFormat::None;
    QTest::addRow("-h") << QStringList{"-h"} << Action::ShowHelp << 58 << none << none
                        << ExportFormat::None;
    QTest::addRow("--version") << QStringList{"--version"} << Action::ShowVersion << 58 << none
                               << none << ExportFormat::None;
    QTest::addRow("help wins over a bad role list")
        << QStringList{"--roles", "9", "--help"} << Action::ShowHelp << 58 << none << none
        << ExportFormat::None;
    QTest::addRow("roles: medical alone")
        << QStringList{"--roles", "4"} << Action::Run << 16 << none << none << ExportFormat::None;
    QTest::addRow("roles: any order, spaces, = form")
        << QStringList{"--roles= 5, 1 ,3,4"} << Action::Run << 58 << none << none
        << ExportFormat::None;
    QTest::addRow("roles: all seven") << QStringList{"--roles", "0,1,2,3,4,5,6"} << Action::Run
                                      << 127 << none << none << ExportFormat::None;
    QTest::addRow("sqlite database") << QStringList{"--database", "sqlite:/tmp/q.db"} << Action::Run
                                     << 58 << "sqlite:/tmp/q.db" << none << ExportFormat::None;
    QTest::addRow("plain relative path")
        << QStringList{"--database", "questions.db"} << Action::Run << 58 << "sqlite:questions.db"
        << none << ExportFormat::None;
    QTest::addRow("plain absolute path")
        << QStringList{"--database", "/srv/q/questions.db"} << Action::Run << 58
        << "sqlite:/srv/q/questions.db" << none << ExportFormat::None;
    QTest::addRow("plain path with a colon")
        << QStringList{"--database", "clinic:2026.db"} << Action::Run << 58
        << "sqlite:clinic:2026.db" << none << ExportFormat::None;
    QTest::addRow("postgresql database")
        << QStringList{"--database=postgresql://reader@db.example:5433/questions"} << Action::Run
        << 58 << "postgresql://reader@db.example:5433/questions" << none << ExportFormat::None;
    QTest::addRow("postgresql URI with standby and TLS")
        << QStringList{"--database", "postgresql://reader@db1,db2/q?sslmode=verify-full"
                                     "&target_session_attrs=prefer-standby"}
        << Action::Run << 58
        << "postgresql://reader@db1,db2/q?sslmode=verify-full&target_session_attrs=prefer-standby"
        << none << ExportFormat::None;
    QTest::addRow("postgresql service")
        << QStringList{"--database", "service=questions"} << Action::Run << 58
        << "service=questions" << none << ExportFormat::None;
    QTest::addRow("export png") << QStringList{"--export", "out/section.png"} << Action::Run << 58
                                << none << "out/section.png" << ExportFormat::Png;
    QTest::addRow("export PDF, ending in capitals")
        << QStringList{"--export", "Section.PDF"} << Action::Run << 58 << none << "Section.PDF"
        << ExportFormat::Pdf;
    QTest::addRow("export json with roles and database")
        << QStringList{"--roles", "1", "--database", "sqlite:q.db", "--export", "s.json"}
        << Action::Run << 2 << "sqlite:q.db"
        << "s.json" << ExportFormat::Json;
    QTest::addRow("export FHIR questionnaire")
        << QStringList{"--export", "out/Section.FHIR.json"} << Action::Run << 58 << none
        << "out/Section.FHIR.json" << ExportFormat::Fhir;
    QTest::addRow("odbc data source without a password")
        << QStringList{"--database", "odbc:DSN=questions;UID=reader"} << Action::Run << 58
        << "odbc:DSN=questions;UID=reader" << none << ExportFormat::None;
}

void TestCommandLine::acceptedLines() {
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(int, roleByte);
    QFETCH(QString, database);
    QFETCH(QString, exportPath);
    QFETCH(ExportFormat, format);

    const CommandLine line = parseCommandLine(QStringList{"brivane"} + arguments);
    QCOMPARE(line.error, QString());
    QCOMPARE(line.action, action);
    QCOMPARE(int(line.options.roleSet.toByte()), roleByte);
    QCOMPARE(line.options.databaseUrl, database);
    QCOMPARE(line.options.exportPath, exportPath);
    QCOMPARE(line.options.exportFormat, format);
}

void TestCommandLine::refusedLines_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("errorPart");

    QTest::addRow("unknown option") << QStringList{"--colour"} << "colour";
    QTest::addRow("stray argument") << QStringList{"questions.db"} << "questions.db";
    QTest::addRow("roles without a value") << QStringList{"--roles"} << "roles";
    QTest::addRow("role 7 does not exist") << QStringList{"--roles", "1,7"} << "--roles";
    QTest::addRow("role list with a word") << QStringList{"--roles", "medical"} << "--roles";
    QTest::addRow("negative role") << QStringList{"--roles", "-1"} << "--roles";
    QTest::addRow("empty role list") << QStringList{"--roles", ""} << "--roles";
    QTest::addRow("roles twice") << QStringList{"--roles", "1", "--roles", "4"} << "once";
    QTest::addRow("database without a value") << QStringList{"--database"} << "database";
    QTest::addRow("database empty") << QStringList{"--database", " "} << "--database";
    QTest::addRow("database of an unknown kind")
        << QStringList{"--database", "ftp://host/q"} << "--database";
    QTest::addRow("postgresql URL with a password")
        << QStringList{"--database", "postgresql://reader:secret@host/q"} << "--database";
    QTest::addRow("postgresql password keyword")
        << QStringList{"--database", "host=db password=secret"} << "PGPASSWORD";
    QTest::addRow("postgresql URI with a password in the query")
        << QStringList{"--database", "postgresql://db/q?password=secret"} << "PGPASSWORD";
    QTest::addRow("postgresql text that libpq cannot parse")
        << QStringList{"--database", "postgresql://db/q?sslmod=require"}
        << "invalid URI query parameter";
    // Every local user can read a program's arguments: an ODBC password is refused there too.
    QTest::addRow("odbc PWD") << QStringList{"--database", "odbc:DSN=q;UID=r;PWD=secret"}
                              << "odbc.ini";
    QTest::addRow("odbc Password, braced, any case")
        << QStringList{"--database", "odbc:DRIVER={PostgreSQL};pAsSwOrD={secret;x}"}
        << "Open… (Ctrl+O), whose password field shows nothing of it";
    QTest::addRow("odbc pwd with spaces around the key")
        << QStringList{"--database", "odbc:DSN=q; pwd = secret", "--export", "s.json"}
        << "read by every user";
    QTest::addRow("export without a value") << QStringList{"--export"} << "export";
    QTest::addRow("export to an unknown file type")
        << QStringList{"--export", "section.txt"} << "section.txt";
    QTest::addRow("export to a name without ending")
        << QStringList{"--export", "section"} << ".png, .pdf or .json";
    QTest::addRow("export twice") << QStringList{"--export", "a.png", "--export", "b.pdf"}
                                  << "once";
}

void TestCommandLine::refusedLines() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, errorPart);

    const CommandLine line = parseCommandLine(QStringList{"brivane"} + arguments);
    QCOMPARE(line.action, Action::UsageError);
    QVERIFY2(line.error.contains(errorPart), qPrintable(line.error));
    // A password typed into a URL is never repeated back.
    QVERIFY2(!line.error.contains("secret"), qPrintable(line.error));
}

void TestCommandLine::sectionChoices_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<SectionChoice::Questions>("questions");
    QTest::addColumn<QList<qint32>>("ids");
    QTest::addColumn<QString>("title");

    using Questions = SectionChoice::Questions;
    QTest::addRow("no options: the default section")
        << QStringList{} << Questions::Default << QList<qint32>{} << QString();
    QTest::addRow("a list, in its order")
        << QStringList{"--questions", "10,18,20"} << Questions::Listed << QList<qint32>{10, 18, 20}
        << QString();
    QTest::addRow("the default ids named")
        << QStringList{"--questions=10, 11, 12, 17"} << Questions::Listed
        << QList<qint32>{10, 11, 12, 17} << QString();
    QTest::addRow("all") << QStringList{"--questions", "all"} << Questions::All << QList<qint32>{}
                         << QString();
    QTest::addRow("ALL, spaced") << QStringList{"--questions", " ALL "} << Questions::All
                                 << QList<qint32>{} << QString();
    QTest::addRow("a title alone") << QStringList{"--title", "Falls and faints"}
                                   << Questions::Default << QList<qint32>{} << "Falls and faints";
    // Each id counts once, where it first stands: a list of 40,000 repeats is one question.
    QTest::addRow("repeats counted once")
        << QStringList{"--questions", "18,10,18,12,10"} << Questions::Listed
        << QList<qint32>{18, 10, 12} << QString();
    QTest::addRow("one id repeated 40,000 times")
        << QStringList{"--questions", QStringList(40000, QStringLiteral("11")).join(',')}
        << Questions::Listed << QList<qint32>{11} << QString();
    QTest::addRow("a title with a list and other options")
        << QStringList{"--roles",           "4",        "--questions", "18",
                       "--title=Decisions", "--export", "s.json"}
        << Questions::Listed << QList<qint32>{18} << "Decisions";
}

void TestCommandLine::sectionChoices() {
    QFETCH(QStringList, arguments);
    QFETCH(SectionChoice::Questions, questions);
    QFETCH(QList<qint32>, ids);
    QFETCH(QString, title);

    const CommandLine line = parseCommandLine(QStringList{"brivane"} + arguments);
    QCOMPARE(line.error, QString());
    QCOMPARE(line.action, Action::Run);
    QCOMPARE(line.options.section.questions, questions);
    QCOMPARE(line.options.section.ids, ids);
    QCOMPARE(line.options.section.title, title);
}

void TestCommandLine::refusedSectionChoices_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("entry"); // what the message must quote

    QTest::addRow("not a number") << QStringList{"--questions", "10,x"} << "--questions"
                                  << "\"x\"";
    QTest::addRow("empty entry") << QStringList{"--questions", "10,,12"} << "--questions"
                                 << "position 2";
    QTest::addRow("empty list") << QStringList{"--questions", ""} << "--questions"
                                << "empty";
    QTest::addRow("outside 32 bits") << QStringList{"--questions", "4294967296"} << "--questions"
                                     << "\"4294967296\"";
    QTest::addRow("all among ids") << QStringList{"--questions", "10,all"} << "--questions"
                                   << "\"all\"";
    QTest::addRow("questions without a value") << QStringList{"--questions"} << "questions"
                                               << "questions";
    QTest::addRow("questions twice")
        << QStringList{"--questions", "10", "--questions", "11"} << "--questions"
        << "once";
    QTest::addRow("empty title") << QStringList{"--title", " "} << "--title"
                                 << "needs a text";
    QTest::addRow("title twice") << QStringList{"--title", "a", "--title", "b"} << "--title"
                                 << "once";
}

void TestCommandLine::refusedSectionChoices() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, option);
    QFETCH(QString, entry);

    const CommandLine line = parseCommandLine(QStringList{"brivane"} + arguments);
    QCOMPARE(line.action, Action::UsageError);
    QVERIFY2(line.error.contains(option), qPrintable(line.error));
    QVERIFY2(line.error.contains(entry), qPrintable(line.error));
}

void TestCommandLine::exportOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<bool>("archive");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("width");
    QTest::addRow("defaults") << QStringList{"--export", "s.pdf"} << int(QPageSize::A4) << false
                              << 0.0 << 0;
    QTest::addRow("Letter, archival")
        << QStringList{"--export", "s.pdf", "--page-size", "letter", "--pdf-archive"}
        << int(QPageSize::Letter) << true << 0.0 << 0;
    QTest::addRow("A4 named") << QStringList{"--export", "s.pdf", "--page-size=A4"}
                              << int(QPageSize::A4) << false << 0.0 << 0;
    QTest::addRow("scale 2, width 800")
        << QStringList{"--export", "s.png", "--scale", "2", "--width", "800"} << int(QPageSize::A4)
        << false << 2.0 << 800;
    QTest::addRow("scale 1.5, the least width")
        << QStringList{"--export", "s.png", "--scale", "1.5", "--width", "200"}
        << int(QPageSize::A4) << false << 1.5 << 200;
}

void TestCommandLine::exportOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(int, pageSize);
    QFETCH(bool, archive);
    QFETCH(double, scale);
    QFETCH(int, width);
    const CommandLine line = parseCommandLine(QStringList{"brivane"} + arguments);
    QCOMPARE(line.action, Action::Run);
    const ExportOptions &options = line.options.exportOptions;
    QCOMPARE(int(options.pageSize), pageSize);
    QCOMPARE(options.pdfArchive, archive);
    QCOMPARE(options.scale, scale);
    QCOMPARE(options.width, width);
}

void TestCommandLine::refusedExportOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::addRow("page size unknown")
        << QStringList{"--export", "s.pdf", "--page-size", "A3"} << "--page-size: 'A3'";
    QTest::addRow("page size for a PNG")
        << QStringList{"--export", "s.png", "--page-size", "A4"} << "--page-size applies to PDF";
    QTest::addRow("archive without an export")
        << QStringList{"--pdf-archive"} << "--pdf-archive applies to PDF";
    QTest::addRow("scale for a PDF")
        << QStringList{"--export", "s.pdf", "--scale", "2"} << "--scale applies to PNG";
    QTest::addRow("scale 5") << QStringList{"--export", "s.png", "--scale", "5"} << "--scale: '5'";
    QTest::addRow("scale 0.5") << QStringList{"--export", "s.png", "--scale", "0.5"}
                               << "--scale: '0.5'";
    QTest::addRow("scale not a number")
        << QStringList{"--export", "s.png", "--scale", "big"} << "--scale: 'big'";
    QTest::addRow("width for JSON")
        << QStringList{"--export", "s.json", "--width", "800"} << "--width applies to PNG";
    QTest::addRow("width too small")
        << QStringList{"--export", "s.png", "--width", "199"} << "--width: '199'";
    QTest::addRow("width too large")
        << QStringList{"--export", "s.png", "--width", "8001"} << "--width: '8001'";
    QTest::addRow("width not whole")
        << QStringList{"--export", "s.png", "--width", "80.5"} << "--width: '80.5'";
    QTest::addRow("scale twice") << QStringList{"--export", "s.png", "--scale", "2", "--scale", "3"}
                                 << "--scale may be";
}

void TestCommandLine::refusedExportOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const CommandLine line = parseCommandLine(QStringList{"brivane"} + arguments);
    QCOMPARE(line.action, Action::UsageError);
    QVERIFY2(line.error.contains(named), qPrintable(line.error));
}

void TestCommandLine::answerOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("answersPath");
    QTest::addColumn<ChosenIds>("chosen");
    QTest::addRow("answers for the window")
        << QStringList{"--answers", "visit.response.json"} << "visit.response.json" << ChosenIds{};
    QTest::addRow("answers into a filled PDF")
        << QStringList{"--answers", "v.response.json", "--export", "s.pdf"} << "v.response.json"
        << ChosenIds{};
    QTest::addRow("answers written again")
        << QStringList{"--answers=v.response.json", "--export", "w.response.json"}
        << "v.response.json" << ChosenIds{};
    QTest::addRow("choose two, in the order given")
        << QStringList{"--choose", "11=15,10=13", "--export", "r.response.json"} << QString()
        << ChosenIds{{11, 15}, {10, 13}};
    QTest::addRow("choose with spaces and signs")
        << QStringList{"--choose", " 10 = +13 , -4=0", "--export", "r.response.json"} << QString()
        << ChosenIds{{10, 13}, {-4, 0}};
    QTest::addRow("choose for the window")
        << QStringList{"--choose", "17=25"} << QString() << ChosenIds{{17, 25}};
}

void TestCommandLine::answerOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, answersPath);
    QFETCH(ChosenIds, chosen);
    const CommandLine line = parseCommandLine(QStringList{"brivane"} + arguments);
    QCOMPARE(line.error, QString());
    QCOMPARE(line.action, Action::Run);
    QCOMPARE(line.options.answersPath, answersPath);
    QCOMPARE(line.options.chosenAnswers, chosen);
}

void TestCommandLine::refusedAnswerOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    const QStringList response{"--export", "r.response.json"};
    QTest::addRow("choose empty") << QStringList{"--choose", " "} + response
                                  << "--choose: The list of answers is empty";
    QTest::addRow("choose an empty entry")
        << QStringList{"--choose", "10=13,,11=15"} + response << "empty entry at position 2";
    QTest::addRow("choose a word") << QStringList{"--choose", "10=13,eleven=15"} + response
                                   << "\"eleven=15\" is not a question id and an answer id";
    QTest::addRow("choose without an answer")
        << QStringList{"--choose", "10"} + response << "\"10\" is not a question id";
    QTest::addRow("choose with two =")
        << QStringList{"--choose", "10=13=14"} + response << "\"10=13=14\" is not a question id";
    QTest::addRow("choose a fraction")
        << QStringList{"--choose", "10=1.5"} + response << "\"10=1.5\" is not";
    QTest::addRow("choose an id past 32 bits")
        << QStringList{"--choose", "10=4294967296"} + response << "\"10=4294967296\" is not";
    QTest::addRow("choose a question twice")
        << QStringList{"--choose", "10=13,11=15,10=12"} + response
        << "Question 10 is given more than one answer";
    QTest::addRow("choose given twice")
        << QStringList{"--choose", "10=13", "--choose", "11=15"} + response << "--choose may be";
    QTest::addRow("answers given twice")
        << QStringList{"--answers", "a.json", "--answers", "b.json"} << "--answers may be";
    QTest::addRow("answers empty") << QStringList{"--answers", ""} << "--answers needs";
    QTest::addRow("answers and choose together")
        << QStringList{"--answers", "a.response.json", "--choose", "10=13"} + response
        << "--answers and --choose cannot be given together";
    QTest::addRow("a response export without answers")
        << response << "--export .response.json writes the answers";
}

void TestCommandLine::refusedAnswerOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const CommandLine line = parseCommandLine(QStringList{"brivane"} + arguments);
    QCOMPARE(line.action, Action::UsageError);
    QVERIFY2(line.error.contains(named), qPrintable(line.error));
}

// A name with a newline could otherwise print a line of its own ("brivane: ...") under the
// error; every argument a message quotes shows its control characters as escapes.
void TestCommandLine::argumentsInMessagesShowControlCharactersEscaped_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shown");
    const QString forged = QStringLiteral("x\nbrivane: exported");
    QTest::addRow("stray argument") << QStringList{forged} << "x\\nbrivane: exported";
    QTest::addRow("unknown option") << QStringList{"--a\nb"} << "a\\nb";
    QTest::addRow("export file of no known type")
        << QStringList{"--export", forged + ".txt"} << "x\\nbrivane: exported.txt";
    QTest::addRow("page size") << QStringList{"--export", "s.pdf", "--page-size", "A4\r\x1b[2J"}
                               << "A4\\r\\x1b[2J";
    QTest::addRow("question list") << QStringList{"--questions", "10,1\n2"} << "1\\n2";
    QTest::addRow("chosen answers") << QStringList{"--choose", "10=1\n2"} << "1\\n2";
}

void TestCommandLine::argumentsInMessagesShowControlCharactersEscaped() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, shown);
    const CommandLine line = parseCommandLine(QStringList{"brivane"} + arguments);
    QCOMPARE(line.action, Action::UsageError);
    QVERIFY2(line.error.contains(shown), qPrintable(line.error));
    for (QChar c : line.error)
        QVERIFY2(c.category() != QChar::Other_Control, qPrintable(line.error));
}

void TestCommandLine::helpNamesRolesAndKeys() {
    QCommandLineParser parser;
    addBrivaneOptions(parser);
    const QString help = parser.helpText().simplified();
    for (int n = 0; n < kRoleCount; ++n) {
        const QString role = QStringLiteral("%1 %2").arg(n).arg(roleName(static_cast<TQrole>(n)));
        QVERIFY2(help.contains(role), qPrintable(role));
    }
    for (const char *key : {"Ctrl+O", "F5", "Ctrl+E", "Ctrl+P", "Ctrl+F", "Ctrl+0", "Alt+R"})
        QVERIFY2(help.contains(QLatin1String(key)), key);
}

void TestCommandLine::helpSaysWhereAnOdbcPasswordGoes() {
    QCommandLineParser parser;
    addBrivaneOptions(parser);
    const QString help = parser.helpText().simplified();
    QVERIFY2(help.contains("An ODBC password (PWD=, Password=) is refused"), qPrintable(help));
    QVERIFY2(help.contains("odbc.ini"), qPrintable(help));
    QVERIFY2(help.contains(u"Open… (Ctrl+O), whose password field"_qs), qPrintable(help));
}

void TestCommandLine::helpExplainsTheAnswerOptions() {
    QCommandLineParser parser;
    addBrivaneOptions(parser);
    const QString help = parser.helpText().simplified();
    for (const char *part :
         {"--answers <FILE>", "FHIR QuestionnaireResponse in FILE", "--choose <LIST>",
          "10=13,11=15", "Not together with --answers", ".response.json the answers chosen"})
        QVERIFY2(help.contains(QLatin1String(part)), part);
}

// FILE stands for an existing questionnaire file, DIR for the folder it is in.
void TestCommandLine::questionnaireFiles_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("questionnaire"); // the path read; empty: a usage error
    QTest::addColumn<QString>("errorPart");

    QTest::newRow("a file as the argument") << QStringList{"FILE"} << "FILE" << QString();
    QTest::newRow("with options around it")
        << QStringList{"--roles", "4", "FILE", "--export", "s.png"} << "FILE" << QString();
    QTest::newRow("--questionnaire")
        << QStringList{"--questionnaire", "FILE"} << "FILE" << QString();
    QTest::newRow("--questionnaire, a name not ending in .json")
        << QStringList{"--questionnaire", "DIR/form.fhir"} << "DIR/form.fhir" << QString();
    QTest::newRow("a missing file") << QStringList{"DIR/missing.json"} << QString()
                                    << "'DIR/missing.json' is not an existing "
                                       "file";
    QTest::newRow("--questionnaire of a missing file")
        << QStringList{"--questionnaire", "DIR/missing.json"} << QString()
        << "--questionnaire: 'DIR/missing.json' is not an existing file";
    QTest::newRow("a folder") << QStringList{"--questionnaire", "DIR"} << QString()
                              << "is not an existing file";
    QTest::newRow("--questionnaire empty")
        << QStringList{"--questionnaire", ""} << QString() << "--questionnaire needs";
    QTest::newRow("a database and a questionnaire")
        << QStringList{"--database", "sqlite:q.db", "FILE"} << QString() << "--database";
    QTest::newRow("a database and --questionnaire")
        << QStringList{"--questionnaire", "FILE", "--database", "q.db"} << QString()
        << "cannot be read together";
    QTest::newRow("both ways at once")
        << QStringList{"--questionnaire", "FILE", "FILE"} << QString() << "not both";
    QTest::newRow("two files") << QStringList{"FILE", "FILE"} << QString()
                               << "give one questionnaire file";
    QTest::newRow("--questionnaire twice")
        << QStringList{"--questionnaire", "FILE", "--questionnaire", "FILE"} << QString() << "once";
    QTest::newRow("an argument that is no .json")
        << QStringList{"DIR/form.fhir"} << QString() << "ending in .json";
}

void TestCommandLine::questionnaireFiles() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, questionnaire);
    QFETCH(QString, errorPart);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("form.json"));
    for (const QString &name : {file, dir.filePath(QStringLiteral("form.fhir"))}) {
        QFile out(name);
        QVERIFY(out.open(QIODevice::WriteOnly));
    }
    const auto placed = [&](QString text) {
        return text.replace(QStringLiteral("FILE"), file)
            .replace(QStringLiteral("DIR"), dir.path());
    };
    for (QString &argument : arguments)
        argument = placed(argument);

    const CommandLine line = parseCommandLine(QStringList{"brivane"} + arguments);
    if (questionnaire.isEmpty()) {
        QCOMPARE(line.action, Action::UsageError);
        QVERIFY2(line.error.contains(placed(errorPart)), qPrintable(line.error));
        return;
    }
    QCOMPARE(line.action, Action::Run);
    QCOMPARE(line.options.questionnairePath, placed(questionnaire));
    QVERIFY(line.options.databaseUrl.isEmpty());
}

void TestCommandLine::serverOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("url");       // the questionnaire's address, when accepted
    QTest::addColumn<QString>("canonical"); // as parsed
    QTest::addColumn<QString>("sendBase");
    QTest::addColumn<QString>("errorPart"); // empty: accepted
    const QString q = QStringLiteral("https://fhir.example.org/r4/Questionnaire/pain-7");
    const QString base = QStringLiteral("https://fhir.example.org/r4");
    const QString none;
    QTest::addRow("a Questionnaire's url")
        << QStringList{"--questionnaire", q} << q << none << none << none;
    QTest::addRow("a version of it") << QStringList{"--questionnaire", q + "/_history/3"}
                                     << q + "/_history/3" << none << none << none;
    QTest::addRow("by canonical, with version")
        << QStringList{"--questionnaire", base, "--canonical", "https://c.example/q|2.0"} << base
        << "https://c.example/q|2.0" << none << none;
    QTest::addRow("plain http to this computer, with both files")
        << QStringList{"--questionnaire", "http://127.0.0.1:8080/fhir/Questionnaire/x",
                       "--ca-file",       "ca.pem",
                       "--token-file",    "token"}
        << "http://127.0.0.1:8080/fhir/Questionnaire/x" << none << none << none;
    // The window may send answers and open a server's questionnaire later.
    QTest::addRow("both files for the window")
        << QStringList{"--ca-file", "ca.pem", "--token-file", "t"} << none << none << none << none;
    QTest::addRow("send answers") << QStringList{"--answers", "r.response.json", "--send",
                                                 base + "/",  "--token-file",    "t"}
                                  << none << none << base << none;
    QTest::addRow("send chosen answers, kept in the export")
        << QStringList{"--choose", "10=13", "--send", base, "--export", "r.response.json"} << none
        << none << base << none;

    QTest::addRow("canonical without a base")
        << QStringList{"--canonical", "https://c.example/q"} << none << none << none
        << "--canonical finds a questionnaire on a FHIR server";
    QTest::addRow("canonical with a questionnaire file")
        << QStringList{"--questionnaire", QStringLiteral(BRIVANE_SOURCE_DIR "/CMakeLists.txt"),
                       "--canonical", "https://c.example/q"}
        << none << none << none << "--canonical finds a questionnaire";
    QTest::addRow("a canonical that is no URI")
        << QStringList{"--questionnaire", base, "--canonical", "no uri"} << none << none << none
        << "--canonical:";
    QTest::addRow("neither https nor http")
        << QStringList{"--questionnaire", "ftp://fhir.example.org/Questionnaire/1"} << none << none
        << none << "neither an https:// nor an http://";
    QTest::addRow("plain http to another computer")
        << QStringList{"--questionnaire", "http://fhir.example.org/r4/Questionnaire/1"} << none
        << none << none << "plain http goes only to this computer";
    QTest::addRow("a password in the address")
        << QStringList{"--questionnaire", "https://nurse:secret@fhir.example.org/Questionnaire/1"}
        << none << none << none << "a user name or password in the address is refused";
    QTest::addRow("a base without --canonical")
        << QStringList{"--questionnaire", base} << none << none << none << "names no Questionnaire";
    QTest::addRow("a server's questionnaire and a database")
        << QStringList{"--questionnaire", q, "--database", "q.db"} << none << none << none
        << "cannot be read together";
    QTest::addRow("ca-file with nothing network")
        << QStringList{"--ca-file", "ca.pem", "--export", "s.json"} << none << none << none
        << "--ca-file is for a FHIR server";
    QTest::addRow("token-file with an export of a questionnaire file")
        << QStringList{"--token-file",
                       "t",
                       "--questionnaire",
                       QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/"
                                                         "form-builder-questionnaire.json"),
                       "--export",
                       "s.json"}
        << none << none << none << "--token-file is for a FHIR server";
    QTest::addRow("send over plain http to another computer")
        << QStringList{"--answers", "r.response.json", "--send", "http://fhir.example.org/r4"}
        << none << none << none << "--send: plain http goes only to this computer";
    QTest::addRow("send without answers")
        << QStringList{"--send", base} << none << none << none << "--send sends answers";
    QTest::addRow("send chosen answers without a file for the id")
        << QStringList{"--choose", "10=13", "--send", base} << none << none << none
        << "--send with --choose needs --export FILE.response.json";
    QTest::addRow("send chosen answers with a picture")
        << QStringList{"--choose", "10=13", "--send", base, "--export", "s.png"} << none << none
        << none << "--send with --choose needs --export";
    QTest::addRow("send file answers and export them")
        << QStringList{"--answers", "r.response.json", "--send", base, "--export", "s.pdf"} << none
        << none << none << "--send writes the answers back to the --answers file";
}

// A server's address, its canonical and the files for the client; what needs a server without
// one is a usage error naming the option.
void TestCommandLine::serverOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, url);
    QFETCH(QString, canonical);
    QFETCH(QString, sendBase);
    QFETCH(QString, errorPart);
    const CommandLine line = parseCommandLine(QStringList{"brivane"} + arguments);
    if (!errorPart.isEmpty()) {
        QCOMPARE(line.action, Action::UsageError);
        QVERIFY2(line.error.contains(errorPart), qPrintable(line.error));
        QVERIFY2(!line.error.contains(QLatin1String("secret")), qPrintable(line.error));
        return;
    }
    QCOMPARE(line.action, Action::Run);
    QCOMPARE(line.options.questionnaireUrl.toString(), url);
    QCOMPARE(line.options.canonical.text(), canonical);
    QCOMPARE(line.options.sendBase.toString(), sendBase);
    QVERIFY(line.options.questionnairePath.isEmpty());
    QCOMPARE(line.options.caFile.isEmpty(), !arguments.contains(QLatin1String("--ca-file")));
    QCOMPARE(line.options.tokenFile.isEmpty(), !arguments.contains(QLatin1String("--token-file")));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
