/*
 * Drives the scan screen: a full-size camera preview with a scan frame over it, plus two decoders,
 * one for camera frames and one for pictures handed in. When the camera reaches Running while the
 * screen is shown, scanning starts after a short delay. Frames are then offered to the decoder,
 * and the first frame with a code stops scanning and reports its results. Leaving, closing or a
 * camera that stops running cancels scanning and any frame decode in progress. A missing camera
 * shows a note on the preview; a denied one shows an error.
 */
#include "platform/scanner/QrScannerController.h"

#include "platform/camera/CameraDevices.h"
#include "platform/camera/CameraPreview.h"
#include "platform/camera/CameraSource.h"
#include "platform/foundation/Timer.h"
#include "platform/scanner/QrFrameDecoder.h"
#include "platform/scanner/ScanFrameView.h"
#include "platform/ui/TextLayout.h"

#include <QEvent>
#include <QWidget>

namespace {
// From the camera being ready to the first frame read.
constexpr int kScanDelayMs = 300;
} // namespace

QrScannerController::QrScannerController(QObject *parent)
    : ViewController(parent)
{
}

QrScannerController::~QrScannerController() = default;

// Shown by cameraStateChanged when the camera is Denied while the screen is visible.
QString QrScannerController::cameraDeniedMessage()
{
    return QStringLiteral("   请到设置隐私中开启本程序相机权限   ");
}

// The style is kept for a frame view made later in viewDidLoad, and applied now if one already
// exists.
void QrScannerController::setStyle(const ScannerStyle &style)
{
    m_style = style;
    if (m_frameView)
        m_frameView->setStyle(style);
    updateStandIn();
}

// An empty rect until viewDidLoad has created the frame view.
QRect QrScannerController::scanRect() const
{
    return m_frameView ? m_frameView->scanRect() : QRect();
}

void QrScannerController::viewDidLoad()
{
    QWidget *root = view();
    // Created before the frame view, so as the earlier sibling it is drawn underneath it.
    m_preview = new CameraPreview(root);
    m_preview->setObjectName(QStringLiteral("cameraPreview"));
    m_frameView = new ScanFrameView(root);
    m_frameView->setObjectName(QStringLiteral("scanFrame"));
    m_frameView->setStyle(m_style);

    m_camera = CameraDevices::shared()->makeSource(this);
    m_preview->setSource(m_camera);
    connect(m_camera, &CameraSource::stateChanged, this, &QrScannerController::cameraStateChanged);
    connect(m_camera, &CameraSource::frameCaptured, this, &QrScannerController::frameCaptured);

    m_decoder = new QrFrameDecoder(this);
    connect(m_decoder, &QrFrameDecoder::decoded, this, &QrScannerController::framesDecoded);
    // A separate decoder for pictures, so a busy camera frame never makes offer() refuse a
    // picture, and cancelling one decoder never drops the other's result.
    m_pictureDecoder = new QrFrameDecoder(this);
    connect(m_pictureDecoder, &QrFrameDecoder::decoded, this, &QrScannerController::pictureDecoded);

    m_scanDelay = new Timer(this);
    m_scanDelay->setSingleShot(true);
    connect(m_scanDelay, &Timer::timeout, this, &QrScannerController::startScanning);

    // Watches the root view's resizes, so preview and frame always cover it.
    root->installEventFilter(this);
    layoutScanner();
}

bool QrScannerController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view() && event->type() == QEvent::Resize)
        layoutScanner();
    return ViewController::eventFilter(watched, event);
}

void QrScannerController::layoutScanner()
{
    const QRect bounds(QPoint(0, 0), view()->size());
    m_preview->setGeometry(bounds);
    m_frameView->setGeometry(bounds);
    updateStandIn();
    layoutViews();
}

void QrScannerController::updateStandIn()
{
    // setStyle may arrive before viewDidLoad, when there is no preview or camera yet.
    if (!m_preview)
        return;
    const CameraSource::State state = m_camera->state();
    const bool missing = state == CameraSource::State::Unavailable || state == CameraSource::State::Failed;
    static const QString note = TextLayout::keptWhole({u"未检测到", u"摄像头", u"\n", u"可", u"点击", u"相册", u"从", u"图片", u"识别", u"二维码"});
    // The note appears only while the camera is Unavailable or Failed; otherwise an empty string
    // clears it.
    m_preview->setStandIn(missing ? note : QString(), scanRect());
}

void QrScannerController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    m_shown = true;
    const CameraSource::State before = m_camera->state();
    m_camera->start();
    // A start that changed nothing (a refused camera again) reports no change: act on it here.
    if (m_camera->state() == before)
        cameraStateChanged();
}

void QrScannerController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    m_shown = false;
    // Scanning stops before the camera, so no frame is offered during the stop.
    stopScanning();
    m_camera->stop();
}

// May run before viewDidLoad, hence every member is checked before use.
void QrScannerController::didClose()
{
    m_shown = false;
    stopScanning();
    if (m_pictureDecoder)
        m_pictureDecoder->cancel();
    if (m_camera)
        m_camera->stop();
}

void QrScannerController::cameraStateChanged()
{
    const CameraSource::State state = m_camera->state();
    m_frameView->setStarting(state == CameraSource::State::Starting);
    updateStandIn();
    if (state == CameraSource::State::Running) {
        // Starts the delay only once: while scanning or while the delay is pending, repeated
        // Running reports do nothing.
        if (m_shown && !m_scanning && !m_scanDelay->isActive()) {
            cameraReady();
            m_scanDelay->start(kScanDelayMs);
        }
        return;
    }
    // Any state other than Running ends scanning and drops a frame decode in progress.
    stopScanning();
    if (state == CameraSource::State::Denied && m_shown)
        showError(cameraDeniedMessage());
}

void QrScannerController::startScanning()
{
    m_scanDelay->stop();
    // Rechecked because the screen may have gone or the camera may have stopped during the delay.
    if (!m_shown || !m_camera->isRunning())
        return;
    m_scanning = true;
    m_frameView->setScanning(true);
}

void QrScannerController::stopScanning()
{
    m_scanning = false;
    if (m_scanDelay)
        m_scanDelay->stop();
    if (m_decoder)
        m_decoder->cancel();
    if (m_frameView)
        m_frameView->setScanning(false);
}

void QrScannerController::frameCaptured(const QImage &frame)
{
    // offer() refuses while a frame is being read, so frames that arrive meanwhile are dropped
    // rather than queued.
    if (m_scanning)
        m_decoder->offer(frame);
}

void QrScannerController::framesDecoded(const QList<QrCodeResult> &results)
{
    // A frame without a code: the next one is read.
    if (!m_scanning || results.isEmpty())
        return;
    // Scanning ends at the first frame with a code; only a later Running state, through
    // cameraStateChanged, starts the delay again.
    stopScanning();
    if (m_keepsScanImage)
        m_scanImage = results.first().image;
    scanResultsReady(results);
}

void QrScannerController::recognizeImage(const QImage &image)
{
    // Camera scanning stops so a frame result cannot arrive alongside the picture's. Cancelling
    // first means offer() is never refused as busy.
    stopScanning();
    m_pictureDecoder->cancel();
    m_pictureDecoder->offer(image);
}

void QrScannerController::recognizeImageFile(const QString &path)
{
    stopScanning();
    m_pictureDecoder->cancel();
    m_pictureDecoder->offerFile(path);
}

void QrScannerController::pictureDecoded(const QList<QrCodeResult> &results)
{
    // Unlike camera frames, empty results are reported too, so the caller learns that the picture
    // held no code.
    if (m_keepsScanImage && !results.isEmpty())
        m_scanImage = results.first().image;
    scanResultsReady(results);
}

void QrScannerController::openOrCloseFlash()
{
    m_camera->setTorchOn(!m_camera->isTorchOn());
    // The state is read back from the camera, so the report reflects what the camera accepted.
    flashChanged(m_camera->isTorchOn());
}

qreal QrScannerController::maxVideoScale() const
{
    // Before viewDidLoad there is no camera, and both zoom values are 1.0.
    return m_camera ? m_camera->maximumZoom() : 1.0;
}

qreal QrScannerController::videoScale() const
{
    return m_camera ? m_camera->zoom() : 1.0;
}

void QrScannerController::setVideoScale(qreal scale)
{
    m_camera->setZoom(scale);
}
