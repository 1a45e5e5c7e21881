#pragma once

#include <QSqlDatabase>
#include <QString>

// The SCRAM-SHA-256 verifier PostgreSQL stores for a password, made by libpq on the client from
// the open connection (the connection's libpq gives the iteration count and a random salt).
// Handing the server this instead of the password keeps the password out of statements and
// server logs. Raises DatabaseError when libpq cannot make it.
QString scramPasswordVerifier(const QSqlDatabase &db, const QString &password, const QString &role);
