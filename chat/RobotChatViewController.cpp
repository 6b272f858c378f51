#include "chat/RobotChatViewController.h"

#include "chat/EMRotbotChatViewCell.h"

QVariantMap RobotChatViewController::outgoingExt() const
{
    return {{QStringLiteral("em_robot_message"), true}};
}

TableViewCell *RobotChatViewController::makeMessageCell(const MessageModelPtr &model, const QString &identifier)
{
    return new EMRotbotChatViewCell(model, identifier);
}
