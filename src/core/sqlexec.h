#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// The one way statements with values reach a database: prepared, the values bound in order.
// Both functions return false and leave the error in query.lastError(), so that the caller
// decides what a failure means (a reader may open a lost connection again and retry).

// Prepares statement on query, binds values in order and executes it.
bool execBound(QSqlQuery &query, const QString &statement, const QVariantList &values);

// As execBound, except that a statement without values runs unprepared: PostgreSQL cannot
// prepare SET or CREATE DATABASE.
bool execStatement(QSqlQuery &query, const QString &statement, const QVariantList &values = {});
