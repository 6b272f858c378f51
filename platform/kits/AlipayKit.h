#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

// The Alipay kit: a signed payment string goes to the wallet app, and the wallet's answer
// comes back through the app's URL scheme with the host "safepay" as a result dictionary
// ("resultStatus", "result", "memo").
class AlipayKit : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const QVariantMap &resultDic)>;

    static AlipayKit *shared();  // defaultService

    // Starts paying `orderString` in the wallet, which returns through `fromScheme`; the
    // result goes to `callback` while `context` lives. Without a wallet the result is
    // "4000" at once.
    void payOrder(const QString &orderString, const QString &fromScheme, QObject *context, Callback callback);  // payOrder:fromScheme:callback:
    // A return URL with the host "safepay": its result goes to the payment waiting for it, or
    // to `standbyCallback` when none waits (a later or unrequested answer).
    void processOrderWithPaymentResult(const QUrl &resultUrl, Callback standbyCallback);  // ...:standbyCallback:
    // A return URL with the host "platformapi": the app requests no authorisation, so the
    // result always goes to `standbyCallback`.
    void processAuthResult(const QUrl &resultUrl, Callback standbyCallback);  // processAuth_V2Result:standbyCallback:

private:
    static QVariantMap resultOf(const QUrl &url);

    bool m_waiting = false;
    QPointer<QObject> m_context;
    Callback m_callback;
};
