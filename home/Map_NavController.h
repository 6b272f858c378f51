#pragma once

#include "platform/ui/ViewController.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QList>
#include <QPointer>

#include <optional>

class MapView;
class NaviManager;
class NaviViewController;
class RouteSearch;
class SegmentedControl;
struct Route;
struct RoutePlace;

// A hall map page that no screen opens: a fixed hall pin with placeholder texts, a place search
// around the member keyed by the chosen travel mode, a fixed driving-route search whose answer
// shows the navigation screen, and simulated navigation from a pin whose "导航" button was
// tapped. Only the tone before a manoeuvre is heard: prompts are not spoken here.
class Map_NavController : public ViewController {
    Q_OBJECT
public:
    explicit Map_NavController(QObject *parent = nullptr);

    MapView *mapView() const;
    NaviManager *naviManager() const;
    NaviViewController *naviViewController() const;
    SegmentedControl *segmented() const;
    std::optional<QGeoCoordinate> startPoint() const { return m_startPoint; }
    QGeoCoordinate endPoint() const { return m_endPoint; }
    QList<int> poiAnnotations() const { return m_poiAnnotations; }

    void searchAction(int index);
    void fenxiang();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didClose() override;

private:
    void initNaviManager();
    void createSegmented();
    void initMapView();
    void initToolBar();
    void initNaviViewController();
    void presentNavi();
    void showPOIAnnotations();
    void placesFound(const QList<RoutePlace> &places, const QString &error);
    void routeFound(const QList<Route> &routes, const QString &error);
    void playNaviSound(const QString &text, int soundType);
    void closeNavi();
    void layoutToolBar();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPointer<MapView> m_mapView;
    QPointer<RouteSearch> m_search;
    QPointer<NaviManager> m_naviManager;
    QPointer<NaviViewController> m_naviViewController;
    QPointer<SegmentedControl> m_segmented;
    QPointer<QWidget> m_footView;
    std::optional<QGeoCoordinate> m_startPoint;
    QGeoCoordinate m_endPoint;
    QGeoPositionInfo m_userLocation;
    QList<int> m_poiAnnotations;
    bool m_setUp = false;
};
