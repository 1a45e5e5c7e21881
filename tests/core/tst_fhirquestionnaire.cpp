/*
 * Tests of the FHIR export. The stored legacy HTML must become well-formed XHTML that holds only
 * what the sanitiser keeps, and must also become plain text. The JSON written is checked path by
 * path against a mapping fixture database. Comments for each reader role must nest under their
 * question, and every file written must read back through the import. findItem, at and shown walk
 * the exported JSON: they locate an item by linkId, follow a path that can step into extensions,
 * and print the value found as a comparable string. initTestCase builds the fixture database in a
 * temporary folder and exports it before the other slots run, and several tests reuse that export.
 */
#include "databaseconnection.h"
#include "databasefixture.h"
#include "databasesource.h"
#include "errors.h"
#include "fhirimport.h"
#include "fhirquestionnaire.h"
#include "legacyhtml.h"
#include "markupsanitiser.h"
#include "questionbank.h"
#include "sqlitefiles.h"
#include "xhtmlfragment.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <functional>

namespace {

// Stands for "nothing at this path" in expected columns, so an absent value can be compared like
// any other string.
const QString kAbsent = QStringLiteral("<absent>");

// The item with `linkId` anywhere in the tree, and the linkId of the item holding it ("" at the
// top level).
bool findItem(const QJsonArray &items, const QString &linkId, const QString &parent,
              QJsonObject &found, QString &foundParent) {
    // Depth first: an item is matched before its children. The first match wins, and parent
    // becomes the linkId of the item whose "item" array held it.
    for (const QJsonValue &v : items) {
        const QJsonObject item = v.toObject();
        if (item.value(QStringLiteral("linkId")).toString() == linkId) {
            found = item;
            foundParent = parent;
            return true;
        }
        // An item without "item" gives an empty array, which ends the recursion.
        if (findItem(item.value(QStringLiteral("item")).toArray(), linkId,
                     item.value(QStringLiteral("linkId")).toString(), found, foundParent))
            return true;
    }
    return false;
}

// Follows a path of keys, array indexes and "ext:NAME" (the extension whose URL ends in /NAME).
QJsonValue at(QJsonValue value, const QString &path) {
    // Empty parts are skipped, so leading or doubled slashes do nothing. For example,
    // "_text/extension/ext:rendering-xhtml/valueString" walks two keys, one extension and one key.
    for (const QString &step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step.startsWith(QLatin1String("ext:"))) {
            // If several extensions match, the last one wins. The '/' before the name stops
            // "ext:xhtml" from matching a URL ending in "rendering-xhtml".
            QJsonValue next = QJsonValue::Undefined;
            for (const QJsonValue &e : value.toArray())
                if (e.toObject()
                        .value(QStringLiteral("url"))
                        .toString()
                        .endsWith(QLatin1Char('/') + step.mid(4)))
                    next = e;
            value = next;
        } else if (value.isArray()) {
            bool ok = false;
            const int index = step.toInt(&ok);
            value = ok ? value.toArray().at(index) : QJsonValue(QJsonValue::Undefined);
        } else {
            // A step on a scalar goes through an empty object and so gives Undefined.
            value = value.toObject().value(step);
        }
        // Undefined stops the walk, so a path through a missing part yields kAbsent from shown().
        if (value.isUndefined())
            return value;
    }
    return value;
}

QString shown(const QJsonValue &value) {
    if (value.isUndefined())
        return kAbsent;
    if (value.isString())
        return value.toString();
    // Going through QVariant puts object keys in sorted order (QVariantMap is a QMap). That is why
    // the expected codings list code, display, extension and system alphabetically.
    if (value.isObject() || value.isArray())
        return QString::fromUtf8(
            QJsonDocument::fromVariant(value.toVariant()).toJson(QJsonDocument::Compact));
    // A scalar is wrapped in an array, serialised, and stripped of its brackets: true gives "true"
    // and 1 gives "1".
    return QString::fromUtf8(
        QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).chopped(1).mid(1));
}

bool isWellFormed(const QString &xhtml, QString &error) {
    // The wrapper gives the fragment one root element in the XHTML namespace, so several top-level
    // nodes and plain text parse. Reading to the end makes the reader report any error.
    QXmlStreamReader reader(u"<div xmlns=\"http://www.w3.org/1999/xhtml\">"_qs + xhtml +
                            u"</div>"_qs);
    while (!reader.atEnd())
        reader.readNext();
    error = reader.errorString();
    return !reader.hasError();
}

// Every rendering-xhtml text in the tree.
void collectXhtml(const QJsonValue &value, QStringList &out) {
    if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            collectXhtml(v, out);
    } else if (value.isObject()) {
        const QJsonObject o = value.toObject();
        // The extension object is still descended into after its value is taken.
        if (o.value(QStringLiteral("url")).toString() == Fhir::kRenderingXhtml)
            out << o.value(QStringLiteral("valueString")).toString();
        for (const QJsonValue &v : o)
            collectXhtml(v, out);
    }
}

// FHIR's rule for nesting: a display item holds no items; and a comment item sits inside its
// question unless that question is shown as text only.
void checkNesting(const QJsonArray &items, const QString &parent, const QString &parentType) {
    for (const QJsonValue &v : items) {
        const QJsonObject item = v.toObject();
        const QString linkId = item.value(QStringLiteral("linkId")).toString();
        const QString type = item.value(QStringLiteral("type")).toString();
        // Every item must carry a linkId; an empty one fails at once.
        QVERIFY2(!linkId.isEmpty(), "an item without linkId");
        if (type == QLatin1String("display"))
            QVERIFY2(!item.contains(QStringLiteral("item")), qPrintable(linkId));
        // A dotted linkId such as "100.comment.4" that is nested under an item must begin with
        // that item's linkId, here "100".
        const qsizetype dot = linkId.indexOf(QLatin1Char('.'));
        if (dot > 0 && parent.isEmpty())
            QVERIFY2(parentType.isEmpty(), qPrintable(linkId));
        if (dot > 0 && !parent.isEmpty())
            QCOMPARE(linkId.left(dot), parent);
        checkNesting(item.value(QStringLiteral("item")).toArray(), linkId, type);
    }
}

} // namespace

class TestFhirQuestionnaire : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void xhtml_data();
    void xhtml();
    void xhtmlIsWellFormedForHostileInput();
    void xhtmlHoldsOnlyWhatTheSanitiserKeeps();
    void plainText_data();
    void plainText();
    void mapping_data();
    void mapping();
    void bankTextsTravelVerbatim();
    void nestingFollowsFhir();
    void roleCommentsUnderTheQuestion();
    void olderExportsWithHelpItemsReadTheSame_data();
    void olderExportsWithHelpItemsReadTheSame();
    void roleSetLimitsTheComments();
    void urlAndVersionNameTheQuestionnaire();
    void failedWriteLeavesNothing();
    void writesOnlyIdsTheImportReads_data();
    void writesOnlyIdsTheImportReads();

private:
    // Holds the fixture database and the files tests write; both are removed with the object.
    QTemporaryDir m_dir;
    QJsonObject m_fixture; // the mapping fixture database, exported with every role
    // "sqlite:" plus the fixture's path; tests that need the database itself reopen it from this.
    QString m_fixtureUrl;
};

void TestFhirQuestionnaire::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("mapping.db"));
    Fixtures::writeFhirMappingDatabase(path);
    m_fixtureUrl = QStringLiteral("sqlite:") + path;
    // The connection must outlive the source built on it. Both are locals, so the export is
    // finished inside this scope.
    const std::unique_ptr<DatabaseConnection> connection = DatabaseConnection::open(m_fixtureUrl);
    DatabaseSource source(*connection);
    m_fixture = fhirQuestionnaire(loadFhirExport(source, QStringLiteral("Mapping"),
                                                 source.questionIds(), TQroleSet::fromByte(127)));
}

void TestFhirQuestionnaire::xhtml_data() {
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QString>("expected");
    QTest::addRow("font size and colour become a style")
        << u"<FONT size=\"12\" color=\"#FF051A\">x</FONT>"_qs
        << u"<span style=\"font-size:12pt; color:#FF051A\">x</span>"_qs;
    QTest::addRow("named colour, upper-case tag")
        << u"<FONT COLOR=Navy>x</FONT>"_qs << u"<span style=\"color:Navy\">x</span>"_qs;
    // CR LF inside running text becomes <br/>, but directly after <p> or before </p> it stays as
    // white space.
    QTest::addRow("line break in running text, white space by paragraphs")
        << u"<p>\r\na\r\nb\r\n</p>"_qs << u"<p>\r\na<br/>b\r\n</p>"_qs;
    QTest::addRow("empty elements closed") << u"a<br>b<hr>"_qs << u"a<br/>b<hr/>"_qs;
    // Open elements are closed at the end, innermost first.
    QTest::addRow("unclosed elements closed") << u"<b>a<i>b"_qs << u"<b>a<i>b</i></b>"_qs;
    QTest::addRow("misnested elements closed inside out")
        << u"<b>a<i>b</b>c</i>"_qs << u"<b>a<i>b</i></b>c"_qs;
    QTest::addRow("stray closing tag dropped") << u"a</i>b"_qs << u"ab"_qs;
    QTest::addRow("nbsp as a number") << u"a&nbsp;b"_qs << u"a&#160;b"_qs;
    QTest::addRow("bare ampersand and angle brackets")
        << u"a & b < c > d"_qs << u"a &amp; b &lt; c &gt; d"_qs;
    // Only references that stand for a real character survive: &#x41; becomes A, while &#0; and
    // unknown names are escaped as text.
    QTest::addRow("unknown reference escaped")
        << u"&bogus; &#0; &#x41;"_qs << u"&amp;bogus; &amp;#0; A"_qs;
    QTest::addRow("event handler and image dropped")
        << u"<b onclick=\"x()\" title='t & u'>a</b><img src=x>"_qs
        << u"<b title=\"t &amp; u\">a</b>"_qs;
    // The first of a repeated attribute is kept; later copies are dropped.
    QTest::addRow("repeated attribute kept once")
        << u"<p align=left align=right>a</p>"_qs << u"<p align=\"left\">a</p>"_qs;
    QTest::addRow("control character dropped") << u"a\u0001b"_qs << u"ab"_qs;
    // The style value is decoded before it is judged, so "&#117;rl(" counts as url( and the whole
    // style is dropped.
    QTest::addRow("style spelling url by a reference dropped")
        << u"<span style=\"background:&#117;rl(http://127.0.0.1:9/x)\">s</span>"_qs
        << u"<span>s</span>"_qs;
    QTest::addRow("script link dropped")
        << u"<a href=\"javascript:alert(1)\">l</a>"_qs << u"<a>l</a>"_qs;
    QTest::addRow("web link kept") << u"<a href=\"https://example.org/?a=1&amp;b=2\">l</a>"_qs
                                   << u"<a href=\"https://example.org/?a=1&amp;b=2\">l</a>"_qs;
    // The form and input elements go with their attributes; their text stays.
    QTest::addRow("form and input dropped")
        << u"<form action=\"x\"><input formaction=\"y\">t</form>"_qs << u"t"_qs;
    QTest::addRow("empty") << QString() << QString();
}

void TestFhirQuestionnaire::xhtml() {
    QFETCH(QString, fragment);
    QFETCH(QString, expected);
    const QString xhtml = legacyHtmlToXhtml(fragment);
    QCOMPARE(xhtml, expected);
    QString error;
    // Besides matching, every output must also parse as XML.
    QVERIFY2(isWellFormed(xhtml, error), qPrintable(error));
}

// Whatever a database holds, the XHTML is well-formed: the dialect's fuzzing corpus, deep and
// broken nesting, and random text made of the dialect's pieces.
void TestFhirQuestionnaire::xhtmlIsWellFormedForHostileInput() {
    QStringList fragments;
    // Read from the source tree so every corpus file is included.
    QDirIterator corpus(QStringLiteral(BRIVANE_SOURCE_DIR "/fuzz/corpus/dialect"), QDir::Files);
    while (corpus.hasNext()) {
        QFile file(corpus.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        fragments << QString::fromUtf8(file.readAll());
    }
    // Guards against passing vacuously if the corpus folder were missing.
    QVERIFY(fragments.size() > 5);
    // Extra cases: 5000 unclosed <b>, closing tags with no opener, broken quotes, and lone
    // surrogates.
    fragments << u"<b>"_qs.repeated(5000) + u"x"_qs << u"</i><p><table><tr><td>x</b>"_qs
              << u"<FONT color=\"a\"b\" size='3>x"_qs << u"<a b=\"&\" c='<'>x</a>"_qs
              << u"\xd800<b>\xdc00"_qs;
    const QStringList pieces{
        u"<"_qs,      u">"_qs,      u"</"_qs,         u"<b>"_qs,  u"</b>"_qs,
        u"<p "_qs,    u"align="_qs, u"\""_qs,         u"'"_qs,    u"&"_qs,
        u"&nbsp;"_qs, u"&#"_qs,     u";"_qs,          u"\r\n"_qs, u"<br>"_qs,
        u"<FONT "_qs, u"color="_qs, u"size=12"_qs,    u"x"_qs,    u"<!--"_qs,
        u"-->"_qs,    u"<img "_qs,  u"onclick=x "_qs, u"/>"_qs,   u"\u00e4"_qs};
    // A fixed seed gives the same fragments on every run, so a failure repeats.
    QRandomGenerator random(20261213);
    for (int i = 0; i < 2000; ++i) {
        QString fragment;
        // bounded(1, 40) excludes the upper bound, so each fragment has 1 to 39 pieces.
        const int count = random.bounded(1, 40);
        for (int j = 0; j < count; ++j)
            fragment += pieces.at(random.bounded(qsizetype(pieces.size())));
        fragments << fragment;
    }
    for (const QString &fragment : std::as_const(fragments)) {
        QString error;
        const QString xhtml = legacyHtmlToXhtml(fragment);
        QVERIFY2(isWellFormed(xhtml, error),
                 qPrintable(error + u"\nfrom: "_qs + fragment.left(200) + u"\nto: "_qs +
                            xhtml.left(200)));
        // As text they may stay; as markup, never.
        static const QRegularExpression loadsOrRuns(
            QStringLiteral(R"re(<img\b|<[a-z0-9]+(\s+[-a-z0-9_]+="[^"]*")*\s+on[a-z]*=)re"));
        QVERIFY2(!xhtml.contains(loadsOrRuns), qPrintable(xhtml));
    }
}

// The exported XHTML read back, each element and attribute judged again (its value decoded once
// more): the sanitiser keeps all of it, for the fuzzing corpus and for random text made of the
// pieces that smuggle links, styles and forms. The views' translation judges clean too.
void TestFhirQuestionnaire::xhtmlHoldsOnlyWhatTheSanitiserKeeps() {
    QStringList fragments;
    QDirIterator corpus(QStringLiteral(BRIVANE_SOURCE_DIR "/fuzz/corpus/dialect"), QDir::Files);
    while (corpus.hasNext()) {
        QFile file(corpus.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        fragments << QString::fromUtf8(file.readAll());
    }
    const QStringList pieces{
        u"<a "_qs,    u"<span "_qs,      u"<form "_qs,      u"<input "_qs,     u"href="_qs,
        u"style="_qs, u"xlink:href="_qs, u"formaction="_qs, u"\""_qs,          u"'"_qs,
        u">"_qs,      u"</a>"_qs,        u"&#"_qs,          u"x"_qs,           u"75"_qs,
        u"117"_qs,    u";"_qs,           u"&amp;"_qs,       u"&colon;"_qs,     u"\\"_qs,
        u"u"_qs,      u"rl("_qs,         u"/**/"_qs,        u"java"_qs,        u"script:"_qs,
        u"http:"_qs,  u"\t"_qs,          u"\n"_qs,          u"background:"_qs, u" "_qs};
    // A fixed seed again, different from the one above, so this test draws its own fragments.
    QRandomGenerator random(20261214);
    for (int i = 0; i < 3000; ++i) {
        QString fragment;
        const int count = random.bounded(1, 30);
        for (int j = 0; j < count; ++j)
            fragment += pieces.at(random.bounded(qsizetype(pieces.size())));
        fragments << fragment;
    }
    for (const QString &fragment : std::as_const(fragments)) {
        // The views' translation is checked too: legacyHtmlRefusedPart returning empty means
        // nothing in it is refused.
        const QString translated = translateLegacyHtml(fragment);
        QVERIFY2(legacyHtmlRefusedPart(translated).isEmpty(),
                 qPrintable(legacyHtmlRefusedPart(translated) + u" in "_qs + translated));
        const QString xhtml = legacyHtmlToXhtml(fragment);
        // Unlike isWellFormed, there is no namespace here. The reader hands back each element name
        // and decoded attribute value, which the sanitiser then judges.
        QXmlStreamReader reader(u"<div>"_qs + xhtml + u"</div>"_qs);
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QString element = reader.name().toString();
            QVERIFY2(MarkupSanitiser::element(element) == MarkupSanitiser::Danger::None,
                     qPrintable(xhtml));
            for (const QXmlStreamAttribute &a : reader.attributes())
                QVERIFY2(
                    MarkupSanitiser::attribute(a.qualifiedName().toString(), a.value().toString())
                        .kept,
                    qPrintable(u"from: "_qs + fragment + u"\nto: "_qs + xhtml));
        }
        // A parse error also fails, since it could hide elements from the loop.
        QVERIFY2(!reader.hasError(), qPrintable(xhtml));
    }
}

void TestFhirQuestionnaire::plainText_data() {
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QString>("expected");
    QTest::addRow("tags removed, references decoded")
        << u"<FONT color=red>Fall</FONT>&nbsp;&amp; <b>faint</b>"_qs << u"Fall & faint"_qs;
    // Paragraph ends and <br> each become a newline, as does CR LF in text.
    QTest::addRow("breaks and paragraphs as lines")
        << u"<p>one\r\ntwo</p><p>three<br>four</p>"_qs << u"one\ntwo\nthree\nfour"_qs;
    QTest::addRow("white space folded and trimmed") << u"\r\n  a \t  b  \r\n"_qs << u"a b"_qs;
    // Markup without text gives an empty string.
    QTest::addRow("markup only") << u"<img src=x><b></b>"_qs << QString();
}

void TestFhirQuestionnaire::plainText() {
    QFETCH(QString, fragment);
    QFETCH(QString, expected);
    QCOMPARE(legacyHtmlToPlainText(fragment), expected);
}

void TestFhirQuestionnaire::mapping_data() {
    QTest::addColumn<QString>("linkId"); // empty: the resource itself
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // The code system every answer coding uses in this export.
    const QString answerSystem = u"https://brivane.org/fhir/CodeSystem/answer-id"_qs;

    QTest::addRow("resource type") << ""
                                   << "resourceType"
                                   << "Questionnaire";
    QTest::addRow("status") << ""
                            << "status"
                            << "active";
    QTest::addRow("title") << ""
                           << "title"
                           << "Mapping";
    // The resource language is that of the first question, 100, whose locale is de-CH.
    QTest::addRow("language of the first question") << ""
                                                    << "language"
                                                    << "de-CH";

    QTest::addRow("single choice") << "100"
                                   << "type"
                                   << "choice";
    QTest::addRow("plain text as stored") << "100"
                                          << "text"
                                          << "Schmerz heute?";
    // The stored markup is copied unchanged, CR LF and bare & included.
    QTest::addRow("markup as stored, CR LF kept")
        << "100"
        << "_text/extension/ext:stored-markup/valueString"
        << u"<p align=\"center\">\r\n<FONT size=\"14\" color=\"#FF0000\">Schmerz</FONT>&nbsp;heute?"
           "\r\nJa & nein</p>\r\n"_qs;
    QTest::addRow("markup as XHTML, font as style")
        << "100"
        << "_text/extension/ext:rendering-xhtml/valueString"
        << u"<p align=\"center\">\r\n<span style=\"font-size:14pt; color:#FF0000\">Schmerz</span>"
           "&#160;heute?<br/>Ja &amp; nein</p>\r\n"_qs;
    QTest::addRow("locale") << "100"
                            << "extension/ext:locale/valueString"
                            << "de-CH";
    QTest::addRow("question type") << "100"
                                   << "extension/ext:question-type/valueInteger"
                                   << "1";
    QTest::addRow("text id") << "100"
                             << "extension/ext:text-id/valueInteger"
                             << "1";
    // Shown with sorted keys, as shown() prints objects; the answer's text id travels in an
    // extension.
    QTest::addRow("first answer")
        << "100"
        << "answerOption/0/valueCoding"
        << u"{\"code\":\"1000\",\"display\":\"Keine\",\"extension\":[{\"url\":\"https://"
           "brivane.org/fhir/StructureDefinition/answer-text-id\",\"valueString\":\"80\"}],"
           "\"system\":\""_qs +
               answerSystem + u"\"}"_qs;
    QTest::addRow("second answer in list order") << "100"
                                                 << "answerOption/1/valueCoding/code"
                                                 << "1001";
    // Question 100 has exactly two answers, kept in list order.
    QTest::addRow("no third answer") << "100"
                                     << "answerOption/2" << kAbsent;
    // The role-6 comment becomes a design note rather than a displayed item.
    QTest::addRow("internal comment as design note") << "100"
                                                     << "extension/ext:designNote/valueMarkdown"
                                                     << "Check the wording";

    // An answer comment's linkId is "question.answer.answer id.role"; it shows when that coding is
    // chosen.
    QTest::addRow("answer comment shown when its answer is chosen")
        << "100.answer.1000.4"
        << "enableWhen"
        << u"[{\"answerCoding\":{\"code\":\"1000\",\"display\":\"Keine\",\"system\":\""_qs +
               answerSystem + u"\"},\"operator\":\"=\",\"question\":\"100\"}]"_qs;
    QTest::addRow("answer comment type") << "100.answer.1000.4"
                                         << "type"
                                         << "display";
    QTest::addRow("answer comment plain text") << "100.answer.1000.4"
                                               << "text"
                                               << "If none, ask again";
    QTest::addRow("answer comment XHTML") << "100.answer.1000.4"
                                          << "_text/extension/ext:rendering-xhtml/valueString"
                                          << "<b>If none</b>, ask again";
    QTest::addRow("answer comment reader") << "100.answer.1000.4"
                                           << "extension/ext:reader-role/valueCoding/code"
                                           << "4";
    // Answer 1001 has no role-4 comment, so no item exists, and mapping() compares kAbsent.
    QTest::addRow("answer without comment") << "100.answer.1001.4"
                                            << "type" << kAbsent;

    // Comments are shown on the page: no itemControl marks them as help.
    QTest::addRow("comment shown on the page, not as help")
        << "100.comment.1"
        << "extension/ext:questionnaire-itemControl" << kAbsent;
    QTest::addRow("comment labelled by its reader") << "100.comment.1"
                                                    << "prefix"
                                                    << "General:";
    QTest::addRow("comment type") << "100.comment.1"
                                  << "type"
                                  << "display";
    QTest::addRow("comment reader")
        << "100.comment.1"
        << "extension/ext:reader-role/valueCoding"
        << "{\"code\":\"1\",\"display\":\"General\",\"system\":\"https://brivane.org/fhir/"
           "CodeSystem/reader-role\"}";
    QTest::addRow("medical comment XHTML")
        << "100.comment.4"
        << "_text/extension/ext:rendering-xhtml/valueString"
        << u"<span style=\"font-size:9pt; color:navy\">Medical</span> comment\r\n"_qs;
    QTest::addRow("medical comment as stored")
        << "100.comment.4"
        << "_text/extension/ext:stored-markup/valueString"
        << u"<FONT color=\"navy\" size=\"9\">Medical</FONT> comment\r\n"_qs;
    QTest::addRow("internal comment reader") << "100.comment.6"
                                             << "extension/ext:reader-role/valueCoding/display"
                                             << "Internal use";
    // Role 5 has no comment for question 100, so no item is written.
    QTest::addRow("no comment for a role without one") << "100.comment.5"
                                                       << "type" << kAbsent;

    QTest::addRow("free text") << "200"
                               << "type"
                               << "text";
    QTest::addRow("its own locale") << "200"
                                    << "extension/ext:locale/valueString"
                                    << "en-US";
    QTest::addRow("XHTML closes what the markup left open")
        << "200"
        << "_text/extension/ext:rendering-xhtml/valueString"
        << "Free <i>text</i>";
    QTest::addRow("no answers") << "200"
                                << "answerOption" << kAbsent;
    QTest::addRow("no comments") << "200"
                                 << "item" << kAbsent;
    QTest::addRow("no design note without an internal comment")
        << "200"
        << "extension/ext:designNote" << kAbsent;

    // Type 0 becomes a display item, which FHIR lets hold no items.
    QTest::addRow("type 0 shown as text") << "300"
                                          << "type"
                                          << "display";
    QTest::addRow("display item holds no items") << "300"
                                                 << "item" << kAbsent;
    // Its comment therefore sits beside it at the top level, still linked by its linkId.
    QTest::addRow("its comment follows it") << "300.comment.2"
                                            << "extension/ext:reader-role/valueCoding/code"
                                            << "2";

    QTest::addRow("its comment labelled too") << "300.comment.2"
                                              << "prefix"
                                              << "Patient:";

    QTest::addRow("multiple choice") << "400"
                                     << "type"
                                     << "choice";
    QTest::addRow("repeats") << "400"
                             << "repeats"
                             << "true";
    // An empty plain text is left out of "text", while the stored markup still travels.
    QTest::addRow("empty plain text left out") << "400"
                                               << "text" << kAbsent;
    QTest::addRow("markup still travels") << "400"
                                          << "_text/extension/ext:stored-markup/valueString"
                                          << "Pick any";
}

void TestFhirQuestionnaire::mapping() {
    QFETCH(QString, linkId);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QJsonValue root = m_fixture;
    // An empty linkId means the path starts at the resource itself.
    if (!linkId.isEmpty()) {
        QJsonObject item;
        QString parent;
        if (!findItem(m_fixture.value(QStringLiteral("item")).toArray(), linkId, QString(), item,
                      parent)) {
            // A missing item passes only when the row expects kAbsent.
            QCOMPARE(kAbsent, expected);
            return;
        }
        root = item;
    }
    QCOMPARE(shown(at(root, path)), expected);
}

void TestFhirQuestionnaire::bankTextsTravelVerbatim() {
    QuestionBank &bank = QuestionBank::instance();
    const QList<qint32> ids = bank.questionIds();
    const QJsonObject resource = fhirQuestionnaire(
        loadFhirExport(bank, QStringLiteral("Bank"), ids, TQroleSet::fromByte(127)));
    // The bank's export names the compiled-in source in meta.
    QCOMPARE(shown(at(resource, u"meta/source"_qs)),
             u"https://brivane.org/fhir/source/compiled-in"_qs);
    const QJsonArray items = resource.value(QStringLiteral("item")).toArray();
    // One top-level item per question id, in the order of the ids.
    QCOMPARE(items.size(), ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        TQ q;
        q.QID = ids[i];
        QVERIFY(bank.GetQ(q));
        QCOMPARE(shown(at(items[i], u"linkId"_qs)), QString::number(q.QID));
        QCOMPARE(shown(at(items[i], u"_text/extension/ext:stored-markup/valueString"_qs)),
                 q.txtfHTML);
        // Every comment the bank holds for the question, role by role.
        for (int role = 0; role < kRoleCount; ++role) {
            // A copy of the question with a single-role set; GetQComment fills in htmlTextC for
            // that role only.
            TQ c = q;
            c.RoleSet = TQroleSet{TQrole(role)};
            bank.GetQComment(c);
            QJsonObject item;
            QString parent;
            const bool found =
                findItem(items, u"%1.comment.%2"_qs.arg(q.QID).arg(role), QString(), item, parent);
            // An item exists exactly when the bank holds a non-empty comment for that role.
            QCOMPARE(found, !c.htmlTextC.isEmpty());
            if (found)
                QCOMPARE(shown(at(item, u"_text/extension/ext:stored-markup/valueString"_qs)),
                         c.htmlTextC);
        }
    }
    QStringList xhtml;
    collectXhtml(resource, xhtml);
    // More XHTML texts than questions shows that comments were collected too.
    QVERIFY(xhtml.size() > ids.size());
    for (const QString &x : std::as_const(xhtml)) {
        QString error;
        QVERIFY2(isWellFormed(x, error), qPrintable(error + u": "_qs + x));
    }
}

void TestFhirQuestionnaire::nestingFollowsFhir() {
    // Both the fixture with its display question and the whole bank must keep the nesting rules.
    checkNesting(m_fixture.value(QStringLiteral("item")).toArray(), QString(), QString());
    const QJsonObject bank = fhirQuestionnaire(
        loadFhirExport(QuestionBank::instance(), QStringLiteral("Bank"),
                       QuestionBank::instance().questionIds(), TQroleSet::fromByte(127)));
    checkNesting(bank.value(QStringLiteral("item")).toArray(), QString(), QString());
}

// Question 11 of the bank has comments for four roles: each is a display item of its own under
// the question, labelled by its reader, with plain text and XHTML, in role order.
void TestFhirQuestionnaire::roleCommentsUnderTheQuestion() {
    QuestionBank &bank = QuestionBank::instance();
    const QJsonObject resource = fhirQuestionnaire(
        loadFhirExport(bank, QStringLiteral("Bank"), bank.questionIds(), TQroleSet::fromByte(127)));
    QJsonObject question;
    QString parent;
    QVERIFY(findItem(resource.value(QStringLiteral("item")).toArray(), u"11"_qs, QString(),
                     question, parent));
    QList<int> roles;
    for (const QJsonValue &v : question.value(QStringLiteral("item")).toArray()) {
        const QJsonObject child = v.toObject();
        // Items with enableWhen are answer comments and are checked elsewhere.
        if (child.contains(QStringLiteral("enableWhen")))
            continue; // an answer's comment
        // section(u'.', 2) takes everything after the second dot: "11.comment.4" gives 4.
        const int role = child.value(QStringLiteral("linkId")).toString().section(u'.', 2).toInt();
        roles << role;
        TQ q;
        q.QID = 11;
        QVERIFY(bank.GetQ(q));
        q.RoleSet = TQroleSet{TQrole(role)};
        bank.GetQComment(q);
        QVERIFY(!q.htmlTextC.isEmpty());
        QCOMPARE(child.value(QStringLiteral("linkId")).toString(), u"11.comment.%1"_qs.arg(role));
        QCOMPARE(shown(at(child, u"type"_qs)), u"display"_qs);
        // The prefix is the role's name followed by a colon, e.g. "Witness:".
        QCOMPARE(shown(at(child, u"prefix"_qs)), roleName(TQrole(role)) + u':');
        QCOMPARE(shown(at(child, u"extension/ext:reader-role/valueCoding/code"_qs)),
                 QString::number(role));
        // The plain text comes from legacyHtmlToPlainText, and the next line requires it to be
        // non-empty.
        QCOMPARE(shown(at(child, u"text"_qs)), legacyHtmlToPlainText(q.htmlTextC));
        QVERIFY(!child.value(QStringLiteral("text")).toString().isEmpty());
        QCOMPARE(shown(at(child, u"_text/extension/ext:rendering-xhtml/valueString"_qs)),
                 legacyHtmlToXhtml(q.htmlTextC));
        QCOMPARE(shown(at(child, u"extension/ext:questionnaire-itemControl"_qs)), kAbsent);
    }
    // Roles appear in role order, and only those that hold a comment.
    QCOMPARE(roles, (QList<int>{qrNone, qrWitness, qrMedical, qrDiagnostic}));
}

void TestFhirQuestionnaire::olderExportsWithHelpItemsReadTheSame_data() {
    QTest::addColumn<QString>("source"); // empty: the compiled-in bank
    QTest::addColumn<int>("siblings");   // comments beside a question shown as text
    QTest::newRow("compiled-in questions") << QString() << 0;
    QTest::newRow("mapping database, a question shown as text") << u"mapping"_qs << 1;
}

// Exports before the comments were labelled display items marked each as help: such a file reads
// into the same rows, comments and their readers included.
void TestFhirQuestionnaire::olderExportsWithHelpItemsReadTheSame() {
    QFETCH(QString, source);
    QFETCH(int, siblings);
    QJsonObject current = m_fixture;
    // An empty source means the compiled-in bank; otherwise the mapping fixture's export is used.
    if (source.isEmpty())
        current = fhirQuestionnaire(loadFhirExport(QuestionBank::instance(), QStringLiteral("Bank"),
                                                   QuestionBank::instance().questionIds(),
                                                   TQroleSet::fromByte(127)));
    const QJsonObject help{
        {QStringLiteral("url"), Fhir::kItemControl},
        {QStringLiteral("valueCodeableConcept"),
         QJsonObject{{QStringLiteral("coding"),
                      QJsonArray{QJsonObject{
                          {QStringLiteral("system"),
                           QStringLiteral("http://hl7.org/fhir/questionnaire-item-control")},
                          {QStringLiteral("code"), QStringLiteral("help")}}}}}}};
    int converted = 0;
    int convertedSiblings = 0;
    // Held in std::function so the lambda can call itself for nested items. Each comment item
    // loses its prefix and gains the help extension first, which gives the shape of older files.
    const std::function<QJsonArray(const QJsonArray &, bool)> older = [&](const QJsonArray &items,
                                                                          bool top) {
        QJsonArray out;
        for (const QJsonValue &v : items) {
            QJsonObject item = v.toObject();
            if (item.value(QStringLiteral("linkId")).toString().contains(u".comment."_qs)) {
                item.remove(QStringLiteral("prefix"));
                QJsonArray extensions = item.value(QStringLiteral("extension")).toArray();
                extensions.prepend(help);
                item.insert(QStringLiteral("extension"), extensions);
                ++converted;
                // Counts comments found at the top level, which sit beside a question shown as
                // text.
                convertedSiblings += top;
            }
            if (item.contains(QStringLiteral("item")))
                item.insert(QStringLiteral("item"),
                            older(item.value(QStringLiteral("item")).toArray(), false));
            out.append(item);
        }
        return out;
    };
    QJsonObject old = current;
    old.insert(QStringLiteral("item"),
               older(current.value(QStringLiteral("item")).toArray(), true));
    QCOMPARE(convertedSiblings, siblings);
    // At least one comment must have been nested, so both shapes are exercised.
    QVERIFY(converted > siblings);

    const FhirImportRows now = readFhirQuestionnaire(QJsonDocument(current).toJson());
    const FhirImportRows before = readFhirQuestionnaire(QJsonDocument(old).toJson());
    QVERIFY(now.skipped.isEmpty());
    QVERIFY(before.skipped.isEmpty());
    // Each converted item must become exactly one question-level comment row, not a row per help
    // item.
    qsizetype questionComments = 0;
    for (const FhirImportRows::Comment &c : now.comments)
        questionComments += !c.QSID.has_value();
    QCOMPARE(questionComments, qsizetype(converted));
    // The two files must give identical rows, ids and readers included.
    QVERIFY(before.questions == now.questions);
    QVERIFY(before.comments == now.comments);
    QVERIFY(before.texts == now.texts);
    QVERIFY(before.answers == now.answers);
    QVERIFY(before.labels == now.labels);
}

void TestFhirQuestionnaire::roleSetLimitsTheComments() {
    const std::unique_ptr<DatabaseConnection> connection = DatabaseConnection::open(m_fixtureUrl);
    DatabaseSource source(*connection);
    const FhirExportData data =
        loadFhirExport(source, QStringLiteral("Medical"), source.questionIds(), {qrMedical});
    QCOMPARE(data.byRole.size(), 1);
    const QJsonObject resource = fhirQuestionnaire(data);
    const QJsonArray items = resource.value(QStringLiteral("item")).toArray();
    QJsonObject item;
    QString parent;
    QVERIFY(findItem(items, u"100.comment.4"_qs, QString(), item, parent));
    // The medical comment still sits under its question.
    QCOMPARE(parent, u"100"_qs);
    QVERIFY(findItem(items, u"100.answer.1000.4"_qs, QString(), item, parent));
    // Comments of the other roles, and the internal comment that would become a design note, are
    // all left out.
    QVERIFY(!findItem(items, u"100.comment.1"_qs, QString(), item, parent));
    QVERIFY(!findItem(items, u"100.comment.6"_qs, QString(), item, parent));
    QVERIFY(!findItem(items, u"300.comment.2"_qs, QString(), item, parent));
    QCOMPARE(shown(at(items[0], u"extension/ext:designNote"_qs)), kAbsent);
}

// Every questionnaire written carries a canonical url and version, so that a response can name
// it: the bank's fixed url with its content version, a database's stored ones, or for a database
// that stores none a url made from its location.
void TestFhirQuestionnaire::urlAndVersionNameTheQuestionnaire() {
    const QJsonObject bank = fhirQuestionnaire(loadFhirExport(
        QuestionBank::instance(), QStringLiteral("Bank"), {10, 11}, kDefaultRoleSet));
    // The bank uses a fixed url, and its version is twelve lowercase hex digits.
    QCOMPARE(bank["url"].toString(), QString(kBankQuestionnaireUrl));
    QVERIFY2(QRegularExpression(u"^[0-9a-f]{12}$"_qs).match(bank["version"].toString()).hasMatch(),
             qPrintable(bank["version"].toString()));

    // Opens its own connection on each call and exports question 10 only, so a later edit of the
    // file is seen.
    const auto exported = [](const QString &path) {
        const std::unique_ptr<DatabaseConnection> connection =
            DatabaseConnection::open(QStringLiteral("sqlite:") + path);
        DatabaseSource source(*connection);
        return fhirQuestionnaire(
            loadFhirExport(source, QStringLiteral("Db"), {10}, kDefaultRoleSet));
    };
    const QString first = m_dir.filePath(u"first.db"_qs);
    const QString second = m_dir.filePath(u"second.db"_qs);
    // Two files with the same content: the url derived from the location is stable for one file
    // and differs between the two.
    Fixtures::writeSmallQuestionDatabase(first);
    Fixtures::writeSmallQuestionDatabase(second);
    const QJsonObject derived = exported(first);
    QVERIFY2(
        derived["url"].toString().startsWith(u"https://brivane.org/fhir/Questionnaire/source-"_qs),
        qPrintable(derived["url"].toString()));
    // A version is written only when the database stores one.
    QVERIFY(!derived.contains(u"version"_qs));
    QCOMPARE(exported(first)["url"], derived["url"]);
    QVERIFY(exported(second)["url"] != derived["url"]);

    Fixtures::editSqlite(second, {u"INSERT INTO Qnaire (url, version) "
                                  u"VALUES ('https://x.example/Q/falls', '2')"_qs});
    const QJsonObject stored = exported(second);
    QCOMPARE(stored["url"].toString(), u"https://x.example/Q/falls"_qs);
    QCOMPARE(stored["version"].toString(), u"2"_qs);

    // A stored url that is not a valid URL stops the export with a DatabaseError.
    Fixtures::editSqlite(second, {u"UPDATE Qnaire SET url = 'falls questionnaire'"_qs});
    try {
        exported(second);
        QFAIL("a url that is not one was written");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(u"stores a questionnaire URL that is not valid"_qs),
                 qPrintable(e.message()));
    }
}

void TestFhirQuestionnaire::failedWriteLeavesNothing() {
    const QString dir = m_dir.filePath(QStringLiteral("missing"));
    const QString path = dir + QStringLiteral("/out.fhir.json");
    const FhirExportData data = loadFhirExport(QuestionBank::instance(), QStringLiteral("Bank"),
                                               {10}, TQroleSet::fromByte(127));
    // The error must name the path that could not be written.
    try {
        writeFhirQuestionnaire(path, data);
        QFAIL("writing into a missing folder succeeded");
    } catch (const BrivaneError &e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
    // A failed write must not create the missing folder.
    QVERIFY(!QDir(dir).exists());
    const QString good = m_dir.filePath(QStringLiteral("out.fhir.json"));
    writeFhirQuestionnaire(good, data);
    QFile file(good);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds exactly the JSON that fhirQuestionnaire builds for the same data.
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).object(), fhirQuestionnaire(data));
    // Only the file itself is left, with no other file beginning with its name beside it.
    QCOMPARE(QDir(m_dir.path()).entryList({u"out.fhir.json*"_qs}, QDir::Files),
             QStringList{u"out.fhir.json"_qs});
}

void TestFhirQuestionnaire::writesOnlyIdsTheImportReads_data() {
    QTest::addColumn<int>("questionId");
    QTest::addColumn<int>("answerId");
    QTest::addColumn<int>("textId");
    QTest::addColumn<QString>("message"); // empty: written, and read back by the import
    QTest::newRow("question id 0") << 0 << 1 << 1 << u"Question 0 cannot be written as FHIR"_qs;
    QTest::newRow("question id -1") << -1 << 1 << 1 << u"Question -1 cannot be written as FHIR"_qs;
    QTest::newRow("answer id 0") << 10 << 0 << 1
                                 << u"Question 10 cannot be written as FHIR: its answer 0"_qs;
    // Text ids below 1 are written anyway, and the import gives the question a text id of 1 or
    // more.
    QTest::newRow("text id 0 left to the import") << 10 << 1 << 0 << QString();
    QTest::newRow("text id -7 left to the import") << 10 << 1 << -7 << QString();
}

// A file of ours is one our import reads: ids it would refuse are never written.
void TestFhirQuestionnaire::writesOnlyIdsTheImportReads() {
    QFETCH(int, questionId);
    QFETCH(int, answerId);
    QFETCH(int, textId);
    QFETCH(QString, message);
    FhirExportData data = loadFhirExport(QuestionBank::instance(), QStringLiteral("Bank"), {10},
                                         TQroleSet::fromByte(127));
    // The lambda is called at once and lists the main section and every role section. Each copy of
    // the first question gets the same ids, so no section disagrees with another.
    for (SectionData *section : [&] {
             QList<SectionData *> all{&data.section};
             for (SectionData &role : data.byRole)
                 all.append(&role);
             return all;
         }()) {
        // Question 10 has at least one answer, so answers[0] exists.
        TQ &record = section->questions[0].record;
        record.QID = questionId;
        record.txtfID = textId;
        section->questions[0].answers[0].DataInteger = answerId;
    }
    try {
        // Ids the import would refuse make this throw InputError before anything is read.
        const QByteArray json = fhirQuestionnaireJson(data);
        // Reaching here means the file was written, which is allowed only when no message is
        // expected.
        QVERIFY2(message.isEmpty(), "a file the import refuses was written");
        const FhirImportRows rows = readFhirQuestionnaire(json);
        QCOMPARE(rows.questions.size(), 1);
        QCOMPARE(rows.questions[0].QID, questionId);
        QVERIFY(rows.questions[0].txtfID >= 1);
    } catch (const InputError &e) {
        // A refusal must be expected, and its message must begin with the expected text.
        QVERIFY2(!message.isEmpty() && e.message().startsWith(message), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestFhirQuestionnaire)
#include "tst_fhirquestionnaire.moc"
