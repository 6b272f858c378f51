#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QVideoSink>
#include <QWidget>

class QVideoFrame;

// Paints the frames of a video sink filling the widget, cropped to keep their proportions
// (aspect fill). It makes its own sink unless given one to watch. A frame in an RGB layout is
// drawn from its own bytes, without conversion; a source that can scale (a call's media) is best
// told the view's drawnSize(), and its frames are then drawn as they come. Any other frame (a
// camera's) is converted first. Frames that come faster than they are painted replace each
// other: only the newest is painted.
class VideoSinkView : public QWidget {
    Q_OBJECT
public:
    explicit VideoSinkView(QWidget *parent = nullptr, QVideoSink *watched = nullptr);

    QVideoSink *videoSink() const { return m_sink; }
    // The size in pixels the view fills.
    QSize drawnSize() const;
    // The last frame shown; null before the first.
    QImage frame() const { return m_frame; }

Q_SIGNALS:
    void drawnSizeChanged(QSize size);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setFrame(const QVideoFrame &frame);

    QPointer<QVideoSink> m_sink;
    QImage m_frame;
};
