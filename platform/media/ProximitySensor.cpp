#include "platform/media/ProximitySensor.h"

#include "platform/foundation/SharedInstance.h"

ProximitySensor *ProximitySensor::shared()
{
    return SharedInstance<ProximitySensor>::holder().get();
}

void ProximitySensor::setAvailable(bool available)
{
    m_available = available;
    if (!available)
        m_monitoring = false;
}

void ProximitySensor::report(bool close)
{
    // Only monitored changes reach the app, as on a phone.
    if (!m_monitoring || close == m_close)
        return;
    m_close = close;
    Q_EMIT stateChanged(close);
}
