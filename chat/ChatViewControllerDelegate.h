#pragma once

#include <QString>

#include <optional>

// Who names the members of a chat (the conversation list): display names and avatar URLs that
// come before the profile cache. An answer of nothing leaves the row to the cache.
class ChatViewControllerDelegate {
public:
    virtual ~ChatViewControllerDelegate() = default;
    virtual std::optional<QString> avatarWithChatter(const QString &chatter) = 0;
    virtual std::optional<QString> nickNameWithChatter(const QString &chatter) = 0;
};
