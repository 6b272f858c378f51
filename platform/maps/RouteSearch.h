#pragma once

#include "platform/maps/Route.h"

#include <QObject>

#include <functional>

// Route and place search. The app's is MapServices::shared()->routeSearch(); tests put a
// FakeRouteSearch there. Every answer comes once, later, on the calling thread, and never
// after `context` is gone; `error` is empty on success.
class RouteSearch : public QObject {
    Q_OBJECT
public:
    enum class Mode { Driving, Walking };
    // Driving strategies: 0 the quickest, 2 the shortest.
    static constexpr int kFastest = 0;
    static constexpr int kShortest = 2;

    using RouteCompletion = std::function<void(const QList<Route> &routes, const QString &error)>;
    using PlaceCompletion = std::function<void(const QList<RoutePlace> &places, const QString &error)>;

    using QObject::QObject;

    virtual void searchRoute(Mode mode, const QGeoCoordinate &from, const QGeoCoordinate &to, int strategy,
                             QObject *context, RouteCompletion done) = 0;
    // Places whose name holds `keyword`, nearest first (sort rule 1) or in the data's order.
    virtual void searchPlaces(const QGeoCoordinate &around, const QString &keyword, int sortRule, QObject *context,
                              PlaceCompletion done) = 0;
};
