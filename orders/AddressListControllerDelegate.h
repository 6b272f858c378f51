#pragma once

#include <QVariantMap>

// Receives the delivery address the member picked from the address list.
class AddressListControllerDelegate {
public:
    virtual ~AddressListControllerDelegate() = default;
    // `address` is the AddressRecord as the server sent it: "id", "receiveName", "receiveTel",
    // "qu", "address", "sex" (and whatever else it carries).
    virtual void getSelectAddrItem(const QVariantMap &address) = 0;
};
