#pragma once

#include <QString>
#include <QStringList>

struct QuestionListing {
    QString displayUrl; // the database's URL without password
    QStringList lines;  // one per question
};

// Lists the questions of the database at url through a read-only connection, ascending by id, one
// line each: "<id>\t<type>\t<text>", the type by name ("Radio") and the plain question text on one
// line. Raises InputError or DatabaseError when the database cannot be opened or read.
QuestionListing listQuestionDatabase(const QString &url);

// The name of a question type as the list shows it: the type the views read from QtID, or the
// number itself for a type they do not know.
QString questionTypeName(qint32 QtID);
