/*
 * Drives the QR scanner screen over a fake camera installed through the CameraDevices factory,
 * with a hand-moved clock and fake permissions, sound counters and URL handlers. init builds a
 * fresh environment and routes every URL opened or routed into leaked, which the tests expect to
 * stay empty. open pushes a scanner; the fake camera the factory makes is kept in camera for the
 * test to drive. Frames pushed into that camera reach a QrFrameDecoder child of the scanner, and
 * show waits until it is idle before the test checks what opened.
 */
#include "contacts/ContactsScreens.h"
#include "contacts/UserProfileViewController.h"
#include "core/ImagePicker.h"
#include "core/PlaceholderController.h"
#include "home/ScanQrCodeController.h"
#include "member/MemberScreens.h"
#include "member/My_QrCodeController.h"
#include "platform/camera/CameraDevices.h"
#include "platform/camera/CameraPreview.h"
#include "platform/camera/FakeCameraSource.h"
#include "platform/kits/MediaPermissions.h"
#include "platform/kits/SystemSound.h"
#include "platform/kits/UrlOpener.h"
#include "platform/kits/UrlSchemeRouter.h"
#include "platform/scanner/QrFrameDecoder.h"
#include "platform/scanner/ScanFrameView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"
#include "tests/home/QrTestImages.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

// The QR scanner screen over a fake camera: what a code read from a frame opens, when frames
// are read, the permission prompts, the stand-in without a camera, the torch, the zoom slider
// and the screen's geometry.
class TestScanQrCode : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    NavigationController *navigation = nullptr;
    // QPointers, so a test can see the scanner or camera has been destroyed, as
    // closingDuringADecodeCallsNothing does.
    QPointer<ScanQrCodeController> scanner;
    QPointer<FakeCameraSource> camera;
    // URLs handed to the system opener or the scheme router; no code that is read may send
    // anything here.
    QList<QUrl> leaked;

    // The camera the next scanner gets, set up by `prepare` before it opens.
    void open(const std::function<void(FakeCameraSource *)> &prepare = {})
    {
        // The factory runs when a camera is asked for. prepare sets the fake up before the scanner
        // sees it, and camera keeps the latest one made.
        CameraDevices::shared()->setFactory([this, prepare](QObject *parent) {
            auto *fake = new FakeCameraSource(parent);
            if (prepare)
                prepare(fake);
            camera = fake;
            return fake;
        });
        scanner = new ScanQrCodeController;
        navigation->pushViewController(scanner, false);
        // Flushes layout, so geometry and visibility checks made right after open see the laid-out
        // screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    // The first decoder child, or null when there is none; value(0) avoids an out-of-range access.
    QrFrameDecoder *decoder() const { return scanner->findChildren<QrFrameDecoder *>().value(0); }

    // Shows `frame` to the camera and waits until the scanner has read it (or dropped it).
    void show(const QImage &frame)
    {
        camera->pushFrame(frame);
        QTest::qWait(0);
        // qWait(0) first lets the frame reach the decoder. The wait also ends once the scanner is
        // gone, and the null check comes first so a destroyed scanner is never used.
        QTRY_VERIFY(!scanner || !decoder()->isBusy());
    }

    void startScanning()
    {
        // Reading starts 300 ms after the camera runs (see
        // framesAreReadOnlyFromAMomentAfterTheCameraRuns), so the clock is moved that far.
        env->clock().advance(300);
        QVERIFY(scanner->isScanning());
    }

    UserProfileViewController *profile() const
    {
        return qobject_cast<UserProfileViewController *>(navigation->topViewController());
    }

    // Name of the image the flash button shows, kept as a dynamic property.
    QString flashImage() const { return scanner->btnFlash()->property("flashImage").toString(); }

private Q_SLOTS:
    // Registers the screen makers once for the whole run, before any scanner opens.
    void initTestCase()
    {
        ContactsScreens::registerMakers();
        MemberScreens::registerMakers();
    }
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        navigation = env->navigation(QStringLiteral("发现"));
        leaked.clear();
        // Records the URL instead of opening it, and returns true as if it had been handled.
        UrlOpener::shared()->setHandler([this](const QUrl &url) {
            leaked.append(url);
            return true;
        });
        UrlSchemeRouter::shared()->setReceiver(this, [this](const QUrl &url) {
            leaked.append(url);
            return true;
        });
    }

    void cleanup()
    {
        env.reset();
    }

    // Each row is a frame and the username the opened profile must carry. Web addresses, payment
    // returns and markup are all passed on as a username. The blank frame opens nothing.
    void readsACodeAndOpensThatProfile_data()
    {
        QTest::addColumn<QImage>("frame");
        QTest::addColumn<QString>("opened");

        using namespace QrTestImages;
        const QString pay = QStringLiteral("wxd930ea5d5a258f4f://pay/?ret=0&prepayId=wx201605121234");
        QTest::newRow("login name") << inFrame(code(QStringLiteral("13800000000")), 400) << QStringLiteral("13800000000");
        QTest::newRow("chinese") << inFrame(code(QStringLiteral("合肥牌友")), 400) << QStringLiteral("合肥牌友");
        QTest::newRow("web address") << inFrame(code(QStringLiteral("http://example.com/?a=1&b=2")), 400)
                                     << QStringLiteral("http://example.com/?a=1&b=2");
        QTest::newRow("payment return of the app") << inFrame(code(pay), 400) << pay;
        QTest::newRow("markup") << inFrame(code(QStringLiteral("<b>x</b>")), 400) << QStringLiteral("<b>x</b>");
        QTest::newRow("rotated") << inFrame(code(QStringLiteral("13800000000")), 400, 35) << QStringLiteral("13800000000");
        QTest::newRow("upside down") << inFrame(code(QStringLiteral("13800000000")), 400, 180) << QStringLiteral("13800000000");
        QTest::newRow("small in a wide frame") << inFrame(code(QStringLiteral("13800000000"), 120), 120)
                                               << QStringLiteral("13800000000");
        // A null image placed with size 0: a frame that holds no code.
        QTest::newRow("blank frame") << inFrame(QImage(), 0) << QString();
    }

    void readsACodeAndOpensThatProfile()
    {
        QFETCH(QImage, frame);
        QFETCH(QString, opened);

        open();
        startScanning();
        show(frame);
        if (opened.isEmpty()) {
            // Nothing read: the scanner stays and goes on reading, silently.
            QCOMPARE(navigation->topViewController(), scanner.data());
            QVERIFY(scanner->isScanning());
            QVERIFY(!UiProbe::noticeShown());
            QCOMPARE(SystemSound::shared()->vibrationCount(), 0);
            QCOMPARE(SystemSound::shared()->scannerSoundCount(), 0);
        } else {
            QVERIFY(profile());
            QCOMPARE(profile()->username(), opened);
            // The profile's title is not the read text itself.
            QVERIFY(profile()->title() != opened);
            QCOMPARE(SystemSound::shared()->vibrationCount(), 1);
            QCOMPARE(SystemSound::shared()->scannerSoundCount(), 1);
            // scanImage keeps the frame the code was read from, converted to RGB32.
            QCOMPARE(scanner->scanImage(), frame.convertToFormat(QImage::Format_RGB32));
        }
        // No row may leak a URL, the web address and the payment return included.
        QVERIFY(leaked.isEmpty());
    }

    // Ten identical frames while the first is decoded must leave exactly three controllers: the
    // root, the scanner and one profile, with a single vibration.
    void oneCodeInManyFramesOpensOnePage()
    {
        open();
        startScanning();
        const QImage frame = QrTestImages::inFrame(QrTestImages::code(QStringLiteral("13800000000")), 400);
        for (int i = 0; i < 10; ++i)
            camera->pushFrame(frame), QTest::qWait(1);
        QTRY_VERIFY(!decoder()->isBusy());
        QTest::qWait(50);
        QCOMPARE(navigation->viewControllers().size(), 3);
        QVERIFY(profile());
        QCOMPARE(SystemSound::shared()->vibrationCount(), 1);
    }

    void framesAreReadOnlyFromAMomentAfterTheCameraRuns()
    {
        // The camera does not open until finishOpening is called.
        open([](FakeCameraSource *fake) { fake->setOpensImmediately(false); });
        // "相机启动中" in the frame until the camera runs.
        QVERIFY(scanner->frameView()->isStarting());
        QCOMPARE(scanner->frameView()->findChild<QLabel *>(QStringLiteral("cameraStarting"))->text(), QStringLiteral("相机启动中"));
        camera->finishOpening();
        QVERIFY(!scanner->frameView()->isStarting());

        const QImage frame = QrTestImages::inFrame(QrTestImages::code(QStringLiteral("13800000000")), 400);
        // 299 ms after the camera runs, a code still opens nothing; one more millisecond and the
        // next frame is read.
        env->clock().advance(299);
        show(frame);
        QCOMPARE(navigation->topViewController(), scanner.data());
        env->clock().advance(1);
        show(frame);
        QVERIFY(profile());
    }

    void theCameraStopsUnderTheProfileAndRunsAgainAfter()
    {
        open();
        startScanning();
        show(QrTestImages::inFrame(QrTestImages::code(QStringLiteral("13800000000")), 400));
        QVERIFY(profile());
        // The camera stops while the profile covers the scanner.
        QCOMPARE(camera->state(), CameraSource::State::Stopped);
        QVERIFY(!scanner->isScanning());

        // Back on the scanner the camera runs at once, but reading waits the full 300 ms again.
        navigation->popViewControllerAnimated(false);
        QCOMPARE(camera->state(), CameraSource::State::Running);
        QVERIFY(!scanner->isScanning());
        startScanning();
        show(QrTestImages::inFrame(QrTestImages::code(QStringLiteral("合肥牌友")), 400));
        QCOMPARE(profile()->username(), QStringLiteral("合肥牌友"));
    }

    void closingDuringADecodeCallsNothing()
    {
        open();
        startScanning();
        camera->pushFrame(QrTestImages::inFrame(QrTestImages::code(QStringLiteral("13800000000")), 400));
        QTest::qWait(0);
        // The frame is still being decoded when the scanner is popped.
        QVERIFY(decoder()->isBusy());
        navigation->popViewControllerAnimated(false);
        // Waits for the scanner's deletion.
        QTRY_VERIFY(!scanner);
        // Gives a decode that outlived the scanner time to report; it must push no profile and
        // fire no vibration.
        QTest::qWait(200);
        QCOMPARE(navigation->viewControllers().size(), 1);
        QCOMPARE(SystemSound::shared()->vibrationCount(), 0);
    }

    // With camera access denied, the scanner shows a prompt and never opens the camera; it reads
    // nothing, even after the 300 ms.
    void refusedCameraPromptsAndReadsNothing()
    {
        MediaPermissions::shared()->setCamera(MediaPermissions::Permission::Denied);
        open();
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("   请到设置隐私中开启本程序相机权限   "));
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("prompt"));
        QCOMPARE(camera->openCount(), 0);
        env->clock().advance(300);
        QVERIFY(!scanner->isScanning());
        show(QrTestImages::inFrame(QrTestImages::code(QStringLiteral("13800000000")), 400));
        QCOMPARE(navigation->topViewController(), scanner.data());
    }

    // The album: the photo picker (crop allowed), then the picture read like a frame. What the
    // picker cannot read it says so itself; the scanner reads nothing.
    void album_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("opened");

        // Encodes an image as PNG bytes in memory.
        const auto png = [](const QImage &image) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return bytes;
        };
        const QByteArray withCode = png(QrTestImages::inFrame(QrTestImages::code(QStringLiteral("13800000000")), 400));
        QTest::newRow("a code") << withCode << true << QStringLiteral("13800000000");
        QTest::newRow("no code") << png(QrTestImages::inFrame(QImage(), 0)) << true << QString();
        QTest::newRow("not an image") << QByteArray("13800000000\n") << false << QString();
        // The first third of a valid PNG, which the picker cannot decode.
        QTest::newRow("truncated PNG") << withCode.left(withCode.size() / 3) << false << QString();
    }

    void album()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, readable);
        QFETCH(QString, opened);

        // The file lives in a temporary directory that is removed when dir goes out of scope at
        // the end of the test.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        out.close();

        open();
        startScanning();
        UiProbe::tap(scanner->btnPhoto());
        // The picker is presented from the window's root controller, not from the scanner's
        // navigation.
        auto *picker = qobject_cast<ImagePicker *>(env->window().rootViewController()->presentedViewController());
        QVERIFY(picker);
        QVERIFY(picker->allowsEditing());
        // The camera rests under the picker.
        QVERIFY(!scanner->isScanning());

        // A readable file goes through the crop the picker allows. An unreadable one is reported
        // by the picker's own toast, and the test cancels.
        picker->pickFiles({path});
        if (readable) {
            QTRY_VERIFY(picker->isCropping());
            picker->confirmCrop();
        } else {
            QTRY_COMPARE(UiProbe::toastText(), QStringLiteral("无法读取所选文件"));
            picker->cancel();
        }
        if (!opened.isEmpty()) {
            QTRY_VERIFY(profile());
            QCOMPARE(profile()->username(), opened);
            QCOMPARE(SystemSound::shared()->vibrationCount(), 1);
            return;
        }
        // Nothing read: back on the scanner, which scans again, silently.
        const auto reading = [this] {
            const auto decoders = scanner->findChildren<QrFrameDecoder *>();
            return std::any_of(decoders.begin(), decoders.end(), [](QrFrameDecoder *d) { return d->isBusy(); });
        };
        QTRY_VERIFY(!reading());
        // One more turn of the event loop, for anything queued as reading ended.
        QTest::qWait(0);
        QCOMPARE(navigation->topViewController(), scanner.data());
        // Scanning resumes after the usual 300 ms.
        env->clock().advance(300);
        QVERIFY(scanner->isScanning());
        QVERIFY(!UiProbe::noticeShown());
        QCOMPARE(SystemSound::shared()->vibrationCount(), 0);
        QVERIFY(leaked.isEmpty());
    }

    // Without a camera the album still reads a picture.
    void albumWithoutACamera()
    {
        // No camera available; only the album path can read a code.
        open([](FakeCameraSource *fake) { fake->setAvailable(false); });
        UiProbe::tap(scanner->btnPhoto());
        auto *picker = qobject_cast<ImagePicker *>(env->window().rootViewController()->presentedViewController());
        QVERIFY(picker);
        picker->pickImages({QrTestImages::inFrame(QrTestImages::code(QStringLiteral("合肥牌友")), 400)});
        QVERIFY(picker->isCropping());
        picker->confirmCrop();
        QTRY_VERIFY(profile());
        QCOMPARE(profile()->username(), QStringLiteral("合肥牌友"));
    }

    void refusedAlbumPrompts()
    {
        // With photo-library access denied, the album button shows a prompt and the scanner stays
        // on top.
        MediaPermissions::shared()->setPhotoLibrary(MediaPermissions::Permission::Denied);
        open();
        UiProbe::tap(scanner->btnPhoto());
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("      请到设置->隐私中开启本程序相册权限     "));
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("prompt"));
        QCOMPARE(navigation->topViewController(), scanner.data());
    }

    void withoutACameraTheFrameSaysSo_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<QSize>("window");
        QTest::newRow("no camera") << false << QSize(375, 667);
        QTest::newRow("failing camera") << true << QSize(375, 667);
        QTest::newRow("no camera, narrow screen") << false << QSize(320, 568);
    }

    void withoutACameraTheFrameSaysSo()
    {
        QFETCH(bool, available);
        QFETCH(QSize, window);
        env = std::make_unique<TestEnvironment>(window);
        navigation = env->navigation(QStringLiteral("发现"));
        open([available](FakeCameraSource *fake) {
            fake->setAvailable(available);
            fake->setFailure(QStringLiteral("device busy"));
        });
        QVERIFY(scanner->preview()->isShowingStandIn());
        QCOMPARE(scanner->preview()->standInText(), QStringLiteral("未检测到摄像头\n可点击相册从图片识别二维码"));
        // Its lines break between words, never inside one ("二维" above, "码" below).
        QList<qsizetype> wordEnds{0};
        for (const char16_t *word : {u"未检测到", u"摄像头", u"可", u"点击", u"相册", u"从", u"图片", u"识别", u"二维码"})
            wordEnds.append(wordEnds.last() + QStringView(word).size());
        const QStringList lines = scanner->preview()->standInLines();
        QVERIFY(lines.size() >= 2);
        qsizetype lineEnd = 0;
        for (const QString &line : lines) {
            lineEnd += line.size();
            // Each line's end, counted through the lines so far, must fall on a word end.
            QVERIFY2(wordEnds.contains(lineEnd), qPrintable(lines.join(u'|')));
        }
        // The joined lines must give back the text less its newline, so wrapping neither drops nor
        // adds a character.
        QCOMPARE(lines.join(QString()), scanner->preview()->standInText().remove(u'\n'));
        QVERIFY(!scanner->frameView()->isStarting());
        QVERIFY(!UiProbe::noticeShown());
        QVERIFY(scanner->btnPhoto()->isVisible());
        QVERIFY(!scanner->hasZoomView());
    }

    // With a torch, a tap lights it and shows the on image; without one, the image stays off.
    // Either way, a second tap leaves the torch off.
    void flashFollowsTheTorch_data()
    {
        QTest::addColumn<bool>("torch");
        QTest::addColumn<QString>("afterTap");
        QTest::newRow("torch") << true << QStringLiteral("scan_flash_on");
        QTest::newRow("no torch") << false << QStringLiteral("scan_flash_off");
    }

    void flashFollowsTheTorch()
    {
        QFETCH(bool, torch);
        QFETCH(QString, afterTap);
        open([torch](FakeCameraSource *fake) { fake->setTorchAvailable(torch); });
        QCOMPARE(flashImage(), QStringLiteral("scan_flash_off"));
        UiProbe::tap(scanner->btnFlash());
        QCOMPARE(flashImage(), afterTap);
        // The device torch is on only when the camera has one.
        QCOMPARE(camera->isDeviceTorchOn(), torch);
        UiProbe::tap(scanner->btnFlash());
        QCOMPARE(flashImage(), QStringLiteral("scan_flash_off"));
        QVERIFY(!camera->isDeviceTorchOn());
    }

    // Expected frames for two window sizes, each relative to the widget's parent: title, title
    // pixel size, bottom bar, the three buttons left to right, and the slider.
    void geometry_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("title");
        QTest::addColumn<int>("titleFont");
        QTest::addColumn<QRect>("bar");
        QTest::addColumn<QList<QRect>>("buttons");
        QTest::addColumn<QRect>("slider");

        // On the narrow window the title shrinks to 14 px in a 145-wide box.
        QTest::newRow("320x568") << QSize(320, 568) << QRect(88, 8, 145, 60) << 14 << QRect(0, 404, 320, 100)
                                 << QList<QRect>{QRect(48, 7, 65, 87), QRect(128, 7, 65, 87), QRect(208, 7, 65, 87)}
                                 << QRect(40, 348, 240, 18);
        // At 17 px its words need 153 points for two lines.
        QTest::newRow("375x667") << QSize(375, 667) << QRect(111, 20, 153, 60) << 17 << QRect(0, 503, 375, 100)
                                 << QList<QRect>{QRect(61, 7, 65, 87), QRect(155, 7, 65, 87), QRect(249, 7, 65, 87)}
                                 << QRect(40, 425, 295, 18);
    }

    void geometry()
    {
        QFETCH(QSize, window);
        QFETCH(QRect, title);
        QFETCH(int, titleFont);
        QFETCH(QRect, bar);
        QFETCH(QList<QRect>, buttons);
        QFETCH(QRect, slider);

        env = std::make_unique<TestEnvironment>(window);
        navigation = env->navigation(QStringLiteral("发现"));
        open();
        QCOMPARE(scanner->view()->size(), QSize(window.width(), window.height() - 64));
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("扫描二维码"));
        QLabel *topTitle = scanner->topTitle();
        // kWordJoiner characters keep words whole when wrapping; with them removed, the text must
        // read as the plain sentence.
        QCOMPARE(topTitle->text().remove(TextLayout::kWordJoiner), QStringLiteral("将取景框对准二维码即可自动扫描"));
        QCOMPARE(topTitle->geometry(), title);
        // Two lines, broken between words ("二维码" whole on one of them).
        const QStringList lines = TextLayout::wordWrappedLines(topTitle->text(), topTitle->font(), topTitle->width());
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.first().endsWith(QStringLiteral("对准")) || lines.first().endsWith(QStringLiteral("二维码")), qPrintable(lines.join(u'|')));
        QCOMPARE(scanner->topTitle()->font().pixelSize(), titleFont);
        QCOMPARE(scanner->bottomItemsView()->geometry(), bar);
        QCOMPARE(scanner->btnPhoto()->geometry(), buttons.at(0));
        QCOMPARE(scanner->btnFlash()->geometry(), buttons.at(1));
        QCOMPARE(scanner->btnMyQR()->geometry(), buttons.at(2));
        QCOMPARE(scanner->zoomView()->geometry(), slider);
        // The slider lies 40 points below the scan frame.
        QCOMPARE(scanner->scanRect().bottom() + 1 + 40, slider.top());
    }

    void sliderZoomsAndATapTogglesIt()
    {
        open();
        QSlider *slider = scanner->zoomView();
        QVERIFY(slider->isVisible());
        // A tap in the middle of the screen hides the slider; a second tap shows it again.
        UiProbe::tapAt(QPoint(160, 300));
        QVERIFY(!slider->isVisible());
        UiProbe::tapAt(QPoint(160, 300));
        QVERIFY(slider->isVisible());

        // Digital zoom: the scanner's maximum scale is the crop limit; the slider offers a
        // quarter of it and never goes below no zoom.
        QCOMPARE(scanner->maxVideoScale(), CameraSource::digitalMaximumZoom);
        slider->setValue(slider->minimum());
        QCOMPARE(scanner->videoScale(), 1.0);
        slider->setValue(slider->maximum());
        // The slider's top end is a quarter of digitalMaximumZoom.
        QCOMPARE(scanner->videoScale(), CameraSource::digitalMaximumZoom * 0.25);
        slider->setValue(0);
        QCOMPARE(scanner->videoScale(), 1.0);
        // At scale 1, frames pass through whole.
        camera->pushFrame(QImage(1280, 720, QImage::Format_RGB32));
        QTest::qWait(0);
        QCOMPARE(camera->lastFrame().size(), QSize(1280, 720));
        // At slider value 200, the last frame the camera reports is halved on each side, from 1280
        // × 720 to 640 × 360.
        slider->setValue(200);
        camera->pushFrame(QImage(1280, 720, QImage::Format_RGB32));
        QTest::qWait(0);
        QCOMPARE(camera->lastFrame().size(), QSize(640, 360));
    }

    // The my-code button pushes the member's own card with an empty name and head url, and the
    // camera stops under it.
    void myCodeOpensTheOwnCard()
    {
        open();
        UiProbe::tap(scanner->btnMyQR());
        auto *card = qobject_cast<My_QrCodeController *>(navigation->topViewController());
        QVERIFY(card);
        QVERIFY(card->name().isEmpty());
        QVERIFY(card->headUrl().isEmpty());
        QCOMPARE(camera->state(), CameraSource::State::Stopped);
    }
};

// Expands to main(), which creates the application object and runs the private slots as test
// functions.
QTEST_MAIN(TestScanQrCode)
#include "tst_scanqrcode.moc"
