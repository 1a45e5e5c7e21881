/*
 * Keeps one forward-only query per statement text and reuses it across runs: run() finds or
 * creates the entry, prepares it only when it is not prepared yet, binds values by position and
 * executes, dropping every entry once the connection's opening count changes.
 */
#include "preparedstatements.h"

#include "databaseconnection.h"

bool PreparedStatements::run(DatabaseConnection &connection, const QString &text,
                             const QVariantList &values, QSqlQuery *&query) {
    // Queries made on an earlier opening belong to a connection that has since closed, so none of
    // them may be run again.
    if (m_opening != connection.openings()) {
        m_statements.clear();
        m_opening = connection.openings();
    }
    std::shared_ptr<Statement> &kept = m_statements[text];
    if (!kept) {
        kept = std::make_shared<Statement>();
        kept->query = QSqlQuery(connection.database());
        kept->query.setForwardOnly(true);
    }
    query = &kept->query;
    // Only an unprepared statement is parsed; the assignment records whether prepare succeeded.
    if (!kept->prepared && !(kept->prepared = query->prepare(text)))
        return false;
    for (qsizetype i = 0; i < values.size(); ++i)
        query->bindValue(int(i), values[i]);
    if (query->exec())
        return true;
    // After a failed run, the next run() prepares the text afresh.
    kept->prepared = false;
    return false;
}

void PreparedStatements::clear() {
    m_statements.clear();
}
