#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

struct MessagingChatroom {
    QString chatroomId;
    QString subject; // may be empty
    QString description;
    int maxOccupantsCount = 0;
    QString owner;
    // Filled only by a details fetch; membership is not kept by the client.
    QStringList occupants;
    int occupantsCount = 0;

    // A record that carries only `chatroomId`, for screens waiting on the full one.
    static MessagingChatroom withId(const QString &chatroomId);

    QJsonObject toJson() const;
    static MessagingChatroom fromJson(const QJsonObject &json);
    bool operator==(const MessagingChatroom &other) const = default;
};
