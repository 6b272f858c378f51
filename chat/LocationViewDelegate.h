#pragma once

#include <QString>

// Who sends the position the member chose on the location screen.
class LocationViewDelegate {
public:
    virtual ~LocationViewDelegate() = default;
    virtual void sendLocationLatitude(double latitude, double longitude, const QString &address) = 0;
};
