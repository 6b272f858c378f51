#pragma once

#include "platform/messaging/Message.h"

#include <QString>
#include <QVariantMap>

#include <optional>

struct Conversation {
    // The partner for one-to-one chats, else the group or room id.
    QString conversationId;
    ChatType type = ChatType::Single;
    int unreadCount = 0;
    std::optional<Message> latestMessage;
    // Kept with the conversation by the service; never sent.
    QVariantMap ext;

    bool operator==(const Conversation &other) const = default;
};
