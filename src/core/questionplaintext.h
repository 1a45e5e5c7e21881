#pragma once

#include "sectiondata.h"

#include <QString>

// A question as plain text, as a reader pastes it elsewhere: the header, the question, one line
// per answer ("(x)" before the chosen one, "( )" before the others), the chosen answer's
// comment, then the comment shown for the reader roles. Markup is dropped; empty texts leave no
// line. chosenAnswer is an index into question.answers, or -1 for none.
QString questionPlainText(const QuestionData &question, int chosenAnswer = -1);
