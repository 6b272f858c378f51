#pragma once

#include "platform/scanner/QrCodeReader.h"
#include "platform/scanner/ScannerStyle.h"
#include "platform/ui/ViewController.h"

#include <QImage>
#include <QPointer>

class CameraPreview;
class CameraSource;
class QrFrameDecoder;
class ScanFrameView;
class Timer;

// A QR-code scanner screen: the camera's picture under a scan frame. While it shows, the
// camera runs and, 0.3 s after the camera is ready, frames are read one at a time off the UI
// thread. The first frame with a code stops scanning and goes to the results hook; scanning
// starts again with startScanning() or when the screen shows again. Pictures (from the
// album) are read the same way. Subclasses give the style and answer the hooks.
class QrScannerController : public ViewController {
    Q_OBJECT
public:
    explicit QrScannerController(QObject *parent = nullptr);
    ~QrScannerController() override;

    static QString cameraDeniedMessage();

    void setStyle(const ScannerStyle &style);
    ScannerStyle style() const { return m_style; }
    // The scan frame in view coordinates.
    QRect scanRect() const;
    // Keep the picture of each code read (scanImage()).
    void setKeepsScanImage(bool keeps) { m_keepsScanImage = keeps; }
    QImage scanImage() const { return m_scanImage; }

    CameraSource *camera() const { return m_camera; }
    CameraPreview *preview() const { return m_preview; }
    ScanFrameView *frameView() const { return m_frameView; }

    // Reads frames again (after a result, or to go on after nothing was found).
    void startScanning();
    void stopScanning();
    bool isScanning() const { return m_scanning; }

    // Flips the torch; the flash hook then reports whether it is on.
    void openOrCloseFlash();
    // The camera's zoom: from 1 to maxVideoScale().
    qreal maxVideoScale() const;
    qreal videoScale() const;
    void setVideoScale(qreal scale);

    // Reads a picture (one from the album) away from the UI thread; whatever is found, an
    // empty list included, goes to the results hook. Scanning stops meanwhile.
    void recognizeImage(const QImage &image);
    // The same for a picture file; one that cannot be read gives an empty list.
    void recognizeImageFile(const QString &path);

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The camera runs (before scanning starts).
    virtual void cameraReady() {}
    // Codes read from a frame (never empty) or from a picture (maybe empty).
    virtual void scanResultsReady(const QList<QrCodeResult> &results) { Q_UNUSED(results) }
    // A message for the member (a refused camera).
    virtual void showError(const QString &message) { Q_UNUSED(message) }
    // The torch after openOrCloseFlash().
    virtual void flashChanged(bool on) { Q_UNUSED(on) }
    // The view was laid out anew (size known).
    virtual void layoutViews() {}

private:
    void cameraStateChanged();
    void frameCaptured(const QImage &frame);
    void framesDecoded(const QList<QrCodeResult> &results);
    void pictureDecoded(const QList<QrCodeResult> &results);
    void layoutScanner();
    void updateStandIn();

    ScannerStyle m_style;
    CameraSource *m_camera = nullptr;
    CameraPreview *m_preview = nullptr;
    ScanFrameView *m_frameView = nullptr;
    QrFrameDecoder *m_decoder = nullptr;
    QrFrameDecoder *m_pictureDecoder = nullptr;
    Timer *m_scanDelay = nullptr;
    QImage m_scanImage;
    bool m_keepsScanImage = false;
    bool m_scanning = false;
    bool m_shown = false;
};
