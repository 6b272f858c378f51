/*
 * Wraps an order's reply object as a map. text reads a key as plain text, status and setStatus
 * work through the numeric status form, and postChanged broadcasts that an order changed on the
 * server.
 */
#include "orders/OrderRecord.h"

#include "orders/OrderStatusCode.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"

OrderRecord::OrderRecord(const QVariantMap &values)
    : m_values(values)
    , m_loaded(true)
{
}

QString OrderRecord::text(const QString &key) const
{
    const QVariant value = m_values.value(key);
    // Nested objects and lists read as no text, the same as missing keys.
    if (value.isNull() || value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList)
        return QString();
    return Format::describe(value);
}

int OrderRecord::status() const
{
    return OrderStatusCode::fromValue(m_values.value(QStringLiteral("status")));
}

void OrderRecord::setStatus(int status)
{
    m_values.insert(QStringLiteral("status"), Format::string(QStringLiteral("%d"), status));
}

QString OrderRecord::typeCode(OrderType type)
{
    return QString::number(int(type));
}

void OrderRecord::postChanged()
{
    NotificationCenter::defaultCenter()->postNotification(kChangedNotification);
}
