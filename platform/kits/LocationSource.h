#pragma once

#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QObject>
#include <QString>

// Why locating failed. `code` keeps the Qt position source's numbers, so 0 (AccessError) is
// "location services are off or refused": the one failure a screen explains to the member,
// with `recoverySuggestion`.
struct LocationError {
    QGeoPositionInfoSource::Error code = QGeoPositionInfoSource::UnknownSourceError;
    QString description;
    QString recoverySuggestion;
};

// One screen's position source. The screen makes its own, parented to itself so that it stops
// and goes with the screen, and listens to its two signals:
//
//     m_location = new LocationSource(this);
//     m_location->setDistanceFilter(10);
//     connect(m_location, &LocationSource::locationUpdated, this, &Screen::located);
//     connect(m_location, &LocationSource::locationFailed, this, &Screen::locatingFailed);
//     m_location->startUpdatingLocation();     // or requestLocation() for one answer
//
// Fixes come from LocationServices (the system, an NMEA replay, or a test's fake). A fix
// without a valid coordinate is never reported; one closer than the distance filter to the
// last reported fix is dropped. Signals arrive on the thread that made the source.
class LocationSource : public QObject {
    Q_OBJECT
public:
    explicit LocationSource(QObject *parent = nullptr);
    ~LocationSource() override;

    // Metres a fix must lie from the last reported one; 0 (the default) reports every fix.
    void setDistanceFilter(double metres) { m_distanceFilter = metres > 0 ? metres : 0; }
    double distanceFilter() const { return m_distanceFilter; }

    // Reports fixes until stopped. Failures do not stop the updates, except those after which
    // no fix can come (services off, no source, the source closed): those stop them.
    void startUpdatingLocation();
    // Reports the first fix or the first failure, then stops.
    void requestLocation();
    void stopUpdatingLocation();
    bool isUpdating() const { return m_updating; }

    // The last fix reported; invalid before the first.
    QGeoPositionInfo lastLocation() const { return m_last; }

Q_SIGNALS:
    void locationUpdated(const QGeoPositionInfo &fix);
    void locationFailed(const LocationError &error);

private:
    void start(bool once);
    void positionUpdated(const QGeoPositionInfo &fix);
    void sourceFailed(QGeoPositionInfoSource::Error code);
    void fail(const LocationError &error, bool fatal);
    void servicesSwitched(bool enabled);

    QGeoPositionInfoSource *m_source = nullptr;
    QGeoPositionInfo m_last;
    double m_distanceFilter = 0;
    bool m_updating = false;
    bool m_once = false;
    // Counts starts, so a failure queued for one start is dropped after a stop or a restart.
    quint64 m_run = 0;
};

Q_DECLARE_METATYPE(LocationError)
