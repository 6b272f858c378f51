/*
 * Turns a searched route into guidance. calculate asks the shared route search, and setRoute keeps
 * the first route with cumulative step ends. start then feeds positions into advance, either from
 * LocationSource fixes in real mode or from a one-second Timer that steps m_travelled in simulated
 * mode. advance places each position along the route, handles leaving it (through calculate) and
 * arrival, and picks the current step. It announces the next manoeuvre and pushes NaviInfo to the
 * screen and to listeners. Spoken prompts pass through say, which holds them while the
 * sound-playing query answers yes.
 */
#include "platform/maps/NaviManager.h"

#include "platform/foundation/Timer.h"
#include "platform/kits/LocationSource.h"
#include "platform/maps/MapServices.h"
#include "platform/maps/MapView.h"
#include "platform/maps/NaviViewController.h"
#include "platform/maps/SampleGeography.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {
// Only Left and Right get their own word; Straight and every other turn fall to the default, so
// both callers test for Arrive before using it.
QString turnWord(RouteStep::Turn turn)
{
    switch (turn) {
    case RouteStep::Turn::Left:
        return QStringLiteral("左转");
    case RouteStep::Turn::Right:
        return QStringLiteral("右转");
    default:
        return QStringLiteral("直行");
    }
}
} // namespace

NaviManager::NaviManager(QObject *parent)
    : QObject(parent)
{
}

NaviManager::~NaviManager()
{
    stopNavi();
}

void NaviManager::calculateDriveRoute(const QList<QGeoCoordinate> &starts, const QList<QGeoCoordinate> &ends,
                                      const QList<QGeoCoordinate> &wayPoints, int strategy)
{
    Q_UNUSED(wayPoints)
    calculate(RouteSearch::Mode::Driving, starts.value(0), ends.value(0), strategy, false);
}

void NaviManager::calculateWalkRoute(const QList<QGeoCoordinate> &starts, const QList<QGeoCoordinate> &ends)
{
    calculate(RouteSearch::Mode::Walking, starts.value(0), ends.value(0), 0, false);
}

void NaviManager::calculate(RouteSearch::Mode mode, const QGeoCoordinate &from, const QGeoCoordinate &to, int strategy,
                            bool reroute)
{
    // A reroute differs from a first calculation only in clearing m_rerouting, in which signal
    // reports failure, and in announcing success by voice instead of emitting routeCalculated.
    MapServices::shared()->routeSearch()->searchRoute(
        mode, from, to, strategy, this, [this, mode, to, strategy, reroute](const QList<Route> &routes, const QString &error) {
            // Cleared on success and failure alike, so the next off-route fix can start another
            // attempt.
            if (reroute)
                m_rerouting = false;
            if (!error.isEmpty() || routes.isEmpty()) {
                const QString text = error.isEmpty() ? QStringLiteral("未找到路线") : error;
                if (reroute)
                    Q_EMIT this->error(text);
                else
                    Q_EMIT routeCalculationFailed(text);
                return;
            }
            // Mode, strategy and destination are kept only on success; advance reuses them to
            // recalculate from the member's position.
            m_routeMode = mode;
            m_strategy = strategy;
            m_end = to;
            setRoute(routes.first());
            if (reroute) {
                say(QStringLiteral("已为您重新规划路线"), kSoundGuidance);
                return;
            }
            Q_EMIT routeCalculated();
        });
}

void NaviManager::setRoute(const Route &route)
{
    m_route = route;
    // Example: steps of 100, 150 and 150 metres give step ends 100, 250 and 400.
    m_stepEnds.clear();
    double along = 0;
    for (const RouteStep &step : route.steps) {
        along += step.distance;
        m_stepEnds.append(along);
    }
    // Resetting both markers makes the next advance speak the current step's instruction again and
    // allows a fresh turn announcement, also after a reroute.
    m_step = -1;
    m_announced = -1;
    if (m_screen)
        m_screen->showRoute(route);
}

void NaviManager::presentNaviViewController(NaviViewController *screen, ViewController *presenter, bool animated)
{
    if (!screen || !presenter)
        return;
    m_screen = screen;
    screen->showRoute(m_route);
    QPointer<NaviManager> self(this);
    // Presenting the screen that is already up would present it over itself: it takes the
    // route it now shows and is reported presented again.
    if (screen->presentingViewController()) {
        Q_EMIT naviViewControllerPresented();
        return;
    }
    presenter->presentViewController(screen, animated, [self] {
        if (self)
            Q_EMIT self->naviViewControllerPresented();
    });
}

void NaviManager::dismissNaviViewController(bool animated)
{
    if (!m_screen)
        return;
    QPointer<NaviManager> self(this);
    m_screen->dismissViewControllerAnimated(animated, [self] {
        if (self)
            Q_EMIT self->naviViewControllerDismissed();
    });
    // Cleared at once rather than in the completion, so advance stops updating the screen while it
    // is still animating away.
    m_screen = nullptr;
}

bool NaviManager::startGPSNavi()
{
    return start(Mode::Real);
}

bool NaviManager::startEmulatorNavi()
{
    return start(Mode::Simulated);
}

bool NaviManager::start(Mode mode)
{
    if (!hasRoute())
        return false;
    stopNavi();
    m_mode = mode;
    m_travelled = 0;
    m_step = -1;
    m_announced = -1;
    Q_EMIT naviStarted(mode);
    // Places the member at the route's first point at 0 metres; a route whose distance is within
    // kArrival ends right here, and stopNavi resetting m_mode to None is how the check below sees
    // it.
    advance(m_route.path.first(), false);
    if (m_mode != mode)
        return true;  // arrived at once
    if (mode == Mode::Real) {
        if (!m_location) {
            m_location = new LocationSource(this);
            connect(m_location, &LocationSource::locationUpdated, this,
                    [this](const QGeoPositionInfo &fix) { advance(fix.coordinate(), true); });
            connect(m_location, &LocationSource::locationFailed, this,
                    [this](const LocationError &failure) { Q_EMIT error(failure.description); });
        }
        m_location->startUpdatingLocation();
    } else {
        if (!m_timer) {
            m_timer = new Timer(this);
            // With a 1000 ms interval, m_speed metres per tick equals m_speed metres a second.
            m_timer->setInterval(1000);
            connect(m_timer, &Timer::timeout, this, &NaviManager::tick);
        }
        m_timer->start();
    }
    return true;
}

void NaviManager::stopNavi()
{
    m_mode = Mode::None;
    if (m_timer)
        m_timer->stop();
    if (m_location)
        m_location->stopUpdatingLocation();
    m_held.clear();
}

void NaviManager::tick()
{
    m_travelled += m_speed;
    advance(pointAlong(m_travelled), false);
}

double NaviManager::locate(const QGeoCoordinate &at, double *offRoute) const
{
    // Projects `at` onto every segment and keeps the nearest foot; its polyline distance is the
    // length before that segment plus the foot's offset within it. That is then scaled to route
    // metres: a foot at 490 m of a 980 m polyline on a 1000 m route gives 500.
    double best = std::numeric_limits<double>::infinity();
    double along = 0, bestAlong = 0;
    for (qsizetype i = 1; i < m_route.path.size(); ++i) {
        const QGeoCoordinate &a = m_route.path.at(i - 1), &b = m_route.path.at(i);
        QGeoCoordinate foot;
        const double d = SampleGeography::distanceToSegment(at, a, b, &foot);
        if (d < best) {
            best = d;
            bestAlong = along + a.distanceTo(foot);
        }
        along += a.distanceTo(b);
    }
    if (offRoute)
        *offRoute = m_route.path.size() < 2 ? at.distanceTo(m_route.path.value(0)) : best;
    // The route's own length and the steps' sum differ by rounding; guidance reads the steps.
    return along > 0 ? bestAlong / along * m_route.distance : 0;
}

QGeoCoordinate NaviManager::pointAlong(double metres) const
{
    const double total = m_route.distance;
    double along = 0, length = 0;
    for (qsizetype i = 1; i < m_route.path.size(); ++i)
        length += m_route.path.at(i - 1).distanceTo(m_route.path.at(i));
    // Maps route metres onto polyline metres, the inverse of locate's scaling, clamped at the
    // route's end: 500 of 1000 route metres over a 980 m polyline targets 490 m, and 1200 is
    // clamped to 1000.
    const double target = total > 0 ? std::min(metres, total) / total * length : 0;
    for (qsizetype i = 1; i < m_route.path.size(); ++i) {
        const QGeoCoordinate &a = m_route.path.at(i - 1), &b = m_route.path.at(i);
        const double d = a.distanceTo(b);
        if (along + d >= target && d > 0)
            return a.atDistanceAndAzimuth(target - along, a.azimuthTo(b));
        along += d;
    }
    return m_route.path.isEmpty() ? QGeoCoordinate() : m_route.path.last();
}

void NaviManager::advance(const QGeoCoordinate &at, bool real)
{
    if (m_mode == Mode::None)
        return;
    double s = m_travelled;
    if (real) {
        double off = 0;
        s = locate(at, &off);
        // Beyond kOffRoute one recalculation starts from this fix; later off-route fixes only
        // return until it answers, and the position is neither reported nor shown.
        if (off > kOffRoute) {
            if (!m_rerouting) {
                m_rerouting = true;
                Q_EMIT rerouteNeeded();
                calculate(m_routeMode, at, m_end, m_strategy, true);
            }
            return;
        }
    }
    Q_EMIT naviLocationUpdated(at);
    if (m_screen)
        m_screen->setPosition(at);
    say(QString(), kSoundGuidance);  // what waited for the voice goes first

    const double total = m_route.distance;
    // The mode is read before stopNavi resets it, so the simulated-end signal can still be chosen.
    if (total - s <= kArrival) {
        const bool simulated = m_mode == Mode::Simulated;
        say(QStringLiteral("到达目的地，本次导航结束"), kSoundGuidance);
        stopNavi();
        Q_EMIT arrivedDestination();
        if (simulated)
            Q_EMIT emulatorNaviEnded();
        return;
    }

    // Finds the first step whose end lies beyond s, capped at the last step. Example: ends 100,
    // 250, 400 and s = 120 give step 1, with 130 metres to its end.
    int step = 0;
    while (step < m_stepEnds.size() - 1 && s >= m_stepEnds.at(step))
        ++step;
    if (step != m_step) {
        m_step = step;
        say(m_route.steps.at(step).instruction, kSoundGuidance);
    }
    const double toTurn = m_stepEnds.at(step) - s;
    const RouteStep *next = step + 1 < m_route.steps.size() ? &m_route.steps.at(step + 1) : nullptr;
    // The manoeuvre into the next step is announced once per step, the first time it is within
    // kAnnounce; the last step has no next and gets none.
    if (next && toTurn <= kAnnounce && m_announced != step) {
        m_announced = step;
        const QString metres = QString::number(qRound(toTurn));
        say(QStringLiteral("叮"), kSoundTone);
        if (next->turn == RouteStep::Turn::Arrive)
            say(QStringLiteral("前方%1米到达目的地").arg(metres), kSoundGuidance);
        else
            say(QStringLiteral("前方%1米%2进入%3").arg(metres, turnWord(next->turn), next->road), kSoundGuidance);
    }

    m_info.currentRoad = m_route.steps.at(step).road;
    m_info.nextRoad = next ? next->road : QString();
    m_info.turn = next ? next->turn : RouteStep::Turn::Arrive;
    m_info.distanceToTurn = toTurn;
    m_info.remainingDistance = total - s;
    // Remaining time scales the route duration by the remaining share of distance: 600 s on a 400
    // m route with 100 m done gives 450 s.
    m_info.remainingTime = total > 0 ? m_route.duration * (total - s) / total : 0;
    if (m_screen)
        m_screen->setNaviInfo(m_info);
    Q_EMIT naviInfoUpdated(m_info);
}

void NaviManager::readNaviInfoManual()
{
    if (m_mode == Mode::None)
        return;
    const QString metres = QString::number(qRound(m_info.distanceToTurn));
    if (m_info.turn == RouteStep::Turn::Arrive)
        say(QStringLiteral("沿%1继续前进，前方%2米到达目的地").arg(m_info.currentRoad, metres), kSoundGuidance);
    else
        say(QStringLiteral("沿%1继续前进，前方%2米%3进入%4").arg(m_info.currentRoad, metres, turnWord(m_info.turn), m_info.nextRoad),
            kSoundGuidance);
}

void NaviManager::say(const QString &text, int soundType)
{
    if (soundType == kSoundTone) {
        Q_EMIT prompt(text, soundType);
        return;
    }
    // Empty text adds nothing but still flushes, which is how advance releases held prompts on
    // each update.
    if (!text.isEmpty())
        m_held.append(text);
    if (m_stillPlaying && m_stillPlaying())
        return;
    // m_held is emptied before emitting, so a slot that leads back into say starts from an empty
    // queue rather than seeing these lines again.
    const QStringList ready = std::exchange(m_held, {});
    for (const QString &line : ready)
        Q_EMIT prompt(line, soundType);
}
