/*
 * Builds the payment settings a test run needs, and the fake server's answer to the unified order.
 * install writes each setting into BuildSettings, including an RSA private key made once per
 * process and a unified-order URL on the fake server's host. It then registers a signed success
 * answer for that path. unifiedOrderAnswer signs any field map and renders it as the XML the
 * merchant service returns, and successFields supplies the fields of a successful answer.
 */
#include "tests/app/PaymentFixture.h"

#include "platform/foundation/BuildSettings.h"
#include "tests/support/FakeAppServer.h"

#include <QCryptographicHash>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

const QString PaymentFixture::kAlipayPartner = QStringLiteral("2088101568358171");
const QString PaymentFixture::kWeChatAppId = QStringLiteral("wxd930ea5d5a258f4f");
const QString PaymentFixture::kWeChatApiKey = QStringLiteral("19f6360dc5bba244e3e737c414b53ef6");
const QString PaymentFixture::kPrepayId = QStringLiteral("wx201605121234prepay");
const QString PaymentFixture::kUnifiedOrderPath = QStringLiteral("pay/unifiedorder");

namespace {
// One key for the whole run: making one takes a while under the sanitizers.
QString privateKeyPem()
{
    // The lambda runs once, on the first call. Every later call returns the same PEM text, or the
    // same empty string if making or writing the key failed.
    static const QString pem = [] {
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(1024), &EVP_PKEY_free);
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        // A null key or a failed PEM write yields an empty string, so Alipay_privateKey is then
        // set to empty text.
        if (!key || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
            return QString();
        char *data = nullptr;
        // The memory BIO owns the buffer, and fromLatin1 copies it into the QString before the BIO
        // is freed at the end of the lambda.
        const long size = BIO_get_mem_data(bio.get(), &data);
        return QString::fromLatin1(data, qsizetype(size));
    }();
    return pem;
}
} // namespace

void PaymentFixture::install(FakeAppServer &server, bool sandboxWallet)
{
    const QMap<QString, QString> settings{
        {QStringLiteral("Alipay_partner"), kAlipayPartner},
        {QStringLiteral("Alipay_seller"), QStringLiteral("pay@velmora.example")},
        {QStringLiteral("Alipay_privateKey"), privateKeyPem()},
        {QStringLiteral("WX_AppId"), kWeChatAppId},
        {QStringLiteral("WX_MchId"), QStringLiteral("10000100")},
        {QStringLiteral("WX_ApiKey"), kWeChatApiKey},
        {QStringLiteral("WeChatPayUnifiedOrderURL"), QStringLiteral("http://%1/%2").arg(server.host(), kUnifiedOrderPath)},
        {QStringLiteral("SandboxWallet"), sandboxWallet ? QStringLiteral("1") : QStringLiteral("0")},
    };
    // QMap iterates in ascending key order, and each key appears once, so every setting is written
    // exactly once.
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        BuildSettings::setValue(it.key(), it.value());
    // The answer is built with the default API key, the same one written as WX_ApiKey above, so
    // the app can check its sign.
    server.reply(kUnifiedOrderPath, unifiedOrderAnswer(successFields()), 200, 0, "text/xml");
}

QByteArray PaymentFixture::unifiedOrderAnswer(QMap<QString, QString> fields, const QString &key)
{
    // The merchant service's sign: non-empty fields in key order, then the API key.
    QString text;
    // QMap walks keys in ascending order, which gives the sign its key order, and empty values are
    // left out. For example, {a=1, b=, c=3} gives "a=1&c=3&", then "key=" and the key are
    // appended.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (!it.value().isEmpty())
            text += it.key() + QLatin1Char('=') + it.value() + QLatin1Char('&');
    }
    // The sign is the upper-case hex MD5 of that text. It is inserted only after hashing, so
    // "sign" is never part of its own input, and it then takes its place among the XML elements in
    // key order.
    fields.insert(QStringLiteral("sign"), QString::fromLatin1(QCryptographicHash::hash((text + QStringLiteral("key=") + key).toUtf8(),
                                                                                       QCryptographicHash::Md5)
                                                                  .toHex()
                                                                  .toUpper()));
    // Each value is wrapped in a CDATA section, so its text goes into the XML unescaped.
    QByteArray xml = "<xml>\n";
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        xml += "<" + it.key().toUtf8() + "><![CDATA[" + it.value().toUtf8() + "]]></" + it.key().toUtf8() + ">\n";
    return xml + "</xml>";
}

// The fields of a successful answer, carrying kPrepayId and kWeChatAppId. Callers can change
// entries before passing them to unifiedOrderAnswer.
QMap<QString, QString> PaymentFixture::successFields()
{
    return {
        {QStringLiteral("return_code"), QStringLiteral("SUCCESS")},
        {QStringLiteral("return_msg"), QStringLiteral("OK")},
        {QStringLiteral("appid"), kWeChatAppId},
        {QStringLiteral("mch_id"), QStringLiteral("10000100")},
        {QStringLiteral("nonce_str"), QStringLiteral("IITRi8Iabbblz1Jc")},
        {QStringLiteral("result_code"), QStringLiteral("SUCCESS")},
        {QStringLiteral("prepay_id"), kPrepayId},
        {QStringLiteral("trade_type"), QStringLiteral("APP")},
    };
}
