/*
 * Tests of the FHIR questionnaire import. Each case passes questionnaire JSON to
 * readFhirQuestionnaire and compares the FhirImportRows it returns with what the case expects. For
 * the comparison, describe flattens the rows into readable lines, and the skipped report is
 * checked separately. The fixture helpers questionnaire, ours and ourQuestion wrap item JSON into
 * a whole resource. Other cases round-trip the compiled-in bank through the export and back,
 * replay a saved form-builder file, require hostile input to throw InputError, and time a large
 * questionnaire with one comment per answer.
 */
#include "errors.h"
#include "fhirimport.h"
#include "fhirquestionnaire.h"
#include "hostilequestionnaires.h"
#include "questionbank.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTest>

#include <algorithm>

// Qt Test runs each private slot as a test function. A slot named X_data builds the table of rows
// that its partner X reads with QFETCH.
class TestFhirImport : public QObject {
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void bankExportReadsBackExactly();
    void formBuilderFixture();
    void enableWhenBetweenQuestions_data();
    void enableWhenBetweenQuestions();
    void hostileInputIsRefused_data();
    void hostileInputIsRefused();
    void manyAnswersAndCommentsInLinearTime();
};

namespace {

using FhirFixture::kXhtml;
using FhirFixture::ourQuestion;
using FhirFixture::ours;
using FhirFixture::questionnaire;

// The rows as lines a reader can compare: questions, then answers, then comments, each with
// the text it stands for.
QStringList describe(const FhirImportRows &rows) {
    // Texts are indexed by id so each question and comment line can show its text. QHash::insert
    // replaces on a repeated id, so the last row with an id wins.
    QHash<qint32, FhirImportRows::Text> texts;
    for (const FhirImportRows::Text &t : rows.texts)
        texts.insert(t.txtfID, t);
    // Each label is kept as "fullText | locale", keyed by txtID, ready to paste into an answer
    // line.
    QHash<qint32, QString> labels;
    for (const FhirImportRows::Label &l : rows.labels)
        labels.insert(l.txtID, l.fullText + QStringLiteral(" | ") + l.locale);
    QStringList lines;
    // A question line looks like "Q1 type 6 text1: <html> | <plain> | <locale>". If the txtfID has
    // no text row, value() returns a default Text and the three fields print empty.
    for (const FhirImportRows::Question &q : rows.questions) {
        const FhirImportRows::Text t = texts.value(q.txtfID);
        lines << QStringLiteral("Q%1 type %2 text%3: %4 | %5 | %6")
                     .arg(q.QID)
                     .arg(q.QtID)
                     .arg(q.txtfID)
                     .arg(t.html, t.text, t.locale);
    }
    // An answer line shows its own id, the owning question, its position and its label, e.g. "A2
    // of Q1 #2 label2: n | en-GB".
    for (const FhirImportRows::Answer &a : rows.answers)
        lines << QStringLiteral("A%1 of Q%2 #%3 label%4: %5")
                     .arg(a.QSID)
                     .arg(a.QID)
                     .arg(a.QSSN)
                     .arg(a.txtID)
                     .arg(labels.value(a.txtID));
    // " A<QSID>" is added only for a comment that belongs to an answer, e.g. "C1 Q1 A1 role 1
    // text3: ..." as against "C1 Q1 role 1 text3: ...". Only the html of the comment's text is
    // shown.
    for (const FhirImportRows::Comment &c : rows.comments)
        lines << QStringLiteral("C%1 Q%2%3 role %4 text%5: %6")
                     .arg(c.QCID)
                     .arg(c.QID)
                     .arg(c.QSID ? QStringLiteral(" A%1").arg(*c.QSID) : QString())
                     .arg(c.QRID)
                     .arg(c.txtfID)
                     .arg(texts.value(c.txtfID).html);
    // Headings are printed by question id alone, e.g. "H1".
    for (qint32 QID : rows.headings)
        lines << QStringLiteral("H%1").arg(QID);
    // For "exists" the line shows the answered flag as 0 or 1. Every other operator names the
    // answer id, e.g. "E1 Q2 any when Q1 = A2".
    for (const FhirImportRows::Condition &c : rows.conditions)
        lines << QStringLiteral("E%1 Q%2 %3 when Q%4 %5 %6")
                     .arg(c.QEID)
                     .arg(c.QID)
                     .arg(c.all ? u"all"_qs : u"any"_qs)
                     .arg(c.condition.whenQID)
                     .arg(enableOperatorText(c.condition.op))
                     .arg(c.condition.op == EnableCondition::Operator::Exists
                              ? QString::number(c.condition.answered)
                              : QStringLiteral("A%1").arg(c.condition.whenQSID));
    // The section order is fixed: questions, answers, comments, headings, conditions. Expected
    // lists therefore follow this order whatever order the JSON used.
    return lines;
}

// The standard itemControl extension with code "help". Cases paste it into item JSON through a %1
// placeholder.
const char *const kHelp =
    R"("extension": [{"url": "http://hl7.org/fhir/StructureDefinition/questionnaire-itemControl",
        "valueCodeableConcept": {"coding": [{"system": "http://hl7.org/fhir/questionnaire-item-control",
        "code": "help"}]}}])";

// Linear search over rows.texts. The pointer is valid only while rows lives unchanged. Returns
// nullptr when no text has the id.
const FhirImportRows::Text *textOf(const FhirImportRows &rows, qint32 id) {
    for (const FhirImportRows::Text &t : rows.texts)
        if (t.txtfID == id)
            return &t;
    return nullptr;
}

} // namespace

// Each row holds a questionnaire, the describe() lines its rows must give, and the linkIds the
// report must name, in report order.
void TestFhirImport::reads_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("skipped"); // the linkIds left out, in order

    // Markup characters become entities and the newline becomes <br> in the html field, while the
    // plain field keeps the text as written. The locale is en-GB because the item names none.
    QTest::newRow("plain text becomes escaped HTML")
        << questionnaire(R"({"linkId": "a", "type": "string", "text": "Pain < 3 & \"bad\"\nnext"})")
        << QStringList{u"Q1 type 6 text1: Pain &lt; 3 &amp; &quot;bad&quot;<br>next | "
                       u"Pain < 3 & \"bad\"\nnext | en-GB"_qs}
        << QStringList{};
    // The markup from the _text extension becomes the html and "text" stays the plain field.
    // Answer labels come from a display, a bare code, a string and an integer, numbered #1 to #4
    // in order.
    QTest::newRow("rendering-xhtml is the markup; answers of three kinds")
        << questionnaire(R"({"linkId": "a", "type": "choice", "text": "Plain",
               "_text": {"extension": [{"url": "RX", "valueString": "<p><b>Rich</b></p>"}]},
               "answerOption": [{"valueCoding": {"system": "http://x", "code": "y", "display": "Yes"}},
                                {"valueCoding": {"code": "n"}},
                                {"valueString": "Maybe"}, {"valueInteger": 3}]})")
        << QStringList{u"Q1 type 1 text1: <p><b>Rich</b></p> | Plain | en-GB"_qs,
                       u"A1 of Q1 #1 label1: Yes | en-GB"_qs, u"A2 of Q1 #2 label2: n | en-GB"_qs,
                       u"A3 of Q1 #3 label3: Maybe | en-GB"_qs, u"A4 of Q1 #4 label4: 3 | en-GB"_qs}
        << QStringList{};
    QTest::newRow("a character of two \\u escapes, and escaped keys apart")
        << questionnaire(R"({"linkId": "a", "type": "string", "text": "Pain \ud83d\ude00",
               "t\u0065xt2": "not read"})")
        << QStringList{u"Q1 type 6 text1: Pain \U0001F600 | Pain \U0001F600 | en-GB"_qs}
        << QStringList{};
    // With markup only, the plain field is derived from it, with <br/> turned into a newline. A
    // repeating choice gets type 2 where a single choice gets 1.
    QTest::newRow("rendering-xhtml without text gives the plain text too")
        << questionnaire(R"({"linkId": "a", "type": "display",
               "_text": {"extension": [{"url": "RX", "valueString": "<p>One<br/>two</p>"}]}},
               {"linkId": "b", "type": "choice", "repeats": true, "text": "Several"})")
        << QStringList{u"Q1 type 0 text1: <p>One<br/>two</p> | One\ntwo | en-GB"_qs,
                       u"Q2 type 2 text2: Several | Several | en-GB"_qs}
        << QStringList{};
    // Help items under q, the plain display h3 inside q, and the top-level help h4 after q all
    // join into one role-1 comment of q, separated by <br>. h2 carries its own reader role 4 and
    // gets a row of its own. d, a display item without help, becomes question Q2, so h5 attaches
    // to d.
    QTest::newRow("help items become comments of the general reader or their own")
        << questionnaire(QStringLiteral(R"({"linkId": "q", "type": "boolean", "text": "Q", "item": [
               {"linkId": "h1", "type": "display", "text": "Help 1", %1},
               {"linkId": "h2", "type": "display", "text": "Help 2", "extension": [{"url": "%2",
                "valueCoding": {"code": "4"}}]},
               {"linkId": "h3", "type": "display", "text": "A note"}]},
               {"linkId": "h4", "type": "display", "text": "Help 4", %1},
               {"linkId": "d", "type": "display", "text": "Just text"},
               {"linkId": "h5", "type": "display", "text": "Help 5", %1})")
                             .arg(QLatin1String(kHelp), ours("reader-role")))
        << QStringList{u"Q1 type 3 text1: Q | Q | en-GB"_qs,
                       u"Q2 type 0 text2: Just text | Just text | en-GB"_qs,
                       u"C1 Q1 role 1 text3: Help 1<br>A note<br>Help 4"_qs,
                       u"C2 Q1 role 4 text4: Help 2"_qs, u"C3 Q2 role 1 text5: Help 5"_qs}
        << QStringList{};
    // "7" keeps its id and its question type 0; its html and locale come out empty. "7.comment.3"
    // becomes Q7's role-3 comment. "9.comment.4" names a question that is absent, so it becomes a
    // display question of its own, numbered 8 after the largest id 7.
    QTest::newRow("our role comments beside a question shown as text are its comments")
        << questionnaire(QStringLiteral(R"({"linkId": "7", "type": "display", "text": "Seven",
               "extension": [{"url": "%1", "valueInteger": 0}]},
               {"linkId": "7.comment.3", "prefix": "Witness:", "type": "display", "text": "W",
                "extension": [{"url": "%2", "valueCoding": {"code": "3"}}]},
               {"linkId": "9.comment.4", "prefix": "Medical:", "type": "display", "text": "M",
                "extension": [{"url": "%2", "valueCoding": {"code": "4"}}]})")
                             .arg(ours("question-type"), ours("reader-role")))
        << QStringList{u"Q7 type 0 text1:  | Seven | "_qs, u"Q8 type 0 text2: M | M | en-GB"_qs,
                       u"C1 Q7 role 3 text3: W"_qs}
        << QStringList{};
    // A display item with "=" on an answer becomes that answer's comment, matched by system and
    // code, by code alone, or by string value. Its text is escaped, and the comment for A1 is
    // listed before A2's even though "eb" comes first in the JSON.
    QTest::newRow("enableWhen display items become comments of the answer")
        << questionnaire(R"({"linkId": "q", "type": "choice", "text": "Q",
               "answerOption": [{"valueCoding": {"system": "http://s", "code": "a", "display": "A"}},
                                {"valueCoding": {"system": "http://s", "code": "b", "display": "B"}}],
               "item": [{"linkId": "eb", "type": "display", "text": "For <b>",
                         "enableWhen": [{"question": "q", "operator": "=",
                                         "answerCoding": {"system": "http://s", "code": "b"}}]}]},
               {"linkId": "ea", "type": "display", "text": "For a",
                "enableWhen": [{"question": "q", "operator": "=", "answerCoding": {"code": "a"}}]},
               {"linkId": "s", "type": "choice", "text": "S", "answerOption": [{"valueString": "x"}],
                "item": [{"linkId": "ex", "type": "display", "text": "For x",
                          "enableWhen": [{"question": "s", "operator": "=", "answerString": "x"}]}]})")
        << QStringList{u"Q1 type 1 text1: Q | Q | en-GB"_qs,
                       u"Q2 type 1 text2: S | S | en-GB"_qs,
                       u"A1 of Q1 #1 label1: A | en-GB"_qs,
                       u"A2 of Q1 #2 label2: B | en-GB"_qs,
                       u"A3 of Q2 #1 label3: x | en-GB"_qs,
                       u"C1 Q1 A1 role 1 text3: For a"_qs,
                       u"C2 Q1 A2 role 1 text4: For &lt;b&gt;"_qs,
                       u"C3 Q2 A3 role 1 text5: For x"_qs}
        << QStringList{};
    // The group's text becomes a question (Q1 here) marked by H1, and its children follow it. A
    // group without text, like g3, yields no heading and no report line, and its child follows
    // directly as Q4.
    QTest::newRow("a group one level deep is flattened under its heading")
        << questionnaire(R"({"linkId": "g", "type": "group", "text": "Heading", "item": [
                 {"linkId": "g1", "type": "boolean", "text": "One"},
                 {"linkId": "g2", "type": "text", "text": "Two"}]},
               {"linkId": "g3", "type": "group", "item": [
                 {"linkId": "g4", "type": "integer", "text": "Three"}]})")
        << QStringList{u"Q1 type 0 text1: Heading | Heading | en-GB"_qs,
                       u"Q2 type 3 text2: One | One | en-GB"_qs,
                       u"Q3 type 6 text3: Two | Two | en-GB"_qs,
                       u"Q4 type 4 text4: Three | Three | en-GB"_qs, u"H1"_qs}
        << QStringList{};
    // Report lines follow document order. "deep" is reported once, without its child x. "c" and
    // "q" still appear as Q2 and Q3, so a report line can concern part of an item. The help item
    // attaches to Q3, the last question before it.
    QTest::newRow("what cannot be represented is listed and left out")
        << questionnaire(QStringLiteral(R"({"linkId": "ok", "type": "boolean", "text": "Ok"},
               {"linkId": "date", "type": "date", "text": "When"},
               {"linkId": "g", "type": "group", "item": [{"linkId": "deep", "type": "group",
                 "item": [{"linkId": "x", "type": "boolean"}]}]},
               {"linkId": "calc", "type": "integer", "extension": [{"url":
                 "http://hl7.org/fhir/uv/sdc/StructureDefinition/sdc-questionnaire-calculatedExpression",
                 "valueExpression": {"language": "text/fhirpath", "expression": "1"}}]},
               {"linkId": "ne", "type": "display", "text": "t", "enableWhen": [{"question": "ok",
                 "operator": "!=", "answerBoolean": true}]},
               {"linkId": "c", "type": "choice", "text": "C", "answerValueSet": "http://vs"},
               {"linkId": "q", "type": "choice", "text": "Q", "answerOption": [
                 {"valueCoding": {"code": "a"}}, {"valueDate": "2020-01-01"}], "item": [
                 {"linkId": "nested", "type": "boolean", "text": "In a question"},
                 {"linkId": "other", "type": "display", "text": "t", "enableWhen": [
                   {"question": "q", "operator": "=", "answerCoding": {"code": "zz"}}]}]},
               {"linkId": "lost", "type": "display", "text": "t", "enableWhen": [
                 {"question": "later", "operator": "=", "answerCoding": {"code": "a"}}]},
               {"linkId": "help0", "type": "display", "text": "Help", %1})")
                             .arg(QLatin1String(kHelp)))
        << QStringList{u"Q1 type 3 text1: Ok | Ok | en-GB"_qs, u"Q2 type 1 text2: C | C | en-GB"_qs,
                       u"Q3 type 1 text3: Q | Q | en-GB"_qs, u"A1 of Q3 #1 label1: a | en-GB"_qs,
                       u"C1 Q3 role 1 text4: Help"_qs}
        << QStringList{u"date"_qs, u"deep"_qs,   u"calc"_qs,  u"ne"_qs,  u"c"_qs,
                       u"q"_qs,    u"nested"_qs, u"other"_qs, u"lost"_qs};
    // Ids written by the export are taken as they stand. The foreign question continues after the
    // largest of each kind: question 51 after 50, text 71 after 70, answer 901 after 900, label 41
    // after 40.
    QTest::newRow("ids of ours are kept, foreign ones follow the largest")
        << questionnaire(
               ourQuestion(QStringLiteral("50"), QStringLiteral("70"), QStringLiteral("900")) +
               QStringLiteral(R"(, {"linkId": "f", "type": "choice", "text": "F",
                             "answerOption": [{"valueString": "No"}]})"))
        << QStringList{u"Q50 type 1 text70: <b>x</b> | X | en-US"_qs,
                       u"Q51 type 1 text71: F | F | en-GB"_qs,
                       u"A900 of Q50 #1 label40: Yes | en-US"_qs,
                       u"A901 of Q51 #1 label41: No | en-GB"_qs}
        << QStringList{};
}

void TestFhirImport::reads() {
    QFETCH(QByteArray, json);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, skipped);
    // The whole questionnaire is read in one call; rows.skipped holds one human-readable line per
    // reported item.
    const FhirImportRows rows = readFhirQuestionnaire(json);
    QCOMPARE(describe(rows), expected);
    QStringList skippedIds;
    for (const QString &line : rows.skipped) {
        // Each line names its item and says what became of it, never that it was both left out
        // and kept.
        QVERIFY2(line.startsWith(QLatin1String("Item \"")), qPrintable(line));
        QVERIFY2(!(line.contains(u"left out"_qs) && line.contains(u"kept"_qs)), qPrintable(line));
        // The linkId is the text between the first two quotes, e.g. "Item \"date\" was left out:
        // ..." gives date.
        skippedIds << line.section(QLatin1Char('"'), 1, 1);
    }
    QCOMPARE(skippedIds, skipped);
}

// Every id and text of the compiled-in bank comes back from its export, and each role's comment
// is one row holding exactly what the export's source gave for that role.
void TestFhirImport::bankExportReadsBackExactly() {
    // Ids are collected in bank order, so the exported question order can be checked against
    // QArray index by index.
    QList<qint32> ids;
    for (const TQueryQ &q : QArray)
        ids << q.QID;
    // Every full export in these tests uses the role set built from byte 127, so all the bank's
    // role comments travel.
    const FhirExportData data =
        loadFhirExport(QuestionBank::instance(), u"Bank"_qs, ids, TQroleSet::fromByte(127));
    const FhirImportRows rows = readFhirQuestionnaire(fhirQuestionnaireJson(data));
    // Whatever the export writes, the import must take without reporting anything.
    QVERIFY(rows.skipped.isEmpty());

    // Questions come back in bank order, and the struct's equality compares id, text id and type
    // together.
    QCOMPARE(rows.questions.size(), qsizetype(QArray.size()));
    for (qsizetype i = 0; i < rows.questions.size(); ++i) {
        const TQueryQ &bank = QArray.at(i);
        QCOMPARE(rows.questions.at(i),
                 (FhirImportRows::Question{bank.QID, bank.txtfID, bank.QtID}));
        const FhirImportRows::Text *text = textOf(rows, bank.txtfID);
        QVERIFY(text);
        QCOMPARE(text->html, bank.txtfHTML.toString());
        QCOMPARE(text->text, bank.txtfText.toString());
        QCOMPARE(text->locale, bank.txtfLocale.toString());
    }

    // The order of answers is not assumed: each bank answer is looked up by its QSID.
    QCOMPARE(rows.answers.size(), qsizetype(QListEditorItemsArray.size()));
    for (const TQueryQListEditorItems &bank : QListEditorItemsArray) {
        const auto found = std::find_if(rows.answers.cbegin(), rows.answers.cend(),
                                        [&](const auto &a) { return a.QSID == bank.QSID; });
        QVERIFY(found != rows.answers.cend());
        QCOMPARE(found->QID, bank.QID);
        QCOMPARE(found->txtID, bank.txtID);
        const auto label = std::find_if(rows.labels.cbegin(), rows.labels.cend(),
                                        [&](const auto &l) { return l.txtID == bank.txtID; });
        QVERIFY(label != rows.labels.cend());
        QCOMPARE(label->fullText, bank.txtFullText.toString());
    }

    // (question, answer or 0, role) -> text of the row
    QHash<QString, QString> comments;
    // A repeated key would mean two rows for one role's comment; the key is printed on failure.
    // textOf is dereferenced because every comment's text row must exist.
    for (const FhirImportRows::Comment &c : rows.comments) {
        const QString key =
            QStringLiteral("%1/%2/%3").arg(c.QID).arg(c.QSID.value_or(0)).arg(c.QRID);
        QVERIFY2(!comments.contains(key), qPrintable(key));
        comments.insert(key, textOf(rows, c.txtfID)->html);
    }
    // Only non-empty comments count as expected rows. An empty text is still checked, since
    // comments.value() returns an empty QString for a missing key and must equal it.
    qsizetype expectedRows = 0;
    for (const SectionData &role : data.byRole) {
        // The role set as a string, converted to the number that appears as QRID in the keys.
        const int r = CreateQRoleString(role.roleSet).toInt();
        for (const QuestionData &q : role.questions) {
            const QString key = QStringLiteral("%1/0/%2").arg(q.record.QID).arg(r);
            QCOMPARE(comments.value(key), q.record.htmlTextC);
            expectedRows += !q.record.htmlTextC.isEmpty();
            for (const AnswerItem &a : q.answers) {
                // An answer comment is keyed by DataInteger, the id the import gives back as QSID.
                const QString answerKey =
                    QStringLiteral("%1/%2/%3").arg(q.record.QID).arg(a.DataInteger).arg(r);
                QCOMPARE(comments.value(answerKey), a.DataString);
                expectedRows += !a.DataString.isEmpty();
            }
        }
    }
    // Guards against passing vacuously if the bank held almost no comments.
    QVERIFY(expectedRows > 10);
    // Together with the per-key checks, this rules out any row beyond those the export's source
    // had.
    QCOMPARE(rows.comments.size(), expectedRows);
}

// The questionnaire in the shape a form builder writes, as the import tests and the window test
// load it.
void TestFhirImport::formBuilderFixture() {
    // BRIVANE_SOURCE_DIR is pasted as a string literal before the relative path, so the file is
    // read from the source tree.
    QFile file(QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/form-builder-questionnaire.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const FhirImportRows rows = readFhirQuestionnaire(file.readAll());
    // The expected rows include one heading and one kept condition: Q6 shows when Q5 has its first
    // answer, A4.
    QCOMPARE(
        describe(rows),
        (QStringList{
            u"Q1 type 0 text1: About the last attack | About the last attack | en-GB"_qs,
            u"Q2 type 1 text2: <p>Where did the attack <b>happen</b>?</p> | Where did the "
            u"attack happen? | en-GB"_qs,
            u"Q3 type 3 text3: Was the tongue bitten? | Was the tongue bitten? | en-GB"_qs,
            u"Q4 type 6 text4: Anything else? | Anything else? | en-GB"_qs,
            u"Q5 type 1 text5: How was the patient when it began? | How was the patient when it "
            u"began? | en-GB"_qs,
            u"Q6 type 3 text6: Did the patient fall? | Did the patient fall? | en-GB"_qs,
            u"A1 of Q2 #1 label1: At home | en-GB"_qs, u"A2 of Q2 #2 label2: At work | en-GB"_qs,
            u"A3 of Q2 #3 label3: In the street | en-GB"_qs,
            u"A4 of Q5 #1 label4: Standing | en-GB"_qs, u"A5 of Q5 #2 label5: Sitting | en-GB"_qs,
            u"A6 of Q5 #3 label6: Lying | en-GB"_qs,
            u"C1 Q2 role 1 text7: Ask the witness when the patient cannot remember."_qs,
            u"C2 Q2 A3 role 1 text8: Note any injuries &amp; who helped &lt;first&gt;."_qs,
            u"H1"_qs, u"E1 Q6 any when Q5 = A4"_qs}));
    QCOMPARE(rows.title, u"Attack follow-up"_qs);
    // The messages are compared in full and in order: reason texts are part of what the import
    // promises.
    QCOMPARE(rows.skipped,
             (QStringList{u"Item \"about.details\" was left out: it is a group inside a group (1 "
                          u"item in it)."_qs,
                          u"Item \"onset\" was left out: no question of Brivane takes answers of "
                          u"type \"date\"."_qs,
                          u"Item \"score\" was left out: its value is calculated."_qs}));
}

// Conditions between questions: kept when the view can follow them (the answer chosen in a
// single-choice question), otherwise reported with the question kept always shown.
void TestFhirImport::enableWhenBetweenQuestions_data() {
    QTest::addColumn<QString>("enableWhen"); // the conditions of question "d", on question "c"
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("note"); // what the report says of "d"; empty: nothing

    // Question c offers a as A1 and b as A2, so every kept condition names Q1 and one of these
    // ids.
    QTest::newRow("= on a coding") << R"("enableWhen": [{"question": "c", "operator": "=",
        "answerCoding": {"system": "http://s", "code": "b"}}])"
                                   << QStringList{u"E1 Q2 any when Q1 = A2"_qs} << QString();
    // A coding without system still matches the offered answer by code alone.
    QTest::newRow("!= on a coding without system")
        << R"("enableWhen": [{"question": "c", "operator": "!=", "answerCoding": {"code": "a"}}])"
        << QStringList{u"E1 Q2 any when Q1 != A1"_qs} << QString();
    // For "exists" the answer flag is kept as the answered value, shown as 1 or 0.
    QTest::newRow("exists true") << R"("enableWhen": [{"question": "c", "operator": "exists",
        "answerBoolean": true}])" << QStringList{u"E1 Q2 any when Q1 exists 1"_qs}
                                 << QString();
    QTest::newRow("exists false") << R"("enableWhen": [{"question": "c", "operator": "exists",
        "answerBoolean": false}])" << QStringList{u"E1 Q2 any when Q1 exists 0"_qs}
                                  << QString();
    // Under "all" both conditions are kept and both lines say "all"; without enableBehavior the
    // lines say "any".
    QTest::newRow("all of two") << R"("enableBehavior": "all", "enableWhen": [
        {"question": "c", "operator": "exists", "answerBoolean": true},
        {"question": "c", "operator": "!=", "answerCoding": {"code": "a"}}])"
                                << QStringList{u"E1 Q2 all when Q1 exists 1"_qs,
                                               u"E2 Q2 all when Q1 != A1"_qs}
                                << QString();
    QTest::newRow("any of two") << R"("enableBehavior": "any", "enableWhen": [
        {"question": "c", "operator": "=", "answerCoding": {"code": "a"}},
        {"question": "c", "operator": "=", "answerCoding": {"code": "b"}}])"
                                << QStringList{u"E1 Q2 any when Q1 = A1"_qs,
                                               u"E2 Q2 any when Q1 = A2"_qs}
                                << QString();
    QTest::newRow("another operator")
        << R"("enableWhen": [{"question": "c", "operator": ">", "answerCoding": {"code": "a"}}])"
        << QStringList{} << u"its operator \">\" is not one of =, != and exists"_qs;
    QTest::newRow("an answer of another type")
        << R"("enableWhen": [{"question": "c", "operator": "=", "answerString": "a"}])"
        << QStringList{} << u"it compares with an answer that is not a coding"_qs;
    QTest::newRow("an answer not offered")
        << R"("enableWhen": [{"question": "c", "operator": "=", "answerCoding": {"code": "z"}}])"
        << QStringList{} << u"the question \"c\" does not offer the answer \"z\""_qs;
    // Under "all", one condition that cannot be kept drops the rest too, because keeping a part
    // would show the question more often. t is free text, not a single choice.
    QTest::newRow("one of all not kept: none is")
        << R"("enableBehavior": "all", "enableWhen": [
        {"question": "c", "operator": "exists", "answerBoolean": true},
        {"question": "t", "operator": "exists", "answerBoolean": true}])"
        << QStringList{} << u"it looks at the question \"t\", which is not a single choice"_qs;
    QTest::newRow("an item that is no question")
        << R"("enableWhen": [{"question": "nowhere", "operator": "exists", "answerBoolean": true}])"
        << QStringList{} << u"it looks at the item \"nowhere\", which is not a question"_qs;
}

void TestFhirImport::enableWhenBetweenQuestions() {
    QFETCH(QString, enableWhen);
    QFETCH(QStringList, expected);
    QFETCH(QString, note);
    // Three items: c the single choice being looked at, d the string question carrying the
    // conditions, t a free-text question for conditions that cannot be followed.
    const FhirImportRows rows = readFhirQuestionnaire(questionnaire(
        QStringLiteral(R"({"linkId": "c", "type": "choice", "text": "C", "answerOption": [
               {"valueCoding": {"system": "http://s", "code": "a"}},
               {"valueCoding": {"system": "http://s", "code": "b"}}]},
           {"linkId": "d", "type": "string", "text": "D", %1},
           {"linkId": "t", "type": "text", "text": "T"})")
            .arg(enableWhen)));
    QStringList conditions;
    // Only the condition lines of describe() matter here.
    for (const QString &line : describe(rows))
        if (line.startsWith(u'E'))
            conditions << line;
    QCOMPARE(conditions, expected);
    if (note.isEmpty()) {
        QCOMPARE(rows.skipped, QStringList());
    } else {
        // A dropped condition gives exactly one report line, naming d, giving the reason and
        // saying the question is always shown.
        QCOMPARE(rows.skipped.size(), 1);
        QVERIFY2(rows.skipped.first().startsWith(
                     u"Item \"d\": its condition was not kept because "_qs + note),
                 qPrintable(rows.skipped.first()));
        QVERIFY2(rows.skipped.first().endsWith(u"; the question always shows."_qs),
                 qPrintable(rows.skipped.first()));
    }
}

void TestFhirImport::hostileInputIsRefused_data() {
    // The rows supply the json and message columns fetched below.
    addHostileQuestionnaireRows();
}

void TestFhirImport::hostileInputIsRefused() {
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    // The case passes only when an InputError is thrown whose message contains the expected text.
    // Any other exception escapes the test and fails it.
    try {
        readFhirQuestionnaire(json);
        QFAIL("accepted");
    } catch (const InputError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

// A questionnaire near the size limit with one comment for each of its answers: each comment
// finds its answer directly (comparing every comment with every answer took 40 seconds here).
void TestFhirImport::manyAnswersAndCommentsInLinearTime() {
    // Enough answers to stay just under the size limit checked below.
    constexpr int kAnswers = 40000;
    QString options;
    QString comments;
    // Comment i points at answer code c(kAnswers-1-i) and has text t(kAnswers-1-i), so comments
    // run in reverse answer order. For example, k0 targets c39999, answer 40000.
    for (int i = 0; i < kAnswers; ++i) {
        // A comma goes before every element but the first, keeping the arrays valid JSON.
        options += QStringLiteral(R"(%1{"valueCoding": {"code": "c%2"}})")
                       .arg(i ? QStringLiteral(",") : QString())
                       .arg(i);
        comments += QStringLiteral(R"(%1{"linkId": "k%2", "type": "display", "text": "t%3",
            "enableWhen": [{"question": "q", "operator": "=", "answerCoding": {"code": "c%3"}}]})")
                        .arg(i ? QStringLiteral(",") : QString())
                        .arg(i)
                        .arg(kAnswers - 1 - i);
    }
    const QByteArray json = questionnaire(
        QStringLiteral(R"({"linkId": "q", "type": "choice", "answerOption": [%1], "item": [%2]})")
            .arg(options, comments));
    // The input must stay under the import's size limit, so it is not refused for size instead.
    QVERIFY(json.size() < kMaxFhirImportBytes);
    // Only the import is timed; building the JSON is left out.
    QElapsedTimer timer;
    timer.start();
    const FhirImportRows rows = readFhirQuestionnaire(json);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(rows.answers.size(), kAnswers);
    QCOMPARE(rows.comments.size(), kAnswers);
    QHash<qint32, QString> texts;
    for (const FhirImportRows::Text &t : rows.texts)
        texts.insert(t.txtfID, t.html);
    // Each comment carries the text of its own answer: QSID 40000 must hold t39999. This catches a
    // lookup that attaches comments to the wrong answer.
    for (const FhirImportRows::Comment &c : rows.comments)
        QCOMPARE(texts.value(c.txtfID), QStringLiteral("t%1").arg(*c.QSID - 1));
    // The limit is generous for slow machines, yet far below what a scan of every answer for each
    // comment would take.
    QVERIFY2(elapsed < 15000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
}

QTEST_GUILESS_MAIN(TestFhirImport)
#include "tst_fhirimport.moc"
