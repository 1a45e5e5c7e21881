#pragma once

#include <QByteArray>
#include <QString>

// The SCRAM-SHA-256 verifier PostgreSQL stores for a password
// ("SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>", RFC 5802/7677). Handing the
// server this instead of the password keeps the password out of statements and server logs.
// The password must be printable ASCII, for which the server's SASLprep changes nothing.
QString scramSha256Verifier(const QByteArray &password, const QByteArray &salt,
                            int iterations = 4096);

// A fresh random 16-byte salt.
QByteArray randomScramSalt();
