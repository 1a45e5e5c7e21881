/*
 * Exercises ResponseRecorder, which keeps a reader's answers to a loaded section as a FHIR
 * QuestionnaireResponse. The cases cover progress and status, a draft file kept in step with each
 * change, saving to owner-only files, opening a saved response onto a section, refusing bad files
 * without change, and keeping answers when the section is read again. Each case builds its section
 * from the question bank by id, and answers() lists one choice per position in that section, -1
 * where none is chosen. QStandardPaths test mode is switched on once, and the draft is removed
 * after every case.
 */
#include "errors.h"
#include "questionbank.h"
#include "responserecorder.h"
#include "sectionchoice.h"
#include "testfiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The questionnaire every section is recorded against, except where a case switches to another
// reference to show the answers being dropped.
const CanonicalReference kBank{QStringLiteral("https://brivane.org/fhir/Questionnaire/tloc"),
                               QStringLiteral("1")};

// The ids are listed in the given order, which fixes the index each question's answer takes; the
// roles are the defaults.
SectionData sectionOf(const QList<qint32> &ids) {
    SectionChoice choice;
    choice.questions = SectionChoice::Questions::Listed;
    choice.ids = ids;
    return choice.loadFrom(QuestionBank::instance(), kDefaultRoleSet);
}

} // namespace

class TestResponseRecorder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void statusFollowsTheReader();
    void draftFollowsEveryChangeAndGoesOnSave();
    void savedAgainToTheSameOwnerOnlyFile();
    void openedResponseChoosesItsAnswers();
    void badFilesChangeNothing_data();
    void badFilesChangeNothing();
    void answersSurviveASectionReadAgain();
};

void TestResponseRecorder::initTestCase() {
    // Test mode points QStandardPaths at test locations, away from the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

// Removing the draft after each case keeps one case's draft from being read as another's unsaved
// work.
void TestResponseRecorder::cleanup() {
    QFile::remove(ResponseRecorder::draftPath());
}

void TestResponseRecorder::statusFollowsTheReader() {
    ResponseRecorder recorder;
    recorder.setSection(sectionOf({10, 11, 12, 17}), kBank);
    QCOMPARE(recorder.progressText(), "0 of 4 answered");
    QVERIFY(!recorder.isModified());
    // Answers go by position in the section and by choice index; -1 clears one.
    recorder.setAnswer(0, 1);
    recorder.setAnswer(2, 0);
    QCOMPARE(recorder.progressText(), "2 of 4 answered");
    QCOMPARE(recorder.response().status, QuestionnaireResponse::Status::InProgress);
    QCOMPARE(recorder.response().items.size(), 2);
    // Completing sets the authored time, which carries the local offset.
    recorder.markComplete();
    QCOMPARE(recorder.response().status, QuestionnaireResponse::Status::Completed);
    const QDateTime completed = recorder.response().authored;
    QVERIFY(completed.isValid());
    // The time carries the local offset, as a reader's clock shows it.
    QCOMPARE(completed.offsetFromUtc(), QDateTime::currentDateTime().offsetFromUtc());
    // Clearing an answer after completion turns the status to Amended and moves the authored time
    // to no earlier than the completion.
    recorder.setAnswer(2, -1);
    QCOMPARE(recorder.response().status, QuestionnaireResponse::Status::Amended);
    QCOMPARE(recorder.progressText(), "1 of 4 answered");
    QVERIFY(recorder.response().authored >= completed);
    // An index past the four questions and a choice out of range for its question both throw
    // RangeError.
    QVERIFY_THROWS_EXCEPTION(RangeError, recorder.setAnswer(4, 0));
    QVERIFY_THROWS_EXCEPTION(RangeError, recorder.setAnswer(0, 99));
}

void TestResponseRecorder::draftFollowsEveryChangeAndGoesOnSave() {
    QTemporaryDir dir;
    const QString draft = ResponseRecorder::draftPath();
    {
        ResponseRecorder recorder;
        recorder.setSection(sectionOf({10, 11, 12, 17}), kBank);
        recorder.setSubject(QStringLiteral("MRN 0042"));
        recorder.setAnswer(1, 2);
        // The draft is written within a second of a change, readable only by its owner, in a
        // directory only the owner can enter.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(draft), 1000);
        QCOMPARE(fileMode(draft), mode_t(0600));
        QCOMPARE(fileMode(QFileInfo(draft).absolutePath()), mode_t(0700));
        const std::optional<QuestionnaireResponse> unsaved = ResponseRecorder::unsavedDraft();
        QVERIFY(unsaved);
        QCOMPARE(unsaved->subject, "MRN 0042");
        QCOMPARE(unsaved->items.size(), 1);

        // This second answer may not be in the draft yet when the block ends; destroying the
        // recorder must write it, giving two items.
        recorder.setAnswer(3, 0);
        // Leaving with a change not yet written writes it.
    }
    const std::optional<QuestionnaireResponse> left = ResponseRecorder::unsavedDraft();
    QVERIFY(left);
    QCOMPARE(left->items.size(), 2);

    ResponseRecorder restored;
    restored.setSection(sectionOf({10, 11, 12, 17}), kBank);
    // restore returns the answers it could not place, here none; the restored answers count as
    // modified because they come from a draft, not a saved file.
    QVERIFY(restored.restore(*left, QString(), true).isEmpty());
    // Index 1 holds choice 2 and index 3 holds choice 0, as answered before.
    QCOMPARE(restored.answers(), (QList<int>{-1, 2, -1, 0}));
    QVERIFY(restored.isModified());
    // Saving removes the draft, so no unsaved draft is offered afterwards.
    restored.saveTo(dir.filePath("r.json"));
    QVERIFY(!QFile::exists(draft));
    QVERIFY(!ResponseRecorder::unsavedDraft());
}

void TestResponseRecorder::savedAgainToTheSameOwnerOnlyFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("attack.response.json");
    // A file anyone could read, replaced by a response: the response is still the owner's alone.
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("{}");
    }
    // The old file is readable by group and others; saving over it must still leave mode 0600.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadOther | QFileDevice::ReadGroup));
    ResponseRecorder recorder;
    recorder.setSection(sectionOf({10, 11}), kBank);
    recorder.setAnswer(0, 0);
    recorder.saveTo(path);
    QCOMPARE(fileMode(path), mode_t(0600));
    QCOMPARE(recorder.filePath(), path);
    QVERIFY(!recorder.isModified());
    recorder.setAnswer(1, 1);
    QVERIFY(recorder.isModified());
    // Saving again to the same path must leave that single file in the directory, with both
    // answers in it.
    recorder.saveTo(recorder.filePath());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"attack.response.json"});
    const QJsonObject json = QJsonDocument::fromJson(fileContents(path)).object();
    QCOMPARE(json["item"].toArray().size(), 2);
    QCOMPARE(fileMode(path), mode_t(0600));
}

void TestResponseRecorder::openedResponseChoosesItsAnswers() {
    QTemporaryDir dir;
    const QString path = dir.filePath("r.json");
    {
        ResponseRecorder writer;
        writer.setSection(sectionOf({10, 11, 12, 17}), kBank);
        // The saved response answers question 10 and question 17.
        writer.setAnswer(0, 2);
        writer.setAnswer(3, 1);
        writer.setAuthor(QStringLiteral("Dr Example"));
        writer.markComplete();
        writer.saveTo(path);
    }
    const QByteArray before = fileContents(path);
    ResponseRecorder reader;
    // The reader's section holds 17 and 11 in that order: 17 takes choice 1 at index 0, 11 has
    // none, and 10, absent from the section, comes back as one not-shown entry naming its id in
    // quotes.
    reader.setSection(sectionOf({17, 11}), kBank);
    QSignalSpy replaced(&reader, &ResponseRecorder::answersReplaced);
    const QStringList notShown = reader.openFrom(path);
    // Opening replaces the answers in one step, signalled once.
    QCOMPARE(replaced.size(), 1);
    QCOMPARE(reader.answers(), (QList<int>{1, -1}));
    QCOMPARE(notShown.size(), 1);
    QVERIFY2(notShown[0].contains("\"10\""), qPrintable(notShown[0]));
    QCOMPARE(reader.response().status, QuestionnaireResponse::Status::Completed);
    QCOMPARE(reader.response().author, "Dr Example");
    // Opening takes the file's status and author, leaves nothing modified, remembers the path, and
    // does not rewrite the file.
    QVERIFY(!reader.isModified());
    QCOMPARE(reader.filePath(), path);
    QCOMPARE(fileContents(path), before);
}

void TestResponseRecorder::badFilesChangeNothing_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::addRow("not JSON") << QByteArray("{") << "not JSON";
    QTest::addRow("another questionnaire")
        << QByteArray(R"({"resourceType":"QuestionnaireResponse","status":"completed",)"
                      R"("questionnaire":"https://example.org/Q/falls"})")
        << "https://example.org/Q/falls";
    // The empty bytes of the missing-file row mean no file is written at all.
    QTest::addRow("missing file") << QByteArray() << "Cannot read";
}

void TestResponseRecorder::badFilesChangeNothing() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.json");
    if (!bytes.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The recorder holds an unsaved answer before the open, so the checks below show that a failed
    // open leaves it as it was.
    ResponseRecorder recorder;
    recorder.setSection(sectionOf({10, 11}), kBank);
    recorder.setAnswer(1, 1);
    // A failed open throws a BrivaneError whose message carries the reason; returning normally
    // fails the case.
    try {
        recorder.openFrom(path);
        QFAIL("the file was read");
    } catch (const BrivaneError &e) {
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
    QCOMPARE(recorder.answers(), (QList<int>{-1, 1}));
    QVERIFY(recorder.isModified());
    // The path stays empty, and a file that exists keeps its bytes.
    QVERIFY(recorder.filePath().isEmpty());
    if (!bytes.isEmpty())
        QCOMPARE(fileContents(path), bytes);
}

void TestResponseRecorder::answersSurviveASectionReadAgain() {
    ResponseRecorder recorder;
    recorder.setSection(sectionOf({10, 11, 12}), kBank);
    recorder.setAnswer(0, 1);
    recorder.setAnswer(2, 2);
    // Read again in another order and without question 12: question 10 keeps its answer.
    recorder.setSection(sectionOf({11, 10}), kBank);
    // Answers follow the question ids: 10 keeps choice 1 at its new index 1, 11 has none, and 12's
    // answer goes with it.
    QCOMPARE(recorder.answers(), (QList<int>{-1, 1}));
    // Another questionnaire starts without answers.
    recorder.setSection(sectionOf({11, 10}),
                        {QStringLiteral("https://example.org/Q/other"), QString()});
    QCOMPARE(recorder.answers(), (QList<int>{-1, -1}));
}

QTEST_GUILESS_MAIN(TestResponseRecorder)
#include "tst_responserecorder.moc"
