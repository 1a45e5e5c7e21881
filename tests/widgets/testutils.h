#pragma once

#include "databaseconnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTest>

// A small question database: question 10 with a text of its own (so that a test can tell it
// from the bank's question 10), and question 500 with two answers. Without comment tables when
// withComments is false, so that reading comments fails.
inline bool writeFixtureDatabase(const QString &path, bool withComments = true) {
    const QString name = QStringLiteral("fixture-writer");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            return false;
        QStringList statements = {
            "CREATE TABLE txtf (txtfID INTEGER PRIMARY KEY, txtfHTML TEXT, txtfText TEXT, "
            "txtfLocale TEXT)",
            "CREATE TABLE Q (QID INTEGER PRIMARY KEY, txtfID INTEGER, QtID INTEGER, catID "
            "INTEGER)",
            "CREATE TABLE txt (txtID INTEGER PRIMARY KEY, txtFullText TEXT, txtShort TEXT, "
            "txtLocale TEXT)",
            "CREATE TABLE QS (QSID INTEGER PRIMARY KEY, QID INTEGER, QSSN INTEGER, txtID INTEGER, "
            "QSdefault INTEGER, catID INTEGER, IPCC TEXT)",
            "INSERT INTO txtf VALUES (1, '<b>Database ten</b>', 'Database ten', 'en-US')",
            "INSERT INTO txtf VALUES (2, '<b>Database five hundred</b>', 'Database five hundred', "
            "'en-US')",
            "INSERT INTO txtf VALUES (3, 'Comment from the database', '', 'en-US')",
            "INSERT INTO txtf VALUES (4, 'Yes comment from the database', '', 'en-US')",
            "INSERT INTO Q VALUES (10, 1, 1, 0)",
            "INSERT INTO Q VALUES (500, 2, 1, 0)",
            "INSERT INTO txt VALUES (70, 'Yes', '', 'en-US')",
            "INSERT INTO txt VALUES (71, 'No', '', 'en-US')",
            "INSERT INTO QS VALUES (900, 500, 10, 70, 0, 0, '')",
            "INSERT INTO QS VALUES (901, 500, 20, 71, 0, 0, '')",
        };
        if (withComments) {
            statements << "CREATE TABLE QC (QCID INTEGER PRIMARY KEY, QID INTEGER, QRID INTEGER, "
                          "QSID INTEGER, txtfID INTEGER)"
                       << "INSERT INTO QC VALUES (1, 500, 4, NULL, 3)"
                       << "INSERT INTO QC VALUES (2, 500, 4, 900, 4)";
        }
        QSqlQuery query(db);
        for (const QString &s : std::as_const(statements)) {
            if (!query.exec(s)) {
                qWarning() << s << query.lastError().text();
                ok = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
