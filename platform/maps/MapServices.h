#pragma once

#include <QObject>
#include <QPointer>

class ReverseGeocoder;

// The map services the screens share. Each is made on first use with its local
// implementation; tests put fakes in place (the holder owns what it is given).
class MapServices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static MapServices *shared();

    ReverseGeocoder *reverseGeocoder();
    void setReverseGeocoder(ReverseGeocoder *geocoder);

private:
    QPointer<ReverseGeocoder> m_geocoder;
};
