#pragma once

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <memory>

class DatabaseConnection;

// Statements prepared once on a connection and run again with new values: a section reads the
// same four statements for every question, and parsing one cost more than running it. A
// statement is kept until clear() or until the connection is opened again.
class PreparedStatements {
public:
    // The query for `text`, prepared on the connection as it is open now (prepared again when
    // the connection was opened since), run with `values` bound in order. False leaves the
    // error in the query's lastError(), as execBound does; the statement is then prepared again
    // at its next run.
    bool run(DatabaseConnection &connection, const QString &text, const QVariantList &values,
             QSqlQuery *&query);
    void clear();

private:
    struct Statement {
        QSqlQuery query;
        bool prepared = false;
    };

    QHash<QString, std::shared_ptr<Statement>> m_statements;
    quint64 m_opening = 0;
};
