/*
 * Runs the app's shared full-window image viewer: the constructor makes a dark DimmingView once,
 * and showImageByURL places a fresh square label in it, filled from the image cache or from a
 * download. showByAnimaDefault and hideByAnimaDefault show or hide the layer at once, then start a
 * single-shot timer whose timeout copies the pending state into m_isShown, so isShown changes only
 * after 100 ms or 300 ms. A touch on the layer hides it.
 */
#include "core/EnlargeImage.h"

#include "core/AppConfig.h"
#include "core/DimmingView.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/PlainLabel.h"

#include <QLabel>

namespace {
constexpr int kShowMs = 100;
constexpr int kHideMs = 300;
} // namespace

EnlargeImage *EnlargeImage::shareInstance()
{
    return SharedInstance<EnlargeImage>::holder().get();
}

EnlargeImage::EnlargeImage()
    : m_view(new DimmingView(QColor::fromRgbF(0, 0, 0, 0.9)))
    , m_animation(new Timer(this))
{
    m_view->setObjectName(QStringLiteral("EnlargeImage"));
    m_view->setTouchesBegan([this](QMouseEvent *) { hideByAnimaDefault(); });
    m_animation->setSingleShot(true);
    connect(m_animation, &Timer::timeout, this, [this] { m_isShown = m_pendingShown; });
}

EnlargeImage::~EnlargeImage()
{
    // The layer is deleted by hand here; data() is null if it is already gone, and deleting null
    // does nothing.
    delete m_view.data();
}

QWidget *EnlargeImage::view() const
{
    return m_view;
}

EnlargeImage *EnlargeImage::showImageByURL(const QString &url)
{
    if (url.isEmpty() || !m_view)
        return this;
    // A download still running for the old image is dropped with its image view.
    delete m_imageView.data();
    const QRect screen = DimmingView::screenBounds();
    m_view->setGeometry(screen);
    m_imageURL = url;

    const int side = screen.width();
    m_imageView = new PlainLabel(m_view);
    m_imageView->setObjectName(QStringLiteral("EnlargeImageView"));
    // On a 375×667 screen the square is 375 wide with its top at 333 − 187 = 146, centred
    // vertically.
    m_imageView->setGeometry(0, screen.height() / 2 - side / 2, side, side);
    m_imageView->setScaledContents(true);
    m_imageView->show();

    const QImage cached = AppConfig::getImageExsit(m_imageURL);
    if (!cached.isNull())
        m_imageView->setPixmap(QPixmap::fromImage(cached));
    else
        updateImageForCellAtIndexPath(m_imageView);
    return this;
}

void EnlargeImage::updateImageForCellAtIndexPath(QLabel *imageView)
{
    // The guard turns null if the label is deleted before the download ends, as a later
    // showImageByURL does.
    const QPointer<QLabel> target = imageView;
    AppConfig::getImageByURL(m_imageURL, imageView, [target](const QImage &image) {
        if (!image.isNull() && target)
            target->setPixmap(QPixmap::fromImage(image));
    });
}

void EnlargeImage::showByAnimaDefault()
{
    // Settles only when showOnKeyWindow reports true; otherwise isShown keeps its value.
    if (m_view && m_view->showOnKeyWindow())
        settle(true, kShowMs);
}

void EnlargeImage::hideByAnimaDefault()
{
    if (m_view)
        m_view->hide();
    settle(false, kHideMs);
}

void EnlargeImage::settle(bool shown, int ms)
{
    // Only the latest showing or hiding sets the flag: an earlier one still running must not
    // end with the opposite state.
    m_pendingShown = shown;
    m_animation->start(ms);
}
