#include "exportformat.h"
#include "fonts.h"
#include "questionbank.h"
#include "sectiondata.h"
#include "sectionpages.h"
#include "sectionprintlayout.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <algorithm>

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
    void roleCommentsAreParagraphs_data();
    void roleCommentsAreParagraphs();
    void pagesFillAndBreakBetweenParagraphs_data();
    void pagesFillAndBreakBetweenParagraphs();
    void largeSectionPrintsAsBefore_data();
    void largeSectionPrintsAsBefore();
    void printingHoldsOnePageOfTexts();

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

// A single-choice question of `answers` answers, each with a comment, and a comment of `lines`
// lines for each of the roles General, Witness and Medical.
QuestionData questionOfRoles(int number, int answers, int lines) {
    QuestionData q = questionOfLines(number, 0);
    q.type = qtRadio;
    for (int a = 0; a < answers; ++a) {
        AnswerItem answer;
        answer.Text = QStringLiteral("Answer %1 of question %2").arg(a + 1).arg(number);
        answer.DataString = QStringLiteral("Comment on answer %1").arg(a + 1);
        q.answers << answer;
    }
    q.record.htmlTextC.clear();
    for (TQrole role : {qrNone, qrWitness, qrMedical}) {
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral("Line %1 for %2").arg(i + 1).arg(roleName(role));
        q.roleComments << RoleComment{role, text.join(QStringLiteral("<br>"))};
        q.record.htmlTextC += q.roleComments.last().html;
    }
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
                 int *pages = nullptr, const FilledAnswers *answers = nullptr) {
    QPdfWriter writer(path);
    writer.setResolution(300);
    setSectionPageLayout(writer, size);
    const int count =
        printSection(section, writer, QDateTime(QDate(2026, 12, 13), QTime(9, 30)), answers);
    if (pages)
        *pages = count;
    return path;
}

// As printed: with each comment's role paragraphs.
SectionData defaultSection(TQroleSet roles = kDefaultRoleSet) {
    return sectionForPaper(loadSection(QuestionBank::instance(),
                                       QStringLiteral("Section 01 - 4 Questions"), {10, 11, 12, 17},
                                       roles),
                           QuestionBank::instance());
}

// What the layout's page map must hold whatever the section: an answer list on one page whole;
// a question that fits on a page broken at most once, before a paragraph, and only where moving
// it whole would have left more than a third of the page empty.
void checkBreaks(const SectionPrintLayout &layout) {
    struct Found {
        int page;
        SectionPrintLayout::Slice slice;
    };
    QMap<int, QList<Found>> byQuestion;
    for (int page = 0; page < layout.pageCount(); ++page)
        for (const SectionPrintLayout::Slice &slice : layout.slicesOn(page)) {
            QVERIFY(slice.top + slice.height <= layout.bodyHeight() + 0.5);
            byQuestion[slice.question] << Found{page, slice};
        }
    for (auto it = byQuestion.cbegin(); it != byQuestion.cend(); ++it) {
        const int question = it.key();
        const QList<Found> &slices = it.value();
        const auto [first, end] = layout.answerParts(question);
        if (first < end) {
            int holding = 0;
            for (const Found &found : slices)
                if (found.slice.firstPart < end && found.slice.endPart > first) {
                    ++holding;
                    QVERIFY2(
                        found.slice.firstPart <= first && found.slice.endPart >= end,
                        qPrintable(QStringLiteral("answers of question %1 cut").arg(question + 1)));
                }
            QVERIFY2(holding == 1, qPrintable(QStringLiteral("answers of question %1 on %2 pages")
                                                  .arg(question + 1)
                                                  .arg(holding)));
        }
        if (layout.questionHeight(question) > layout.bodyHeight())
            continue;
        QVERIFY(slices.size() <= 2);
        QVERIFY(!slices.first().slice.continued);
        QVERIFY(slices.last().slice.complete);
        if (slices.size() == 1)
            continue;
        const SectionPrintLayout::Slice &head = slices[0].slice;
        const SectionPrintLayout::Slice &rest = slices[1].slice;
        QCOMPARE(slices[1].page, slices[0].page + 1);
        QVERIFY(rest.continued && !head.complete);
        QVERIFY2(layout.paragraphBreaks(question).contains(rest.firstPart),
                 qPrintable(QString::number(rest.firstPart)));
        QCOMPARE(head.endPart, rest.firstPart);
        QCOMPARE(rest.top, 0);
        // The page above the question had more than a third of the page free (less the gap
        // between questions).
        QVERIFY(layout.bodyHeight() - head.top + 20 > layout.bodyHeight() / 3);
    }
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
Q_DECLARE_METATYPE(SectionData)

void TestSectionPages::questionsOnPages_data() {
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<Slices>("pages");
    // About 40 lines of comment fill a page's body.
    QTest::addRow("short questions share a page")
        << QList<int>{3, 3, 3, 3} << Slices{{{0, false}, {1, false}, {2, false}, {3, false}}};
    QTest::addRow("one that does not fit the rest of a page starts the next, whole")
        << QList<int>{30, 20} << Slices{{{0, false}}, {{1, false}}};
    QTest::addRow("where that leaves more than a third empty, it breaks before its comment")
        << QList<int>{20, 20} << Slices{{{0, false}, {1, false}}, {{1, true}}};
    QTest::addRow("one taller than a page starts under the one before, its header repeated")
        << QList<int>{3, 90, 3}
        << Slices{{{0, false}, {1, false}}, {{1, true}}, {{1, true}, {2, false}}};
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
        }
        found << slices;
    }
    QCOMPARE(found, pages);
    checkBreaks(layout);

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
    // Questions break only between paragraphs, answer lists never.
    checkBreaks(layout);
}

void TestSectionPages::roleCommentsAreParagraphs_data() {
    QTest::addColumn<int>("roles");
    QTest::addRow("default roles") << int(kDefaultRoleSet.toByte());
    QTest::addRow("every role") << 127;
    QTest::addRow("witness alone") << int(TQroleSet{qrWitness}.toByte());
}

// Each role's comment is a paragraph of its own, led by the role's name: told apart without
// colour. Question 11's witness comment ends mid-sentence; the next role's no longer runs on
// from it.
void TestSectionPages::roleCommentsAreParagraphs() {
    QFETCH(int, roles);
    const SectionData section =
        sectionForPaper(loadSection(QuestionBank::instance(), QStringLiteral("Roles"), {11},
                                    TQroleSet::fromByte(quint8(roles))),
                        QuestionBank::instance());
    QCOMPARE(section.questions.size(), 1);
    const QuestionData &question = section.questions[0];
    QVERIFY(!question.roleComments.isEmpty());
    const QStringList pages =
        pdfPages(writePdf(m_dir.filePath(QStringLiteral("roles.pdf")), section, QPageSize::A4));
    QVERIFY(!pages.isEmpty());
    const QStringList lines = pages.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
    for (const RoleComment &comment : question.roleComments) {
        QTextDocument document;
        document.setHtml(comment.html);
        const QString words = document.toPlainText().simplified().left(20);
        const QString lead = roleName(comment.role) + QStringLiteral(" — ") + words;
        const auto line = std::find_if(lines.cbegin(), lines.cend(), [&](const QString &l) {
            return l.trimmed().startsWith(lead);
        });
        QVERIFY2(line != lines.cend(), qPrintable(lead + QLatin1Char('\n') + pages.join("\n")));
    }
    const QString all = pages.join(QLatin1Char('\n')).simplified();
    QVERIFY2(!all.contains(QStringLiteral("compared against Fall")), qPrintable(all));
}

void TestSectionPages::pagesFillAndBreakBetweenParagraphs_data() {
    QTest::addColumn<SectionData>("section");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("splits"); // some question is continued
    QTest::addRow("default section, A4") << defaultSection() << int(QPageSize::A4) << true;
    QTest::addRow("default section, Letter") << defaultSection() << int(QPageSize::Letter) << true;
    QTest::addRow("default section, every role")
        << defaultSection(TQroleSet::fromByte(127)) << int(QPageSize::A4) << true;
    SectionData roles = sectionOfLines({});
    for (int q = 0; q < 5; ++q)
        roles.questions << questionOfRoles(q + 1, 4, 5);
    QTest::addRow("questions of three role paragraphs") << roles << int(QPageSize::A4) << true;
    SectionData small = sectionOfLines({});
    for (int q = 0; q < 4; ++q)
        small.questions << questionOfRoles(q + 1, 2, 1);
    QTest::addRow("questions that fit stay whole") << small << int(QPageSize::A4) << false;
}

// No page but the last is left less than two thirds full where the next question could have
// broken before a paragraph that fits; the continued part carries "(continued)" in its header.
void TestSectionPages::pagesFillAndBreakBetweenParagraphs() {
    QFETCH(SectionData, section);
    QFETCH(int, size);
    QFETCH(bool, splits);
    const QString path = m_dir.filePath(QStringLiteral("fill.pdf"));
    int count = 0;
    writePdf(path, section, static_cast<QPageSize::PageSizeId>(size), &count);
    QPdfWriter probe(m_dir.filePath(QStringLiteral("probe.pdf")));
    setSectionPageLayout(probe, static_cast<QPageSize::PageSizeId>(size));
    const qreal scale = probe.logicalDpiX() / 96.0;
    const SectionPrintLayout layout(section, QSizeF(probe.width() / scale, probe.height() / scale));
    QCOMPARE(layout.pageCount(), count);
    checkBreaks(layout);
    const QStringList text = pdfPages(path);
    QCOMPARE(text.size(), count);

    bool split = false;
    for (int page = 0; page < count; ++page) {
        for (const SectionPrintLayout::Slice &slice : layout.slicesOn(page)) {
            if (!slice.continued)
                continue;
            split = true;
            const QString header =
                section.questions[slice.question].title + QStringLiteral(" (continued)");
            QVERIFY2(text[page].contains(header), qPrintable(text[page]));
        }
        if (page + 1 == count)
            continue;
        const SectionPrintLayout::Slice &last = layout.slicesOn(page).last();
        const qreal used = last.top + last.height;
        if (used >= layout.bodyHeight() * 2 / 3)
            continue;
        // Less than two thirds full: the next question could not have broken here.
        const SectionPrintLayout::Slice &next = layout.slicesOn(page + 1).first();
        QVERIFY2(!next.continued, qPrintable(QStringLiteral("page %1").arg(page + 1)));
        const qreal room = layout.bodyHeight() - used;
        for (int part : layout.paragraphBreaks(next.question))
            QVERIFY2(layout.headHeight(next.question, part) > room - 14,
                     qPrintable(QStringLiteral("page %1 is %2 % full; question %3 could break "
                                               "before part %4")
                                    .arg(page + 1)
                                    .arg(qRound(100 * used / layout.bodyHeight()))
                                    .arg(next.question + 1)
                                    .arg(part)));
    }
    QCOMPARE(split, splits);
}

// A few hundred questions of every kind: short and long comments, answers with comments, role
// paragraphs, and now and then one taller than a page.
SectionData largeSection() {
    SectionData section = sectionOfLines({});
    for (int q = 0; q < 240; ++q) {
        const int number = q + 1;
        if (q % 3 == 0)
            section.questions << questionOfRoles(number, 1 + q % 4, q % 6);
        else
            section.questions << questionOfLines(number, q % 50 == 7 ? 70 : (q * 37) % 23);
    }
    return section;
}

void TestSectionPages::largeSectionPrintsAsBefore_data() {
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QString>("expected");
    QTest::addRow("blank form") << false << QStringLiteral("large-section-blank.txt");
    QTest::addRow("filled form") << true << QStringLiteral("large-section-filled.txt");
}

// The pages of a large section read as the section printed before its pages were drawn one at a
// time (the expected text was taken from that version's PDF).
void TestSectionPages::largeSectionPrintsAsBefore() {
    QFETCH(bool, filled);
    QFETCH(QString, expected);
    // The footers' time of printing as the expected text has it.
    const QLocale locale;
    QLocale::setDefault(QLocale::c());
    const auto restore = qScopeGuard([&] { QLocale::setDefault(locale); });
    const SectionData section = largeSection();
    FilledAnswers answers;
    for (int q = 0; q < section.questions.size(); ++q)
        answers.chosen << (q % 5 == 4 ? -1 : q % qMax(1, int(section.questions[q].answers.size())));
    int count = 0;
    const QStringList pages =
        pdfPages(writePdf(m_dir.filePath(QStringLiteral("large.pdf")), section, QPageSize::A4,
                          &count, filled ? &answers : nullptr));
    QCOMPARE(pages.size(), count);
    QVERIFY(count > 40);
    QFile file(QStringLiteral(BRIVANE_SOURCE_DIR "/tests/app/data/") + expected);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QStringList before = QString::fromUtf8(file.readAll()).split(QLatin1Char('\f'));
    QCOMPARE(pages.size(), before.size());
    for (int page = 0; page < count; ++page)
        QCOMPARE(pages[page], before[page]);
}

// The layout keeps the texts' measures, not their documents: while the pages are printed, no more
// documents are alive at once than the texts of one page.
void TestSectionPages::printingHoldsOnePageOfTexts() {
    const SectionData section = largeSection();
    const int before = SectionPrintLayout::documentsAlive();
    const SectionPrintLayout layout(section, kA4Printable);
    QCOMPARE(SectionPrintLayout::documentsAlive(), before);
    int mostOnAPage = 0;
    for (int page = 0; page < layout.pageCount(); ++page) {
        int parts = 0;
        for (const SectionPrintLayout::Slice &slice : layout.slicesOn(page))
            parts += slice.endPart - slice.firstPart;
        mostOnAPage = qMax(mostOnAPage, parts);
    }
    QVERIFY(mostOnAPage > 0);

    SectionPrintLayout::resetMostDocumentsAlive();
    int count = 0;
    writePdf(m_dir.filePath(QStringLiteral("bounded.pdf")), section, QPageSize::A4, &count);
    QVERIFY(count > 40);
    const int most = SectionPrintLayout::mostDocumentsAlive() - before;
    QVERIFY2(most >= 1 && most <= mostOnAPage,
             qPrintable(QStringLiteral("%1 documents at once; %2 parts on the fullest page")
                            .arg(most)
                            .arg(mostOnAPage)));
    QCOMPARE(SectionPrintLayout::documentsAlive(), before);
}

QTEST_MAIN(TestSectionPages)
#include "tst_sectionpages.moc"
