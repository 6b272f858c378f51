#pragma once

#include "platform/messaging/Conversation.h"
#include "platform/ui/ViewController.h"

// The chat screen of one conversation. Placeholder until the chat screens are built: it shows
// its conversation and keeps whether a call screen hides it.
class ChatViewController : public ViewController {
    Q_OBJECT
public:
    // initWithChatter:isGroup:
    ChatViewController(const QString &chatter, bool isGroup, QObject *parent = nullptr);
    // initWithChatter:conversationType:
    ChatViewController(const QString &chatter, ChatType conversationType, QObject *parent = nullptr);

    Conversation conversation() const { return m_conversation; }

    // YES while a call screen covers it: no read acknowledgements are sent.
    void setIsInvisible(bool invisible) { m_invisible = invisible; }
    bool isInvisible() const { return m_invisible; }

private:
    Conversation m_conversation;
    bool m_invisible = false;
};
