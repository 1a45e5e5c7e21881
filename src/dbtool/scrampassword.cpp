#include "scrampassword.h"

#include "errors.h"

#include <QLibrary>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

namespace {

// Resolved from the libpq Qt's PostgreSQL driver has already loaded, as the viewer does.
struct Libpq {
    decltype(&PQencryptPasswordConn) encryptPasswordConn = nullptr;
    decltype(&PQfreemem) freemem = nullptr;
    decltype(&PQerrorMessage) errorMessage = nullptr;
    QString loadError;
};

const Libpq &libpq() {
    static const Libpq functions = [] {
        Libpq f;
        QLibrary library(QStringLiteral("pq"), 5);
        if (library.load()) {
            f.encryptPasswordConn = reinterpret_cast<decltype(&PQencryptPasswordConn)>(
                library.resolve("PQencryptPasswordConn"));
            f.freemem = reinterpret_cast<decltype(&PQfreemem)>(library.resolve("PQfreemem"));
            f.errorMessage =
                reinterpret_cast<decltype(&PQerrorMessage)>(library.resolve("PQerrorMessage"));
        }
        if (!f.encryptPasswordConn || !f.freemem || !f.errorMessage)
            f.loadError = QStringLiteral("libpq, PostgreSQL's client library (Debian package "
                                         "libpq5), cannot be loaded: %1")
                              .arg(library.errorString());
        return f;
    }();
    return functions;
}

PGconn *connectionOf(const QSqlDatabase &db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid())
        return nullptr;
    // Qt's driver names the type after the struct behind libpq's typedef.
    const QByteArrayView type(handle.typeName());
    if (type != "PGconn*" && type != "pg_conn*")
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

} // namespace

QString scramPasswordVerifier(const QSqlDatabase &db, const QString &password,
                              const QString &role) {
    const Libpq &f = libpq();
    if (!f.loadError.isEmpty())
        throw DatabaseError(f.loadError);
    PGconn *connection = connectionOf(db);
    if (!connection)
        throw DatabaseError(QStringLiteral("The password verifier needs an open PostgreSQL "
                                           "connection."));
    // Named, the algorithm is applied on the client; without it libpq would ask the server's
    // password_encryption, which may still say md5.
    char *verifier = f.encryptPasswordConn(connection, password.toUtf8().constData(),
                                           role.toUtf8().constData(), "scram-sha-256");
    if (!verifier)
        throw DatabaseError(QStringLiteral("The password verifier could not be made: %1")
                                .arg(QString::fromUtf8(f.errorMessage(connection)).trimmed()));
    const QString result = QString::fromLatin1(verifier);
    f.freemem(verifier);
    return result;
}
