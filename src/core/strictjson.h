#pragma once

#include <QByteArray>
#include <QString>

// What Qt's JSON parser lets pass in a document it accepts: a key given twice in one object (the
// parser keeps one of them without a word) and a \u escape naming half of a surrogate pair alone
// (the parser turns it into another character, taking the next one with it). Returns an empty
// string for a document without either, else a sentence naming the first one and its byte offset.
// `json` must already have been parsed without error.
QString strictJsonProblem(const QByteArray &json);
