#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class FakeAppServer;

// The payment settings of a test run: sample merchant ids, an Alipay RSA key made for the run,
// the sandbox wallet on, and WeChat Pay's unified order answered by the fake app server with
// answers signed as the merchant service signs them.
class PaymentFixture {
public:
    static const QString kAlipayPartner;
    static const QString kWeChatAppId;
    static const QString kWeChatApiKey;
    static const QString kPrepayId;
    // Where the fake app server answers the unified order.
    static const QString kUnifiedOrderPath;

    // Sets the payment settings (the wallet only when `sandboxWallet`) and points the
    // unified order at `server`, which answers it with a paid prepay order.
    static void install(FakeAppServer &server, bool sandboxWallet = true);

    // The unified-order answer made of `fields`, signed with `key`.
    static QByteArray unifiedOrderAnswer(QMap<QString, QString> fields, const QString &key = kWeChatApiKey);
    static QMap<QString, QString> successFields();
};
