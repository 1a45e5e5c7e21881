/*
 * Converts a QuestionnaireResponse to and from FHIR JSON. Writing builds the whole object in
 * questionnaireResponseJson, and that writer leaves out the optional members that are unset.
 * Reading goes from readQuestionnaireResponseFile to readQuestionnaireResponse, which checks each
 * member through stringMember, statusFrom, sentCopyOf and readCoding. It throws InputError at the
 * first fault, so a caller gets either a finished response or an exception. FileError is raised
 * only when the file cannot be opened or read. The resource id and the sent-to extension are
 * written together and read together.
 */
#include "questionnaireresponse.h"

#include "errors.h"
#include "fhirresourcejson.h"
#include "printabletext.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

// The prefix of every InputError raised by refuse, as in "The response cannot be read: its item is
// not a list."
const QString kContext = QStringLiteral("The response cannot be read");

// Appends the context and a final full stop; being noreturn, callers need no value or branch after
// it.
[[noreturn]] void refuse(const QString &why) {
    throw InputError(QStringLiteral("%1: %2.").arg(kContext, why));
}

// An absent key gives an empty string, so an absent member and an empty one look alike to callers.
// A present value that is not a string (a number, null, an object) is refused, and `where` names
// its owner in the message. On the empty object that toObject() gives for a non-object, every key
// is absent and the result is empty.
QString stringMember(const QJsonObject &object, const QString &key, const QString &where) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return {};
    if (!value.isString())
        refuse(QStringLiteral("%1 has a %2 that is not a string").arg(where, key));
    return value.toString();
}

// Each answer must be an object holding a valueCoding object and no item member. System and code
// must both be non-empty, while display may be missing. The message names the question by its
// linkId and never quotes the answer's text.
ResponseCoding readCoding(const QJsonValue &answer, const QString &linkId) {
    const QString where = QStringLiteral("the answer to %1").arg(quotedShortText(linkId));
    if (!answer.isObject())
        refuse(QStringLiteral("%1 is not an object").arg(where));
    const QJsonObject object = answer.toObject();
    const QJsonValue coding = object.value(QStringLiteral("valueCoding"));
    if (!coding.isObject())
        refuse(QStringLiteral("%1 is not a valueCoding (Brivane's questions are answered by "
                              "choosing one of their codings)")
                   .arg(where));
    if (object.contains(QStringLiteral("item")))
        refuse(
            QStringLiteral("%1 has nested items, which Brivane's questions never have").arg(where));
    const QJsonObject codingObject = coding.toObject();
    ResponseCoding result{stringMember(codingObject, QStringLiteral("system"), where),
                          stringMember(codingObject, QStringLiteral("code"), where),
                          stringMember(codingObject, QStringLiteral("display"), where)};
    if (result.system.isEmpty() || result.code.isEmpty())
        refuse(QStringLiteral("%1 is a coding without system or code").arg(where));
    return result;
}

// Matches the code against responseStatusCode for each of the three values, so reading and writing
// share one spelling. Any other code, including an empty one such as an absent status, is refused.
QuestionnaireResponse::Status statusFrom(const QString &code) {
    using Status = QuestionnaireResponse::Status;
    for (Status status : {Status::InProgress, Status::Completed, Status::Amended})
        if (responseStatusCode(status) == code)
            return status;
    refuse(QStringLiteral("its status %1 is not one Brivane writes (in-progress, completed, "
                          "amended)")
               .arg(quotedShortText(code)));
}

// The path is shown with native separators, followed by QFile's own reason for the failure.
[[noreturn]] void refuseFile(const QFile &file) {
    throw FileError(QStringLiteral("Cannot read %1: %2.")
                        .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
}

} // namespace

// The codes written as the status member and matched back by statusFrom.
QString responseStatusCode(QuestionnaireResponse::Status status) {
    switch (status) {
    case QuestionnaireResponse::Status::InProgress:
        return QStringLiteral("in-progress");
    case QuestionnaireResponse::Status::Completed:
        return QStringLiteral("completed");
    case QuestionnaireResponse::Status::Amended:
        return QStringLiteral("amended");
    }
    // Reached only for a value outside the three enumerators; the empty code it gives matches
    // nothing in statusFrom.
    return {};
}

namespace {

// A FHIR id: 1 to 64 of letters, digits, "-" and ".".
bool isFhirId(const QString &id) {
    // Built once for every call.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9\\-.]{1,64}$"));
    return pattern.match(id).hasMatch();
}

// The server copy a response names: its id and the sent-to extension, both or neither.
ResponseServerCopy sentCopyOf(const QJsonObject &resource) {
    ResponseServerCopy sent;
    const QJsonValue extensions = resource.value(QStringLiteral("extension"));
    if (!extensions.isUndefined() && !extensions.isArray())
        refuse(QStringLiteral("its extension is not a list"));
    // Only extensions carrying the sent-to url are read; a non-object entry becomes an empty
    // object with an empty url and is skipped. If the url stands twice, the later one overwrites
    // the parts it carries, and each is checked in turn.
    for (const QJsonValue &value : extensions.toArray()) {
        const QJsonObject extension = value.toObject();
        if (extension.value(QStringLiteral("url")).toString() != kSentToExtensionUrl)
            continue;
        const QString where = QStringLiteral("its sent-to extension");
        // Parts other than server and sent are ignored. A missing part leaves its field empty or
        // invalid, and the checks below refuse it.
        for (const QJsonValue &inner : extension.value(QStringLiteral("extension")).toArray()) {
            const QJsonObject part = inner.toObject();
            const QString name = part.value(QStringLiteral("url")).toString();
            if (name == u"server")
                sent.server = stringMember(part, QStringLiteral("valueUrl"), where);
            else if (name == u"sent")
                sent.sentAt = QDateTime::fromString(
                    stringMember(part, QStringLiteral("valueDateTime"), where), Qt::ISODateWithMs);
        }
        const QUrl server(sent.server, QUrl::StrictMode);
        if (!server.isValid() || (server.scheme() != u"https" && server.scheme() != u"http") ||
            server.host().isEmpty())
            refuse(QStringLiteral("the server it was sent to, %1, is not an http(s) address")
                       .arg(quotedShortText(sent.server)));
        // fromString gives an invalid QDateTime for an empty or unparsable valueDateTime.
        if (!sent.sentAt.isValid())
            refuse(QStringLiteral("its sent-to extension has no valid time of sending"));
    }
    // Reached empty only when no sent-to extension stands, since an empty server fails the URL
    // check above. In that case the id is not read, so a resource with an id but no extension
    // reads as never sent.
    if (sent.server.isEmpty())
        return {};
    // The id is required only together with a server copy. "abc-1.2" passes, but an underscore or
    // 65 characters is refused.
    sent.id = stringMember(resource, QStringLiteral("id"), QStringLiteral("it"));
    if (!isFhirId(sent.id))
        refuse(QStringLiteral("it was sent to a server but its id %1 is not a FHIR id")
                   .arg(quotedShortText(sent.id)));
    return sent;
}

} // namespace

// resourceType, questionnaire and status are always written. The other members appear only when
// set, in the form readQuestionnaireResponse reads back.
QJsonObject questionnaireResponseJson(const QuestionnaireResponse &response) {
    QJsonObject json{{QStringLiteral("resourceType"), QStringLiteral("QuestionnaireResponse")},
                     {QStringLiteral("questionnaire"), response.questionnaire.text()},
                     {QStringLiteral("status"), responseStatusCode(response.status)}};
    if (response.authored.isValid())
        json.insert(QStringLiteral("authored"),
                    response.authored.toOffsetFromUtc(response.authored.offsetFromUtc())
                        .toString(Qt::ISODateWithMs));
    if (!response.subject.isEmpty())
        json.insert(QStringLiteral("subject"),
                    QJsonObject{{QStringLiteral("identifier"),
                                 QJsonObject{{QStringLiteral("value"), response.subject}}}});
    if (!response.author.isEmpty())
        json.insert(QStringLiteral("author"),
                    QJsonObject{{QStringLiteral("display"), response.author}});
    if (!response.sent.isEmpty()) {
        // A complex extension: FHIR allows nested extensions or a value, not both.
        const QString sentAt =
            response.sent.sentAt.toOffsetFromUtc(response.sent.sentAt.offsetFromUtc())
                .toString(Qt::ISODateWithMs);
        // The id is written only next to the extension, which mirrors sentCopyOf reading it only
        // when the extension stands.
        json.insert(QStringLiteral("id"), response.sent.id);
        json.insert(QStringLiteral("extension"),
                    QJsonArray{QJsonObject{
                        {QStringLiteral("url"), QString(kSentToExtensionUrl)},
                        {QStringLiteral("extension"),
                         QJsonArray{QJsonObject{{QStringLiteral("url"), QStringLiteral("server")},
                                                {QStringLiteral("valueUrl"), response.sent.server}},
                                    QJsonObject{{QStringLiteral("url"), QStringLiteral("sent")},
                                                {QStringLiteral("valueDateTime"), sentAt}}}}}});
    }
    // Each item becomes a linkId, an optional text and its answers as valueCoding objects; an
    // empty display is left out. An item with no answers is still written, with an empty answer
    // list.
    QJsonArray items;
    for (const ResponseItem &item : response.items) {
        QJsonArray answers;
        for (const ResponseCoding &coding : item.answers) {
            QJsonObject value{{QStringLiteral("system"), coding.system},
                              {QStringLiteral("code"), coding.code}};
            if (!coding.display.isEmpty())
                value.insert(QStringLiteral("display"), coding.display);
            answers.append(QJsonObject{{QStringLiteral("valueCoding"), value}});
        }
        QJsonObject entry{{QStringLiteral("linkId"), item.linkId}};
        if (!item.text.isEmpty())
            entry.insert(QStringLiteral("text"), item.text);
        entry.insert(QStringLiteral("answer"), answers);
        items.append(entry);
    }
    // A response without items gets no item member at all.
    if (!items.isEmpty())
        json.insert(QStringLiteral("item"), items);
    return json;
}

QByteArray questionnaireResponseBytes(const QuestionnaireResponse &response) {
    return QJsonDocument(questionnaireResponseJson(response)).toJson(QJsonDocument::Indented);
}

// readFhirResource applies the size limit and the resourceType check before any member is looked
// at.
QuestionnaireResponse readQuestionnaireResponse(const QByteArray &json) {
    const QJsonObject resource =
        readFhirResource(json, ResponseFile::kMaxBytes, QStringLiteral("QuestionnaireResponse"),
                         QStringLiteral("response"), kContext);
    QuestionnaireResponse response;
    const QString questionnaire =
        stringMember(resource, QStringLiteral("questionnaire"), QStringLiteral("it"));
    if (questionnaire.isEmpty())
        refuse(QStringLiteral("it does not say which questionnaire it answers (no "
                              "questionnaire)"));
    try {
        response.questionnaire = parseCanonical(questionnaire);
    } catch (const InputError &e) {
        // Drops the message's last character before refuse appends its own full stop, so the
        // canonical's complaint reads inside this file's context.
        refuse(e.message().chopped(1));
    }
    response.status =
        statusFrom(stringMember(resource, QStringLiteral("status"), QStringLiteral("it")));
    const QString authored =
        stringMember(resource, QStringLiteral("authored"), QStringLiteral("it"));
    // Authored is optional, but when present it must parse as an ISO date and time with optional
    // milliseconds.
    if (!authored.isEmpty()) {
        response.authored = QDateTime::fromString(authored, Qt::ISODateWithMs);
        if (!response.authored.isValid())
            refuse(QStringLiteral("its authored time %1 is not a date and time")
                       .arg(quotedShortText(authored)));
    }
    // A subject or author that is not an object, or lacks the member, reads as empty rather than
    // being refused.
    const QJsonObject subject = resource.value(QStringLiteral("subject")).toObject();
    response.subject = stringMember(subject.value(QStringLiteral("identifier")).toObject(),
                                    QStringLiteral("value"), QStringLiteral("its subject"));
    response.author = stringMember(resource.value(QStringLiteral("author")).toObject(),
                                   QStringLiteral("display"), QStringLiteral("its author"));

    response.sent = sentCopyOf(resource);

    const QJsonValue items = resource.value(QStringLiteral("item"));
    if (!items.isUndefined() && !items.isArray())
        refuse(QStringLiteral("its item is not a list"));
    // Holds every linkId seen, including those of items later dropped for having no answers, so
    // such a duplicate is still refused.
    QSet<QString> linkIds;
    for (const QJsonValue &value : items.toArray()) {
        if (!value.isObject())
            refuse(QStringLiteral("one of its items is not an object"));
        const QJsonObject object = value.toObject();
        ResponseItem item;
        item.linkId = stringMember(object, QStringLiteral("linkId"), QStringLiteral("an item"));
        if (item.linkId.isEmpty())
            refuse(QStringLiteral("one of its items has no linkId"));
        if (linkIds.contains(item.linkId))
            refuse(QStringLiteral("the linkId %1 stands twice").arg(quotedShortText(item.linkId)));
        linkIds.insert(item.linkId);
        if (object.contains(QStringLiteral("item")))
            refuse(QStringLiteral("the item %1 has nested items, which Brivane's questions never "
                                  "have")
                       .arg(quotedShortText(item.linkId)));
        item.text = stringMember(object, QStringLiteral("text"),
                                 QStringLiteral("the item %1").arg(quotedShortText(item.linkId)));
        const QJsonValue answers = object.value(QStringLiteral("answer"));
        if (!answers.isUndefined() && !answers.isArray())
            refuse(
                QStringLiteral("the answer of %1 is not a list").arg(quotedShortText(item.linkId)));
        for (const QJsonValue &answer : answers.toArray())
            item.answers.append(readCoding(answer, item.linkId));
        if (item.answers.isEmpty())
            continue; // an item without answers says nothing
        response.items.append(item);
    }
    return response;
}

QuestionnaireResponse readQuestionnaireResponseFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuseFile(file);
    // One byte past the limit is enough to refuse it as too large.
    const QByteArray bytes = file.read(ResponseFile::kMaxBytes + 1);
    // An error while reading also raises FileError; a file shorter than the limit simply stops at
    // its end.
    if (file.error() != QFileDevice::NoError)
        refuseFile(file);
    // At most kMaxBytes + 1 bytes arrive here, enough for readFhirResource to tell an oversized
    // file apart.
    return readQuestionnaireResponse(bytes);
}
