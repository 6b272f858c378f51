#include "platform/camera/VideoSinkView.h"

#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

VideoSinkView::VideoSinkView(QWidget *parent, QVideoSink *watched)
    : QWidget(parent)
    , m_sink(watched ? watched : new QVideoSink(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Frames may come from a capture thread; they are painted on this one.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) { setFrame(frame); });
}

void VideoSinkView::setFrame(const QVideoFrame &frame)
{
    m_frame = frame.toImage();
    update();
}

void VideoSinkView::paintEvent(QPaintEvent *)
{
    if (m_frame.isNull())
        return;
    QPainter painter(this);
    const QSize filled = m_frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target((width() - filled.width()) / 2, (height() - filled.height()) / 2, filled.width(), filled.height());
    painter.setClipRect(rect());
    painter.drawImage(target, m_frame);
}
