#pragma once

#include "core/ImagePickerDelegate.h"
#include "platform/scanner/QrScannerController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

// "扫描二维码": reads a member's QR code from the camera or from an album picture and opens
// that member's profile page. Whatever text a code holds is taken as a login name; it goes
// nowhere else.
class ScanQrCodeController : public QrScannerController, public ImagePickerDelegate {
    Q_OBJECT
public:
    explicit ScanQrCodeController(QObject *parent = nullptr);

    static QString photoDeniedMessage();

    bool isQQSimulator() const { return m_isQQSimulator; }
    bool isVideoZoom() const { return m_isVideoZoom; }
    QLabel *topTitle() const { return m_topTitle; }
    QWidget *bottomItemsView() const { return m_bottomItemsView; }
    QPushButton *btnPhoto() const { return m_btnPhoto; }
    QPushButton *btnFlash() const { return m_btnFlash; }
    QPushButton *btnMyQR() const { return m_btnMyQR; }
    // The zoom slider, made on first use.
    QSlider *zoomView();
    bool hasZoomView() const { return m_zoomView; }

    void qqStyle();
    void drawTitle();
    void drawBottomItems();
    void tap();
    // The album: the photo picker (the member may crop), then the picture is read like a frame.
    void openPhoto();
    void imagePickerDidFinishPicking(ImagePicker *picker, const QList<ImagePickerItem> &items) override;
    void myQRCode();
    // Scanning starts again; nothing is shown.
    void popAlertMsgWithScanResult(const QrCodeResult *result);
    void showNextVCWithScanResult(const QrCodeResult &result);
    void backPage();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void cameraReady() override;
    void scanResultsReady(const QList<QrCodeResult> &results) override;
    void showError(const QString &message) override;
    void flashChanged(bool on) override;
    void layoutViews() override;

private:
    void placeTitle();
    void placeBottomItems();
    void placeZoomView();

    bool m_isQQSimulator = false;
    bool m_isVideoZoom = false;
    QPointer<QLabel> m_topTitle;
    QPointer<QWidget> m_bottomItemsView;
    QPointer<QPushButton> m_btnPhoto;
    QPointer<QPushButton> m_btnFlash;
    QPointer<QPushButton> m_btnMyQR;
    QPointer<QSlider> m_zoomView;
};
