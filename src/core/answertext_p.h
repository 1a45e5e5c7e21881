#pragma once

// Shared by the two question sources only; not part of the core library's public interface.

#include "answerlist.h"

// Gives aHtmlTextCS to the first item whose DataInteger is aQSID, replacing its DataString, inside
// an update bracket of its own. Returns false and changes nothing when no item carries the key.
bool SetQListEditorText(qint32 aQSID, const QString &aHtmlTextCS, AnswerList &aLE);
