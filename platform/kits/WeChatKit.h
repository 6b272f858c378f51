#pragma once

#include "platform/kits/WeChatPayRequest.h"
#include "platform/kits/WeChatResponseDelegate.h"

#include <QObject>
#include <QString>
#include <QUrl>

// The WeChat kit: the app registers its app id, hands a signed pay request to the WeChat app,
// and the result code comes back through the app's scheme, the app id itself
// ("wx..."), with the host "pay".
class WeChatKit : public QObject {
    Q_OBJECT
public:
    static WeChatKit *shared();

    bool registerApp(const QString &appId);
    QString appId() const { return m_appId; }
    bool isWXAppInstalled() const;

    // Opens the WeChat app with the request; false when there is none to open (not installed)
    // or no app id is registered.
    bool sendReq(const WeChatPayRequest &request);
    // A return URL of the registered app: the pay response for the request sent last goes to
    // `delegate`, once, naming that request. False for any other URL.
    bool handleOpenURL(const QUrl &url, WeChatResponseDelegate *delegate);  // handleOpenURL:delegate:

private:
    QString m_appId;
    // The prepay id of the request waiting for its response.
    QString m_waitingPrepayId;
};
