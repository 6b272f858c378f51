#pragma once

#include "platform/maps/NaviInfo.h"
#include "platform/maps/Route.h"
#include "platform/ui/ViewController.h"

#include <QGeoCoordinate>
#include <QPointer>

class MapView;
class QLabel;
class QPushButton;

// The turn-by-turn screen: the route on a map, the next manoeuvre (a turn indicator the member
// can tap to hear it again), the distance left, and the buttons "关闭" and "更多". It only
// shows what NaviManager gives it and reports the three taps to its listener.
//
// View modes: 0 follows the member close up, 1 shows the whole route.
class NaviViewController : public ViewController {
    Q_OBJECT
public:
    explicit NaviViewController(QObject *parent = nullptr);

    int viewShowMode() const { return m_viewShowMode; }
    void setViewShowMode(int mode);

    void showRoute(const Route &route);
    void setPosition(const QGeoCoordinate &at);
    void setNaviInfo(const NaviInfo &info);

    MapView *mapView() const { return m_map; }

Q_SIGNALS:
    void closeTapped();
    void moreTapped();
    void turnIndicatorTapped();

protected:
    void loadView() override;

private:
    void refreshMap();

    int m_viewShowMode = 0;
    Route m_route;
    QGeoCoordinate m_position;
    QPointer<MapView> m_map;
    QPointer<QPushButton> m_turn;
    QPointer<QLabel> m_road;
    QPointer<QLabel> m_distance;
    QPointer<QLabel> m_remaining;
};
