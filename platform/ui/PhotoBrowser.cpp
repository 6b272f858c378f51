/*
 * Shows the delegate's photos one page at a time, with a caption and a toolbar, or all of them as
 * a scrolling grid of thumbnails. Every index change goes through setCurrentPhotoIndex, which
 * clamps the index and calls showPhoto. showPhoto sets the title, asks the delegate for the photo
 * and ends in refreshControls, which decides which buttons show and are enabled. The delegate is
 * asked only while m_delegateLifetime still points at it. Mouse presses on the page and on
 * thumbnails arrive through eventFilter, which turns a press and release into a swipe, a dismissal
 * or a tap. Until viewDidLoad builds the widgets, showPhoto, refreshControls and showGrid only
 * update state or return early.
 */
#include "platform/ui/PhotoBrowser.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/TouchScrolling.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Fill covers the view only for a picture of nearly the view's shape, so that at most a sliver
// is cut off; any other is drawn whole.
constexpr double kFillShapeTolerance = 0.17;

// A picture drawn whole (fit) or covering the view (fill), centred, never stretched. It is a
// label so the remote image cache can hand it the picture.
class PhotoCanvas : public PlainLabel {
public:
    using PlainLabel::PlainLabel;
    bool fill = false;
    // The member asked for the whole picture (a double click), whatever `fill` says.
    bool whole = false;

    bool fills() const
    {
        // Example: a 1600x1200 picture (shape 1.33) on a 400x320 page (1.25) differs by 0.08 and
        // fills; a 1920x1080 picture (1.78) differs by 0.53 and is fitted.
        const QSize picture = pixmap().size();
        // An empty pixmap has no shape, and a zero height would divide by zero.
        if (!fill || whole || picture.isEmpty() || height() <= 0)
            return false;
        const double shape = double(picture.width()) / picture.height();
        return qAbs(shape - double(width()) / height()) < kFillShapeTolerance;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QPixmap picture = pixmap();
        if (picture.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Expanding scales until both sides cover the label, and the overflow is cut by the clip
        // rect; otherwise the picture scales to fit inside. A negative centring offset hides equal
        // slivers on both sides.
        const QSize drawn = picture.size().scaled(size(), fills() ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        painter.setClipRect(rect());
        painter.drawPixmap(QRect(QPoint((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn), picture);
    }
};

constexpr int kSwipeDistance = 50;
constexpr int kGridColumns = 3;
constexpr int kGridSpacing = 2;
// Thumbnails carry this property, so eventFilter can recognise them and read which photo they
// show.
const char *const kGridIndex = "photoIndex";

// Puts `photo` (a picture in hand or one from its URL) on `label`, detaching it from any fetch
// still on its way.
void showOn(QLabel *label, const std::optional<BrowserPhoto> &photo)
{
    // A picture in hand wins over a URL; with neither, the cache is handed an empty URL and an
    // empty pixmap.
    if (photo && !photo->image.isNull())
        RemoteImageCache::shared()->setImageWithURL(label, {}, QPixmap::fromImage(photo->image));
    else if (photo && photo->url.isValid())
        RemoteImageCache::shared()->setImageWithURL(label, photo->url, {});
    else
        RemoteImageCache::shared()->setImageWithURL(label, {}, {});
}

QToolButton *toolButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("color: white; font-size: 16px; padding: 6px 12px;"));
    return button;
}
// The bar's own arrow at the bar's size: a text "‹" drew a few pixels of glyph.
QToolButton *arrowButton(Qt::ArrowType direction, const QString &name, QWidget *parent)
{
    QToolButton *button = toolButton(QString(), name, parent);
    button->setIcon(NavigationBar::arrowPicture(direction, Qt::white));
    button->setIconSize(QSize(NavigationBar::kIconSide, NavigationBar::kIconSide));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAccessibleName(direction == Qt::LeftArrow ? QStringLiteral("上一张") : QStringLiteral("下一张"));
    return button;
}
} // namespace

PhotoBrowser::PhotoBrowser(QObject *parent)
    : ViewController(parent)
{
}

void PhotoBrowser::viewDidLoad()
{
    QWidget *root = view();
    root->setAutoFillBackground(true);
    root->setStyleSheet(QStringLiteral("background: black;"));

    auto *canvas = new PhotoCanvas(root);
    // Takes any fill setting made before the view loaded; setZoomPhotosToFill keeps it current
    // afterwards.
    canvas->fill = m_zoomToFill;
    canvas->setObjectName(QStringLiteral("photoView"));
    // Ignored lets the layout size the canvas freely rather than by its pixmap, so a large picture
    // cannot grow the page.
    canvas->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The browser takes the canvas's mouse events for swipes, taps and double clicks.
    canvas->installEventFilter(this);
    m_photoView = canvas;

    m_caption = new PlainLabel(root);
    m_caption->setObjectName(QStringLiteral("photoCaption"));
    m_caption->setWordWrap(true);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setStyleSheet(QStringLiteral("color: white; font-size: 15px; padding: 8px; background: rgba(0,0,0,0.5);"));

    m_toolbar = new QWidget(root);
    auto *bar = new QHBoxLayout(m_toolbar);
    bar->setContentsMargins(4, 0, 4, 0);
    m_previous = arrowButton(Qt::LeftArrow, QStringLiteral("previousPhoto"), m_toolbar);
    m_next = arrowButton(Qt::RightArrow, QStringLiteral("nextPhoto"), m_toolbar);
    m_action = toolButton(QStringLiteral("分享"), QStringLiteral("photoAction"), m_toolbar);
    m_delete = toolButton(QStringLiteral("删除"), QStringLiteral("deletePhoto"), m_toolbar);
    m_gridButton = toolButton(QStringLiteral("网格"), QStringLiteral("photoGrid"), m_toolbar);
    bar->addWidget(m_previous);
    bar->addWidget(m_next);
    bar->addWidget(m_gridButton);
    bar->addStretch();
    bar->addWidget(m_action);
    bar->addWidget(m_delete);
    connect(m_previous, &QToolButton::clicked, this, &PhotoBrowser::showPreviousPhoto);
    connect(m_next, &QToolButton::clicked, this, &PhotoBrowser::showNextPhoto);
    connect(m_delete, &QToolButton::clicked, this, &PhotoBrowser::deleteTapped);
    connect(m_action, &QToolButton::clicked, this, &PhotoBrowser::actionTapped);
    connect(m_gridButton, &QToolButton::clicked, this, &PhotoBrowser::gridTapped);

    // A desktop member closes the browser with Esc, as any full-screen view.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), root);
    connect(escape, &QShortcut::activated, this, &PhotoBrowser::close);

    m_grid = new QScrollArea(root);
    m_grid->setObjectName(QStringLiteral("photoGridView"));
    m_grid->setWidgetResizable(true);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->hide();
    TouchScrolling::enable(m_grid);

    // The canvas and the grid have the same stretch, but only one is visible at a time, so the one
    // shown fills the space above the caption and the toolbar.
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(canvas, 1);
    column->addWidget(m_grid, 1);
    column->addWidget(m_caption);
    column->addWidget(m_toolbar);

    // A delegate set before loading had no widgets to fill, so the first page is shown here; the
    // grid opens first only when both grid flags are on.
    reloadData();
    if (m_enableGrid && m_startOnGrid)
        showGrid();
}

void PhotoBrowser::viewWillAppear(bool)
{
    // The first screen of a presented stack has nothing to go back to: "完成" closes it.
    NavigationController *navigation = navigationController();
    // The button is added only when the browser is first on a stack that something presents, and
    // only if the right side is still empty, so a later appearance does not replace it.
    if (navigation && navigation->viewControllers().value(0) == this && navigation->presentingViewController()
        && !navigationItem()->rightBarButtonItem()) {
        auto *done = new BarButtonItem(QStringLiteral("完成"));
        done->setObjectName(QStringLiteral("photoDone"));
        done->setAction(this, [this] { close(); });
        navigationItem()->setRightBarButtonItem(done);
    }
}

void PhotoBrowser::setZoomPhotosToFill(bool fill)
{
    m_zoomToFill = fill;
    // Before viewDidLoad m_photoView is null, and only the flag is stored.
    if (auto *canvas = static_cast<PhotoCanvas *>(m_photoView)) {
        canvas->fill = fill;
        canvas->update();
    }
}

void PhotoBrowser::reloadData()
{
    // A negative count from the delegate becomes 0, and a delegate that has been destroyed gives
    // no photos.
    m_count = m_delegate && m_delegateLifetime ? qMax(0, m_delegate->numberOfPhotosInPhotoBrowser(this)) : 0;
    // The page stays where it can: at index 4, a reload to 3 photos moves it to 2.
    m_current = qBound(0, m_current, qMax(0, m_count - 1));
    showPhoto();
}

void PhotoBrowser::setCurrentPhotoIndex(int index)
{
    m_current = qBound(0, index, qMax(0, m_count - 1));
    showPhoto();
}

void PhotoBrowser::showNextPhoto()
{
    setCurrentPhotoIndex(m_current + 1);
}

void PhotoBrowser::showPreviousPhoto()
{
    setCurrentPhotoIndex(m_current - 1);
}

void PhotoBrowser::showPhoto()
{
    // With 3 photos at index 0 the title is "1 / 3"; with one photo or none the title is cleared.
    setTitle(m_count > 1 ? QStringLiteral("%1 / %2").arg(m_current + 1).arg(m_count) : QString());
    if (!m_photoView)
        return;
    std::optional<BrowserPhoto> photo;
    // With no photos the delegate is not asked, so the page and the caption are cleared.
    if (m_count > 0 && m_delegate && m_delegateLifetime)
        photo = m_delegate->photoBrowserPhotoAtIndex(this, m_current);
    showOn(m_photoView, photo);
    m_caption->setText(photo ? photo->caption : QString());
    refreshControls();
}

void PhotoBrowser::refreshControls()
{
    if (!m_toolbar)
        return;
    const bool grid = isShowingGrid();
    // The grid keeps the toolbar shown even after a tap has hidden the controls, so the grid
    // button stays reachable.
    const bool shown = m_alwaysShowControls || !m_controlsHidden || grid;
    m_caption->setVisible(shown && !grid && !m_caption->text().isEmpty());
    m_previous->setVisible(m_navArrows && !grid);
    m_next->setVisible(m_navArrows && !grid);
    m_gridButton->setVisible(m_enableGrid);
    m_gridButton->setEnabled(m_count > 0);
    m_previous->setEnabled(m_current > 0);
    // At index 3 of 4 photos, 4 < 4 is false and the next arrow is disabled.
    m_next->setEnabled(m_current + 1 < m_count);
    m_delete->setVisible(m_deleteButton);
    m_delete->setEnabled(m_count > 0);
    m_action->setVisible(m_actionButton);
    m_action->setEnabled(m_count > 0);
    // The toolbar disappears entirely when none of its buttons is switched on.
    m_toolbar->setVisible(shown && (m_navArrows || m_deleteButton || m_actionButton || m_enableGrid));
}

bool PhotoBrowser::isShowingGrid() const
{
    // isHidden reads the grid's own flag, so the answer holds even while the browser's view is off
    // screen.
    return m_grid && !m_grid->isHidden();
}

void PhotoBrowser::showGrid()
{
    if (!m_grid || !m_enableGrid)
        return;
    // Built anew each time: the delegate's photos may have changed since.
    auto *cells = new QWidget;
    cells->setStyleSheet(QStringLiteral("background: black;"));
    auto *layout = new QGridLayout(cells);
    layout->setContentsMargins(kGridSpacing, kGridSpacing, kGridSpacing, kGridSpacing);
    layout->setSpacing(kGridSpacing);
    // A 360-pixel-wide view gives (360 - 4*2) / 3 = 117-pixel cells; qMax keeps at least 1 pixel
    // for a view with no width yet.
    const int side = qMax(1, (view()->width() - (kGridColumns + 1) * kGridSpacing) / kGridColumns);
    for (int index = 0; index < m_count; ++index) {
        auto *thumbnail = new PhotoCanvas(cells);
        // The thumbnails fill, so only a picture within 0.17 of a square covers its cell; others
        // are drawn whole.
        thumbnail->fill = true;
        thumbnail->setFixedSize(side, side);
        thumbnail->setProperty(kGridIndex, index);
        thumbnail->installEventFilter(this);
        showOn(thumbnail, m_delegate && m_delegateLifetime ? m_delegate->photoBrowserPhotoAtIndex(this, index) : std::nullopt);
        layout->addWidget(thumbnail, index / kGridColumns, index % kGridColumns);
    }
    // The empty stretch row and column after the cells keep the fixed-size cells packed at the top
    // left.
    layout->setRowStretch(layout->rowCount(), 1);
    layout->setColumnStretch(kGridColumns, 1);
    // QScrollArea deletes the widget it held before, so the previous grid's cells go with it.
    m_grid->setWidget(cells);
    m_photoView->hide();
    m_grid->show();
    refreshControls();
}

void PhotoBrowser::leaveGrid(int index)
{
    // The grid is hidden before the index is set so that refreshControls, reached through
    // showPhoto, brings back the arrows and the caption.
    m_grid->hide();
    m_photoView->show();
    setCurrentPhotoIndex(index);
}

void PhotoBrowser::gridTapped()
{
    if (isShowingGrid())
        leaveGrid(m_current);
    else
        showGrid();
}

QString PhotoBrowser::caption() const
{
    return m_caption ? m_caption->text() : QString();
}

bool PhotoBrowser::controlsVisible() const
{
    // Unlike refreshControls, this ignores the grid.
    return m_alwaysShowControls || !m_controlsHidden;
}

void PhotoBrowser::deleteTapped()
{
    // Only reports; the page is left as it is until the delegate reloads or closes the browser.
    if (m_count > 0 && m_delegate && m_delegateLifetime)
        m_delegate->photoBrowserDidDeletePhotoAtIndex(this, m_current);
}

void PhotoBrowser::actionTapped()
{
    if (m_count > 0 && m_delegate && m_delegateLifetime)
        m_delegate->photoBrowserActionButtonPressedForPhotoAtIndex(this, m_current);
}

void PhotoBrowserDelegate::photoBrowserActionButtonPressedForPhotoAtIndex(PhotoBrowser *browser, int index)
{
    // The delegate's default answer, unless a subclass overrides it.
    browser->showPhotoActions(index);
}

QImage PhotoBrowser::photoImage(int index) const
{
    std::optional<BrowserPhoto> photo;
    if (m_delegate && m_delegateLifetime)
        photo = m_delegate->photoBrowserPhotoAtIndex(const_cast<PhotoBrowser *>(this), index);
    if (photo && !photo->image.isNull())
        return photo->image;
    // A photo from a URL: the picture the page shows once it came.
    return index == m_current && m_photoView ? m_photoView->pixmap().toImage() : QImage();
}

void PhotoBrowser::showPhotoActions(int index)
{
    const QImage image = photoImage(index);
    if (image.isNull())
        return;
    auto *sheet = new ActionSheet(QString(), QStringLiteral("取消"), QString(),
                                  {QStringLiteral("保存图片"), QStringLiteral("复制图片")});
    sheet->setObjectName(QStringLiteral("photoActions"));
    // The image is captured by value. Cancel does nothing, and any button other than copy saves.
    sheet->setHandler(this, [this, sheet, image](int button) {
        if (button == sheet->cancelButtonIndex())
            return;
        if (sheet->buttonTitleAtIndex(button) == QStringLiteral("复制图片")) {
            QGuiApplication::clipboard()->setImage(image);
            ProgressHUD::showToast(QStringLiteral("已复制"));
        } else {
            savePhoto(image);
        }
    });
    sheet->showInView(view());
}

// Into the desktop's pictures folder, written off the UI thread.
void PhotoBrowser::savePhoto(const QImage &image)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The millisecond timestamp gives saves made at different moments different names.
    const QString name = QStringLiteral("Velmora_%1.png").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz")));
    // An empty path stands for failure. With this as context, the continuation runs on the
    // browser's thread, so the toast is shown from there.
    QtConcurrent::run([image, folder, name] {
        // mkpath also succeeds when the folder already exists.
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return QString();
        const QString path = QDir(folder).filePath(name);
        return image.save(path, "PNG") ? path : QString();
    }).then(this, [](const QString &path) {
        ProgressHUD::showToast(path.isEmpty() ? QStringLiteral("图片保存失败") : QStringLiteral("图片已保存到") + QDir::toNativeSeparators(path));
    });
}

void PhotoBrowser::close()
{
    NavigationController *navigation = navigationController();
    // The browser pops itself only when it is on top of a stack deeper than one; in any other case
    // it dismisses what presents it.
    if (navigation && navigation->viewControllers().size() > 1
        && navigation->topViewController() == this) {
        navigation->popViewControllerAnimated(true);
        return;
    }
    dismissViewControllerAnimated(true);
}

void PhotoBrowser::swiped(const QPoint &delta)
{
    // Example: a delta of (-80, 20) is horizontal and at least 50 to the left, so the next photo
    // shows; (10, -120) closes when swipe-to-dismiss is on; (3, 4) has a Manhattan length of 7, a
    // tap; (30, 30) does nothing.
    if (qAbs(delta.x()) >= kSwipeDistance && qAbs(delta.x()) > qAbs(delta.y())) {
        if (delta.x() < 0)
            showNextPhoto();
        else
            showPreviousPhoto();
    } else if (m_swipeToDismiss && qAbs(delta.y()) >= 2 * kSwipeDistance && qAbs(delta.y()) > qAbs(delta.x())) {
        close();
    } else if (delta.manhattanLength() < 10 && !m_alwaysShowControls) {
        m_controlsHidden = !m_controlsHidden;
        refreshControls();
    }
}

bool PhotoBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_photoView) {
        // Qt delivers press, release, double click, release; clearing m_pressed stops that last
        // release from also counting as a tap and toggling the controls.
        if (event->type() == QEvent::MouseButtonDblClick) {
            // Between the picture as it fills the page and the whole picture.
            auto *canvas = static_cast<PhotoCanvas *>(m_photoView);
            canvas->whole = !canvas->whole;
            canvas->update();
            m_pressed = false;
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            // Local coordinates are enough here because the canvas does not move during a press.
            m_pressPoint = static_cast<QMouseEvent *>(event)->position().toPoint();
            m_pressed = true;
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
            m_pressed = false;
            swiped(static_cast<QMouseEvent *>(event)->position().toPoint() - m_pressPoint);
            return true;
        }
    }
    // A thumbnail tapped, not dragged while the grid scrolls, shows its photo.
    const QVariant gridIndex = watched->property(kGridIndex);
    // The press is not consumed, so it also reaches the thumbnail and the scrolling.
    if (gridIndex.isValid() && event->type() == QEvent::MouseButtonPress) {
        m_pressPoint = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        m_pressed = true;
    } else if (gridIndex.isValid() && event->type() == QEvent::MouseButtonRelease && m_pressed) {
        m_pressed = false;
        if ((static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_pressPoint).manhattanLength() < 10) {
            leaveGrid(gridIndex.toInt());
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}
