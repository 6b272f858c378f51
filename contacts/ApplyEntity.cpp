/*
 * Converts a pending request to and from a QVariantMap with one fixed key per field, and decides
 * when two requests count as the same. Null strings are left out of the map and read back as null,
 * so a round trip keeps them unchanged.
 */
#include "contacts/ApplyEntity.h"

namespace {
const QString kApplicantUsername = QStringLiteral("applicantUsername");
const QString kApplicantNick = QStringLiteral("applicantNick");
const QString kReason = QStringLiteral("reason");
const QString kReceiverUsername = QStringLiteral("receiverUsername");
const QString kReceiverNick = QStringLiteral("receiverNick");
const QString kStyle = QStringLiteral("style");
const QString kGroupId = QStringLiteral("groupId");
const QString kGroupSubject = QStringLiteral("groupSubject");
} // namespace

QVariantMap ApplyEntity::toMap() const
{
    QVariantMap map;
    // Skips only null strings: an empty but non-null string, such as the "" group ID of a friend
    // request, is still written.
    const auto put = [&map](const QString &key, const QString &value) {
        if (!value.isNull())
            map.insert(key, value);
    };
    put(kApplicantUsername, applicantUsername);
    put(kApplicantNick, applicantNick);
    put(kReason, reason);
    put(kReceiverUsername, receiverUsername);
    put(kReceiverNick, receiverNick);
    map.insert(kStyle, style);
    put(kGroupId, groupId);
    put(kGroupSubject, groupSubject);
    return map;
}

ApplyEntity ApplyEntity::fromMap(const QVariantMap &map)
{
    ApplyEntity entity;
    entity.applicantUsername = map.value(kApplicantUsername).toString();
    entity.applicantNick = map.value(kApplicantNick).toString();
    entity.reason = map.value(kReason).toString();
    entity.receiverUsername = map.value(kReceiverUsername).toString();
    entity.receiverNick = map.value(kReceiverNick).toString();
    // A missing style reads as 0, a friend request; missing text fields read as null strings.
    entity.style = map.value(kStyle).toInt();
    entity.groupId = map.value(kGroupId).toString();
    entity.groupSubject = map.value(kGroupSubject).toString();
    return entity;
}

bool ApplyEntity::isSameRequest(const ApplyEntity &other) const
{
    // Nicknames, reason and group subject are ignored, so a repeated request with a new message
    // still matches.
    return style == other.style && applicantUsername == other.applicantUsername && groupId == other.groupId
        && receiverUsername == other.receiverUsername;
}
