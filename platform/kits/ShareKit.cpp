/*
 * Keeps the share configuration and shows the share sheet through a replaceable presenter, by
 * default the in-app ActionSheet. presentSnsIconSheetView drops hidden targets from a copy of the
 * request and guards the caller's handler with its context. The in-app sheet maps a chosen target
 * to a ShareResponse: sms goes through MessageComposer, and every other target ends with
 * NotInstalled. handleOpenURL recognises only the return URLs of configured QQ and WeChat ids.
 */
#include "platform/kits/ShareKit.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/kits/MessageComposer.h"
#include "platform/kits/UrlSchemeRouter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

ShareKit::ShareKit()
{
    // An empty presenter installs the in-app sheet, so m_presenter is never empty after
    // construction.
    setSheetPresenter({});
}

ShareKit *ShareKit::shared()
{
    return SharedInstance<ShareKit>::holder().get();
}

void ShareKit::setAppKey(const QString &appKey)
{
    m_appKey = appKey;
}

void ShareKit::setQQ(const QString &appId, const QString &appKey, const QString &url)
{
    m_qqAppId = appId;
    m_qqAppKey = appKey;
    // setQQ and setWeChat share m_url, so the URL from whichever is called later is the one kept.
    m_url = url;
}

void ShareKit::setWeChat(const QString &appId, const QString &appSecret, const QString &url)
{
    m_weChatAppId = appId;
    m_weChatAppSecret = appSecret;
    m_url = url;
}

bool ShareKit::isInstalled(const QString &) const
{
    return false;
}

void ShareKit::hideNotInstalledPlatforms(const QStringList &platforms)
{
    for (const QString &platform : platforms) {
        // isInstalled is always false, so every listed platform is hidden, each only once.
        if (!isInstalled(platform) && !m_hidden.contains(platform))
            m_hidden.append(platform);
    }
}

void ShareKit::setShareContent(const QString &platform, const QString &title, const QString &text)
{
    m_titles.insert(platform, title);
    m_texts.insert(platform, text);
}

QString ShareKit::platformTitle(const QString &platform)
{
    static const QHash<QString, QString> titles = {
        {QStringLiteral("sms"), QStringLiteral("短信")},        {QStringLiteral("qq"), QStringLiteral("QQ")},
        {QStringLiteral("qzone"), QStringLiteral("QQ空间")},    {QStringLiteral("wxsession"), QStringLiteral("微信好友")},
        {QStringLiteral("wxtimeline"), QStringLiteral("微信朋友圈")},
    };
    // An unknown target is shown under its own name.
    return titles.value(platform, platform);
}

void ShareKit::presentSnsIconSheetView(ViewController *controller, const ShareRequest &request, QObject *context,
                                       ResultHandler done)
{
    ShareRequest shown = request;
    // Filters a copy, so the caller's request keeps its full list.
    shown.snsNames.removeIf([this](const QString &platform) { return m_hidden.contains(platform); });
    QPointer<QObject> guard(context);
    m_presenter(controller, shown, [guard, done = std::move(done)](const ShareResponse &response) {
        if (guard && done)
            done(response);
    });
}

void ShareKit::setSheetPresenter(SheetPresenter presenter)
{
    if (!presenter) {
        presenter = [this](ViewController *controller, const ShareRequest &request, ResultHandler done) {
            presentInAppSheet(controller, request, std::move(done));
        };
    }
    m_presenter = std::move(presenter);
}

void ShareKit::presentInAppSheet(ViewController *controller, const ShareRequest &request, ResultHandler done)
{
    QStringList titles;
    for (const QString &platform : request.snsNames)
        titles.append(platformTitle(platform));
    auto *sheet = new ActionSheet(QStringLiteral("分享到"), QStringLiteral("取消"), QString(), titles);
    sheet->setObjectName(QStringLiteral("ShareSheet"));
    const QStringList targets = request.snsNames;
    // The handler runs after this call returns, so it keeps its own copies of the targets and
    // text.
    const QString text = request.shareText;
    QPointer<ViewController> screen(controller);
    // The cancel button comes after the targets: it shares nothing. Text messages go to the SMS
    // composer (on a desktop, to whatever takes "sms:" links); the other targets' apps are none
    // of a desktop's.
    sheet->setHandler(this, [this, targets, text, screen, done = std::move(done)](int index) {
        // The cancel button's index, which comes past the last target, and any negative index
        // report nothing, so done is not called.
        if (index < 0 || index >= targets.size())
            return;
        const QString target = targets.at(index);
        if (target != QLatin1String("sms")) {
            done(ShareResponse{ShareResponse::NotInstalled, target});
            return;
        }
        // The message carries no recipients, only the share text, and the screen pointer is null
        // if the controller has gone. ShareKit itself is the context, so the answer arrives while
        // the kit lives.
        MessageComposer::shared()->present(screen, {{}, text, QString()}, this, [done, target](int result) {
            // Only Sent maps to Success; Cancelled, Failed and Unavailable all become Failed.
            done(ShareResponse{result == MessageComposer::Sent ? int(ShareResponse::Success) : int(ShareResponse::Failed), target});
        });
    });
    sheet->showInView(controller ? controller->view() : nullptr);
}

bool ShareKit::handleOpenURL(const QUrl &url)
{
    // Example: with QQ app id 123, a URL with scheme tencent123 in any case and host
    // response_from_qq returns true; with an empty id, every such URL returns false.
    const QString host = UrlSchemeRouter::hostOf(url);
    const QString scheme = url.scheme().toLower();
    if (host == QLatin1String("platformid=wechat"))
        return !m_weChatAppId.isEmpty() && scheme == m_weChatAppId.toLower();
    if (host == QLatin1String("response_from_qq"))
        return !m_qqAppId.isEmpty() && scheme == QStringLiteral("tencent") + m_qqAppId.toLower();
    return false;
}
