#include "core/ImagePicker.h"
#include "platform/camera/CameraDevices.h"
#include "platform/camera/FakeCameraSource.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

namespace {
// The screen that opens the picker and hears what was picked.
class PickingScreen : public ViewController, public ImagePickerDelegate {
public:
    QList<QList<ImagePickerItem>> picks;
    int cancels = 0;
    // Whether the picker was already off screen when the report came.
    QList<bool> closedBeforeReport;

    void imagePickerDidFinishPicking(ImagePicker *picker, const QList<ImagePickerItem> &items) override
    {
        closedBeforeReport.append(!picker->presentingViewController() && !picker->view()->isVisible());
        picks.append(items);
    }
    void imagePickerDidCancel(ImagePicker *picker) override
    {
        closedBeforeReport.append(!picker->presentingViewController() && !picker->view()->isVisible());
        ++cancels;
    }
};

// A picture whose left half is red and right half blue, so crops can be told apart.
QImage twoColours(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    }
    return image;
}
} // namespace

class TestImagePicker : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    PickingScreen *screen = nullptr;

    ImagePicker *present(ImagePicker::Source source = ImagePicker::Source::PhotoLibrary)
    {
        auto *picker = new ImagePicker(source);
        picker->setDelegate(screen);
        screen->presentViewController(picker, true);
        return picker;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        screen = new PickingScreen;
        env->navigation()->pushViewController(screen, false);
    }

    void cleanup()
    {
        ImagePicker::overrideCameraAvailability(std::nullopt);
        env.reset();
    }

    void pickedPhotosReachTheScreenAfterThePickerClosed()
    {
        ImagePicker *picker = present();
        picker->setMaximumCount(3);
        QVERIFY(picker->view()->isVisible());
        QVERIFY(picker->presentingViewController());
        QVERIFY(picker->view()->isVisible());

        picker->pickImages({twoColours(40, 20), twoColours(10, 10)});
        QCOMPARE(screen->picks.size(), 1);
        QCOMPARE(screen->picks[0].size(), 2);
        QCOMPARE(screen->picks[0][0].originalImage.size(), QSize(40, 20));
        QVERIFY(screen->picks[0][0].editedImage.isNull());
        QCOMPARE(screen->picks[0][0].image().size(), QSize(40, 20));
        QCOMPARE(screen->closedBeforeReport, QList<bool>{true});
    }

    void moreThanTheMaximumIsRefused()
    {
        ImagePicker *picker = present();
        picker->setMaximumCount(2);
        picker->pickImages({twoColours(4, 4), twoColours(4, 4), twoColours(4, 4)});
        QVERIFY(screen->picks.isEmpty());
        QCOMPARE(UiProbe::toastText(), QStringLiteral("最多只能选择2个"));
        QVERIFY(picker->presentingViewController());
        QVERIFY(picker->view()->isVisible());
    }

    void editingCropsASquareTheMemberPlaces_data()
    {
        QTest::addColumn<QRect>("asked");
        QTest::addColumn<QRect>("kept");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("left edge") << QRect(0, 0, 20, 20) << QRect(0, 0, 20, 20) << qRgb(255, 0, 0);
        QTest::newRow("right edge") << QRect(40, 0, 20, 20) << QRect(40, 0, 20, 20) << qRgb(0, 0, 255);
        QTest::newRow("past the right edge") << QRect(90, 5, 20, 20) << QRect(40, 0, 20, 20) << qRgb(0, 0, 255);
        QTest::newRow("larger than the picture") << QRect(-5, -5, 100, 80) << QRect(0, 0, 20, 20) << qRgb(255, 0, 0);
    }
    void editingCropsASquareTheMemberPlaces()
    {
        QFETCH(QRect, asked);
        QFETCH(QRect, kept);
        QFETCH(QRgb, colour);
        ImagePicker *picker = present();
        picker->setAllowsEditing(true);
        picker->pickImages({twoColours(60, 20)});
        QVERIFY(picker->isCropping());
        QVERIFY(screen->picks.isEmpty());
        // Centred square by default.
        QCOMPARE(picker->cropRect(), QRect(20, 0, 20, 20));

        picker->setCropRect(asked);
        QCOMPARE(picker->cropRect(), kept);
        QVERIFY(UiProbe::tapButtonIn(picker->view(), QStringLiteral("选取")));
        QCOMPARE(screen->picks.size(), 1);
        const ImagePickerItem item = screen->picks[0][0];
        QCOMPARE(item.originalImage.size(), QSize(60, 20));
        QCOMPARE(item.editedImage.size(), QSize(20, 20));
        QCOMPARE(item.image().pixel(10, 10), colour);
    }

    void cancelAndRetakeWhileCropping()
    {
        ImagePicker *picker = present();
        picker->setAllowsEditing(true);
        picker->pickImages({twoColours(30, 30)});
        QVERIFY(UiProbe::tapButtonIn(picker->view(), QStringLiteral("重选")));
        QVERIFY(!picker->isCropping());
        QVERIFY(UiProbe::tapButtonIn(picker->view(), QStringLiteral("取消")));
        QCOMPARE(screen->cancels, 1);
        QVERIFY(screen->picks.isEmpty());
        QCOMPARE(screen->closedBeforeReport, QList<bool>{true});
    }

    void filesAreReadOffTheUiThread()
    {
        const QString good = QDir(env->root()).filePath(QStringLiteral("a.png"));
        QVERIFY(twoColours(3000, 1000).save(good));
        const QString movie = QDir(env->root()).filePath(QStringLiteral("b.mp4"));
        QFile(movie).open(QIODevice::WriteOnly);
        ImagePicker *picker = present();
        picker->setMaximumCount(2);
        picker->setMediaTypes(ImagePicker::Images | ImagePicker::Movies);
        picker->pickFiles({good, movie});
        QVERIFY(screen->picks.isEmpty());
        QTRY_COMPARE(screen->picks.size(), 1);
        const QList<ImagePickerItem> items = screen->picks[0];
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].kind, ImagePickerItem::Kind::Photo);
        QCOMPARE(items[0].filePath, good);
        // Large pictures come down to the picker's limit.
        QCOMPARE(items[0].originalImage.size(), QSize(ImagePicker::kMaximumSide, ImagePicker::kMaximumSide / 3));
        QCOMPARE(items[1].kind, ImagePickerItem::Kind::Movie);
        QVERIFY(items[1].originalImage.isNull());
    }

    void unreadableFilesKeepThePickerOpen()
    {
        const QString broken = QDir(env->root()).filePath(QStringLiteral("broken.jpg"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        ImagePicker *picker = present();
        picker->setMaximumCount(2);
        picker->pickFiles({broken, QDir(env->root()).filePath(QStringLiteral("missing.png"))});
        QTRY_COMPARE(UiProbe::toastText(), QStringLiteral("无法读取所选文件"));
        QVERIFY(screen->picks.isEmpty());
        QVERIFY(picker->presentingViewController());
        QVERIFY(picker->view()->isVisible());
    }

    void aScreenGoneBeforeThePickHearsNothing()
    {
        const QString good = QDir(env->root()).filePath(QStringLiteral("a.png"));
        QVERIFY(twoColours(10, 10).save(good));
        auto *other = new PickingScreen;
        QPointer<ImagePicker> picker = new ImagePicker;
        picker->setDelegate(other);
        screen->presentViewController(picker, false);
        picker->pickFiles({good});
        delete other;
        picker->pickImages({twoColours(5, 5)});
        QVERIFY(!picker || !picker->presentingViewController());
        QTest::qWait(50);
    }

    void aStillFromTheCamera()
    {
        QPointer<FakeCameraSource> camera;
        CameraDevices::shared()->setFactory([&camera](QObject *parent) {
            camera = new FakeCameraSource(parent);
            return camera.data();
        });
        ImagePicker *picker = present(ImagePicker::Source::Camera);
        picker->setAllowsEditing(true);
        QVERIFY(camera);
        QVERIFY(camera->isRunning());
        camera->pushFrame(twoColours(40, 40));
        QTRY_VERIFY(!camera->lastFrame().isNull());
        QVERIFY(UiProbe::tapButtonIn(picker->view(), QStringLiteral("拍照")));
        QVERIFY(picker->isCropping());
        QVERIFY(UiProbe::tapButtonIn(picker->view(), QStringLiteral("选取")));
        QCOMPARE(screen->picks.size(), 1);
        QCOMPARE(screen->picks[0][0].image().size(), QSize(40, 40));
        QVERIFY(screen->picks[0][0].filePath.isEmpty());
        // The camera goes off with the picker.
        QVERIFY(!camera || !camera->isRunning());
        CameraDevices::shared()->setFactory({});
    }

    void cameraOnlyWhereThereIsOne()
    {
        QVERIFY(ImagePicker::isSourceTypeAvailable(ImagePicker::Source::PhotoLibrary));
        ImagePicker::overrideCameraAvailability(false);
        QVERIFY(!ImagePicker::isSourceTypeAvailable(ImagePicker::Source::Camera));
        ImagePicker::overrideCameraAvailability(true);
        QVERIFY(ImagePicker::isSourceTypeAvailable(ImagePicker::Source::Camera));
    }
};

QTEST_MAIN(TestImagePicker)
#include "tst_imagepicker.moc"
