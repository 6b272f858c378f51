/*
 * Picks the screen class for a conversation and marks each message sent from a robot chat.
 */
#include "chat/RobotChatViewController.h"

#include "core/RobotManager.h"

ChatViewController *RobotChatViewController::chatFor(const QString &chatter, ChatType type)
{
    RobotManager *robots = RobotManager::sharedInstance();
    if (type != ChatType::Single || !robots->isRobotWithUsername(chatter))
        return new ChatViewController(chatter, type);
    auto *chat = new RobotChatViewController(chatter, type);
    chat->setTitle(robots->getRobotNickWithUsername(chatter));
    return chat;
}

QVariantMap RobotChatViewController::outgoingExt() const
{
    // Each message sent from this screen carries this ext key set to true.
    return {{QStringLiteral("em_robot_message"), true}};
}
