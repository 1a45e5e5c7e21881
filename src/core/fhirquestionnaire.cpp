/*
 * Builds a FHIR R4 Questionnaire as JSON from a section of questions, keeping the ids, texts and
 * types the import needs to rebuild the rows. fhirExportOf first makes one copy of the section for
 * each reader role it covers, holding that role's comments. fhirQuestionnaire then turns each
 * question into items with questionItems and nests the items that follow a heading in its group
 * with underHeadings. Every per-role copy must hold the same questions in the same order as the
 * section, because items are matched to them by position. An id below 1 makes the export throw
 * InputError before any resource is returned.
 */
#include "fhirquestionnaire.h"

#include "checkedfilewriter.h"
#include "errors.h"
#include "legacyhtml.h"
#include "xhtmlfragment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <limits>
#include <optional>

namespace {

// The standard FHIR extension for design notes; comments for internal use are also written here,
// as plain text.
const QString kDesignNoteUrl = QStringLiteral("http://hl7.org/fhir/StructureDefinition/designNote");

// A FHIR extension object; valueKey names the typed value element, such as valueString or
// valueInteger.
QJsonObject extension(const QString &url, const QString &valueKey, const QJsonValue &value) {
    return QJsonObject{{QStringLiteral("url"), url}, {valueKey, value}};
}

// An extension under our own StructureDefinition URL, which structureDefinitionUrl builds from the
// name.
QJsonObject ours(const QString &name, const QString &valueKey, const QJsonValue &value) {
    return extension(Fhir::structureDefinitionUrl(name), valueKey, value);
}

// FHIR strings may not be empty: an empty stored text travels as no element at all.
void putString(QJsonObject &object, const QString &key, const QString &value) {
    if (!value.isEmpty())
        object.insert(key, value);
}

// `text` as plain text, and in its `_text` the XHTML a renderer shows and the markup as stored
// (the views' translation instead when they would remove something from it as harmful).
void putText(QJsonObject &item, const QString &storedHtml) {
    // The plain text is derived from the markup; putString drops it when it comes out empty.
    putString(item, QStringLiteral("text"), legacyHtmlToPlainText(storedHtml));
    QJsonArray extensions;
    // The rendering-xhtml extension is written only when the translation yields something.
    const QString xhtml = legacyHtmlToXhtml(storedHtml);
    if (!xhtml.isEmpty())
        extensions.append(extension(Fhir::kRenderingXhtml, QStringLiteral("valueString"), xhtml));
    if (!storedHtml.isEmpty())
        extensions.append(ours(QStringLiteral("stored-markup"), QStringLiteral("valueString"),
                               legacyHtmlForExport(storedHtml)));
    // `_text` is FHIR's companion element that carries extensions on the primitive `text`; it is
    // written only when it holds at least one extension.
    if (!extensions.isEmpty())
        item.insert(QStringLiteral("_text"),
                    QJsonObject{{QStringLiteral("extension"), extensions}});
}

// The role is coded by its number as a string, so role 2 becomes code "2", with roleName as the
// display.
QJsonObject roleCoding(TQrole role) {
    return QJsonObject{
        {QStringLiteral("system"), Fhir::codeSystemUrl(QStringLiteral("reader-role"))},
        {QStringLiteral("code"), QString::number(int(role))},
        {QStringLiteral("display"), roleName(role)}};
}

// An answer is coded by its DataInteger under the answer-id code system; the display is left out
// when Text is empty.
QJsonObject answerCoding(const AnswerItem &answer) {
    QJsonObject coding{{QStringLiteral("system"), Fhir::codeSystemUrl(QStringLiteral("answer-id"))},
                       {QStringLiteral("code"), QString::number(answer.DataInteger)}};
    putString(coding, QStringLiteral("display"), answer.Text);
    return coding;
}

// Returns the lowest role number in the set, or qrUndefined when the set is empty; the per-role
// sections built by fhirExportOf hold exactly one role.
TQrole onlyRole(TQroleSet set) {
    for (int r = 0; r < kRoleCount; ++r)
        if (set.containsRoleNumber(r))
            return TQrole(r);
    return qrUndefined;
}

// qtNone, qtHotSpot and any type not listed in the switch fall through to "display".
QString itemType(TQuestionType type) {
    switch (type) {
    case qtRadio:
    case qtMulti:
    case qtLikert:
    case qtRadioImage:
    case qtMultiImage:
        return QStringLiteral("choice");
    case qtBoolean:
        return QStringLiteral("boolean");
    case qtSliding:
        return QStringLiteral("integer");
    case qtFreetext:
        return QStringLiteral("text");
    case qtNone:
    case qtHotSpot:
        break;
    }
    return QStringLiteral("display");
}

// The linkId is the decimal QID, so 42 becomes "42"; comment items extend it with suffixes.
QString linkId(qint32 QID) {
    return QString::number(QID);
}

// Ids of ours run from 1 in the file, as the import reads them: a question or answer numbered
// below that would be written into a file that cannot be read back.
void checkExportedIds(const QuestionData &question) {
    // The question's own id is checked first, then each answer in order; the first id found below
    // 1 throws.
    const qint32 QID = question.record.QID;
    if (QID < 1)
        throw InputError(QStringLiteral("Question %1 cannot be written as FHIR: its id is below 1, "
                                        "and the ids of a FHIR questionnaire of Brivane run from 1 "
                                        "to 2147483647. Give it another id in the database.")
                             .arg(QID));
    for (const AnswerItem &answer : question.answers)
        if (answer.DataInteger < 1)
            throw InputError(
                QStringLiteral("Question %1 cannot be written as FHIR: its answer %2 has an id "
                               "below 1, and the ids of a FHIR questionnaire of Brivane run from "
                               "1 to 2147483647. Give the answer another id (QSID) in the "
                               "database.")
                    .arg(QID)
                    .arg(answer.DataInteger));
}

// A text or label id the import would refuse is left out; the import numbers the text itself.
bool storableId(qint64 id) {
    // Accepts 1 to 2147483647, so 0, negative ids and 2147483648 are all left out.
    return id >= 1 && id <= std::numeric_limits<qint32>::max();
}

// The question's comment for one role: a display item that renderers show on the page under the
// question, its reader named in `prefix` ("Witness:"), as a reader of the page tells the roles
// apart. Not a `help` item: renderers show one help text per question, behind a button.
QJsonObject commentItem(qint32 QID, TQrole role, const QString &html) {
    // The linkId is "QID.comment.role", for example "42.comment.3", which is unique because each
    // role occurs only once in byRole.
    QJsonObject item{
        {QStringLiteral("linkId"), QStringLiteral("%1.comment.%2").arg(linkId(QID)).arg(int(role))},
        {QStringLiteral("prefix"), roleName(role) + QLatin1Char(':')},
        {QStringLiteral("type"), QStringLiteral("display")}};
    putText(item, html);
    item.insert(QStringLiteral("extension"),
                QJsonArray{ours(QStringLiteral("reader-role"), QStringLiteral("valueCoding"),
                                roleCoding(role))});
    return item;
}

// An answer's comment for one role: shown when that answer is chosen.
QJsonObject answerCommentItem(qint32 QID, TQrole role, const AnswerItem &answer) {
    // The linkId is "QID.answer.answerId.role", for example "42.answer.7.3". The enableWhen makes
    // the item show only while the parent question's answer equals this answer's coding.
    QJsonObject item{
        {QStringLiteral("linkId"),
         QStringLiteral("%1.answer.%2.%3").arg(linkId(QID)).arg(answer.DataInteger).arg(int(role))},
        {QStringLiteral("type"), QStringLiteral("display")}};
    putText(item, answer.DataString);
    item.insert(QStringLiteral("extension"),
                QJsonArray{ours(QStringLiteral("reader-role"), QStringLiteral("valueCoding"),
                                roleCoding(role))});
    item.insert(QStringLiteral("enableWhen"),
                QJsonArray{QJsonObject{{QStringLiteral("question"), linkId(QID)},
                                       {QStringLiteral("operator"), QStringLiteral("=")},
                                       {QStringLiteral("answerCoding"), answerCoding(answer)}}});
    return item;
}

// The record's texts: the stored plain text replaces the one derived from the markup.
void putRecordText(QJsonObject &item, const TQ &q) {
    // putText sets `text` from the markup; it is removed and replaced by the stored txtfText. An
    // empty txtfText leaves no `text` element, while `_text` still keeps the markup.
    putText(item, q.txtfHTML);
    item.remove(QStringLiteral("text"));
    putString(item, QStringLiteral("text"), q.txtfText);
}

// What the import needs back of the record: its type, text id and locale.
QJsonArray recordExtensions(const TQ &q) {
    // question-type is always written; text-id only when the id is storable, and locale only when
    // it is non-empty.
    QJsonArray extensions{
        ours(QStringLiteral("question-type"), QStringLiteral("valueInteger"), q.QtID)};
    if (storableId(q.txtfID))
        extensions.append(
            ours(QStringLiteral("text-id"), QStringLiteral("valueInteger"), q.txtfID));
    if (!q.txtfLocale.isEmpty())
        extensions.append(
            ours(QStringLiteral("locale"), QStringLiteral("valueString"), q.txtfLocale));
    return extensions;
}

// A heading as a group; underHeadings() gives it the questions up to the next heading.
QJsonObject headingGroup(const QuestionData &heading) {
    const TQ &q = heading.record;
    QJsonObject item{{QStringLiteral("linkId"), linkId(q.QID)},
                     {QStringLiteral("type"), QStringLiteral("group")}};
    putRecordText(item, q);
    item.insert(QStringLiteral("extension"), recordExtensions(q));
    return item;
}

// The question's conditions as FHIR's enableWhen, naming the answers as the export codes them.
void putEnableWhen(QJsonObject &item, const QuestionData &question, const SectionData &section) {
    // A question without conditions gets no enableWhen.
    const EnableRule &rule = question.enableWhen;
    if (!rule.isConditional())
        return;
    QJsonArray conditions;
    for (const EnableCondition &c : rule.conditions) {
        QJsonObject condition{{QStringLiteral("question"), linkId(c.whenQID)},
                              {QStringLiteral("operator"), enableOperatorText(c.op)}};
        if (c.op == EnableCondition::Operator::Exists) {
            // answerBoolean true shows the item while the question is answered; false shows it
            // while the question is unanswered.
            condition.insert(QStringLiteral("answerBoolean"), c.answered);
        } else {
            // The default answer carries only the id, so the coding has no display when the
            // controlling question or its answer is not in the section. When there are several
            // matches, the last one found wins.
            AnswerItem answer;
            answer.DataInteger = c.whenQSID;
            for (const QuestionData &when : section.questions)
                if (when.record.QID == c.whenQID)
                    for (const AnswerItem &offered : when.answers)
                        if (offered.DataInteger == c.whenQSID)
                            answer = offered;
            condition.insert(QStringLiteral("answerCoding"), answerCoding(answer));
        }
        conditions.append(condition);
    }
    item.insert(QStringLiteral("enableWhen"), conditions);
    // enableBehavior is written only when there is more than one condition; a single condition is
    // written without it.
    if (conditions.size() > 1)
        item.insert(QStringLiteral("enableBehavior"),
                    rule.all ? QStringLiteral("all") : QStringLiteral("any"));
}

// The items of each entry in order; the items after a heading go into its group.
QJsonArray underHeadings(const SectionData &section, const QList<QJsonArray> &itemsOf) {
    // Items before the first heading stay at the top level. A heading's own entry in itemsOf is
    // empty, because questionItems returns nothing for headings. For example, A, H1, B, C, H2
    // gives [A, H1{B, C}, H2].
    QJsonArray items;
    std::optional<QJsonObject> group;
    QJsonArray inGroup;
    // Appends the pending group with the items collected for it and resets for the next one. A
    // group with no items is written without an `item` element.
    const auto closeGroup = [&] {
        if (!group)
            return;
        if (!inGroup.isEmpty())
            group->insert(QStringLiteral("item"), inGroup);
        items.append(*group);
        group.reset();
        inGroup = QJsonArray();
    };
    // itemsOf must run parallel to section.questions: entry i holds the items of question i.
    for (qsizetype i = 0; i < section.questions.size(); ++i) {
        if (section.questions.at(i).heading) {
            closeGroup();
            group = headingGroup(section.questions.at(i));
            continue;
        }
        for (const QJsonValue &item : itemsOf.at(i))
            (group ? inGroup : items).append(item);
    }
    closeGroup();
    return items;
}

// The question's item, followed by its comments when a display item cannot hold them.
QJsonArray questionItems(const QuestionData &question, const QList<SectionData> &byRole,
                         qsizetype index) {
    const TQ &q = question.record;
    // A heading yields no items here; underHeadings builds its group instead.
    if (question.heading)
        return {};
    // Throws InputError before any of the item is built.
    checkExportedIds(question);
    QJsonObject item{{QStringLiteral("linkId"), linkId(q.QID)},
                     {QStringLiteral("type"), itemType(question.type)}};
    // Multiple-choice types allow more than one answer.
    if (question.type == qtMulti || question.type == qtMultiImage)
        item.insert(QStringLiteral("repeats"), true);
    putRecordText(item, q);
    QJsonArray extensions = recordExtensions(q);

    QJsonArray options;
    for (const AnswerItem &answer : question.answers) {
        QJsonObject coding = answerCoding(answer);
        bool numbered = false;
        // answer-text-id is kept only when Value parses as an integer in the storable range: "12"
        // is kept, while "abc" and "0" are dropped.
        if (!answer.Value.isEmpty() && storableId(answer.Value.toLongLong(&numbered)) && numbered)
            coding.insert(QStringLiteral("extension"),
                          QJsonArray{ours(QStringLiteral("answer-text-id"),
                                          QStringLiteral("valueString"), answer.Value)});
        options.append(QJsonObject{{QStringLiteral("valueCoding"), coding}});
    }
    if (!options.isEmpty())
        item.insert(QStringLiteral("answerOption"), options);

    QJsonArray children;
    // Answer comments for every role come first, then the question's comments for every role.
    // `index` addresses the same question in each per-role copy.
    for (const SectionData &roleSection : byRole) {
        const TQrole role = onlyRole(roleSection.roleSet);
        const QuestionData &forRole = roleSection.questions.at(index);
        for (const AnswerItem &answer : forRole.answers)
            if (!answer.DataString.isEmpty())
                children.append(answerCommentItem(q.QID, role, answer));
    }
    for (const SectionData &roleSection : byRole) {
        const TQrole role = onlyRole(roleSection.roleSet);
        const QString &comment = roleSection.questions.at(index).record.htmlTextC;
        if (comment.isEmpty())
            continue;
        children.append(commentItem(q.QID, role, comment));
        // The audience of a text has no standard element; internal notes have one.
        const QString note = legacyHtmlToPlainText(comment);
        // An internal-use comment is written twice: as a comment item and as a designNote in plain
        // text.
        if (role == qrInternalUse && !note.isEmpty())
            extensions.append(extension(kDesignNoteUrl, QStringLiteral("valueMarkdown"), note));
    }
    item.insert(QStringLiteral("extension"), extensions);
    // Answer codings for the conditions are looked up in the first role's copy. When there is no
    // role, an empty section is used and the codings carry only ids.
    putEnableWhen(item, question, byRole.isEmpty() ? SectionData() : byRole.first());

    QJsonArray items;
    // FHIR does not allow child items under a display item, so its comments follow it as sibling
    // items.
    if (item.value(QStringLiteral("type")).toString() == QLatin1String("display")) {
        items.append(item);
        for (const QJsonValue &child : std::as_const(children))
            items.append(child);
        return items;
    }
    if (!children.isEmpty())
        item.insert(QStringLiteral("item"), children);
    items.append(item);
    return items;
}

QString sourceUri(const SectionData &section) {
    // A compiled-in bank gets a fixed URI under kBase instead of a location.
    if (section.sourceKind == QuestionSource::Kind::Bank)
        return Fhir::kBase + QStringLiteral("/source/compiled-in");
    // A URI holds no spaces or quotes: a connection string is escaped, a URL stays readable.
    return QString::fromLatin1(
        QUrl::toPercentEncoding(section.sourceLocation, ":/@?=&;,+$!*'()[]#~"));
}

} // namespace

// Our profile URLs take the form kBase/StructureDefinition/name.
QString Fhir::structureDefinitionUrl(const QString &name) {
    return kBase + QStringLiteral("/StructureDefinition/") + name;
}

// Our code system URLs take the form kBase/CodeSystem/name.
QString Fhir::codeSystemUrl(const QString &name) {
    return kBase + QStringLiteral("/CodeSystem/") + name;
}

FhirExportData fhirExportOf(QuestionSource &source, const SectionData &section) {
    FhirExportData data;
    data.section = section;
    data.canonical = questionnaireOf(source).canonical;
    // byRole ends up in ascending role number, one copy for each role in the section's set.
    for (int r = 0; r < kRoleCount; ++r) {
        if (!section.roleSet.containsRoleNumber(r))
            continue;
        SectionData forRole = section;
        forRole.roleSet = TQroleSet{TQrole(r)};
        for (QuestionData &question : forRole.questions) {
            // A question read from the source is reloaded with only this role's content. Any other
            // question has its comments cleared, so no comment items are written for it.
            if (question.fromSource) {
                TQ q = question.record;
                q.RoleSet = forRole.roleSet;
                question = loadQuestionContent(source, q);
            } else {
                question.record.htmlTextC.clear();
                for (AnswerItem &answer : question.answers)
                    answer.DataString.clear();
            }
        }
        data.byRole.append(std::move(forRole));
    }
    return data;
}

FhirExportData loadFhirExport(QuestionSource &source, const QString &title,
                              const QList<qint32> &ids, TQroleSet roleSet) {
    // Loads the section for these ids and roles, then builds the per-role copies from it.
    return fhirExportOf(source, loadSection(source, title, ids, roleSet));
}

QJsonObject fhirQuestionnaire(const FhirExportData &data) {
    const SectionData &section = data.section;
    QJsonObject resource{{QStringLiteral("resourceType"), QStringLiteral("Questionnaire")}};
    putString(resource, QStringLiteral("url"), data.canonical.url);
    putString(resource, QStringLiteral("version"), data.canonical.version);
    resource.insert(QStringLiteral("meta"),
                    QJsonObject{{QStringLiteral("source"), sourceUri(section)}});
    // The language is taken from the first question with a non-empty locale; when there is none,
    // no language is written.
    for (const QuestionData &q : section.questions) {
        if (!q.record.txtfLocale.isEmpty()) {
            resource.insert(QStringLiteral("language"), q.record.txtfLocale);
            break;
        }
    }
    putString(resource, QStringLiteral("title"), section.title);
    // The status is always written as "active".
    resource.insert(QStringLiteral("status"), QStringLiteral("active"));
    QList<QJsonArray> itemsOf;
    // An InputError from checkExportedIds propagates out of this loop, and no resource is
    // returned.
    for (qsizetype i = 0; i < section.questions.size(); ++i)
        itemsOf.append(questionItems(section.questions.at(i), data.byRole, i));
    const QJsonArray items = underHeadings(section, itemsOf);
    if (!items.isEmpty())
        resource.insert(QStringLiteral("item"), items);
    return resource;
}

QByteArray fhirQuestionnaireJson(const FhirExportData &data) {
    // Serialized as indented JSON.
    return QJsonDocument(fhirQuestionnaire(data)).toJson(QJsonDocument::Indented);
}

void writeFhirQuestionnaire(const QString &path, const FhirExportData &data) {
    // The file holds exactly the bytes that fhirQuestionnaireJson returns.
    CheckedFileWriter::writeFile(path, fhirQuestionnaireJson(data));
}
