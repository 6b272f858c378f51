/*
 * Lays a 50-point play button over the picture bubble; its touchUpInside posts the video-tap
 * router event, and each layout pass centres it and raises it above its siblings.
 */
#include "chat/EMChatVideoBubbleView.h"

#include "chat/ChatRouterEvents.h"
#include "platform/ui/ControlButton.h"
#include "platform/ui/ImageLibrary.h"

namespace {
constexpr int kPlaySide = 50;
}

EMChatVideoBubbleView::EMChatVideoBubbleView(QWidget *parent)
    : EMChatImageBubbleView(parent)
    , m_videoPlayButton(new ControlButton(this))
{
    m_videoPlayButton->resize(kPlaySide, kPlaySide);
    m_videoPlayButton->setBackgroundImage(StretchableImage(ImageLibrary::named(QStringLiteral("chat_video_play.png")), 0, 0));
    connect(m_videoPlayButton, &ControlButton::touchUpInside, this,
            [this] { routeEvent(kRouterEventChatCellVideoTapEventName); });
}

void EMChatVideoBubbleView::layoutSubviews()
{
    EMChatImageBubbleView::layoutSubviews();
    // Example: a 120 by 100 bubble puts the button at (35, 25).
    m_videoPlayButton->move(width() / 2 - kPlaySide / 2, height() / 2 - kPlaySide / 2);
    m_videoPlayButton->raise();
}
