/*
 * Runs statements through QSqlQuery, prepared with positional values, or directly when there are
 * none.
 */
#include "sqlexec.h"

bool execBound(QSqlQuery &query, const QString &statement, const QVariantList &values) {
    if (!query.prepare(statement))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

bool execStatement(QSqlQuery &query, const QString &statement, const QVariantList &values) {
    if (values.isEmpty())
        return query.exec(statement);
    return execBound(query, statement, values);
}
