/*
 * Holds the analytics settings in memory: start overwrites the key, report policy and channel and
 * marks the service started.
 */
#include "platform/kits/Analytics.h"

#include "platform/foundation/SharedInstance.h"

Analytics *Analytics::shared()
{
    return SharedInstance<Analytics>::holder().get();
}

void Analytics::start(const QString &appKey, int reportPolicy, const QString &channelId)
{
    m_appKey = appKey;
    m_reportPolicy = reportPolicy;
    m_channelId = channelId;
    m_started = true;
}

void Analytics::setLogEnabled(bool enabled)
{
    m_logEnabled = enabled;
}
