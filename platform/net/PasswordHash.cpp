#include "platform/net/PasswordHash.h"

#include "platform/foundation/BuildSettings.h"

#include <QRandomGenerator>
#include <QStringList>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <memory>

namespace {
const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

struct KdfFree {
    void operator()(EVP_KDF *kdf) const { EVP_KDF_free(kdf); }
};
struct KdfContextFree {
    void operator()(EVP_KDF_CTX *context) const { EVP_KDF_CTX_free(context); }
};

// Fetched once (a function-local static starts once whatever the threads): each fetch would
// look the algorithm up in OpenSSL's shared store under its lock.
EVP_KDF *pbkdf2()
{
    static const std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_PBKDF2, nullptr));
    return kdf.get();
}
} // namespace

int PasswordHash::rounds()
{
    bool ok = false;
    const int setting = BuildSettings::value(QStringLiteral("PasswordRounds")).toInt(&ok);
    return ok && setting > 0 ? setting : DefaultRounds;
}

void PasswordHash::wipe(QByteArray &secret)
{
    // Only a copy of its own is overwritten: another holder's bytes stay as they are.
    if (!secret.isEmpty() && !secret.isDetached())
        secret = QByteArray();
    if (!secret.isEmpty())
        OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    secret = QByteArray();
}

QByteArray PasswordHash::derive(const QString &password, const QByteArray &salt, int iterations, int bytes)
{
    EVP_KDF *kdf = pbkdf2();
    if (iterations <= 0 || bytes <= 0 || !kdf)
        return {};
    // A context per derivation: it holds a copy of the password, wiped when it is freed.
    const std::unique_ptr<EVP_KDF_CTX, KdfContextFree> context(EVP_KDF_CTX_new(kdf));
    if (!context)
        return {};
    QByteArray secret = password.toUtf8();
    // The published vectors and stored records have salts, keys and rounds below SP 800-132's
    // floors, which OpenSSL enforces unless asked for plain PKCS #5.
    int pkcs5 = 1;
    uint64_t rounds = uint64_t(iterations);
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, secret.data(), size_t(secret.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char *>(salt.constData()),
                                          size_t(salt.size())),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &rounds),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    QByteArray key(bytes, Qt::Uninitialized);
    const bool derived =
        EVP_KDF_derive(context.get(), reinterpret_cast<unsigned char *>(key.data()), size_t(bytes), params) == 1;
    wipe(secret);
    if (!derived)
        wipe(key);
    return key;
}

bool PasswordHash::sameBytes(const QByteArray &a, const QByteArray &b)
{
    // OpenSSL's compare takes the same time whichever byte differs.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QString PasswordHash::make(const QString &password)
{
    const int iterations = rounds();
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    QByteArray key = derive(password, salt, iterations, kHashBytes);
    const QString record = QStringList{kScheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                                       QString::fromLatin1(key.toBase64())}
                               .join(QLatin1Char('$'));
    wipe(key);
    return record;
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
    QByteArray actual = derive(password, QByteArray::fromBase64(parts.at(2).toLatin1()), iterations, kHashBytes);
    const bool same = !actual.isEmpty() && sameBytes(QByteArray::fromBase64(parts.at(3).toLatin1()), actual);
    wipe(actual);
    return same;
}
