#pragma once

#include <QString>

// `text` (a file name, an argument) as it may stand inside a one-line message: control characters
// and the characters that reorder text on screen are written as escapes ("\n", "\x1b",
// "\u202e"), so that a name cannot start a line of its own or disguise the message around it.
QString printableText(const QString &text);
