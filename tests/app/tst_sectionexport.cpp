#include "apptest.h"
#include "checkedfilewriter.h"
#include "databaseconnection.h"
#include "databasefixture.h"
#include "databasesource.h"
#include "errors.h"
#include "exportheights.h"
#include "fhirquestionnaire.h"
#include "offscreensection.h"
#include "questionbank.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "sectiondata.h"
#include "sectionexport.h"
#include "sectionpages.h"
#include "sectionresponse.h"
#include "tfbrivane.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text of a PDF as laid out on its pages, with the time of printing in the footers left out.
QString pdfPages(const QString &path) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, u"-"_qs});
    if (!pdftotext.waitForFinished() || pdftotext.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + pdftotext.readAllStandardError();
    static const QRegularExpression when(QStringLiteral("printed [^\\n]*?(?=\\s*page \\d)"));
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).remove(when);
}

constexpr int kVariedQuestions = 300;

// The section's source for a test row: the compiled-in bank, or an SQLite question database
// written by brivane-db's code ("small", see writeSmallQuestionDatabase; "mapping", see
// writeFhirMappingDatabase; "varied", see writeVariedQuestionDatabase).
class RowSource {
public:
    explicit RowSource(const QString &which)
        : m_fixture(QStringLiteral("sqlite")) {
        if (which == QLatin1String("bank"))
            return;
        if (which == QLatin1String("small"))
            Fixtures::writeSmallQuestionDatabase(m_fixture.sqlitePath());
        else if (which == QLatin1String("varied"))
            Fixtures::writeVariedQuestionDatabase(m_fixture.sqlitePath(), kVariedQuestions);
        else
            Fixtures::writeFhirMappingDatabase(m_fixture.sqlitePath());
        m_connection = DatabaseConnection::open(m_fixture.url());
        m_database = std::make_unique<DatabaseSource>(*m_connection);
    }
    DatabaseConnection *connection() const { return m_connection.get(); }
    QuestionSource &source() const {
        return m_database ? static_cast<QuestionSource &>(*m_database) : QuestionBank::instance();
    }

private:
    Fixtures::DatabaseFixture m_fixture;
    std::unique_ptr<DatabaseConnection> m_connection;
    std::unique_ptr<DatabaseSource> m_database;
};

// The main window with the section loaded by "Load Questions", laid out as if shown: what
// --export wrote its files from before exports were made from the section's data.
std::unique_ptr<TfBrivane> loadedWindow(DatabaseConnection *connection, TQroleSet roleSet,
                                        const SectionChoice &choice) {
    auto window = std::make_unique<TfBrivane>();
    window->setConnection(connection);
    window->setRoleSet(roleSet);
    window->setSectionChoice(choice);
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    window->btnLoadQuestionsClick();
    return window;
}

// A long section of the bank's questions in turn, from `count` entries; every `headingEvery`-th
// (0: none) a heading, and from entry `otherTypesFrom` on the questions take every type in turn
// (the bank's are single-choice): kinds of view that the first views built may not show.
SectionData bankSection(int count, int headingEvery, int otherTypesFrom) {
    SectionChoice all;
    all.questions = SectionChoice::Questions::All;
    const SectionData bank = all.loadFrom(QuestionBank::instance(), kDefaultRoleSet);
    SectionData section = bank;
    section.questions.clear();
    const TQuestionType types[] = {qtNone, qtRadio, qtMulti, qtBoolean, qtSliding, qtLikert};
    for (int i = 0; i < count; ++i) {
        QuestionData question = bank.questions[i % bank.questions.size()];
        question.title = QStringLiteral("Question %1").arg(i + 1);
        if (headingEvery > 0 && i % headingEvery == headingEvery - 1)
            question.heading = true;
        if (i >= otherTypesFrom)
            question.type = types[i % std::size(types)];
        section.questions.append(question);
    }
    return section;
}

bool anyMainWindow() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<TfBrivane *>(widget))
            return true;
    return false;
}

} // namespace

class TestSectionExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void exportsFromDataEqualTheWindows_data();
    void exportsFromDataEqualTheWindows();
    void exportDialogWritesWhatTheDataGives_data();
    void exportDialogWritesWhatTheDataGives();
    void whatAFormatNeedsIsAskedFor();
    void everyFormatOfTheTableIsWritten_data();
    void everyFormatOfTheTableIsWritten();
    void theCommandLineAndTheDialogReadTheTable();
    void largeSectionPngIsDrawnInStrips();
    void heightsFromDataEqualTheViews_data();
    void heightsFromDataEqualTheViews();
    void heightsFromDataLeaveToTheViewsWhatDataCannotTell_data();
    void heightsFromDataLeaveToTheViewsWhatDataCannotTell();
    void aFullDiskLeavesNoFile_data();
    void aFullDiskLeavesNoFile();
};

void TestSectionExport::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QFAIL("pdftotext is missing: scripts/deps installs it");
}

void TestSectionExport::exportsFromDataEqualTheWindows_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<SectionChoice>("choice");
    QTest::addColumn<TQroleSet>("roles");
    QTest::addColumn<QString>("format");

    SectionChoice all;
    all.questions = SectionChoice::Questions::All;
    SectionChoice listed;
    listed.questions = SectionChoice::Questions::Listed;
    listed.ids = {500, 10};
    listed.title = QStringLiteral("Two of them");
    const struct {
        const char *name;
        QString source;
        SectionChoice choice;
        TQroleSet roles;
    } sections[] = {
        {"bank, default section", u"bank"_qs, SectionChoice(), kDefaultRoleSet},
        {"bank, all, roles 0 2 6", u"bank"_qs, all, parseRoleList(u"0,2,6"_qs)},
        {"SQLite small, listed", u"small"_qs, listed, kDefaultRoleSet},
        {"SQLite mapping, all roles", u"mapping"_qs, all, parseRoleList(u"0,1,2,3,4,5,6"_qs)},
    };
    for (const auto &section : sections)
        for (const QString &format : {u"json"_qs, u"fhir.json"_qs, u"png"_qs, u"pdf"_qs})
            QTest::addRow("%s: %s", section.name, qPrintable(format))
                << section.source << section.choice << section.roles << format;
    // Long enough that the section's scroll bar, fits and running sums have work to do.
    SectionChoice long300;
    long300.questions = SectionChoice::Questions::Listed;
    long300.title = QStringLiteral("Three hundred");
    const QList<qint32> bankIds = QuestionBank::instance().questionIds();
    while (long300.ids.size() < 300)
        long300.ids.append(bankIds[long300.ids.size() % bankIds.size()]);
    QTest::addRow("bank, 300 questions: json")
        << u"bank"_qs << long300 << kDefaultRoleSet << u"json"_qs;
    // Texts of many heights, measured ahead on other threads for the export and in turn for the
    // window.
    QTest::addRow("SQLite varied, %d questions: json", kVariedQuestions)
        << u"varied"_qs << all << parseRoleList(u"0,1,2,3,4,5,6"_qs) << u"json"_qs;
}

// What --export writes from the loaded data, with no window, is what it wrote from the loaded
// main window: JSON and FHIR the same bytes, the PNG the same pixels, the PDF the same pages.
void TestSectionExport::exportsFromDataEqualTheWindows() {
    QFETCH(QString, source);
    QFETCH(SectionChoice, choice);
    QFETCH(TQroleSet, roles);
    QFETCH(QString, format);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RowSource row(source);
    const QString path = dir.filePath(u"section."_qs + format);

    const SectionData data = choice.loadFrom(row.source(), roles);
    ExportOptions options;
    options.width = TfBrivane::kDesignedSize.width();
    options.scale = 1;
    exportSection(data, exportFormatOf(path), path, options, &row.source());
    QVERIFY(!anyMainWindow());
    const QByteArray written = readAll(path);
    QVERIFY(!written.isEmpty());

    const std::unique_ptr<TfBrivane> window = loadedWindow(row.connection(), roles, choice);
    TQlist &shown = *window->questionList();
    QCOMPARE(data, shown.section());
    QCOMPARE(shown.itemCount(), data.questions.size());
    if (choice.title == QLatin1String("Three hundred"))
        QCOMPARE(data.questions.size(), 300);
    if (source == QLatin1String("varied"))
        QCOMPARE(data.questions.size(), kVariedQuestions);
    if (choice.title == QLatin1String("Three hundred") || source == QLatin1String("varied")) {
        // The window builds the views in sight only, and measures the others while it waits:
        // once measured, the heights are the ones the export's hidden section built.
        QVERIFY(shown.buildsInSight());
        QTRY_VERIFY_WITH_TIMEOUT(shown.heightsMeasured(), 60000);
    }
    if (format == QLatin1String("json")) {
        QCOMPARE(written, QJsonDocument(sectionToJson(shown)).toJson(QJsonDocument::Indented));
    } else if (format == QLatin1String("fhir.json")) {
        QCOMPARE(written, fhirQuestionnaireJson(fhirExportOf(shown.source(), shown.section())));
    } else if (format == QLatin1String("png")) {
        const QImage drawn = renderSectionImage(shown, window->width(), 1);
        const QImage read = QImage::fromData(written, "PNG");
        QCOMPARE(read.size(), drawn.size());
        QVERIFY(read.convertToFormat(QImage::Format_RGB32) == drawn);
    } else {
        const QString printed = dir.filePath(u"printed.pdf"_qs);
        exportSection(shown.section(), ExportFormat::Pdf, printed, {}, &shown.source());
        const QString pages = pdfPages(path);
        QVERIFY2(pages.contains(data.title), qPrintable(pages));
        QCOMPARE(pages.count(QLatin1Char('\f')), pdfPages(printed).count(QLatin1Char('\f')));
        QCOMPARE(pages, pdfPages(printed));
    }
}

void TestSectionExport::exportDialogWritesWhatTheDataGives_data() {
    QTest::addColumn<QString>("format");
    QTest::addRow("JSON") << u"json"_qs;
    QTest::addRow("FHIR") << u"fhir.json"_qs;
    QTest::addRow("PNG") << u"png"_qs;
}

// Export… writes the window's current data as --export writes the data it loads, whatever the
// reader did to the section on screen (folded a question, zoomed); a PNG is as wide as the window.
void TestSectionExport::exportDialogWritesWhatTheDataGives() {
    QFETCH(QString, format);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RowSource row(u"small"_qs);
    SectionChoice listed;
    listed.questions = SectionChoice::Questions::Listed;
    listed.ids = {10, 500};

    TfBrivane window;
    window.setConnection(row.connection());
    window.setSectionChoice(listed);
    window.resize(600, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnLoadQuestionsClick();
    window.questionList()->item(1)->toggle();
    window.setZoomPercent(150);
    const QString fromWindow = dir.filePath(u"window."_qs + format);
    window.exportTo(fromWindow);

    const QString fromData = dir.filePath(u"data."_qs + format);
    ExportOptions options;
    options.width = 600;
    exportSection(listed.loadFrom(row.source(), kDefaultRoleSet), exportFormatOf(fromData),
                  fromData, options, &row.source());
    QCOMPARE(readAll(fromWindow), readAll(fromData));
    if (format == QLatin1String("png"))
        QCOMPARE(QImage(fromWindow).width(), qRound(600 * qApp->devicePixelRatio()));
}

// A questionnaire needs the section's source, a picture a width; without them nothing is written.
void TestSectionExport::whatAFormatNeedsIsAskedFor() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const SectionData data = SectionChoice().loadFrom(QuestionBank::instance(), kDefaultRoleSet);
    for (const QString &name : {u"a.fhir.json"_qs, u"b.png"_qs}) {
        const QString path = dir.filePath(name);
        QVERIFY_THROWS_EXCEPTION(BrivaneError,
                                 exportSection(data, exportFormatOf(path), path, {}, nullptr));
        QVERIFY(!QFile::exists(path));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestSectionExport::everyFormatOfTheTableIsWritten_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("mark"); // what the file starts with
    const QHash<ExportFormat, QByteArray> marks{{ExportFormat::Png, "\x89PNG"},
                                                {ExportFormat::Pdf, "%PDF-"},
                                                {ExportFormat::Json, "{\n    \"Items\""},
                                                {ExportFormat::Fhir, "{\n    \"item\""},
                                                {ExportFormat::Response, "{\n    \"authored\""}};
    for (const ExportFileFormat &format : exportFileFormats()) {
        QVERIFY2(marks.contains(format.format), qPrintable(format.shortName));
        QTest::addRow("%s", qPrintable(format.shortName))
            << u"Section"_qs + format.suffix.toUpper() << marks.value(format.format);
    }
    QCOMPARE(exportFileFormats().size(), marks.size());
}

// Each format of the table is known by its ending in any case, and its writer writes it.
void TestSectionExport::everyFormatOfTheTableIsWritten() {
    QFETCH(QString, name);
    QFETCH(QByteArray, mark);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    const ExportFileFormat *format = exportFileFormatOf(path);
    QVERIFY(format);
    ExportOptions options;
    options.width = 300;
    options.scale = 1;
    const SectionData section = SectionChoice().loadFrom(QuestionBank::instance(), kDefaultRoleSet);
    if (format->format == ExportFormat::Response) {
        const QList<int> chosen{1, -1, -1, 0};
        QuestionnaireResponse response =
            responseForSection(section, chosen, QuestionBank::instance().questionnaireCanonical());
        response.authored = QDateTime::currentDateTime();
        options.answers = FilledAnswers{response, chosen};
    }
    exportSection(section, format->format, path, options, &QuestionBank::instance());
    QVERIFY2(readAll(path).startsWith(mark), qPrintable(readAll(path).left(20)));
}

// The texts that name the formats are made from the table and say what they said before.
void TestSectionExport::theCommandLineAndTheDialogReadTheTable() {
    QCOMPARE(exportOptionHelp(),
             u"Write the section to FILE without showing a window and exit: .png an image of the "
             u"whole section, .pdf pages for printing, .json its content, .fhir.json a FHIR R4 "
             u"Questionnaire, .response.json the answers chosen (--answers, --choose) as a FHIR R4 "
             u"QuestionnaireResponse."_qs);
    QCOMPARE(exportSuffixesText(), u".png, .pdf or .json"_qs);
    QStringList filters;
    for (const ExportDialogChoice &choice : exportDialogChoices())
        filters << choice.filter;
    QCOMPARE(filters, QStringList({u"PDF document (*.pdf)"_qs, u"Archival PDF, PDF/A-1b (*.pdf)"_qs,
                                   u"PNG image (*.png)"_qs, u"Section content, JSON (*.json)"_qs,
                                   u"FHIR R4 Questionnaire (*.fhir.json)"_qs}));
    for (const ExportDialogChoice &choice : exportDialogChoices())
        QCOMPARE(exportFormatOf(u"x"_qs + exportFileFormat(choice.format).suffix), choice.format);
    QCOMPARE(exportFormatOf(u"notes.txt"_qs), ExportFormat::None);
    QCOMPARE(exportFileFormatOf(u"a.FHIR.JSON"_qs)->format, ExportFormat::Fhir);
}

// A PNG of a section too tall for one strip is drawn and written a strip at a time, no strip taller
// than the strip size. Its first strip is the picture drawn whole, pixel for pixel; each strip
// below is the section's rows drawn on their own. (Drawn whole, the question texts' gradients are
// computed from rows tens of thousands of pixels down and come out a few steps of 255 apart.)
void TestSectionExport::largeSectionPngIsDrawnInStrips() {
    SectionData section =
        loadSection(QuestionBank::instance(), u"Large"_qs,
                    QuestionBank::instance().distinctQuestionIds(), kDefaultRoleSet);
    const QList<QuestionData> bank = section.questions;
    QVERIFY(!bank.isEmpty());
    while (section.questions.size() < 200)
        section.questions << bank[section.questions.size() % bank.size()];
    const OffscreenSection offscreen(section);
    TQlist &view = offscreen.view();
    const int width = TfBrivane::kDesignedSize.width();

    QBuffer png;
    png.open(QIODevice::WriteOnly);
    const SectionPngStrips strips = writeSectionPng(view, width, 1, png);
    const QImage whole = renderSectionImage(view, width, 1);
    const int rows = sectionStripRows(whole.width());
    QVERIFY2(whole.height() > 4 * rows, qPrintable(QString::number(whole.height())));
    QCOMPARE(strips.strips, (whole.height() + rows - 1) / rows);
    QCOMPARE(strips.tallestStrip, rows);

    QBuffer written(&png.buffer());
    QImageReader reader(&written, "PNG");
    reader.setAllocationLimit(0); // taller than Qt reads by default
    const QImage read = reader.read().convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!read.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(read.size(), whole.size());
    QCOMPARE(read.copy(0, 0, read.width(), rows), whole.copy(0, 0, whole.width(), rows));
    for (int top = rows; top < read.height(); top += rows) {
        const int height = std::min(rows, read.height() - top);
        QImage alone(read.width(), height, QImage::Format_RGB32);
        alone.fill(view.palette().color(QPalette::Window));
        QPainter painter(&alone);
        view.panelMain()->render(&painter, QPoint(), QRegion(0, top, read.width(), height),
                                 QWidget::DrawWindowBackground | QWidget::DrawChildren);
        painter.end();
        QVERIFY2(read.copy(0, top, read.width(), height) == alone,
                 qPrintable(QStringLiteral("the strip at row %1").arg(top)));
    }
}

// The heights of a long section measured from its data are those its views give, for every
// kind of view, whether or not one of that kind is among the first views built.
void TestSectionExport::heightsFromDataEqualTheViews_data() {
    QTest::addColumn<SectionData>("section");
    QTest::addRow("bank, 120 questions") << bankSection(120, 0, 120);
    QTest::addRow("headings among them") << bankSection(150, 7, 150);
    QTest::addRow("every type, from the first") << bankSection(100, 0, 0);
    QTest::addRow("every type and headings, after the first views")
        << bankSection(130, 11, ExportHeights::kBuiltFirst + 5);
    Fixtures::DatabaseFixture fixture(QStringLiteral("sqlite"));
    Fixtures::writeVariedQuestionDatabase(fixture.sqlitePath(), kVariedQuestions);
    const std::unique_ptr<DatabaseConnection> connection = DatabaseConnection::open(fixture.url());
    DatabaseSource database(*connection);
    SectionChoice all;
    all.questions = SectionChoice::Questions::All;
    QTest::addRow("SQLite varied, %d questions, all roles", kVariedQuestions)
        << all.loadFrom(database, parseRoleList(u"0,1,2,3,4,5,6"_qs));
}

void TestSectionExport::heightsFromDataEqualTheViews() {
    QFETCH(SectionData, section);
    const std::optional<ExportHeights> fromData = ExportHeights::fromData(section);
    QVERIFY(fromData);
    const OffscreenSection views(section);
    const ExportHeights built = ExportHeights::of(views.view());
    QCOMPARE(built.items.size(), section.questions.size());
    QCOMPARE(fromData->items, built.items);
    QCOMPARE(fromData->lists, built.lists);
    QCOMPARE(fromData->panelMain, built.panelMain);
    // The rows hold texts of different heights.
    QVERIFY(std::adjacent_find(built.items.cbegin(), built.items.cend(), std::not_equal_to<>()) !=
            built.items.cend());
}

// A section whose heights the data cannot tell is left to its views, whose JSON is the same.
void TestSectionExport::heightsFromDataLeaveToTheViewsWhatDataCannotTell_data() {
    QTest::addColumn<SectionData>("section");
    QTest::addRow("no longer than the views built first")
        << bankSection(ExportHeights::kBuiltFirst, 0, 0);
    SectionData conditional = bankSection(100, 0, 100);
    conditional.questions[70].enableWhen.conditions.append(
        EnableCondition{conditional.questions[2].record.QID, EnableCondition::Operator::Exists});
    QTest::addRow("a question on conditions") << conditional;
    SectionData bare = bankSection(100, 0, 100);
    bare.questions[80] = bareQuestion(qtRadio, QStringLiteral("Bare"));
    QTest::addRow("a bare question") << bare;
}

void TestSectionExport::heightsFromDataLeaveToTheViewsWhatDataCannotTell() {
    QFETCH(SectionData, section);
    QVERIFY(!ExportHeights::fromData(section));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"section.json"_qs);
    exportSection(section, ExportFormat::Json, path, {});
    const OffscreenSection views(section);
    QCOMPARE(readAll(path),
             QJsonDocument(sectionToJson(views.view())).toJson(QJsonDocument::Indented));
}

void TestSectionExport::aFullDiskLeavesNoFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addRow("PDF, written as its pages are painted") << u"section.pdf"_qs;
    QTest::addRow("PNG, written a strip at a time") << u"section.png"_qs;
    QTest::addRow("JSON") << u"section.json"_qs;
}

// A write the system refuses is reported as the system words it, whichever writer was writing,
// and leaves no file behind.
void TestSectionExport::aFullDiskLeavesNoFile() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    ExportOptions options;
    options.width = 300;
    options.scale = 1;
    const SectionData section = SectionChoice().loadFrom(QuestionBank::instance(), kDefaultRoleSet);
    CheckedFileWriter::failNextForTests(CheckedFileWriter::Step::Write, ENOSPC);
    const auto clear = qScopeGuard([] { CheckedFileWriter::clearFailureForTests(); });
    try {
        exportSection(section, exportFormatOf(path), path, options, &QuestionBank::instance());
        QFAIL("the full disk was not reported");
    } catch (const FileError &e) {
        QVERIFY2(e.message().startsWith(
                     QStringLiteral("Cannot write %1: No space left on device").arg(path)),
                 qPrintable(e.message()));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

BRIVANE_TEST_MAIN(TestSectionExport)
#include "tst_sectionexport.moc"
