/*
 * Sets the sharing kit's title and text for four social targets, then shows the kit's icon sheet
 * over `over` with five targets: SMS plus those four. The kit's response becomes a success or
 * failure notice.
 */
#include "core/ShareSheet.h"

#include "core/NoticeHUD.h"
#include "platform/foundation/Format.h"
#include "platform/kits/ShareKit.h"
#include "platform/ui/ViewController.h"

#include <QDebug>

void ShareSheet::present(ViewController *over, AppKey appKey)
{
    ShareKit *kit = ShareKit::shared();
    // The kit keeps these for every later share, from any screen.
    for (const QString &platform : {QStringLiteral("qq"), QStringLiteral("qzone"), QStringLiteral("wxsession"),
                                   QStringLiteral("wxtimeline")})
        kit->setShareContent(platform, QStringLiteral("Velmora"), QStringLiteral("Velmora-这是Velmora"));
    ShareRequest request;
    // The app key is given only for AppKey::Service; AppKey::None sends an empty string.
    request.appKey = appKey == AppKey::Service ? kit->appKey() : QString();
    request.shareImage = QStringLiteral("60x2");
    request.snsNames = {QStringLiteral("sms"), QStringLiteral("qq"), QStringLiteral("qzone"), QStringLiteral("wxsession"),
                        QStringLiteral("wxtimeline")};
    // The callback captures nothing, so it does not touch the presenting screen. Any response code
    // other than Success shows the failure notice.
    kit->presentSnsIconSheetView(over, request, over, [](const ShareResponse &response) {
        if (response.responseCode == ShareResponse::Success) {
            qDebug().noquote() << Format::string(QStringLiteral("share to sns name is %@"), response.platformName);
            NoticeHUD::showSuccess(QStringLiteral("分享成功"));
        } else {
            NoticeHUD::showError(QStringLiteral("分享失败"));
        }
    });
}
