/*
 * Converts a chatroom record to and from a JSON object, storing the id under "id" and the occupant
 * limit under "max"; fromJson reads back every field toJson writes, so a round trip gives an equal
 * record.
 */
#include "platform/messaging/MessagingChatroom.h"

#include <QJsonArray>

MessagingChatroom MessagingChatroom::withId(const QString &chatroomId)
{
    MessagingChatroom room;
    room.chatroomId = chatroomId;
    return room;
}

QJsonObject MessagingChatroom::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), chatroomId},
        {QStringLiteral("subject"), subject},
        {QStringLiteral("description"), description},
        {QStringLiteral("max"), maxOccupantsCount},
        {QStringLiteral("owner"), owner},
        {QStringLiteral("occupants"), QJsonArray::fromStringList(occupants)},
        {QStringLiteral("occupantsCount"), occupantsCount},
    };
}

MessagingChatroom MessagingChatroom::fromJson(const QJsonObject &json)
{
    MessagingChatroom room;
    room.chatroomId = json.value(QStringLiteral("id")).toString();
    room.subject = json.value(QStringLiteral("subject")).toString();
    room.description = json.value(QStringLiteral("description")).toString();
    // A missing or non-numeric "max" or "occupantsCount" reads as 0.
    room.maxOccupantsCount = json.value(QStringLiteral("max")).toInt();
    room.owner = json.value(QStringLiteral("owner")).toString();
    // A missing "occupants" key gives an empty list; a non-string entry becomes an empty name.
    for (const QJsonValue &value : json.value(QStringLiteral("occupants")).toArray())
        room.occupants.append(value.toString());
    room.occupantsCount = json.value(QStringLiteral("occupantsCount")).toInt();
    return room;
}
