#pragma once

#include <QString>

// Receives the region picked in the region picker.
class AddrCityControllerDelegate {
public:
    virtual ~AddrCityControllerDelegate() = default;
    // The province, city and district names joined with nothing between them. Optional: a
    // delegate that does not override it hears nothing.
    virtual void AddrCityControllerString(const QString &region) { Q_UNUSED(region) }
};
