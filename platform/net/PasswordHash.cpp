#include "platform/net/PasswordHash.h"

#include <QRandomGenerator>
#include <QStringList>

#include <openssl/evp.h>

namespace {
const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kIterations = 20000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
} // namespace

QByteArray PasswordHash::derive(const QString &password, const QByteArray &salt, int iterations, int bytes)
{
    // OpenSSL's, not QPasswordDigestor's: the same bytes, but Qt's allocates on every round and
    // takes many times as long for the rounds a slow hash needs.
    const QByteArray secret = password.toUtf8();
    QByteArray key(bytes, Qt::Uninitialized);
    if (iterations <= 0 || bytes <= 0
        || PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                             reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                             EVP_sha256(), bytes, reinterpret_cast<unsigned char *>(key.data()))
            != 1)
        return {};
    return key;
}

QString PasswordHash::make(const QString &password)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return QStringList{kScheme, QString::number(kIterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(derive(password, salt, kIterations, kHashBytes).toBase64())}
        .join(QLatin1Char('$'));
}

bool PasswordHash::isHash(const QString &stored)
{
    return stored.startsWith(kScheme + QLatin1Char('$')) && stored.count(QLatin1Char('$')) == 3;
}

bool PasswordHash::matches(const QString &stored, const QString &password)
{
    if (!isHash(stored))
        return false;
    const QStringList parts = stored.split(QLatin1Char('$'));
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    if (!ok || iterations <= 0)
        return false;
    const QByteArray expected = QByteArray::fromBase64(parts.at(3).toLatin1());
    const QByteArray actual = derive(password, QByteArray::fromBase64(parts.at(2).toLatin1()), iterations, kHashBytes);
    // Compare in constant time.
    if (expected.size() != actual.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < actual.size(); ++i)
        diff |= static_cast<unsigned char>(expected.at(i) ^ actual.at(i));
    return diff == 0;
}
