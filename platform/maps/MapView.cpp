/*
 * A map widget that draws a map source, route polylines, a user-location dot and pins with at most
 * one open callout. Everything is positioned by projecting coordinates to world pixels around
 * m_center at m_zoom. Each change to the centre or zoom goes through changed(), which moves the
 * selected pin's accessory, repaints and emits regionChanged. A press becomes either a drag that
 * pans or a tap that selects the nearest pin, and the wheel zooms. A region set before the widget
 * has a size is kept pending and applied on resize.
 */
#include "platform/maps/MapView.h"

#include "platform/maps/MapProjection.h"
#include "platform/maps/MapServices.h"
#include "platform/maps/MapSource.h"
#include "platform/maps/SampleGeography.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMinZoom = 3;
constexpr double kMaxZoom = 19;
constexpr int kCalloutHeight = 56;
constexpr int kTapSlop = 6;
const QColor kPinColor(0xe5, 0x39, 0x35);
constexpr double kLineWidth = 6;

// A pin's outline with its tip at the origin.
const QPainterPath &pinShape()
{
    // Built once on first use and shared by every view. The tip sits at the origin, so translating
    // by a pin's point puts the tip on its coordinate, with the round head centred 24 pixels above
    // it.
    static const QPainterPath shape = [] {
        QPainterPath pin;
        pin.moveTo(0, 0);
        pin.cubicTo(QPointF(-4, -10), QPointF(-10, -16), QPointF(-10, -24));
        pin.arcTo(QRectF(-10, -34, 20, 20), 180, -180);
        pin.cubicTo(QPointF(10, -16), QPointF(4, -10), QPointF(0, 0));
        return pin;
    }();
    return shape;
}
} // namespace

MapView::MapView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Each view starts on the shared source, so all views show the same map until setMapSource is
    // called.
    setMapSource(MapServices::shared()->mapSource());
}

MapView::~MapView()
{
    if (m_location)
        m_location->stopUpdatingLocation();
}

void MapView::setMapSource(MapSource *source)
{
    // Disconnecting first stops the previous source's changed signal from repainting this view
    // after it is swapped out.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source)
        connect(source, &MapSource::changed, this, qOverload<>(&QWidget::update));
    update();
}

bool MapView::setCenterCoordinate(const QGeoCoordinate &center)
{
    if (!SampleGeography::isUsable(center))
        return false;
    // An explicit centre cancels a region still waiting for a resize, which would otherwise
    // overwrite it later.
    m_pendingRegion.reset();
    m_center = QGeoCoordinate(center.latitude(), center.longitude());
    changed();
    return true;
}

void MapView::setZoomLevel(double zoom)
{
    // A non-finite zoom is ignored outright; finite values are held to levels 3 to 19.
    if (!std::isfinite(zoom))
        return;
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    m_pendingRegion.reset();
    changed();
}

bool MapView::setRegion(const QGeoCoordinate &center, double latitudeSpan, double longitudeSpan)
{
    if (!SampleGeography::isUsable(center) || !(latitudeSpan > 0) || !(longitudeSpan > 0))
        return false;
    m_center = QGeoCoordinate(center.latitude(), center.longitude());
    // Without a real, resized size, zoomToFit would fit the span to the wrong pixels. In that case
    // the region is stored, and resizeEvent applies it once the view has a size; the centre moves
    // at once anyway.
    if (width() <= 0 || height() <= 0 || !testAttribute(Qt::WA_Resized)) {
        m_pendingRegion = Region{m_center, latitudeSpan, longitudeSpan};
        changed();
        return true;
    }
    m_pendingRegion.reset();
    m_zoom = std::clamp(MapProjection::zoomToFit(center, latitudeSpan, longitudeSpan, QSizeF(size())), kMinZoom, kMaxZoom);
    changed();
    return true;
}

QGeoRectangle MapView::visibleRegion() const
{
    return QGeoRectangle(coordinateAt(QPointF(0, 0)), coordinateAt(QPointF(width(), height())));
}

int MapView::addAnnotation(const MapAnnotation &annotation)
{
    if (!SampleGeography::isUsable(annotation.coordinate)) {
        // The accessory was handed over with the pin: it goes with it.
        delete annotation.leftAccessory.data();
        return -1;
    }
    // Ids only increase and are never reused, so a removed pin's id never comes to name a later
    // pin.
    const int id = m_nextId++;
    m_annotations.insert(id, annotation);
    if (QWidget *accessory = annotation.leftAccessory) {
        accessory->setParent(this);
        accessory->hide();
        // Buttons report through clicked. Any other widget is watched by eventFilter, which turns
        // a mouse release on it into the same signal.
        if (auto *button = qobject_cast<QAbstractButton *>(accessory))
            connect(button, &QAbstractButton::clicked, this, [this, id] { Q_EMIT calloutAccessoryTapped(id); });
        else
            accessory->installEventFilter(this);
    }
    update();
    return id;
}

void MapView::removeAnnotation(int id)
{
    const auto it = m_annotations.find(id);
    if (it == m_annotations.end())
        return;
    // The accessory was reparented to the view when the pin was added, so it is deleted here with
    // the pin.
    delete it->leftAccessory.data();
    m_annotations.erase(it);
    if (m_selected == id)
        m_selected = -1;
    update();
}

void MapView::removeAllAnnotations()
{
    // keys() is a list taken before the loop, so removing entries inside the loop does not disturb
    // the iteration.
    for (const int id : m_annotations.keys())
        removeAnnotation(id);
}

const MapAnnotation *MapView::annotation(int id) const
{
    const auto it = m_annotations.constFind(id);
    return it == m_annotations.constEnd() ? nullptr : &*it;
}

void MapView::selectAnnotation(int id)
{
    const MapAnnotation *pin = annotation(id);
    // A missing pin, or one that can't show a callout, clears the selection, so
    // selectAnnotation(-1) is how the callout closes. annotationSelected fires only when a pin is
    // actually selected.
    m_selected = pin && pin->canShowCallout ? id : -1;
    placeAccessories();
    update();
    if (m_selected != -1)
        Q_EMIT annotationSelected(id);
}

void MapView::showAnnotations(const QList<int> &ids)
{
    QList<QGeoCoordinate> points;
    for (const int id : ids)
        if (const MapAnnotation *pin = annotation(id))
            points.append(pin->coordinate);
    if (points.isEmpty())
        return;
    if (points.size() == 1) {
        setCenterCoordinate(points.first());
        return;
    }
    QGeoRectangle box(points);
    // A margin round the pins, and a floor so pins on one spot do not zoom in for ever.
    const double latSpan = std::max(box.height() * 1.3, 0.002);
    const double lonSpan = std::max(box.width() * 1.3, 0.002);
    setRegion(box.center(), latSpan, lonSpan);
}

int MapView::addPolyline(const QList<QGeoCoordinate> &path, const QColor &color)
{
    // Unusable points are dropped instead of rejecting the whole line, but the line still needs
    // two usable points. The returned id is the index in m_lines, and removeAllOverlays is the
    // only way to remove a line.
    QList<QGeoCoordinate> usable;
    for (const QGeoCoordinate &c : path)
        if (SampleGeography::isUsable(c))
            usable.append(c);
    if (usable.size() < 2)
        return -1;
    m_lines.append({usable, color});
    update();
    return int(m_lines.size()) - 1;
}

void MapView::removeAllOverlays()
{
    m_lines.clear();
    update();
}

void MapView::setShowsUserLocation(bool shows)
{
    m_showsUser = shows;
    // The location source is created once and then reused; later calls only start or stop it.
    if (shows && !m_location) {
        m_location = new LocationSource(this);
        m_location->setDistanceFilter(m_distanceFilter);
        connect(m_location, &LocationSource::locationUpdated, this, &MapView::located);
        connect(m_location, &LocationSource::locationFailed, this, &MapView::userLocationFailed);
    }
    if (shows)
        m_location->startUpdatingLocation();
    else if (m_location)
        m_location->stopUpdatingLocation();
    update();
}

void MapView::setDistanceFilter(double metres)
{
    m_distanceFilter = metres;
    if (m_location)
        m_location->setDistanceFilter(metres);
}

void MapView::located(const QGeoPositionInfo &fix)
{
    m_user = fix;
    update();
    Q_EMIT userLocationUpdated(fix);
}

QRectF MapView::worldRect() const
{
    const QPointF centre = MapProjection::toWorld(m_center, m_zoom);
    // The view rectangle in world pixels, centred on m_center. pointFor and coordinateAt subtract
    // or add its top left to move between view pixels and world pixels.
    return QRectF(centre.x() - width() / 2.0, centre.y() - height() / 2.0, width(), height());
}

QPointF MapView::pointFor(const QGeoCoordinate &coordinate) const
{
    return MapProjection::toWorld(coordinate, m_zoom) - worldRect().topLeft();
}

QGeoCoordinate MapView::coordinateAt(const QPointF &point) const
{
    return MapProjection::toCoordinate(point + worldRect().topLeft(), m_zoom);
}

void MapView::panBy(const QPointF &pixels)
{
    const QPointF centre = MapProjection::toWorld(m_center, m_zoom) + pixels;
    const double size = MapProjection::worldSize(m_zoom);
    // East-west wraps round the world; north-south stops at the square's edge.
    const QPointF clamped(std::fmod(std::fmod(centre.x(), size) + size, size), std::clamp(centre.y(), 0.0, size));
    m_center = MapProjection::toCoordinate(clamped, m_zoom);
    changed();
}

void MapView::changed()
{
    placeAccessories();
    update();
    Q_EMIT regionChanged();
}

QRect MapView::calloutRect(int id) const
{
    const MapAnnotation *pin = annotation(id);
    if (!pin)
        return {};
    const QFontMetrics metrics(font());
    const int accessory = pin->leftAccessory ? pin->leftAccessory->width() + 8 : 0;
    const int textWidth = std::max(metrics.horizontalAdvance(pin->title), metrics.horizontalAdvance(pin->subtitle));
    // The width fits the longer of title and subtitle plus the accessory and padding, at least 120
    // and at most the view width minus 16.
    const int w = std::min(width() - 16, std::max(120, textWidth + accessory + 24));
    const int h = std::max(kCalloutHeight, pin->leftAccessory ? pin->leftAccessory->height() + 8 : 0);
    const QPointF at = pointFor(pin->coordinate);
    // The box is centred above the pin, with its bottom 34 pixels above the tip, where the pin's
    // head ends.
    return QRect(int(at.x()) - w / 2, int(at.y()) - 34 - h, w, h);
}

void MapView::placeAccessories()
{
    for (auto it = m_annotations.cbegin(); it != m_annotations.cend(); ++it) {
        QWidget *accessory = it->leftAccessory;
        if (!accessory)
            continue;
        // Only the selected pin's accessory is shown; every other accessory is hidden on each
        // call, so a selection change leaves just one visible.
        if (it.key() != m_selected) {
            accessory->hide();
            continue;
        }
        const QRect callout = calloutRect(it.key());
        accessory->move(callout.left() + 4, callout.top() + (callout.height() - accessory->height()) / 2);
        accessory->show();
        accessory->raise();
    }
}

void MapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF world = worldRect();
    if (m_source)
        m_source->draw(painter, world, m_zoom);
    else
        MapSource::drawGrid(painter, world, m_zoom);
    painter.setRenderHint(QPainter::Antialiasing);

    // A long route is mostly off screen or denser than the pixels: only what shows is stroked,
    // one point per pixel or so.
    const QRectF shown = QRectF(rect()).adjusted(-kLineWidth, -kLineWidth, kLineWidth, kLineWidth);
    for (const Line &line : std::as_const(m_lines)) {
        QPainterPath path;
        QPointF last = pointFor(line.path.first());
        QPointF drawn = last;
        bool open = false;
        for (qsizetype i = 1; i < line.path.size(); ++i) {
            const QPointF next = pointFor(line.path.at(i));
            const bool end = i == line.path.size() - 1;
            // Segments whose bounding box misses the view (padded by the line width) are skipped
            // and break the path. The next visible segment then starts a new subpath at its first
            // point.
            if (!shown.intersects(QRectF(last, next).normalized().adjusted(-1, -1, 1, 1))) {
                open = false;
            } else {
                if (!open) {
                    path.moveTo(last);
                    drawn = last;
                    open = true;
                }
                // A point is added only once it is at least 1.5 pixels (Manhattan) from the last
                // drawn point. The final point is always added so the line ends where it should.
                // For example, points 0.5 px apart at a low zoom are skipped until they add up to
                // 1.5.
                if (end || std::abs(next.x() - drawn.x()) + std::abs(next.y() - drawn.y()) >= 1.5) {
                    path.lineTo(next);
                    drawn = next;
                }
            }
            last = next;
        }
        painter.setPen(QPen(line.color, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }

    if (m_showsUser && m_user.coordinate().isValid()) {
        const QPointF at = pointFor(m_user.coordinate());
        painter.setPen(QPen(Qt::white, 3));
        painter.setBrush(QColor(0x1e, 0x88, 0xe5));
        painter.drawEllipse(at, 8, 8);
    }

    for (auto it = m_annotations.cbegin(); it != m_annotations.cend(); ++it) {
        const QPointF at = pointFor(it->coordinate);
        // A pin is drawn only when its tip lies inside the view grown by 20 px at the sides and
        // bottom and 40 px at the top.
        if (!rect().adjusted(-20, -40, 20, 20).contains(at.toPoint()))
            continue;
        painter.setPen(QPen(kPinColor.darker(130), 1));
        painter.setBrush(kPinColor);
        painter.drawPath(pinShape().translated(at));
        painter.setBrush(Qt::white);
        painter.drawEllipse(at + QPointF(0, -24), 3.5, 3.5);
    }

    // Drawn last so it covers the lines and pins. With nothing selected, annotation(-1) finds no
    // pin and no callout is drawn.
    if (const MapAnnotation *pin = annotation(m_selected)) {
        const QRect callout = calloutRect(m_selected);
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(callout, 6, 6);
        const int left = callout.left() + (pin->leftAccessory ? pin->leftAccessory->width() + 12 : 10);
        const QRect text(left, callout.top() + 6, callout.right() - left - 6, callout.height() - 12);
        painter.setPen(QColor(0x22, 0x22, 0x22));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, pin->title);
        painter.setPen(QColor(0x70, 0x70, 0x70));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom, pin->subtitle);
    }
}

void MapView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    m_dragged = false;
    m_pressAt = m_lastDrag = event->position();
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    // Movement of less than 6 px (Manhattan) from the press still counts as a tap. Once past that,
    // the whole gesture is a drag.
    if (!m_dragged && (event->position() - m_pressAt).manhattanLength() < kTapSlop)
        return;
    m_dragged = true;
    // Panning by last minus current moves the centre opposite to the pointer, so the map follows
    // it. The first pan also covers the movement made within the slop.
    panBy(m_lastDrag - event->position());
    m_lastDrag = event->position();
}

void MapView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tap = m_pressed && !m_dragged;
    m_pressed = false;
    if (!tap)
        return;
    // The pin under the finger (its head), the nearest first; a tap elsewhere closes the callout.
    int hit = -1;
    // Distance is measured to a point 20 px above the tip, near the pin's head; the nearest pin
    // within 22 px wins.
    double best = 22;
    for (auto it = m_annotations.cbegin(); it != m_annotations.cend(); ++it) {
        const double d = QLineF(pointFor(it->coordinate) + QPointF(0, -20), event->position()).length();
        if (d < best) {
            best = d;
            hit = it.key();
        }
    }
    // A tap inside the open callout that hits no pin leaves the selection alone, so tapping the
    // callout body does not close it.
    if (hit == -1 && m_selected != -1 && calloutRect(m_selected).contains(event->position().toPoint()))
        return;
    selectAnnotation(hit);
}

void MapView::wheelEvent(QWheelEvent *event)
{
    // One standard wheel notch of 120 units changes the zoom by a quarter level, and setZoomLevel
    // clamps the result.
    setZoomLevel(m_zoom + event->angleDelta().y() / 480.0);
}

void MapView::resizeEvent(QResizeEvent *)
{
    // setRegion clears the pending region once it can fit the span to the real size, so later
    // resizes don't reset the zoom.
    if (m_pendingRegion && width() > 0 && height() > 0) {
        const Region region = *m_pendingRegion;
        setRegion(region.center, region.latitudeSpan, region.longitudeSpan);
    }
    placeAccessories();
}

bool MapView::eventFilter(QObject *watched, QEvent *event)
{
    // The release is passed on to the base filter so the accessory still receives it after the tap
    // has been reported.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (auto it = m_annotations.cbegin(); it != m_annotations.cend(); ++it)
            if (it->leftAccessory == watched)
                Q_EMIT calloutAccessoryTapped(it.key());
    }
    return QWidget::eventFilter(watched, event);
}
