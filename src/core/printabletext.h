#pragma once

#include <QString>

// `text` (a file name, an argument) as it may stand inside a one-line message: control characters,
// the characters that reorder text on screen and the line separators are written as escapes
// ("\n", "\x1b", "\u202e"), so that a name cannot start a line of its own or disguise the message
// around it.
QString printableText(const QString &text);

// A short name from outside (a linkId, a code, a URL) quoted for a message: printableText, cut
// after 100 characters with "…".
QString quotedShortText(const QString &text);
