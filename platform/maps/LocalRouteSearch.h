#pragma once

#include "platform/maps/RouteSearch.h"
#include "platform/maps/SampleGeography.h"

// Routes on the sample area's roads, on a worker thread: a straight leg from the start to the
// nearest road (at most 3 km), the shortest path by time (driving strategy 0) or distance
// (strategy 2, walking) over the road graph, and a straight leg to the end. Cars keep off
// footpaths. Places are the sample places within 5 km.
class LocalRouteSearch : public RouteSearch {
    Q_OBJECT
public:
    using RouteSearch::RouteSearch;

    void searchRoute(Mode mode, const QGeoCoordinate &from, const QGeoCoordinate &to, int strategy, QObject *context,
                     RouteCompletion done) override;
    void searchPlaces(const QGeoCoordinate &around, const QString &keyword, int sortRule, QObject *context,
                      PlaceCompletion done) override;

    // The search itself, on the calling thread; an empty list with `error` set when no route.
    static QList<Route> routesOn(const SampleGeography &geo, Mode mode, const QGeoCoordinate &from, const QGeoCoordinate &to,
                                 int strategy, QString *error);
    static QList<RoutePlace> placesOn(const SampleGeography &geo, const QGeoCoordinate &around, const QString &keyword,
                                      int sortRule);
};
