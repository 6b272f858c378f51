#pragma once

#include <QObject>
#include <QPointer>

class MapSource;
class ReverseGeocoder;
class RouteSearch;

// The map services the screens share. Each is made on first use with its local
// implementation; tests put fakes in place (the holder owns what it is given).
class MapServices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static MapServices *shared();

    ReverseGeocoder *reverseGeocoder();
    void setReverseGeocoder(ReverseGeocoder *geocoder);
    RouteSearch *routeSearch();
    void setRouteSearch(RouteSearch *search);
    // Tiles when the "MapTileUrl" setting holds a "{z}/{x}/{y}" template, else the sample area.
    MapSource *mapSource();
    void setMapSource(MapSource *source);

private:
    QPointer<ReverseGeocoder> m_geocoder;
    QPointer<RouteSearch> m_routeSearch;
    QPointer<MapSource> m_mapSource;
};
