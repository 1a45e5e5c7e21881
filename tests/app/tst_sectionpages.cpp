#include "fonts.h"
#include "questionbank.h"
#include "sectiondata.h"
#include "sectionpages.h"
#include "sectionprintlayout.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

// The section on paper: how questions fall on pages, and what the pages say (read back from the
// PDF with pdftotext).
class TestSectionPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void questionsOnPages_data();
    void questionsOnPages();
    void pagesCarryHeaderFooterAndAnswerComments();
    void defaultSectionOnThreePagesAtMost_data();
    void defaultSectionOnThreePagesAtMost();

private:
    QTemporaryDir m_dir;
};

namespace {

// A4 less 12 mm margins, in pixels of 1/96 inch.
const QSizeF kA4Printable(186 / 25.4 * 96, 273 / 25.4 * 96);

// A question whose comment is `lines` lines long.
QuestionData questionOfLines(int number, int lines) {
    QuestionData q;
    q.title = QStringLiteral("Question %1 [%2]").arg(number).arg(100 + number);
    q.fromSource = true;
    q.type = qtNone;
    q.commentShown = true;
    q.record.txtfHTML = QStringLiteral("Question text %1").arg(number);
    QStringList text;
    for (int i = 0; i < lines; ++i)
        text << QStringLiteral("Line %1 of question %2").arg(i + 1).arg(number);
    q.record.htmlTextC = text.join(QStringLiteral("<br>"));
    return q;
}

SectionData sectionOfLines(const QList<int> &lines) {
    SectionData section;
    section.title = QStringLiteral("Printed section");
    section.roleSet = kDefaultRoleSet;
    for (int i = 0; i < lines.size(); ++i)
        section.questions << questionOfLines(i + 1, lines[i]);
    return section;
}

// The text of each page of a PDF, as pdftotext reads it.
QStringList pdfPages(const QString &path) {
    QProcess run;
    run.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!run.waitForFinished(60000) || run.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(run.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QString writePdf(const QString &path, const SectionData &section, QPageSize::PageSizeId size,
                 int *pages = nullptr) {
    QPdfWriter writer(path);
    writer.setResolution(300);
    setSectionPageLayout(writer, size);
    const int count = printSection(section, writer, QDateTime(QDate(2026, 12, 13), QTime(9, 30)));
    if (pages)
        *pages = count;
    return path;
}

SectionData defaultSection(TQroleSet roles = kDefaultRoleSet) {
    return loadSection(QuestionBank::instance(), QStringLiteral("Section 01 - 4 Questions"),
                       {10, 11, 12, 17}, roles);
}

} // namespace

void TestSectionPages::initTestCase() {
    installFontSubstitutions();
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QFAIL("pdftotext is missing: scripts/deps installs it");
}

using Slices = QList<QList<QPair<int, bool>>>; // per page: (question, continued)
Q_DECLARE_METATYPE(Slices)

void TestSectionPages::questionsOnPages_data() {
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<Slices>("pages");
    // About 40 lines of comment fill a page's body.
    QTest::addRow("short questions share a page")
        << QList<int>{3, 3, 3, 3} << Slices{{{0, false}, {1, false}, {2, false}, {3, false}}};
    QTest::addRow("one that does not fit the rest of a page starts the next, whole")
        << QList<int>{20, 20} << Slices{{{0, false}}, {{1, false}}};
    QTest::addRow("one taller than a page continues, its header repeated")
        << QList<int>{3, 90, 3}
        << Slices{{{0, false}}, {{1, false}}, {{1, true}}, {{1, true}, {2, false}}};
    QTest::addRow("the next question follows a continued one on its last page")
        << QList<int>{60, 2} << Slices{{{0, false}}, {{0, true}, {1, false}}};
}

void TestSectionPages::questionsOnPages() {
    QFETCH(QList<int>, lines);
    QFETCH(Slices, pages);
    const SectionData section = sectionOfLines(lines);
    const SectionPrintLayout layout(section, kA4Printable);
    Slices found;
    for (int page = 0; page < layout.pageCount(); ++page) {
        QList<QPair<int, bool>> slices;
        for (const SectionPrintLayout::Slice &slice : layout.slicesOn(page)) {
            slices << qMakePair(slice.question, slice.continued);
            QVERIFY(slice.top + slice.height <= layout.bodyHeight() + 0.5);
            // A question that fits on a page is never split.
            if (layout.questionHeight(slice.question) <= layout.bodyHeight())
                QVERIFY(!slice.continued && slice.complete);
        }
        found << slices;
    }
    QCOMPARE(found, pages);

    // On paper: each question's text where it starts, its lines once, "(continued)" where it goes
    // on.
    const QString path =
        writePdf(m_dir.filePath(QStringLiteral("lines.pdf")), section, QPageSize::A4);
    const QStringList text = pdfPages(path);
    QCOMPARE(text.size(), pages.size());
    for (int page = 0; page < pages.size(); ++page) {
        for (const auto &[question, continued] : pages[page]) {
            const QString title = section.questions[question].title;
            QVERIFY2(
                text[page].contains(continued ? title + QStringLiteral(" (continued)") : title),
                qPrintable(text[page]));
            QCOMPARE(text[page].contains(QStringLiteral("Question text %1").arg(question + 1)),
                     !continued);
        }
    }
    const QString all = text.join(QLatin1Char('\n'));
    for (int q = 0; q < lines.size(); ++q)
        for (int i = 0; i < lines[q]; ++i)
            QCOMPARE(all.count(QStringLiteral("Line %1 of question %2\n").arg(i + 1).arg(q + 1)) +
                         all.count(QStringLiteral("Line %1 of question %2 ").arg(i + 1).arg(q + 1)),
                     1);
}

// Every page has the section's title and a footer with the source, the roles, the time of
// printing and "page n of m"; every answer has its own comment below it, and an answer without
// one has none.
void TestSectionPages::pagesCarryHeaderFooterAndAnswerComments() {
    const SectionData section = defaultSection();
    int count = 0;
    const QStringList pages = pdfPages(
        writePdf(m_dir.filePath(QStringLiteral("default.pdf")), section, QPageSize::A4, &count));
    QCOMPARE(pages.size(), count);
    const QString printed =
        QLocale().toString(QDateTime(QDate(2026, 12, 13), QTime(9, 30)), QLocale::ShortFormat);
    for (int page = 0; page < count; ++page) {
        const QString &text = pages[page];
        QVERIFY2(text.contains(QStringLiteral("Section 01 - 4 Questions")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Compiled-in questions · Roles: General, Witness, "
                                              "Medical, Diagnostic")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("printed ") + printed), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("page %1 of %2").arg(page + 1).arg(count)),
                 qPrintable(text));
    }
    const QString all = pages.join(QLatin1Char('\n')).simplified();
    for (const QuestionData &question : section.questions) {
        for (int a = 0; a < question.answers.size(); ++a) {
            const AnswerItem &answer = question.answers[a];
            const qsizetype at = all.indexOf(answer.Text);
            QVERIFY2(at >= 0, qPrintable(answer.Text));
            if (answer.DataString.isEmpty())
                continue;
            // The comment's first words come after its answer and before the next answer.
            QTextDocument comment;
            comment.setHtml(answer.DataString);
            const QString words = comment.toPlainText().simplified().left(25);
            const qsizetype commentAt = all.indexOf(words, at);
            QVERIFY2(commentAt > at, qPrintable(words));
            if (a + 1 < question.answers.size())
                QVERIFY2(commentAt < all.indexOf(question.answers[a + 1].Text, at),
                         qPrintable(words));
        }
    }
    // Words with letters that fonts like to join are read back as letters.
    for (const char *word : {"stiff", "flaccid"})
        QVERIFY2(all.contains(QLatin1String(word)), word);
}

void TestSectionPages::defaultSectionOnThreePagesAtMost_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("roles");
    QTest::addRow("A4, default roles") << int(QPageSize::A4) << int(kDefaultRoleSet.toByte());
    QTest::addRow("Letter, default roles")
        << int(QPageSize::Letter) << int(kDefaultRoleSet.toByte());
    QTest::addRow("A4, every role") << int(QPageSize::A4) << 127;
}

void TestSectionPages::defaultSectionOnThreePagesAtMost() {
    QFETCH(int, size);
    QFETCH(int, roles);
    const SectionData section = defaultSection(TQroleSet::fromByte(quint8(roles)));
    int count = 0;
    writePdf(m_dir.filePath(QStringLiteral("three.pdf")), section,
             static_cast<QPageSize::PageSizeId>(size), &count);
    QVERIFY2(count <= 3, qPrintable(QString::number(count)));
    QPdfWriter probe(m_dir.filePath(QStringLiteral("probe.pdf")));
    setSectionPageLayout(probe, static_cast<QPageSize::PageSizeId>(size));
    const qreal scale = probe.logicalDpiX() / 96.0;
    const SectionPrintLayout layout(section, QSizeF(probe.width() / scale, probe.height() / scale));
    QCOMPARE(layout.pageCount(), count);
    for (int page = 0; page < count; ++page)
        for (const SectionPrintLayout::Slice &slice : layout.slicesOn(page))
            QVERIFY2(!slice.continued && slice.complete,
                     qPrintable(QStringLiteral("question %1 split").arg(slice.question + 1)));
}

QTEST_MAIN(TestSectionPages)
#include "tst_sectionpages.moc"
