/*
 * Turns the location source's stream into a single position: the first update with a valid
 * coordinate sets m_arrived, stops the source and emits both values as "%0.8f" texts. Failures
 * before that emit failed() and leave the source running, so a later fix can still arrive; once
 * m_arrived is set, further fixes and failures emit nothing.
 */
#include "home/FirstPosition.h"

#include "platform/foundation/Format.h"
#include "platform/kits/LocationSource.h"

#include <QDebug>

FirstPosition::FirstPosition(QObject *parent)
    : QObject(parent)
    , m_source(new LocationSource(this))
{
    connect(m_source, &LocationSource::locationUpdated, this, [this](const QGeoPositionInfo &fix) {
        // Updates without a valid coordinate are skipped silently rather than counted as failures.
        if (m_arrived || !fix.coordinate().isValid())
            return;
        // Set before stop() so that an update delivered while stopping cannot emit a second
        // arrival.
        m_arrived = true;
        stop();
        const QGeoCoordinate where = fix.coordinate();
        Q_EMIT arrived(Format::string(QStringLiteral("%0.8f"), where.latitude()),
                       Format::string(QStringLiteral("%0.8f"), where.longitude()));
    });
    connect(m_source, &LocationSource::locationFailed, this, [this](const LocationError &error) {
        qDebug().noquote() << Format::string(QStringLiteral("amaperror:%@"), error.description);
        if (!m_arrived)
            Q_EMIT failed();
    });
}

void FirstPosition::start()
{
    m_source->startUpdatingLocation();
}

void FirstPosition::stop()
{
    m_source->stopUpdatingLocation();
}
