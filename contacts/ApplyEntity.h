#pragma once

#include <QString>
#include <QVariantMap>

// One pending request: a friend request (style 0), a group invitation (1) or an application
// to join a group the member owns (2). Stored as a map with each field under its own name.
class ApplyEntity {
public:
    enum Style { FriendRequest = 0, GroupInvitation = 1, JoinApplication = 2 };

    QString applicantUsername; // who sent it
    QString applicantNick; // kept when present; the app sets none
    QString reason; // the request's message
    QString receiverUsername; // the member's messaging user name when it arrived
    QString receiverNick; // kept when present; the app sets none
    int style = FriendRequest;
    QString groupId; // "" for a friend request
    QString groupSubject; // the group's name, "" when not given

    QVariantMap toMap() const;
    static ApplyEntity fromMap(const QVariantMap &map);

    // The same request: style, applicant, group and receiver.
    bool isSameRequest(const ApplyEntity &other) const;
    bool operator==(const ApplyEntity &) const = default;
};
