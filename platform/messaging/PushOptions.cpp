#include "platform/messaging/PushOptions.h"

QJsonObject PushOptions::toJson() const
{
    return QJsonObject{
        {QStringLiteral("nickname"), nickname},
        {QStringLiteral("displayStyle"), int(displayStyle)},
        {QStringLiteral("noDisturbStatus"), int(noDisturbStatus)},
        {QStringLiteral("noDisturbStartHour"), noDisturbStartHour},
        {QStringLiteral("noDisturbEndHour"), noDisturbEndHour},
    };
}

PushOptions PushOptions::fromJson(const QJsonObject &json)
{
    PushOptions options;
    options.nickname = json.value(QStringLiteral("nickname")).toString();
    options.displayStyle =
        PushDisplayStyle(json.value(QStringLiteral("displayStyle")).toInt(int(PushDisplayStyle::Summary)));
    options.noDisturbStatus =
        NoDisturbStatus(json.value(QStringLiteral("noDisturbStatus")).toInt(int(NoDisturbStatus::Off)));
    options.noDisturbStartHour = json.value(QStringLiteral("noDisturbStartHour")).toInt(-1);
    options.noDisturbEndHour = json.value(QStringLiteral("noDisturbEndHour")).toInt(-1);
    return options;
}
