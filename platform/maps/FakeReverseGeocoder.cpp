/*
 * Test reverse geocoder that records each request and answers them in arrival order when answer()
 * or fail() is called. Completions whose context has been destroyed are skipped, and missing
 * placemark coordinates are filled in from the request.
 */
#include "platform/maps/FakeReverseGeocoder.h"

void FakeReverseGeocoder::reverseGeocode(const QGeoCoordinate &coordinate, QObject *context, Completion done)
{
    m_requests.append(coordinate);
    m_pending.append({coordinate, context, std::move(done)});
    Q_EMIT requested(coordinate);
}

bool FakeReverseGeocoder::answer(const QList<Placemark> &placemarks)
{
    return reply(placemarks, QString());
}

bool FakeReverseGeocoder::fail(const QString &error)
{
    return reply({}, error);
}

bool FakeReverseGeocoder::reply(const QList<Placemark> &placemarks, const QString &error)
{
    if (m_pending.isEmpty())
        return false;
    const Pending request = m_pending.takeFirst();
    // The request is still used up, so the next answer goes to the one after it.
    if (!request.context)
        return true;
    QList<Placemark> marks = placemarks;
    for (Placemark &mark : marks)
        if (!mark.coordinate.isValid())
            mark.coordinate = request.coordinate;
    request.done(marks, error);
    return true;
}
