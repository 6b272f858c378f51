#pragma once

#include "chat/ChatViewController.h"

// The chat with a robot account: what the member sends carries the robot mark, so a tapped line
// of the robot's menu goes back as a marked text.
class RobotChatViewController : public ChatViewController {
    Q_OBJECT
public:
    using ChatViewController::ChatViewController;

    // The screen for a conversation wherever one is opened: for a one-to-one chat with a robot
    // this screen, titled with the robot's nickname; for anything else the plain chat screen,
    // the title left to the opener.
    static ChatViewController *chatFor(const QString &chatter, ChatType type);

protected:
    QVariantMap outgoingExt() const override;
};
