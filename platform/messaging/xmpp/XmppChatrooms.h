#pragma once

#include "platform/messaging/MessagingClient.h"
#include "platform/messaging/xmpp/XmppRooms.h"

#include <QObject>

class XmppClient;

// Chatrooms for XmppClient: the rooms service's public rooms (listed by service discovery),
// joined for the session only, what is said in them while the member is in, and invitations
// to them, which are only reported.
class XmppChatrooms : public QObject {
    Q_OBJECT
public:
    explicit XmppChatrooms(XmppClient *client);

    void onMessage(const XmppStanza &stanza);
    void onChange(const XmppRooms::Change &change);

    void fetchChatrooms(QObject *context, MessagingClient::Then<QList<MessagingChatroom>> completion);
    void fetchChatroom(const QString &chatroomId, QObject *context,
                       MessagingClient::Then<MessagingChatroom> completion);
    void joinChatroom(const QString &chatroomId, QObject *context, MessagingClient::Then<MessagingChatroom> completion);
    void leaveChatroom(const QString &chatroomId, QObject *context, MessagingClient::Done completion);

private:
    QString roomJid(const QString &chatroomId) const;

    XmppClient *m_client;
};
