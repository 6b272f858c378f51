#include "orders/AlipayOrderSigner.h"

#include <QByteArray>
#include <QUrl>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace {
struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct KeyContextFree {
    void operator()(EVP_PKEY_CTX *context) const { EVP_PKEY_CTX_free(context); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// Wipes the key text copies made here once they have been read.
struct Wiped : QByteArray {
    using QByteArray::QByteArray;
    ~Wiped()
    {
        if (!isEmpty())
            OPENSSL_cleanse(data(), size_t(size()));
    }
};

// An encrypted key would make OpenSSL ask on the terminal: refuse instead.
int noPassphrase(char *, int, int, void *)
{
    return -1;
}

Key readKey(const QString &text)
{
    Wiped pem;
    if (text.contains(QLatin1String("-----BEGIN"))) {
        pem.append(text.toUtf8());
    } else {
        Wiped body;
        for (QChar c : text) {
            if (!c.isSpace())
                body.append(char(c.toLatin1()));
        }
        pem.append("-----BEGIN PRIVATE KEY-----\n");
        for (qsizetype at = 0; at < body.size(); at += 64) {
            pem.append(body.constData() + at, qMin<qsizetype>(64, body.size() - at));
            pem.append('\n');
        }
        pem.append("-----END PRIVATE KEY-----\n");
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
    if (!bio)
        return nullptr;
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr));
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        return nullptr;
    std::unique_ptr<EVP_PKEY_CTX, KeyContextFree> check(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!check || EVP_PKEY_check(check.get()) != 1)
        return nullptr;
    return key;
}
} // namespace

AlipayOrderSigner::AlipayOrderSigner(const QString &privateKey)
    : m_privateKey(privateKey)
{
}

QString AlipayOrderSigner::signString(const QString &text) const
{
    const Key key = readKey(m_privateKey);
    if (!key)
        return {};
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> digest(EVP_MD_CTX_new());
    EVP_PKEY_CTX *keyContext = nullptr;
    if (!digest || EVP_DigestSignInit(digest.get(), &keyContext, EVP_sha1(), nullptr, key.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) != 1)
        return {};
    const QByteArray data = text.toUtf8();
    size_t length = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    if (EVP_DigestSign(digest.get(), nullptr, &length, bytes, size_t(data.size())) != 1)
        return {};
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(digest.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, bytes,
                       size_t(data.size()))
        != 1)
        return {};
    signature.truncate(qsizetype(length));
    // Base64's "+", "/" and "=" are escaped, as every reserved character would be.
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(signature.toBase64())));
}
