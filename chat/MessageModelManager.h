#pragma once

#include "chat/MessageModel.h"

#include <optional>

class UserProfileEntity;

// Builds the row model of a message.
class MessageModelManager {
public:
    // Never null. Safe on the chat's message queue: it reads only the message and the login,
    // and a received voice message seen for the first time gets {"isPlayed": false} written to
    // the store (on the main thread).
    static MessageModelPtr modelWithMessage(const Message &message);

    // The shown name and avatar: the chat's delegate answers (absent when it has none or
    // answers nothing), then the profile cache, whose non-empty fields win.
    static void applyNamingRule(MessageModel &model, const std::optional<QString> &delegateNickName,
                                const std::optional<QString> &delegateAvatar,
                                const std::optional<UserProfileEntity> &profile);
};
