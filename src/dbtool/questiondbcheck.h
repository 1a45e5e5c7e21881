#pragma once

#include <QString>
#include <QStringList>

// Checks, through a read-only connection, that the database at url has the five tables with every
// column the viewer reads, none of the columns that would make its statements ambiguous, and that
// the statements of its lookups run. Returns one entry per problem, the server's words on lines of
// their own; empty when the database is usable. Raises InputError or DatabaseError when the
// database cannot be opened at all.
QStringList checkQuestionDatabase(const QString &url);

// Opens an SQLite file for writing once, which makes SQLite roll back a write that a program
// stopped in the middle of (the journal it left beside the file). Returns a sentence saying what
// was done. Raises DatabaseError when the file is missing or cannot be written.
QString recoverUnfinishedWrite(const QString &url);
