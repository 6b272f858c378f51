#pragma once

#include "platform/maps/ReverseGeocoder.h"

#include <QPointer>

// A geocoder tests drive: it records every request and answers only when told, in order.
//
//     auto *geocoder = new FakeReverseGeocoder;
//     MapServices::shared()->setReverseGeocoder(geocoder);
//     ... geocoder->answer({Placemark{"西湖牌友会馆", "杭州市", {}}});
class FakeReverseGeocoder : public ReverseGeocoder {
    Q_OBJECT
public:
    using ReverseGeocoder::ReverseGeocoder;

    void reverseGeocode(const QGeoCoordinate &coordinate, QObject *context, Completion done) override;

    // Every coordinate asked for, answered or not.
    const QList<QGeoCoordinate> &requests() const { return m_requests; }
    int pendingCount() const { return int(m_pending.size()); }

    // Answers the oldest pending request (a placemark's empty coordinate becomes the request's);
    // false when none is pending. A request whose context is gone is dropped unanswered.
    bool answer(const QList<Placemark> &placemarks);
    bool fail(const QString &error = QStringLiteral("geocoding failed"));

Q_SIGNALS:
    void requested(const QGeoCoordinate &coordinate);

private:
    struct Pending {
        QGeoCoordinate coordinate;
        QPointer<QObject> context;
        Completion done;
    };
    bool reply(const QList<Placemark> &placemarks, const QString &error);

    QList<QGeoCoordinate> m_requests;
    QList<Pending> m_pending;
};
