// Runs the built program on a FHIR questionnaire file as a user would, beside a database that
// brivane-db import-fhir made of the same file: every export is the same but for the line naming
// the source, and what the import refuses the program refuses with the same words.
#include "testfiles.h"
#include "toolrun.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The exports and databases of all cases share one temporary directory, filled once in
// initTestCase.
class TestQuestionnaireFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void exportsAsFromTheImportedDatabase_data();
    void exportsAsFromTheImportedDatabase();
    void refusedAsTheImportRefuses_data();
    void refusedAsTheImportRefuses();

private:
    // Holds the questionnaire copy, the bank's export, a SQLite database imported from each, and
    // the exports each case writes over by name.
    QTemporaryDir m_dir;
};

namespace {

// Both programs are the built executables whose paths are fixed at compile time.
ToolRun brivane(const QStringList &arguments) {
    return runTool(QStringLiteral(BRIVANE_EXECUTABLE), arguments);
}

ToolRun brivaneDb(const QStringList &arguments) {
    return runTool(QStringLiteral(BRIVANE_DB_EXECUTABLE), arguments);
}

// Gathers the exit code and both output streams into the message shown when a run's check fails.
QString describe(const ToolRun &run) {
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3")
        .arg(run.exitCode)
        .arg(run.out, run.err);
}

// The text of an export, as lines; a PDF's as pdftotext reads it.
QStringList linesOf(const QString &path) {
    // Text exports are split as UTF-8; a PDF is read by pdftotext, whose "-" argument sends the
    // text to standard output, so both kinds compare line by line.
    if (!path.endsWith(QLatin1String(".pdf")))
        return QString::fromUtf8(fileContents(path)).split(QLatin1Char('\n'));
    const ToolRun text = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    return text.out.split(QLatin1Char('\n'));
}

} // namespace

// Two questionnaire files are made: the test questionnaire copied in, and the bank as brivane-db
// exports it; each is then imported into a database beside it, so every file has a database made
// from the same content.
void TestQuestionnaireFile::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::copy(
        QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/form-builder-questionnaire.json"),
        m_dir.filePath(QStringLiteral("form-builder.json"))));
    const ToolRun exported = brivaneDb({QStringLiteral("export-fhir"), QStringLiteral("bank"),
                                        m_dir.filePath(QStringLiteral("bank.fhir.json"))});
    QVERIFY2(exported.exitCode == 0, qPrintable(describe(exported)));
    for (const QString &name :
         {QStringLiteral("form-builder.json"), QStringLiteral("bank.fhir.json")}) {
        // For example form-builder.json is imported into sqlite: followed by the directory path
        // and form-builder.json.db, the database a case later names with --database.
        const ToolRun imported =
            brivaneDb({QStringLiteral("import-fhir"), m_dir.filePath(name),
                       QStringLiteral("sqlite:") + m_dir.filePath(name + QStringLiteral(".db"))});
        QVERIFY2(imported.exitCode == 0, qPrintable(describe(imported)));
    }
}

// Two files, three role sets and five formats give 30 rows; each file's choose pairs are passed
// only for the response export.
void TestQuestionnaireFile::exportsAsFromTheImportedDatabase_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("roles");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("choose");     // the answers of a response
    QTest::addColumn<QString>("sourceLine"); // the lines that may differ; empty: none

    const struct {
        const char *file;
        const char *choose;
    } files[] = {{"form-builder.json", "2=1,5=4"}, {"bank.fhir.json", "10=13,11=15"}};
    // Each pattern names the lines a format may differ on: the source field of the JSON exports,
    // the authored time of a response, and in the PDF lines naming the questionnaire file or the
    // sqlite database or starting with printed; the PNG's empty pattern means byte-for-byte equal.
    const struct {
        const char *suffix;
        const char *sourceLine;
    } formats[] = {{".json", "^    \"Source\": "},
                   {".fhir.json", "^        \"source\": "},
                   {".response.json", "^    \"authored\": "},
                   {".png", ""},
                   {".pdf", "^(FHIR questionnaire /|sqlite:/|printed )"}};
    for (const auto &file : files)
        for (const char *roles : {"1,3,4,5", "4", "0,1,2,3,4,5,6"})
            for (const auto &format : formats)
                QTest::addRow("%s, roles %s, %s", file.file, roles, format.suffix)
                    << QString::fromLatin1(file.file) << QString::fromLatin1(roles)
                    << QString::fromLatin1(format.suffix) << QString::fromLatin1(file.choose)
                    << QString::fromLatin1(format.sourceLine);
}

void TestQuestionnaireFile::exportsAsFromTheImportedDatabase() {
    QFETCH(QString, file);
    QFETCH(QString, roles);
    QFETCH(QString, suffix);
    QFETCH(QString, choose);
    QFETCH(QString, sourceLine);
    const QString path = m_dir.filePath(file);
    // Both runs share the question and role arguments, so only the source differs between them.
    QStringList common{QStringLiteral("--questions"), QStringLiteral("all"),
                       QStringLiteral("--roles"), roles};
    if (suffix == QLatin1String(".response.json"))
        common << QStringLiteral("--choose") << choose;
    const QString fromDatabase = m_dir.filePath(QStringLiteral("database") + suffix);
    const QString fromFile = m_dir.filePath(QStringLiteral("file") + suffix);
    // First comes the export made from the imported database.
    ToolRun run =
        brivane(common + QStringList{QStringLiteral("--database"),
                                     QStringLiteral("sqlite:") + path + QStringLiteral(".db"),
                                     QStringLiteral("--export"), fromDatabase});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // The file as the argument, or named by --questionnaire.
    const QStringList source = roles == QLatin1String("4")
                                   ? QStringList{path}
                                   : QStringList{QStringLiteral("--questionnaire"), path};
    run = brivane(source + common + QStringList{QStringLiteral("--export"), fromFile});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // What is left out is reported as the import reports it.
    if (file == QLatin1String("form-builder.json"))
        QVERIFY2(run.err.contains(u"brivane: 3 items of the questionnaire are not shown as they "
                                  u"stand:\n  - Item \"about.details\" was left out"_qs),
                 qPrintable(run.err));
    else
        QVERIFY2(!run.err.contains(u"not shown"_qs), qPrintable(run.err));

    if (sourceLine.isEmpty()) {
        // The non-empty check keeps two empty outputs from passing as equal.
        QVERIFY(!fileContents(fromFile).isEmpty());
        QVERIFY(fileContents(fromFile) == fileContents(fromDatabase));
        return;
    }
    QStringList fileLines = linesOf(fromFile);
    QStringList databaseLines = linesOf(fromDatabase);
    // More than five lines keeps an almost empty export from passing, and the counts must match
    // because lines are paired by index.
    QVERIFY(fileLines.size() > 5);
    QCOMPARE(fileLines.size(), databaseLines.size());
    const QRegularExpression differs(sourceLine);
    // Both lines of each differing pair must match the pattern, so the only difference allowed is
    // the format's source line.
    for (qsizetype i = 0; i < fileLines.size(); ++i) {
        if (fileLines[i] != databaseLines[i])
            QVERIFY2(differs.match(fileLines[i]).hasMatch() &&
                         differs.match(databaseLines[i]).hasMatch(),
                     qPrintable(fileLines[i] + QStringLiteral("\n") + databaseLines[i]));
    }
    // The section export made from a file names its source as questionnaire.
    if (suffix == QLatin1String(".json"))
        QVERIFY(fileLines.contains(QStringLiteral("    \"Source\": \"questionnaire\",")));
    // The response made from the test questionnaire names it by its canonical URL, with the
    // version after a bar.
    if (suffix == QLatin1String(".response.json") && file == QLatin1String("form-builder.json"))
        QVERIFY(fileLines.contains(
            QStringLiteral("    \"questionnaire\": "
                           "\"http://example.org/fhir/Questionnaire/attack-follow-up|3\",")));
}

// Four inputs both programs must refuse: text that is not JSON, a FHIR resource of another type, a
// valid questionnaire pushed over the size limit, and markup that would load an image.
void TestQuestionnaireFile::refusedAsTheImportRefuses_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("messagePart");

    const QByteArray small(
        R"({"resourceType": "Questionnaire", "item": [{"linkId": "a", "type": "boolean"}]})");
    QTest::newRow("not JSON") << QByteArray("{\"resourceType\": ") << u"it is not JSON"_qs;
    QTest::newRow("a Patient") << QByteArray(R"({"resourceType": "Patient"})")
                               << u"not a Questionnaire"_qs;
    // 8 * 1024 * 1024 is 8388608; padding the small questionnaire with that many spaces keeps it
    // valid JSON but puts it over the limit by the small questionnaire's own length.
    QTest::newRow("larger than the limit")
        << small + QByteArray(8 * 1024 * 1024, ' ') << u"more than the 8388608 bytes"_qs;
    QTest::newRow("markup loading an image")
        << QByteArray(
               R"({"resourceType": "Questionnaire", "item": [{"linkId": "a", "type": "display",
               "_text": {"extension": [{"url": "http://hl7.org/fhir/StructureDefinition/rendering-xhtml",
               "valueString": "<img src='http://127.0.0.1:9/x.png'>"}]}}]})")
        << u"would load something"_qs;
}

// Refused with brivane-db's words, and nothing is written.
void TestQuestionnaireFile::refusedAsTheImportRefuses() {
    QFETCH(QByteArray, content);
    QFETCH(QString, messagePart);
    const QString path = m_dir.filePath(QStringLiteral("hostile.json"));
    {
        // The enclosing block closes the file before either program reads it.
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(content), content.size());
    }
    const QString json = m_dir.filePath(QStringLiteral("hostile-section.json"));
    // Removing an export left by an earlier row lets the exists check speak for this run alone.
    QFile::remove(json);
    const ToolRun shown =
        brivane({QStringLiteral("--questionnaire"), path, QStringLiteral("--export"), json});
    // brivane must exit with 1 and write no export; the import only has to exit nonzero.
    QCOMPARE(shown.exitCode, 1);
    QVERIFY(!QFile::exists(json));
    const ToolRun imported =
        brivaneDb({QStringLiteral("import-fhir"), path,
                   QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("hostile.db"))});
    QVERIFY(imported.exitCode != 0);
    QVERIFY2(shown.err.contains(messagePart), qPrintable(shown.err));
    // The first line each program writes of its own (the platform may warn before).
    const auto message = [](const QString &err, const QString &program) {
        // Returns the text after "program: " on the first line with that prefix; a "brivane-db: "
        // line does not start with "brivane: ", so each program's message is found in its own
        // output, and a line "brivane-db: it is not JSON" would give "it is not JSON".
        for (const QString &line : err.split(QLatin1Char('\n')))
            if (line.startsWith(program + QStringLiteral(": ")))
                return line.mid(program.size() + 2);
        return QString();
    };
    const QString importMessage = message(imported.err, QStringLiteral("brivane-db"));
    QVERIFY2(!importMessage.isEmpty(), qPrintable(imported.err));
    // The two messages must match word for word once the program names are taken off.
    QCOMPARE(message(shown.err, QStringLiteral("brivane")), importMessage);
}

QTEST_GUILESS_MAIN(TestQuestionnaireFile)
#include "tst_questionnairefile.moc"
