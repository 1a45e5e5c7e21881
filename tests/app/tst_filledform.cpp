/*
 * Exports a section as a filled form in PDF, PNG and JSON, and checks what each file holds against
 * the answers given. The helpers load the bank's section, can insert a heading into it, and map
 * per-question answers onto section indices with headings skipped. They then wrap the choice in a
 * response with a fixed authored time and export it into a temporary directory at width 640 and
 * scale 1. PDF output is read back through the external pdftotext tool, one string per page.
 * initTestCase must pass first: the literal counts in the tests (4 questions, 3 unanswered, 32
 * answers) rest on the bank section having four questions.
 */
#include "answerlistview.h"
#include "apptest.h"
#include "exportformat.h"
#include "offscreensection.h"
#include "questionbank.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "sectionchoice.h"
#include "sectiondata.h"
#include "sectionexport.h"
#include "sectionpages.h"
#include "sectionresponse.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

namespace {

// Returns an empty array when the file cannot be opened, so a missing export gives an empty JSON
// document and the size checks fail instead of crashing.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text of each page of a PDF as pdftotext lays it out, white space run together.
QStringList pdfPages(const QString &path) {
    // Runs pdftotext with -layout and "-" as the output, so the text arrives on standard output.
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, u"-"_qs});
    // A crash, a timeout of waitForFinished or a non-zero exit yields a single entry holding the
    // error text, so a caller's page checks fail and print why.
    if (!pdftotext.waitForFinished() || pdftotext.exitCode() != 0)
        return {QStringLiteral("pdftotext failed: ") + pdftotext.readAllStandardError()};
    // Pages are separated by form feeds; each page's white space is then collapsed so matches can
    // span line breaks.
    QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\f');
    for (QString &page : pages)
        page = page.simplified();
    // Text that ends in a form feed leaves an empty last piece, which is dropped so the list has
    // one entry per page.
    if (!pages.isEmpty() && pages.last().isEmpty())
        pages.removeLast();
    return pages;
}

// Pages joined with a space, so a phrase that crosses a page break is still found.
QString pdfText(const QString &path) {
    return pdfPages(path).join(u' ');
}

// Stored comments are HTML; turning them into collapsed plain text makes them comparable with
// pdftotext's output.
QString plainText(const QString &html) {
    return QTextDocumentFragment::fromHtml(html).toPlainText().simplified();
}

// Text with no white space: pdftotext breaks lines (and hyphenated words) where the page did.
QString unspaced(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\s+")));
}

// Loads the bank's section for the default role set; initTestCase checks it has four questions.
SectionData bankSection() {
    return SectionChoice().loadFrom(QuestionBank::instance(), kDefaultRoleSet);
}

// The bank's section with a heading before its third question: a heading is no question.
SectionData sectionWithHeading() {
    // Copy of the bank section; the heading is built to look like a question from the source, with
    // its title in every text field of its record.
    SectionData section = bankSection();
    QuestionData heading;
    heading.heading = true;
    heading.fromSource = true;
    heading.title = u"Witness account"_qs;
    heading.record.QID = 900;
    heading.record.QTitle = heading.title;
    heading.record.txtfText = heading.title;
    heading.record.txtfHTML = heading.title;
    // Inserting at 2 shifts the third and fourth questions to indices 3 and 4, so tests on this
    // section must map answers through questionIndices.
    section.questions.insert(2, heading);
    return section;
}

// The indices of the section's questions, headings left out.
QList<int> questionIndices(const SectionData &section) {
    // For sectionWithHeading this gives {0, 1, 3, 4}.
    QList<int> indices;
    for (int i = 0; i < section.questions.size(); ++i)
        if (!section.questions[i].heading)
            indices << i;
    return indices;
}

// Answers chosen for the section's questions in order of `answers` (-1: none); headings get -1.
QList<int> chosenFor(const SectionData &section, const QList<int> &answers) {
    // Example: answers {1, -1, -1, 0} on sectionWithHeading gives {1, -1, -1, -1, 0}, index 2
    // being the heading. Answers beyond the question count are ignored, and questions left without
    // one stay at -1.
    QList<int> chosen(section.questions.size(), -1);
    const QList<int> questions = questionIndices(section);
    for (int q = 0; q < questions.size() && q < answers.size(); ++q)
        chosen[questions[q]] = answers[q];
    return chosen;
}

FilledAnswers filledAnswers(const SectionData &section, const QList<int> &chosen,
                            QuestionnaireResponse::Status status, const QString &subject,
                            const QString &author) {
    // The response is built from the chosen indices against the bank's questionnaire canonical,
    // whatever source the export later uses.
    QuestionnaireResponse response =
        responseForSection(section, chosen, QuestionBank::instance().questionnaireCanonical());
    response.status = status;
    response.subject = subject;
    response.author = author;
    // A fixed authored time lets the summary's "Recorded on" line be compared with a known date.
    response.authored = QDateTime(QDate(2026, 12, 13), QTime(19, 5));
    // The response and the chosen indices travel together, so the export has both.
    return {response, chosen};
}

QString exported(const QTemporaryDir &dir, const QString &name, const SectionData &section,
                 const std::optional<FilledAnswers> &answers, QuestionSource *source) {
    const QString path = dir.filePath(name);
    // Width 640 and scale 1 must match the renderSectionImage(view, 640, 1) call that the PNG test
    // compares pixel for pixel.
    ExportOptions options;
    options.width = 640;
    options.scale = 1;
    options.answers = answers;
    // exportFormatOf picks the format from the path, so the .pdf, .png or .json suffix the callers
    // pass decides it. The path is returned whether or not the export wrote anything.
    exportSection(section, exportFormatOf(path), path, options, source);
    return path;
}

} // namespace

class TestFilledForm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pdfIsAFilledForm_data();
    void pdfIsAFilledForm();
    void blankPdfHasNoAnswers();
    void pngShowsTheChipsAsClicked();
    void jsonNamesTheChosenAnswers();
    void hostileAnswersPrintAsText_data();
    void hostileAnswersPrintAsText();
    void longSummaryGoesOnBeforeTheSection();
    void filledFilesAreTheOwnersAlone_data();
    void filledFilesAreTheOwnersAlone();
};

// Every later test depends on pdftotext, so its absence fails the whole case up front.
void TestFilledForm::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QFAIL("pdftotext is missing: scripts/deps installs it");
    // The literal counts in the tests assume the bank section has exactly four questions and no
    // headings.
    QCOMPARE(questionIndices(bankSection()).size(), 4);
}

void TestFilledForm::pdfIsAFilledForm_data() {
    // statusText is the wording the summary must print for the status.
    QTest::addColumn<QList<int>>("answers"); // per question, headings left out
    QTest::addColumn<QuestionnaireResponse::Status>("status");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("statusText");
    // The three rows answer two, one and all four questions, and vary which of patient and
    // recorder are named.
    QTest::addRow("completed, with patient and recorder")
        << QList<int>{1, -1, -1, 0} << QuestionnaireResponse::Status::Completed
        << u"MRN 0042 Jane Roe"_qs << u"Dr. Ann Example"_qs << u"Completed"_qs;
    QTest::addRow("in progress, nobody named")
        << QList<int>{-1, 0, -1, -1} << QuestionnaireResponse::Status::InProgress << QString()
        << QString() << u"In progress"_qs;
    QTest::addRow("amended, every question answered")
        << QList<int>{0, 1, 0, 1} << QuestionnaireResponse::Status::Amended << u"P-7"_qs
        << QString() << u"Amended"_qs;
}

// The summary comes first (who, when, status, count, each answer with its comment); each question
// then ticks its answer and gives its comment, or says "Not answered".
void TestFilledForm::pdfIsAFilledForm() {
    QFETCH(QList<int>, answers);
    QFETCH(QuestionnaireResponse::Status, status);
    QFETCH(QString, subject);
    QFETCH(QString, author);
    QFETCH(QString, statusText);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const SectionData section = sectionWithHeading();
    const QList<int> chosen = chosenFor(section, answers);
    // The bank is passed as the question source for this export.
    const QStringList pages = pdfPages(exported(
        dir, u"filled.pdf"_qs, section, filledAnswers(section, chosen, status, subject, author),
        &QuestionBank::instance()));
    // A summary page and at least one page of the form; on failure every page is printed.
    QVERIFY2(pages.size() >= 2, qPrintable(pages.join(u"\n"_qs)));

    // Counts non-negative entries; for {1, -1, -1, 0} this is 2.
    const int answered = int(
        std::count_if(answers.cbegin(), answers.cend(), [](int answer) { return answer >= 0; }));
    // The summary is a page of its own, before the section.
    const QString summary = pages.first();
    // The first page must be where the summary starts, not a continuation of it.
    QVERIFY2(summary.contains(u"Summary of answers"_qs) && !summary.contains(u"(continued)"_qs),
             qPrintable(summary));
    QVERIFY2(summary.contains(u"%1 of 4 answered"_qs.arg(answered)), qPrintable(summary));
    QVERIFY2(summary.contains(u"Status: "_qs + statusText), qPrintable(summary));
    // The expected date uses the default locale's long format, the same locale the export runs in.
    QVERIFY2(summary.contains(u"Recorded on: "_qs +
                              QLocale().toString(QDate(2026, 12, 13), QLocale::LongFormat)),
             qPrintable(summary));
    // Each label is checked with and without its value: an empty subject must drop the label
    // itself, not print "Patient:" with nothing after it.
    QCOMPARE(summary.contains(u"Patient: "_qs + subject), !subject.isEmpty());
    QCOMPARE(summary.contains(u"Patient:"_qs), !subject.isEmpty());
    QCOMPARE(summary.contains(u"Recorded by: "_qs + author), !author.isEmpty());
    QCOMPARE(summary.contains(u"Recorded by:"_qs), !author.isEmpty());
    // One tick per answered question in the summary; unanswered questions leave no line there
    // saying so.
    QCOMPARE(summary.count(QChar(0x2612)), answered);
    QVERIFY2(!summary.contains(u"Not answered"_qs), qPrintable(summary));

    // Everything after the summary page is the form itself.
    const QString form = pages.mid(1).join(u' ');
    // The heading prints directly before "Question 3": it is shown but takes no question number.
    QVERIFY2(form.contains(u"Witness account Question 3"_qs), qPrintable(form));
    QCOMPARE(form.count(u"Not answered"_qs), 4 - answered);
    QCOMPARE(form.count(QChar(0x2612)), answered);
    for (int i : questionIndices(section)) {
        const QuestionData &question = section.questions[i];
        const int answer = chosen[i];
        // A question's block runs from its title to the next "Question " after it, or to the end
        // of the form for the last one.
        const qsizetype start = form.indexOf(question.title + u' ');
        QVERIFY2(start >= 0, qPrintable(question.title));
        const qsizetype next = form.indexOf(u"Question "_qs, start + question.title.size());
        const QString block = form.mid(start, next < 0 ? -1 : next - start);
        if (answer < 0) {
            QVERIFY2(block.contains(u"Not answered"_qs), qPrintable(block));
            QVERIFY2(!block.contains(QChar(0x2612)), qPrintable(block));
            continue;
        }
        // The chosen value indexes the question's answer list.
        const AnswerItem &given = question.answers[answer];
        const QString ticked = QString(QChar(0x2612)) + u' ' + given.Text;
        QVERIFY2(summary.contains(ticked), qPrintable(summary));
        QVERIFY2(block.contains(ticked), qPrintable(block));
        QVERIFY2(!block.contains(u"Not answered"_qs), qPrintable(block));
        // Compared without white space because pdftotext breaks lines where the page did; an empty
        // comment would make the containment checks pass trivially.
        const QString comment = unspaced(plainText(given.DataString));
        QVERIFY(!comment.isEmpty());
        QVERIFY2(unspaced(summary).contains(comment), qPrintable(comment + u"\n\n"_qs + summary));
        QVERIFY2(unspaced(block).contains(comment), qPrintable(comment + u"\n\n"_qs + block));
        // The other answers' comments do not apply to this patient.
        for (const AnswerItem &other : question.answers) {
            // An other answer's comment that is empty, or that appears inside the chosen comment,
            // is skipped, because it would be found in the block anyway.
            const QString otherComment = unspaced(plainText(other.DataString));
            if (!otherComment.isEmpty() && !comment.contains(otherComment))
                QVERIFY2(!unspaced(block).contains(otherComment), qPrintable(block));
        }
    }
}

// Without answers the printout is the blank form it always was: every answer's comment, no
// summary, no boxes.
void TestFilledForm::blankPdfHasNoAnswers() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const SectionData section = bankSection();
    // std::nullopt as answers asks for the blank form.
    const QString text =
        pdfText(exported(dir, u"blank.pdf"_qs, section, std::nullopt, &QuestionBank::instance()));
    // The first question's title shows the form was printed at all.
    QVERIFY2(text.contains(section.questions[questionIndices(section)[0]].title), qPrintable(text));
    // No marker of a filled form may appear, neither of the two box characters included.
    for (const QString &absent : {u"Not answered"_qs, u"of 4 answered"_qs, u"Status:"_qs,
                                  u"Recorded"_qs, QString(QChar(0x2612)), QString(QChar(0x2610))})
        QVERIFY2(!text.contains(absent), qPrintable(absent));
    // The blank form prints every answer's comment, not just one per question.
    for (int i : questionIndices(section))
        for (const AnswerItem &answer : section.questions[i].answers)
            QVERIFY2(unspaced(text).contains(unspaced(plainText(answer.DataString))),
                     qPrintable(answer.Text));
}

// The PNG is the section with the chosen answers clicked: their chips filled in the section's
// blue and their comments shown.
void TestFilledForm::pngShowsTheChipsAsClicked() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // No heading here, so section indices and the view's item indices coincide.
    const SectionData section = bankSection();
    const QList<int> chosen = chosenFor(section, {1, -1, -1, 0});
    const FilledAnswers answers = filledAnswers(
        section, chosen, QuestionnaireResponse::Status::Completed, u"P-1"_qs, QString());
    // No question source is passed for the PNG exports.
    const QImage filled(exported(dir, u"filled.png"_qs, section, answers, nullptr));
    const QImage blank(exported(dir, u"blank.png"_qs, section, std::nullopt, nullptr));
    QVERIFY(!filled.isNull());
    QVERIFY(!blank.isNull());
    // Choosing answers must change the image.
    QVERIFY(filled != blank);

    // The section is rebuilt off screen and clicked as a user would, so the export can be compared
    // with what clicking shows.
    OffscreenSection clicked(section);
    TQlist &view = clicked.view();
    QList<QPoint> chips; // the chosen chips' centres
    for (int i = 0; i < chosen.size(); ++i) {
        if (chosen[i] < 0)
            continue;
        AnswerListView *list = view.item(i)->listEditor();
        QVERIFY(list);
        // Clicks the centre of the chosen chip, then confirms that the click chose it.
        QTest::mouseClick(list, Qt::LeftButton, {}, list->answerRect(chosen[i]).center());
        QCOMPARE(view.item(i)->chosenAnswer(), chosen[i]);
    }
    // Drawn after all the clicks, at the same width and scale as the export.
    const QImage drawn = renderSectionImage(view, 640, 1);
    for (int i = 0; i < chosen.size(); ++i) {
        if (chosen[i] < 0)
            continue;
        AnswerListView *list = view.item(i)->listEditor();
        const QRect chip = list->answerRect(chosen[i]);
        // A point inside the chip, clear of its label.
        chips << list->mapTo(view.panelMain(), chip.topLeft() + QPoint(3, chip.height() / 2));
    }
    QCOMPARE(filled.size(), drawn.size());
    // The exported image, once converted to RGB32, must equal the drawn clicked view exactly.
    QVERIFY(filled.convertToFormat(QImage::Format_RGB32) == drawn);
    for (const QPoint &chip : chips) {
        // Each chosen chip is pure blue in the filled export and not in the blank one.
        QCOMPARE(QColor(filled.pixel(chip)), QColor(Qt::blue));
        QVERIFY(QColor(blank.pixel(chip)) != QColor(Qt::blue));
    }
}

// Each question names its chosen answer, or null; headings name none; the blank export none.
void TestFilledForm::jsonNamesTheChosenAnswers() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const SectionData section = sectionWithHeading();
    // On the heading section, {-1, 2, 0, -1} gives chosen {-1, 2, -1, 0, -1}, so only indices 1
    // and 3 name an answer.
    const QList<int> chosen = chosenFor(section, {-1, 2, 0, -1});
    const FilledAnswers answers = filledAnswers(
        section, chosen, QuestionnaireResponse::Status::InProgress, QString(), QString());
    // Reads the top-level object's "Items" array; an unreadable file yields an empty array.
    const QJsonArray filled =
        QJsonDocument::fromJson(readAll(exported(dir, u"f.json"_qs, section, answers, nullptr)))
            .object()[u"Items"_qs]
            .toArray();
    const QJsonArray blank = QJsonDocument::fromJson(readAll(exported(dir, u"b.json"_qs, section,
                                                                      std::nullopt, nullptr)))
                                 .object()[u"Items"_qs]
                                 .toArray();
    // One item per entry, the heading included.
    QCOMPARE(filled.size(), section.questions.size());
    QCOMPARE(blank.size(), section.questions.size());
    int named = 0;
    for (int i = 0; i < section.questions.size(); ++i) {
        const QuestionData &question = section.questions[i];
        const QJsonObject item = filled[i].toObject();
        QVERIFY(!blank[i].toObject().contains(u"ChosenAnswer"_qs));
        // Every question item of the filled export carries the key, even when unanswered; the
        // heading never does.
        QCOMPARE(item.contains(u"ChosenAnswer"_qs), !question.heading);
        if (chosen[i] < 0) {
            // Unanswered questions carry the key with a null value.
            QVERIFY(question.heading || item[u"ChosenAnswer"_qs].isNull());
            continue;
        }
        const AnswerItem &answer = question.answers[chosen[i]];
        const QJsonObject given = item[u"ChosenAnswer"_qs].toObject();
        // The chosen answer's Id is its DataInteger, and its Comment equals the DataString that
        // the same item's Answers array exports for it.
        QCOMPARE(given[u"Id"_qs].toInt(), answer.DataInteger);
        QCOMPARE(given[u"Text"_qs].toString(), answer.Text);
        QCOMPARE(given[u"Comment"_qs].toString(),
                 item[u"Answers"_qs][chosen[i]][u"DataString"_qs].toString());
        ++named;
    }
    // Exactly the two questions given answers were named.
    QCOMPARE(named, 2);
    QVERIFY(!filled[2].toObject().contains(u"ChosenAnswer"_qs)); // the heading
}

void TestFilledForm::hostileAnswersPrintAsText_data() {
    // "PORT" in these strings is replaced by the port of a local server the test listens on, so
    // any fetch of an image would reach it.
    QTest::addColumn<QString>("label");   // the answer's label, plain text
    QTest::addColumn<QString>("comment"); // its comment, stored markup
    QTest::addColumn<QString>("shown");   // what the page must say
    QTest::addColumn<QString>("hidden");  // what it must not
    // Rows with markup in the label expect it printed verbatim; hidden is empty when nothing else
    // must be absent.
    QTest::addRow("script in the label")
        << u"<script>alert(1)</script>Yes"_qs << u"<p>Plain comment</p>"_qs
        << u"<script>alert(1)</script>Yes"_qs << QString();
    QTest::addRow("remote image in the label")
        << u"<img src=\"http://127.0.0.1:PORT/label.png\">No"_qs << u"<p>Plain comment</p>"_qs
        << u"<img src=\"http://127.0.0.1:PORT/label.png\">No"_qs << QString();
    // The sanitiser keeps the text of what it removes, as everywhere.
    QTest::addRow("script in the comment")
        << u"Yes"_qs << u"<p>Keep <b>calm</b></p><script>alert(2)</script>"_qs
        << u"Keep calm alert(2)"_qs << u"<script"_qs;
    QTest::addRow("remote image in the comment")
        << u"Yes"_qs << u"<p>Seen <img src=\"http://127.0.0.1:PORT/comment.png\"> here</p>"_qs
        << u"Seen here"_qs << u"127.0.0.1"_qs;
    // Markup that tries to close the summary's elements must leave only its text, with no closing
    // tag left in the output.
    QTest::addRow("comment that closes the summary's markup")
        << u"Yes"_qs << u"</p></b></td></table></body></html><h1>Loud</h1>"_qs << u"Loud"_qs
        << u"</"_qs;
}

// Labels print as the text they are; comments go through the sanitiser the printed texts use,
// and nothing is fetched.
void TestFilledForm::hostileAnswersPrintAsText() {
    QFETCH(QString, label);
    QFETCH(QString, comment);
    QFETCH(QString, shown);
    QFETCH(QString, hidden);
    QTcpServer server;
    // Listens on the local host at a free port; any connection during the export would show that
    // something was fetched.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString port = QString::number(server.serverPort());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SectionData section = bankSection();
    const int question = questionIndices(section)[0];
    // Only the first question's first answer is replaced, and only it is chosen.
    AnswerItem &answer = section.questions[question].answers[0];
    answer.Text = QString(label).replace(u"PORT"_qs, port);
    answer.DataString = QString(comment).replace(u"PORT"_qs, port);
    QList<int> chosen(section.questions.size(), -1);
    chosen[question] = 0;
    // No question source is passed for this export.
    const QString text = pdfText(exported(
        dir, u"hostile.pdf"_qs, section,
        filledAnswers(section, chosen, QuestionnaireResponse::Status::Completed, u"P"_qs, u"A"_qs),
        nullptr));
    const QString expected = QString(shown).replace(u"PORT"_qs, port);
    // Label rows look for the ticked label, comment rows for the comment's text alone.
    const QString where =
        label.contains(u'<') ? QString(QChar(0x2612)) + u' ' + expected : expected;
    // Once in the summary and once under the question.
    QCOMPARE(text.count(where), 2);
    if (!hidden.isEmpty())
        QVERIFY2(!text.contains(hidden), qPrintable(text));
    // What follows the answer is still there: the other questions, unanswered.
    QCOMPARE(text.count(u"Not answered"_qs), 3);
    // Checks without waiting: no connection arrived while the export ran.
    QVERIFY(!server.waitForNewConnection(0));
    QVERIFY(!server.hasPendingConnections());
}

// A summary longer than a page goes on under its header marked "(continued)", loses no answer,
// and the section starts on a page of its own after it.
void TestFilledForm::longSummaryGoesOnBeforeTheSection() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const SectionData bank = bankSection();
    SectionData section = bank;
    section.questions.clear();
    // Eight copies of the four bank questions, 32 in all, long enough for the summary to run past
    // a page.
    for (int round = 0; round < 8; ++round)
        section.questions += bank.questions;
    QList<int> chosen;
    for (const QuestionData &question : section.questions)
        chosen << int(question.answers.size()) - 1;
    const QStringList pages = pdfPages(exported(
        dir, u"long.pdf"_qs, section,
        filledAnswers(section, chosen, QuestionnaireResponse::Status::Completed, u"P"_qs, {}),
        nullptr));
    // The number of leading pages that carry the summary heading: find_if stops at the first page
    // without it.
    const qsizetype summaryPages =
        std::find_if(pages.cbegin(), pages.cend(),
                     [](const QString &page) { return !page.contains(u"Summary of answers"_qs); }) -
        pages.cbegin();
    QVERIFY2(summaryPages >= 2, qPrintable(pages.join(u"\n"_qs)));
    // A page of it goes on with a question, never with the rest of an answer; an answer is
    // never the last thing on a page without its comment.
    for (qsizetype page = 1; page < summaryPages; ++page)
        QVERIFY2(pages[page].contains(u"Summary of answers (continued) Question "_qs),
                 qPrintable(pages[page]));
    // The test treats "Compiled-in questions" as coming after a page's last line, so a ticked last
    // answer run straight into it would have ended its page without its comment.
    for (qsizetype page = 0; page < summaryPages; ++page)
        for (const QuestionData &question : bank.questions)
            QVERIFY2(!pages[page].contains(QString(QChar(0x2612)) + u' ' +
                                           question.answers.constLast().Text +
                                           u" Compiled-in questions"_qs),
                     qPrintable(pages[page]));
    const QString summary = pages.mid(0, summaryPages).join(u' ');
    const QString form = pages.mid(summaryPages).join(u' ');
    // All 32 are counted and ticked once in the summary and once in the form.
    QVERIFY2(summary.contains(u"32 of 32 answered"_qs), qPrintable(summary));
    QCOMPARE(summary.count(QChar(0x2612)), 32);
    QCOMPARE(form.count(QChar(0x2612)), 32);
    // The form starts on a new page with the section's header and its first question.
    QVERIFY2(form.contains(u"Section 01 - 4 Questions Question 1 [10] What was"_qs),
             qPrintable(form.left(200)));
    QVERIFY(!form.contains(u"Not answered"_qs));
}

void TestFilledForm::filledFilesAreTheOwnersAlone_data() {
    QTest::addColumn<QString>("name");
    QTest::addRow("PDF") << u"section.pdf"_qs;
    QTest::addRow("PNG") << u"section.png"_qs;
    QTest::addRow("JSON") << u"section.json"_qs;
}

// A filled form names a patient: only its owner may read it. A blank one is as before.
void TestFilledForm::filledFilesAreTheOwnersAlone() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const SectionData section = bankSection();
    const QList<int> chosen = chosenFor(section, {0, -1, -1, -1});
    // The filled export names a patient and uses the bank as question source.
    const QString filled = exported(
        dir, u"filled-"_qs + name, section,
        filledAnswers(section, chosen, QuestionnaireResponse::Status::Completed, u"P"_qs, {}),
        &QuestionBank::instance());
    // Clearing the owner's read and write bits must leave nothing: any group, other or execute bit
    // fails the check.
    QCOMPARE(QFile::permissions(filled) &
                 ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
             QFile::Permissions());
    const QString blank =
        exported(dir, u"blank-"_qs + name, section, std::nullopt, &QuestionBank::instance());
    // A file made by plain QFile gets the default mode; the blank export must match it, so only
    // filled exports are narrowed.
    QFile plain(dir.filePath(u"plain"_qs)); // 0666 less the umask
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QCOMPARE(QFile::permissions(blank), QFile::permissions(plain.fileName()));
}

BRIVANE_TEST_MAIN(TestFilledForm)
#include "tst_filledform.moc"
