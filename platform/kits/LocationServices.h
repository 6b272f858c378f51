#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QGeoPositionInfoSource;

// The device's location services, shared by every LocationSource: whether they are on, the
// map service's key, and where positions come from.
//
// Positions come, in this order, from the factory a test installs (see FakePositionSource),
// from an NMEA log replayed at its own pace from the file the "LocationNmeaFile" setting
// names, or from the system's default position source (geoclue2 on Linux).
class LocationServices : public QObject {
    Q_OBJECT
public:
    using SourceFactory = std::function<QGeoPositionInfoSource *(QObject *parent)>;

    using QObject::QObject;

    static LocationServices *shared();

    // The map service's key, given once at start-up and read by the map pages.
    void setApiKey(const QString &apiKey) { m_apiKey = apiKey; }
    QString apiKey() const { return m_apiKey; }

    // On by default. Off, every source that starts (or is running) fails with an access
    // error, as a phone does when the member has turned location services off.
    bool servicesEnabled() const { return m_enabled; }
    void setServicesEnabled(bool enabled);

    // A new position source owned by `parent`; null when the device offers none.
    QGeoPositionInfoSource *createPositionSource(QObject *parent);
    // Replaces where new sources come from; an empty factory goes back to the device.
    void setSourceFactory(SourceFactory factory) { m_factory = std::move(factory); }

Q_SIGNALS:
    void servicesEnabledChanged(bool enabled);

private:
    QString m_apiKey;
    bool m_enabled = true;
    SourceFactory m_factory;
};
