#pragma once

#include "platform/messaging/CallSession.h"
#include "platform/messaging/Message.h"
#include "platform/messaging/MessagingChatroom.h"
#include "platform/messaging/MessagingError.h"
#include "platform/messaging/MessagingGroup.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class EmbeddedServer;

// Acts as another member on an EmbeddedServer, for tests and the sample run: it goes through
// the same server requests a client would and answers at once. Obtained from
// EmbeddedServer::peer(), which also makes the member reachable: what the server delivers to
// this member collects in its inbox. Made directly, it acts for a member who stays away: what
// is sent to the member waits for the member's next sign-in, as for anyone signed in nowhere.
class RemotePeer {
public:
    RemotePeer(EmbeddedServer *server, const QString &username);

    QString username() const { return m_username; }

    // --- messages
    // Sends `body` (attachments are uploaded from their local files); answers the message id,
    // empty when an attachment cannot be read.
    // The server's verdict arrives in the inbox as a "sent" envelope. A `sentAt` other than 0
    // (ms since 1970) dates the message back, as for a sample history.
    QString send(const QString &to, ChatType chatType, const MessageBody &body, const QVariantMap &ext = {},
                 qint64 sentAt = 0);
    void sendReadAck(const QString &messageId);
    // Messages delivered to this member, live and offline, in arrival order.
    QList<Message> receivedMessages() const;
    // Everything else delivered, of `type` when given ("sent", "readAck", "buddyRequest",
    // "buddyAnswer", "buddyRemoved", "groupInvitation", "joinApplication", "call", ...).
    QList<QJsonObject> envelopes(const QString &type = {}) const;
    void clearInbox();

    // --- buddies
    MessagingStatus requestBuddy(const QString &username, const std::optional<QString> &message);
    MessagingStatus answerBuddyRequest(const QString &requester, bool accept);
    MessagingStatus removeBuddy(const QString &username);
    MessagingStatus setBlocked(const QString &username, bool blocked);

    // --- groups
    MessagingResult<MessagingGroup> createGroup(const GroupDraft &draft);
    MessagingResult<MessagingGroup> invite(const QString &groupId, const QStringList &usernames,
                                           const QString &message);
    MessagingResult<MessagingGroup> removeFromGroup(const QString &groupId, const QString &username, bool ban = false);
    MessagingStatus applyToGroup(const QString &groupId, const QString &reason);
    MessagingStatus answerApplication(const QString &groupId, const QString &applicant, bool accept,
                                      const QString &reason = {});
    MessagingStatus declineInvitation(const QString &groupId, const QString &inviter, const QString &reason = {});
    MessagingStatus leaveGroup(const QString &groupId);
    MessagingStatus destroyGroup(const QString &groupId);
    MessagingResult<MessagingGroup> setGroupSubject(const QString &groupId, const QString &subject);

    // --- chatrooms
    MessagingResult<MessagingChatroom> joinChatroom(const QString &chatroomId);
    MessagingStatus leaveChatroom(const QString &chatroomId);
    MessagingStatus inviteToChatroom(const QString &chatroomId, const QString &username, const QString &message);

    // --- calls (signalling only)
    MessagingResult<CallSession> call(const QString &username, CallType type, int timeoutSeconds = 50);
    MessagingStatus answerCall(const QString &sessionId);
    MessagingStatus endCall(const QString &sessionId, CallReason reason);

private:
    MessagingStatus unavailable() const;

    QPointer<EmbeddedServer> m_server;
    QString m_username;
};
