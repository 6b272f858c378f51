/*
 * Reads the offline area from JSON into roads, places, cities and road-kind speeds, dropping
 * entries it cannot use, and answers nearest-entry queries by linear scans. The loader fills a
 * mutable object and hands it out only as a pointer to const; bundled() loads the resource once
 * and all callers share it. Each lookup starts its bound at the radius and shrinks it to every
 * closer match.
 */
#include "platform/maps/SampleGeography.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtMath>

namespace {
QGeoCoordinate pointFrom(const QJsonValue &value)
{
    // A point is a [latitude, longitude] pair of numbers; anything else gives a default
    // coordinate, which isUsable rejects.
    const QJsonArray pair = value.toArray();
    if (pair.size() != 2 || !pair.at(0).isDouble() || !pair.at(1).isDouble())
        return {};
    return QGeoCoordinate(pair.at(0).toDouble(), pair.at(1).toDouble());
}

QList<SampleGeography::Place> placesFrom(const QJsonValue &value)
{
    QList<SampleGeography::Place> places;
    const QJsonArray list = value.toArray();
    for (const QJsonValue &entry : list) {
        const QJsonObject o = entry.toObject();
        const QString name = o.value(QLatin1String("name")).toString();
        const QJsonValue lat = o.value(QLatin1String("lat"));
        const QJsonValue lon = o.value(QLatin1String("lon"));
        // A name and numeric lat and lon are required; a missing kind reads as an empty string.
        if (name.isEmpty() || !lat.isDouble() || !lon.isDouble())
            continue;
        const QGeoCoordinate c(lat.toDouble(), lon.toDouble());
        if (SampleGeography::isUsable(c))
            places.append({name, o.value(QLatin1String("kind")).toString(), c});
    }
    return places;
}

template<typename T>
const T *nearest(const QList<T> &list, const QGeoCoordinate &at, double radius)
{
    const T *best = nullptr;
    double bestDistance = radius;
    for (const T &entry : list) {
        const double d = entry.coordinate.distanceTo(at);
        // `<=` lets an entry exactly at `radius` count, and among equally near entries the later
        // one wins.
        if (d <= bestDistance) {
            best = &entry;
            bestDistance = d;
        }
    }
    return best;
}
} // namespace

std::shared_ptr<const SampleGeography> SampleGeography::bundled()
{
    // A function-local static is made once, even when two threads reach it together.
    static const std::shared_ptr<const SampleGeography> area = [] {
        QFile file(QStringLiteral(":/maps/sample-area.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("maps: the sample area is missing from the resources");
            // A missing resource gives an empty geography rather than null, so bundled() never
            // returns null.
            return std::make_shared<const SampleGeography>();
        }
        return fromJson(file.readAll());
    }();
    return area;
}

std::shared_ptr<const SampleGeography> SampleGeography::fromJson(const QByteArray &json)
{
    auto geo = std::make_shared<SampleGeography>();
    // Text that is not a JSON object gives an empty root, so every list comes out empty.
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QJsonObject speeds = root.value(QLatin1String("speeds")).toObject();
    for (auto it = speeds.begin(); it != speeds.end(); ++it)
        if (it.value().isDouble() && it.value().toDouble() > 0)
            geo->m_speeds.insert(it.key(), it.value().toDouble());
    const QJsonArray roads = root.value(QLatin1String("roads")).toArray();
    for (const QJsonValue &entry : roads) {
        const QJsonObject o = entry.toObject();
        Road road{o.value(QLatin1String("name")).toString(), o.value(QLatin1String("kind")).toString(), {}};
        const QJsonArray points = o.value(QLatin1String("points")).toArray();
        for (const QJsonValue &p : points) {
            const QGeoCoordinate c = pointFrom(p);
            if (isUsable(c))
                road.points.append(c);
        }
        // Unusable points are dropped singly, so their neighbours join directly; the two-point
        // minimum gives nearestRoad at least one segment per road.
        if (!road.name.isEmpty() && road.points.size() >= 2)
            geo->m_roads.append(road);
    }
    geo->m_places = placesFrom(root.value(QLatin1String("places")));
    geo->m_cities = placesFrom(root.value(QLatin1String("cities")));
    return geo;
}

const SampleGeography::Place *SampleGeography::nearestPlace(const QGeoCoordinate &at, double radius) const
{
    return nearest(m_places, at, radius);
}

const SampleGeography::Place *SampleGeography::nearestCity(const QGeoCoordinate &at, double radius) const
{
    return nearest(m_cities, at, radius);
}

const SampleGeography::Road *SampleGeography::nearestRoad(const QGeoCoordinate &at, double radius,
                                                          double *distance) const
{
    const Road *best = nullptr;
    double bestDistance = radius;
    for (const Road &road : m_roads) {
        for (qsizetype i = 1; i < road.points.size(); ++i) {
            const double d = distanceToSegment(at, road.points.at(i - 1), road.points.at(i));
            if (d <= bestDistance) {
                best = &road;
                bestDistance = d;
            }
        }
    }
    // With no segment within `radius`, the result is null and `distance` receives `radius` itself.
    if (distance)
        *distance = bestDistance;
    return best;
}

bool SampleGeography::isUsable(const QGeoCoordinate &c)
{
    return c.isValid() && qIsFinite(c.latitude()) && qIsFinite(c.longitude());
}

double SampleGeography::distanceToSegment(const QGeoCoordinate &at, const QGeoCoordinate &a, const QGeoCoordinate &b,
                                          QGeoCoordinate *foot)
{
    // Flat projection around `at`: exact enough over the few kilometres a segment spans.
    const double kx = qCos(qDegreesToRadians(at.latitude()));
    const double ax = (a.longitude() - at.longitude()) * kx, ay = a.latitude() - at.latitude();
    const double bx = (b.longitude() - at.longitude()) * kx, by = b.latitude() - at.latitude();
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    // t is where the perpendicular from `at` (the origin here) meets the line, clamped to the
    // segment: `at` (0, 1), a (0, 0), b (0, 2) give ax -1, dx 2, t = 2 / 4 = 0.5, foot (0, 1). A
    // zero-length segment takes t 0, point a.
    const double t = length2 > 0 ? qBound(0.0, -(ax * dx + ay * dy) / length2, 1.0) : 0.0;
    const QGeoCoordinate point(a.latitude() + t * (b.latitude() - a.latitude()),
                               a.longitude() + t * (b.longitude() - a.longitude()));
    if (foot)
        *foot = point;
    return point.distanceTo(at);
}
