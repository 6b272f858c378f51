/*
 * Lets tests and sample runs act as one named member by forwarding each request to an
 * EmbeddedServer, with that username as the acting member. The server pointer is a QPointer, so
 * once the server object is destroyed every request answers a Network failure instead of reaching
 * it. Group, chatroom and call replies come back as the server returns them. What the server
 * delivers to the member is read from the server's per-username inbox, split into messages and
 * other envelopes, and stays there until clearInbox.
 */
#include "platform/messaging/RemotePeer.h"

#include "platform/messaging/AttachmentFiles.h"
#include "platform/messaging/EmbeddedServer.h"

#include <QJsonArray>

RemotePeer::RemotePeer(EmbeddedServer *server, const QString &username)
    : m_server(server)
    , m_username(username)
{
}

// Built through messagingFailure, so the member text follows the same translation fallback as the
// server's own failures.
MessagingStatus RemotePeer::unavailable() const
{
    return messagingFailure(MessagingErrorCode::Network, QStringLiteral("server unavailable"));
}

QString RemotePeer::send(const QString &to, ChatType chatType, const MessageBody &body, const QVariantMap &ext,
                         qint64 sentAt)
{
    Message message = Message::make(to, chatType, body, ext);
    // A value of 0 leaves the timestamp as Message::make set it.
    if (sentAt != 0)
        message.timestamp = sentAt;
    if (!m_server)
        return message.messageId;
    // Only the first body is prepared against the server's scratch path and then uploaded. The ||
    // skips the upload when preparing fails, and either failure answers an empty id with nothing
    // sent.
    MessageBody &prepared = message.bodies.first();
    if (AttachmentFiles::prepareOutgoing(prepared, m_server->scratchPath()) || m_server->upload(prepared))
        return {};
    m_server->send(m_username, message);
    return message.messageId;
}

void RemotePeer::sendReadAck(const QString &messageId)
{
    if (m_server)
        m_server->readAck(m_username, messageId);
}

QList<Message> RemotePeer::receivedMessages() const
{
    // Reading leaves the inbox untouched; only clearInbox empties it.
    QList<Message> messages;
    if (!m_server)
        return messages;
    // value() of an absent username gives an empty list, so a member never delivered to reads as
    // having no messages.
    for (const QJsonObject &item : m_server->m_peerInbox.value(m_username)) {
        const QString type = item.value(QStringLiteral("type")).toString();
        // A "message" envelope holds one message, and an "offline" one holds an array under
        // "messages". The array is flattened in place, so the arrival order holds.
        if (type == QLatin1String("message")) {
            messages.append(Message::fromJson(item.value(QStringLiteral("message")).toObject()));
        } else if (type == QLatin1String("offline")) {
            for (const QJsonValue &value : item.value(QStringLiteral("messages")).toArray())
                messages.append(Message::fromJson(value.toObject()));
        }
    }
    return messages;
}

QList<QJsonObject> RemotePeer::envelopes(const QString &type) const
{
    QList<QJsonObject> list;
    if (!m_server)
        return list;
    for (const QJsonObject &item : m_server->m_peerInbox.value(m_username)) {
        const QString itemType = item.value(QStringLiteral("type")).toString();
        // Message-carrying envelopes are left to receivedMessages, so the two lists never overlap.
        if (itemType == QLatin1String("message") || itemType == QLatin1String("offline"))
            continue;
        // An empty type returns every remaining envelope in arrival order.
        if (type.isEmpty() || itemType == type)
            list.append(item);
    }
    return list;
}

void RemotePeer::clearInbox()
{
    // Drops the whole inbox entry, messages and envelopes alike.
    if (m_server)
        m_server->m_peerInbox.remove(m_username);
}

MessagingStatus RemotePeer::requestBuddy(const QString &username, const std::optional<QString> &message)
{
    // Each forwarder passes m_username as the acting member, so the server applies its own rules
    // for that member.
    return m_server ? m_server->requestBuddy(m_username, username, message) : unavailable();
}

MessagingStatus RemotePeer::answerBuddyRequest(const QString &requester, bool accept)
{
    return m_server ? m_server->answerBuddyRequest(m_username, requester, accept) : unavailable();
}

MessagingStatus RemotePeer::removeBuddy(const QString &username)
{
    return m_server ? m_server->removeBuddy(m_username, username) : unavailable();
}

MessagingStatus RemotePeer::setBlocked(const QString &username, bool blocked)
{
    return m_server ? m_server->setBlocked(m_username, username, blocked) : unavailable();
}

MessagingResult<MessagingGroup> RemotePeer::createGroup(const GroupDraft &draft)
{
    // The value is default-constructed when only the error is meaningful.
    if (!m_server)
        return {{}, unavailable()};
    return m_server->createGroup(m_username, draft);
}

MessagingResult<MessagingGroup> RemotePeer::invite(const QString &groupId, const QStringList &usernames,
                                                   const QString &message)
{
    if (!m_server)
        return {{}, unavailable()};
    // Inviting maps onto the server's addOccupants, whose answer is the group as it stands
    // afterwards.
    return m_server->addOccupants(m_username, groupId, usernames, message);
}

MessagingResult<MessagingGroup> RemotePeer::removeFromGroup(const QString &groupId, const QString &username, bool ban)
{
    if (!m_server)
        return {{}, unavailable()};
    // A single username is wrapped into the list the server takes; `ban` is passed through
    // unchanged.
    return m_server->removeOccupants(m_username, groupId, {username}, ban);
}

MessagingStatus RemotePeer::applyToGroup(const QString &groupId, const QString &reason)
{
    return m_server ? m_server->applyToGroup(m_username, groupId, reason) : unavailable();
}

MessagingStatus RemotePeer::answerApplication(const QString &groupId, const QString &applicant, bool accept,
                                              const QString &reason)
{
    return m_server ? m_server->answerJoinApplication(m_username, groupId, applicant, accept, reason) : unavailable();
}

MessagingStatus RemotePeer::declineInvitation(const QString &groupId, const QString &inviter, const QString &reason)
{
    return m_server ? m_server->declineGroupInvitation(m_username, groupId, inviter, reason) : unavailable();
}

MessagingStatus RemotePeer::leaveGroup(const QString &groupId)
{
    // Leaving and destroying share one server call; the final flag is false here and true in
    // destroyGroup.
    return m_server ? m_server->leaveGroup(m_username, groupId, false) : unavailable();
}

MessagingStatus RemotePeer::destroyGroup(const QString &groupId)
{
    return m_server ? m_server->leaveGroup(m_username, groupId, true) : unavailable();
}

MessagingResult<MessagingGroup> RemotePeer::setGroupSubject(const QString &groupId, const QString &subject)
{
    if (!m_server)
        return {{}, unavailable()};
    return m_server->setGroupSubject(m_username, groupId, subject);
}

MessagingResult<MessagingChatroom> RemotePeer::joinChatroom(const QString &chatroomId)
{
    if (!m_server)
        return {{}, unavailable()};
    return m_server->joinChatroom(m_username, chatroomId);
}

MessagingStatus RemotePeer::leaveChatroom(const QString &chatroomId)
{
    return m_server ? m_server->leaveChatroom(m_username, chatroomId) : unavailable();
}

MessagingStatus RemotePeer::inviteToChatroom(const QString &chatroomId, const QString &username, const QString &message)
{
    return m_server ? m_server->inviteToChatroom(m_username, chatroomId, username, message) : unavailable();
}

MessagingResult<CallSession> RemotePeer::call(const QString &username, CallType type, int timeoutSeconds)
{
    if (!m_server)
        return {{}, unavailable()};
    // The ring timeout goes through as given, 50 seconds by the header's default.
    return m_server->startCall(m_username, username, type, timeoutSeconds);
}

MessagingStatus RemotePeer::answerCall(const QString &sessionId)
{
    return m_server ? m_server->answerCall(m_username, sessionId) : unavailable();
}

MessagingStatus RemotePeer::endCall(const QString &sessionId, CallReason reason)
{
    return m_server ? m_server->endCall(m_username, sessionId, reason) : unavailable();
}
