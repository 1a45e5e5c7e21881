#include "scrampassword.h"

#include "errors.h"
#include "libpq.h"

#include <QSqlDriver>
#include <QVariant>

namespace {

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
    const Libpq &f = Libpq::functions();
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
