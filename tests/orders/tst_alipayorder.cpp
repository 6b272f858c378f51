/*
 * Checks the Alipay order string built from a payment handoff and the RSA SHA-1 signature over it,
 * using OpenSSL to make keys and verify signatures. initTestCase makes one 2048-bit RSA key pair
 * for all cases. init puts its Base64 private body into the build settings, and the public half
 * verifies what the signer returns. Other cases check that unset settings drop out of the string,
 * that a value holding a quote or ampersand yields no string, that the key reaches no file, and
 * that unusable keys yield no signature.
 */
#include "orders/AlipayOrder.h"
#include "orders/AlipayOrderSigner.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/BuildSettings.h"
#include "tests/support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace {
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Writes the key as PEM into a memory BIO: the public key alone, or the private key, encrypted
// with a fixed passphrase when a cipher is given. Returns an empty array when writing fails. The
// data pointer belongs to the BIO, so it is copied into the QByteArray before the BIO is freed.
QByteArray pemOf(EVP_PKEY *key, bool publicOnly, const EVP_CIPHER *cipher = nullptr)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    char passphrase[] = "secret";
    const int written = publicOnly ? PEM_write_bio_PUBKEY(bio.get(), key)
                                   : PEM_write_bio_PrivateKey(bio.get(), key, cipher, nullptr, 0, nullptr,
                                                              cipher ? passphrase : nullptr);
    if (written != 1)
        return {};
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, qsizetype(size));
}

// The Base64 body of a PEM text, line breaks kept, as an operator would paste it.
QString bodyOf(const QByteArray &pem)
{
    // Header and footer lines start with dashes; dropping them leaves only the Base64 lines.
    QStringList lines = QString::fromLatin1(pem).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("-----")); });
    return lines.join(QLatin1Char('\n'));
}

// What `openssl dgst -sha1 -verify` checks: an RSA SHA-1 PKCS #1 v1.5 signature.
bool verifies(EVP_PKEY *publicKey, const QByteArray &data, const QByteArray &signature)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_PKEY_CTX *keyContext = nullptr;
    // Padding is set on the key context that the init call filled in; each of the three steps must
    // return 1.
    return EVP_DigestVerifyInit(context.get(), &keyContext, EVP_sha1(), nullptr, publicKey) == 1
        && EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) == 1
        && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                            size_t(data.size()))
        == 1;
}

// Handoff values; the expected string below sends the body as a fixed prefix plus the order
// number, not the third value here.
PaymentHandoff sampleHandoff()
{
    return {QStringLiteral("201605121234"), QStringLiteral("牌馆订单"), QStringLiteral("预约牌馆金牌棋牌室"),
            QStringLiteral("37.50")};
}
} // namespace

// The Alipay order string and its RSA signature.
class TestAlipayOrder : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> env;
    // Key pair shared by all cases, made once in initTestCase.
    Key key{nullptr, &EVP_PKEY_free};
    Key publicKey{nullptr, &EVP_PKEY_free};
    // The private key's Base64 body without PEM lines, as the build setting holds it.
    QString keyBody;

private Q_SLOTS:
    void initTestCase()
    {
        // 2048 bits, so signatures are 256 bytes.
        key.reset(EVP_RSA_gen(2048));
        QVERIFY(key);
        keyBody = bodyOf(pemOf(key.get(), false));
        QVERIFY(!keyBody.isEmpty());
        const QByteArray publicPem = pemOf(key.get(), true);
        // The public key is read back from its own PEM, so verification uses a separate key with
        // no private part.
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(publicPem.constData(), int(publicPem.size())), &BIO_free);
        publicKey.reset(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
        QVERIFY(publicKey);
    }

    void init()
    {
        // Settings are set again for each case because missingValuesLeftOut resets them.
        env = std::make_unique<TestEnvironment>();
        BuildSettings::setValue(QStringLiteral("Alipay_partner"), QStringLiteral("2088101568358171"));
        BuildSettings::setValue(QStringLiteral("Alipay_seller"), QStringLiteral("pay@velmora.example"));
        BuildSettings::setValue(QStringLiteral("Alipay_privateKey"), keyBody);
    }

    void cleanup() { env.reset(); }

    void orderStringForHandoff()
    {
        // Fields come in this order, each value in double quotes, joined by &; notify_url carries
        // the fake server's host.
        const QString expected = QStringLiteral(
            "partner=\"2088101568358171\"&seller_id=\"pay@velmora.example\"&out_trade_no=\"201605121234\""
            "&subject=\"牌馆订单\"&body=\"订单号:201605121234\"&total_fee=\"37.50\""
            "&notify_url=\"http://%1/mirvo/shop/order/payZfbCorrection.ajax\"&service=\"mobile.securitypay.pay\""
            "&payment_type=\"1\"&_input_charset=\"utf-8\"&it_b_pay=\"30m\"")
                                     .arg(env->server().host());
        QCOMPARE(AlipayOrder::fromHandoff(sampleHandoff()).description(), expected);
    }

    void missingValuesLeftOut()
    {
        // With settings cleared, partner and seller_id drop out, so the string starts at
        // out_trade_no.
        BuildSettings::reset();
        env->server().useAsAppServer();
        const QString orderText = AlipayOrder::fromHandoff(sampleHandoff()).description();
        QVERIFY(orderText.startsWith(QStringLiteral("out_trade_no=\"201605121234\"&subject=")));
    }

    void valuesThatWouldEndTheirFieldAreRefused_data()
    {
        QTest::addColumn<QString>("orderNo");
        // A quote then & would end the out_trade_no value and start a total_fee field; an
        // ampersand alone would also split the field.
        QTest::newRow("double quote") << "1\"&total_fee=\"0.01";
        QTest::newRow("ampersand") << "1&total_fee=0.01";
    }

    void valuesThatWouldEndTheirFieldAreRefused()
    {
        QFETCH(QString, orderNo);
        PaymentHandoff handoff = sampleHandoff();
        handoff.orderNoValue = orderNo;
        // Refusal gives a null string, not a partly built one.
        QVERIFY(AlipayOrder::fromHandoff(handoff).description().isNull());
    }

    void signatureVerifiesWithThePublicKey_data()
    {
        QTest::addColumn<bool>("wholePem");
        QTest::newRow("Base64 body") << false;
        QTest::newRow("PEM text") << true;
    }

    void signatureVerifiesWithThePublicKey()
    {
        QFETCH(bool, wholePem);
        const QString orderText = AlipayOrder::fromHandoff(sampleHandoff()).description();
        // The same key in both forms: the bare Base64 body and the full PEM text.
        const QString privateKey = wholePem ? QString::fromLatin1(pemOf(key.get(), false)) : keyBody;
        const QString signedString = AlipayOrderSigner(privateKey).signString(orderText);
        QVERIFY(!signedString.isEmpty());
        // Escaped for the payment string: no "+", "/" or "=" left.
        QVERIFY(!signedString.contains(QRegularExpression(QStringLiteral("[+/=]"))));
        // Percent-decoding, then Base64-decoding gives the raw signature: 256 bytes for the
        // 2048-bit key.
        const QByteArray signature = QByteArray::fromBase64(QUrl::fromPercentEncoding(signedString.toLatin1()).toLatin1());
        QCOMPARE(signature.size(), 256);
        QVERIFY(verifies(publicKey.get(), orderText.toUtf8(), signature));
        // One appended space must break verification.
        QVERIFY(!verifies(publicKey.get(), orderText.toUtf8() + ' ', signature));
        // PKCS #1 v1.5 is deterministic: the same order gives the same signature.
        QCOMPARE(AlipayOrderSigner(privateKey).signString(orderText), signedString);
    }

    void keyNeverWrittenToAFile()
    {
        QVERIFY(!AlipayOrderSigner(keyBody).signString(QStringLiteral("a=\"1\"")).isEmpty());
        // The second line of the Base64 body; any file holding the key would contain it.
        const QByteArray keyLine = keyBody.section(QLatin1Char('\n'), 1, 1).toLatin1();
        QVERIFY(!QFile::exists(AppPaths::documentsPath() + QStringLiteral("/AlixPay-RSAPrivateKey")));
        // Every file under the environment's root, hidden ones and subdirectories included.
        QDirIterator files(env->root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(keyLine), qPrintable(file.fileName()));
        }
    }

    void unusableKeysGiveNoSignature_data()
    {
        QTest::addColumn<QString>("privateKey");

        // A valid key of a type other than RSA.
        Key ec(EVP_EC_gen("P-256"), &EVP_PKEY_free);
        QTest::newRow("empty") << QString();
        QTest::newRow("not Base64") << QStringLiteral("not a key");
        // Only the first half of the body.
        QTest::newRow("truncated") << keyBody.left(keyBody.size() / 2);
        QTest::newRow("EC key") << bodyOf(pemOf(ec.get(), false));
        // Private key encrypted with AES-128-CBC; the signer is given no passphrase for it.
        QTest::newRow("encrypted PEM") << QString::fromLatin1(pemOf(key.get(), false, EVP_aes_128_cbc()));
    }

    void unusableKeysGiveNoSignature()
    {
        QFETCH(QString, privateKey);
        // Each key yields a null string, not just an empty one.
        QVERIFY(AlipayOrderSigner(privateKey).signString(QStringLiteral("a=\"1\"")).isNull());
    }
};

QTEST_MAIN(TestAlipayOrder)
#include "tst_alipayorder.moc"
