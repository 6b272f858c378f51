#include "platform/maps/MapSource.h"

#include "platform/maps/MapProjection.h"

#include <QPainter>

#include <cmath>

void MapSource::drawGrid(QPainter &painter, const QRectF &world, double zoom)
{
    painter.fillRect(QRectF(QPointF(0, 0), world.size()), QColor(0xf2, 0xef, 0xe9));
    // A grid line every tile of the nearest whole zoom, so lines keep their spacing while zooming.
    const double step = MapProjection::kTileSize * std::exp2(zoom - std::round(zoom));
    painter.setPen(QPen(QColor(0xdd, 0xd8, 0xcf), 1));
    for (double x = std::floor(world.left() / step) * step; x < world.right(); x += step)
        painter.drawLine(QPointF(x - world.left(), 0), QPointF(x - world.left(), world.height()));
    for (double y = std::floor(world.top() / step) * step; y < world.bottom(); y += step)
        painter.drawLine(QPointF(0, y - world.top()), QPointF(world.width(), y - world.top()));
}
