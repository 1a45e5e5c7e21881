/*
 * Checks that a questionnaire source reading a FHIR Questionnaire JSON file behaves exactly like a
 * DatabaseSource over an SQLite database that the import-fhir command built from the same file,
 * and that it refuses the same inputs. initTestCase writes three fixture files into one temporary
 * directory that every test shares. Each row of answersAsTheImportedDatabase imports its file once
 * into a sibling .db file, then compares sections, comments and lookups from both sources. The
 * other two tests cover refusal messages for hostile JSON and reading a file from disk, including
 * both sides of the size limit.
 */
#include "databaseconnection.h"
#include "databasesource.h"
#include "errors.h"
#include "fhirimport.h"
#include "fhirquestionnaire.h"
#include "fhirquestionnairesource.h"
#include "hostilequestionnaires.h"
#include "questionbank.h"
#include "sectionchoice.h"
#include "sectiondata.h"
#include "toolrun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFhirQuestionnaireSource : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void answersAsTheImportedDatabase_data();
    void answersAsTheImportedDatabase();
    void refusesWhatTheImportRefuses_data();
    void refusesWhatTheImportRefuses();
    void readsAFile_data();
    void readsAFile();

private:
    // Holds the fixtures and the imported .db files for the whole run; later rows reuse databases
    // that earlier rows imported, so it must outlive every test function.
    QTemporaryDir m_dir;
};

namespace {

using FhirFixture::questionnaire;

// Aborts the whole binary with qFatal instead of failing one row, because a fixture that cannot be
// read leaves nothing to compare.
QByteArray readAll(const QString &path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return in.readAll();
}

// A short write also counts as failure: write must return exactly bytes.size(), so a truncated
// fixture is never compared.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Builds the JSON fragment that tags an item with a reader role; for role 4 it gives an extension
// whose url is FhirFixture::ours("reader-role") and whose valueCoding code is "4".
QString roleExtension(int role) {
    return QStringLiteral(R"("extension": [{"url": "%1", "valueCoding": {"code": "%2"}}])")
        .arg(FhirFixture::ours("reader-role"))
        .arg(role);
}

// Several comments of one role on a question and on its answers, in two roles, and conditions:
// what the joining and the ordering by role must keep in the file's order.
QByteArray manyCommentsQuestionnaire() {
    // The three-argument arg fills %1 with the item-control extension coded help, %2 with role 4
    // and %3 with role 5. So h1 and h2 carry the help control, m1, m2 and k4 role 4, and k5 role
    // 5, while w and v add exists and != conditions under enableBehavior all.
    return questionnaire(
        QStringLiteral(R"(
        {"linkId": "g", "type": "group", "text": "About the fall", "item": [
          {"linkId": "q", "type": "choice", "text": "Did it happen before?",
           "answerOption": [{"valueCoding": {"code": "y", "display": "Yes"}},
                            {"valueCoding": {"code": "n", "display": "No"}},
                            {"valueCoding": {"code": "u", "display": "Unsure"}}],
           "item": [
             {"linkId": "h1", "type": "display", "text": "first help", %1},
             {"linkId": "h2", "type": "display", "text": "second help", %1},
             {"linkId": "k1", "type": "display", "text": "on no",
              "enableWhen": [{"question": "q", "operator": "=", "answerCoding": {"code": "n"}}]},
             {"linkId": "k2", "type": "display", "text": "on yes",
              "enableWhen": [{"question": "q", "operator": "=", "answerCoding": {"code": "y"}}]},
             {"linkId": "k3", "type": "display", "text": "on no again",
              "enableWhen": [{"question": "q", "operator": "=", "answerCoding": {"code": "n"}}]},
             {"linkId": "m1", "type": "display", "text": "medical", %2},
             {"linkId": "m2", "type": "display", "text": "medical two", %2},
             {"linkId": "k4", "type": "display", "text": "on no, medical", %2,
              "enableWhen": [{"question": "q", "operator": "=", "answerCoding": {"code": "n"}}]},
             {"linkId": "k5", "type": "display", "text": "on unsure, diagnostic", %3,
              "enableWhen": [{"question": "q", "operator": "=", "answerCoding": {"code": "u"}}]}]},
          {"linkId": "w", "type": "boolean", "text": "Was it witnessed?",
           "enableWhen": [{"question": "q", "operator": "exists", "answerBoolean": true}]},
          {"linkId": "v", "type": "string", "text": "Who saw it?", "enableBehavior": "all",
           "enableWhen": [{"question": "q", "operator": "!=", "answerCoding": {"code": "u"}},
                          {"question": "q", "operator": "exists", "answerBoolean": true}]}]})")
            .arg(
                QString::fromLatin1(
                    R"("extension": [{"url": "http://hl7.org/fhir/StructureDefinition/questionnaire-itemControl",
                "valueCodeableConcept": {"coding": [{"system": "http://hl7.org/fhir/questionnaire-item-control",
                "code": "help"}]}}])"),
                roleExtension(4), roleExtension(5)));
}

// Sets sourceKind to Bank and clears sourceLocation, so two sections compare by content alone even
// though the file source and the database source report different kinds and locations.
SectionData withoutSource(SectionData section) {
    section.sourceKind = QuestionSource::Kind::Bank;
    section.sourceLocation.clear();
    return section;
}

} // namespace

void TestFhirQuestionnaireSource::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The bank's own questionnaire, with the comments of every role.
    QuestionBank &bank = QuestionBank::instance();
    // Covers every role from 0 to kRoleCount - 1, so the exported file carries every role's
    // comments and each role set tested later can find its comments there.
    TQroleSet everyRole;
    for (int role = 0; role < kRoleCount; ++role)
        everyRole.insert(static_cast<TQrole>(role));
    // Exports the bank's distinct questions with all those roles and writes the result as FHIR
    // JSON beside the other fixtures.
    writeFile(m_dir.filePath(QStringLiteral("bank.fhir.json")),
              fhirQuestionnaireJson(loadFhirExport(bank, QStringLiteral("Bank"),
                                                   bank.distinctQuestionIds(), everyRole)));
    writeFile(m_dir.filePath(QStringLiteral("comments.json")), manyCommentsQuestionnaire());
    QFile::copy(QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/form-builder-questionnaire.json"),
                m_dir.filePath(QStringLiteral("form-builder.json")));
}

void TestFhirQuestionnaireSource::answersAsTheImportedDatabase_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("roles");
    QTest::addColumn<QString>("questions"); // empty: all of them

    const QStringList files{QStringLiteral("form-builder.json"), QStringLiteral("bank.fhir.json"),
                            QStringLiteral("comments.json")};
    const QStringList roleSets{QStringLiteral("1,3,4,5"), QStringLiteral("4"),
                               QStringLiteral("0,1,2,3,4,5,6"), QStringLiteral("2,6")};
    // Each of the three fixtures meets each of the four role sets, giving twelve rows whose empty
    // questions column selects all questions.
    for (const QString &file : files)
        for (const QString &roles : roleSets)
            QTest::addRow("%s, roles %s", qPrintable(file), qPrintable(roles))
                << file << roles << QString();
    // The listed ids are loaded in the given order, 17 before 10, and both sources must agree on
    // that order and on 999 as well.
    QTest::newRow("bank, default questions in another order")
        << QStringLiteral("bank.fhir.json") << QStringLiteral("1,3,4,5")
        << QStringLiteral("17,10,12,11,999");
}

// Every lookup gives what DatabaseSource gives over a database that brivane-db import-fhir made
// of the same file.
void TestFhirQuestionnaireSource::answersAsTheImportedDatabase() {
    QFETCH(QString, file);
    QFETCH(QString, roles);
    QFETCH(QString, questions);
    const QString path = m_dir.filePath(file);
    const QString db = m_dir.filePath(file + QStringLiteral(".db"));
    // Only the first row of each file runs the import; later rows find the .db in m_dir and reuse
    // it, so the rows rely on running within one test case.
    if (!QFile::exists(db)) {
        const ToolRun run =
            runTool(QStringLiteral(BRIVANE_DB_EXECUTABLE),
                    {QStringLiteral("import-fhir"), path, QStringLiteral("sqlite:") + db});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }
    // The database side reads the imported file through a connection, while the FHIR side parses
    // the same JSON path directly.
    std::unique_ptr<DatabaseConnection> connection =
        DatabaseConnection::open(QStringLiteral("sqlite:") + db);
    DatabaseSource database(*connection);
    const std::unique_ptr<FhirQuestionnaireSource> fhir = FhirQuestionnaireSource::fromFile(path);
    QCOMPARE(fhir->kind(), QuestionSource::Kind::Questionnaire);
    QCOMPARE(fhir->location(), path);
    // The skipped entries must equal what readFhirQuestionnaire reports for the same bytes, so
    // both sides leave out the same items.
    QCOMPARE(fhir->skipped(), readFhirQuestionnaire(readAll(path)).skipped);

    SectionChoice choice;
    // An empty column means every question; otherwise a list such as 17,10,12,11,999 becomes the
    // ids, in that order, through toInt.
    if (questions.isEmpty()) {
        choice.questions = SectionChoice::Questions::All;
    } else {
        choice.questions = SectionChoice::Questions::Listed;
        for (const QString &id : questions.split(QLatin1Char(',')))
            choice.ids.append(id.toInt());
    }
    const TQroleSet roleSet = parseRoleList(roles);
    // Both sources get the same call sequence, beginSection and then loadFrom, so any per-section
    // state is set up alike on the two sides.
    database.beginSection();
    fhir->beginSection();
    const SectionData fromDatabase = choice.loadFrom(database, roleSet);
    const SectionData fromFile = choice.loadFrom(*fhir, roleSet);
    // Guards against a vacuous pass, since two empty sections would compare equal.
    QVERIFY(fromFile.questions.size() > 0);
    QCOMPARE(withoutSource(fromFile), withoutSource(fromDatabase));
    // Paper asks for the comments role by role.
    QCOMPARE(withoutSource(sectionForPaper(fromFile, *fhir)),
             withoutSource(sectionForPaper(fromDatabase, database)));

    // Beyond the section, the plain lookups must agree: ids, title, canonical and, question by
    // question, the form.
    QCOMPARE(fhir->questionIds(), database.questionIds());
    QCOMPARE(fhir->questionnaireTitle(), database.questionnaireTitle());
    QCOMPARE(fhir->questionnaireCanonical(), database.questionnaireCanonical());
    for (qint32 QID : database.questionIds()) {
        QCOMPARE(fhir->questionForm(QID), database.questionForm(QID));
        // Role strings of one role alone and of roles apart.
        for (const QString &roleString : {QStringLiteral("4"), QStringLiteral("0,2,6")}) {
            TQ fromFhir;
            fromFhir.QID = QID;
            fromFhir.Role = roleString;
            // fromDb starts as a copy, so both calls see the same input; each must succeed and
            // fill htmlTextC alike, and the per-role comment lists must also match.
            TQ fromDb = fromFhir;
            QVERIFY(fhir->GetQComment(fromFhir));
            QVERIFY(database.GetQComment(fromDb));
            QCOMPARE(fromFhir.htmlTextC, fromDb.htmlTextC);
            QCOMPARE(fhir->GetQRoleComments(fromFhir), database.GetQRoleComments(fromDb));
        }
    }
    // A malformed role string is refused by both before anything is read.
    TQ malformed;
    // Uses the first imported question, so the refusal cannot come from an unknown id; 5,1 is
    // refused while 4 and 0,2,6 above are accepted.
    malformed.QID = database.questionIds().constFirst();
    malformed.Role = QStringLiteral("5,1");
    TQ malformedDb = malformed;
    QVERIFY_THROWS_EXCEPTION(InputError, fhir->GetQComment(malformed));
    QVERIFY_THROWS_EXCEPTION(InputError, database.GetQComment(malformedDb));
    AnswerList answers;
    // The answer-comment lookup of the file source refuses the same string, even with an empty
    // answer list.
    QVERIFY_THROWS_EXCEPTION(InputError, fhir->GetQListEditorComments(malformed, answers));
    // A question the file does not hold is unknown to both.
    TQ unknown;
    // The largest qint32 is an id no fixture holds; both lookups must give the same result, and
    // that result is false.
    unknown.QID = 2147483647;
    TQ unknownDb = unknown;
    QCOMPARE(fhir->GetQ(unknown), database.GetQ(unknownDb));
    QVERIFY(!fhir->GetQ(unknown));
}

void TestFhirQuestionnaireSource::refusesWhatTheImportRefuses_data() {
    addHostileQuestionnaireRows();
}

// Refused with the message of the import, named by the location as brivane-db names its file.
void TestFhirQuestionnaireSource::refusesWhatTheImportRefuses() {
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    QString imported;
    // The import's own message is captured first, so the source's message can be required to equal
    // it word for word.
    try {
        readFhirQuestionnaire(json);
        QFAIL("the import accepted it");
    } catch (const InputError &e) {
        imported = e.message();
    }
    try {
        // The path is only a name here. The expected message is the quoted path, a colon and a
        // space, then the import's message; for an import message M that gives
        // "/tmp/hostile.json": M.
        FhirQuestionnaireSource source(json, QStringLiteral("/tmp/hostile.json"));
        QFAIL("accepted");
    } catch (const InputError &e) {
        QCOMPARE(e.message(), QStringLiteral("\"/tmp/hostile.json\": ") + imported);
        // The row's message column is a fragment that ties the refusal to the case the row was
        // written for.
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

void TestFhirQuestionnaireSource::readsAFile_data() {
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("message");    // empty: read

    // One boolean item with linkId a; the size rows pad it with spaces, which keep the JSON valid.
    const QByteArray small = questionnaire(u"{\"linkId\": \"a\", \"type\": \"boolean\"}"_qs);
    QTest::newRow("a questionnaire") << small << QString();
    QTest::newRow("no file") << QByteArray() << u"Cannot read"_qs;
    // Padded with spaces past the limit: valid JSON, refused for its size alone.
    QTest::newRow("one byte too large")
        << small + QByteArray(kMaxFhirImportBytes + 1 - small.size(), ' ')
        << u"more than the 8388608 bytes"_qs;
    // Padding with kMaxFhirImportBytes - small.size() spaces makes the content exactly
    // kMaxFhirImportBytes long, so the limit is inclusive: that size is read, and one byte more is
    // refused.
    QTest::newRow("exactly at the limit")
        << small + QByteArray(kMaxFhirImportBytes - small.size(), ' ') << QString();
}

void TestFhirQuestionnaireSource::readsAFile() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = m_dir.filePath(QStringLiteral("read.json"));
    // Removed first so that a file left by an earlier row cannot serve the no file row, whose
    // empty content writes nothing.
    QFile::remove(path);
    if (!content.isEmpty())
        writeFile(path, content);
    try {
        const std::unique_ptr<FhirQuestionnaireSource> source =
            FhirQuestionnaireSource::fromFile(path);
        // Getting here means the file was read, which is right only for rows with an empty
        // message; the single boolean item gives one question id.
        QVERIFY2(message.isEmpty(), "accepted");
        QCOMPARE(source->questionIds().size(), 1);
        QCOMPARE(source->location(), path);
    } catch (const InputError &e) {
        // A refusal must be expected, must carry the row's fragment, and must name the path so the
        // reader knows which file was refused.
        QVERIFY2(!message.isEmpty(), qPrintable(e.message()));
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestFhirQuestionnaireSource)
#include "tst_fhirquestionnairesource.moc"
