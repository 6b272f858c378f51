/*
 * Holds each route or place search, in arrival order, until a test answers it. Both kinds share
 * one pending queue, and each answer method takes the oldest entry of its own kind and skips the
 * other kind. So answering places leaves earlier route requests waiting, and the reverse.
 */
#include "platform/maps/FakeRouteSearch.h"

void FakeRouteSearch::searchRoute(Mode mode, const QGeoCoordinate &from, const QGeoCoordinate &to, int strategy,
                                  QObject *context, RouteCompletion done)
{
    m_requests.append({mode, from, to, strategy, false, QString()});
    m_pending.append({false, context, std::move(done), {}});
    Q_EMIT requested();
}

void FakeRouteSearch::searchPlaces(const QGeoCoordinate &around, const QString &keyword, int sortRule, QObject *context,
                                   PlaceCompletion done)
{
    m_requests.append({Mode::Driving, around, QGeoCoordinate(), sortRule, true, keyword});
    m_pending.append({true, context, {}, std::move(done)});
    Q_EMIT requested();
}

bool FakeRouteSearch::answerRoute(const QList<Route> &routes, const QString &error)
{
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (m_pending.at(i).places)
            continue;
        // takeAt removes the entry before its completion runs, so a completion that starts another
        // search queues it behind the rest instead of being answered by this same call.
        const Pending request = m_pending.takeAt(i);
        if (request.context)
            request.route(routes, error);
        return true;
    }
    return false;
}

bool FakeRouteSearch::answerPlaces(const QList<RoutePlace> &places, const QString &error)
{
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (!m_pending.at(i).places)
            continue;
        const Pending request = m_pending.takeAt(i);
        if (request.context)
            request.place(places, error);
        return true;
    }
    return false;
}
