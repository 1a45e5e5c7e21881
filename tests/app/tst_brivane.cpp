// Runs the built program as a user would, from the command line, with no display.
#include "answerlist.h"
#include "brivaneversion.h"
#include "questionbank.h"
#include "questionmodel.h"
#include "testbackends.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// exitCode stays -1 when the process did not start or finish, and is -2 when it crashed.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// No display at all: exports must work without one.
QProcessEnvironment environmentWithoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM is removed too, so the program cannot be pointed at an offscreen or other
    // platform and must export with no display at all.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// The environment defaults to one without any display, which every tst_brivane run uses unless a
// caller passes another.
Run runProgram(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &env = environmentWithoutDisplay()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run run;
    // Waits five minutes at most; a hang is killed and reported in err with exitCode left at -1,
    // so the caller's exit check fails and shows why.
    if (!process.waitForStarted() || !process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not finish: ") + process.errorString();
        return run;
    }
    // A crash is reported as -2 rather than as any exit code, so it cannot pass for success or for
    // a usage error.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    // Both streams are read in full only after the process has ended.
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

Run brivane(const QStringList &arguments) {
    return runProgram(QStringLiteral(BRIVANE_EXECUTABLE), arguments);
}

// Output and error fill %2 and %3 in one arg call, so percent signs in the program's output are
// not substituted again.
QString describe(const Run &run) {
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3")
        .arg(run.exitCode)
        .arg(run.out, run.err);
}

// An empty object when the file is missing or holds no JSON object, so comparisons fail instead of
// crashing.
QJsonObject readJson(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Turns the keys into a set, so that key comparisons ignore order.
QSet<QString> keysOf(const QJsonObject &object) {
    const QStringList keys = object.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

// The questions of the default section in the order it shows them; several tests compare exported
// items with these positions.
const QList<qint32> kSectionQuestions{10, 11, 12, 17};

// Makes a question database with the bank's content, as a user would.
bool initDatabase(const QString &url, QString *why) {
    // --replace lets a rerun overwrite a database left from before; why always gets the run's
    // description, success or not.
    const Run run = runProgram(QStringLiteral(BRIVANE_DB_EXECUTABLE),
                               {QStringLiteral("init"), QStringLiteral("--replace"), url});
    *why = describe(run);
    return run.exitCode == 0;
}

// pdftotext breaks lines wherever the layout wraps; collapsing whitespace lets a phrase that spans
// lines still be found.
QString collapseSpaces(QString text) {
    return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

} // namespace

class TestBrivane : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void commandLine_data();
    void commandLine();
    void noDisplayWithoutExportSaysHowToExport();
    void failedExportLeavesNoFile_data();
    void failedExportLeavesNoFile();
    void failedExportKeepsTheOldFile();

    void jsonExportHoldsTheBanksSection_data();
    void jsonExportHoldsTheBanksSection();
    void fhirExportHoldsTheShownSection_data();
    void fhirExportHoldsTheShownSection();
    void pngExportShowsTheWholeSection();
    void pdfExportHoldsTheTextOnA4Pages();
    void pngScaleAndWidth_data();
    void pngScaleAndWidth();
    void pdfPagesAndArchive_data();
    void pdfPagesAndArchive();

    void databaseGivesTheSameSection_data();
    void databaseGivesTheSameSection();
    void importedQuestionnaireThroughTheCommandLine();

    void jsonExportHoldsTheChosenQuestions_data();
    void jsonExportHoldsTheChosenQuestions();
    void allQuestionsOfADatabase_data();
    void allQuestionsOfADatabase();

private:
    QTemporaryDir m_dir;
};

void TestBrivane::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Every test runs the built program, so a missing executable fails here, naming its path.
    QVERIFY2(QFile::exists(QStringLiteral(BRIVANE_EXECUTABLE)), BRIVANE_EXECUTABLE);
}

void TestBrivane::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expectedOut");
    QTest::addColumn<QString>("expectedErr");

    // Usage errors exit with 2, runtime failures such as no question found or no database file
    // with 1; an empty expected text matches any output.
    QTest::addRow("--help lists the options") << QStringList{"--help"} << 0 << "--database <URL>"
                                              << "";
    QTest::addRow("--help shows the role numbers") << QStringList{"--help"} << 0 << "--roles <LIST>"
                                                   << "";
    // The version line is the program's name and the version compiled into the test.
    QTest::addRow("--version") << QStringList{"--version"} << 0 << "brivane " BRIVANE_VERSION << "";
    QTest::addRow("unknown option") << QStringList{"--frobnicate"} << 2 << ""
                                    << "Unknown option 'frobnicate'";
    QTest::addRow("bad usage says where to look") << QStringList{"--frobnicate"} << 2 << ""
                                                  << "brivane --help";
    // Positional arguments are refused; a database must be given through --database.
    QTest::addRow("stray argument") << QStringList{"questions.db"} << 2 << ""
                                    << "Unexpected argument 'questions.db'";
    // Both bad role lists, a number and a name, must name the option in the error.
    QTest::addRow("role number 7") << QStringList{"--roles", "7", "--export", "x.json"} << 2 << ""
                                   << "--roles";
    QTest::addRow("role list with a name")
        << QStringList{"--roles", "medical", "--export", "x.json"} << 2 << ""
        << "--roles";
    // The message lists the extensions --export accepts.
    QTest::addRow("export to a text file") << QStringList{"--export", "section.txt"} << 2 << ""
                                           << ".png, .pdf or .json";
    QTest::addRow("database URL of no known kind")
        << QStringList{"--database", "mysql://host/q", "--export", "x.json"} << 2 << ""
        << "--database";
    // The same arguments appear in two rows, so the error must name both the option and the entry
    // that broke it.
    QTest::addRow("question list with a word names the option")
        << QStringList{"--questions", "10,x", "--export", "x.json"} << 2 << ""
        << "--questions";
    QTest::addRow("question list with a word names the entry")
        << QStringList{"--questions", "10,x", "--export", "x.json"} << 2 << ""
        << "\"x\" is not a question id";
    // Exit 1, not 2: the list parses, but none of its ids is in the bank.
    QTest::addRow("questions none of which exists")
        << QStringList{"--questions", "1,2", "--export", "x.json"} << 1 << ""
        << "None of the questions 1, 2 is in the compiled-in question bank, which holds ";
    // The error must name the database path that could not be opened.
    QTest::addRow("database file that does not exist")
        << QStringList{"--database", "sqlite:/nonexistent/brivane/q.db", "--export", "x.json"} << 1
        << ""
        << "/nonexistent/brivane/q.db";
}

void TestBrivane::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, expectedOut);
    QFETCH(QString, expectedErr);

    // Relative export names land in the test's own folder.
    for (QString &argument : arguments) {
        if (argument == QLatin1String("x.json"))
            argument = m_dir.filePath(argument);
    }
    const Run run = brivane(arguments);
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    QVERIFY2(run.out.contains(expectedOut), qPrintable(describe(run)));
    QVERIFY2(run.err.contains(expectedErr), qPrintable(describe(run)));
    // A failed run writes nothing to standard output.
    if (exitCode != 0)
        QVERIFY2(run.out.isEmpty(), qPrintable(describe(run)));
    // No row, successful or not, may leave the export file behind.
    QVERIFY(!QFile::exists(m_dir.filePath("x.json")));
}

void TestBrivane::noDisplayWithoutExportSaysHowToExport() {
    // With no arguments and no display the program cannot open its window and must say how to
    // export instead.
    const Run run = brivane({});
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    QVERIFY2(run.err.contains("no display"), qPrintable(describe(run)));
    QVERIFY2(run.err.contains("--export section.png"), qPrintable(describe(run)));
}

void TestBrivane::failedExportLeavesNoFile_data() {
    QTest::addColumn<QString>("name");
    // Each export kind must fail the same way when its folder is missing.
    QTest::addRow("png into a folder that does not exist") << "missing/section.png";
    QTest::addRow("pdf into a folder that does not exist") << "missing/section.pdf";
    QTest::addRow("json into a folder that does not exist") << "missing/section.json";
    QTest::addRow("questionnaire into a folder that does not exist") << "missing/section.fhir.json";
    // 252 characters plus ".pdf" make a 256-byte name, one over the usual 255-byte limit for a
    // file name, so the write fails with "File name too long".
    QTest::addRow("a name of 256 bytes") << QString(252, u'n') + ".pdf";
}

void TestBrivane::failedExportLeavesNoFile() {
    QFETCH(QString, name);
    const QString path = m_dir.filePath(name);
    const Run run = brivane({"--export", path});
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    // The error must name the path it failed on.
    QVERIFY2(run.err.contains("Cannot write") && run.err.contains(path), qPrintable(describe(run)));
    // The system's reason, never Qt's "Unknown error".
    QVERIFY2(run.err.contains("No such file or directory") ||
                 run.err.contains("File name too long"),
             qPrintable(describe(run)));
    QVERIFY(!QFile::exists(path));
    // Matches any file or hidden file starting with section, so a temporary file left beside the
    // target also fails the test.
    QCOMPARE(QDir(m_dir.path()).entryList({"section*", ".section*"}, QDir::Files | QDir::Hidden),
             QStringList());
}

void TestBrivane::failedExportKeepsTheOldFile() {
    // A database that opens but has no question tables fails while the section is built.
    const QString database = m_dir.filePath("notes.db");
    // Needs the sqlite3 command-line tool, here to make a database whose only table is unrelated.
    QVERIFY(QProcess::execute("sqlite3", {database, "CREATE TABLE notes (x INTEGER);"}) == 0);
    const QString path = m_dir.filePath("kept.json");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("{\"earlier\": true}\n");
    }
    // The export fails after the database opened, while the section is built, with a file already
    // at the target.
    const Run run = brivane({"--database", "sqlite:" + database, "--export", path});
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    QVERIFY2(!run.err.trimmed().isEmpty(), qPrintable(describe(run)));
    // The old content must survive the failed export unchanged.
    QCOMPARE(readJson(path), (QJsonObject{{"earlier", true}}));
    const QStringList left =
        QDir(m_dir.path()).entryList({"kept.json*"}, QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList{"kept.json"});
}

void TestBrivane::jsonExportHoldsTheBanksSection_data() {
    QTest::addColumn<QStringList>("roleArguments");
    QTest::addColumn<int>("roleByte");
    // The byte sets one bit per role number, as each row's label bears out: roles 1, 3, 4 and 5
    // give 2+8+16+32 = 58, role 1 alone gives 2, and roles 4 and 6 give 16+64 = 80.
    QTest::addRow("default roles 1,3,4,5 (58)") << QStringList{} << 58;
    QTest::addRow("qrNone alone (2)") << QStringList{"--roles", "1"} << 2;
}

void TestBrivane::jsonExportHoldsTheBanksSection() {
    QFETCH(QStringList, roleArguments);
    QFETCH(int, roleByte);
    const QString path = m_dir.filePath(QStringLiteral("section-%1.json").arg(roleByte));
    const Run run = brivane(roleArguments + QStringList{"--export", path});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));

    const QJsonObject section = readJson(path);
    // Exactly these keys at the top level, no more and no fewer.
    QCOMPARE(keysOf(section),
             (QSet<QString>{"Title", "Source", "RoleSet", "PanelMainHeight", "Items"}));
    // The default title counts the questions of the section.
    QCOMPARE(section["Title"].toString(), QStringLiteral("Section 01 - 4 Questions"));
    QCOMPARE(section["Source"].toString(), QStringLiteral("bank"));
    QCOMPARE(section["RoleSet"].toInt(), roleByte);

    const QJsonArray items = section["Items"].toArray();
    QCOMPARE(items.size(), kSectionQuestions.size());
    // Expected values are computed in the test process from the compiled-in bank, with the same
    // role set the export was given.
    const TQroleSet roleSet = TQroleSet::fromByte(roleByte);
    int heights = 0;
    for (int i = 0; i < items.size(); ++i) {
        const QJsonObject item = items[i].toObject();
        TQ q;
        q.QID = kSectionQuestions[i];
        QVERIFY(GetQ(q));
        // RoleSet is set before GetQComment so the comment looked up belongs to the exported
        // roles.
        q.RoleSet = roleSet;
        GetQComment(q);
        AnswerList answers;
        SetQListEditorItems(q.QID, answers);
        GetQListEditorComments(q, answers);

        // Exactly these keys in every item.
        QCOMPARE(keysOf(item),
                 (QSet<QString>{"QTitle", "QID", "QtID", "txtfID", "txtfHTML", "txtfText",
                                "txtfLocale", "Role", "RoleSet", "htmlTextC", "Height",
                                "ListHeight", "SelectComment", "Answers"}));
        // Items are numbered by position from 1, with the question id in brackets.
        QCOMPARE(item["QTitle"].toString(),
                 QStringLiteral("Question %1 [%2]").arg(i + 1).arg(q.QID));
        QCOMPARE(item["QID"].toInt(), q.QID);
        QCOMPARE(item["QtID"].toInt(), q.QtID);
        QCOMPARE(item["txtfID"].toInt(), q.txtfID);
        QCOMPARE(item["txtfHTML"].toString(), q.txtfHTML); // CR LF included
        QCOMPARE(item["txtfText"].toString(), q.txtfText);
        QCOMPARE(item["txtfLocale"].toString(), q.txtfLocale);
        // The role string is built from the same role set the byte decodes to.
        QCOMPARE(item["Role"].toString(), CreateQRoleString(roleSet));
        QCOMPARE(item["RoleSet"].toInt(), roleByte);
        QCOMPARE(item["htmlTextC"].toString(), q.htmlTextC);
        // All four are single-choice: the answers are loaded, so the Select Comment text is empty.
        QCOMPARE(q.QtID, int(qtRadio));
        QVERIFY(item["ListHeight"].toInt() > 0);
        QCOMPARE(item["SelectComment"].toString(), QString());
        QVERIFY(item["Height"].toInt() > 0);
        // Summed for the panel height check at the end.
        heights += item["Height"].toInt();

        const QJsonArray exported = item["Answers"].toArray();
        // The answer count and every field must match the list loaded for the question, in the
        // same order.
        QCOMPARE(exported.size(), answers.itemCount());
        for (int a = 0; a < exported.size(); ++a) {
            const QJsonObject answer = exported[a].toObject();
            const AnswerItem &expected = answers.item(a);
            QCOMPARE(keysOf(answer),
                     (QSet<QString>{"Text", "Value", "DataInteger", "DataString", "Tag"}));
            QCOMPARE(answer["Text"].toString(), expected.Text);
            QCOMPARE(answer["Value"].toString(), expected.Value);
            QCOMPARE(answer["DataInteger"].toInt(), expected.DataInteger);
            QCOMPARE(answer["DataString"].toString(), expected.DataString);
            QCOMPARE(answer["Tag"].toInt(), expected.Tag);
        }
    }
    // The panel height is the item heights plus 100; items of 200, 150, 300 and 250 would give
    // 1000.
    QCOMPARE(section["PanelMainHeight"].toInt(), heights + 100);
}

void TestBrivane::fhirExportHoldsTheShownSection_data() {
    QTest::addColumn<bool>("database");
    QTest::addColumn<QStringList>("roleArguments");
    QTest::addColumn<int>("roleByte");
    QTest::addRow("bank, default roles") << false << QStringList{} << 58;
    QTest::addRow("SQLite, Medical and Internal use")
        << true << QStringList{"--roles", "4,6"} << 80;
}

// The questionnaire holds the section shown: its questions, and the comments of its roles each
// in an item of their own.
void TestBrivane::fhirExportHoldsTheShownSection() {
    QFETCH(bool, database);
    QFETCH(QStringList, roleArguments);
    QFETCH(int, roleByte);
    QStringList arguments = roleArguments;
    if (database) {
        // Each database row makes its own file with brivane-db init, so the questionnaire comes
        // from SQLite instead of the bank.
        const QString url = QStringLiteral("sqlite:") + m_dir.filePath(u"fhir-export.db"_qs);
        QString why;
        QVERIFY2(initDatabase(url, &why), qPrintable(why));
        arguments << QStringLiteral("--database") << url;
    }
    const QString path = m_dir.filePath(QStringLiteral("section-%1.fhir.json").arg(roleByte));
    // Role arguments go first and --export last, whatever the source.
    const Run run = brivane(arguments + QStringList{"--export", path});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));

    const QJsonObject resource = readJson(path);
    QCOMPARE(resource["resourceType"].toString(), u"Questionnaire"_qs);
    QCOMPARE(resource["title"].toString(), u"Section 01 - 4 Questions"_qs);
    // meta.source begins with sqlite: for the database row and not for the bank.
    QCOMPARE(resource["meta"].toObject()["source"].toString().startsWith(u"sqlite:"_qs), database);
    const QJsonArray items = resource["item"].toArray();
    QCOMPARE(items.size(), kSectionQuestions.size());
    const TQroleSet roleSet = TQroleSet::fromByte(roleByte);
    for (int i = 0; i < items.size(); ++i) {
        const QJsonObject item = items[i].toObject();
        // Question items keep the section's order, and their linkId is the question id.
        QCOMPARE(item["linkId"].toString(), QString::number(kSectionQuestions[i]));
        QStringList expected;
        // Each role's comment is looked up on its own by giving the question a set of that single
        // role; kRoleCount bounds the role numbers.
        for (int role = 0; role < kRoleCount; ++role) {
            TQ q;
            q.QID = kSectionQuestions[i];
            QVERIFY(GetQ(q));
            q.RoleSet = TQroleSet{TQrole(role)};
            GetQComment(q);
            // Only a role in the exported set with a non-empty comment gets an item, named by
            // question id, ".comment." and role number, such as 11.comment.5 for question 11 and
            // role 5.
            if (roleSet.containsRoleNumber(role) && !q.htmlTextC.isEmpty())
                expected << u"%1.comment.%2"_qs.arg(q.QID).arg(role);
        }
        QStringList comments;
        // Children that are not comment items, such as answers, are ignored.
        for (const QJsonValue &child : item["item"].toArray()) {
            const QString linkId = child.toObject()["linkId"].toString();
            if (linkId.contains(u".comment."_qs))
                comments << linkId;
        }
        // Compared as lists, so the comment items must also appear in role order.
        QCOMPARE(comments, expected);
    }
}

void TestBrivane::pngExportShowsTheWholeSection() {
    const QString path = m_dir.filePath("section.png");
    const Run run = brivane({"--export", path});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // The export must not print this warning on stderr.
    QVERIFY2(!run.err.contains("propagateSizeHints"), qPrintable(describe(run)));
    const QImage image(path);
    QVERIFY(!image.isNull());
    // 464 pixels is the default layout width.
    QCOMPARE(image.width(), 464);
    // Four unfolded questions do not fit the 822 pixels below the top bar: the image holds
    // more than a window would show.
    QVERIFY2(image.height() > 822, qPrintable(QString::number(image.height())));

    // The blue headers of the section and its four questions, top to bottom (the section's
    // header and the first question's touch, and show as one band).
    const QRgb blue = qRgb(0, 0, 255);
    // A row counts as blue when more than half its pixels are pure blue; a band begins where a
    // blue row follows one that is not.
    QList<int> bandTops;
    bool inBand = false;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        int bluePixels = 0;
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is forced to opaque so a pixel compares equal to the opaque blue whatever the
            // image's alpha.
            const QRgb pixel = image.pixel(x, y) | 0xFF000000;
            bluePixels += pixel == blue;
            // Capped at 100 colours, enough to tell text from a few flat colours without keeping
            // every one.
            if (colours.size() < 100)
                colours.insert(pixel);
        }
        const bool blueRow = bluePixels > image.width() / 2;
        if (blueRow && !inBand)
            bandTops << y;
        inBand = blueRow;
    }
    // Five headers give four bands, because the section's header and the first question's merge
    // into one.
    QCOMPARE(bandTops.size(), 4);
    // The section header lies at the very top of the image.
    QCOMPARE(bandTops.first(), 0);
    // The last question, unfolded, lies below what the window shows at once.
    QVERIFY2(bandTops.last() > 822, qPrintable(QString::number(bandTops.last())));
    // Antialiased text produces many shades; a blank or flat-coloured image would not.
    QVERIFY2(colours.size() >= 20, "the image shows text, not a few flat colours");
}

void TestBrivane::pngScaleAndWidth_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("layoutWidth");
    QTest::addColumn<int>("scale");
    QTest::addRow("scale 2") << QStringList{"--scale", "2"} << 464 << 2;
    QTest::addRow("width 800") << QStringList{"--width", "800"} << 800 << 1;
    QTest::addRow("width 800 at scale 3")
        << QStringList{"--width", "800", "--scale", "3"} << 800 << 3;
}

// --scale draws the same layout with more pixels; --width lays it out at another width.
void TestBrivane::pngScaleAndWidth() {
    QFETCH(QStringList, options);
    QFETCH(int, layoutWidth);
    QFETCH(int, scale);
    const QString plainPath = m_dir.filePath("plain.png");
    const QString path = m_dir.filePath("scaled.png");
    // The plain image is laid out at the row's width, so only the scale differs between the two
    // images.
    Run run = brivane({"--export", plainPath, "--width", QString::number(layoutWidth)});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // Options follow --export, so the same run order holds for every row.
    run = brivane(QStringList{"--export", path} + options);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const QImage plain(plainPath);
    const QImage scaled(path);
    QVERIFY(!plain.isNull() && !scaled.isNull());
    QCOMPARE(plain.width(), layoutWidth);
    // Both width and height multiply by the scale; --width 800 at scale 3 gives an image 2400
    // pixels wide.
    QCOMPARE(scaled.size(), plain.size() * scale);
    if (scale > 1) {
        // The same picture: shrunk back, it matches the plain one nearly everywhere.
        const QImage shrunk =
            scaled.scaled(plain.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        const QImage reference = plain.convertToFormat(QImage::Format_RGB32);
        qint64 close = 0;
        // Every third pixel in each direction is sampled; a sample is close when its red, green
        // and blue differences together stay under 90.
        for (int y = 0; y < reference.height(); y += 3) {
            for (int x = 0; x < reference.width(); x += 3) {
                const QColor a = reference.pixelColor(x, y), b = shrunk.pixelColor(x, y);
                close += qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) +
                             qAbs(a.blue() - b.blue()) <
                         90;
            }
        }
        // Counts the sampled points, rounding up: a width of 464 gives (464+2)/3 = 155 columns, x
        // = 0, 3, …, 462.
        const qint64 sampled = qint64((reference.height() + 2) / 3) * ((reference.width() + 2) / 3);
        // More than nine tenths of the samples must be close; text edges differ after resampling,
        // so exact equality is not asked.
        QVERIFY2(close > sampled * 9 / 10,
                 qPrintable(QStringLiteral("%1 of %2").arg(close).arg(sampled)));
    }
}

void TestBrivane::pdfPagesAndArchive_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("pageSize");
    QTest::addColumn<bool>("archive");
    // Page sizes in points as pdfinfo prints them: A4 is 595 x 842, Letter 612 x 792.
    QTest::addRow("default: A4") << QStringList{} << "595 x 842" << false;
    QTest::addRow("Letter") << QStringList{"--page-size", "Letter"} << "612 x 792" << false;
    QTest::addRow("archival A4") << QStringList{"--pdf-archive"} << "595 x 842" << true;
}

// The page size asked for, PDF/A-1b declared when asked for, and the metadata: title, subject
// (source and roles), creator and creation date.
void TestBrivane::pdfPagesAndArchive() {
    QFETCH(QStringList, options);
    QFETCH(QString, pageSize);
    QFETCH(bool, archive);
    const QString path = m_dir.filePath("pages.pdf");
    const Run run = brivane(QStringList{"--export", path} + options);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // Needs poppler's pdfinfo on the path; its output is matched line by line below.
    const Run info = runProgram("pdfinfo", {path});
    QVERIFY2(info.exitCode == 0, qPrintable(describe(info)));
    const QStringList points = pageSize.split(" x ");
    // pdfinfo may print a fraction after the width, which the optional group allows.
    QVERIFY2(info.out.contains(QRegularExpression(
                 QStringLiteral("Page size:\\s+%1(\\.\\d+)? x %2").arg(points[0], points[1]))),
             qPrintable(info.out));
    QVERIFY2(info.out.contains(QRegularExpression("Title:\\s+Section 01 - 4 Questions")),
             qPrintable(info.out));
    QVERIFY2(info.out.contains(QRegularExpression("Creator:\\s+Brivane \\d")),
             qPrintable(info.out));
    QVERIFY2(info.out.contains(QRegularExpression("CreationDate:\\s+\\S")), qPrintable(info.out));
    const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(info.out);
    QVERIFY(pages.hasMatch());
    // The default section takes three pages or fewer at either page size.
    QVERIFY2(pages.captured(1).toInt() <= 3, qPrintable(info.out));

    const Run meta = runProgram("pdfinfo", {"-meta", path});
    QVERIFY2(meta.exitCode == 0, qPrintable(describe(meta)));
    // The subject names the source and the default roles by name.
    QVERIFY2(
        meta.out.contains("Compiled-in questions · Roles: General, Witness, Medical, Diagnostic"),
        qPrintable(meta.out));
    // The PDF/A identification appears in the XMP metadata only when --pdf-archive was given.
    QCOMPARE(meta.out.contains("pdfaid:part=\"1\""), archive);
    QCOMPARE(meta.out.contains("pdfaid:conformance=\"B\""), archive);
    // The metadata's date is the document information's.
    const QRegularExpressionMatch created =
        QRegularExpression("xmp:CreateDate=\"([^\"]+)\"").match(meta.out);
    QVERIFY2(created.hasMatch(), qPrintable(meta.out));
    // -isodates prints the creation date in ISO form; it must contain the XMP date, so both places
    // agree.
    const Run isoInfo = runProgram("pdfinfo", {"-isodates", path});
    QVERIFY2(isoInfo.out.contains(created.captured(1)),
             qPrintable(isoInfo.out + created.captured(1)));

    // Every word as written: no ligature glyph in the text layer.
    const Run text = runProgram("pdftotext", {path, "-"});
    // Words with ff, fl and fi, letter pairs a font may draw as a single ligature.
    for (const char *word : {"stiff", "flaccid", "confirm", "Recollection"})
        QVERIFY2(text.out.contains(QLatin1String(word)), word);
    // U+FB00 to U+FB06 are the Unicode Latin ligatures such as ff, fi and fl; none may appear in
    // the extracted text.
    QVERIFY(!text.out.contains(QRegularExpression("[\\x{FB00}-\\x{FB06}]")));
}

void TestBrivane::pdfExportHoldsTheTextOnA4Pages() {
    const QString path = m_dir.filePath("section.pdf");
    const Run run = brivane({"--export", path});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A PDF file begins with the bytes %PDF-.
    QVERIFY(file.read(5) == "%PDF-");

    // Without pdftotext the check cannot run, so the test fails instead of skipping.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QFAIL("pdftotext is missing: scripts/deps installs it");
    const Run info = runProgram("pdfinfo", {path});
    QVERIFY2(info.exitCode == 0, qPrintable(describe(info)));
    // A4 is 595 × 842 points.
    QVERIFY2(info.out.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 842")),
             qPrintable(info.out));
    const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(info.out);
    QVERIFY(pages.hasMatch());
    // The default section needs at least two pages.
    QVERIFY2(pages.captured(1).toInt() >= 2, "the section is longer than one page");

    const Run text = runProgram("pdftotext", {path, "-"});
    QVERIFY2(text.exitCode == 0, qPrintable(describe(text)));
    // Whitespace is collapsed so titles and sentences wrapped across lines still match.
    const QString words = collapseSpaces(text.out);
    QVERIFY2(words.contains("Section 01 - 4 Questions"), qPrintable(words));
    for (int i = 0; i < kSectionQuestions.size(); ++i) {
        const QString title =
            QStringLiteral("Question %1 [%2]").arg(i + 1).arg(kSectionQuestions[i]);
        // Each question starts once; one that breaks goes on under its header marked continued.
        QCOMPARE(words.count(title) - words.count(title + QStringLiteral(" (continued)")), 1);
        TQ q;
        q.QID = kSectionQuestions[i];
        QVERIFY(GetQ(q));
        // Each question's plain text must appear somewhere in the extracted words.
        QVERIFY2(words.contains(q.txtfText), qPrintable(q.txtfText + "\n---\n" + words));
    }
    // Question 11 is the one that breaks across a page in the default layout.
    QVERIFY(words.contains("Question 2 [11] (continued)"));
    // An answer and a comment for the default roles (question 11, role 5).
    QVERIFY(words.contains("Normal motor control"));
    QVERIFY(words.contains("TLOC is ruled out when motor control was normal for the entire event"));
}

void TestBrivane::databaseGivesTheSameSection_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("url");
    QTest::addRow("sqlite file made by brivane-db init")
        << QStringLiteral("sqlite") << QStringLiteral("sqlite:") + m_dir.filePath("questions.db");
    QTest::addRow("PostgreSQL server of the test run")
        << QStringLiteral("postgresql") << Fixtures::pgTestUrl();
}

void TestBrivane::databaseGivesTheSameSection() {
    QFETCH(QString, backend);
    QFETCH(QString, url);
    REQUIRE_BACKEND(backend);
    QString why;
    // The database is made fresh for each backend before the two exports are compared.
    QVERIFY2(initDatabase(url, &why), qPrintable(why));

    const QString fromBank = m_dir.filePath("bank.json");
    const QString fromDatabase = m_dir.filePath("database.json");
    // Both runs use roles 1 and 4, so the only difference between them is where the questions come
    // from.
    Run run = brivane({"--roles", "1,4", "--export", fromBank});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    run = brivane({"--roles", "1,4", "--database", url, "--export", fromDatabase});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));

    QJsonObject bank = readJson(fromBank);
    QJsonObject database = readJson(fromDatabase);
    QCOMPARE(database["Source"].toString(), QStringLiteral("database"));
    QCOMPARE(database["Items"].toArray().size(), 4);
    // Source is the only field that differs between bank and database; without it the two objects
    // must be equal.
    bank.remove("Source");
    database.remove("Source");
    QCOMPARE(database, bank);
}

// A form builder's questionnaire, imported by brivane-db and opened with --database: its title
// names the section, help items are the question's comment, enableWhen display items the
// comments of their answer.
void TestBrivane::importedQuestionnaireThroughTheCommandLine() {
    const QString url = QStringLiteral("sqlite:") + m_dir.filePath(u"form-builder.db"_qs);
    // The form builder's file from the source tree is imported into a fresh SQLite database,
    // replacing any earlier one.
    const Run import = runProgram(
        QStringLiteral(BRIVANE_DB_EXECUTABLE),
        {u"import-fhir"_qs, u"--replace"_qs,
         QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/form-builder-questionnaire.json"), url});
    QVERIFY2(import.exitCode == 0, qPrintable(describe(import)));

    const QString json = m_dir.filePath(u"form-builder.json"_qs);
    // --questions all takes every question the imported database holds.
    Run run = brivane({"--database", url, "--questions", "all", "--export", json});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const QJsonObject exported = readJson(json);
    QCOMPARE(exported["Title"].toString(), u"Attack follow-up"_qs);
    // A blank form holds every question, the one asked only when standing too.
    const QJsonArray items = exported["Items"].toArray();
    // Six items, the conditional question last.
    QCOMPARE(items.size(), 6);
    QCOMPARE(items[5]["txtfText"].toString(), u"Did the patient fall?"_qs);
    // QtID 0 marks the group item, which carries the group's text.
    QCOMPARE(items[0]["QtID"].toInt(), 0);
    QCOMPARE(items[0]["txtfText"].toString(), u"About the last attack"_qs);
    const QJsonObject where = items[1].toObject();
    // The help item of the question becomes its comment.
    QCOMPARE(where["htmlTextC"].toString(),
             u"Ask the witness when the patient cannot remember."_qs);
    const QJsonArray answers = where["Answers"].toArray();
    QCOMPARE(answers.size(), 3);
    QCOMPARE(answers[2]["Text"].toString(), u"In the street"_qs);
    // The answer's comment keeps its HTML entities escaped.
    QCOMPARE(answers[2]["DataString"].toString(),
             u"Note any injuries &amp; who helped &lt;first&gt;."_qs);
    QCOMPARE(answers[0]["DataString"].toString(), QString());
    // The patient is not the general reader the form's help was written for.
    run = brivane({"--database", url, "--questions", "all", "--roles", "2", "--export", json});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // With role 2 alone the question's comment is empty.
    QCOMPARE(readJson(json)["Items"][1]["htmlTextC"].toString(), QString());

    // The printed form asks every question and says when the conditional one is asked.
    const QString pdf = m_dir.filePath(u"form-builder.pdf"_qs);
    run = brivane({"--database", url, "--questions", "all", "--export", pdf});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_qs, {pdf, u"-"_qs});
    QVERIFY(pdftotext.waitForFinished());
    // simplified collapses the line breaks, so the sentence is matched across lines.
    const QString printed = QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
    QVERIFY2(printed.contains(u"Did the patient fall? Asked when “How was the patient when it "
                              u"began?” is answered “Standing”."_qs),
             qPrintable(printed));
    // The group is a heading: its text once, not as a question's header and again below it.
    QCOMPARE(printed.count(u"About the last attack"_qs), 1);

    const QString png = m_dir.filePath(u"form-builder.png"_qs);
    run = brivane({"--database", url, "--questions", "all", "--width", "600", "--export", png});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const QImage image(png);
    // --width sets the image width at scale 1.
    QCOMPARE(image.width(), 600);
    QVERIFY(image.height() > 200);
}

void TestBrivane::jsonExportHoldsTheChosenQuestions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<qint32>>("ids");
    QTest::addColumn<QString>("title");

    QTest::addRow("a list in its order") << QStringList{"--questions", "10,18,20"}
                                         << QList<qint32>{10, 18, 20} << "Section 01 - 3 Questions";
    // Ids not in the bank, 99 and -1, are dropped; the others keep the order given.
    QTest::addRow("unknown ids left out") << QStringList{"--questions", "20,99,10,-1"}
                                          << QList<qint32>{20, 10} << "Section 01 - 2 Questions";
    // all gives the bank's seven questions in bank order.
    QTest::addRow("all of the bank")
        << QStringList{"--questions", "all"} << QList<qint32>{10, 11, 12, 17, 18, 19, 20}
        << "Section 01 - 7 Questions";
    QTest::addRow("a given title") << QStringList{"--questions", "18", "--title", "Decisions"}
                                   << QList<qint32>{18} << "Decisions";
    // --title alone keeps the default questions.
    QTest::addRow("a title for the default questions")
        << QStringList{"--title", "Attack"} << kSectionQuestions << "Attack";
}

void TestBrivane::jsonExportHoldsTheChosenQuestions() {
    QFETCH(QStringList, arguments);
    QFETCH(QList<qint32>, ids);
    QFETCH(QString, title);
    const QString path = m_dir.filePath(QStringLiteral("chosen.json"));
    const Run run = brivane(arguments + QStringList{"--export", path});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));

    const QJsonObject section = readJson(path);
    QCOMPARE(section["Title"].toString(), title);
    const QJsonArray items = section["Items"].toArray();
    QList<qint32> exported;
    for (int i = 0; i < items.size(); ++i) {
        const QJsonObject item = items[i].toObject();
        exported << item["QID"].toInt();
        // Titles number the questions by position from 1.
        QCOMPARE(item["QTitle"].toString(),
                 QStringLiteral("Question %1 [%2]").arg(i + 1).arg(item["QID"].toInt()));
        TQ q;
        q.QID = item["QID"].toInt();
        QVERIFY(GetQ(q));
        QCOMPARE(item["txtfText"].toString(), q.txtfText);
    }
    // Compared as a list, so the order of the ids counts too.
    QCOMPARE(exported, ids);
}

void TestBrivane::allQuestionsOfADatabase_data() {
    // The same rows, SQLite and PostgreSQL, as databaseGivesTheSameSection.
    databaseGivesTheSameSection_data();
}

void TestBrivane::allQuestionsOfADatabase() {
    QFETCH(QString, backend);
    QFETCH(QString, url);
    REQUIRE_BACKEND(backend);
    QString why;
    QVERIFY2(initDatabase(url, &why), qPrintable(why));

    const QString fromBank = m_dir.filePath("all-bank.json");
    const QString fromDatabase = m_dir.filePath("all-database.json");
    // The whole bank exported directly, then the same from the database just made.
    Run run = brivane({"--questions", "all", "--export", fromBank});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    run = brivane({"--questions", "all", "--database", url, "--export", fromDatabase});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));

    // brivane-db init wrote the bank's seven questions: the same section, from the database.
    QJsonObject bank = readJson(fromBank);
    QJsonObject database = readJson(fromDatabase);
    QCOMPARE(database["Source"].toString(), QStringLiteral("database"));
    // The title counts the seven questions, as the bank's own export does.
    QCOMPARE(database["Title"].toString(), QStringLiteral("Section 01 - 7 Questions"));
    QCOMPARE(database["Items"].toArray().size(), 7);
    bank.remove("Source");
    database.remove("Source");
    // With Source removed, the two exports must be equal in every item and field.
    QCOMPARE(database, bank);
}

QTEST_GUILESS_MAIN(TestBrivane)
#include "tst_brivane.moc"
