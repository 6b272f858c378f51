/*
 * Holds one geocoder, route search and map source per MapServices object, each created on first
 * request and parented to the holder. The setters delete whatever was there before storing the new
 * object, so a pointer taken from a getter is invalid after a replacement.
 */
#include "platform/maps/MapServices.h"

#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/maps/LocalReverseGeocoder.h"
#include "platform/maps/LocalRouteSearch.h"
#include "platform/maps/SampleAreaMapSource.h"
#include "platform/maps/TileMapSource.h"

namespace {
// Puts `replacement` in `slot`, owned by `owner`, dropping what was there.
template<typename T>
void replace(QPointer<T> &slot, T *replacement, QObject *owner)
{
    // Deleting before reassigning leaves the slot null when the replacement is null, so the next
    // getter creates the local default again.
    delete slot.data();
    slot = replacement;
    if (replacement)
        replacement->setParent(owner);
}
} // namespace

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
    replace(m_geocoder, geocoder, this);
}

RouteSearch *MapServices::routeSearch()
{
    if (!m_routeSearch)
        m_routeSearch = new LocalRouteSearch(this);
    return m_routeSearch;
}

void MapServices::setRouteSearch(RouteSearch *search)
{
    replace(m_routeSearch, search, this);
}

MapSource *MapServices::mapSource()
{
    if (!m_mapSource) {
        // The setting is read only when no source exists, so a later change to it takes effect
        // only after setMapSource clears or replaces the current source.
        const QString tiles = BuildSettings::value(QStringLiteral("MapTileUrl"));
        if (TileMapSource::isTemplate(tiles))
            m_mapSource = new TileMapSource(tiles, this);
        else
            m_mapSource = new SampleAreaMapSource(this);
    }
    return m_mapSource;
}

void MapServices::setMapSource(MapSource *source)
{
    replace(m_mapSource, source, this);
}
