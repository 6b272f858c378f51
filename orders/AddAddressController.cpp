/*
 * Fills the shared form with the add texts; it keeps the base's empty record id.
 */
#include "orders/AddAddressController.h"

AddAddressController::AddAddressController(QObject *parent)
    : AddressFormController({QStringLiteral("新建收货地址"), QStringLiteral("请填写具体地址"), QStringLiteral("添加成功"), 90, 100, 90},
                            parent)
{
}
