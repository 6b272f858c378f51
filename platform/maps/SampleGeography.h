#pragma once

#include <QGeoCoordinate>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

// The offline map data the app ships: the sample halls' area as roads, places and a table of
// city centres (resources/sample-server/map/sample-area.json). The map draws it, the geocoder
// names positions from it and the route search walks its roads. Immutable once loaded, so
// worker threads share it freely.
class SampleGeography {
public:
    struct Road {
        QString name;
        // "main", "street" or "path" (walkers only).
        QString kind;
        QList<QGeoCoordinate> points;
    };
    struct Place {
        QString name;
        QString kind;
        QGeoCoordinate coordinate;
    };

    // The bundled area, read once on first use from any thread.
    static std::shared_ptr<const SampleGeography> bundled();
    // Reads JSON text; entries without a name or with a refused coordinate are skipped, and
    // text that is not an object gives an empty geography.
    static std::shared_ptr<const SampleGeography> fromJson(const QByteArray &json);

    const QList<Road> &roads() const { return m_roads; }
    const QList<Place> &places() const { return m_places; }
    const QList<Place> &cities() const { return m_cities; }
    // Driving speed of a road kind in km/h; 0 for roads cars do not use.
    double drivingSpeed(const QString &kind) const { return m_speeds.value(kind, 0); }

    // The nearest entry within `radius` metres; null when there is none.
    const Place *nearestPlace(const QGeoCoordinate &at, double radius) const;
    const Place *nearestCity(const QGeoCoordinate &at, double radius) const;
    // The road passing nearest, within `radius` metres; `distance` gets how far it is.
    const Road *nearestRoad(const QGeoCoordinate &at, double radius, double *distance = nullptr) const;

    // Latitude in [-90, 90], longitude in [-180, 180], both finite.
    static bool isUsable(const QGeoCoordinate &c);
    // Metres from `at` to the segment a-b, and the segment's nearest point in `foot`.
    static double distanceToSegment(const QGeoCoordinate &at, const QGeoCoordinate &a, const QGeoCoordinate &b,
                                    QGeoCoordinate *foot = nullptr);

private:
    QList<Road> m_roads;
    QList<Place> m_places;
    QList<Place> m_cities;
    QHash<QString, double> m_speeds;
};
