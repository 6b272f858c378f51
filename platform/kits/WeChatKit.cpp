#include "platform/kits/WeChatKit.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/kits/UrlSchemeRouter.h"

#include <QUrlQuery>

#include <utility>

WeChatKit *WeChatKit::shared()
{
    return SharedInstance<WeChatKit>::holder().get();
}

bool WeChatKit::registerApp(const QString &appId)
{
    if (appId.isEmpty())
        return false;
    m_appId = appId;
    // WeChat returns to the scheme named by the app id itself ("wx...").
    UrlSchemeRouter::shared()->addScheme(appId);
    return true;
}

bool WeChatKit::isWXAppInstalled() const
{
    // This is true only when weixin is an added scheme or SandboxWallet::handles() accepts the
    // URL.
    return UrlSchemeRouter::shared()->canOpenURL(QUrl(QStringLiteral("weixin://")));
}

bool WeChatKit::sendReq(const WeChatPayRequest &request)
{
    if (m_appId.isEmpty() || request.prepayId.isEmpty())
        return false;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("partnerId"), request.partnerId);
    query.addQueryItem(QStringLiteral("prepayId"), request.prepayId);
    query.addQueryItem(QStringLiteral("nonceStr"), request.nonceStr);
    query.addQueryItem(QStringLiteral("timeStamp"), QString::number(request.timeStamp));
    query.addQueryItem(QStringLiteral("package"), request.package);
    query.addQueryItem(QStringLiteral("sign"), request.sign);
    QUrl url;
    url.setScheme(QStringLiteral("weixin"));
    url.setHost(QStringLiteral("app"));
    url.setPath(QStringLiteral("/%1/pay/").arg(m_appId));
    url.setQuery(query);
    // The id is set before openURL(), so the request already waits for whatever that call starts;
    // it is cleared again if nothing opened the URL.
    m_waitingPrepayId = request.prepayId;
    if (UrlSchemeRouter::shared()->openURL(url))
        return true;
    m_waitingPrepayId.clear();
    return false;
}

bool WeChatKit::handleOpenURL(const QUrl &url, WeChatResponseDelegate *delegate)
{
    if (m_appId.isEmpty() || url.scheme().compare(m_appId, Qt::CaseInsensitive) != 0
        || url.host() != QLatin1String("pay"))
        return false;
    const QUrlQuery query(url);
    bool ok = false;
    // A missing or non-numeric ret fails toInt(), and the URL is refused without clearing the
    // wait.
    const int code = query.queryItemValue(QStringLiteral("ret")).toInt(&ok);
    // Only the request sent from here gets a response, and only one.
    if (!ok || m_waitingPrepayId.isEmpty()
        || query.queryItemValue(QStringLiteral("prepayId"), QUrl::FullyDecoded) != m_waitingPrepayId)
        return false;
    // The wait is cleared before the delegate runs, and also when delegate is null, so a second
    // return for the same request is refused.
    const QString answered = std::exchange(m_waitingPrepayId, QString());
    if (delegate)
        delegate->onResp({WeChatResponse::Type::Pay, code, query.queryItemValue(QStringLiteral("errStr"), QUrl::FullyDecoded),
                          answered});
    return true;
}
