#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>

// The rows of the address list: a 10-point spacer before every row, the "新增收货地址" row at 1,
// and address k at row 2k + 3; 2n + 2 rows for n addresses.
class AddressListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Kind { Spacer, AddRow, Address };
    enum Role { KindRole = Qt::UserRole + 1, RecordRole };

    static constexpr int kSpacerHeight = 10;
    static constexpr int kAddRowHeight = 45;
    static constexpr int kAddressHeight = 60;

    using QAbstractListModel::QAbstractListModel;

    const QList<QVariantMap> &addresses() const { return m_addresses; }
    void setAddresses(const QList<QVariantMap> &addresses);
    // Removes the address at `index` with its spacer; nothing when out of range.
    void removeAddress(int index);

    static int rowForAddress(int index) { return 2 * index + 3; }
    // The address shown on `row`, -1 for a spacer or the add row.
    static int addressForRow(int row) { return row >= 3 && row % 2 == 1 ? row / 2 - 1 : -1; }
    static Kind kindOfRow(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<QVariantMap> m_addresses;
};
