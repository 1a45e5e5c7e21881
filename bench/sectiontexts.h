#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class DatabaseConnection;

// What the benchmarks lay out for one question of a section, read once from a question source
// and translated to the rich text the views show, so that the floors lay out the same texts.
struct QuestionTexts {
    QString title;        // "Question <n> [<id>]"
    QString questionHtml; // rich text
    QStringList answers;  // plain answer labels
    QString commentHtml;  // rich text: the comments for the section's roles
};

// The ids of the section a benchmark builds: the main window's four questions, or 1..count.
QList<qint32> sectionIds(int count);

// Reads the questions from the database when connection is set, else from the compiled-in bank,
// for the main window's reader roles. Unknown ids are skipped and do not take a number.
QList<QuestionTexts> gatherSectionTexts(const QList<qint32> &ids, DatabaseConnection *connection);

// Runs the statements a section of these ids runs, with plain Qt SQL and nothing else: every row
// read, every column fetched. Returns the number of rows read.
int runSectionStatementsBare(const QList<qint32> &ids, DatabaseConnection &connection);
