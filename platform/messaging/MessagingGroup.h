#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

enum class GroupStyle : int {
    PrivateOnlyOwnerInvite = 0,
    PrivateMemberCanInvite = 1,
    PublicJoinNeedApproval = 2,
    PublicOpenJoin = 3,
};

// The record of one group as the service hands it out; answers to group operations carry it
// as it now stands.
struct MessagingGroup {
    QString groupId;
    QString subject; // may be empty
    QString description;
    bool isPublic = false;
    QString owner;
    QStringList occupants; // the owner first
    QStringList members; // without the owner
    int occupantsCount = 0;
    GroupStyle style = GroupStyle::PrivateOnlyOwnerInvite;
    int maxUsers = 0;
    QStringList bans;
    bool isPushNotificationEnabled = true; // for the signed-in member
    bool isBlocked = false; // the member blocked its messages

    // A record that carries only `groupId`, for screens waiting on the full one.
    static MessagingGroup withId(const QString &groupId);

    QJsonObject toJson() const;
    static MessagingGroup fromJson(const QJsonObject &json);
    bool operator==(const MessagingGroup &other) const = default;
};

// What a new group is made of.
struct GroupDraft {
    QString subject;
    QString description;
    QStringList invitees;
    QString welcomeMessage;
    GroupStyle style = GroupStyle::PrivateOnlyOwnerInvite;
    int maxUsers = 200;
};

// One page of public groups; an empty cursor means the last page.
struct GroupPage {
    QList<MessagingGroup> groups;
    QString cursor;
};
