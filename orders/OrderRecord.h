#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The kind of an order, written as text ("0", "1", "2") in requests and hand-offs.
enum class OrderType { CardHall = 0, Teacher = 1, Goods = 2 };

// One order as "shop/order/orderDetail.ajax" describes it. The detail pages keep a copy and
// write local status changes into it.
class OrderRecord {
public:
    OrderRecord() = default;
    explicit OrderRecord(const QVariantMap &values);

    // False until a record arrived: the pages' actions stay inert meanwhile.
    bool isLoaded() const { return m_loaded; }
    QVariantMap values() const { return m_values; }
    QVariant value(const QString &key) const { return m_values.value(key); }
    // A value as text; missing and null values (and nested objects) are the empty text.
    QString text(const QString &key) const;

    // The integer value of "status" (number or text); 0 when it has none.
    int status() const;
    void setStatus(int status);

    static QString typeCode(OrderType type);

    // Posted when a page changed an order on the server (paid, receipt confirmed, evaluated, a
    // refund asked for); the order list reads its page again when the member comes back to it.
    static inline const QString kChangedNotification = QStringLiteral("OrderChanged");
    static void postChanged();

private:
    QVariantMap m_values;
    bool m_loaded = false;
};
