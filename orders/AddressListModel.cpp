#include "orders/AddressListModel.h"

#include <QSize>

void AddressListModel::setAddresses(const QList<QVariantMap> &addresses)
{
    beginResetModel();
    m_addresses = addresses;
    endResetModel();
}

void AddressListModel::removeAddress(int index)
{
    if (index < 0 || index >= m_addresses.size())
        return;
    const int row = rowForAddress(index);
    beginRemoveRows(QModelIndex(), row - 1, row);
    m_addresses.removeAt(index);
    endRemoveRows();
}

AddressListModel::Kind AddressListModel::kindOfRow(int row)
{
    if (row % 2 == 0)
        return Spacer;
    return row == 1 ? AddRow : Address;
}

int AddressListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(2 * m_addresses.size() + 2);
}

QVariant AddressListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Kind kind = kindOfRow(index.row());
    switch (role) {
    case KindRole:
        return kind;
    case Qt::DisplayRole:
        if (kind == AddRow)
            return QStringLiteral("新增收货地址");
        if (kind == Address)
            return m_addresses.at(addressForRow(index.row())).value(QStringLiteral("receiveName"));
        return {};
    case RecordRole:
        if (kind == Address)
            return m_addresses.at(addressForRow(index.row()));
        return {};
    case Qt::SizeHintRole:
        return QSize(0, kind == Spacer ? kSpacerHeight : kind == AddRow ? kAddRowHeight : kAddressHeight);
    default:
        return {};
    }
}

Qt::ItemFlags AddressListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Spacers take no taps.
    return kindOfRow(index.row()) == Spacer ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
