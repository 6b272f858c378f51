#pragma once

#include "platform/messaging/MessagingClient.h"
#include "platform/messaging/xmpp/XmppRooms.h"

#include <QObject>
#include <QSet>

class XmppClient;

// Chatrooms for XmppClient: the rooms service's public rooms (listed by service discovery),
// joined until the member leaves them or this run ends (joined again after a reconnection, or
// reported left when that fails), what is said in them while the member is in, and
// invitations to them, which are only reported.
class XmppChatrooms : public QObject {
    Q_OBJECT
public:
    explicit XmppChatrooms(XmppClient *client);

    // A new stream: the rooms the member was in are joined again.
    void sessionStarted();
    void onMessage(const XmppStanza &stanza);
    void onChange(const XmppRooms::Change &change);

    void fetchChatrooms(QObject *context, MessagingClient::Then<QList<MessagingChatroom>> completion);
    void fetchChatroom(const QString &chatroomId, QObject *context,
                       MessagingClient::Then<MessagingChatroom> completion);
    void joinChatroom(const QString &chatroomId, QObject *context, MessagingClient::Then<MessagingChatroom> completion);
    void leaveChatroom(const QString &chatroomId, QObject *context, MessagingClient::Done completion);

private:
    QString roomJid(const QString &chatroomId) const;
    void rejoin(const QString &chatroomId);
    void reportLeft(const QString &chatroomId, LeaveReason reason);

    XmppClient *m_client;
    QSet<QString> m_joined; // chatroom ids
};
