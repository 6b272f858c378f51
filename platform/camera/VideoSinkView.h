#pragma once

#include <QImage>
#include <QPointer>
#include <QVideoSink>
#include <QWidget>

class QVideoFrame;

// Paints the frames of a video sink filling the widget, cropped to keep their proportions
// (aspect fill). It makes its own sink unless given one to watch.
class VideoSinkView : public QWidget {
    Q_OBJECT
public:
    explicit VideoSinkView(QWidget *parent = nullptr, QVideoSink *watched = nullptr);

    QVideoSink *videoSink() const { return m_sink; }
    // The last frame shown; null before the first.
    QImage frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setFrame(const QVideoFrame &frame);

    QPointer<QVideoSink> m_sink;
    QImage m_frame;
};
