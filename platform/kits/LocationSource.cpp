#include "platform/kits/LocationSource.h"

#include "platform/foundation/SharedInstance.h"

namespace {
SharedInstance<LocationSource> &holder()
{
    static SharedInstance<LocationSource> instance;
    return instance;
}
} // namespace

LocationSource *LocationSource::shared()
{
    return holder().get();
}

void LocationSource::setApiKey(const QString &apiKey)
{
    m_apiKey = apiKey;
}
