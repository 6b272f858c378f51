#pragma once

#include "chat/ChatViewController.h"

// The chat with a robot account: what the member sends carries the robot mark, and the robot's
// menus show as tappable lines, a chosen line going back as a marked text.
class RobotChatViewController : public ChatViewController {
    Q_OBJECT
public:
    using ChatViewController::ChatViewController;

    // The screen for a conversation wherever one is opened: for a robot this screen, titled
    // with the robot's nickname; for anyone else the plain chat screen, the title left to the
    // opener.
    static ChatViewController *chatFor(const QString &chatter, ChatType type);

protected:
    QVariantMap outgoingExt() const override;
    TableViewCell *makeMessageCell(const MessageModelPtr &model, const QString &identifier) override;
};
