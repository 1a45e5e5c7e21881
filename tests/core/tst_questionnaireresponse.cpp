/*
 * Tests the FHIR QuestionnaireResponse round trip for a section loaded from the question bank.
 * responseForSection turns chosen answer indices into response items, questionnaireResponseJson
 * and questionnaireResponseBytes write them, readQuestionnaireResponse reads the bytes back under
 * strict checks, and placeResponse maps a read response back onto a section's questions. The
 * helpers in the anonymous namespace build the section and hand-write response JSON, so each
 * refusal row changes one member of an otherwise valid document. Refusals are checked as
 * InputError messages that contain a reason phrase, and parseCanonical's split of a canonical into
 * URL and version is tested on its own.
 */
#include "errors.h"
#include "questionbank.h"
#include "questionnaireresponse.h"
#include "sectionchoice.h"
#include "sectiondata.h"
#include "sectionresponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

namespace {

// The canonical of the bank's questionnaire, held as URL and version. Its text() form joins the
// two with "|", as the questionnaire check in writtenAndReadBack shows.
const CanonicalReference kBank{QStringLiteral("https://brivane.org/fhir/Questionnaire/tloc"),
                               QStringLiteral("1")};

// A default SectionChoice loaded from the shared bank with the default role set; the tests index
// its questions and answers by position.
SectionData bankSection() {
    return SectionChoice().loadFrom(QuestionBank::instance(), kDefaultRoleSet);
}

// A response as a hostile or careless writer would make it: the members given over a valid one.
QByteArray responseWith(const QJsonObject &members, const QJsonArray &items = {}) {
    // Starts from the three members a response needs, then lets members overwrite them, so a row
    // can replace questionnaire or status with a bad value.
    QJsonObject json{{"resourceType", "QuestionnaireResponse"},
                     {"questionnaire", kBank.text()},
                     {"status", "in-progress"}};
    // Without items, the item member is left out entirely rather than written as an empty array.
    if (!items.isEmpty())
        json.insert("item", items);
    // QJsonObject::insert replaces an existing key, which is how a row swaps a member. A null
    // value still stays in the object as a null member.
    for (auto it = members.begin(); it != members.end(); ++it)
        json.insert(it.key(), it.value());
    return QJsonDocument(json).toJson();
}

// Builds one item whose answers are valueCoding entries, one per coding, in the given order.
QJsonObject answered(const QString &linkId, const QJsonArray &codings) {
    QJsonArray answers;
    for (const QJsonValue &coding : codings)
        answers.append(QJsonObject{{"valueCoding", coding}});
    return QJsonObject{{"linkId", linkId}, {"answer", answers}};
}

// Gives the system and code the response writer uses for an answer, so rows can name real codes of
// the bank's questions.
QJsonObject codingOf(const AnswerItem &answer) {
    const ResponseCoding coding = responseCodingOf(answer);
    return QJsonObject{{"system", coding.system}, {"code", coding.code}};
}

} // namespace

class TestQuestionnaireResponse : public QObject {
    Q_OBJECT
private slots:
    void writtenAndReadBack();
    void itemsFollowTheSectionAndSkipUnanswered();
    void placedOnTheSection();
    void refusedFiles_data();
    void refusedFiles();
    void refusedPlacements_data();
    void refusedPlacements();
    void canonicals_data();
    void canonicals();
};

// responseForSection takes one answer index per question, with -1 meaning no answer. The written
// bytes are then read back and must compare equal to the response.
void TestQuestionnaireResponse::writtenAndReadBack() {
    const SectionData section = bankSection();
    QuestionnaireResponse response = responseForSection(section, {1, -1, 0, 2}, kBank);
    response.status = QuestionnaireResponse::Status::Amended;
    // A zone of +3600 seconds must come out as +01:00, and milliseconds are written as three
    // digits, so 250 becomes .250.
    response.authored = QDateTime(QDate(2026, 12, 13), QTime(16, 5, 7, 250), QTimeZone(3600));
    response.subject = QStringLiteral("MRN 0042");
    response.author = QStringLiteral("Dr Ada Example");

    const QJsonObject json = questionnaireResponseJson(response);
    QCOMPARE(json["questionnaire"].toString(), kBank.url + "|1");
    QCOMPARE(json["status"].toString(), "amended");
    QCOMPARE(json["authored"].toString(), "2026-12-13T16:05:07.250+01:00");
    QCOMPARE(json["subject"]["identifier"]["value"].toString(), "MRN 0042");
    QCOMPARE(json["author"]["display"].toString(), "Dr Ada Example");

    // Until the response has been sent, it has no id and no extension.
    QVERIFY(!json.contains("id"));
    QVERIFY(!json.contains("extension"));
    QCOMPARE(readQuestionnaireResponse(questionnaireResponseBytes(response)), response);

    // Sent to a server: its id there and where and when it went are kept.
    response.sent = {QStringLiteral("https://fhir.example.org/r4"), QStringLiteral("qr-17.a"),
                     QDateTime(QDate(2026, 12, 13), QTime(16, 6), QTimeZone(3600))};
    // The sending is written as one extension with nested entries. The outer extension carries no
    // value of its own, and the server URL and the time of sending sit in the first and second
    // nested entries.
    const QJsonObject sent = questionnaireResponseJson(response);
    QCOMPARE(sent["id"].toString(), "qr-17.a");
    QCOMPARE(sent["extension"][0]["url"].toString(), QString(kSentToExtensionUrl));
    QVERIFY(!sent["extension"][0].toObject().contains("valueUrl"));
    QCOMPARE(sent["extension"][0]["extension"][0]["valueUrl"].toString(),
             "https://fhir.example.org/r4");
    QCOMPARE(sent["extension"][0]["extension"][1]["valueDateTime"].toString(),
             "2026-12-13T16:06:00.000+01:00");
    // Authored at 16:05:07.250 and sent at 16:06, the response counts as sent as it is.
    QVERIFY(response.isSentAsIs());
    const QuestionnaireResponse read =
        readQuestionnaireResponse(questionnaireResponseBytes(response));
    QCOMPARE(read, response);
    // QDateTime equality compares instants only, so the +01:00 offset kept by the reader is
    // checked on its own.
    QCOMPARE(read.authored.offsetFromUtc(), 3600);
    // Changed after it was sent: to be sent again.
    response.authored = response.sent.sentAt.addSecs(1);
    QVERIFY(!response.isSentAsIs());
}

// With answer indices {-1, 2, -1, 0}, only questions 1 and 3 get items. Each linkId is the
// question's QID as decimal text, and each item copies the question text and the chosen answer's
// coding, with the answer's Text as display.
void TestQuestionnaireResponse::itemsFollowTheSectionAndSkipUnanswered() {
    const SectionData section = bankSection();
    QVERIFY(section.questions.size() >= 4);
    const QuestionnaireResponse response = responseForSection(section, {-1, 2, -1, 0}, kBank);
    QCOMPARE(response.items.size(), 2);
    QCOMPARE(response.items[0].linkId, QString::number(section.questions[1].record.QID));
    QCOMPARE(response.items[0].text, section.questions[1].record.txtfText);
    QCOMPARE(response.items[0].answers,
             QList<ResponseCoding>{responseCodingOf(section.questions[1].answers[2])});
    QCOMPARE(response.items[1].linkId, QString::number(section.questions[3].record.QID));
    QCOMPARE(response.items[0].answers[0].display, section.questions[1].answers[2].Text);
}

void TestQuestionnaireResponse::placedOnTheSection() {
    const SectionData whole = bankSection();
    // Placing turns the response back into one answer index per question, so the indices given
    // here must come back in chosen.
    const QuestionnaireResponse response = responseForSection(whole, {1, 0, 2, 1}, kBank);
    // Another version of the same questionnaire is placed as well.
    const PlacedResponse placed = placeResponse(response, whole, {kBank.url, QStringLiteral("2")});
    QCOMPARE(placed.chosen, (QList<int>{1, 0, 2, 1}));
    QVERIFY(placed.notShown.isEmpty());

    // A section showing part of the questionnaire names the answers it cannot show.
    SectionChoice two;
    // Only ids 17 and 10 are listed. The response's other two answered items, linkIds "11" and
    // "12", cannot be shown, and each gets its own message in notShown, in that order.
    two.questions = SectionChoice::Questions::Listed;
    two.ids = {17, 10};
    const SectionData part = two.loadFrom(QuestionBank::instance(), kDefaultRoleSet);
    const PlacedResponse partly = placeResponse(response, part, kBank);
    QCOMPARE(partly.chosen, (QList<int>{1, 1}));
    QCOMPARE(partly.notShown.size(), 2);
    QVERIFY2(partly.notShown[0].contains("\"11\""), qPrintable(partly.notShown[0]));
    QVERIFY2(partly.notShown[1].contains("\"12\""), qPrintable(partly.notShown[1]));
}

// Each row holds bytes that readQuestionnaireResponse must refuse, together with a phrase the
// message must contain.
void TestQuestionnaireResponse::refusedFiles_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("reason");

    // The input is one byte over ResponseFile::kMaxBytes, and the message states the limit as
    // 8388608 bytes (8 MiB).
    QTest::addRow("larger than 8 MiB")
        << QByteArray(ResponseFile::kMaxBytes + 1, ' ') << "more than the 8388608 bytes";
    QTest::addRow("not JSON") << QByteArray("{\"resourceType\": ") << "it is not JSON";
    // Text in UTF-16 rather than UTF-8 must be named as such.
    QTest::addRow("UTF-16") << QByteArray("\xff\xfe{\0}\0", 6) << "UTF-16";
    QTest::addRow("another resource")
        << QByteArray(R"({"resourceType": "Questionnaire"})") << "it is a \"Questionnaire\"";
    QTest::addRow("no resourceType") << QByteArray("[1]") << "not a FHIR resource";
    // The repeated key must be refused, with its name in the message.
    QTest::addRow("a key twice")
        << QByteArray(R"({"resourceType": "QuestionnaireResponse", "status": "completed", )"
                      R"("status": "in-progress"})")
        << "status";
    // insert leaves a null member, so the row removes that text from the written JSON to leave no
    // questionnaire at all. This depends on the indented layout toJson writes by default.
    QTest::addRow("no questionnaire")
        << responseWith({{"questionnaire", QJsonValue()}}).replace("\"questionnaire\": null,", "")
        << "which questionnaire";
    QTest::addRow("canonical without a scheme")
        << responseWith({{"questionnaire", "brivane/tloc|1"}}) << "not absolute";
    // A trailing "|" with nothing after it is refused rather than read as having no version.
    QTest::addRow("canonical with an empty version")
        << responseWith({{"questionnaire", kBank.url + "|"}}) << "nothing follows";
    QTest::addRow("unknown status") << responseWith({{"status", "done"}}) << "\"done\"";
    QTest::addRow("authored not a time")
        << responseWith({{"authored", "yesterday"}}) << "\"yesterday\"";
    // Two items with the same linkId are refused even though their codes differ.
    QTest::addRow("linkId twice")
        << responseWith({}, {answered("10", {QJsonObject{{"system", "s"}, {"code", "1"}}}),
                             answered("10", {QJsonObject{{"system", "s"}, {"code", "2"}}})})
        << "the linkId \"10\" stands twice";
    QTest::addRow("item without linkId")
        << responseWith({}, {QJsonObject{{"answer", QJsonArray{}}}}) << "has no linkId";
    QTest::addRow("answer not a coding")
        << responseWith({},
                        {QJsonObject{{"linkId", "10"},
                                     {"answer", QJsonArray{QJsonObject{{"valueString", "x"}}}}}})
        << "not a valueCoding";
    QTest::addRow("coding without code")
        << responseWith({}, {answered("10", {QJsonObject{{"system", "s"}}})})
        << "without system or code";
    // An item that contains items is not accepted; items must be flat.
    QTest::addRow("nested items") << responseWith({}, {QJsonObject{{"linkId", "10"},
                                                                   {"item", QJsonArray{}}}})
                                  << "nested items";
    // Builds the sent-to extension in the layout the writer uses. The server and the time are
    // taken as any JSON value, so a row can make either one bad.
    const auto sentTo = [](const QJsonValue &server, const QJsonValue &at) {
        QJsonObject extension{{"url", QString(kSentToExtensionUrl)}};
        extension["extension"] = QJsonArray{QJsonObject{{"url", "server"}, {"valueUrl", server}},
                                            QJsonObject{{"url", "sent"}, {"valueDateTime", at}}};
        return QJsonArray{extension};
    };
    // Once a response says it was sent, its id must be a FHIR id, so both a path-like "a/../b" and
    // a missing id are refused.
    QTest::addRow("sent, with an id that is not a FHIR id")
        << responseWith(
               {{"id", "a/../b"}, {"extension", sentTo("https://h/fhir", "2026-12-13T16:06:00Z")}})
        << "its id \"a/../b\" is not a FHIR id";
    QTest::addRow("sent, without an id")
        << responseWith({{"extension", sentTo("https://h/fhir", "2026-12-13T16:06:00Z")}})
        << "is not a FHIR id";
    // The server address must be http or https; a file: URL is refused and quoted in the message.
    QTest::addRow("sent to a file address")
        << responseWith({{"id", "1"}, {"extension", sentTo("file:///etc", "2026-12-13T16:06:00Z")}})
        << "\"file:///etc\", is not an http(s) address";
    QTest::addRow("sent, without a time")
        << responseWith({{"id", "1"}, {"extension", sentTo("https://h/fhir", "later")}})
        << "no valid time of sending";
    // This coding lacks a code, and the message that quotes the linkId must show the newline
    // escaped as \n.
    QTest::addRow("a control character in a linkId is shown escaped")
        << responseWith({}, {answered("1\n0", {QJsonObject{{"system", "s"}}})}) << "\"1\\n0\"";
}

// Every refusal starts with the same prefix and then names its reason. Any other exception type
// escapes the catch and fails the test.
void TestQuestionnaireResponse::refusedFiles() {
    QFETCH(QByteArray, json);
    QFETCH(QString, reason);
    try {
        readQuestionnaireResponse(json);
        QFAIL("the response was read");
    } catch (const InputError &e) {
        QVERIFY2(e.message().startsWith("The response cannot be read: "), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

// These files read without error; the refusal comes only when placeResponse matches them against
// the bank's section.
void TestQuestionnaireResponse::refusedPlacements_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("reason");

    const SectionData section = bankSection();
    const QuestionData &first = section.questions[0];
    const QString linkId = QString::number(first.record.QID);
    // A different questionnaire URL is refused, though placedOnTheSection shows that another
    // version of the same URL is placed. The message quotes both canonicals.
    QTest::addRow("another questionnaire")
        << responseWith({{"questionnaire", "https://example.org/Questionnaire/falls|3"}})
        << "answers the questionnaire \"https://example.org/Questionnaire/falls|3\", not "
           "\"https://brivane.org/fhir/Questionnaire/tloc|1\"";
    // The first question takes a single answer, so two codings for it are refused and the count
    // appears in the message.
    QTest::addRow("two answers to a single-choice question")
        << responseWith(
               {}, {answered(linkId, {codingOf(first.answers[0]), codingOf(first.answers[1])})})
        << QStringLiteral("gives question \"%1\" 2 answers").arg(linkId);
    QTest::addRow("a code the question does not have")
        << responseWith(
               {},
               {answered(linkId, {QJsonObject{{"system", responseCodingOf(first.answers[0]).system},
                                              {"code", "999999"}}})})
        << QStringLiteral("question \"%1\" with the code \"999999\"").arg(linkId);
    // A code must match within its system, so the first answer's real code under another system is
    // not taken as that answer.
    QTest::addRow("the right code of another system")
        << responseWith(
               {},
               {answered(linkId, {QJsonObject{{"system", "http://example.org/other"},
                                              {"code", responseCodingOf(first.answers[0]).code}}})})
        << "which is not one of its answers";
}

void TestQuestionnaireResponse::refusedPlacements() {
    QFETCH(QByteArray, json);
    QFETCH(QString, reason);
    // The file is read outside the try, so a file the reader refuses fails the test instead of
    // counting as a refused placement.
    const QuestionnaireResponse response = readQuestionnaireResponse(json);
    try {
        placeResponse(response, bankSection(), kBank);
        QFAIL("the response was placed");
    } catch (const InputError &e) {
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

// A canonical is an absolute URI, such as https or urn, with at most one "|" and a nonempty
// version after it. Relative paths, spaces, a second "|" and an empty text are refused.
void TestQuestionnaireResponse::canonicals_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("version"); // "!" for refused

    QTest::addRow("URL") << "https://a.example/Q/1"
                         << "https://a.example/Q/1"
                         << "";
    QTest::addRow("URL and version") << "https://a.example/Q/1|2.0"
                                     << "https://a.example/Q/1"
                                     << "2.0";
    QTest::addRow("urn") << "urn:uuid:53fefa32-fcbb-4ff8-8a92-55ee120877b7|1"
                         << "urn:uuid:53fefa32-fcbb-4ff8-8a92-55ee120877b7"
                         << "1";
    QTest::addRow("empty") << ""
                           << ""
                           << "!";
    QTest::addRow("relative") << "Questionnaire/1"
                              << ""
                              << "!";
    QTest::addRow("space") << "https://a.example/Q 1"
                           << ""
                           << "!";
    QTest::addRow("two bars") << "https://a.example/Q|1|2"
                              << ""
                              << "!";
    QTest::addRow("empty version") << "https://a.example/Q|"
                                   << ""
                                   << "!";
}

void TestQuestionnaireResponse::canonicals() {
    QFETCH(QString, text);
    QFETCH(QString, url);
    QFETCH(QString, version);
    if (version == QLatin1String("!")) {
        QVERIFY_THROWS_EXCEPTION(InputError, parseCanonical(text));
        return;
    }
    // text() must rebuild the input exactly, so a canonical without a version writes no "|".
    const CanonicalReference reference = parseCanonical(text);
    QCOMPARE(reference.url, url);
    QCOMPARE(reference.version, version);
    QCOMPARE(reference.text(), text);
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestQuestionnaireResponse)
#include "tst_questionnaireresponse.moc"
