/*
 * Sends a payment request to the wallet through UrlSchemeRouter and keeps one waiting callback,
 * bound to a context object. A safepay return URL, or a failure to open the wallet, answers it.
 * Each answer is taken once, because the callback is moved out before it runs.
 */
#include "platform/kits/AlipayKit.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/kits/UrlSchemeRouter.h"

AlipayKit *AlipayKit::shared()
{
    return SharedInstance<AlipayKit>::holder().get();
}

void AlipayKit::payOrder(const QString &orderString, const QString &fromScheme, QObject *context, Callback callback)
{
    UrlSchemeRouter *router = UrlSchemeRouter::shared();
    router->addScheme(fromScheme);
    // A second payOrder before an answer replaces the stored context and callback, so the earlier
    // caller gets no answer.
    m_waiting = true;
    m_context = context;
    m_callback = std::move(callback);
    const QUrl request = UrlSchemeRouter::urlWithJson(QStringLiteral("alipay"), QStringLiteral("alipayclient"),
                                                      {{QStringLiteral("requestType"), QStringLiteral("SafePay")},
                                                       {QStringLiteral("fromAppUrlScheme"), fromScheme},
                                                       {QStringLiteral("dataString"), orderString}});
    if (router->openURL(request))
        return;
    // No wallet to open: the payment fails at once, after the current event as any answer.
    m_waiting = false;
    // Queued so the callback runs after payOrder returns, as a wallet answer would; the context is
    // checked again at that time.
    QMetaObject::invokeMethod(
        this,
        [context = QPointer<QObject>(context), callback = std::exchange(m_callback, {})] {
            if (context && callback)
                callback({{QStringLiteral("resultStatus"), QStringLiteral("4000")},
                          {QStringLiteral("memo"), QStringLiteral("未安装支付宝钱包")},
                          {QStringLiteral("result"), QString()}});
        },
        Qt::QueuedConnection);
}

QVariantMap AlipayKit::resultOf(const QUrl &url)
{
    const QVariantMap json = UrlSchemeRouter::jsonInUrl(url);
    QVariantMap result;
    // Missing keys become empty strings, so all three keys are always present.
    for (const QString &key : {QStringLiteral("resultStatus"), QStringLiteral("result"), QStringLiteral("memo")})
        result.insert(key, json.value(key).toString());
    return result;
}

void AlipayKit::processOrderWithPaymentResult(const QUrl &resultUrl, Callback standbyCallback)
{
    const QVariantMap result = resultOf(resultUrl);
    // Only the payment started here takes an answer, and only once.
    if (m_waiting && m_context && m_callback) {
        m_waiting = false;
        m_context = nullptr;
        std::exchange(m_callback, {})(result);
        return;
    }
    if (standbyCallback)
        standbyCallback(result);
}

void AlipayKit::processAuthResult(const QUrl &resultUrl, Callback standbyCallback)
{
    if (standbyCallback)
        standbyCallback(UrlSchemeRouter::jsonInUrl(resultUrl));
}
