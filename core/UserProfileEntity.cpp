/*
 * Builds the display entity of one account either from a member record of the app server, whose
 * fields may come as text or as numbers, or from the member's object in the profile store.
 */
#include "core/UserProfileEntity.h"

#include "core/AppServer.h"
#include "platform/foundation/Format.h"
#include "platform/profiles/ProfileObject.h"

namespace {
// Member records carry ids and names as text or as numbers.
QString textOf(const QVariant &value)
{
    // An absent or null field yields an empty string rather than Format's description of it.
    if (!value.isValid() || value.isNull())
        return {};
    return Format::describe(value);
}
} // namespace

std::optional<UserProfileEntity> UserProfileEntity::fromMemberRecord(const QVariantMap &record)
{
    UserProfileEntity entity;
    entity.username = textOf(record.value(QStringLiteral("loginName")));
    // The login name is the key every cache uses, so a record without one gives no entity at all.
    if (entity.username.isEmpty())
        return std::nullopt;
    entity.objectId = textOf(record.value(QStringLiteral("id")));
    entity.nickname = textOf(record.value(QStringLiteral("memberName")));
    const QString head = textOf(record.value(QStringLiteral("head")));
    // "head" is taken as a path under the server's base URL; an empty head keeps imageUrl empty
    // rather than the bare base URL.
    entity.imageUrl = head.isEmpty() ? QStringLiteral("") : AppServer::ServerBaseURL() + head;
    return entity;
}

UserProfileEntity UserProfileEntity::initWithProfiloObject(const ProfileObject &object)
{
    UserProfileEntity entity;
    entity.username = object.text(QStringLiteral("username"));
    entity.nickname = object.text(QStringLiteral("nickname"));
    if (const std::optional<ProfileFile> avatar = object.file(QStringLiteral("avatar")))
        entity.imageUrl = avatar->url;
    return entity;
}
