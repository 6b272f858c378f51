#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The social-sharing kit: its keys and the targets (QQ, Qzone, WeChat friends and timeline,
// SMS) it offers.
class ShareKit : public QObject {
    Q_OBJECT
public:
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

private:
    QString m_appKey;
    QString m_qqAppId;
    QString m_qqAppKey;
    QString m_weChatAppId;
    QString m_weChatAppSecret;
    QString m_url;
    QStringList m_hidden;
};
