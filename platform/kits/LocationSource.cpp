/*
 * Turns a position source from LocationServices into one screen's fixes and failures. The source
 * is created on the first start and reused after that. Fixes pass validity and distance checks
 * before locationUpdated, and errors become LocationError texts before locationFailed. m_updating
 * gates every report, and m_run lets a queued start-up failure reach only the start that queued
 * it.
 */
#include "platform/kits/LocationSource.h"

#include "platform/kits/LocationServices.h"

#include <QtMath>

namespace {
LocationError servicesOffError()
{
    return {QGeoPositionInfoSource::AccessError, QStringLiteral("定位服务未开启"),
            QStringLiteral("请在系统设置中打开定位服务后重试")};
}

LocationError sourceError(QGeoPositionInfoSource::Error code)
{
    // AccessError reuses the services-off error, the only one with a recovery suggestion; other
    // codes get a description alone.
    switch (code) {
    case QGeoPositionInfoSource::AccessError:
        return servicesOffError();
    case QGeoPositionInfoSource::ClosedError:
        return {code, QStringLiteral("定位已中断"), QString()};
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return {code, QStringLiteral("暂时无法获取位置"), QString()};
    default:
        return {code, QStringLiteral("定位失败"), QString()};
    }
}

bool isUsable(const QGeoCoordinate &c)
{
    return c.isValid() && qIsFinite(c.latitude()) && qIsFinite(c.longitude());
}
} // namespace

LocationSource::LocationSource(QObject *parent)
    : QObject(parent)
{
    connect(LocationServices::shared(), &LocationServices::servicesEnabledChanged, this,
            &LocationSource::servicesSwitched);
}

LocationSource::~LocationSource()
{
    stopUpdatingLocation();
}

void LocationSource::startUpdatingLocation()
{
    start(false);
}

void LocationSource::requestLocation()
{
    start(true);
}

void LocationSource::start(bool once)
{
    // Set even when already updating, so requestLocation on a running source makes its next fix or
    // failure the last one.
    m_once = once;
    if (m_updating)
        return;
    m_updating = true;
    // Example: a start queues a services-off failure as run 1; a stop and a restart before the
    // next turn make m_run 2, so the first queued call sees the mismatch and drops itself.
    const quint64 run = ++m_run;
    // Failures found at the start are reported on the next turn, so the screen that starts
    // the source has finished setting up (its waiting indicator shown) before it hears.
    auto failLater = [this, run](const LocationError &error) {
        QMetaObject::invokeMethod(
            this,
            [this, run, error] {
                if (m_updating && m_run == run)
                    fail(error, true);
            },
            Qt::QueuedConnection);
    };
    if (!LocationServices::shared()->servicesEnabled()) {
        failLater(servicesOffError());
        return;
    }
    if (!m_source) {
        m_source = LocationServices::shared()->createPositionSource(this);
        if (m_source) {
            connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, &LocationSource::positionUpdated);
            connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, &LocationSource::sourceFailed);
        }
    }
    if (!m_source) {
        failLater({QGeoPositionInfoSource::AccessError, QStringLiteral("本机没有可用的定位服务"),
                   QStringLiteral("请开启系统定位服务（geoclue2），或在设置 LocationNmeaFile 中指定定位记录")});
        return;
    }
    m_source->startUpdates();
}

void LocationSource::stopUpdatingLocation()
{
    if (!m_updating)
        return;
    m_updating = false;
    if (m_source)
        m_source->stopUpdates();
}

void LocationSource::positionUpdated(const QGeoPositionInfo &fix)
{
    if (!m_updating || !isUsable(fix.coordinate()))
        return;
    // The filter measures from the last reported fix, not the last received one: with 10 m, a fix
    // 6 m away is dropped, and one 12 m away is reported even if it lies only 6 m past the dropped
    // one.
    if (m_distanceFilter > 0 && m_last.coordinate().isValid()
        && m_last.coordinate().distanceTo(fix.coordinate()) < m_distanceFilter)
        return;
    m_last = fix;
    // Stopping before the emit lets a slot call requestLocation again and start afresh.
    if (m_once)
        stopUpdatingLocation();
    Q_EMIT locationUpdated(fix);
}

void LocationSource::sourceFailed(QGeoPositionInfoSource::Error code)
{
    if (!m_updating || code == QGeoPositionInfoSource::NoError)
        return;
    // Only an update timeout is non-fatal; a one-shot request still stops on it in fail.
    fail(sourceError(code), code != QGeoPositionInfoSource::UpdateTimeoutError);
}

void LocationSource::fail(const LocationError &error, bool fatal)
{
    // Stops before emitting, so a handler sees isUpdating false and may restart.
    if (fatal || m_once)
        stopUpdatingLocation();
    Q_EMIT locationFailed(error);
}

void LocationSource::servicesSwitched(bool enabled)
{
    // Switching services back on restarts nothing; the screen has to start again.
    if (!enabled && m_updating)
        fail(servicesOffError(), true);
}
