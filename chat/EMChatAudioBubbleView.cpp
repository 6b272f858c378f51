/*
 * Draws a voice message bubble: a speaker image, a duration label and an unread dot, placed on the
 * side of whoever sent the note. setModel picks the still image and the four frame names for that
 * side, then starts or stops the animation from the model's isPlaying flag. A Timer steps the
 * frames while the view is both animating and visible; showEvent and hideEvent start and stop it.
 * showImage skips reloading a pixmap that is already shown. A tap routes the audio bubble event.
 */
#include "chat/EMChatAudioBubbleView.h"

#include "chat/ChatRouterEvents.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"

#include <QLabel>

namespace {
constexpr int kSpeakerSide = 25;
constexpr int kDurationWidth = 30;
constexpr int kTimeHeight = 15;
constexpr int kDotSide = 10;
constexpr int kFrameCount = 4;
// One second over the four frames.
constexpr int kFrameInterval = 1000 / kFrameCount;

// Builds kFrameCount names with the index padded to three digits, so frame 2 of a sent note
// becomes "chat_sender_audio_playing_002".
QStringList frames(bool sender)
{
    QStringList names;
    for (int i = 0; i < kFrameCount; ++i) {
        // The received frames' names have no underscore before the number.
        names.append(sender ? QStringLiteral("chat_sender_audio_playing_%1").arg(i, 3, 10, QLatin1Char('0'))
                            : QStringLiteral("chat_receiver_audio_playing%1").arg(i, 3, 10, QLatin1Char('0')));
    }
    return names;
}
} // namespace

EMChatAudioBubbleView::EMChatAudioBubbleView(QWidget *parent)
    : EMChatBaseBubbleView(parent)
    , m_animationImageView(new PlainLabel(this))
    , m_timeLabel(new PlainLabel(this))
    , m_isReadView(new QWidget(this))
    , m_timer(new Timer(this))
{
    m_animationImageView->resize(kSpeakerSide, kSpeakerSide);
    m_animationImageView->setScaledContents(true);
    m_animationImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timeLabel->resize(kDurationWidth, kTimeHeight);
    m_timeLabel->setFont(TextLayout::systemFont(14, true));
    m_timeLabel->setAlignment(Qt::AlignCenter);
    QPalette palette = m_timeLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::gray);
    m_timeLabel->setPalette(palette);
    m_timeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_isReadView->resize(kDotSide, kDotSide);
    m_isReadView->setStyleSheet(QStringLiteral("background-color: red; border-radius: %1px;").arg(kDotSide / 2));
    m_isReadView->setAttribute(Qt::WA_StyledBackground);
    m_isReadView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(kFrameInterval);
    connect(m_timer, &Timer::timeout, this, &EMChatAudioBubbleView::nextFrame);
}

void EMChatAudioBubbleView::setModel(const MessageModelPtr &model)
{
    EMChatBaseBubbleView::setModel(model);
    // With no model the bubble lays out as a received one and shows neither a duration nor a dot.
    const bool sender = model && model->isSender;
    // A reused row never keeps the last note's number.
    m_timeLabel->setText(model && model->time != 0 ? QStringLiteral("%1'").arg(model->time) : QString());
    // The red dot shows only on a received note that has not been played.
    m_isReadView->setVisible(model && !sender && !model->isPlayed);
    m_stillName = QString::fromLatin1(sender ? "chat_sender_audio_playing_full" : "chat_receiver_audio_playing_full");
    m_frameNames = frames(sender);
    // Starting always resets to frame 0, so a reused row never carries on from another note's
    // frame.
    if (model && model->isPlaying)
        startAudioAnimation();
    else
        stopAudioAnimation();
    layoutSubviews();
}

QSize EMChatAudioBubbleView::sizeThatFits(const QSize &) const
{
    return QSize(81, int(heightForBubbleWithObject(MessageModel())));
}

double EMChatAudioBubbleView::heightForBubbleWithObject(const MessageModel &)
{
    return 41;
}

void EMChatAudioBubbleView::startAudioAnimation()
{
    m_animating = true;
    m_frame = 0;
    // value(0) gives an empty name rather than failing when the frame list is empty.
    showImage(m_frameNames.value(0));
    // A hidden view only marks itself as animating; showEvent starts the timer once the row
    // appears.
    if (isVisible())
        m_timer->start();
}

void EMChatAudioBubbleView::stopAudioAnimation()
{
    m_animating = false;
    m_timer->stop();
    showImage(m_stillName);
}

void EMChatAudioBubbleView::nextFrame()
{
    if (m_frameNames.isEmpty())
        return;
    // Wraps the index around the list, so after frame 3 of four comes (3 + 1) % 4 = 0.
    m_frame = (m_frame + 1) % int(m_frameNames.size());
    showImage(m_frameNames.at(m_frame));
}

void EMChatAudioBubbleView::showImage(const QString &name)
{
    // Skipping an unchanged name avoids loading the pixmap again on every layout pass.
    if (m_shownName == name)
        return;
    m_shownName = name;
    m_animationImageView->setPixmap(ImageLibrary::named(name));
}

void EMChatAudioBubbleView::showEvent(QShowEvent *event)
{
    EMChatBaseBubbleView::showEvent(event);
    if (m_animating)
        m_timer->start();
}

void EMChatAudioBubbleView::hideEvent(QHideEvent *event)
{
    EMChatBaseBubbleView::hideEvent(event);
    // m_animating is left as it is, so the frames resume when the view shows again.
    m_timer->stop();
}

void EMChatAudioBubbleView::layoutSubviews()
{
    const bool sender = model() && model()->isSender;
    // Centres the 25-point speaker vertically: on the 41-high bubble speakerY is 20 - 12 = 8.
    const int speakerY = height() / 2 - kSpeakerSide / 2;
    if (sender) {
        // On a sent bubble the speaker sits at the right, inside the arrow and the inset, with the
        // duration 5 points to its left. The dot is not moved because it never shows on a sent
        // note.
        const int speakerX = width() - kArrowWidth - kSpeakerSide - kContentInset;
        m_animationImageView->move(speakerX, speakerY);
        m_timeLabel->move(speakerX - 5 - kDurationWidth, speakerY + kSpeakerSide / 2 - kTimeHeight / 2);
        return;
    }
    // Only the received branch applies the still image again when the bubble is idle.
    if (!m_animating)
        showImage(m_stillName);
    const int speakerX = kArrowWidth + kContentInset;
    m_animationImageView->move(speakerX, speakerY);
    m_timeLabel->move(speakerX + kSpeakerSide + 10, speakerY + kSpeakerSide / 2 - kTimeHeight / 2);
    // The dot sits at the right end of the duration label and pokes half its size (5 points) above
    // the bubble's top edge.
    m_isReadView->move(m_timeLabel->x() + kDurationWidth - kDotSide / 2, -kDotSide / 2);
}

void EMChatAudioBubbleView::bubbleViewPressed(const QPoint &)
{
    routeEvent(kRouterEventAudioBubbleTapEventName);
}
