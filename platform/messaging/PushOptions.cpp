/*
 * Serializes a member's push options to JSON and works out what a settings edit must write back.
 */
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
    // Each missing key falls back to the struct's own default: Summary style, do-not-disturb Off,
    // and hours of -1.
    options.displayStyle =
        PushDisplayStyle(json.value(QStringLiteral("displayStyle")).toInt(int(PushDisplayStyle::Summary)));
    options.noDisturbStatus =
        NoDisturbStatus(json.value(QStringLiteral("noDisturbStatus")).toInt(int(NoDisturbStatus::Off)));
    options.noDisturbStartHour = json.value(QStringLiteral("noDisturbStartHour")).toInt(-1);
    options.noDisturbEndHour = json.value(QStringLiteral("noDisturbEndHour")).toInt(-1);
    return options;
}

std::optional<PushOptions> PushOptions::edited(const PushOptions &current, const PushOptions &working)
{
    // Starting from `current` keeps its nickname whatever `working` holds.
    PushOptions result = current;
    bool changed = false;
    if (working.displayStyle != current.displayStyle) {
        result.displayStyle = working.displayStyle;
        changed = true;
    }
    // Mode and both hours travel together as one period: current Night 22-7 with working Night
    // 22-6 writes Night 22-6, and any single differing field copies all three.
    if (working.noDisturbStatus != current.noDisturbStatus || working.noDisturbStartHour != current.noDisturbStartHour
        || working.noDisturbEndHour != current.noDisturbEndHour) {
        result.noDisturbStatus = working.noDisturbStatus;
        result.noDisturbStartHour = working.noDisturbStartHour;
        result.noDisturbEndHour = working.noDisturbEndHour;
        changed = true;
    }
    // Equal style and equal period answer nothing, so the caller can skip the write.
    if (!changed)
        return std::nullopt;
    return result;
}
