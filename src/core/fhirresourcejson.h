#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Reads one FHIR resource of `resourceType` from JSON. Refuses, with InputError
// "<context>: <reason>.", a text longer than `maxBytes`, one that is not UTF-8 JSON, one with a key
// twice in an object or a lone surrogate escape (which Qt's parser would let pass changed), and
// one that is not an object of that resourceType.
// `what` names the resource in the reasons ("questionnaire", "response").
QJsonObject readFhirResource(const QByteArray &json, qint64 maxBytes, const QString &resourceType,
                             const QString &what, const QString &context);
