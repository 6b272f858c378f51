#pragma once

#include "platform/kits/LocationSource.h"
#include "platform/maps/MapAnnotation.h"

#include <QColor>
#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoRectangle>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <optional>

class MapSource;

// The map widget: Web-Mercator over a MapSource (MapServices' by default), a centre and a zoom
// level, pins with callouts, route polylines and the member's own position. Dragging pans,
// the wheel zooms, a tap on a pin opens its callout.
//
// Coordinates are used as given; an invalid, NaN or out-of-range one is refused (the call
// returns false or -1 and nothing changes).
//
// With showsUserLocation on, the view follows the member through its own LocationSource and
// reports each fix (userLocationUpdated) and failure; it stops when switched off or hidden
// for good (destroyed).
class MapView : public QWidget {
    Q_OBJECT
public:
    explicit MapView(QWidget *parent = nullptr);
    ~MapView() override;

    void setMapSource(MapSource *source);

    QGeoCoordinate centerCoordinate() const { return m_center; }
    bool setCenterCoordinate(const QGeoCoordinate &center);
    double zoomLevel() const { return m_zoom; }
    // Clamped to 3-19.
    void setZoomLevel(double zoom);
    // Centred on `center`, zoomed so the span fits the view (the fitted region).
    bool setRegion(const QGeoCoordinate &center, double latitudeSpan, double longitudeSpan);
    QGeoRectangle visibleRegion() const;

    // The pin's id, -1 when its coordinate is refused (its accessory is then deleted).
    int addAnnotation(const MapAnnotation &annotation);
    void removeAnnotation(int id);
    void removeAllAnnotations();
    QList<int> annotationIds() const { return m_annotations.keys(); }
    const MapAnnotation *annotation(int id) const;
    void selectAnnotation(int id);
    int selectedAnnotation() const { return m_selected; }
    // One pin: centred on it; several: the region that shows them all.
    void showAnnotations(const QList<int> &ids);

    // A route line; -1 when it has fewer than two usable points.
    int addPolyline(const QList<QGeoCoordinate> &path, const QColor &color = QColor(0x1e, 0x88, 0xe5));
    void removeAllOverlays();
    int overlayCount() const { return int(m_lines.size()); }

    void setShowsUserLocation(bool shows);
    bool showsUserLocation() const { return m_showsUser; }
    void setDistanceFilter(double metres);
    QGeoPositionInfo userLocation() const { return m_user; }
    bool isUpdatingLocation() const { return m_location && m_location->isUpdating(); }

    // Widget pixels <-> coordinates at the current centre and zoom.
    QPointF pointFor(const QGeoCoordinate &coordinate) const;
    QGeoCoordinate coordinateAt(const QPointF &point) const;
    void panBy(const QPointF &pixels);

Q_SIGNALS:
    void userLocationUpdated(const QGeoPositionInfo &fix);
    void userLocationFailed(const LocationError &error);
    void annotationSelected(int id);
    void calloutAccessoryTapped(int id);
    void regionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Line {
        QList<QGeoCoordinate> path;
        QColor color;
    };
    QRectF worldRect() const;
    QRect calloutRect(int id) const;
    void placeAccessories();
    void located(const QGeoPositionInfo &fix);
    void changed();

    struct Region {
        QGeoCoordinate center;
        double latitudeSpan = 0;
        double longitudeSpan = 0;
    };
    // A region asked for before the view had a size, fitted once it has one.
    std::optional<Region> m_pendingRegion;
    QPointer<MapSource> m_source;
    QGeoCoordinate m_center{0, 0};
    double m_zoom = 13;
    QMap<int, MapAnnotation> m_annotations;
    QList<Line> m_lines;
    int m_nextId = 1;
    int m_selected = -1;
    bool m_showsUser = false;
    double m_distanceFilter = 0;
    QPointer<LocationSource> m_location;
    QGeoPositionInfo m_user;
    QPointF m_pressAt;
    QPointF m_lastDrag;
    bool m_dragged = false;
    bool m_pressed = false;
};
