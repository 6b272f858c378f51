#include "platform/maps/SampleAreaMapSource.h"

#include "platform/maps/MapProjection.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

SampleAreaMapSource::SampleAreaMapSource(QObject *parent)
    : MapSource(parent)
    , m_geography(SampleGeography::bundled())
{
}

void SampleAreaMapSource::draw(QPainter &painter, const QRectF &world, double zoom)
{
    drawGrid(painter, world, zoom);
    const QPointF origin = world.topLeft();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = world.adjusted(-50, -50, 50, 50);
    for (const SampleGeography::Road &road : m_geography->roads()) {
        QPainterPath path;
        // The road's extent; QRectF::united would skip the empty rectangles of single points.
        QPointF low(qInf(), qInf());
        QPointF high(-qInf(), -qInf());
        for (qsizetype i = 0; i < road.points.size(); ++i) {
            const QPointF p = MapProjection::toWorld(road.points.at(i), zoom);
            low = QPointF(std::min(low.x(), p.x()), std::min(low.y(), p.y()));
            high = QPointF(std::max(high.x(), p.x()), std::max(high.y(), p.y()));
            if (i == 0)
                path.moveTo(p - origin);
            else
                path.lineTo(p - origin);
        }
        // A straight road's extent has no height or no width, which never "intersects": it is
        // given a pixel of each before the test.
        if (!QRectF(low, high).adjusted(-1, -1, 1, 1).intersects(bounds))
            continue;
        const bool main = road.kind == QLatin1String("main");
        const bool footpath = road.kind == QLatin1String("path");
        QPen casing(QColor(0xc8, 0xc0, 0xb0), main ? 9 : 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        QPen fill(main ? QColor(0xff, 0xe0, 0x8a) : Qt::white, main ? 7 : 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        if (footpath) {
            casing = QPen(QColor(0x9a, 0xc0, 0x8a), 2, Qt::DashLine);
            fill = Qt::NoPen;
        }
        painter.setPen(casing);
        painter.drawPath(path);
        painter.setPen(fill);
        painter.drawPath(path);
        if (zoom >= 14) {
            painter.setPen(QColor(0x70, 0x70, 0x70));
            painter.drawText(path.pointAtPercent(0.5) + QPointF(4, -4), road.name);
        }
    }
    if (zoom < 14)
        return;
    painter.setPen(QColor(0x45, 0x45, 0x45));
    for (const SampleGeography::Place &place : m_geography->places()) {
        const QPointF p = MapProjection::toWorld(place.coordinate, zoom) - origin;
        if (!QRectF(QPointF(0, 0), world.size()).adjusted(-100, -20, 20, 20).contains(p))
            continue;
        painter.setBrush(QColor(0x9a, 0x9a, 0x9a));
        painter.drawEllipse(p, 3, 3);
        painter.drawText(p + QPointF(6, 4), place.name);
    }
}
