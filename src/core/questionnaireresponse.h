#pragma once

#include "canonicalreference.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

// One answer as a FHIR coding: the answerOption coding of the questionnaire it answers.
struct ResponseCoding {
    QString system;
    QString code;
    QString display;

    bool operator==(const ResponseCoding &) const = default;
};

// The answers to one question.
struct ResponseItem {
    QString linkId;
    QString text; // the question's plain text
    QList<ResponseCoding> answers;

    bool operator==(const ResponseItem &) const = default;
};

// Where a response was sent: the FHIR server's base URL, the id the server gave it (a later send
// updates that resource) and when it was last sent. Written as the resource's `id` and an
// extension, so that a saved file or a draft knows it.
struct ResponseServerCopy {
    QString server;   // the base URL, "https://host/fhir"; empty: never sent
    QString id;       // the server's id of the resource
    QDateTime sentAt; // the last send that the server took

    bool isEmpty() const { return server.isEmpty(); }
    bool operator==(const ResponseServerCopy &) const = default;
};

// A reader's answers as an HL7 FHIR R4 QuestionnaireResponse. Only answered questions have an
// item, in the questionnaire's order.
struct QuestionnaireResponse {
    enum class Status { InProgress, Completed, Amended };

    CanonicalReference questionnaire;
    Status status = Status::InProgress;
    QDateTime authored; // the last change, written with its offset
    QString subject;    // who the answers are about: an identifier, free text; may be empty
    QString author;     // who gave them: a display name; may be empty
    QList<ResponseItem> items;
    ResponseServerCopy sent; // empty: never sent to a server

    // Sent, and not changed since.
    bool isSentAsIs() const { return !sent.isEmpty() && sent.sentAt >= authored; }

    bool operator==(const QuestionnaireResponse &) const = default;
};

// The extension that names the server a response was sent to and when: its extensions "server"
// (valueUrl, the base URL) and "sent" (valueDateTime).
inline constexpr QLatin1StringView kSentToExtensionUrl{
    "https://brivane.org/fhir/StructureDefinition/sent-to"};

namespace ResponseFile {
// A response file larger than this is refused unread.
inline constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
} // namespace ResponseFile

// "in-progress", "completed", "amended".
QString responseStatusCode(QuestionnaireResponse::Status status);

QJsonObject questionnaireResponseJson(const QuestionnaireResponse &response);
QByteArray questionnaireResponseBytes(const QuestionnaireResponse &response);

// Reads a response file's bytes. Raises InputError naming what is wrong (the linkId or code at
// fault, never an answer's or a patient's text): too large, not JSON, not a
// QuestionnaireResponse, a status FHIR does not define, a canonical that does not parse, an item
// without linkId, a linkId twice, an answer that is not a coding with system and code, nested
// items.
QuestionnaireResponse readQuestionnaireResponse(const QByteArray &json);
// Reads the response file at `path` as above; raises FileError naming the file when it cannot be
// read. A file over the limit is refused after reading one byte past it.
QuestionnaireResponse readQuestionnaireResponseFile(const QString &path);
