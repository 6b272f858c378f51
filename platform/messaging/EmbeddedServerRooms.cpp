// The embedded server's chatrooms: made and ended by the operator, joined, left and invited to by members.

#include "platform/messaging/EmbeddedServer.h"

#include "platform/messaging/EmbeddedServerParts.h"
#include "platform/messaging/MessagingClient.h"

#include <QSqlQuery>

#include <utility>

// --- chatrooms

QString EmbeddedServer::createChatroom(const QString &owner, const QString &subject, const QString &description,
                                       int maxOccupants)
{
    const QString id = nextId();
    QSqlQuery insert = prepared(
        QStringLiteral("INSERT INTO chatroom(id, subject, description, max_occupants, owner) VALUES(?, ?, ?, ?, ?)"));
    insert.addBindValue(id);
    insert.addBindValue(subject);
    insert.addBindValue(description);
    insert.addBindValue(maxOccupants);
    insert.addBindValue(owner);
    // A failed insert yields an empty string instead of the id, so an empty result means no room
    // was stored.
    return run(insert) ? id : QString();
}

void EmbeddedServer::destroyChatroom(const QString &chatroomId)
{
    // An unknown id returns here, so nobody is notified and nothing is deleted.
    const MessagingResult<MessagingChatroom> room = chatroom(chatroomId);
    if (!room.ok())
        return;
    // The room was read before this take, so each notice still lists the occupants as they stood.
    // Taking the list first leaves no membership entry behind for the deleted room.
    const QStringList members = m_roomMembers.take(chatroomId);
    for (const QString &member : members) {
        post(member,
             envelope("chatroomLeft", {{QStringLiteral("room"), room.value.toJson()},
                                       {QStringLiteral("reason"), int(LeaveReason::Destroyed)}}),
             true);
    }
    // The row is deleted only after the notices, which were built from the copy read above.
    QSqlQuery remove = prepared(QStringLiteral("DELETE FROM chatroom WHERE id = ?"));
    remove.addBindValue(chatroomId);
    run(remove);
}

void EmbeddedServer::removeFromChatroom(const QString &chatroomId, const QString &username)
{
    // operator[] makes an empty list for an unknown room, so removeOne fails and the method
    // returns without sending anything.
    QStringList &members = m_roomMembers[chatroomId];
    if (!members.removeOne(username))
        return;
    // Read after the removal, so the occupants sent in the notices no longer include the removed
    // user.
    const MessagingChatroom room = chatroom(chatroomId).value;
    post(username,
         envelope("chatroomLeft",
                  {{QStringLiteral("room"), room.toJson()}, {QStringLiteral("reason"), int(LeaveReason::Removed)}}),
         true);
    // Only the removed user gets the Removed reason; the remaining members see an ordinary
    // member-left event.
    for (const QString &member : std::as_const(members)) {
        post(member,
             envelope("chatroomMemberLeft",
                      {{QStringLiteral("room"), room.toJson()}, {QStringLiteral("user"), username}}),
             true);
    }
}

QList<MessagingChatroom> EmbeddedServer::chatrooms() const
{
    QList<MessagingChatroom> list;
    // rowid order lists rooms in the order they were inserted.
    QSqlQuery query = prepared(QStringLiteral("SELECT id FROM chatroom ORDER BY rowid"));
    if (run(query)) {
        while (query.next()) {
            MessagingChatroom room = chatroom(query.value(0).toString()).value;
            // Occupants are cleared so listings carry room details only, while occupantsCount
            // keeps the size that chatroom() read.
            room.occupants.clear();
            list.append(room);
        }
    }
    return list;
}

MessagingResult<MessagingChatroom> EmbeddedServer::chatroom(const QString &chatroomId) const
{
    QSqlQuery query =
        prepared(QStringLiteral("SELECT subject, description, max_occupants, owner FROM chatroom WHERE id = ?"));
    query.addBindValue(chatroomId);
    // A failed query and a missing row both report NotFound.
    if (!run(query) || !query.next())
        return failed<MessagingChatroom>(MessagingErrorCode::NotFound, "chatroom not found");
    MessagingChatroom room;
    room.chatroomId = chatroomId;
    room.subject = query.value(0).toString();
    room.description = query.value(1).toString();
    room.maxOccupantsCount = query.value(2).toInt();
    room.owner = query.value(3).toString();
    // Membership is kept only in m_roomMembers, not in the table; value() gives an empty list for
    // a room nobody has joined, without inserting an entry.
    room.occupants = m_roomMembers.value(chatroomId);
    room.occupantsCount = int(room.occupants.size());
    return MessagingResult<MessagingChatroom>{room, {}};
}

MessagingResult<MessagingChatroom> EmbeddedServer::joinChatroom(const QString &actor, const QString &chatroomId)
{
    // A status returned by injectedFailure for this operation ends the call before any state is
    // read.
    if (MessagingStatus failure = injectedFailure(QStringLiteral("joinChatroom")))
        return failed<MessagingChatroom>(failure);
    MessagingResult<MessagingChatroom> room = chatroom(chatroomId);
    if (!room.ok())
        return room;
    QStringList &members = m_roomMembers[chatroomId];
    if (members.contains(actor)) {
        // Unlike the full-room case below, this error comes back together with the room's current
        // data.
        room.error = fail(MessagingErrorCode::AlreadyInChatroom, "already in the chatroom");
        return room;
    }
    // A limit of zero or less means no limit. With a limit of 3 and 3 members, the fourth join
    // fails.
    if (room.value.maxOccupantsCount > 0 && members.size() >= room.value.maxOccupantsCount)
        return failed<MessagingChatroom>(MessagingErrorCode::NotAllowed, "the chatroom is full");
    // Existing members are told before the actor is added, so the actor gets no joined notice
    // about itself and the room in each notice does not yet list the actor.
    for (const QString &member : std::as_const(members)) {
        post(member,
             envelope("chatroomMemberJoined",
                      {{QStringLiteral("room"), room.value.toJson()}, {QStringLiteral("user"), actor}}),
             true);
    }
    members.append(actor);
    // Read again so that the returned occupants include the actor.
    return chatroom(chatroomId);
}

MessagingStatus EmbeddedServer::leaveChatroom(const QString &actor, const QString &chatroomId)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("leaveChatroom")))
        return failure;
    QStringList &members = m_roomMembers[chatroomId];
    // Not being a member is not an error, so leaving twice succeeds quietly.
    if (!members.removeOne(actor))
        return {};
    // Read after the removal, so the occupants sent out exclude the actor.
    const MessagingChatroom room = chatroom(chatroomId).value;
    for (const QString &member : std::as_const(members)) {
        post(member,
             envelope("chatroomMemberLeft", {{QStringLiteral("room"), room.toJson()}, {QStringLiteral("user"), actor}}),
             true);
    }
    return {};
}

MessagingStatus EmbeddedServer::inviteToChatroom(const QString &actor, const QString &chatroomId,
                                                 const QString &username, const QString &message)
{
    if (!chatroom(chatroomId).ok())
        return fail(MessagingErrorCode::NotFound, "chatroom not found");
    // The invitee only has to have an account; neither the actor's membership nor the invitee's is
    // checked.
    if (!hasAccount(username))
        return fail(MessagingErrorCode::NotFound, "user not found");
    // This post passes no third argument, unlike the room notices above.
    post(username, envelope("chatroomInvitation", {{QStringLiteral("chatroomId"), chatroomId},
                                                   {QStringLiteral("inviter"), actor},
                                                   {QStringLiteral("message"), message}}));
    return {};
}

void EmbeddedServer::leaveAllChatrooms(const QString &username)
{
    // The keys are copied first, so the loop does not walk the container that leaveChatroom
    // changes.
    const QStringList rooms = m_roomMembers.keys();
    for (const QString &room : rooms) {
        if (m_roomMembers.value(room).contains(username))
            leaveChatroom(username, room);
    }
}
