#pragma once

#include "home/BaseNaviViewController.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QPointer>
#include <QString>

#include <optional>

class NaviViewController;
class QPushButton;
class QWidget;
class SegmentedControl;

// Where a hall lies and how to get there: the hall on a map with its address, driving or
// walking, the route from the member's position on the turn-by-turn screen with spoken
// prompts, or the trip handed to the desktop's maps. The hall's longitude comes as
// `mallXpoint`, its latitude as `mallYpoint`; a value that is not a number in range counts as
// missing, and then there is no pin, no route and no hand-off.
class GPSNaviViewController : public BaseNaviViewController {
    Q_OBJECT
public:
    explicit GPSNaviViewController(QObject *parent = nullptr);

    QString mallName() const { return m_mallName; }
    void setMallName(const QString &name) { m_mallName = name; }
    QString mallAddress() const { return m_mallAddress; }
    void setMallAddress(const QString &address) { m_mallAddress = address; }
    QString mallXpoint() const { return m_mallXpoint; }
    void setMallXpoint(const QString &longitude) { m_mallXpoint = longitude; }
    QString mallYpoint() const { return m_mallYpoint; }
    void setMallYpoint(const QString &latitude) { m_mallYpoint = latitude; }

    // The destination read from the two texts; nothing when either is missing or refused.
    static std::optional<QGeoCoordinate> destination(const QString &latitude, const QString &longitude);
    std::optional<QGeoCoordinate> endPoint() const { return m_endPoint; }
    QGeoCoordinate startPoint() const { return m_startPoint; }
    int segmentedType() const { return m_segmentedType; }
    NaviViewController *naviViewController() const;

    void startGPSNavi();
    void systemMap();
    // Centres the map on the hall's pin and opens its callout.
    void destaintionCenter();
    void backPage();
    void didClose() override;

protected:
    void viewDidLoad() override;
    void naviManagerOnCalculateRouteSuccess() override;
    void naviManagerDidPresentNaviViewController() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initNaviViewController();
    void createSegmented();
    void configSubViews();
    QWidget *buildFootView();
    void layoutPage();
    void getLocation(const QGeoCoordinate &location);
    void calculateRoute();
    void userLocationUpdated(const QGeoPositionInfo &fix);
    void closeNavi();
    void moreTapped();

    QString m_mallName;
    QString m_mallAddress;
    QString m_mallXpoint;
    QString m_mallYpoint;
    QPointer<NaviViewController> m_naviViewController;
    QGeoCoordinate m_startPoint;
    std::optional<QGeoCoordinate> m_endPoint;
    // The hall's pin; -1 without a destination.
    int m_destinationPin = -1;
    QGeoPositionInfo m_userLocation;
    QPointer<SegmentedControl> m_segmented;
    int m_segmentedType = 0;
    QPointer<QWidget> m_footView;
};
