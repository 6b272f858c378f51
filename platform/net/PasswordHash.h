#pragma once

#include <QByteArray>
#include <QString>

// Salted, slow hashes of passwords, for records that must let a screen check a password
// again without keeping it: "pbkdf2-sha256$<iterations>$<salt>$<hash>" (Base64 parts).
// Every record carries its rounds: one made with fewer or more still matches.
class PasswordHash {
public:
    // The rounds new records get: the setting "PasswordRounds", else DefaultRounds.
    static constexpr int DefaultRounds = 20000;
    static int rounds();

    static QString make(const QString &password);
    static bool matches(const QString &stored, const QString &password);
    static bool isHash(const QString &stored);
    // PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes: `bytes` long, over `iterations` rounds;
    // empty when either is not positive. Safe from any thread.
    static QByteArray derive(const QString &password, const QByteArray &salt, int iterations, int bytes);
    // Whether `a` and `b` are the same bytes, in a time that does not depend on where they differ.
    static bool sameBytes(const QByteArray &a, const QByteArray &b);
    // Overwrites `secret` (a password's bytes, a derived key) before it is freed.
    static void wipe(QByteArray &secret);
};
