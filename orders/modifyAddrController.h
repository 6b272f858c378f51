#pragma once

#include "orders/AddressFormController.h"

#include <QVariantMap>

// "修改收货地址": changes an address of the list ("upd" with its id).
class modifyAddrController : public AddressFormController {
    Q_OBJECT
public:
    explicit modifyAddrController(QObject *parent = nullptr);

    // The AddressRecord being edited, set before the push.
    void setAddrDict(const QVariantMap &record) { m_addrDict = record; }
    QVariantMap addrDict() const { return m_addrDict; }

protected:
    std::optional<QVariant> recordId() const override;
    void fillFields() override;

private:
    QVariantMap m_addrDict;
};
