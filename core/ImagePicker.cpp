#include "core/ImagePicker.h"

#include "platform/camera/CameraDevices.h"
#include "platform/camera/CameraPreview.h"
#include "platform/camera/CameraSource.h"
#include "platform/foundation/AppPaths.h"
#include "platform/ui/FileChooser.h"
#include "platform/ui/PlainLabel.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QUuid>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

namespace {
std::optional<bool> g_cameraOverride;

const QStringList kPhotoPatterns{"*.png", "*.jpg", "*.jpeg", "*.bmp", "*.gif", "*.webp"};
const QStringList kMoviePatterns{"*.mp4", "*.mov", "*.m4v", "*.3gp"};

bool isMovieFile(const QString &path)
{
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
        if (isMovieFile(path)) {
            item.kind = ImagePickerItem::Kind::Movie;
            items.append(item);
            continue;
        }
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (size.isValid() && qMax(size.width(), size.height()) > ImagePicker::kMaximumSide)
            reader.setScaledSize(size.scaled(ImagePicker::kMaximumSide, ImagePicker::kMaximumSide, Qt::KeepAspectRatio));
        item.originalImage = reader.read();
        if (!item.originalImage.isNull())
            items.append(item);
    }
    return items;
}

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

    void setImage(const QImage &image)
    {
        m_image = image;
        const int side = qMin(image.width(), image.height());
        m_crop = QRect((image.width() - side) / 2, (image.height() - side) / 2, side, side);
        update();
    }
    QImage image() const { return m_image; }
    QRect crop() const { return m_crop; }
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
        QPainterPath dim;
        dim.addRect(shown);
        dim.addRect(square);
        painter.fillPath(dim, QColor(0, 0, 0, 140));
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(square);
    }
    void mousePressEvent(QMouseEvent *event) override { m_last = event->position(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const double scale = this->scale();
        if (scale <= 0)
            return;
        const QPointF moved = (event->position() - m_last) / scale;
        m_last = event->position();
        setCrop(m_crop.translated(moved.toPoint()));
    }

private:
    double scale() const
    {
        if (m_image.isNull())
            return 0;
        return qMin(width() / double(m_image.width()), height() / double(m_image.height()));
    }
    QRectF imageRect() const
    {
        const QSizeF shown = QSizeF(m_image.size()) * scale();
        return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    }
    QRectF toView(const QRect &rect) const
    {
        const QRectF shown = imageRect();
        const double s = scale();
        return QRectF(shown.topLeft() + QPointF(rect.topLeft()) * s, QSizeF(rect.size()) * s);
    }

    QImage m_image;
    QRect m_crop;
    QPointF m_last;
};

// The camera's picture and its shutter, which takes the frame shown; where movies may be
// picked and the camera records them, a record button too. `photo` gets a picture taken,
// `movie` a movie's file, `failed` why a movie could not be made.
class CameraView : public QWidget {
public:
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
            const QImage frame = m_source->lastFrame();
            if (!frame.isNull())
                m_reports.photo(frame);
        });
        m_record->setObjectName(QStringLiteral("recordButton"));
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
        m_record->setVisible(m_movies && (m_source->canRecordMovies() || m_source->isRecording()));
        m_record->setText(m_source->isRecording() ? QStringLiteral("停止录像") : QStringLiteral("录像"));
        // While a movie records, stopping it is the one thing to do.
        m_shutter->setVisible(!m_source->isRecording());
    }

    void toggleRecording()
    {
        if (m_source->isRecording()) {
            m_record->setEnabled(false);
            m_source->stopRecording();
            return;
        }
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
    QString m_moviePath;
};

QPushButton *barButton(const QString &title, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("color: white; font-size: 16px; padding: 8px 12px;"));
    return button;
}
} // namespace

ImagePicker::ImagePicker(Source source, QObject *parent)
    : ViewController(parent)
    , m_source(source)
{
}

bool ImagePicker::isSourceTypeAvailable(Source source)
{
    if (source != Source::Camera)
        return true;
    if (g_cameraOverride)
        return *g_cameraOverride;
    return !QMediaDevices::videoInputs().isEmpty();
}

QString ImagePicker::capturesFolder()
{
    return AppPaths::cachesPath() + QStringLiteral("/captures");
}

void ImagePicker::overrideCameraAvailability(std::optional<bool> available)
{
    g_cameraOverride = available;
}

void ImagePicker::viewDidLoad()
{
    QWidget *root = view();
    root->setAutoFillBackground(true);
    root->setPalette(QPalette(Qt::black));

    auto *top = new QWidget(root);
    top->setStyleSheet(QStringLiteral("background: #009e6f;"));
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(4, 0, 4, 0);
    auto *title = new PlainLabel(m_source == Source::Camera ? QStringLiteral("拍照") : QStringLiteral("照片"), top);
    title->setObjectName(QStringLiteral("pickerTitle"));
    title->setStyleSheet(QStringLiteral("color: white; font-size: 17px;"));
    QPushButton *cancelButton = barButton(QStringLiteral("取消"), QStringLiteral("cancelButton"), top);
    connect(cancelButton, &QPushButton::clicked, this, &ImagePicker::cancel);
    topRow->addWidget(cancelButton);
    topRow->addStretch();
    topRow->addWidget(title);
    topRow->addStretch();
    topRow->addSpacing(cancelButton->sizeHint().width());
    top->setFixedHeight(44);

    m_pages = new QStackedWidget(root);
    auto *source = new QWidget(m_pages);
    if (m_source == Source::Camera)
        buildCameraPage(source);
    else
        buildLibraryPage(source);
    m_pages->addWidget(source);

    auto *cropPage = new QWidget(m_pages);
    auto *cropper = new CropView(cropPage);
    cropper->setObjectName(QStringLiteral("cropView"));
    m_cropper = cropper;
    auto *cropButtons = new QWidget(cropPage);
    cropButtons->setStyleSheet(QStringLiteral("background: black;"));
    auto *cropRow = new QHBoxLayout(cropButtons);
    QPushButton *again = barButton(QStringLiteral("重选"), QStringLiteral("retakeButton"), cropButtons);
    QPushButton *use = barButton(QStringLiteral("选取"), QStringLiteral("useButton"), cropButtons);
    cropRow->addWidget(again);
    cropRow->addStretch();
    cropRow->addWidget(use);
    // Choosing again from the library means its chooser, not the page behind it.
    connect(again, &QPushButton::clicked, this, [this] {
        m_pages->setCurrentIndex(0);
        openFileChooser();
    });
    connect(use, &QPushButton::clicked, this, &ImagePicker::confirmCrop);
    auto *cropColumn = new QVBoxLayout(cropPage);
    cropColumn->setContentsMargins(0, 0, 0, 0);
    cropColumn->addWidget(cropper, 1);
    cropColumn->addWidget(cropButtons);
    m_pages->addWidget(cropPage);

    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    column->addWidget(m_pages, 1);
}

void ImagePicker::buildLibraryPage(QWidget *page)
{
    m_chooser = new FileChooser(page);
    connect(m_chooser, &FileChooser::chosen, this, &ImagePicker::pickFiles);
    connect(m_chooser, &FileChooser::cancelled, this, &ImagePicker::cancel);
    // Behind the chooser's window; it opens the chooser again after files that could not be read.
    // The hint stands only while the chooser is open.
    const QString what = m_mediaTypes == MediaTypes(Movies) ? QStringLiteral("视频") : QStringLiteral("照片");
    auto *hint = new PlainLabel(QStringLiteral("请在打开的窗口中选择%1").arg(what), page);
    m_chooserHint = hint;
    hint->setObjectName(QStringLiteral("chooserHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #cccccc; font-size: 15px;"));
    hint->hide();
    auto *again = new QPushButton(QStringLiteral("选择%1").arg(what), page);
    again->setObjectName(QStringLiteral("openChooserButton"));
    again->setMinimumSize(160, 44);
    again->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #009e6f; border: none; border-radius: 4px;"
                                        " font-size: 16px; padding: 0 20px; }"));
    connect(again, &QPushButton::clicked, this, &ImagePicker::openFileChooser);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(16);
    column->addStretch();
    column->addWidget(hint);
    column->addWidget(again, 0, Qt::AlignHCenter);
    column->addStretch();
}

void ImagePicker::openFileChooser()
{
    if (!m_chooser)
        return;
    FileChooser::Request request;
    const bool movies = m_mediaTypes.testFlag(Movies);
    const bool photos = m_mediaTypes.testFlag(Images) || !movies;
    request.title = photos && movies ? QStringLiteral("选择照片或视频") : movies ? QStringLiteral("选择视频") : QStringLiteral("选择照片");
    if (photos)
        request.nameFilters.append(QStringLiteral("照片 (%1)").arg(kPhotoPatterns.join(QLatin1Char(' '))));
    if (movies)
        request.nameFilters.append(QStringLiteral("视频 (%1)").arg(kMoviePatterns.join(QLatin1Char(' '))));
    request.folder = FileChooser::folder(photos ? QStandardPaths::PicturesLocation : QStandardPaths::MoviesLocation);
    request.multiple = m_maximumCount > 1;
    m_chooser->open(request);
    m_chooserHint->show();
}

void ImagePicker::buildCameraPage(QWidget *page)
{
    CameraView::Reports reports;
    reports.photo = [this](const QImage &image) { pickImages({image}); };
    reports.movie = [this](const QString &path) {
        received({ImagePickerItem{ImagePickerItem::Kind::Movie, {}, {}, path}});
    };
    reports.failed = [this](const QString &error) {
        qWarning().noquote() << "movie not recorded:" << error;
        showHint(QStringLiteral("录像失败"));
    };
    auto *camera = new CameraView(m_mediaTypes.testFlag(Movies), std::move(reports), page);
    camera->setObjectName(QStringLiteral("cameraView"));
    m_camera = camera;
    camera->setRunning(true);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(camera);
}

void ImagePicker::viewDidAppear(bool animated)
{
    Q_UNUSED(animated)
    // The chooser opens as the picker first appears; afterwards only at the member's request.
    if (m_chooserOffered)
        return;
    m_chooserOffered = true;
    openFileChooser();
}

void ImagePicker::viewWillDisappear(bool animated)
{
    Q_UNUSED(animated)
    if (m_chooser)
        m_chooser->close();
    if (m_camera)
        static_cast<CameraView *>(m_camera)->setRunning(false);
}

bool ImagePicker::tooMany(int count)
{
    if (count <= m_maximumCount)
        return false;
    showHint(QStringLiteral("最多只能选择%1个").arg(m_maximumCount));
    return true;
}

void ImagePicker::pickFiles(const QStringList &paths)
{
    // The picker stays until something usable arrives; the chooser is done with.
    if (m_chooser) {
        m_chooser->close();
        m_chooserHint->hide();
    }
    if (paths.isEmpty() || m_busy || tooMany(int(paths.size())))
        return;
    m_busy = true;
    auto *watcher = new QFutureWatcher<QList<ImagePickerItem>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_busy = false;
        const QList<ImagePickerItem> items = watcher->result();
        if (items.isEmpty()) {
            showHint(QStringLiteral("无法读取所选文件"));
            return;
        }
        received(items);
    });
    watcher->setFuture(QtConcurrent::run(readItems, paths));
}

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
    if (m_allowsEditing && items.size() == 1 && items.first().kind == ImagePickerItem::Kind::Photo) {
        if (!isViewLoaded())
            view();
        m_cropping = items.first();
        static_cast<CropView *>(m_cropper)->setImage(m_cropping.originalImage);
        m_pages->setCurrentIndex(1);
        return;
    }
    finish(items);
}

bool ImagePicker::isCropping() const
{
    return m_pages && m_pages->currentIndex() == 1;
}

QRect ImagePicker::cropRect() const
{
    return m_cropper ? static_cast<CropView *>(m_cropper)->crop() : QRect();
}

void ImagePicker::setCropRect(const QRect &rect)
{
    if (m_cropper)
        static_cast<CropView *>(m_cropper)->setCrop(rect);
}

void ImagePicker::confirmCrop()
{
    if (!isCropping())
        return;
    ImagePickerItem item = m_cropping;
    item.editedImage = item.originalImage.copy(cropRect());
    m_cropping = {};
    finish({item});
}

void ImagePicker::finish(const QList<ImagePickerItem> &items)
{
    QPointer<QObject> lifetime = m_delegateLifetime;
    ImagePickerDelegate *delegate = m_delegate;
    // Keeps the picker alive through the report, though closed.
    const auto keep = hold();
    dismissViewControllerAnimated(true);
    if (lifetime && delegate)
        delegate->imagePickerDidFinishPicking(this, items);
}

void ImagePicker::cancel()
{
    QPointer<QObject> lifetime = m_delegateLifetime;
    ImagePickerDelegate *delegate = m_delegate;
    const auto keep = hold();
    dismissViewControllerAnimated(true);
    if (lifetime && delegate)
        delegate->imagePickerDidCancel(this);
}
