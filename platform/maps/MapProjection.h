#pragma once

#include <QGeoCoordinate>
#include <QPointF>
#include <QSizeF>

// Web-Mercator: the world as a square of 256 × 2^zoom pixels, x growing east from -180°,
// y growing south from 85.0511° (the latitude where the square ends; positions beyond it are
// drawn on its edge).
class MapProjection {
public:
    static constexpr double kTileSize = 256;
    static constexpr double kMaxLatitude = 85.05112878;

    static QPointF toWorld(const QGeoCoordinate &coordinate, double zoom);
    static QGeoCoordinate toCoordinate(const QPointF &world, double zoom);
    static double worldSize(double zoom);
    // The zoom at which `latitudeSpan` × `longitudeSpan` degrees around `center` fill `size`
    // without overflowing it.
    static double zoomToFit(const QGeoCoordinate &center, double latitudeSpan, double longitudeSpan, const QSizeF &size);
};
