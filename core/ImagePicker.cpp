/*
 * Presents a picker as a navigation stack whose first page is either a camera page or a media
 * library page, built when the picker is first shown from the media types, count and editing
 * settings made beforehand. Files chosen in the library go through pickFiles, which decodes them
 * on a worker thread; camera stills go through pickImages; recorded movies go straight to
 * received. received either pushes a crop page for a single photo when editing is allowed or
 * finishes at once. finish and cancel both dismiss the picker first and only then call the
 * delegate, and only if the delegate's QObject still exists.
 */
#include "core/ImagePicker.h"

#include "core/MediaFolderModel.h"
#include "core/MediaLibraryPage.h"
#include "platform/camera/CameraDevices.h"
#include "platform/camera/CameraPreview.h"
#include "platform/camera/CameraSource.h"
#include "platform/foundation/AppPaths.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

namespace {
// Set through overrideCameraAvailability; while it holds a value, isSourceTypeAvailable returns
// that value instead of asking the system for video inputs.
std::optional<bool> g_cameraOverride;

const QStringList kPhotoPatterns{"*.png", "*.jpg", "*.jpeg", "*.bmp", "*.gif", "*.webp"};
// Listed in lowercase because isMovieFile and the library model rebuild "*." plus the lowercased
// suffix and look it up here.
const QStringList kMoviePatterns{"*.mp4", "*.mov", "*.m4v", "*.3gp", "*.avi", "*.mkv", "*.webm"};

bool isMovieFile(const QString &path)
{
    // Only the suffix decides, and the file is never opened: "clip.MOV" gives "*.mov", which is
    // listed, so it is a movie; a name with no suffix gives "*." and never matches.
    return kMoviePatterns.contains(QStringLiteral("*.") + QFileInfo(path).suffix().toLower());
}

// Runs on a worker thread: each file as an item, pictures upright and no larger than the
// picker's limit; unreadable pictures are left out.
QList<ImagePickerItem> readItems(const QStringList &paths)
{
    QList<ImagePickerItem> items;
    for (const QString &path : paths) {
        ImagePickerItem item;
        item.filePath = path;
        // Movies are not decoded here: the item carries only the path and a null originalImage.
        if (isMovieFile(path)) {
            item.kind = ImagePickerItem::Kind::Movie;
            items.append(item);
            continue;
        }
        QImageReader reader(path);
        // Applies the file's orientation tag so the picture comes out upright.
        reader.setAutoTransform(true);
        // The size comes from the file's header before decoding; when it is unknown the picture is
        // decoded without a scaled size.
        const QSize size = reader.size();
        // Downscaling during decoding: 4000×3000 with the 2048 limit is read as 2048×1536.
        if (size.isValid() && qMax(size.width(), size.height()) > ImagePicker::kMaximumSide)
            reader.setScaledSize(size.scaled(ImagePicker::kMaximumSide, ImagePicker::kMaximumSide, Qt::KeepAspectRatio));
        item.originalImage = reader.read();
        // A null image means the file could not be decoded; dropping it leaves fewer items than
        // paths, which is how pickFiles finds the unreadable ones.
        if (!item.originalImage.isNull())
            items.append(item);
    }
    return items;
}

// Camera frames arrive already decoded, so they are shrunk here rather than at read time:
// 3000×4000 becomes 1536×2048, while an image within the limit is returned unchanged.
QImage limited(const QImage &image)
{
    if (qMax(image.width(), image.height()) <= ImagePicker::kMaximumSide)
        return image;
    return image.scaled(ImagePicker::kMaximumSide, ImagePicker::kMaximumSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The crop step: the picture fitted in the view, the square to keep drawn clear over a dimmed
// rest; dragging moves the square.
class CropView : public QWidget {
public:
    using QWidget::QWidget;

    // Starts with the largest centred square: a 1200×800 picture gets side 800 at (200, 0).
    void setImage(const QImage &image)
    {
        m_image = image;
        const int side = qMin(image.width(), image.height());
        m_crop = QRect((image.width() - side) / 2, (image.height() - side) / 2, side, side);
        update();
    }
    QImage image() const { return m_image; }
    QRect crop() const { return m_crop; }
    // Squares and clamps any rectangle: the side is the smaller of width and height, kept between
    // 1 and the picture's short side, then the corner is pushed inside. On a 1200×800 picture,
    // (1000, -50, 500, 300) becomes side 300 at (900, 0).
    void setCrop(const QRect &rect)
    {
        const int side = qBound(1, qMin(rect.width(), rect.height()), qMin(m_image.width(), m_image.height()));
        m_crop = QRect(qBound(0, rect.x(), m_image.width() - side), qBound(0, rect.y(), m_image.height() - side), side, side);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (m_image.isNull())
            return;
        const QRectF shown = imageRect();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(shown, m_image);
        const QRectF square = toView(m_crop);
        // With the path's default odd-even fill, the square added inside the picture's rectangle
        // is left out, so only the area around the square is dimmed.
        QPainterPath dim;
        dim.addRect(shown);
        dim.addRect(square);
        painter.fillPath(dim, QColor(0, 0, 0, 140));
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(square);
    }
    // Only the press point is stored, so each move is applied as a delta from the previous
    // position.
    void mousePressEvent(QMouseEvent *event) override { m_last = event->position(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const double scale = this->scale();
        // A zero scale means there is no image, which also keeps the division below from dividing
        // by zero.
        if (scale <= 0)
            return;
        // Converts the drag from view pixels to picture pixels: at a scale of 0.5 a 10-pixel drag
        // moves the square 20 pixels; setCrop then keeps it inside the picture.
        const QPointF moved = (event->position() - m_last) / scale;
        m_last = event->position();
        setCrop(m_crop.translated(moved.toPoint()));
    }

private:
    double scale() const
    {
        if (m_image.isNull())
            return 0;
        // The smaller ratio fits the whole picture: a 600×600 view and a 1200×800 picture give
        // 0.5.
        return qMin(width() / double(m_image.width()), height() / double(m_image.height()));
    }
    QRectF imageRect() const
    {
        const QSizeF shown = QSizeF(m_image.size()) * scale();
        // Centres the fitted picture; with the numbers above it is 600×400 at (0, 100).
        return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    }
    QRectF toView(const QRect &rect) const
    {
        const QRectF shown = imageRect();
        const double s = scale();
        // Maps a rectangle in picture pixels to view coordinates using the same fit and offset as
        // the drawn picture.
        return QRectF(shown.topLeft() + QPointF(rect.topLeft()) * s, QSizeF(rect.size()) * s);
    }

    QImage m_image;
    // Held in picture pixels, always a square inside the picture once setImage or setCrop has run.
    QRect m_crop;
    QPointF m_last;
};

// The camera's picture and its shutter, which takes the frame shown; where movies may be
// picked and the camera records them, a record button too. `photo` gets a picture taken,
// `movie` a movie's file, `failed` why a movie could not be made.
class CameraView : public QWidget {
public:
    // Each callback is called without checking whether it is set, so all three must be given.
    struct Reports {
        std::function<void(const QImage &)> photo;
        std::function<void(const QString &)> movie;
        std::function<void(const QString &)> failed;
    };

    CameraView(bool movies, Reports reports, QWidget *parent)
        : QWidget(parent)
        , m_source(CameraDevices::shared()->makeSource(this))
        , m_shutter(new QPushButton(QStringLiteral("拍照"), this))
        , m_record(new QPushButton(QStringLiteral("录像"), this))
        , m_movies(movies)
        , m_reports(std::move(reports))
    {
        auto *preview = new CameraPreview(this);
        preview->setSource(m_source);
        preview->setStandIn(QStringLiteral("无法使用相机"));
        m_shutter->setObjectName(QStringLiteral("shutterButton"));
        for (QPushButton *button : {m_shutter, m_record}) {
            button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #333333; border: none;"
                                                 " padding: 10px; font-size: 16px; }"
                                                 " QPushButton:disabled { color: #9a9a9a; }"));
        }
        QObject::connect(m_shutter, &QPushButton::clicked, this, [this] {
            // The shutter reports the last frame the source delivered; while it has none, a press
            // does nothing.
            const QImage frame = m_source->lastFrame();
            if (!frame.isNull())
                m_reports.photo(frame);
        });
        m_record->setObjectName(QStringLiteral("recordButton"));
        // Stays hidden until showRecordButton decides, which runs on each state change of the
        // source.
        m_record->hide();
        QObject::connect(m_record, &QPushButton::clicked, this, [this] { toggleRecording(); });
        QObject::connect(m_source, &CameraSource::stateChanged, this, [this] { showRecordButton(); });
        QObject::connect(m_source, &CameraSource::recordingFinished, this,
                         [this](const QString &path, const QString &error) { recordingFinished(path, error); });
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(m_shutter);
        buttons->addWidget(m_record);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(preview, 1);
        column->addLayout(buttons);
    }

    // Starting only starts the source. Stopping reads isRecording before stop() so the path of a
    // movie still being recorded is known, then removes that file and refreshes the buttons.
    void setRunning(bool running)
    {
        if (running) {
            m_source->start();
            return;
        }
        // A movie left unfinished is nobody's: it goes with the camera.
        const QString unfinished = m_source->isRecording() ? m_moviePath : QString();
        m_source->stop();
        if (!unfinished.isEmpty())
            QFile::remove(unfinished);
        showRecordButton();
    }

private:
    void showRecordButton()
    {
        // Shown only when movies were asked for and the source can record, or is recording, so a
        // recording under way can always be stopped.
        m_record->setVisible(m_movies && (m_source->canRecordMovies() || m_source->isRecording()));
        m_record->setText(m_source->isRecording() ? QStringLiteral("停止录像") : QStringLiteral("录像"));
        // While a movie records, stopping it is the one thing to do.
        m_shutter->setVisible(!m_source->isRecording());
    }

    // A press while recording disables the button until recordingFinished enables it again, so a
    // second press cannot ask to stop twice.
    void toggleRecording()
    {
        if (m_source->isRecording()) {
            m_record->setEnabled(false);
            m_source->stopRecording();
            return;
        }
        // A start records into a new UUID-named ".mp4" in the captures folder, which is created
        // first; if the source refuses, failed is reported with an empty message.
        const QString folder = ImagePicker::capturesFolder();
        QDir().mkpath(folder);
        m_moviePath = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mp4");
        if (!m_source->startRecording(m_moviePath))
            m_reports.failed(QString());
        showRecordButton();
    }

    void recordingFinished(const QString &path, const QString &error)
    {
        m_record->setEnabled(true);
        showRecordButton();
        // A movie counts only when a path came back and the file holds bytes; otherwise the
        // source's error goes to failed.
        if (!path.isEmpty() && QFileInfo(path).size() > 0)
            m_reports.movie(path);
        else
            m_reports.failed(error);
    }

    CameraSource *m_source;
    QPushButton *m_shutter;
    QPushButton *m_record;
    bool m_movies;
    Reports m_reports;
    // The file of the latest recording started; setRunning removes it when the camera stops
    // mid-recording.
    QString m_moviePath;
};

// The camera's page: its picture runs while the page is on screen.
class CameraPage : public ViewController {
public:
    // The reports are held until viewDidLoad moves them into the camera view; m_camera is null
    // until then, so the view must be loaded before it appears.
    CameraPage(bool movies, CameraView::Reports reports)
        : m_movies(movies)
        , m_reports(std::move(reports))
    {
    }

protected:
    void viewDidLoad() override
    {
        m_camera = new CameraView(m_movies, std::move(m_reports), view());
        m_camera->setObjectName(QStringLiteral("cameraView"));
        auto *column = new QVBoxLayout(view());
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_camera);
    }
    // The camera runs only while the page is on screen; leaving it discards any unfinished
    // recording.
    void viewWillAppear(bool) override { m_camera->setRunning(true); }
    void viewWillDisappear(bool) override { m_camera->setRunning(false); }

private:
    bool m_movies;
    CameraView::Reports m_reports;
    CameraView *m_camera = nullptr;
};

// The crop step's page: the picture with its square, "重选" back to the source and "选取".
class CropPage : public ViewController {
public:
    CropPage(std::function<void()> again, std::function<void()> use)
        : m_again(std::move(again))
        , m_use(std::move(use))
    {
    }
    // view() is called for its effect of building the page, so the crop view exists before the
    // page is pushed and received can hand it the picture.
    CropView *cropper()
    {
        view();
        return m_cropper;
    }

protected:
    void viewDidLoad() override
    {
        QWidget *root = view();
        root->setAutoFillBackground(true);
        root->setPalette(QPalette(Qt::black));
        m_cropper = new CropView(root);
        m_cropper->setObjectName(QStringLiteral("cropView"));
        auto *buttons = new QWidget(root);
        buttons->setStyleSheet(QStringLiteral("background: black;"));
        auto *row = new QHBoxLayout(buttons);
        // Each button is connected with the page as context, so its action stops firing once the
        // page is gone.
        const auto addButton = [this, buttons, row](const QString &title, const QString &name, const std::function<void()> &action) {
            auto *button = new QPushButton(title, buttons);
            button->setObjectName(name);
            button->setFlat(true);
            button->setStyleSheet(QStringLiteral("color: white; font-size: 16px; padding: 8px 12px;"));
            QObject::connect(button, &QPushButton::clicked, this, action);
            row->addWidget(button);
        };
        // Wired by received to pop back to the source page.
        addButton(QStringLiteral("重选"), QStringLiteral("retakeButton"), m_again);
        row->addStretch();
        addButton(QStringLiteral("选取"), QStringLiteral("useButton"), m_use);
        auto *column = new QVBoxLayout(root);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_cropper, 1);
        column->addWidget(buttons);
    }

private:
    std::function<void()> m_again;
    std::function<void()> m_use;
    CropView *m_cropper = nullptr;
};
} // namespace

ImagePicker::ImagePicker(Source source, QObject *parent)
    : NavigationController(nullptr, parent)
    , m_source(source)
{
}

// Library sources are always available; the camera is checked against the override first, then the
// system's list of video inputs.
bool ImagePicker::isSourceTypeAvailable(Source source)
{
    if (source != Source::Camera)
        return true;
    if (g_cameraOverride)
        return *g_cameraOverride;
    return !QMediaDevices::videoInputs().isEmpty();
}

// Recorded movies go under the app's caches path.
QString ImagePicker::capturesFolder()
{
    return AppPaths::cachesPath() + QStringLiteral("/captures");
}

void ImagePicker::overrideCameraAvailability(std::optional<bool> available)
{
    g_cameraOverride = available;
}

// The source's page is made as the picker is first shown, by then set up by its presenter.
void ImagePicker::loadView()
{
    setViewControllers({makeSourcePage()}, false);
    NavigationController::loadView();
}

// Every page gets "取消" on the left and no back button, so the crop page returns to its source only
// through "重选".
void ImagePicker::setUpPage(ViewController *page, const QString &title)
{
    page->setTitle(title);
    auto *cancelItem = new BarButtonItem(QStringLiteral("取消"));
    cancelItem->setAction(this, [this] { cancel(); });
    page->navigationItem()->setLeftBarButtonItem(cancelItem);
    page->navigationItem()->setHidesBackButton(true);
}

ViewController *ImagePicker::makeSourcePage()
{
    // The flags are read here, when the first page is built, so the settings must be made before
    // the picker is shown.
    const bool movies = m_mediaTypes.testFlag(Movies);
    if (m_source == Source::Camera) {
        CameraView::Reports reports;
        // Camera stills take the same path as any picture, so they are limited in size and counted
        // against the maximum.
        reports.photo = [this](const QImage &image) { pickImages({image}); };
        reports.movie = [this](const QString &path) {
            // A recorded movie needs no reading, so its item, holding only the path, goes straight
            // to received.
            received({ImagePickerItem{ImagePickerItem::Kind::Movie, {}, {}, path}});
        };
        reports.failed = [this](const QString &error) {
            qWarning().noquote() << "movie not recorded:" << error;
            showHint(QStringLiteral("录像失败"));
        };
        auto *page = new CameraPage(movies, std::move(reports));
        setUpPage(page, QStringLiteral("拍照"));
        return page;
    }
    // Photos are shown unless only Movies is set: Images alone or no flag gives photo patterns
    // only, Movies alone gives a movies page with movie patterns, and both give a photos page with
    // both sets of patterns.
    const bool photos = m_mediaTypes.testFlag(Images) || !movies;
    auto *page = new MediaLibraryPage(photos ? MediaLibraryPage::Kind::Photos : MediaLibraryPage::Kind::Movies,
                                      photos ? kPhotoPatterns : QStringList(), movies ? kMoviePatterns : QStringList(),
                                      m_maximumCount);
    connect(page, &MediaLibraryPage::chosen, this, &ImagePicker::pickFiles);
    setUpPage(page, page->title());
    // Kept through a QPointer, so libraryPage returns null once the page is destroyed, as it does
    // for the camera source.
    m_library = page;
    return page;
}

MediaLibraryPage *ImagePicker::libraryPage() const
{
    return m_library;
}

// With a maximum of 3, a count of 5 shows the note with 3 in it and refuses the pick.
bool ImagePicker::tooMany(int count)
{
    if (count <= m_maximumCount)
        return false;
    showHint(QStringLiteral("最多只能选择%1个").arg(m_maximumCount));
    return true;
}

void ImagePicker::pickFiles(const QStringList &paths)
{
    // The picker stays until something usable arrives.
    if (paths.isEmpty() || m_busy || tooMany(int(paths.size())))
        return;
    // Blocks further picks while these files decode; the finished handler clears it before looking
    // at the result.
    m_busy = true;
    auto *watcher = new QFutureWatcher<QList<ImagePickerItem>>(this);
    // The watcher is a child of the picker, so the handler does not run after the picker is
    // destroyed; it deletes itself once done.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, paths] {
        watcher->deleteLater();
        m_busy = false;
        const QList<ImagePickerItem> items = watcher->result();
        // One file of several that cannot be read is not dropped without a word: the member
        // is told, it loses its mark and the rest wait for "完成" again.
        if (items.size() < paths.size()) {
            // With paths a, b and c, and only a and c read, unread ends as just b.
            QStringList unread = paths;
            for (const ImagePickerItem &item : items)
                unread.removeAll(item.filePath);
            if (m_library)
                m_library->model()->markUnreadable(unread);
            showHint(MediaLibraryPage::unreadableNote());
            return;
        }
        received(items);
    });
    // The path list is passed by value to the worker, which runs readItems on Qt's global thread
    // pool.
    watcher->setFuture(QtConcurrent::run(readItems, paths));
}

// Null images are dropped before counting, so an all-null list reports nothing and leaves the
// picker open.
void ImagePicker::pickImages(const QList<QImage> &images)
{
    QList<ImagePickerItem> items;
    for (const QImage &image : images) {
        if (!image.isNull())
            items.append(ImagePickerItem{ImagePickerItem::Kind::Photo, limited(image), {}, {}});
    }
    if (items.isEmpty() || tooMany(int(items.size())))
        return;
    received(items);
}

void ImagePicker::received(const QList<ImagePickerItem> &items)
{
    // The crop step is taken only with editing allowed and exactly one photo; movies, several
    // items or editing off go straight to finish.
    if (m_allowsEditing && items.size() == 1 && items.first().kind == ImagePickerItem::Kind::Photo) {
        // Choosing again goes back to where the picture came from.
        auto *page = new CropPage([this] { popViewControllerAnimated(true); }, [this] { confirmCrop(); });
        setUpPage(page, QStringLiteral("裁剪"));
        // The page is kept through a QPointer and the item held until confirmCrop or until the
        // page is popped and replaced.
        m_cropPage = page;
        m_cropping = items.first();
        // The square starts as the picture's largest centred one, set before the page is pushed.
        page->cropper()->setImage(m_cropping.originalImage);
        pushViewController(page, true);
        return;
    }
    finish(items);
}

bool ImagePicker::isCropping() const
{
    // True only while the crop page is on top, so after "重选" pops it the crop calls below do
    // nothing.
    return m_cropPage && topViewController() == m_cropPage;
}

// The crop page's view while it is on top; nullptr otherwise.
static CropView *shownCropper(const ImagePicker &picker, ViewController *page)
{
    // The cast holds because m_cropPage is only ever assigned a CropPage.
    return picker.isCropping() ? static_cast<CropPage *>(page)->cropper() : nullptr;
}

QRect ImagePicker::cropRect() const
{
    const CropView *cropper = shownCropper(*this, m_cropPage);
    // An empty QRect when no crop page is on top.
    return cropper ? cropper->crop() : QRect();
}

void ImagePicker::setCropRect(const QRect &rect)
{
    if (CropView *cropper = shownCropper(*this, m_cropPage))
        cropper->setCrop(rect);
}

void ImagePicker::confirmCrop()
{
    if (!isCropping())
        return;
    ImagePickerItem item = m_cropping;
    // The crop is in picture pixels, so copy() cuts it straight from the original, which the item
    // keeps alongside.
    item.editedImage = item.originalImage.copy(cropRect());
    // Cleared so the picked picture is no longer held by the picker.
    m_cropping = {};
    finish({item});
}

void ImagePicker::finish(const QList<ImagePickerItem> &items)
{
    // The delegate and its liveness guard are read before dismissing; the report is made only if
    // the delegate's QObject still exists.
    QPointer<QObject> lifetime = m_delegateLifetime;
    ImagePickerDelegate *delegate = m_delegate;
    // Keeps the picker alive through the report, though closed.
    const auto keep = hold();
    // Dismissed before the report, so the delegate always finds the picker closed.
    dismissViewControllerAnimated(true);
    if (lifetime && delegate)
        delegate->imagePickerDidFinishPicking(this, items);
}

// Follows the same order as finish: read the delegate, keep the picker alive, dismiss, then
// report.
void ImagePicker::cancel()
{
    QPointer<QObject> lifetime = m_delegateLifetime;
    ImagePickerDelegate *delegate = m_delegate;
    const auto keep = hold();
    dismissViewControllerAnimated(true);
    if (lifetime && delegate)
        delegate->imagePickerDidCancel(this);
}
