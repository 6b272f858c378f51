/*
 * Holds the shared location-services switch and builds position sources for LocationSource.
 * Sources come first from an installed factory, then from an NMEA log named by the build settings,
 * then from the system's default source.
 */
#include "platform/kits/LocationServices.h"

#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/SharedInstance.h"

#include <QFile>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>

LocationServices *LocationServices::shared()
{
    return SharedInstance<LocationServices>::holder().get();
}

void LocationServices::setServicesEnabled(bool enabled)
{
    // Emits only on a real change, so each connected LocationSource hears a switch once.
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT servicesEnabledChanged(enabled);
}

QGeoPositionInfoSource *LocationServices::createPositionSource(QObject *parent)
{
    if (m_factory)
        return m_factory(parent);
    const QString nmeaFile = BuildSettings::value(QStringLiteral("LocationNmeaFile"));
    if (!nmeaFile.isEmpty()) {
        auto *file = new QFile(nmeaFile);
        // An unreadable log ends with null rather than falling back to the system source.
        if (!file->open(QIODevice::ReadOnly)) {
            qWarning("location: cannot read the NMEA log %s", qPrintable(nmeaFile));
            delete file;
            return nullptr;
        }
        // Simulation mode replays the log at the pace of its own time stamps.
        auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent);
        // The file is parented to the source, so it is deleted along with it.
        file->setParent(source);
        source->setDevice(file);
        return source;
    }
    return QGeoPositionInfoSource::createDefaultSource(parent);
}
