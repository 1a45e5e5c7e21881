#pragma once

#include "databaseconnection.h"
#include "databasefixture.h"
#include "errors.h"

#include <QString>
#include <QTest>

// A small question database, built as brivane-db builds one: question 10 with a text of its
// own (so that a test can tell it from the bank's question 10), and question 500 with two
// answers. Without comment tables when withComments is false, so that reading comments fails.
inline bool writeFixtureDatabase(const QString &path, bool withComments = true) {
    try {
        Fixtures::writeSmallQuestionDatabase(path, withComments);
        return true;
    } catch (const BrivaneError &error) {
        qWarning("%s", error.what());
        return false;
    }
}
