/*
 * Builds the choice lists of the application forms: fixed genders and hours, plus lists taken from
 * the user configuration or from server records, with each value turned to text by
 * Format::describe.
 */
#include "member/CoopFormLists.h"

#include "core/AppConfig.h"
#include "platform/foundation/Format.h"

#include <QVariantList>

QStringList CoopFormLists::genders()
{
    return {QStringLiteral("女"), QStringLiteral("男")};
}

QStringList CoopFormLists::configList(const QString &key)
{
    QStringList items;
    for (const QVariant &item : AppConfig::getArrayByUserConfigInfo(key).toList())
        items.append(Format::describe(item));
    return items;
}

QStringList CoopFormLists::hours()
{
    QStringList items;
    for (int hour = 1; hour <= 24; ++hour)
        items.append(QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')));
    return items;
}

QStringList CoopFormLists::texts(const QVariantList &records, const QString &key)
{
    QStringList items;
    for (const QVariant &record : records)
        items.append(Format::describe(record.toMap().value(key)));
    return items;
}
