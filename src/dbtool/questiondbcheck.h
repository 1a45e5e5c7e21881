#pragma once

#include <QString>
#include <QStringList>

// Checks, through a read-only connection, that the database at url has the five tables with every
// column the viewer reads, none of the columns that would make its statements ambiguous, and that
// the four statements run. Returns one entry per problem, the server's words on lines of their
// own; empty when the database is usable.
// Raises InputError or DatabaseError when the database cannot be opened at all.
QStringList checkQuestionDatabase(const QString &url);
