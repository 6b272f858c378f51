/*
 * Converts between coordinates and Web-Mercator world pixels at a given zoom, and picks the zoom
 * at which a span fills a view. Both directions clamp latitude to kMaxLatitude, so points near the
 * poles land on the square's edge instead of at infinity.
 */
#include "platform/maps/MapProjection.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

double MapProjection::worldSize(double zoom)
{
    // For example, zoom 0 gives 256 pixels, zoom 2 gives 1024, and fractional zooms scale in
    // between.
    return kTileSize * std::exp2(zoom);
}

QPointF MapProjection::toWorld(const QGeoCoordinate &coordinate, double zoom)
{
    const double size = worldSize(zoom);
    const double lat = qDegreesToRadians(std::clamp(coordinate.latitude(), -kMaxLatitude, kMaxLatitude));
    const double x = (coordinate.longitude() + 180.0) / 360.0 * size;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / M_PI) / 2.0 * size;
    return {x, y};
}

QGeoCoordinate MapProjection::toCoordinate(const QPointF &world, double zoom)
{
    const double size = worldSize(zoom);
    const double lon = world.x() / size * 360.0 - 180.0;
    const double n = M_PI - 2.0 * M_PI * world.y() / size;
    const double lat = qRadiansToDegrees(std::atan(std::sinh(n)));
    return QGeoCoordinate(std::clamp(lat, -kMaxLatitude, kMaxLatitude), std::clamp(lon, -180.0, 180.0));
}

double MapProjection::zoomToFit(const QGeoCoordinate &center, double latitudeSpan, double longitudeSpan, const QSizeF &size)
{
    const double half = latitudeSpan / 2;
    const QGeoCoordinate north(std::min(center.latitude() + half, kMaxLatitude), center.longitude());
    const QGeoCoordinate south(std::max(center.latitude() - half, -kMaxLatitude), center.longitude());
    // Extent in pixels at zoom 0, scaled up until it fills the view in one direction.
    const double height = std::max(toWorld(south, 0).y() - toWorld(north, 0).y(), 1e-9);
    const double width = std::max(longitudeSpan / 360.0 * kTileSize, 1e-9);
    // The smaller ratio keeps both directions inside the view; for example, 360° of longitude is
    // 256 pixels at zoom 0, and in a 512-pixel-wide view that gives log2(2) = 1. The 1e-9 floors
    // keep zero spans from dividing by zero, and an empty view size gives log2(0), which is not
    // finite and falls back to zoom 0.
    const double zoom = std::log2(std::min(size.width() / width, size.height() / height));
    return std::isfinite(zoom) ? zoom : 0;
}
