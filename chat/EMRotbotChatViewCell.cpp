/*
 * Builds chat rows whose text messages get the robot text bubble; every other kind gets the
 * ordinary row's bubble.
 */
#include "chat/EMRotbotChatViewCell.h"

#include "chat/EMRobotChatTextBubbleView.h"

EMRotbotChatViewCell::EMRotbotChatViewCell(const MessageModelPtr &model, const QString &reuseIdentifier, QWidget *parent)
    : EMChatViewCell(model, reuseIdentifier, model ? bubbleViewForMessageModel(*model) : nullptr, parent)
{
}

EMChatBaseBubbleView *EMRotbotChatViewCell::bubbleViewForMessageModel(const MessageModel &model)
{
    if (BodyKind(model.type) == BodyKind::Text)
        return new EMRobotChatTextBubbleView;
    return EMChatViewCell::bubbleViewForMessageModel(model);
}
