#pragma once

#include "chat/EMChatViewCell.h"

// A row of a robot chat: its text bubble shows robot menus with tappable lines.
class EMRotbotChatViewCell : public EMChatViewCell {
    Q_OBJECT
public:
    EMRotbotChatViewCell(const MessageModelPtr &model, const QString &reuseIdentifier, QWidget *parent = nullptr);

    static EMChatBaseBubbleView *bubbleViewForMessageModel(const MessageModel &model);
};
