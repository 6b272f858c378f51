#include "chat/ChatViewController.h"

ChatViewController::ChatViewController(const QString &chatter, bool isGroup, QObject *parent)
    : ChatViewController(chatter, isGroup ? ChatType::Group : ChatType::Single, parent)
{
}

ChatViewController::ChatViewController(const QString &chatter, ChatType conversationType, QObject *parent)
    : ViewController(parent)
{
    m_conversation.conversationId = chatter;
    m_conversation.type = conversationType;
}
