/*
 * Fills the shared address form from the record being edited and gives the form that record's id,
 * so saving changes the record instead of adding one. The constructor hands the title, the street
 * placeholder, the success message and three numbers to AddressFormController.
 */
#include "orders/modifyAddrController.h"

#include "orders/MemberAddress.h"

#include <QLineEdit>

modifyAddrController::modifyAddrController(QObject *parent)
    : AddressFormController({QStringLiteral("修改收货地址"), QStringLiteral("例:摩天大厦C座11608"), QStringLiteral("修改成功"), 100, 90, 80},
                            parent)
{
}

std::optional<QVariant> modifyAddrController::recordId() const
{
    // The optional is always set: a record without "id" gives an invalid QVariant inside it, not
    // nothing.
    return m_addrDict.value(QStringLiteral("id"));
}

void modifyAddrController::fillFields()
{
    // Each field shows the record's value under that key.
    field(NameTag)->setText(MemberAddress::text(m_addrDict, "receiveName"));
    field(PhoneTag)->setText(MemberAddress::text(m_addrDict, "receiveTel"));
    field(RegionTag)->setText(MemberAddress::text(m_addrDict, "qu"));
    field(StreetTag)->setText(MemberAddress::text(m_addrDict, "address"));
    // Anything but "先生", or nothing, shows and sends "女士".
    showSex(MemberAddress::text(m_addrDict, "sex"));
}
