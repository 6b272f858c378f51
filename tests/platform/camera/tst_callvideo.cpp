#include "platform/camera/CallVideoCapture.h"
#include "platform/camera/CameraDevices.h"
#include "platform/camera/FakeCameraSource.h"
#include "platform/camera/I420Converter.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

namespace {
// An NV12 frame whose luma byte at (x, y) is lumaAt(x, y) and whose chroma pairs are
// (blue, red) = (100 + pair, 200 - pair) along each chroma row, with padded rows.
QVideoFrame nv12Frame(int width, int height, const std::function<uchar(int, int)> &lumaAt)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_NV12));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.bits(0)[y * frame.bytesPerLine(0) + x] = lumaAt(x, y);
    for (int y = 0; y < height / 2; ++y)
        for (int pair = 0; pair < width / 2; ++pair) {
            frame.bits(1)[y * frame.bytesPerLine(1) + 2 * pair] = uchar(100 + pair);
            frame.bits(1)[y * frame.bytesPerLine(1) + 2 * pair + 1] = uchar(200 - pair);
        }
    frame.unmap();
    return frame;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values)
        out.append(char(value));
    return out;
}
} // namespace

// Camera frames turned into the clockwise I420 a call hands over, and the capture that does it
// on its worker while the call is accepted.
class TestCallVideo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows a b c d / e f g h become e a / f b / g c / h d; the chroma planes turn alike.
    void fourByTwo()
    {
        const char luma[] = "abcd....efgh....";  // padded to a stride of 8
        const uchar chroma[] = {1, 2, 3, 4, 0, 0, 0, 0};
        QByteArray planar;
        I420Converter::fromNv12(reinterpret_cast<const uchar *>(luma), 8, chroma, 8, 4, 2, planar);
        QCOMPARE(planar, QByteArray("abcdefgh") + bytes({1, 3, 2, 4}));
        QByteArray turned;
        I420Converter::rotateClockwise(planar, 4, 2, turned);
        // Chroma is 2 x 1: column i read from the bottom is the single value of column i.
        QCOMPARE(turned, QByteArray("eafbgchd") + bytes({1, 3, 2, 4}));
    }

    void frames_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bytes");
        QTest::newRow("352 x 288") << 352 << 288 << 152064;
        QTest::newRow("640 x 480") << 640 << 480 << 460800;
        QTest::newRow("odd edges left out") << 11 << 7 << 10 * 6 * 3 / 2;
    }

    // A whole frame: sizes, plane offsets and where a pixel lands once turned.
    void frames()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bytes);
        const QVideoFrame frame = nv12Frame(width, height, [](int x, int y) { return uchar((x * 7 + y * 13) % 251); });
        QByteArray planar, turned;
        int w = 0, h = 0;
        QVERIFY(I420Converter::convert(frame, planar, turned, w, h));
        QCOMPARE(turned.size(), bytes);
        QCOMPARE(w, width & ~1);
        QCOMPARE(h, height & ~1);
        const auto at = [&](int offset) { return uchar(turned.at(offset)); };
        // Output row i, column j holds source (x = i, y = h - 1 - j).
        QCOMPARE(at(0), uchar(((0 * 7) + (h - 1) * 13) % 251));
        QCOMPARE(at(3 * h + 5), uchar((3 * 7 + (h - 1 - 5) * 13) % 251));
        const int lumaSize = w * h;
        const int chromaSize = (w / 2) * (h / 2);
        // Chroma row i is the chroma column i: every value of the pair index i.
        QCOMPARE(at(lumaSize + 2 * (h / 2)), uchar(100 + 2));
        QCOMPARE(at(lumaSize + chromaSize + 2 * (h / 2)), uchar(200 - 2));
        if (width == 352) {
            QCOMPARE(lumaSize, 101376);
            QCOMPARE(lumaSize + chromaSize, 126720);
        }
    }

    void otherLayouts_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("YUV420P") << int(QVideoFrameFormat::Format_YUV420P);
        QTest::newRow("YUYV") << int(QVideoFrameFormat::Format_YUYV);
    }

    // The other layouts cameras give come out as the same I420.
    void otherLayouts()
    {
        QFETCH(int, format);
        const int w = 4, h = 2;
        QVideoFrame frame(QVideoFrameFormat(QSize(w, h), QVideoFrameFormat::PixelFormat(format)));
        frame.map(QVideoFrame::WriteOnly);
        if (format == QVideoFrameFormat::Format_YUV420P) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    frame.bits(0)[y * frame.bytesPerLine(0) + x] = uchar('a' + y * 4 + x);
            frame.bits(1)[0] = 1;
            frame.bits(1)[1] = 2;
            frame.bits(2)[0] = 3;
            frame.bits(2)[1] = 4;
        } else {
            // Y0 U Y1 V; the two rows' chroma are averaged.
            for (int y = 0; y < h; ++y) {
                uchar *row = frame.bits(0) + y * frame.bytesPerLine(0);
                for (int pair = 0; pair < 2; ++pair) {
                    row[4 * pair] = uchar('a' + y * 4 + 2 * pair);
                    row[4 * pair + 1] = uchar(pair == 0 ? (y ? 2 : 0) : (y ? 3 : 1));
                    row[4 * pair + 2] = uchar('a' + y * 4 + 2 * pair + 1);
                    row[4 * pair + 3] = uchar(pair == 0 ? (y ? 4 : 2) : (y ? 5 : 3));
                }
            }
        }
        frame.unmap();
        QByteArray planar, turned;
        int width = 0, height = 0;
        QVERIFY(I420Converter::convert(frame, planar, turned, width, height));
        QCOMPARE(planar, QByteArray("abcdefgh") + bytes({1, 2, 3, 4}));
        QCOMPARE(turned, QByteArray("eafbgchd") + bytes({1, 2, 3, 4}));
    }

    void colours_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("u");
        QTest::addColumn<int>("v");
        QTest::newRow("black") << QColor(0, 0, 0) << 16 << 128 << 128;
        QTest::newRow("white") << QColor(255, 255, 255) << 235 << 128 << 128;
        QTest::newRow("red") << QColor(255, 0, 0) << 82 << 90 << 240;
        QTest::newRow("green") << QColor(0, 255, 0) << 144 << 54 << 34;
        QTest::newRow("blue") << QColor(0, 0, 255) << 41 << 240 << 110;
        QTest::newRow("grey 128") << QColor(128, 128, 128) << 126 << 128 << 128;
    }

    // Pictures (decoded MJPEG, a stand-in's frames) in the video range cameras use.
    void colours()
    {
        QFETCH(QColor, colour);
        QFETCH(int, y);
        QFETCH(int, u);
        QFETCH(int, v);
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray planar;
        I420Converter::fromImage(image, planar);
        QCOMPARE(planar, bytes({y, y, y, y, u, v}));
    }

    // The capture hands frames over only while accepted, on the main thread, and follows a
    // change of size with its buffers.
    void captureWhileAccepted()
    {
        TestEnvironment env;
        CameraDevices::shared()->setFactory([](QObject *parent) { return new FakeCameraSource(parent); });
        CallVideoCapture capture;
        QString error;
        QVERIFY(capture.start(&error));
        QSignalSpy handed(&capture, &CallVideoCapture::frameConverted);
        const auto grey = [](int, int) { return uchar(90); };

        capture.videoSink()->setVideoFrame(nv12Frame(352, 288, grey));
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QCOMPARE(handed.size(), 0);

        capture.setAccepted(true);
        capture.videoSink()->setVideoFrame(nv12Frame(352, 288, grey));
        QTRY_COMPARE(handed.size(), 1);
        QCOMPARE(handed.at(0).at(0).toByteArray().size(), 152064);
        QCOMPARE(handed.at(0).at(1).toInt(), 352);
        QCOMPARE(handed.at(0).at(2).toInt(), 288);

        // A bigger frame, then a smaller one: the buffers follow.
        capture.videoSink()->setVideoFrame(nv12Frame(640, 480, grey));
        QTRY_COMPARE(handed.size(), 2);
        QCOMPARE(handed.at(1).at(0).toByteArray().size(), 460800);
        capture.videoSink()->setVideoFrame(nv12Frame(176, 144, grey));
        QTRY_COMPARE(handed.size(), 3);
        QCOMPARE(handed.at(2).at(0).toByteArray().size(), 176 * 144 * 3 / 2);

        capture.stop();
        capture.videoSink()->setVideoFrame(nv12Frame(352, 288, grey));
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QCOMPARE(handed.size(), 3);
    }

    void noCamera()
    {
        TestEnvironment env;
        CameraDevices::shared()->setFactory([](QObject *parent) {
            auto *camera = new FakeCameraSource(parent);
            camera->setAvailable(false);
            return camera;
        });
        CallVideoCapture capture;
        QString error;
        QVERIFY(!capture.start(&error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_MAIN(TestCallVideo)
#include "tst_callvideo.moc"
