/*
 * Converts a group record to and from a JSON object with one fixed key per field, and builds a
 * placeholder record from an id alone. toJson writes every field, lists as string arrays and the
 * style as its integer, so fromJson(toJson()) gives back an equal record. fromJson tolerates
 * missing keys, leaving each field at the empty or zero value of its type.
 */
#include "platform/messaging/MessagingGroup.h"

#include <QJsonArray>

MessagingGroup MessagingGroup::withId(const QString &groupId)
{
    MessagingGroup group;
    // Every other field keeps its default, so the placeholder reads as private, with push enabled
    // and empty lists.
    group.groupId = groupId;
    return group;
}

QJsonObject MessagingGroup::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), groupId},
        {QStringLiteral("subject"), subject},
        {QStringLiteral("description"), description},
        {QStringLiteral("public"), isPublic},
        {QStringLiteral("owner"), owner},
        {QStringLiteral("occupants"), QJsonArray::fromStringList(occupants)},
        {QStringLiteral("members"), QJsonArray::fromStringList(members)},
        {QStringLiteral("occupantsCount"), occupantsCount},
        {QStringLiteral("style"), int(style)},
        {QStringLiteral("maxUsers"), maxUsers},
        {QStringLiteral("bans"), QJsonArray::fromStringList(bans)},
        {QStringLiteral("push"), isPushNotificationEnabled},
        {QStringLiteral("blocked"), isBlocked},
    };
}

namespace {
QStringList strings(const QJsonValue &value)
{
    // A value that is not an array gives an empty list; items that are not strings become empty
    // strings.
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list.append(item.toString());
    return list;
}
} // namespace

MessagingGroup MessagingGroup::fromJson(const QJsonObject &json)
{
    MessagingGroup group;
    group.groupId = json.value(QStringLiteral("id")).toString();
    group.subject = json.value(QStringLiteral("subject")).toString();
    group.description = json.value(QStringLiteral("description")).toString();
    group.isPublic = json.value(QStringLiteral("public")).toBool();
    group.owner = json.value(QStringLiteral("owner")).toString();
    group.occupants = strings(json.value(QStringLiteral("occupants")));
    group.members = strings(json.value(QStringLiteral("members")));
    group.occupantsCount = json.value(QStringLiteral("occupantsCount")).toInt();
    group.style = GroupStyle(json.value(QStringLiteral("style")).toInt());
    group.maxUsers = json.value(QStringLiteral("maxUsers")).toInt();
    group.bans = strings(json.value(QStringLiteral("bans")));
    // Defaults to true, as the struct does, so a record without the key keeps push notifications
    // on.
    group.isPushNotificationEnabled = json.value(QStringLiteral("push")).toBool(true);
    group.isBlocked = json.value(QStringLiteral("blocked")).toBool();
    return group;
}
