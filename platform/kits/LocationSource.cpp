#include "platform/kits/LocationSource.h"

#include "platform/foundation/SharedInstance.h"

LocationSource *LocationSource::shared()
{
    return SharedInstance<LocationSource>::holder().get();
}

void LocationSource::setApiKey(const QString &apiKey)
{
    m_apiKey = apiKey;
}
