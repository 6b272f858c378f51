#pragma once

#include <QByteArray>
#include <QString>

// Salted, slow hashes of passwords, for records that must let a screen check a password
// again without keeping it: "pbkdf2-sha256$<iterations>$<salt>$<hash>" (Base64 parts).
class PasswordHash {
public:
    static QString make(const QString &password);
    static bool matches(const QString &stored, const QString &password);
    static bool isHash(const QString &stored);
    // PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes: `bytes` long, over `iterations` rounds.
    static QByteArray derive(const QString &password, const QByteArray &salt, int iterations, int bytes);
};
