#pragma once

#include <QGeoCoordinate>
#include <QString>

// What a reverse geocoder says of a position: a name (a place, else the road it lies on, else
// the city) and the city it lies in. Either may be empty.
struct Placemark {
    QString name;
    QString locality;
    QGeoCoordinate coordinate;
};
