#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class ViewController;

// What one share hands the kit's sheet.
struct ShareRequest {
    QString appKey;
    QString shareText;
    // An image of the app, by name.
    QString shareImage;
    // The targets ("sms", "qq", "qzone", "wxsession", "wxtimeline") in sheet order.
    QStringList snsNames;
};

// How a share ended: the kit's response code and the target the member chose.
struct ShareResponse {
    enum Code { Success = 200, Failed = 500, NotInstalled = 501 };
    int responseCode = Failed;
    QString platformName;
};

// The social-sharing kit: its keys, the targets (QQ, Qzone, WeChat friends and timeline,
// SMS) it offers, what it sends to each, and its share sheet.
class ShareKit : public QObject {
    Q_OBJECT
public:
    using ResultHandler = std::function<void(const ShareResponse &response)>;
    // Shows the sheet over `controller` and shares; `done` gets the result of a share.
    using SheetPresenter = std::function<void(ViewController *controller, const ShareRequest &request, ResultHandler done)>;

    ShareKit();

    static ShareKit *shared();

    void setAppKey(const QString &appKey);
    void setQQ(const QString &appId, const QString &appKey, const QString &url);  // setQQWithAppId:appKey:url:
    void setWeChat(const QString &appId, const QString &appSecret, const QString &url);  // setWXAppId:appSecret:url:
    // Targets whose phone app is missing are left out of the share sheet; a desktop has none of them.
    void hideNotInstalledPlatforms(const QStringList &platforms);

    QString appKey() const { return m_appKey; }
    QString qqAppId() const { return m_qqAppId; }
    QString weChatAppId() const { return m_weChatAppId; }
    QString url() const { return m_url; }
    QStringList hiddenPlatforms() const { return m_hidden; }
    bool isInstalled(const QString &platform) const;

    // The title and text sent to one target; they stay for later shares.
    void setShareContent(const QString &platform, const QString &title, const QString &text);
    QString shareTitle(const QString &platform) const { return m_titles.value(platform); }
    QString shareText(const QString &platform) const { return m_texts.value(platform); }
    // The name the sheet shows for a target ("qq" -> "QQ").
    static QString platformTitle(const QString &platform);

    // presentSnsIconSheetView:appKey:shareText:shareImage:shareToSnsNames:delegate: the sheet
    // offers the request's targets less the hidden ones; `done` runs once with the result of a
    // share, while `context` lives. A sheet closed without a choice shares nothing and reports
    // nothing.
    void presentSnsIconSheetView(ViewController *controller, const ShareRequest &request, QObject *context,
                                 ResultHandler done);
    // The default presenter is the in-app sheet: a desktop has none of the target apps, so a
    // chosen app target ends with NotInstalled; "sms" goes to the SMS composer (MessageComposer)
    // with the share text, and ends with Success once a messaging app took it, Failed otherwise.
    // Tests install a recording fake; an empty one brings the in-app sheet back.
    void setSheetPresenter(SheetPresenter presenter);

    // A target's return URL (host "platformId=wechat" under the WeChat app id's scheme,
    // "response_from_qq" under "tencent" and the QQ app id): true when it is the return of a
    // configured target. Nothing leaves a desktop to share, so there is no share to complete.
    bool handleOpenURL(const QUrl &url);

private:
    void presentInAppSheet(ViewController *controller, const ShareRequest &request, ResultHandler done);

    QString m_appKey;
    QString m_qqAppId;
    QString m_qqAppKey;
    QString m_weChatAppId;
    QString m_weChatAppSecret;
    QString m_url;
    QStringList m_hidden;
    QHash<QString, QString> m_titles;
    QHash<QString, QString> m_texts;
    SheetPresenter m_presenter;
};
