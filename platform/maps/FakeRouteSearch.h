#pragma once

#include "platform/maps/RouteSearch.h"

#include <QPointer>

// A search tests drive: it records every request and answers only when told, oldest first.
class FakeRouteSearch : public RouteSearch {
    Q_OBJECT
public:
    struct Request {
        Mode mode = Mode::Driving;
        QGeoCoordinate from;
        QGeoCoordinate to;
        int strategy = 0;
        // Place searches: the keyword and sort rule (mode and `to` unused).
        bool places = false;
        QString keyword;
    };

    using RouteSearch::RouteSearch;

    void searchRoute(Mode mode, const QGeoCoordinate &from, const QGeoCoordinate &to, int strategy, QObject *context,
                     RouteCompletion done) override;
    void searchPlaces(const QGeoCoordinate &around, const QString &keyword, int sortRule, QObject *context,
                      PlaceCompletion done) override;

    const QList<Request> &requests() const { return m_requests; }
    int pendingCount() const { return int(m_pending.size()); }

    // Answer the oldest pending request of its kind; false when none is pending. An answer
    // whose context is gone is dropped.
    bool answerRoute(const QList<Route> &routes, const QString &error = QString());
    bool answerPlaces(const QList<RoutePlace> &places, const QString &error = QString());

Q_SIGNALS:
    void requested();

private:
    struct Pending {
        bool places = false;
        QPointer<QObject> context;
        RouteCompletion route;
        PlaceCompletion place;
    };
    QList<Request> m_requests;
    QList<Pending> m_pending;
};
