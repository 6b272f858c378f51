/*
 * Turns an order's status into a number, into the action button's title, and into the
 * member-facing text from the user config's "OrderStatus" dictionary.
 */
#include "orders/OrderStatusCode.h"

#include "core/AppConfig.h"

#include <QRegularExpression>

#include <climits>
#include <cmath>

int OrderStatusCode::fromValue(const QVariant &status)
{
    switch (status.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool: {
        // Bool counts as a number here, so true gives 1 and false gives 0; a value of 2.7
        // truncates to 2.
        const double number = status.toDouble();
        // Out-of-range numbers are no status of ours: they offer nothing, like 4 or -1.
        if (!std::isfinite(number) || number > INT_MAX || number < INT_MIN)
            return -1;
        return int(number);
    }
    case QMetaType::QString: {
        // Only a leading integer counts, after optional whitespace: " 12a" gives 12, while "a12"
        // does not match and gives 0.
        static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
        const QRegularExpressionMatch match = leading.match(status.toString());
        if (!match.hasMatch())
            return 0;
        bool ok = false;
        const int value = match.captured(1).toInt(&ok);
        // Text with too many digits for an int fails toInt and gives -1, like the out-of-range
        // numbers above.
        return ok ? value : -1;
    }
    default:
        return 0;
    }
}

QString OrderStatusCode::actionTitle(int status)
{
    switch (status) {
    case WaitingForPayment:
        return QStringLiteral("付款");
    case Paid:
        return QStringLiteral("确认收货");
    case ReceiptConfirmed:
        return QStringLiteral("评价");
    default:
        return QString();
    }
}

QString OrderStatusCode::displayText(const QString &key)
{
    const QVariant text = AppConfig::getDictionaryByUserConfigInfo(QStringLiteral("OrderStatus")).toMap().value(key);
    // A missing key or an entry that is not text gives the empty text.
    return text.typeId() == QMetaType::QString ? text.toString() : QString();
}
