#include "platform/net/PasswordHash.h"

#include <QRandomGenerator>
#include <QStringList>

// SHA-256's own functions, deprecated in OpenSSL 3 beside EVP, are the ones whose state is a
// plain value: a round copies it instead of allocating.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstring>

namespace {
const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kIterations = 20000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
} // namespace

QByteArray PasswordHash::derive(const QString &password, const QByteArray &salt, int iterations, int bytes)
{
    if (iterations <= 0 || bytes <= 0)
        return {};
    // HMAC by hand on OpenSSL's SHA-256, its key's two padded blocks hashed once and each round
    // starting from copies of those states: OpenSSL 3's PBKDF2 allocates several contexts every
    // round and hashes the key blocks again, five times as slow here, and under AddressSanitizer
    // about thirty times, which then takes a large share of every test that signs members in.
    QByteArray key = password.toUtf8();
    if (key.size() > SHA256_CBLOCK)
        key = QByteArray(reinterpret_cast<const char *>(SHA256(reinterpret_cast<const unsigned char *>(key.constData()),
                                                               size_t(key.size()), nullptr)),
                         SHA256_DIGEST_LENGTH);
    unsigned char innerPad[SHA256_CBLOCK];
    unsigned char outerPad[SHA256_CBLOCK];
    for (int i = 0; i < SHA256_CBLOCK; ++i) {
        const unsigned char byte = i < key.size() ? static_cast<unsigned char>(key.at(i)) : 0;
        innerPad[i] = byte ^ 0x36;
        outerPad[i] = byte ^ 0x5c;
    }
    SHA256_CTX inner;
    SHA256_CTX outer;
    SHA256_Init(&inner);
    SHA256_Update(&inner, innerPad, sizeof innerPad);
    SHA256_Init(&outer);
    SHA256_Update(&outer, outerPad, sizeof outerPad);
    // One round of HMAC: `message` (and `more`) in, the code in `code`.
    const auto hmac = [&inner, &outer](const void *message, size_t length, const void *more, size_t moreLength,
                                       unsigned char *code) {
        SHA256_CTX state = inner;
        SHA256_Update(&state, message, length);
        if (moreLength)
            SHA256_Update(&state, more, moreLength);
        SHA256_Final(code, &state);
        state = outer;
        SHA256_Update(&state, code, SHA256_DIGEST_LENGTH);
        SHA256_Final(code, &state);
        OPENSSL_cleanse(&state, sizeof state);
    };
    QByteArray derived(bytes, Qt::Uninitialized);
    unsigned char round[SHA256_DIGEST_LENGTH];
    unsigned char block[SHA256_DIGEST_LENGTH];
    for (quint32 index = 1; (index - 1) * SHA256_DIGEST_LENGTH < quint32(bytes); ++index) {
        const unsigned char counter[4] = {uchar(index >> 24), uchar(index >> 16), uchar(index >> 8), uchar(index)};
        hmac(salt.constData(), size_t(salt.size()), counter, sizeof counter, round);
        std::memcpy(block, round, sizeof block);
        for (int i = 1; i < iterations; ++i) {
            hmac(round, sizeof round, nullptr, 0, round);
            for (size_t b = 0; b < sizeof block; ++b)
                block[b] ^= round[b];
        }
        const int offset = int(index - 1) * SHA256_DIGEST_LENGTH;
        std::memcpy(derived.data() + offset, block, size_t(qMin(bytes - offset, SHA256_DIGEST_LENGTH)));
    }
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    OPENSSL_cleanse(innerPad, sizeof innerPad);
    OPENSSL_cleanse(outerPad, sizeof outerPad);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(round, sizeof round);
    OPENSSL_cleanse(block, sizeof block);
    return derived;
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
