// Runs the built program with --choose and --answers as a user would: the response it writes,
// read back, and the response files it refuses.
#include "questionbank.h"
#include "questionnaireresponse.h"
#include "testfiles.h"
#include "toolrun.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Runs the built program on the offscreen platform, so exports that draw, such as the PDF case
// below, work without a display; the rest of the caller's environment is kept.
ToolRun brivane(const QStringList &arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return runTool(QStringLiteral(BRIVANE_EXECUTABLE), arguments, env);
}

// The exit code fills %1 first, then output and error fill %2 and %3 in a single arg call, so a
// percent sign inside the program's output is not itself read as a placeholder.
QString describe(const ToolRun &run) {
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3")
        .arg(run.exitCode)
        .arg(run.out, run.err);
}

// Gives an empty array when the file cannot be opened, so a missing file compares unequal to any
// expected content instead of stopping the test here.
QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file that cannot be read, or whose JSON is not an object, gives an empty object; callers check
// isEmpty or compare it against what they expect.
QJsonObject readJson(const QString &path) {
    return QJsonDocument::fromJson(readBytes(path)).object();
}

// True only when the file opened, every byte was written and the flush succeeded; a short write
// counts as failure.
bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

QByteArray jsonBytes(const QJsonObject &object) {
    return QJsonDocument(object).toJson();
}

// The authored time is set anew on every export, so comparing a rewritten response with its input
// drops it from both sides.
QJsonObject withoutAuthored(QJsonObject response) {
    response.remove(QStringLiteral("authored"));
    return response;
}

// Builds one answer in the form the export writes it: a valueCoding carrying the answer's id as
// code and its text as display.
QJsonObject coding(const QString &code, const QString &display) {
    return QJsonObject{
        {QStringLiteral("valueCoding"),
         QJsonObject{{QStringLiteral("system"),
                      QStringLiteral("https://brivane.org/fhir/CodeSystem/answer-id")},
                     {QStringLiteral("code"), code},
                     {QStringLiteral("display"), display}}}};
}

// Pairs a linkId with an answer array and no question text, for the hand-made items of the refused
// cases.
QJsonObject item(const QString &linkId, const QJsonArray &answers) {
    return QJsonObject{{QStringLiteral("linkId"), linkId}, {QStringLiteral("answer"), answers}};
}

} // namespace

class TestAnswersExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void chosenAnswersAreWrittenInProgress();
    void aResponseReadBackIsWrittenAgainUnchanged_data();
    void aResponseReadBackIsWrittenAgainUnchanged();
    void responsesAreTheOwnersOnly_data();
    void responsesAreTheOwnersOnly();
    void answersToQuestionsNotShownAreNamedAndLeftOut();
    void hostileResponseFilesAreRefused_data();
    void hostileResponseFilesAreRefused();
    void unreadableAnswerFilesAreNamed_data();
    void unreadableAnswerFilesAreNamed();
    void choicesTheSectionDoesNotHaveAreRefused_data();
    void choicesTheSectionDoesNotHaveAreRefused();

private:
    QTemporaryDir m_dir;
    QString m_chosenPath; // --choose 10=13,11=15 written by the program
};

void TestAnswersExport::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Every later test reads this file, and so does hostileResponseFilesAreRefused_data; QtTest
    // runs initTestCase before any data function, so the file exists when they need it.
    m_chosenPath = m_dir.filePath(QStringLiteral("chosen.response.json"));
    // The same answers chosenAnswersAreWrittenInProgress gives in the other order, so the later
    // tests start from a response the program itself wrote.
    const ToolRun run = brivane({QStringLiteral("--choose"), QStringLiteral("10=13,11=15"),
                                 QStringLiteral("--export"), m_chosenPath});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
}

void TestAnswersExport::chosenAnswersAreWrittenInProgress() {
    // One second of slack: the parsed authored time may come out a little below the moment taken
    // here and must still count as after it.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QString path = m_dir.filePath(QStringLiteral("new.response.json"));
    // Out of section order and with a space after the comma, to show that both are accepted.
    const ToolRun run = brivane({QStringLiteral("--choose"), QStringLiteral("11=15, 10=13"),
                                 QStringLiteral("--export"), path});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // A line carrying the program's name on stderr is a warning or an error; a clean choice must
    // produce none.
    QVERIFY2(!run.err.contains(u"brivane:"_qs), qPrintable(run.err));
    const QJsonObject response = readJson(path);
    QCOMPARE(response.value("resourceType").toString(), u"QuestionnaireResponse"_qs);
    QCOMPARE(response.value("status").toString(), u"in-progress"_qs);
    QCOMPARE(response.value("questionnaire").toString(),
             QuestionBank::instance().questionnaireCanonical().text());
    // In the section's order, whatever the order given; the codings of the section's answers.
    const QJsonArray expected{
        QJsonObject{{"linkId", "10"},
                    {"text", "What was the duration of the attack?"},
                    {"answer", QJsonArray{coding("13", "10-30 min")}}},
        QJsonObject{{"linkId", "11"},
                    {"text", "What was the level of motor control during the attack?"},
                    {"answer", QJsonArray{coding("15", "Fall (loss of postural control)")}}}};
    QCOMPARE(response.value("item").toArray(), expected);
    // Now, with its offset from UTC written out ("Z" or "+hh:mm").
    const QString authored = response.value("authored").toString();
    // Matches the time part and requires an explicit offset at its end; a local time written
    // without one fails here.
    QVERIFY2(QRegularExpression(QStringLiteral("T[0-9:.]+(Z|[+-][0-9]{2}:[0-9]{2})$"))
                 .match(authored)
                 .hasMatch(),
             qPrintable(authored));
    // A string that does not parse gives an invalid QDateTime, which then fails the range check
    // below.
    const QDateTime written = QDateTime::fromString(authored, Qt::ISODateWithMs);
    QVERIFY2(written >= before && written <= QDateTime::currentDateTime(), qPrintable(authored));
}

void TestAnswersExport::aResponseReadBackIsWrittenAgainUnchanged_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("author");
    // An empty string leaves that field as the program wrote it.
    QTest::addRow("as written: in progress") << QString() << QString() << QString();
    QTest::addRow("completed, about someone, by someone") << "completed"
                                                          << "MRN-0042"
                                                          << "Dr. Vale";
    QTest::addRow("amended, with an author only") << "amended" << QString() << "Nurse Ilse";
}

// What the program reads it writes again: status, subject and author from the file, only the
// time it was written is new.
void TestAnswersExport::aResponseReadBackIsWrittenAgainUnchanged() {
    QFETCH(QString, status);
    QFETCH(QString, subject);
    QFETCH(QString, author);
    // Starts from the response written in initTestCase and adds or replaces the fields the reader
    // must carry through.
    QJsonObject given = readJson(m_chosenPath);
    QVERIFY(!given.isEmpty());
    if (!status.isEmpty())
        given.insert("status", status);
    if (!subject.isEmpty())
        given.insert("subject", QJsonObject{{"identifier", QJsonObject{{"value", subject}}}});
    if (!author.isEmpty())
        given.insert("author", QJsonObject{{"display", author}});
    const QString in = m_dir.filePath(QStringLiteral("given.response.json"));
    const QString out = m_dir.filePath(QStringLiteral("again.response.json"));
    QVERIFY(writeBytes(in, jsonBytes(given)));
    const ToolRun run = brivane({QStringLiteral("--answers"), in, QStringLiteral("--export"), out});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const QJsonObject again = readJson(out);
    // Everything but authored must come back identical, including fields the program never sets
    // itself.
    QCOMPARE(withoutAuthored(again), withoutAuthored(given));
    // Authored is only checked to be present, since it is the one field written fresh.
    QVERIFY(again.value("authored").isString());
}

void TestAnswersExport::responsesAreTheOwnersOnly_data() {
    QTest::addColumn<bool>("replacing");
    QTest::addRow("a new file") << false;
    QTest::addRow("over a file readable by all") << true;
}

void TestAnswersExport::responsesAreTheOwnersOnly() {
    QFETCH(bool, replacing);
    // The program's first export already has owner-only permissions.
    QCOMPARE(fileMode(m_chosenPath), mode_t(0600));
    const QString out =
        m_dir.filePath(QStringLiteral("owner-%1.response.json").arg(replacing ? "old" : "new"));
    // So that the row for a new file starts with no file at that name.
    QFile::remove(out);
    if (replacing) {
        QVERIFY(writeBytes(out, "old"));
        // Makes the old file readable by all, so the mode check below shows that the export does
        // not keep the permissions of the file it replaces.
        QVERIFY(::chmod(QFile::encodeName(out).constData(), 0644) == 0);
        QCOMPARE(fileMode(out), mode_t(0644));
    }
    const ToolRun run =
        brivane({QStringLiteral("--answers"), m_chosenPath, QStringLiteral("--export"), out});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(fileMode(out), mode_t(0600));
    // Nothing of the old file remains: the output equals the input apart from authored.
    QCOMPARE(withoutAuthored(readJson(out)), withoutAuthored(readJson(m_chosenPath)));
}

void TestAnswersExport::answersToQuestionsNotShownAreNamedAndLeftOut() {
    const QString out = m_dir.filePath(QStringLiteral("only-10.response.json"));
    const ToolRun run =
        brivane({QStringLiteral("--questions"), QStringLiteral("10,12"),
                 QStringLiteral("--answers"), m_chosenPath, QStringLiteral("--export"), out});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // The dropped answer is reported as a warning while the run still succeeds.
    QVERIFY2(run.err.contains(u"brivane: warning: The answer to question \"11\""_qs),
             qPrintable(run.err));
    QVERIFY2(!run.err.contains(u"question \"10\""_qs), qPrintable(run.err));
    const QJsonArray items = readJson(out).value("item").toArray();
    // Only question 10 is both shown and answered, so one item remains.
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.at(0).toObject().value("linkId").toString(), u"10"_qs);
}

void TestAnswersExport::hostileResponseFilesAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("named");

    const QJsonObject written = readJson(m_chosenPath);
    QVERIFY(!written.isEmpty());
    // Each row changes a single field of the valid response, so the refusal can only come from
    // that field.
    const auto changed = [&written](const QString &key, const QJsonValue &value) {
        QJsonObject response = written;
        response.insert(key, value);
        return jsonBytes(response);
    };
    // The first item is question 10's, because the export writes items in section order.
    const QJsonObject ten = written.value("item").toArray().at(0).toObject();

    QByteArray huge = jsonBytes(written);
    // Spaces after the opening brace keep the JSON valid, so only the size can cause the refusal;
    // the file exceeds the limit by the length of the response itself.
    huge.insert(1, QByteArray(ResponseFile::kMaxBytes, ' '));
    QTest::addRow("over 8 MiB") << huge << "more than the 8388608 bytes a response may have";
    // Cut off after the first member, so it does not parse.
    QTest::addRow("not JSON") << QByteArray("{\"resourceType\": \"QuestionnaireResponse\",")
                              << "it is not JSON";
    QTest::addRow("a questionnaire, not a response")
        << changed("resourceType", "Questionnaire")
        << "it is a \"Questionnaire\", not a QuestionnaireResponse";
    QTest::addRow("a linkId twice")
        << changed("item", QJsonArray{ten, ten}) << "the linkId \"10\" stands twice";
    // Two codings for one single-choice question, each on its own a valid option.
    QTest::addRow("two answers to a single-choice question")
        << changed("item", QJsonArray{item("10", QJsonArray{coding("12", "> 5 min"),
                                                            coding("13", "10-30 min")})})
        << "gives question \"10\" 2 answers";
    // Code 15 is an answer of question 11 (chosen as 11=15 in initTestCase), so question 10 does
    // not have it.
    QTest::addRow("a coding not among the options")
        << changed("item", QJsonArray{item("10", QJsonArray{coding("15", "Fall")})})
        << "answers question \"10\" with the code \"15\"";
    QTest::addRow("a canonical that does not parse")
        << changed("questionnaire", "tloc history|") << "The canonical \"tloc history|\"";
    QTest::addRow("another questionnaire")
        << changed("questionnaire", "https://example.org/Questionnaire/phq-9|2")
        << "answers the questionnaire \"https://example.org/Questionnaire/phq-9|2\", not "
           "\"https://brivane.org/fhir/Questionnaire/tloc-history";
}

// Nothing is written and the file given stays as it was.
void TestAnswersExport::hostileResponseFilesAreRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, named);
    const QString in = m_dir.filePath(QStringLiteral("hostile.response.json"));
    // The file's bytes are kept in the row so that the program's leaving them untouched can be
    // checked after each run.
    QVERIFY(writeBytes(in, bytes));
    // An hour back, so that a rewrite within the same second still shows.
    const QDateTime modified = QDateTime::currentDateTime().addSecs(-3600);
    {
        QFile file(in);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The time is set through an open handle; the block closes the file before the program
        // runs.
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    // A response export and a PDF export must both refuse the same input before writing anything.
    for (const QString &suffix : {u".response.json"_qs, u".pdf"_qs}) {
        const QString out = m_dir.filePath(QStringLiteral("refused") + suffix);
        const ToolRun run =
            brivane({QStringLiteral("--answers"), in, QStringLiteral("--export"), out});
        QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
        // Only the start of stderr goes into the failure message, which keeps it readable when the
        // error text is long.
        QVERIFY2(run.err.contains(named), qPrintable(run.err.left(600)));
        QVERIFY2(!QFileInfo::exists(out), qPrintable(out));
        // The unchanged bytes and modification time show the program neither rewrote nor touched
        // the input.
        QCOMPARE(readBytes(in), bytes);
        QCOMPARE(QFileInfo(in).lastModified(), modified);
    }
}

void TestAnswersExport::unreadableAnswerFilesAreNamed_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("named");
    QTest::addRow("no such file") << "missing.response.json"
                                  << "missing.response.json: No such file or directory";
    // "." is the test folder itself.
    QTest::addRow("a folder") << "."
                              << "is a directory";
    QTest::addRow("an empty file") << "empty.response.json"
                                   << "it is not JSON";
}

void TestAnswersExport::unreadableAnswerFilesAreNamed() {
    QFETCH(QString, name);
    QFETCH(QString, named);
    // Written for every row so the empty-file row finds its file; the other rows ignore it.
    QVERIFY(writeBytes(m_dir.filePath(QStringLiteral("empty.response.json")), {}));
    const QString in = m_dir.filePath(name);
    const QString out = m_dir.filePath(QStringLiteral("unread.response.json"));
    const ToolRun run = brivane({QStringLiteral("--answers"), in, QStringLiteral("--export"), out});
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(named), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(out));
}

void TestAnswersExport::choicesTheSectionDoesNotHaveAreRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    // 99 is not a question of the bank, yet the message is the same as for a bank question the
    // section leaves out.
    QTest::addRow("a question the bank does not have")
        << QStringList{"--choose", "10=13,99=13"}
        << "Cannot choose answer 13 of question 99: the section does not show question 99";
    QTest::addRow("a question of the bank the section does not show")
        << QStringList{"--questions", "10,11", "--choose", "17=25"}
        << "Cannot choose answer 25 of question 17: the section does not show question 17";
    QTest::addRow("another question's answer")
        << QStringList{"--choose", "10=15"}
        << "Cannot choose answer 15 of question 10: question 10 has no answer 15";
}

void TestAnswersExport::choicesTheSectionDoesNotHaveAreRefused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const QString out = m_dir.filePath(QStringLiteral("refused.response.json"));
    const ToolRun run = brivane(arguments + QStringList{QStringLiteral("--export"), out});
    // A refused choice exits with 1, and the export file must not appear.
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(named), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(out));
}

QTEST_GUILESS_MAIN(TestAnswersExport)
#include "tst_answersexport.moc"
