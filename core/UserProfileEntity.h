#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

class ProfileObject;

// How one messaging account is shown: its display name and avatar.
class UserProfileEntity {
public:
    // The member's id ("id" of the member record); empty for an entity made from a store object.
    QString objectId;
    // The messaging user name, the member's "loginName".
    QString username;
    // The display name ("memberName"); may be empty or null.
    QString nickname;
    // The absolute avatar URL, or "" when the member has none.
    QString imageUrl;

    // From one member record of the app server; nothing when it carries no "loginName".
    static std::optional<UserProfileEntity> fromMemberRecord(const QVariantMap &record);
    // From the member's object in the profile store ("username", "nickname", "avatar").
    static UserProfileEntity initWithProfiloObject(const ProfileObject &object);

    bool operator==(const UserProfileEntity &) const = default;
};
