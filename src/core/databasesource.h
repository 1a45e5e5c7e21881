#pragma once

#include "answerlist.h"
#include "questionmodel.h"

class DatabaseConnection;

// The database twins of the compiled-in bank's lookups: the same fields and answer items, read
// with one select statement per call over the given connection. Errors raise DatabaseError or
// InputError and are never swallowed.

bool GetQ(TQ &aQ, DatabaseConnection &aConnection);
bool GetQComment(TQ &aQ, DatabaseConnection &aConnection);
bool SetQListEditorItems(qint32 aQID, AnswerList &aLE, DatabaseConnection &aConnection);
bool GetQListEditorComments(TQ &aQ, AnswerList &aLE, DatabaseConnection &aConnection);
