#pragma once

#include "orders/AddressFormController.h"

// "新建收货地址": a new delivery address ("add").
class AddAddressController : public AddressFormController {
    Q_OBJECT
public:
    explicit AddAddressController(QObject *parent = nullptr);
};
