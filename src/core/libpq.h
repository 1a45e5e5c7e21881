#pragma once

#include <QString>

#include <libpq-fe.h>

// The libpq functions Brivane calls itself, resolved from the library at run time: linked in,
// libpq would bring OpenSSL, Kerberos and LDAP into every start of the viewer (a third more
// libraries and several milliseconds), while Qt's driver loads it only when a PostgreSQL
// database is opened. Needs libpq's header (PostgreSQL_INCLUDE_DIRS) where it is included.
struct Libpq {
    decltype(&PQconninfoParse) conninfoParse = nullptr;
    decltype(&PQconninfoFree) conninfoFree = nullptr;
    decltype(&PQencryptPasswordConn) encryptPasswordConn = nullptr;
    decltype(&PQerrorMessage) errorMessage = nullptr;
    decltype(&PQfreemem) freemem = nullptr;
    QString loadError; // empty when every function was found

    // Loaded when first asked for, once.
    static const Libpq &functions();
};
