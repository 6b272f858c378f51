#include "platform/camera/VideoSinkView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

namespace {
// The frame's own bytes as an image, which holds the frame (mapped) while it lives; null when
// the frame has no image layout or cannot be read in memory.
QImage imageOf(const QVideoFrame &frame)
{
    const QImage::Format format = QVideoFrameFormat::imageFormatFromPixelFormat(frame.pixelFormat());
    if (format == QImage::Format_Invalid)
        return {};
    auto *held = new QVideoFrame(frame);
    if (!held->map(QVideoFrame::ReadOnly)) {
        delete held;
        return {};
    }
    return QImage(
        held->bits(0), held->width(), held->height(), held->bytesPerLine(0), format,
        [](void *info) {
            auto *mapped = static_cast<QVideoFrame *>(info);
            mapped->unmap();
            delete mapped;
        },
        held);
}
} // namespace

VideoSinkView::VideoSinkView(QWidget *parent, QVideoSink *watched)
    : QWidget(parent)
    , m_sink(watched ? watched : new QVideoSink(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Frames may come from a capture thread; they are painted on this one.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) { setFrame(frame); });
}

QSize VideoSinkView::drawnSize() const
{
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void VideoSinkView::setFrame(const QVideoFrame &frame)
{
    m_frame = imageOf(frame);
    if (m_frame.isNull() && frame.isValid())
        m_frame = frame.toImage();
    // A picture covers the whole view: what lies under it is not painted again with it.
    setAttribute(Qt::WA_OpaquePaintEvent, !m_frame.isNull());
    update();
}

void VideoSinkView::paintEvent(QPaintEvent *event)
{
    if (m_frame.isNull())
        return;
    QPainter painter(this);
    const QSize filled = m_frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target((width() - filled.width()) / 2, (height() - filled.height()) / 2, filled.width(), filled.height());
    // Rect by rect: where a view stands over this one (the own picture over the partner's), the
    // region to paint is no rectangle, and through such a clip a picture is blended span by span
    // on Qt's thread pool; within one rectangle it is copied.
    for (const QRect &part : event->region()) {
        painter.setClipRect(part & rect());
        painter.drawImage(target, m_frame);
    }
}

void VideoSinkView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Q_EMIT drawnSizeChanged(drawnSize());
}
