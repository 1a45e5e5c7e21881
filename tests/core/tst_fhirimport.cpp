#include "errors.h"
#include "fhirimport.h"
#include "fhirquestionnaire.h"
#include "questionbank.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTest>

#include <algorithm>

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

const QString kXhtml = QStringLiteral("http://hl7.org/fhir/StructureDefinition/rendering-xhtml");

// A foreign questionnaire around `items` (a JSON list without its brackets).
QByteArray questionnaire(const QString &items) {
    return (QStringLiteral(R"({"resourceType": "Questionnaire", "status": "draft", )"
                           R"("language": "en-GB", "item": [)") +
            QString(items).replace(QStringLiteral("RX"), kXhtml) + QStringLiteral("]}"))
        .toUtf8();
}

// The rows as lines a reader can compare: questions, then answers, then comments, each with
// the text it stands for.
QStringList describe(const FhirImportRows &rows) {
    QHash<qint32, FhirImportRows::Text> texts;
    for (const FhirImportRows::Text &t : rows.texts)
        texts.insert(t.txtfID, t);
    QHash<qint32, QString> labels;
    for (const FhirImportRows::Label &l : rows.labels)
        labels.insert(l.txtID, l.fullText + QStringLiteral(" | ") + l.locale);
    QStringList lines;
    for (const FhirImportRows::Question &q : rows.questions) {
        const FhirImportRows::Text t = texts.value(q.txtfID);
        lines << QStringLiteral("Q%1 type %2 text%3: %4 | %5 | %6")
                     .arg(q.QID)
                     .arg(q.QtID)
                     .arg(q.txtfID)
                     .arg(t.html, t.text, t.locale);
    }
    for (const FhirImportRows::Answer &a : rows.answers)
        lines << QStringLiteral("A%1 of Q%2 #%3 label%4: %5")
                     .arg(a.QSID)
                     .arg(a.QID)
                     .arg(a.QSSN)
                     .arg(a.txtID)
                     .arg(labels.value(a.txtID));
    for (const FhirImportRows::Comment &c : rows.comments)
        lines << QStringLiteral("C%1 Q%2%3 role %4 text%5: %6")
                     .arg(c.QCID)
                     .arg(c.QID)
                     .arg(c.QSID ? QStringLiteral(" A%1").arg(*c.QSID) : QString())
                     .arg(c.QRID)
                     .arg(c.txtfID)
                     .arg(texts.value(c.txtfID).html);
    for (qint32 QID : rows.headings)
        lines << QStringLiteral("H%1").arg(QID);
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
    return lines;
}

const char *const kHelp =
    R"("extension": [{"url": "http://hl7.org/fhir/StructureDefinition/questionnaire-itemControl",
        "valueCodeableConcept": {"coding": [{"system": "http://hl7.org/fhir/questionnaire-item-control",
        "code": "help"}]}}])";

QString ours(const char *name) {
    return Fhir::structureDefinitionUrl(QString::fromLatin1(name));
}

// One question of ours as the export writes it, its ids and texts given.
QString ourQuestion(const QString &linkId, const QString &textId, const QString &answerId,
                    const QString &markup = QStringLiteral("<b>x</b>")) {
    return QStringLiteral(R"({"linkId": "%1", "type": "choice", "text": "X",
        "_text": {"extension": [{"url": "%2", "valueString": "%3"}]},
        "extension": [{"url": "%4", "valueInteger": 1}, {"url": "%5", "valueInteger": %6},
                      {"url": "%7", "valueString": "en-US"}],
        "answerOption": [{"valueCoding": {"system": "%8", "code": "%9", "display": "Yes",
            "extension": [{"url": "%10", "valueString": "40"}]}}]})")
        .arg(linkId, ours("stored-markup"), markup, ours("question-type"), ours("text-id"), textId,
             ours("locale"), Fhir::codeSystemUrl(QStringLiteral("answer-id")), answerId)
        .arg(ours("answer-text-id"));
}

const FhirImportRows::Text *textOf(const FhirImportRows &rows, qint32 id) {
    for (const FhirImportRows::Text &t : rows.texts)
        if (t.txtfID == id)
            return &t;
    return nullptr;
}

} // namespace

void TestFhirImport::reads_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("skipped"); // the linkIds left out, in order

    QTest::newRow("plain text becomes escaped HTML")
        << questionnaire(R"({"linkId": "a", "type": "string", "text": "Pain < 3 & \"bad\"\nnext"})")
        << QStringList{u"Q1 type 6 text1: Pain &lt; 3 &amp; &quot;bad&quot;<br>next | "
                       u"Pain < 3 & \"bad\"\nnext | en-GB"_qs}
        << QStringList{};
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
    QTest::newRow("rendering-xhtml without text gives the plain text too")
        << questionnaire(R"({"linkId": "a", "type": "display",
               "_text": {"extension": [{"url": "RX", "valueString": "<p>One<br/>two</p>"}]}},
               {"linkId": "b", "type": "choice", "repeats": true, "text": "Several"})")
        << QStringList{u"Q1 type 0 text1: <p>One<br/>two</p> | One\ntwo | en-GB"_qs,
                       u"Q2 type 2 text2: Several | Several | en-GB"_qs}
        << QStringList{};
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
    const FhirImportRows rows = readFhirQuestionnaire(json);
    QCOMPARE(describe(rows), expected);
    QStringList skippedIds;
    for (const QString &line : rows.skipped) {
        // Each line names its item and says what became of it, never that it was both left out
        // and kept.
        QVERIFY2(line.startsWith(QLatin1String("Item \"")), qPrintable(line));
        QVERIFY2(!(line.contains(u"left out"_qs) && line.contains(u"kept"_qs)), qPrintable(line));
        skippedIds << line.section(QLatin1Char('"'), 1, 1);
    }
    QCOMPARE(skippedIds, skipped);
}

// Every id and text of the compiled-in bank comes back from its export, and each role's comment
// is one row holding exactly what the export's source gave for that role.
void TestFhirImport::bankExportReadsBackExactly() {
    QList<qint32> ids;
    for (const TQueryQ &q : QArray)
        ids << q.QID;
    const FhirExportData data =
        loadFhirExport(QuestionBank::instance(), u"Bank"_qs, ids, TQroleSet::fromByte(127));
    const FhirImportRows rows = readFhirQuestionnaire(fhirQuestionnaireJson(data));
    QVERIFY(rows.skipped.isEmpty());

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
    for (const FhirImportRows::Comment &c : rows.comments) {
        const QString key =
            QStringLiteral("%1/%2/%3").arg(c.QID).arg(c.QSID.value_or(0)).arg(c.QRID);
        QVERIFY2(!comments.contains(key), qPrintable(key));
        comments.insert(key, textOf(rows, c.txtfID)->html);
    }
    qsizetype expectedRows = 0;
    for (const SectionData &role : data.byRole) {
        const int r = CreateQRoleString(role.roleSet).toInt();
        for (const QuestionData &q : role.questions) {
            const QString key = QStringLiteral("%1/0/%2").arg(q.record.QID).arg(r);
            QCOMPARE(comments.value(key), q.record.htmlTextC);
            expectedRows += !q.record.htmlTextC.isEmpty();
            for (const AnswerItem &a : q.answers) {
                const QString answerKey =
                    QStringLiteral("%1/%2/%3").arg(q.record.QID).arg(a.DataInteger).arg(r);
                QCOMPARE(comments.value(answerKey), a.DataString);
                expectedRows += !a.DataString.isEmpty();
            }
        }
    }
    QVERIFY(expectedRows > 10);
    QCOMPARE(rows.comments.size(), expectedRows);
}

// The questionnaire in the shape a form builder writes, as the import tests and the window test
// load it.
void TestFhirImport::formBuilderFixture() {
    QFile file(QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/form-builder-questionnaire.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const FhirImportRows rows = readFhirQuestionnaire(file.readAll());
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

    QTest::newRow("= on a coding") << R"("enableWhen": [{"question": "c", "operator": "=",
        "answerCoding": {"system": "http://s", "code": "b"}}])"
                                   << QStringList{u"E1 Q2 any when Q1 = A2"_qs} << QString();
    QTest::newRow("!= on a coding without system")
        << R"("enableWhen": [{"question": "c", "operator": "!=", "answerCoding": {"code": "a"}}])"
        << QStringList{u"E1 Q2 any when Q1 != A1"_qs} << QString();
    QTest::newRow("exists true") << R"("enableWhen": [{"question": "c", "operator": "exists",
        "answerBoolean": true}])" << QStringList{u"E1 Q2 any when Q1 exists 1"_qs}
                                 << QString();
    QTest::newRow("exists false") << R"("enableWhen": [{"question": "c", "operator": "exists",
        "answerBoolean": false}])" << QStringList{u"E1 Q2 any when Q1 exists 0"_qs}
                                  << QString();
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
    const FhirImportRows rows = readFhirQuestionnaire(questionnaire(
        QStringLiteral(R"({"linkId": "c", "type": "choice", "text": "C", "answerOption": [
               {"valueCoding": {"system": "http://s", "code": "a"}},
               {"valueCoding": {"system": "http://s", "code": "b"}}]},
           {"linkId": "d", "type": "string", "text": "D", %1},
           {"linkId": "t", "type": "text", "text": "T"})")
            .arg(enableWhen)));
    QStringList conditions;
    for (const QString &line : describe(rows))
        if (line.startsWith(u'E'))
            conditions << line;
    QCOMPARE(conditions, expected);
    if (note.isEmpty()) {
        QCOMPARE(rows.skipped, QStringList());
    } else {
        QCOMPARE(rows.skipped.size(), 1);
        QVERIFY2(rows.skipped.first().startsWith(
                     u"Item \"d\": its condition was not kept because "_qs + note),
                 qPrintable(rows.skipped.first()));
        QVERIFY2(rows.skipped.first().endsWith(u"; the question always shows."_qs),
                 qPrintable(rows.skipped.first()));
    }
}

void TestFhirImport::hostileInputIsRefused_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");

    const auto ourItem = [](const QString &linkId, const QString &textId, const QString &answer,
                            const QString &markup = QStringLiteral("<b>x</b>")) {
        return questionnaire(ourQuestion(linkId, textId, answer, markup));
    };
    QTest::newRow("not JSON") << QByteArray("{\"resourceType\": \"Questionnaire\",")
                              << u"it is not JSON"_qs;
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n", 8) << u"it is not JSON"_qs;
    // A questionnaire saved as UTF-16 by an editor: named as such, not "illegal value at byte 1".
    const QString utf16Text = QStringLiteral(R"({"resourceType": "Questionnaire"})");
    const QByteArray utf16Le(reinterpret_cast<const char *>(utf16Text.utf16()),
                             utf16Text.size() * 2);
    QByteArray utf16Be = utf16Le;
    for (qsizetype i = 0; i + 1 < utf16Be.size(); i += 2)
        std::swap(utf16Be[i], utf16Be[i + 1]);
    QTest::newRow("UTF-16 with a byte order mark")
        << QByteArray("\xff\xfe", 2) + utf16Le << u"not UTF-8 JSON (it looks like UTF-16)"_qs;
    QTest::newRow("UTF-16LE without one") << utf16Le << u"it looks like UTF-16"_qs;
    QTest::newRow("UTF-16BE without one") << utf16Be << u"it looks like UTF-16"_qs;
    QTest::newRow("a list") << QByteArray("[]") << u"not a FHIR resource"_qs;
    QTest::newRow("a url that is not absolute")
        << QByteArray(R"({"resourceType": "Questionnaire", "url": "Questionnaire/falls"})")
        << u"its URL is not absolute"_qs;
    QTest::newRow("a version with a bar")
        << QByteArray(R"({"resourceType": "Questionnaire", "url": "https://x.example/Q", )"
                      R"("version": "1|2"})")
        << u"holds a \"|\""_qs;
    QTest::newRow("another resource") << QByteArray(R"({"resourceType": "Patient"})")
                                      << u"it is a \"Patient\", not a Questionnaire"_qs;
    QTest::newRow("oversized")
        << questionnaire(QStringLiteral(R"({"linkId": "a", "type": "string", "text": "%1"})")
                             .arg(QString(kMaxFhirImportBytes, QLatin1Char('x'))))
        << u"more than the 8388608 bytes"_qs;
    QTest::newRow("item not an object") << questionnaire(u"42"_qs) << u"item[0] is not an item"_qs;
    QTest::newRow("items not a list")
        << QByteArray(R"({"resourceType": "Questionnaire", "item": {}})")
        << u"item is not a list of items"_qs;
    QTest::newRow("nested item not an object")
        << questionnaire(u"{\"linkId\": \"g\", \"type\": \"group\", \"item\": [{\"linkId\": "
                         u"\"a\", \"type\": \"display\"}, 7]}"_qs)
        << u"item[0].item[1] is not an item"_qs;
    QTest::newRow("nested items not a list")
        << questionnaire(u"{\"linkId\": \"g\", \"type\": \"group\", \"item\": \"x\"}"_qs)
        << u"item[0].item is not a list of items"_qs;
    QTest::newRow("no linkId") << questionnaire(u"{\"type\": \"display\"}"_qs)
                               << u"item[0] has no linkId"_qs;
    QTest::newRow("duplicate linkId, nested")
        << questionnaire(u"{\"linkId\": \"a\", \"type\": \"group\", \"item\": [{\"linkId\": "
                         u"\"b\", \"type\": \"display\"}]}, {\"linkId\": \"b\", \"type\": "
                         u"\"display\"}"_qs)
        << u"the linkId \"b\" is used twice"_qs;
    QTest::newRow("question id not a number")
        << ourItem(u"ten"_qs, u"1"_qs, u"1"_qs) << u"the question id (linkId) is \"ten\""_qs;
    QTest::newRow("question id beyond 32 bits")
        << ourItem(u"2147483648"_qs, u"1"_qs, u"1"_qs) << u"from 1 to 2147483647"_qs;
    QTest::newRow("question id zero")
        << ourItem(u"0"_qs, u"1"_qs, u"1"_qs) << u"the question id (linkId) is \"0\""_qs;
    QTest::newRow("answer id negative")
        << ourItem(u"1"_qs, u"1"_qs, u"-5"_qs) << u"the answer id in question \"1\" is \"-5\""_qs;
    QTest::newRow("answer id beyond 64 bits")
        << ourItem(u"1"_qs, u"1"_qs, u"99999999999999999999"_qs) << u"the answer id"_qs;
    QTest::newRow("text id a fraction")
        << ourItem(u"1"_qs, u"1.5"_qs, u"1"_qs) << u"the text id of question \"1\" is 1.5"_qs;
    QTest::newRow("text id huge") << ourItem(u"1"_qs, u"1e300"_qs, u"1"_qs)
                                  << u"the text id of question \"1\""_qs;
    QTest::newRow("question type missing")
        << questionnaire(QStringLiteral(R"({"linkId": "3", "type": "boolean", "extension": [
               {"url": "%1", "valueString": "1"}]})")
                             .arg(ours("question-type")))
        << u"the question type of item \"3\" is missing, not a whole number from 0"_qs;
    QTest::newRow("question ids equal")
        << questionnaire(ourQuestion(u"7"_qs, u"1"_qs, u"1"_qs) + u","_qs +
                         ourQuestion(u"07"_qs, u"2"_qs, u"2"_qs))
        << u"items \"7\" and \"07\" are both question 7"_qs;
    QTest::newRow("answer id in two questions")
        << questionnaire(ourQuestion(u"7"_qs, u"1"_qs, u"3"_qs) + u","_qs +
                         ourQuestion(u"8"_qs, u"2"_qs, u"3"_qs))
        << u"the answer id 3 is in question \"7\" and in question \"8\""_qs;
    QTest::newRow("one text id, two texts")
        << questionnaire(ourQuestion(u"7"_qs, u"1"_qs, u"3"_qs) + u","_qs +
                         ourQuestion(u"8"_qs, u"1"_qs, u"4"_qs, u"<i>y</i>"_qs))
        << u"gives the text id 1 to another text"_qs;
    QTest::newRow("an answer twice")
        << questionnaire(u"{\"linkId\": \"a\", \"type\": \"choice\", \"answerOption\": "
                         u"[{\"valueString\": \"x\"}, {\"valueString\": \"x\"}]}"_qs)
        << u"question \"a\" has the answer \"x\" twice"_qs;
    QTest::newRow("question id with a line break")
        << ourItem(u"10\\n"_qs, u"1"_qs, u"1"_qs) << u"the question id (linkId) is \"10\\n\""_qs;
    QTest::newRow("integer answer a fraction")
        << questionnaire(u"{\"linkId\": \"a\", \"type\": \"choice\", \"answerOption\": "
                         u"[{\"valueInteger\": 1.5}]}"_qs)
        << u"answer 1 of question \"a\" is 1.5, not a whole number within 32 bits"_qs;
    QTest::newRow("integer answer huge")
        << questionnaire(u"{\"linkId\": \"a\", \"type\": \"choice\", \"answerOption\": "
                         u"[{\"valueInteger\": 1e300}]}"_qs)
        << u"answer 1 of question \"a\" is 1.0000000000000001e+300, not a whole number"_qs;
    QTest::newRow("shown for a fractional integer")
        << questionnaire(u"{\"linkId\": \"a\", \"type\": \"choice\", \"answerOption\": "
                         u"[{\"valueInteger\": 1}]}, {\"linkId\": \"c\", \"type\": \"display\", "
                         u"\"text\": \"t\", \"enableWhen\": [{\"question\": \"a\", \"operator\": "
                         u"\"=\", \"answerInteger\": 1.25}]}"_qs)
        << u"the answer item \"c\" is shown for is 1.25, not a whole number"_qs;
    QTest::newRow("a key twice")
        << QByteArray(R"({"resourceType": "Questionnaire", "item": [{"linkId": "a", "type": )"
                      R"("display", "text": "x", "text": "y"}]})")
        << u"the key \"text\" stands twice in one object (the second at byte 91)"_qs;
    QTest::newRow("a key twice, one escaped")
        << QByteArray(R"({"resourceType": "Questionnaire", "item": [], "\u0069tem": []})")
        << u"the key \"item\" stands twice in one object"_qs;
    QTest::newRow("a lone high surrogate")
        << questionnaire(u"{\"linkId\": \"a\", \"type\": \"display\", \"text\": \"x\\ud800y\"}"_qs)
        << u"holds \\ud800, half of a character that needs two \\u escapes, alone"_qs;
    QTest::newRow("a lone low surrogate")
        << questionnaire(u"{\"linkId\": \"a\", \"type\": \"display\", \"text\": \"\\udc00\"}"_qs)
        << u"holds \\udc00, half of a character"_qs;
    QTest::newRow("two high surrogates")
        << questionnaire(
               u"{\"linkId\": \"a\", \"type\": \"display\", \"text\": \"\\ud83d\\ud83d\"}"_qs)
        << u"holds \\ud83d, half of a character"_qs;
    QTest::newRow("a text longer than a text may hold")
        << questionnaire(QStringLiteral(R"({"linkId": "a", "type": "display", "text": "%1"})")
                             .arg(QString(2 * 1024 * 1024 + 1, QLatin1Char('x'))))
        << u"the text of item \"a\" is 2097153 characters long, more than the 2097152"_qs;
    QTest::newRow("a label longer than a text may hold")
        << questionnaire(QStringLiteral(R"({"linkId": "a", "type": "choice", "answerOption":
               [{"valueString": "%1"}]})")
                             .arg(QString(2 * 1024 * 1024 + 1, QLatin1Char('x'))))
        << u"the label of answer 1 of question \"a\" is 2097153 characters long"_qs;
    QTest::newRow("stored markup with an image")
        << ourItem(u"1"_qs, u"1"_qs, u"1"_qs, u"<img src='http://x/t.png'>"_qs)
        << u"the markup of item \"1\" would load something (<img>)"_qs;
    QTest::newRow("rendering-xhtml with a background")
        << questionnaire(u"{\"linkId\": \"a\", \"type\": \"display\", \"_text\": {\"extension\": "
                         u"[{\"url\": \"RX\", \"valueString\": \"<p style='background: "
                         u"url(http://x/)'>t</p>\"}]}}"_qs)
        << u"would load something (the style attribute of <p>)"_qs;
    QTest::newRow("help item loading a frame")
        << questionnaire(QStringLiteral(R"({"linkId": "q", "type": "boolean", "item": [
               {"linkId": "h", "type": "display", "_text": {"extension": [{"url": "RX",
                "valueString": "<iframe src=\"http://x/\"></iframe>"}]}}]})"))
        << u"the markup of item \"h\" would load something (<iframe>)"_qs;
    QTest::newRow("reader role out of range")
        << questionnaire(QStringLiteral(R"({"linkId": "q", "type": "boolean", "item": [
               {"linkId": "h", "type": "display", "text": "t", "extension": [{"url": "%1",
                "valueCoding": {"code": "9"}}]}]})")
                             .arg(ours("reader-role")))
        << u"the reader role of item \"h\" is 9, not a role from 0 to 6"_qs;
    QTest::newRow("nothing readable")
        << questionnaire(u"{\"linkId\": \"d\", \"type\": \"date\"}"_qs)
        << u"holds no question Brivane can show.\nItem \"d\" was left out: no question of "
           u"Brivane takes answers of type \"date\"."_qs;
    QTest::newRow("no items") << QByteArray(R"({"resourceType": "Questionnaire"})")
                              << u"holds no question Brivane can show."_qs;
}

void TestFhirImport::hostileInputIsRefused() {
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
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
    constexpr int kAnswers = 40000;
    QString options;
    QString comments;
    for (int i = 0; i < kAnswers; ++i) {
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
    QVERIFY(json.size() < kMaxFhirImportBytes);
    QElapsedTimer timer;
    timer.start();
    const FhirImportRows rows = readFhirQuestionnaire(json);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(rows.answers.size(), kAnswers);
    QCOMPARE(rows.comments.size(), kAnswers);
    QHash<qint32, QString> texts;
    for (const FhirImportRows::Text &t : rows.texts)
        texts.insert(t.txtfID, t.html);
    for (const FhirImportRows::Comment &c : rows.comments)
        QCOMPARE(texts.value(c.txtfID), QStringLiteral("t%1").arg(*c.QSID - 1));
    QVERIFY2(elapsed < 15000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
}

QTEST_GUILESS_MAIN(TestFhirImport)
#include "tst_fhirimport.moc"
