/*
 * Sets up each discovery-tab scene in a new window whose root is a stack starting at
 * FoundController. It then hands the window to the screen check under the name tour- followed by
 * the row's tag. Each data row carries a Show function that builds its scene and returns one
 * string. tour() compares that string first, so a scene that was built wrong fails on text before
 * any image is checked. Camera rows set a camera factory before the scanner is pushed, so the
 * scanner gets a fake camera.
 */
#include "home/FoundController.h"
#include "home/ScanQrCodeController.h"
#include "home/Tool_LikeBrand.h"
#include "platform/camera/CameraDevices.h"
#include "platform/camera/CameraPreview.h"
#include "platform/camera/FakeCameraSource.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/TextLayout.h"
#include "tests/home/QrTestImages.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>

// The discovery tab's screens rendered to PNG under the build's test output.
class TestDiscoveryTour : public QObject {
    Q_OBJECT

    using Show = std::function<QString(TestEnvironment &env, NavigationController *navigation)>;

private Q_SLOTS:
    void tour_data()
    {
        QTest::addColumn<Show>("show");
        QTest::addColumn<QString>("expected");

        QTest::newRow("discovery-menu") << Show([](TestEnvironment &, NavigationController *navigation) {
            // Row 4 of the menu's data is the scan entry.
            return qobject_cast<FoundController *>(navigation->topViewController())->dataSource().value(4);
        }) << QStringLiteral("扫一扫");
        QTest::newRow("scanner-no-camera") << Show([](TestEnvironment &, NavigationController *navigation) {
            CameraDevices::shared()->setFactory([](QObject *parent) {
                auto *camera = new FakeCameraSource(parent);
                // A camera that reports itself unavailable makes the preview show its text in
                // place of a picture.
                camera->setAvailable(false);
                return camera;
            });
            auto *scanner = new ScanQrCodeController;
            navigation->pushViewController(scanner, false);
            return scanner->preview()->standInText();
        }) << QStringLiteral("未检测到摄像头\n可点击相册从图片识别二维码");
        QTest::newRow("scanner-over-a-code") << Show([](TestEnvironment &env, NavigationController *navigation) {
            QPointer<FakeCameraSource> fake;
            // The factory writes into fake by reference, so fake points at the camera the scanner
            // creates. It is guarded because the scanner is the camera's parent.
            CameraDevices::shared()->setFactory([&fake](QObject *parent) { return fake = new FakeCameraSource(parent); });
            auto *scanner = new ScanQrCodeController;
            navigation->pushViewController(scanner, false);
            // Scanning has not begun: the frame shows the picture with its moving line to come.
            QImage frame = QrTestImages::inFrame(QrTestImages::code(QStringLiteral("13800000000")), 300, 0, QSize(720, 1280));
            fake->pushFrame(frame);
            // Lets the pushed frame be delivered, then moves the test clock forward 290 so the
            // scene is taken at a fixed point in time.
            QTest::qWait(0);
            env.clock().advance(290);
            // The title's word joiners are removed, so only its visible text is compared.
            return scanner->topTitle()->text().remove(TextLayout::kWordJoiner);
        }) << QStringLiteral("将取景框对准二维码即可自动扫描");
        QTest::newRow("card-type-sheet") << Show([](TestEnvironment &env, NavigationController *) {
            QVariantList items;
            const QStringList names{QStringLiteral("麻将"), QStringLiteral("掼蛋"), QStringLiteral("斗地主"), QStringLiteral("桥牌")};
            for (int i = 0; i < names.size(); ++i)
                items.append(QVariantMap{{QStringLiteral("id"), QString::number(i + 1)}, {QStringLiteral("name"), names.at(i)}});
            // Opens the sheet with items 1 and 3 preselected. selectItems must give back the same
            // text, trailing comma included.
            Tool_LikeBrand *sheet = Tool_LikeBrand::shareInstance()->setShowContentViewByArray(items, QStringLiteral("1,3,"));
            sheet->showByAnimaDefault();
            env.clock().advance(1000);
            return sheet->selectItems();
        }) << QStringLiteral("1,3,");
    }

    void tour()
    {
        QFETCH(Show, show);
        QFETCH(QString, expected);

        // A new environment for each row, so the previous row's scene never appears in the next
        // capture.
        TestEnvironment env;
        auto *found = new FoundController;
        found->setTitle(QStringLiteral("发现"));
        auto *navigation = new NavigationController(found);
        env.window().setRootViewController(navigation);
        env.window().show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(show(env, navigation), expected);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        VELMORA_VERIFY_SCREEN(&env.window(), QStringLiteral("tour-") + QString::fromLatin1(QTest::currentDataTag()));
        // The root is detached from the window before the stack is deleted.
        env.window().setRootViewController(nullptr);
        delete navigation;
    }
};

QTEST_MAIN(TestDiscoveryTour)
#include "tst_discoverytour.moc"
