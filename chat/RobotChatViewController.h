#pragma once

#include "chat/ChatViewController.h"

// The chat with a robot account: what the member sends carries the robot mark, and the robot's
// menus show as tappable lines, a chosen line going back as a marked text.
class RobotChatViewController : public ChatViewController {
    Q_OBJECT
public:
    using ChatViewController::ChatViewController;

protected:
    QVariantMap outgoingExt() const override;
    TableViewCell *makeMessageCell(const MessageModelPtr &model, const QString &identifier) override;
};
