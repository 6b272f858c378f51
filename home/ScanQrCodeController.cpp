/*
 * Extends QrScannerController with a styled scan frame, a title over the frame, a bottom bar with
 * album, flash and my-code buttons, and a zoom slider. viewDidLoad sets the style and the two
 * feature flags. The title and bar are built on the first appearance, and the slider once the
 * camera is ready; layoutViews repositions all three. Codes come from the camera, or from an album
 * photo through recognizeImage. scanResultsReady then either restarts scanning or opens the
 * profile for the scanned text.
 */
#include "home/ScanQrCodeController.h"

#include "core/FormStyle.h"
#include "core/ImagePicker.h"
#include "core/NoticeHUD.h"
#include "core/PlaceholderController.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "platform/kits/MediaPermissions.h"
#include "platform/kits/SystemSound.h"
#include "platform/scanner/ScanFrameView.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

namespace {
// The slider works in hundredths of the video scale.
constexpr int kZoomSteps = 100;

// Builds one 65 × 87 icon button for the bar. With a pressed image name, the icon swaps while the
// button is held and swaps back on release. The connections use the button as context, so they end
// with it.
QPushButton *barButton(QWidget *bar, const QString &normal, const QString &pressed)
{
    auto *button = new QPushButton(bar);
    button->setFocusPolicy(Qt::NoFocus);
    button->resize(65, 87);
    button->setIconSize(QSize(65, 87));
    button->setIcon(QIcon(ImageLibrary::named(normal, QSize(65, 87))));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // An empty pressed name, as for the flash button, leaves the icon to flashChanged.
    if (!pressed.isEmpty()) {
        QObject::connect(button, &QPushButton::pressed, button,
                         [button, pressed] { button->setIcon(QIcon(ImageLibrary::named(pressed, QSize(65, 87)))); });
        QObject::connect(button, &QPushButton::released, button,
                         [button, normal] { button->setIcon(QIcon(ImageLibrary::named(normal, QSize(65, 87)))); });
    }
    return button;
}
} // namespace

ScanQrCodeController::ScanQrCodeController(QObject *parent)
    : QrScannerController(parent)
{
}

QString ScanQrCodeController::photoDeniedMessage()
{
    return QStringLiteral("      请到设置->隐私中开启本程序相册权限     ");
}

void ScanQrCodeController::viewDidLoad()
{
    QrScannerController::viewDidLoad();
    setTitle(QStringLiteral("扫描二维码"));
    FormStyle::setUpScreen(this, QStringLiteral("#000000"), [this] { backPage(); });
    // This must run before the first appearance, because viewDidAppear reads m_isQQSimulator and
    // cameraReady reads m_isVideoZoom.
    qqStyle();
    setKeepsScanImage(true);
}

void ScanQrCodeController::qqStyle()
{
    ScannerStyle style;
    // placeZoomView uses this offset too, when it puts the slider under the frame.
    style.centerUpOffset = 44;
    style.photoframeAngleStyle = ScannerStyle::CornerStyle::Outer;
    style.photoframeLineW = 6;
    style.photoframeAngleW = 24;
    style.photoframeAngleH = 24;
    style.anmiationStyle = ScannerStyle::Animation::Line;
    style.animationImage = QStringLiteral("scan_line_green");
    setStyle(style);
    m_isQQSimulator = true;
    m_isVideoZoom = true;
}

void ScanQrCodeController::viewDidAppear(bool animated)
{
    QrScannerController::viewDidAppear(animated);
    if (m_isQQSimulator) {
        // viewDidAppear can run many times. Both draw methods return early once their views exist,
        // so only the first call builds.
        drawBottomItems();
        drawTitle();
        // The title is raised on every appearance, so it sits above the view's other children.
        m_topTitle->raise();
    } else if (m_topTitle) {
        m_topTitle->hide();
    }
}

void ScanQrCodeController::drawTitle()
{
    if (m_topTitle)
        return;
    m_topTitle = new PlainLabel(TextLayout::keptWhole({u"将", u"取景框", u"对准", u"二维码", u"即可", u"自动", u"扫描"}), view());
    m_topTitle->setObjectName(QStringLiteral("topTitle"));
    m_topTitle->setTextFormat(Qt::PlainText);
    m_topTitle->setAlignment(Qt::AlignCenter);
    m_topTitle->setWordWrap(true);
    QFont font = m_topTitle->font();
    // Screens 568 points tall or less get 14 px text; taller screens get 17 px.
    font.setPixelSize(Window::mainScreenSize().height() <= 568 ? 14 : 17);
    m_topTitle->setFont(font);
    m_topTitle->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    placeTitle();
    m_topTitle->show();
}

void ScanQrCodeController::placeTitle()
{
    if (!m_topTitle)
        return;
    // The title box is 60 tall and centred at this y. On a small screen its top is 38 - 30 = 8.
    const qreal centreY = Window::mainScreenSize().height() <= 568 ? 38 : 50;
    // 145 wide, or as much wider as its two lines need when they break between words.
    int width = 145;
    // The width grows one point at a time until the text fits in two lines or reaches the view
    // width minus 20. In a 320-wide view it stops at 300 at most.
    while (width < view()->width() - 20 && TextLayout::wordWrappedLines(m_topTitle->text(), m_topTitle->font(), width).size() > 2)
        ++width;
    m_topTitle->setGeometry(QRectF(view()->width() / 2.0 - width / 2.0, centreY - 30, width, 60).toRect());
}

void ScanQrCodeController::drawBottomItems()
{
    if (m_bottomItemsView)
        return;
    m_bottomItemsView = new QWidget(view());
    m_bottomItemsView->setObjectName(QStringLiteral("bottomItemsView"));
    m_bottomItemsView->setAttribute(Qt::WA_StyledBackground);
    m_bottomItemsView->setStyleSheet(QStringLiteral("#bottomItemsView { background: rgba(0, 0, 0, 153); }"));

    m_btnPhoto = barButton(m_bottomItemsView, QStringLiteral("scan_album"), QStringLiteral("scan_album_down"));
    m_btnPhoto->setObjectName(QStringLiteral("btnPhoto"));
    connect(m_btnPhoto, &QPushButton::clicked, this, &ScanQrCodeController::openPhoto);
    m_btnFlash = barButton(m_bottomItemsView, QStringLiteral("scan_flash_off"), QString());
    m_btnFlash->setObjectName(QStringLiteral("btnFlash"));
    m_btnFlash->setProperty("flashImage", QStringLiteral("scan_flash_off"));
    connect(m_btnFlash, &QPushButton::clicked, this, &ScanQrCodeController::openOrCloseFlash);
    m_btnMyQR = barButton(m_bottomItemsView, QStringLiteral("scan_mycode"), QStringLiteral("scan_mycode_down"));
    m_btnMyQR->setObjectName(QStringLiteral("btnMyQR"));
    connect(m_btnMyQR, &QPushButton::clicked, this, &ScanQrCodeController::myQRCode);
    placeBottomItems();
    m_bottomItemsView->show();
}

void ScanQrCodeController::placeBottomItems()
{
    if (!m_bottomItemsView)
        return;
    // The view ends at the bottom of the screen, so the bar's 100 points end there too.
    const int width = view()->width();
    // The bar is 100 tall and pinned to the view's bottom edge; it is repositioned again on each
    // layout pass.
    m_bottomItemsView->setGeometry(0, view()->height() - 100, width, 100);
    const qreal fractions[] = {0.25, 0.5, 0.75};
    QPushButton *buttons[] = {m_btnPhoto, m_btnFlash, m_btnMyQR};
    for (int i = 0; i < 3; ++i)
        buttons[i]->setGeometry(QRectF(width * fractions[i] - 32.5, 50 - 43.5, 65, 87).toRect());
}

QSlider *ScanQrCodeController::zoomView()
{
    // The slider is built once. tap also calls this method to reach it.
    if (m_zoomView)
        return m_zoomView;
    m_zoomView = new QSlider(Qt::Horizontal, view());
    m_zoomView->setObjectName(QStringLiteral("zoomView"));
    m_zoomView->setFocusPolicy(Qt::NoFocus);
    // The low end is no zoom: a scale below 1 would ask the camera for a picture wider than
    // it has.
    m_zoomView->setMinimum(kZoomSteps);
    // The maximum is a quarter of maxVideoScale, in hundredths, and never below the minimum. A
    // maximum scale of 16 gives 400, a range of 1.0 to 4.0. A maximum scale of 4 or less leaves
    // the single value 100.
    m_zoomView->setMaximum(std::max(kZoomSteps, int(maxVideoScale() * 0.25 * kZoomSteps)));
    // QSlider clamps a starting scale below 1 up to 100.
    m_zoomView->setValue(int(videoScale() * kZoomSteps));
    // Each slider move sets the video scale directly, for example 250 becomes 2.5.
    connect(m_zoomView, &QSlider::valueChanged, this, [this](int value) { setVideoScale(qreal(value) / kZoomSteps); });
    placeZoomView();
    m_zoomView->show();
    return m_zoomView;
}

void ScanQrCodeController::placeZoomView()
{
    if (!m_zoomView)
        return;
    const ScannerStyle scanner = style();
    const int margin = int(scanner.xScanRetangleOffset);
    const int w = view()->width() - 2 * margin;
    // The whRatio == 1 branch makes the frame square without a division.
    const int h = scanner.whRatio == 1 ? w : int(w / scanner.whRatio);
    const qreal viewHeight = view()->height();
    // Example: view 320 × 568, margin 60, ratio 1. Then w = h = 200 and the frame's top is 284 -
    // 100 - 44 = 140. The slider is at y 140 + 200 + 40 = 380 and x (320 - 240) / 2 = 40, 240
    // wide, reaching 20 past the frame on each side.
    m_zoomView->setGeometry(QRectF((view()->width() - (w + 40)) / 2.0, h + (viewHeight / 2 - h / 2.0 - scanner.centerUpOffset) + 40,
                                   w + 40, 18).toRect());
}

void ScanQrCodeController::layoutViews()
{
    placeTitle();
    placeBottomItems();
    placeZoomView();
}

void ScanQrCodeController::cameraReady()
{
    // The slider appears only when zoom is on, and only once the camera has reported ready.
    if (!m_isVideoZoom)
        return;
    zoomView();
}

bool ScanQrCodeController::eventFilter(QObject *watched, QEvent *event)
{
    // A tap anywhere on the view that no control took.
    if (watched == view() && m_zoomView && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        tap();
    return QrScannerController::eventFilter(watched, event);
}

void ScanQrCodeController::tap()
{
    // Each tap flips the slider between shown and hidden.
    zoomView()->setVisible(m_zoomView->isHidden());
}

void ScanQrCodeController::openPhoto()
{
    // Only an explicit denial stops here; every other permission state goes on to the picker.
    if (MediaPermissions::shared()->photoLibrary() == MediaPermissions::Permission::Denied) {
        showError(photoDeniedMessage());
        return;
    }
    auto *picker = new ImagePicker(ImagePicker::Source::PhotoLibrary);
    picker->setAllowsEditing(true);
    picker->setDelegate(this);
    presentViewController(picker, true);
}

void ScanQrCodeController::imagePickerDidFinishPicking(ImagePicker *picker, const QList<ImagePickerItem> &items)
{
    Q_UNUSED(picker)
    // Whatever is found goes to the results hook; a picture without a code restarts scanning.
    recognizeImage(items.first().image());
}

void ScanQrCodeController::myQRCode()
{
    ScreenDirectory::push(navigationController(), Screen::MyQrCard{});
}

void ScanQrCodeController::scanResultsReady(const QList<QrCodeResult> &results)
{
    if (results.isEmpty()) {
        // No results at all simply restart scanning.
        popAlertMsgWithScanResult(nullptr);
        return;
    }
    // A member's code holds a login name: the log gets its length only.
    for (const QrCodeResult &result : results)
        qDebug().noquote() << "scanResult:" << result.text.size() << "characters";
    const QrCodeResult &first = results.first();
    // Only the first result counts. If its text is empty, it is handled like no result.
    if (first.text.isEmpty()) {
        popAlertMsgWithScanResult(&first);
        return;
    }
    // The vibration and sound play only for a usable code.
    SystemSound::shared()->playVibration();
    SystemSound::shared()->playScannerSound();
    showNextVCWithScanResult(first);
}

void ScanQrCodeController::popAlertMsgWithScanResult(const QrCodeResult *result)
{
    Q_UNUSED(result)
    startScanning();
}

void ScanQrCodeController::showNextVCWithScanResult(const QrCodeResult &result)
{
    // The text is only ever a login name handed to the profile page.
    ScreenDirectory::push(navigationController(), Screen::ProfileOf{result.text});
}

void ScanQrCodeController::showError(const QString &message)
{
    NoticeHUD::showPrompt(message);
}

void ScanQrCodeController::flashChanged(bool on)
{
    if (!m_btnFlash)
        return;
    const QString image = on ? QStringLiteral("scan_flash_on") : QStringLiteral("scan_flash_off");
    // The flashImage property is kept in step with the icon that is shown.
    m_btnFlash->setProperty("flashImage", image);
    m_btnFlash->setIcon(QIcon(ImageLibrary::named(image, QSize(65, 87))));
}

void ScanQrCodeController::backPage()
{
    navigationController()->popViewControllerAnimated(true);
}
