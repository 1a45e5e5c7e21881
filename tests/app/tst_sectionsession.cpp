#include "databaseconnection.h"
#include "databasefixture.h"
#include "databasesource.h"
#include "errors.h"
#include "fhirquestionnairesource.h"
#include "hostilequestionnaires.h"
#include "questionbank.h"
#include "sectionsession.h"
#include "sqlitefiles.h"

#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

SectionChoice listed(const QList<qint32> &ids) {
    SectionChoice choice;
    choice.questions = SectionChoice::Questions::Listed;
    choice.ids = ids;
    return choice;
}

QString titleOfFirst(const SectionData &section) {
    return section.questions.isEmpty() ? QString() : section.questions.first().record.txtfHTML;
}

SectionChoice all() {
    SectionChoice choice;
    choice.questions = SectionChoice::Questions::All;
    return choice;
}

// A questionnaire of one yes/no question with the text given.
QByteArray oneQuestion(const QString &text) {
    return FhirFixture::questionnaire(
        QStringLiteral(R"({"linkId": "a", "type": "boolean", "text": "%1"})").arg(text));
}

// Written as an editor saves: a new file renamed over the path.
void saveFile(const QString &path, const QByteArray &bytes) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

// The session runs without widgets: this test has no GUI application object.
class TestSectionSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void loadsTheChoiceFromItsSource();
    void opening_data();
    void opening();
    void fileChangeReadsTheSectionAgain();
    void fileGoneIsAProblemUntilItIsBack();
    void openingAQuestionnaire_data();
    void openingAQuestionnaire();
    void questionnaireFileReadAgain();
    void questionnaireFromBytes();
};

void TestSectionSession::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
}

void TestSectionSession::init() {
    QSettings().clear();
}

// load() gives what the choice loads from the source for the roles, from the bank without a
// connection and from the database with one; a choice that finds nothing is an error.
void TestSectionSession::loadsTheChoiceFromItsSource() {
    SectionSession session;
    QCOMPARE(&session.source(), static_cast<QuestionSource *>(&QuestionBank::instance()));
    session.setRoleSet(TQroleSet{TQrole(4)});
    QCOMPARE(session.load(),
             SectionChoice().loadFrom(QuestionBank::instance(), TQroleSet{TQrole(4)}));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.db"));
    Fixtures::writeSmallQuestionDatabase(path);
    const auto connection = DatabaseConnection::open(QStringLiteral("sqlite:") + path);
    session.setConnection(connection.get());
    session.setSectionChoice(listed({500, 10}));
    DatabaseSource database(*connection);
    const SectionData section = session.load();
    QCOMPARE(section, listed({500, 10}).loadFrom(database, TQroleSet{TQrole(4)}));
    QCOMPARE(section.questions.size(), 2);
    QCOMPARE(section.sourceKind, QuestionSource::Kind::Database);

    session.setSectionChoice(listed({1, 2}));
    QVERIFY_THROWS_EXCEPTION(BrivaneError, session.load());
}

void TestSectionSession::opening_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("withSection");
    QTest::addColumn<bool>("opens");
    QTest::addRow("questions, with the section") << "questions" << true << true;
    QTest::addRow("questions, no section yet") << "questions" << false << true;
    QTest::addRow("not a database") << "garbage" << true << false;
    QTest::addRow("no such file") << "missing" << false << false;
    // The file opens, but the section cannot be read from it: nothing changes.
    QTest::addRow("without the chosen questions") << "other questions" << true << false;
}

// Opening makes the database the source and remembers it; a source that fails to open, or to
// read the section from, leaves the session as it was and is not remembered.
void TestSectionSession::opening() {
    QFETCH(QString, file);
    QFETCH(bool, withSection);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chosen.db"));
    if (file == QLatin1String("questions") || file == QLatin1String("other questions")) {
        Fixtures::writeSmallQuestionDatabase(path);
    } else if (file == QLatin1String("garbage")) {
        QFile garbage(path);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
    }
    SectionSession session;
    session.setSectionChoice(file == QLatin1String("other questions") ? listed({18})
                                                                      : listed({10}));
    const QString url = QStringLiteral("sqlite:") + path;

    std::optional<SectionData> section;
    try {
        section = session.open(url, withSection);
        QVERIFY(opens);
    } catch (const BrivaneError &error) {
        QVERIFY2(!opens, qPrintable(error.message()));
    }
    if (!opens) {
        QCOMPARE(session.connection(), nullptr);
        QCOMPARE(SectionSession::recentSources(), QStringList());
        return;
    }
    QVERIFY(session.connection());
    QCOMPARE(session.connection()->displayUrl(), url);
    QCOMPARE(SectionSession::recentSources(), QStringList{url});
    QCOMPARE(section.has_value(), withSection);
    if (withSection) {
        QVERIFY(titleOfFirst(*section).contains(QStringLiteral("Database ten")));
        QCOMPARE(*section, session.load());
    }
}

// A write to the source's file reads the section again once a section is shown; a write that
// leaves it unreadable reports why.
void TestSectionSession::fileChangeReadsTheSectionAgain() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("questions.db"));
    Fixtures::writeSmallQuestionDatabase(path);
    SectionSession session;
    session.setSectionChoice(listed({10}));
    QVERIFY(session.open(QStringLiteral("sqlite:") + path, true));
    session.setReloadsOnChange(true);
    QSignalSpy reloaded(&session, &SectionSession::reloaded);
    QSignalSpy failed(&session, &SectionSession::reloadFailed);

    // Saved as editors save: another file renamed over the path.
    Fixtures::replaceByRename(
        path, {QStringLiteral("UPDATE txtf SET txtfHTML = '<b>Edited ten</b>' WHERE txtfID = 1")});
    QVERIFY(reloaded.wait(10000));
    QVERIFY(titleOfFirst(reloaded.last().at(0).value<SectionData>()).contains(u"Edited ten"));
    QCOMPARE(failed.count(), 0);

    Fixtures::editSqlite(path, {QStringLiteral("DROP TABLE QC")});
    QVERIFY(failed.wait(10000));
    QVERIFY2(!failed.last().at(0).toString().isEmpty(), "the reason");
    QCOMPARE(reloaded.count(), 1);
}

// While the path holds no file the session says so and reads nothing; once it is back a load
// reads the file now there.
void TestSectionSession::fileGoneIsAProblemUntilItIsBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.db"));
    Fixtures::writeSmallQuestionDatabase(path);
    SectionSession session;
    session.setSectionChoice(listed({10}));
    QVERIFY(session.open(QStringLiteral("sqlite:") + path, true));
    QSignalSpy problems(&session, &SectionSession::problem);
    QSignalSpy reloaded(&session, &SectionSession::reloaded);

    QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
    QVERIFY(!session.reopenReplacedSource());
    QVERIFY(!problems.isEmpty());
    QVERIFY2(problems.last().at(0).toString().contains(QStringLiteral("w.db is gone")),
             qPrintable(problems.last().at(0).toString()));

    Fixtures::writeSmallQuestionDatabase(path);
    Fixtures::editSqlite(path, {QStringLiteral("UPDATE txtf SET txtfHTML = 'Back again' "
                                               "WHERE txtfID = 1")});
    QVERIFY(session.reopenReplacedSource());
    QVERIFY(titleOfFirst(session.load()).contains(QStringLiteral("Back again")));
    // Nothing is shown, so the file's changes read nothing by themselves.
    QCOMPARE(reloaded.count(), 0);
}

void TestSectionSession::openingAQuestionnaire_data() {
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<bool>("withSection");
    QTest::addColumn<QString>("refusal"); // empty: it opens
    QTest::addRow("with the section") << oneQuestion(u"Fell?"_qs) << true << QString();
    QTest::addRow("no section yet") << oneQuestion(u"Fell?"_qs) << false << QString();
    QTest::addRow("not JSON") << QByteArray("{") << true << u"it is not JSON"_qs;
    QTest::addRow("another resource") << QByteArray(R"({"resourceType": "Patient"})") << false
                                      << u"it is a \"Patient\", not a Questionnaire"_qs;
    QTest::addRow("no such file") << QByteArray() << true << u"Cannot read"_qs;
}

// Open… with a .json file makes the questionnaire the source and remembers the file; one that is
// refused leaves the database before it the source, with nothing read and nothing remembered.
void TestSectionSession::openingAQuestionnaire() {
    QFETCH(QByteArray, content);
    QFETCH(bool, withSection);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("q.db"));
    Fixtures::writeSmallQuestionDatabase(database);
    const QString path = dir.filePath(QStringLiteral("form.fhir.json"));
    if (!content.isEmpty())
        saveFile(path, content);
    SectionSession session;
    session.setSectionChoice(all());
    QVERIFY(session.open(QStringLiteral("sqlite:") + database, true));
    const SectionData before = session.load();

    std::optional<SectionData> section;
    try {
        section = session.open(path, withSection);
        QVERIFY2(refusal.isEmpty(), "opened");
    } catch (const InputError &error) {
        QVERIFY2(!refusal.isEmpty(), qPrintable(error.message()));
        QVERIFY2(error.message().contains(refusal), qPrintable(error.message()));
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        QVERIFY(session.connection());
        QCOMPARE(session.questionnaire(), nullptr);
        QCOMPARE(session.load(), before);
        QCOMPARE(SectionSession::recentSources(),
                 QStringList{QStringLiteral("sqlite:") + database});
        return;
    }
    QCOMPARE(session.connection(), nullptr);
    QVERIFY(session.questionnaire());
    QCOMPARE(&session.source(), static_cast<QuestionSource *>(session.questionnaire()));
    QCOMPARE(SectionSession::recentSources(),
             (QStringList{path, QStringLiteral("sqlite:") + database}));
    QCOMPARE(section.has_value(), withSection);
    const SectionData loaded = session.load();
    QCOMPARE(loaded.sourceKind, QuestionSource::Kind::Questionnaire);
    QCOMPARE(loaded.sourceLocation, path);
    QCOMPARE(sectionSummary(loaded),
             QStringLiteral("FHIR questionnaire %1 · Roles: General, Witness, Medical, "
                            "Diagnostic · 1 question")
                 .arg(path));
    QCOMPARE(titleOfFirst(loaded), u"Fell?"_qs);
    if (withSection)
        QCOMPARE(*section, loaded);
}

// Reload and a change to the file read it again; a file that is no longer a questionnaire
// Brivane reads leaves the source as it was and says why.
void TestSectionSession::questionnaireFileReadAgain() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("form.json"));
    saveFile(path, oneQuestion(u"First"_qs));
    SectionSession session;
    session.setSectionChoice(all());
    QVERIFY(session.openQuestionnaireFile(path, true));
    session.setReloadsOnChange(true);
    QSignalSpy reloaded(&session, &SectionSession::reloaded);
    QSignalSpy failed(&session, &SectionSession::reloadFailed);

    saveFile(path, oneQuestion(u"Second"_qs));
    QVERIFY(reloaded.wait(10000));
    QCOMPARE(titleOfFirst(reloaded.last().at(0).value<SectionData>()), u"Second"_qs);
    QCOMPARE(failed.count(), 0);

    saveFile(path, QByteArray(R"({"resourceType": "Patient"})"));
    QVERIFY(failed.wait(10000));
    QVERIFY2(failed.last().at(0).toString().contains(u"not a Questionnaire"_qs),
             qPrintable(failed.last().at(0).toString()));
    QCOMPARE(reloaded.count(), 1);
    // Reload (F5) says the same, and the section read is still the one before.
    QVERIFY_THROWS_EXCEPTION(InputError, session.reopenReplacedSource());
    QCOMPARE(titleOfFirst(session.load()), u"Second"_qs);

    saveFile(path, oneQuestion(u"Third"_qs));
    QVERIFY(reloaded.wait(10000));
    QVERIFY(session.reopenReplacedSource());
    QCOMPARE(titleOfFirst(session.load()), u"Third"_qs);
}

// Bytes read elsewhere (a server's answer) are a source named by where they came from, which
// Reload keeps as they were read.
void TestSectionSession::questionnaireFromBytes() {
    SectionSession session;
    session.setSectionChoice(all());
    const QString location = QStringLiteral("https://fhir.example/Questionnaire/falls");
    const std::optional<SectionData> section =
        session.openQuestionnaireBytes(oneQuestion(u"Fetched"_qs), location, true);
    QVERIFY(section);
    QCOMPARE(section->sourceLocation, location);
    QCOMPARE(titleOfFirst(*section), u"Fetched"_qs);
    QVERIFY(session.reopenReplacedSource());
    QCOMPARE(session.load(), *section);
    QVERIFY_THROWS_EXCEPTION(InputError,
                             session.openQuestionnaireBytes(QByteArray("[]"), location, false));
    QCOMPARE(session.load(), *section);
}

QTEST_GUILESS_MAIN(TestSectionSession)
#include "tst_sectionsession.moc"
