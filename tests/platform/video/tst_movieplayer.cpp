/*
 * Tests MoviePlayerViewController as presented by the environment's navigation controller: a
 * generated Motion-JPEG AVI is played to its end and closed with Done, and a file that is not a
 * movie or is missing must end with an error text. clip() gives each frame its own hue and a white
 * bar that moves right from frame to frame, so the frame left on screen can be matched by colour.
 * Localization::install runs once before the tests, since the error is compared as a Chinese
 * string.
 */
#include "platform/foundation/Localization.h"
#include "platform/media/AudioBackend.h"
#include "platform/media/MotionJpegAvi.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/video/MoviePlayerViewController.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QFile>
#include <QImage>
#include <QMediaPlayer>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// Frame i is filled with hue i * 360 / frames, 0, 60 ... 300 for six frames, with an 8-pixel white
// bar at x = i * width / frames.
QByteArray clip(int frames, int fps, const QSize &size)
{
    QList<QImage> images;
    for (int i = 0; i < frames; ++i) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 360 / frames, 200, 220));
        QPainter(&image).fillRect(QRect(i * size.width() / frames, 0, 8, size.height()), Qt::white);
        images.append(image);
    }
    return MotionJpegAvi::encode(images, fps);
}
} // namespace

// The movie screen the chat opens for a video message.
class TestMoviePlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Localization::install(); }

    void playsToItsEndThenDoneCloses()
    {
        TestEnvironment env;
        const QString path = env.root() + QStringLiteral("/clip.avi");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Six frames at 12 per second, 160x120.
        file.write(clip(6, 12, QSize(160, 120)));
        file.close();

        NavigationController *navigation = env.navigation();
        auto *player = new MoviePlayerViewController(QUrl::fromLocalFile(path));
        // Spy made before presenting, so a quick finish is not missed.
        QSignalSpy finished(player, &MoviePlayerViewController::playbackDidFinish);
        navigation->presentViewController(player, true);
        QVERIFY(player->view()->isVisible());
        // Played for real, on the media backend's clock: half a second of frames.
        QVERIFY(finished.wait(10000));
        QVERIFY(player->errorText().isEmpty());
        QCOMPARE(player->moviePlayer()->mediaStatus(), QMediaPlayer::EndOfMedia);
        QVERIFY(player->moviePlayer()->hasVideo());
        // The last frame stays on screen: its colour, not black.
        const QImage frame = player->currentFrame();
        QCOMPARE(frame.size(), QSize(160, 120));
        // x = 20 is clear of the last frame's bar, which starts at 5 * 160 / 6 = 133.
        const QColor seen = frame.pixelColor(20, 60);
        // Hue 300, the last of six frames.
        const QColor last = QColor::fromHsv(5 * 360 / 6, 200, 220);
        // A margin of 24 per channel allows for JPEG loss.
        QVERIFY2(qAbs(seen.red() - last.red()) < 24 && qAbs(seen.green() - last.green()) < 24
                     && qAbs(seen.blue() - last.blue()) < 24,
                 qPrintable(seen.name()));
        VELMORA_VERIFY_SCREEN(&env.window(), QStringLiteral("chat-movie-player"));

        QPointer<MoviePlayerViewController> alive(player);
        UiProbe::tap(player->doneButton());
        QVERIFY(!navigation->presentedViewController());
        // The controller is deleted later, so pending deferred deletions are run before checking
        // it is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alive);
    }

    void unreadableFileShowsAnError_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a movie") << QByteArray("this is no video at all");
        // Empty bytes mean no file is written at all.
        QTest::newRow("missing") << QByteArray();
    }

    void unreadableFileShowsAnError()
    {
        QFETCH(QByteArray, bytes);
        TestEnvironment env;
        const QString path = env.root() + QStringLiteral("/broken.mp4");
        if (!bytes.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        auto *player = new MoviePlayerViewController(QUrl::fromLocalFile(path));
        env.navigation()->presentViewController(player, true);
        // Up to 10 seconds for the media backend to give up on the file.
        QTRY_COMPARE_WITH_TIMEOUT(player->errorText(), QStringLiteral("无法播放该视频"), 10000);
        UiProbe::tap(player->doneButton());
        QVERIFY(!env.navigation()->presentedViewController());
    }
};

QTEST_MAIN(TestMoviePlayer)
#include "tst_movieplayer.moc"
