/*
 * Computes PostgreSQL's SCRAM-SHA-256 verifier on the client. The password is stretched with
 * PBKDF2 over the salt, and the result is turned into client and server keys by HMAC. The stored
 * key is the SHA-256 of the client key. randomScramSalt supplies a salt that callers pass in.
 */
#include "scramverifier.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace {

QByteArray hmac(const QByteArray &key, const QByteArray &message) {
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// PBKDF2-HMAC-SHA-256 for one 32-byte block, which is all SCRAM-SHA-256 needs.
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations) {
    // The block index 1 is appended to the salt as four big-endian bytes. Each later round
    // re-hashes the previous u and XORs it into the running result.
    QByteArray u = hmac(password, salt + QByteArray::fromHex("00000001"));
    QByteArray result = u;
    for (int i = 1; i < iterations; ++i) {
        u = hmac(password, u);
        for (int b = 0; b < result.size(); ++b)
            result[b] = char(result[b] ^ u[b]);
    }
    return result;
}

} // namespace

QString scramSha256Verifier(const QByteArray &password, const QByteArray &salt, int iterations) {
    const QByteArray salted = pbkdf2Sha256(password, salt, iterations);
    const QByteArray clientKey = hmac(salted, "Client Key");
    const QByteArray storedKey = QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256);
    const QByteArray serverKey = hmac(salted, "Server Key");
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(storedKey.toBase64()),
             QString::fromLatin1(serverKey.toBase64()));
}

QByteArray randomScramSalt() {
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return salt;
}
