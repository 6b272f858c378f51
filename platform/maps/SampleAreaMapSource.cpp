/*
 * Paints the sample area over the base grid: each road whose extent nears the view is stroked,
 * then, from zoom 14, place and road names are placed by trying candidate boxes in a fixed order.
 * Each drawn road keeps its painted path and the ground it covers, so a name can be tested against
 * every road but the one it names. m_labels is rebuilt on each draw, and places are named before
 * roads, so a place wins a contested spot.
 */
#include "platform/maps/SampleAreaMapSource.h"

#include "platform/maps/MapProjection.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>

SampleAreaMapSource::SampleAreaMapSource(QObject *parent)
    : MapSource(parent)
    , m_geography(SampleGeography::bundled())
{
}

void SampleAreaMapSource::draw(QPainter &painter, const QRectF &world, double zoom)
{
    drawGrid(painter, world, zoom);
    // Paths are built in view coordinates (world point minus the view's top-left), while the
    // extent test stays in world coordinates against `bounds`, the view with a 50-pixel margin.
    const QPointF origin = world.topLeft();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = world.adjusted(-50, -50, 50, 50);
    struct Drawn {
        qsizetype road;
        QPainterPath path;
        QPainterPath outline; // the ground it covers, casing included
    };
    QList<Drawn> drawn;
    for (qsizetype r = 0; r < m_geography->roads().size(); ++r) {
        const SampleGeography::Road &road = m_geography->roads().at(r);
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
        // The casing goes down first and the narrower fill over it, leaving a 1-pixel border each
        // side (main 9 under 7, other kinds 7 under 5); a footpath is only a 2-pixel dashed
        // casing.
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
        QPainterPathStroker ground;
        ground.setWidth(casing.widthF());
        ground.setCapStyle(Qt::RoundCap);
        ground.setJoinStyle(Qt::RoundJoin);
        drawn.append(Drawn{r, path, ground.createStroke(path)});
    }
    // Cleared before the zoom test, so below zoom 14 labels() is empty.
    m_labels.clear();
    if (zoom < 14)
        return;

    // Names go on top of every road, each where it covers no other name and no road but its own.
    const QRectF view(QPointF(0, 0), world.size());
    const QFontMetricsF metrics(painter.font());
    // A box is free only inside the view, clear of every name placed in this draw and of every
    // drawn road but `ownRoad`; places pass -1, so all roads block them.
    const auto isFree = [&](const QRectF &box, qsizetype ownRoad) {
        if (!view.contains(box))
            return false;
        for (const Label &placed : std::as_const(m_labels)) {
            if (placed.box.intersects(box))
                return false;
        }
        for (const Drawn &road : std::as_const(drawn)) {
            if (road.road != ownRoad && road.outline.intersects(box))
                return false;
        }
        return true;
    };
    // The first free candidate is drawn and recorded; when none is free the name is left out.
    const auto putLabel = [&](const QString &text, qsizetype road, const QList<QRectF> &candidates) {
        for (const QRectF &box : candidates) {
            if (isFree(box, road)) {
                m_labels.append(Label{text, box, road});
                // drawText takes a baseline, so the ascent is added to the box's top for the text
                // to fill the box.
                painter.drawText(QPointF(box.left(), box.top() + metrics.ascent()), text);
                return;
            }
        }
    };
    const auto boxAt = [&metrics](const QPointF &corner, const QString &text) {
        return QRectF(corner, QSizeF(metrics.horizontalAdvance(text), metrics.height()));
    };

    // Places first: their names say what a point is, roads have room along their length.
    painter.setPen(QColor(0x45, 0x45, 0x45));
    for (const SampleGeography::Place &spot : m_geography->places()) {
        const QPointF p = MapProjection::toWorld(spot.coordinate, zoom) - origin;
        // The left margin is widest (100 pixels) since a point there can still have its name
        // placed rightwards inside the view; the dot is drawn whether or not a name fits.
        if (!view.adjusted(-100, -20, 20, 20).contains(p))
            continue;
        painter.setBrush(QColor(0x9a, 0x9a, 0x9a));
        painter.drawEllipse(p, 3, 3);
        const qreal width = metrics.horizontalAdvance(spot.name);
        const qreal middle = p.y() - metrics.height() / 2;
        // Four boxes 6 pixels from the dot, tried right, left (both centred vertically), above,
        // then below (both centred horizontally).
        putLabel(spot.name, -1,
              {boxAt(QPointF(p.x() + 6, middle), spot.name), boxAt(QPointF(p.x() - 6 - width, middle), spot.name),
               boxAt(QPointF(p.x() - width / 2, p.y() - 6 - metrics.height()), spot.name),
               boxAt(QPointF(p.x() - width / 2, p.y() + 6), spot.name)});
    }
    painter.setPen(QColor(0x70, 0x70, 0x70));
    // From the road's middle outwards, beside the road on either side.
    static constexpr double kAlong[] = {0.5, 0.4, 0.6, 0.3, 0.7, 0.2, 0.8, 0.1, 0.9};
    for (const Drawn &road : std::as_const(drawn)) {
        const QString &name = m_geography->roads().at(road.road).name;
        if (name.isEmpty())
            continue;
        const QSizeF size(metrics.horizontalAdvance(name), metrics.height());
        QList<QRectF> candidates;
        // pointAtPercent measures along the path's length, so 0.5 is the midpoint; each t offers a
        // box above-right and one below-left of that point, 4 pixels off.
        for (double t : kAlong) {
            const QPointF at = road.path.pointAtPercent(t);
            candidates.append(QRectF(QPointF(at.x() + 4, at.y() - 4 - size.height()), size));
            candidates.append(QRectF(QPointF(at.x() - 4 - size.width(), at.y() + 4), size));
        }
        putLabel(name, road.road, candidates);
    }
}
