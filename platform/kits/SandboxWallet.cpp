/*
 * Plays the wallet side of Alipay and WeChat payment links on a desktop, only while the
 * SandboxWallet setting is on and the app server is on this machine. open picks the wallet by
 * scheme, checks the request, and builds the two URLs that carry a success or a cancellation back.
 * confirm then shows an alert and opens one of those URLs through UrlSchemeRouter when the member
 * answers. open returns true as soon as the alert is up, before any answer.
 */
#include "platform/kits/SandboxWallet.h"

#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/kits/UrlSchemeRouter.h"
#include "platform/ui/AlertView.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {
// A field of an Alipay order string: key="value".
QString orderField(const QString &order, const QString &key)
{
    // Example: in subject="Tea"&total_fee="9.90", the key total_fee captures 9.90, and a missing
    // key gives an empty string. The key is escaped, so characters such as dots match literally.
    const QRegularExpression field(QStringLiteral("(?:^|&)%1=\"([^\"]*)\"").arg(QRegularExpression::escape(key)));
    return field.match(order).captured(1);
}

bool isScheme(const QString &text)
{
    // A letter, then letters, digits, plus, dot or hyphen: "myapp" passes, "1app" does not.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
    return scheme.match(text).hasMatch();
}
} // namespace

SandboxWallet *SandboxWallet::shared()
{
    return SharedInstance<SandboxWallet>::holder().get();
}

bool SandboxWallet::isEnabled()
{
    const QString value = BuildSettings::value(QStringLiteral("SandboxWallet")).trimmed().toLower();
    // The value is trimmed and lowercased first, so " On " counts as wanted.
    const bool wanted = value == QLatin1String("1") || value == QLatin1String("true") || value == QLatin1String("on");
    return wanted && isLocalServer(BuildSettings::appServerHost());
}

bool SandboxWallet::isLocalServer(const QString &host)
{
    // "host[:port]" as the setting holds it; "[::1]:8086" for an IPv6 address.
    const QUrl url(QStringLiteral("http://") + host.trimmed());
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

bool SandboxWallet::handles(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return isEnabled() && (scheme == QLatin1String("alipay") || scheme == QLatin1String("weixin"));
}

bool SandboxWallet::open(const QUrl &url)
{
    if (!handles(url))
        return false;
    return url.scheme().toLower() == QLatin1String("alipay") ? openAlipay(url) : openWeChat(url);
}

bool SandboxWallet::openAlipay(const QUrl &url)
{
    const QVariantMap request = UrlSchemeRouter::jsonInUrl(url);
    const QString payment = request.value(QStringLiteral("dataString")).toString();
    const QString fromScheme = request.value(QStringLiteral("fromAppUrlScheme")).toString();
    // Both fields are needed: the order to pay, and a well-formed scheme to send the answer back
    // to.
    if (payment.isEmpty() || !isScheme(fromScheme))
        return false;
    // The wallet answers with the order it paid, marked as a success.
    const QUrl paid = UrlSchemeRouter::urlWithJson(
        fromScheme, QStringLiteral("safepay"),
        {{QStringLiteral("resultStatus"), QStringLiteral("9000")},
         {QStringLiteral("memo"), QString()},
         {QStringLiteral("result"), payment + QStringLiteral("&success=\"true\"")}});
    const QUrl cancelled = UrlSchemeRouter::urlWithJson(fromScheme, QStringLiteral("safepay"),
                                                        {{QStringLiteral("resultStatus"), QStringLiteral("6001")},
                                                         {QStringLiteral("memo"), QStringLiteral("用户中途取消")},
                                                         {QStringLiteral("result"), QString()}});
    // The alert shows the order's subject and total fee as read from the order string.
    confirm(QStringLiteral("支付宝付款\n%1\n¥%2").arg(orderField(payment, QStringLiteral("subject")),
                                                     orderField(payment, QStringLiteral("total_fee"))),
            paid, cancelled);
    return true;
}

bool SandboxWallet::openWeChat(const QUrl &url)
{
    // weixin://app/<app id>/pay/?prepayId=...
    const QStringList path = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QUrlQuery query(url);
    const QString prepayId = query.queryItemValue(QStringLiteral("prepayId"), QUrl::FullyDecoded);
    if (url.host() != QLatin1String("app") || path.size() != 2 || path.at(1) != QLatin1String("pay")
        || !isScheme(path.at(0)) || prepayId.isEmpty())
        return false;
    const QString returnScheme = path.at(0);
    // Capturing by reference holds because both calls happen before the function returns.
    auto result = [&](int code) {
        QUrlQuery answer;
        answer.addQueryItem(QStringLiteral("ret"), QString::number(code));
        answer.addQueryItem(QStringLiteral("prepayId"), prepayId);
        QUrl back;
        back.setScheme(returnScheme);
        back.setHost(QStringLiteral("pay"));
        back.setPath(QStringLiteral("/"));
        back.setQuery(answer);
        return back;
    };
    confirm(QStringLiteral("微信支付\n预支付交易单 %1").arg(prepayId), result(0), result(-2));
    return true;
}

void SandboxWallet::confirm(const QString &message, const QUrl &paid, const QUrl &cancelled)
{
    auto *alert = new AlertView(QStringLiteral("沙箱钱包"), message, QStringLiteral("取消"), {QStringLiteral("确认支付")});
    alert->setHandler(this, [alert, paid, cancelled](int index) {
        // Any index other than the cancel button's, here the single confirm button, opens the paid
        // URL.
        UrlSchemeRouter::shared()->openURL(index == alert->cancelButtonIndex() ? cancelled : paid);
    });
    alert->show();
}
