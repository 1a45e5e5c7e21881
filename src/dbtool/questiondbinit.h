#pragma once

#include "questionstatements.h"
#include "databaseurl.h"

#include <QString>
#include <QStringList>

#include <functional>

class WritableDatabase;

// The five tables of a question database, as named in the statements.
inline const QStringList kQuestionTables = QuestionStatements::tableNames();

struct InitOptions {
    bool replace = false; // drop and recreate tables that already exist
    QString readerName;   // PostgreSQL only: a login role that may only read the five tables
    QString readerPassword;
};

struct InitSummary {
    QString displayUrl;
    int questions = 0;
    int comments = 0;
    int answers = 0;
    int texts = 0;
};

// Creates the five tables at url and fills them with the compiled-in question bank, in one
// transaction: a failure leaves the database as it was (and removes an SQLite file it created).
// Raises InputError for bad options or a database that already holds the tables without
// options.replace, and DatabaseError for anything the server rejects.
InitSummary initQuestionDatabase(const QString &url, const InitOptions &options);

// The same transaction with other rows: creates the five tables at url (replacing them with
// options.replace), runs `fill` to insert rows and commits; on any failure nothing is left
// changed. Returns the database's URL as shown.
QString writeQuestionDatabase(const QString &url, const InitOptions &options,
                              const std::function<void(WritableDatabase &)> &fill);

// The checked-in schema script for a kind of server, and the statements it holds.
QString schemaScript(DatabaseKind kind);
QStringList splitSqlScript(const QString &script);

// Raises InputError unless name is a plain lower-case PostgreSQL role name.
void checkReaderName(const QString &name);
// Raises InputError unless password is 8 to 200 printable ASCII characters.
void checkReaderPassword(const QString &password);
