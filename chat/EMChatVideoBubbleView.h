#pragma once

#include "chat/EMChatImageBubbleView.h"

class ControlButton;

// A video message: its thumbnail with a play button. The button plays; the rest of the bubble
// reports as a picture does (the chat fetches a missing thumbnail).
class EMChatVideoBubbleView : public EMChatImageBubbleView {
    Q_OBJECT
public:
    explicit EMChatVideoBubbleView(QWidget *parent = nullptr);

    ControlButton *videoPlayButton() const { return m_videoPlayButton; }

protected:
    void layoutSubviews() override;

private:
    ControlButton *m_videoPlayButton;
};
