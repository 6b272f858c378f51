/*
 * Plays one file full-screen in a view that loadView builds: a Done bar, a frame view and a hidden
 * error label, plus a QMediaPlayer whose video sink passes every frame to FrameView for painting.
 * viewDidAppear sets the source and plays, viewWillDisappear pauses, and errors or invalid media
 * swap the frame view for the label and stop the player. The end of the media sends
 * playbackDidFinish. The player and the widgets exist only after loadView, which the appearance
 * methods rely on.
 */
#include "platform/video/MoviePlayerViewController.h"

#include "platform/foundation/Localization.h"
#include "platform/media/AudioBackend.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"

#include <QAudioOutput>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

namespace {
// The current frame, fitted into the view on black. Painted like any widget, so it needs no
// native video window (none offscreen) and shows in grabs of the screen.
class FrameView : public QWidget {
public:
    using QWidget::QWidget;

    void setFrame(const QVideoFrame &frame)
    {
        // An invalid frame leaves the last picture in place.
        if (!frame.isValid())
            return;
        m_frame = frame.toImage();
        update();
    }
    QImage frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (m_frame.isNull())
            return;
        // For example, a 1920x1080 frame in a 375x600 view becomes about 375x210, centred, with
        // black above and below.
        QSize fitted = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), fitted);
        target.moveCenter(rect().center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_frame);
    }

private:
    QImage m_frame;
};
} // namespace

MoviePlayerViewController::MoviePlayerViewController(const QUrl &contentURL, QObject *parent)
    : ViewController(parent)
    , m_contentURL(contentURL)
{
}

MoviePlayerViewController::~MoviePlayerViewController()
{
    // The player goes before the view it draws into.
    if (m_player)
        m_player->stop();
    // m_player is null when the view was never loaded; deleting null does nothing.
    delete m_player;
}

void MoviePlayerViewController::loadView()
{
    auto *view = new QWidget;
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    view->setPalette(palette);

    m_done = new QPushButton(Localization::text("movie.done"), view);
    m_done->setFlat(true);
    m_done->setFont(TextLayout::systemFont(16, true));
    connect(m_done, &QPushButton::clicked, this, [this] {
        // Stopped before dismissing, so the sound ends with the screen.
        m_player->stop();
        dismissViewControllerAnimated(true);
    });
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(10, 24, 10, 6);
    bar->addWidget(m_done);
    bar->addStretch();

    auto *frameView = new FrameView(view);
    // Kept as a plain QWidget; currentFrame casts it back, which holds because only a FrameView is
    // ever stored here.
    m_videoView = frameView;
    m_error = new PlainLabel(view);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setFont(TextLayout::systemFont(15));
    m_error->hide();

    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(m_videoView, 1);
    // Both take all the spare height, but only one is visible at a time: showError hides the frame
    // view before showing the label.
    layout->addWidget(m_error, 1);

    m_player = new QMediaPlayer(this);
    // Parented to the player, so it goes with it.
    auto *sink = new QVideoSink(m_player);
    connect(sink, &QVideoSink::videoFrameChanged, frameView, &FrameView::setFrame);
    m_player->setVideoSink(sink);
    // Sound only where it can be heard: opening a missing output fails, or crashes.
    if (AudioBackend::shared()->hasSoundOutput())
        m_player->setAudioOutput(new QAudioOutput(m_player));
    // Both this and InvalidMedia may call showError; its early return makes the second call do
    // nothing.
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this] { showError(); });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia)
            showError();
        else if (status == QMediaPlayer::EndOfMedia)
            Q_EMIT playbackDidFinish();
    });
    setView(view);
}

void MoviePlayerViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // The source is only set when it differs, so a return to the screen after a pause does not set
    // it again.
    if (m_player->source() != m_contentURL)
        m_player->setSource(m_contentURL);
    if (m_error->isHidden())
        m_player->play();
}

void MoviePlayerViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    // Pausing rather than stopping keeps the position for the next viewDidAppear.
    m_player->pause();
}

QString MoviePlayerViewController::errorText() const
{
    // Empty before loadView as well, while m_error is still null.
    return m_error && !m_error->isHidden() ? m_error->text() : QString();
}

QImage MoviePlayerViewController::currentFrame() const
{
    return m_videoView ? static_cast<FrameView *>(m_videoView)->frame() : QImage();
}

void MoviePlayerViewController::showError()
{
    if (!m_error->isHidden())
        return;
    m_player->stop();
    m_videoView->hide();
    m_error->setText(Localization::text("movie.cannotPlay"));
    m_error->show();
}
