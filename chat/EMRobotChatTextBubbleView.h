#pragma once

#include "chat/EMChatTextBubbleView.h"

// A robot's text: a menu message shows its title and one line per choice, and a tap on a line
// posts that line's text; any other text shows as the text bubble shows it.
class EMRobotChatTextBubbleView : public EMChatTextBubbleView {
    Q_OBJECT
public:
    using EMChatTextBubbleView::EMChatTextBubbleView;

    // A menu replaces the model's content with the menu's text.
    void setModel(const MessageModelPtr &model) override;
};
