#pragma once

#include "platform/maps/ReverseGeocoder.h"

// Names positions from the bundled sample geography, on a worker thread: the nearest sample
// place within 120 m, else the nearest road within 300 m, else the city; the locality is the
// nearest city centre within 60 km. Far from all of them there is no placemark.
class LocalReverseGeocoder : public ReverseGeocoder {
    Q_OBJECT
public:
    using ReverseGeocoder::ReverseGeocoder;

    void reverseGeocode(const QGeoCoordinate &coordinate, QObject *context, Completion done) override;

    // The answer itself, on the calling thread; the tests read it directly.
    static QList<Placemark> placemarksAt(const QGeoCoordinate &coordinate);
};
