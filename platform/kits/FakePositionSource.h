#pragma once

#include <QDateTime>
#include <QGeoCoordinate>
#include <QGeoPositionInfoSource>
#include <QList>
#include <QObject>
#include <QPointer>

// Positions a test drives. Once installed it feeds every LocationSource that starts from then
// on; it belongs to LocationServices and goes when the shared instances are reset. Switching
// services off is LocationServices::setServicesEnabled(false).
//
//     FakePositionSource *gps = FakePositionSource::install();
//     gps->pushFix(QGeoCoordinate(31.8316, 117.3178));
//     gps->pushFailure(QGeoPositionInfoSource::UpdateTimeoutError);
class FakePositionSource : public QObject {
    Q_OBJECT
public:
    static FakePositionSource *install();

    // Hands the fix to every started source; the time stamp defaults to now.
    void pushFix(const QGeoCoordinate &coordinate, const QDateTime &timestamp = QDateTime());
    void pushFailure(QGeoPositionInfoSource::Error error);

    // Sources made from this fake that are updating now.
    int updatingCount() const;

private:
    using QObject::QObject;
    class Feed;
    QList<QPointer<Feed>> m_feeds;
};
