/*
 * Finds routes and nearby places over the bundled sample roads. routesOn builds an undirected
 * graph from every road the mode may use and joins the start and end to their nearest segments. It
 * runs Dijkstra by distance or by driving time, then folds the node chain into one step per run
 * along a road, with turn directions and instructions. placesOn filters sample places by distance
 * and keyword. searchRoute and searchPlaces run these on a worker thread and hand the result to
 * the completion on the search object's thread, but only while the context still exists.
 */
#include "platform/maps/LocalRouteSearch.h"

#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QtConcurrent>

#include <cmath>
#include <limits>
#include <queue>

namespace {
constexpr double kMaxLeg = 3000;         // metres from a point to the road it joins
constexpr double kWalkingSpeed = 5;      // km/h
constexpr double kLegDrivingSpeed = 15;  // km/h on the straight legs
constexpr double kRoutePlaceRadius = 5000;

// link stores each edge once per direction. road is the index into geo.roads() that cost and step
// naming read back.
struct Edge {
    int to;
    double metres;
    int road;  // -1 for a leg
};

struct Graph {
    QList<QGeoCoordinate> nodes;
    QList<QList<Edge>> edges;
    // Keyed by latitude and longitude rounded to millionths of a degree, so road points that meet
    // at a junction become one node and the roads connect. For example, 30.2500001 and 30.2499999
    // both round to 30250000.
    QHash<QPair<qint64, qint64>, int> index;

    int node(const QGeoCoordinate &c)
    {
        const QPair<qint64, qint64> key(std::llround(c.latitude() * 1e6), std::llround(c.longitude() * 1e6));
        const auto it = index.constFind(key);
        if (it != index.constEnd())
            return *it;
        nodes.append(c);
        edges.append(QList<Edge>());
        index.insert(key, int(nodes.size()) - 1);
        return int(nodes.size()) - 1;
    }
    void link(int a, int b, int road)
    {
        // A foot that lands exactly on a segment end maps to that end's node; skipping the
        // self-link keeps zero-length loops out of the graph.
        if (a == b)
            return;
        const double metres = nodes.at(a).distanceTo(nodes.at(b));
        edges[a].append({b, metres, road});
        edges[b].append({a, metres, road});
    }
};

bool usable(const SampleGeography &geo, RouteSearch::Mode mode, const SampleGeography::Road &road)
{
    // Walking may use any road, driving only roads whose kind has a positive driving speed. This
    // also keeps the time cost in routesOn from dividing by zero.
    return mode == RouteSearch::Mode::Walking || geo.drivingSpeed(road.kind) > 0;
}

// Joins `point` to the nearest usable segment: a node at the segment's nearest point, linked
// to both of its ends. -1 when no road is within reach.
int attach(Graph &graph, const SampleGeography &geo, RouteSearch::Mode mode, const QGeoCoordinate &point)
{
    int bestRoad = -1;
    qsizetype bestSegment = -1;
    // Starting at kMaxLeg means segments 3000 m or farther never win, so a point that far from
    // every usable road yields -1. The strict < keeps the first segment found on ties.
    double best = kMaxLeg;
    QGeoCoordinate foot;
    for (qsizetype r = 0; r < geo.roads().size(); ++r) {
        const auto &road = geo.roads().at(r);
        if (!usable(geo, mode, road))
            continue;
        for (qsizetype i = 1; i < road.points.size(); ++i) {
            QGeoCoordinate f;
            const double d = SampleGeography::distanceToSegment(point, road.points.at(i - 1), road.points.at(i), &f);
            if (d < best) {
                best = d;
                bestRoad = int(r);
                bestSegment = i;
                foot = f;
            }
        }
    }
    if (bestRoad < 0)
        return -1;
    const auto &road = geo.roads().at(bestRoad);
    // The foot becomes a node of its own, linked to both ends of its segment, so the search can
    // leave in either direction along that road. The original end-to-end edge stays in the graph
    // too.
    const int at = graph.node(foot);
    graph.link(at, graph.node(road.points.at(bestSegment - 1)), bestRoad);
    graph.link(at, graph.node(road.points.at(bestSegment)), bestRoad);
    return at;
}

RouteStep::Turn turnBetween(double inBearing, double outBearing)
{
    // Normalises the change of bearing into [-180, 180), even across north. For example, an
    // inbound bearing of 350° and an outbound bearing of 30° give fmod(220, 360) - 180 = 40, a
    // right turn. Anything within 30° either way counts as straight.
    double delta = std::fmod(outBearing - inBearing + 540.0, 360.0) - 180.0;
    if (delta > 30)
        return RouteStep::Turn::Right;
    if (delta < -30)
        return RouteStep::Turn::Left;
    return RouteStep::Turn::Straight;
}

QString instructionFor(const RouteStep &step, RouteSearch::Mode mode)
{
    // In the templates, %1 is the road name, %2 the verb for the mode and %3 the rounded metres.
    const QString verb = mode == RouteSearch::Mode::Walking ? QStringLiteral("步行") : QStringLiteral("行驶");
    const QString metres = QString::number(qRound(step.distance));
    switch (step.turn) {
    case RouteStep::Turn::Start:
        return QStringLiteral("从起点出发，沿%1%2%3米").arg(step.road, verb, metres);
    case RouteStep::Turn::Left:
        return QStringLiteral("左转进入%1，%2%3米").arg(step.road, verb, metres);
    case RouteStep::Turn::Right:
        return QStringLiteral("右转进入%1，%2%3米").arg(step.road, verb, metres);
    case RouteStep::Turn::Straight:
        return QStringLiteral("继续沿%1%2%3米").arg(step.road, verb, metres);
    case RouteStep::Turn::Arrive:
        return QStringLiteral("到达目的地");
    }
    return {};
}
} // namespace

QList<Route> LocalRouteSearch::routesOn(const SampleGeography &geo, Mode mode, const QGeoCoordinate &from,
                                        const QGeoCoordinate &to, int strategy, QString *error)
{
    // Sets the error only when the caller passed a place for it, and always returns an empty list,
    // so each failure path is a single return.
    auto refuse = [error](const QString &text) {
        if (error)
            *error = text;
        return QList<Route>();
    };
    if (!SampleGeography::isUsable(from) || !SampleGeography::isUsable(to))
        return refuse(QStringLiteral("无效的坐标"));
    const double walking = kWalkingSpeed / 3.6;
    // Points under a metre apart get a route without any road: a two-point path, one Arrive step,
    // and zero distance and duration. No graph is built for them.
    if (from.distanceTo(to) < 1) {
        Route same;
        same.path = {from, to};
        RouteStep arrive{QString(), RouteStep::Turn::Arrive, 0, {to}, QString()};
        arrive.instruction = instructionFor(arrive, mode);
        same.steps = {arrive};
        return {same};
    }

    Graph graph;
    // The graph is rebuilt on every call from the roads usable in this mode, so driving and
    // walking never share nodes and nothing the graph holds outlives the call.
    for (qsizetype r = 0; r < geo.roads().size(); ++r) {
        const auto &road = geo.roads().at(r);
        if (!usable(geo, mode, road))
            continue;
        for (qsizetype i = 1; i < road.points.size(); ++i)
            graph.link(graph.node(road.points.at(i - 1)), graph.node(road.points.at(i)), int(r));
    }
    // Attaching adds nodes after the road nodes, so it must happen before best, previous and
    // viaRoad are sized from graph.nodes.
    const int start = attach(graph, geo, mode, from);
    const int end = attach(graph, geo, mode, to);
    if (start < 0 || end < 0)
        return refuse(QStringLiteral("起点或终点附近没有道路"));

    // Only driving with a strategy other than kShortest weighs edges by seconds; walking and the
    // shortest strategy weigh by metres. For example, a 600 m edge on a road kind driven at 36
    // km/h costs 600 / 10 = 60.
    const bool byTime = mode == Mode::Driving && strategy != kShortest;
    auto cost = [&](const Edge &e) {
        return byTime ? e.metres / (geo.drivingSpeed(geo.roads().at(e.road).kind) / 3.6) : e.metres;
    };
    QList<double> best(graph.nodes.size(), std::numeric_limits<double>::infinity());
    QList<int> previous(graph.nodes.size(), -1);
    QList<int> viaRoad(graph.nodes.size(), -1);
    using Entry = std::pair<double, int>;
    // This is a min-heap on accumulated cost. A node can be pushed several times; an entry whose
    // score is above the node's best is stale and is skipped when popped. The loop stops as soon
    // as the end node is popped, because its cost is then final.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    best[start] = 0;
    open.push({0, start});
    while (!open.empty()) {
        const auto [score, at] = open.top();
        open.pop();
        if (score > best.at(at))
            continue;
        if (at == end)
            break;
        for (const Edge &e : graph.edges.at(at)) {
            const double next = score + cost(e);
            if (next < best.at(e.to)) {
                best[e.to] = next;
                previous[e.to] = at;
                viaRoad[e.to] = e.road;
                open.push({next, e.to});
            }
        }
    }
    // An infinite cost at the end means the two attachment points lie on parts of the road network
    // that never connect.
    if (!std::isfinite(best.at(end)))
        return refuse(QStringLiteral("未找到路线"));

    QList<int> chain;
    // Along this walk previous is -1 only at the start node, so walking back from end stops there;
    // prepend leaves the chain in travel order.
    for (int at = end; at != -1; at = previous.at(at))
        chain.prepend(at);

    Route route;
    route.path.append(from);
    // Consecutive points closer than 1 cm are merged, so a foot that coincides with `from`, or an
    // end node that coincides with `to`, is not repeated in the path.
    for (const int n : chain)
        if (route.path.last().distanceTo(graph.nodes.at(n)) > 0.01)
            route.path.append(graph.nodes.at(n));
    if (route.path.last().distanceTo(to) > 0.01)
        route.path.append(to);

    // Steps: one per run along one road; the legs belong to the first and last runs.
    const double firstLeg = from.distanceTo(graph.nodes.at(start));
    const double lastLeg = to.distanceTo(graph.nodes.at(end));
    RouteStep current;
    current.turn = RouteStep::Turn::Start;
    // The first step begins with the leg from `from` to the start node; its road stays empty until
    // the first edge names it.
    current.path = {from, graph.nodes.at(chain.first())};
    current.distance = firstLeg;
    for (qsizetype i = 1; i < chain.size(); ++i) {
        // viaRoad holds the road of the edge the search used to reach a node, so chain[i] names
        // the segment from chain[i - 1].
        const int road = viaRoad.at(chain.at(i));
        const QString name = geo.roads().at(road).name;
        const QGeoCoordinate a = graph.nodes.at(chain.at(i - 1)), b = graph.nodes.at(chain.at(i));
        const double metres = a.distanceTo(b);
        // A new step starts only when the road name changes, so consecutive segments of one road,
        // or different roads with the same name, merge into one step.
        if (current.road.isEmpty()) {
            current.road = name;
        } else if (name != current.road) {
            // current.path already holds at least three points here (from, the start node and one
            // segment end), so size - 2 is the point before a. The turn compares before→a with
            // a→b.
            const QGeoCoordinate before = current.path.at(current.path.size() - 2);
            const RouteStep::Turn turn = turnBetween(before.azimuthTo(a), a.azimuthTo(b));
            route.steps.append(current);
            current = RouteStep{name, turn, 0, {a}, QString()};
        }
        current.path.append(b);
        current.distance += metres;
        // Driving time uses the speed of each edge's own road kind. The legs are added after the
        // loop at a fixed speed.
        route.duration += mode == Mode::Walking ? metres / walking
                                                : metres / (geo.drivingSpeed(geo.roads().at(road).kind) / 3.6);
    }
    // A chain of one node, where start and end attach at the same foot, leaves the road unnamed,
    // so it gets the generic road label instead.
    if (current.road.isEmpty())
        current.road = geo.roads().isEmpty() ? QString() : QStringLiteral("道路");
    current.path.append(to);
    current.distance += lastLeg;
    route.steps.append(current);
    // The Arrive step has zero distance, so route.distance below sums only the real steps.
    route.steps.append(RouteStep{QString(), RouteStep::Turn::Arrive, 0, {to}, QString()});
    // Legs run at 5 km/h walking or 15 km/h driving. For example, legs of 100 m and 50 m when
    // driving add 150 / (15 / 3.6) = 36 s.
    const double legSpeed = (mode == Mode::Walking ? kWalkingSpeed : kLegDrivingSpeed) / 3.6;
    route.duration += (firstLeg + lastLeg) / legSpeed;
    for (RouteStep &step : route.steps) {
        step.instruction = instructionFor(step, mode);
        route.distance += step.distance;
    }
    return {route};
}

QList<RoutePlace> LocalRouteSearch::placesOn(const SampleGeography &geo, const QGeoCoordinate &around, const QString &keyword,
                                             int sortRule)
{
    QList<RoutePlace> places;
    if (!SampleGeography::isUsable(around))
        return places;
    for (const auto &place : geo.places()) {
        const double d = place.coordinate.distanceTo(around);
        // A place passes when it lies within 5000 m and either no keyword was given, or its name
        // contains the keyword, or its kind equals it exactly.
        if (d > kRoutePlaceRadius || (!keyword.isEmpty() && !place.name.contains(keyword) && place.kind != keyword))
            continue;
        // The place's road is the nearest road within 500 m, else an empty name.
        const auto *road = geo.nearestRoad(place.coordinate, 500);
        places.append({place.name, road ? road->name : QString(), place.coordinate, d});
    }
    // Sort rule 1 orders by distance, and stable_sort keeps the geography's order among equal
    // distances. Any other rule leaves the geography's order.
    if (sortRule == 1)
        std::stable_sort(places.begin(), places.end(), [](const RoutePlace &a, const RoutePlace &b) { return a.distance < b.distance; });
    return places;
}

void LocalRouteSearch::searchRoute(Mode mode, const QGeoCoordinate &from, const QGeoCoordinate &to, int strategy,
                                   QObject *context, RouteCompletion done)
{
    using Answer = std::pair<QList<Route>, QString>;
    QPointer<QObject> guard(context);
    // The watcher is a child of the search object, so destroying the search takes pending answers
    // with it. The guard also drops the answer once the context is destroyed.
    auto *watcher = new QFutureWatcher<Answer>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, guard, done] {
        watcher->deleteLater();
        if (guard)
            done(watcher->result().first, watcher->result().second);
    });
    // The worker captures only values and calls the static routesOn. Routes and error travel
    // together as one Answer because the future carries a single value.
    watcher->setFuture(QtConcurrent::run([mode, from, to, strategy] {
        QString error;
        QList<Route> routes = routesOn(*SampleGeography::bundled(), mode, from, to, strategy, &error);
        return Answer(routes, error);
    }));
}

void LocalRouteSearch::searchPlaces(const QGeoCoordinate &around, const QString &keyword, int sortRule, QObject *context,
                                    PlaceCompletion done)
{
    QPointer<QObject> guard(context);
    auto *watcher = new QFutureWatcher<QList<RoutePlace>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, guard, done] {
        watcher->deleteLater();
        if (guard)
            done(watcher->result(), QString());
    });
    watcher->setFuture(QtConcurrent::run([around, keyword, sortRule] {
        return placesOn(*SampleGeography::bundled(), around, keyword, sortRule);
    }));
}
