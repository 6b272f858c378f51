/*
 * Shows a picture message scaled so that its longer side is 120 points, loading the image through
 * RemoteImageCache. setModel uses a local image when there is one, and otherwise asks the cache
 * for the remote URL with a placeholder. sizeThatFits and heightForBubbleWithObject compute the
 * bubble from the model's picture size, and layoutSubviews fills the content frame with the image.
 */
#include "chat/EMChatImageBubbleView.h"

#include "chat/ChatRouterEvents.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/RemoteImageCache.h"

#include <QLabel>

namespace {
constexpr double kMaxSide = 120;

// A zero side stands for an unknown size: a square then.
QSizeF pictureSize(const MessageModel &model)
{
    const QSizeF size = model.size;
    return size.width() <= 0 || size.height() <= 0 ? QSizeF(kMaxSide, kMaxSide) : size;
}
} // namespace

EMChatImageBubbleView::EMChatImageBubbleView(QWidget *parent)
    : EMChatBaseBubbleView(parent)
    , m_imageView(new PlainLabel(this))
{
    m_imageView->setScaledContents(true);
    m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void EMChatImageBubbleView::setModel(const MessageModelPtr &model)
{
    EMChatBaseBubbleView::setModel(model);
    QImage picture;
    if (model) {
        // A received message tries the thumbnail first; both sides fall back to the full image.
        picture = model->isSender ? model->image() : model->thumbnailImage();
        if (picture.isNull())
            picture = model->image();
    }
    // An empty URL also drops whatever this reused view was still waiting for.
    if (!picture.isNull())
        RemoteImageCache::shared()->setImageWithURL(m_imageView, QUrl(), QPixmap::fromImage(picture));
    else
        RemoteImageCache::shared()->setImageWithURL(m_imageView, model ? model->imageRemoteURL : QUrl(),
                                                    ImageLibrary::named(QStringLiteral("imageDownloadFail.png")));
}

QSize EMChatImageBubbleView::sizeThatFits(const QSize &) const
{
    if (!model())
        return {};
    const QSizeF size = pictureSize(*model());
    // A wide picture takes the full 120 in width: 240 by 120 gives content 120 by 60 and a bubble
    // 141 by 76. A tall or square picture takes 120 in height.
    if (size.width() > size.height())
        return QSize(int(kMaxSide) + kArrowWidth + 2 * kContentInset, int(size.height() * kMaxSide / size.width()) + 2 * kContentInset);
    return QSize(int(size.width() * kMaxSide / size.height()) + kArrowWidth + 2 * kContentInset, int(kMaxSide) + 2 * kContentInset);
}

double EMChatImageBubbleView::heightForBubbleWithObject(const MessageModel &model)
{
    const QSizeF size = model.size;
    // Uses the same formula as sizeThatFits without truncating to int. A square or tall picture,
    // or an unknown size, is 120 + 16 = 136 high.
    if (size.width() > size.height() && size.width() > 0 && size.height() > 0)
        return size.height() * kMaxSide / size.width() + 2 * kContentInset;
    return kMaxSide + 2 * kContentInset;
}

void EMChatImageBubbleView::layoutSubviews()
{
    // The label scales its contents, so the picture is stretched to the content frame.
    m_imageView->setGeometry(contentFrame());
}

void EMChatImageBubbleView::bubbleViewPressed(const QPoint &)
{
    routeEvent(kRouterEventImageBubbleTapEventName);
}
