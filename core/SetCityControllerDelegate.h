#pragma once

#include <QVariantMap>

// Receives the city picker's choice.
class SetCityControllerDelegate {
public:
    virtual ~SetCityControllerDelegate() = default;
    // `city` holds the chosen city's "name"; `province` is empty after locating the member.
    virtual void SetCityCallBackGetCity(const QVariantMap &city, const QVariantMap &province) = 0;
};
