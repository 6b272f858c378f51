#pragma once

#include "platform/maps/Placemark.h"

#include <QGeoCoordinate>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// Names a position. The app's geocoder is MapServices::shared()->reverseGeocoder(); tests put
// a FakeReverseGeocoder there.
//
//     MapServices::shared()->reverseGeocoder()->reverseGeocode(fix.coordinate(), this,
//         [this](const QList<Placemark> &placemarks, const QString &error) { ... });
class ReverseGeocoder : public QObject {
    Q_OBJECT
public:
    // `error` is empty on success; an empty list means nothing is known there.
    using Completion = std::function<void(const QList<Placemark> &placemarks, const QString &error)>;

    using QObject::QObject;

    // Answers once, later, on the calling thread, and never after `context` is gone. A
    // refused coordinate (invalid, NaN, out of range) answers with an error.
    virtual void reverseGeocode(const QGeoCoordinate &coordinate, QObject *context, Completion done) = 0;

    static QString refusedCoordinateError() { return QStringLiteral("无效的坐标"); }
};
