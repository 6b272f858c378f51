#pragma once

#include "platform/maps/NaviInfo.h"
#include "platform/maps/Route.h"
#include "platform/maps/RouteSearch.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class LocationSource;
class NaviViewController;
class Timer;
class ViewController;

// Route calculation and turn-by-turn guidance. Routes come from MapServices' RouteSearch.
// Real navigation follows the member's fixes (its own LocationSource); simulated navigation
// drives along the route on the injected clock. Guidance arrives as prompts (text and sound
// type: 8 is the tone before a manoeuvre, to be played, not spoken; 1 is a spoken prompt),
// with events for leaving the route (the route is then recalculated from the member's
// position) and for arrival. Navigation ends with stopNavi or when the manager goes.
class NaviManager : public QObject {
    Q_OBJECT
public:
    enum class Mode { None, Real, Simulated };
    static constexpr int kSoundGuidance = 1;
    static constexpr int kSoundTone = 8;
    // Metres from the route beyond which a fix counts as off route; within kArrival of the end
    // is arrival; prompts before a manoeuvre come kAnnounce metres ahead.
    static constexpr double kOffRoute = 50;
    static constexpr double kArrival = 15;
    static constexpr double kAnnounce = 50;

    explicit NaviManager(QObject *parent = nullptr);
    ~NaviManager() override;

    void setApiKey(const QString &apiKey) { m_apiKey = apiKey; }

    // The first start and the first end are used; way points are not offered by the search.
    void calculateDriveRoute(const QList<QGeoCoordinate> &starts, const QList<QGeoCoordinate> &ends,
                             const QList<QGeoCoordinate> &wayPoints, int strategy);
    void calculateWalkRoute(const QList<QGeoCoordinate> &starts, const QList<QGeoCoordinate> &ends);
    bool hasRoute() const { return !m_route.path.isEmpty(); }
    const Route &route() const { return m_route; }

    // Shows `screen` over `presenter` and keeps it up to date while navigating; a screen already
    // up only takes the current route.
    void presentNaviViewController(NaviViewController *screen, ViewController *presenter, bool animated);
    void dismissNaviViewController(bool animated);

    // False without a route.
    bool startGPSNavi();
    bool startEmulatorNavi();
    void stopNavi();
    Mode mode() const { return m_mode; }
    // Metres a second of the simulated drive.
    void setEmulatorSpeed(double metresPerSecond) { m_speed = metresPerSecond; }

    // Says the current guidance again, as a spoken prompt.
    void readNaviInfoManual();
    NaviInfo naviInfo() const { return m_info; }

    // Asked before each spoken prompt: while it answers yes the prompt waits for the next
    // update. No question set: never wait.
    void setSoundPlayingQuery(std::function<bool()> stillPlaying) { m_stillPlaying = std::move(stillPlaying); }

Q_SIGNALS:
    void error(const QString &description);
    void routeCalculated();
    void routeCalculationFailed(const QString &description);
    void naviViewControllerPresented();
    void naviViewControllerDismissed();
    void naviStarted(NaviManager::Mode mode);
    void rerouteNeeded();
    void emulatorNaviEnded();
    void arrivedDestination();
    void trafficStatusesUpdated();
    void naviLocationUpdated(const QGeoCoordinate &at);
    void naviInfoUpdated(const NaviInfo &info);
    void prompt(const QString &text, int soundType);

private:
    void calculate(RouteSearch::Mode mode, const QGeoCoordinate &from, const QGeoCoordinate &to, int strategy, bool reroute);
    bool start(Mode mode);
    void advance(const QGeoCoordinate &at, bool real);
    void say(const QString &text, int soundType);
    void tick();
    // Metres along the route of the point nearest `at`, and how far `at` lies from it.
    double locate(const QGeoCoordinate &at, double *offRoute) const;
    QGeoCoordinate pointAlong(double metres) const;
    void setRoute(const Route &route);

    QString m_apiKey;
    Route m_route;
    QList<double> m_stepEnds;   // metres along the route where each step ends
    RouteSearch::Mode m_routeMode = RouteSearch::Mode::Driving;
    int m_strategy = 0;
    QGeoCoordinate m_end;
    Mode m_mode = Mode::None;
    QPointer<NaviViewController> m_screen;
    QPointer<LocationSource> m_location;
    Timer *m_timer = nullptr;
    double m_speed = 12;
    double m_travelled = 0;
    int m_step = -1;
    int m_announced = -1;
    bool m_rerouting = false;
    QStringList m_held;
    NaviInfo m_info;
    std::function<bool()> m_stillPlaying;
};
