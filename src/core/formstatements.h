#pragma once

#include "questionstatements.h"

#include <QStringList>

// The statements for what a questionnaire says beyond the five question tables: its title, its
// headings and when a question shows. They read tables of their own, which the question
// statements never name; a database without them (the bank's, an older file) shows as before.
namespace FormStatements {
BoundStatement questionnaireTitle();
BoundStatement questionnaireCanonical();
BoundStatement heading(qint32 QID);
BoundStatement enableConditions(qint32 QID);
// Every heading, and every condition by question, for a section read at once.
BoundStatement allHeadings();
BoundStatement allEnableConditions();

// The three tables (without the schema dbo), spelt as the statements spell them.
const QStringList &tableNames();
} // namespace FormStatements
