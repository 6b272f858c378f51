#include "platform/kits/ShareKit.h"

#include "platform/foundation/SharedInstance.h"

namespace {
SharedInstance<ShareKit> &holder()
{
    static SharedInstance<ShareKit> instance;
    return instance;
}
} // namespace

ShareKit *ShareKit::shared()
{
    return holder().get();
}

void ShareKit::setAppKey(const QString &appKey)
{
    m_appKey = appKey;
}

void ShareKit::setQQ(const QString &appId, const QString &appKey, const QString &url)
{
    m_qqAppId = appId;
    m_qqAppKey = appKey;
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
        if (!isInstalled(platform) && !m_hidden.contains(platform))
            m_hidden.append(platform);
    }
}
