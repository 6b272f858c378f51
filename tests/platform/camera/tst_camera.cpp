#include "platform/camera/CameraDevices.h"
#include "platform/camera/CameraPreview.h"
#include "platform/camera/FakeCameraSource.h"
#include "platform/camera/QtCameraSource.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/kits/MediaPermissions.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {
// A frame whose quadrants differ, so a crop shows where it came from.
QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Red covers the middle half each way; for 1280 x 720 that is x 320..959 and y 180..539,
    // exactly the centred 640 x 360 crop a 2x zoom keeps, so its corners must be red.
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = width / 4; x < width * 3 / 4; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}
} // namespace

// The camera layer: permission before the device, frames only while running and never piled
// up, the torch, the optical or digital zoom, and the preview's stand-in.
class TestCamera : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function so shared instances one test changes, such as the camera
    // permission or the device factory, are reset by SharedInstanceRegistry::resetAll before the
    // next.
    void cleanup() { SharedInstanceRegistry::resetAll(); }

    void startOpensTheDeviceUnlessRefused_data()
    {
        QTest::addColumn<MediaPermissions::Permission>("permission");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<CameraSource::State>("state");
        QTest::addColumn<int>("opens");

        using P = MediaPermissions::Permission;
        using S = CameraSource::State;
        QTest::newRow("undetermined runs") << P::Undetermined << true << QString() << S::Running << 1;
        QTest::newRow("granted runs") << P::Granted << true << QString() << S::Running << 1;
        // Only a refusal skips opening (opens 0); a missing or failing camera is still tried once
        // and ends in its own state.
        QTest::newRow("refused never opens") << P::Denied << true << QString() << S::Denied << 0;
        QTest::newRow("no camera") << P::Granted << false << QString() << S::Unavailable << 1;
        // The failure text comes back through errorString; every other row expects it empty.
        QTest::newRow("failing camera") << P::Granted << true << QStringLiteral("busy") << S::Failed << 1;
    }

    void startOpensTheDeviceUnlessRefused()
    {
        QFETCH(MediaPermissions::Permission, permission);
        QFETCH(bool, available);
        QFETCH(QString, failure);
        QFETCH(CameraSource::State, state);
        QFETCH(int, opens);

        MediaPermissions::shared()->setCamera(permission);
        FakeCameraSource camera;
        camera.setAvailable(available);
        camera.setFailure(failure);
        camera.start();
        QCOMPARE(camera.state(), state);
        QCOMPARE(camera.openCount(), opens);
        QCOMPARE(camera.errorString(), failure);

        QSignalSpy frames(&camera, &CameraSource::frameCaptured);
        camera.pushFrame(quadrants(64, 48));
        QTest::qWait(0);
        // A single pushed frame is emitted only in the Running state, whatever the reason for not
        // running.
        QCOMPARE(frames.count(), state == CameraSource::State::Running ? 1 : 0);
    }

    void framesArriveOnlyWhileRunningAndNeverPileUp()
    {
        FakeCameraSource camera;
        // With opening held back the camera stays in Starting until finishOpening, and frames
        // pushed meanwhile are dropped.
        camera.setOpensImmediately(false);
        QSignalSpy frames(&camera, &CameraSource::frameCaptured);
        camera.start();
        QCOMPARE(camera.state(), CameraSource::State::Starting);
        camera.pushFrame(quadrants(64, 48));
        QTest::qWait(0);
        QCOMPARE(frames.count(), 0);

        camera.finishOpening();
        // Three frames before the UI thread gets to them: only the newest is shown.
        camera.pushFrame(quadrants(10, 10));
        camera.pushFrame(quadrants(20, 20));
        camera.pushFrame(quadrants(30, 30));
        QTest::qWait(0);
        QCOMPARE(frames.count(), 1);
        QCOMPARE(frames.first().first().value<QImage>().size(), QSize(30, 30));
        // lastFrame keeps the newest frame too, not the first of the burst.
        QCOMPARE(camera.lastFrame().size(), QSize(30, 30));

        // A frame queued when the camera stops is dropped.
        camera.pushFrame(quadrants(40, 40));
        camera.stop();
        QTest::qWait(0);
        QCOMPARE(frames.count(), 1);
        // stop closes the device once and leaves the state Stopped.
        QCOMPARE(camera.closeCount(), 1);
        QCOMPARE(camera.state(), CameraSource::State::Stopped);
    }

    void torchOnlyWhereThereIsOneAndOffWhenStopped()
    {
        FakeCameraSource plain;
        plain.start();
        plain.setTorchOn(true);
        // Without a torch the request is ignored rather than remembered.
        QVERIFY(!plain.hasTorch());
        QVERIFY(!plain.isTorchOn());

        FakeCameraSource camera;
        camera.setTorchAvailable(true);
        QSignalSpy changes(&camera, &CameraSource::torchChanged);
        camera.setTorchOn(true);  // not running yet: nothing to light
        QCOMPARE(changes.count(), 0);
        camera.start();
        camera.setTorchOn(true);
        QVERIFY(camera.isTorchOn());
        QVERIFY(camera.isDeviceTorchOn());
        camera.stop();
        QVERIFY(!camera.isTorchOn());
        QVERIFY(!camera.isDeviceTorchOn());
        // Two changes: on after start, then off when stop turns the torch off; the request before
        // start emitted none.
        QCOMPARE(changes.count(), 2);
    }

    void zoomIsOpticalWhereTheDeviceHasItElseACrop_data()
    {
        QTest::addColumn<qreal>("opticalMaximum");
        QTest::addColumn<qreal>("asked");
        QTest::addColumn<qreal>("zoom");
        QTest::addColumn<QSize>("frameSize");

        // Digital zoom crops the frame by the factor, so 2x turns 1280 x 720 into 640 x 360.
        QTest::newRow("digital 2x crops") << 1.0 << 2.0 << 2.0 << QSize(640, 360);
        // Values below 1 and NaN both fall back to 1, leaving the frame whole.
        QTest::newRow("below 1 is no zoom") << 1.0 << 0.25 << 1.0 << QSize(1280, 720);
        // An ask over digitalMaximumZoom is clamped to it; the 80 x 45 frame is 1280 x 720 divided
        // by that limit.
        QTest::newRow("digital beyond the limit") << 1.0 << 100.0 << CameraSource::digitalMaximumZoom << QSize(80, 45);
        QTest::newRow("not a number") << 1.0 << qQNaN() << 1.0 << QSize(1280, 720);
        // With an optical range above 1 the device zooms and frames keep their full size, clamped
        // to the device's maximum.
        QTest::newRow("optical leaves frames whole") << 5.0 << 3.0 << 3.0 << QSize(1280, 720);
        QTest::newRow("optical clamps to the device") << 5.0 << 9.0 << 5.0 << QSize(1280, 720);
    }

    void zoomIsOpticalWhereTheDeviceHasItElseACrop()
    {
        QFETCH(qreal, opticalMaximum);
        QFETCH(qreal, asked);
        QFETCH(qreal, zoom);
        QFETCH(QSize, frameSize);

        FakeCameraSource camera;
        camera.setOpticalMaximumZoom(opticalMaximum);
        camera.start();
        camera.setZoom(asked);
        QCOMPARE(camera.zoom(), zoom);
        // Zoom counts as digital exactly when the device has no optical zoom beyond 1, and then
        // opticalZoom stays 1.
        QCOMPARE(camera.isZoomDigital(), opticalMaximum <= 1.0);
        QCOMPARE(camera.opticalZoom(), camera.isZoomDigital() ? 1.0 : zoom);
        camera.pushFrame(quadrants(1280, 720));
        QTest::qWait(0);
        QCOMPARE(camera.lastFrame().size(), frameSize);
        // The crop is centred: at 2x exactly the red middle is left.
        if (frameSize == QSize(640, 360)) {
            QCOMPARE(camera.lastFrame().pixel(0, 0), qRgb(255, 0, 0));
            QCOMPARE(camera.lastFrame().pixel(639, 359), qRgb(255, 0, 0));
        }
    }

    void previewShowsFramesOrAStandIn()
    {
        FakeCameraSource camera;
        camera.setAvailable(false);
        CameraPreview preview;
        preview.resize(320, 480);
        preview.setSource(&camera);
        preview.setStandIn(QStringLiteral("未检测到摄像头"), QRect(60, 100, 200, 200));
        camera.start();
        QVERIFY(preview.isShowingStandIn());
        QImage shown = preview.grab().toImage();
        QVERIFY(shown.pixelColor(160, 200) != QColor(Qt::black) || shown.pixelColor(160, 160) != QColor(Qt::black));

        camera.stop();
        camera.setAvailable(true);
        camera.start();
        QVERIFY(!preview.isShowingStandIn());
        QImage red(64, 96, QImage::Format_RGB32);
        red.fill(Qt::red);
        // The 64 x 96 frame has the preview's 2:3 shape, so a full fit paints both corners of the
        // 320 x 480 preview red.
        camera.pushFrame(red);
        QTest::qWait(0);
        shown = preview.grab().toImage();
        QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(319, 479), QColor(Qt::red));
    }

    void devicesHandOutTheInstalledCamera()
    {
        QObject owner;
        CameraDevices::shared()->setFactory([](QObject *parent) { return new FakeCameraSource(parent); });
        QVERIFY(qobject_cast<FakeCameraSource *>(CameraDevices::shared()->makeSource(&owner)));
        // An empty factory falls back to the Qt-based source.
        CameraDevices::shared()->setFactory({});
        CameraSource *real = CameraDevices::shared()->makeSource(&owner);
        QVERIFY(qobject_cast<QtCameraSource *>(real));
        // A real camera would leave the state other than Unavailable, so the check only holds on
        // machines without one.
        if (QtCameraSource::hasCamera())
            QSKIP("this machine has a camera");
        real->start();
        QCOMPARE(real->state(), CameraSource::State::Unavailable);
    }

    // Qt Multimedia keeps the backend of its first use: when that is the camera, movies and
    // recordings after it get the same one as when a sound came first.
    void theCameraLoadsTheBackendChosenAtStart()
    {
        const QString chosen = qEnvironmentVariable("QT_MEDIA_BACKEND");
        QVERIFY(!chosen.isEmpty());
        // Querying for a camera makes Qt Multimedia load its backend, which must be the one
        // QT_MEDIA_BACKEND names.
        QtCameraSource::hasCamera();
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        // MultilineOption lets $ match the end of each maps line; the capture is the plugin name
        // between lib and mediaplugin.so.
        const QRegularExpression backend(QStringLiteral("/lib(\\w+)mediaplugin\\.so$"), QRegularExpression::MultilineOption);
        QSet<QString> loaded;
        for (const QRegularExpressionMatch &match : backend.globalMatch(QString::fromLocal8Bit(maps.readAll())))
            loaded.insert(match.captured(1));
        // Exactly one backend may be mapped, and it must be the chosen one.
        QCOMPARE(loaded, QSet<QString>{chosen});
    }
};

QTEST_MAIN(TestCamera)
#include "tst_camera.moc"
