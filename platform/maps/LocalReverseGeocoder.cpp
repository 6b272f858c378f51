/*
 * Names a coordinate from the bundled sample geography. placemarksAt does the lookup
 * synchronously, and reverseGeocode runs it on a QtConcurrent worker, then passes the result to
 * the completion on the geocoder's thread through a QFutureWatcher. A coordinate that is not
 * usable never reaches the worker: a queued call refuses it, so that completion also arrives only
 * after reverseGeocode has returned.
 */
#include "platform/maps/LocalReverseGeocoder.h"

#include "platform/maps/SampleGeography.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

namespace {
constexpr double kPlaceRadius = 120;
constexpr double kRoadRadius = 300;
constexpr double kCityRadius = 60000;
} // namespace

QList<Placemark> LocalReverseGeocoder::placemarksAt(const QGeoCoordinate &coordinate)
{
    if (!SampleGeography::isUsable(coordinate))
        return {};
    const auto geo = SampleGeography::bundled();
    // The locality is looked up first so the last fallback can reuse it as the name. A point
    // within 60 km of a city but near no place or road comes back named after the city; a point
    // near none of them leaves the name empty, which yields an empty list with no error.
    Placemark mark{QString(), QString(), coordinate};
    if (const auto *city = geo->nearestCity(coordinate, kCityRadius))
        mark.locality = city->name;
    if (const auto *place = geo->nearestPlace(coordinate, kPlaceRadius))
        mark.name = place->name;
    else if (const auto *road = geo->nearestRoad(coordinate, kRoadRadius))
        mark.name = road->name;
    else
        mark.name = mark.locality;
    if (mark.name.isEmpty())
        return {};
    return {mark};
}

void LocalReverseGeocoder::reverseGeocode(const QGeoCoordinate &coordinate, QObject *context, Completion done)
{
    QPointer<QObject> guard(context);
    if (!SampleGeography::isUsable(coordinate)) {
        // The refusal is queued on the context when there is one, else on the geocoder, and the
        // guard still checks that the context is alive when it runs.
        QMetaObject::invokeMethod(
            context ? context : this,
            [guard, done] {
                if (guard)
                    done({}, refusedCoordinateError());
            },
            Qt::QueuedConnection);
        return;
    }
    // The first call reads the area; both stay off the UI thread. The watcher belongs to the
    // geocoder, so no answer comes once either the geocoder or the context is gone.
    auto *watcher = new QFutureWatcher<QList<Placemark>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, guard, done] {
        watcher->deleteLater();
        if (guard)
            done(watcher->result(), QString());
    });
    watcher->setFuture(QtConcurrent::run([coordinate] { return placemarksAt(coordinate); }));
}
