#include "platform/maps/MapServices.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/maps/LocalReverseGeocoder.h"

MapServices *MapServices::shared()
{
    return SharedInstance<MapServices>::holder().get();
}

ReverseGeocoder *MapServices::reverseGeocoder()
{
    if (!m_geocoder)
        m_geocoder = new LocalReverseGeocoder(this);
    return m_geocoder;
}

void MapServices::setReverseGeocoder(ReverseGeocoder *geocoder)
{
    delete m_geocoder.data();
    m_geocoder = geocoder;
    if (geocoder)
        geocoder->setParent(this);
}
