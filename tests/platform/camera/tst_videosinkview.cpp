// The view of a call's pictures: what it draws of a frame, from which bytes, how often, and the
// size it tells its source.
#include "platform/camera/VideoSinkView.h"
#include "tests/support/PictureGrid.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <cstring>

namespace {
// `image` (RGB32) in a frame of 32-bit BGRx, as a call's media make them.
QVideoFrame bgrxFrame(const QImage &image)
{
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRX8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), size_t(image.width()) * 4);
    frame.unmap();
    return frame;
}

// Counts the paint events of the widgets it watches, and the areas they paint.
class PaintCounter : public QObject {
public:
    QHash<QObject *, int> paints;
    QHash<QObject *, QRect> painted;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints[watched];
            painted[watched] = static_cast<QPaintEvent *>(event)->rect();
        }
        return false;
    }
};

// A phone-sized window the view fills.
struct Screen {
    QWidget window;
    VideoSinkView *view = new VideoSinkView(&window);

    Screen()
    {
        window.resize(375, 667);
        view->setGeometry(window.rect());
        window.show();
    }
};
} // namespace

class TestVideoSinkView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drawsAPictureFillingItsSizeInItsProportions_data()
    {
        QTest::addColumn<QSize>("picture");
        // As the media make them: at the view's size.
        QTest::newRow("at the view's size") << QSize(375, 667);
        // Made before the view changed size, or by a source that cannot scale.
        QTest::newRow("wider than the view") << QSize(352, 288);
        QTest::newRow("taller than the view") << QSize(120, 600);
    }

    void drawsAPictureFillingItsSizeInItsProportions()
    {
        QFETCH(QSize, picture);
        Screen screen;
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        const QVideoFrame frame = bgrxFrame(PictureGrid::make(picture));
        screen.view->videoSink()->setVideoFrame(frame);
        const QString differences = PictureGrid::differences(screen.view->grab().toImage(), picture);
        QVERIFY2(differences.isEmpty(), qPrintable(differences));
        // Drawn from the frame's own bytes: nothing converted them.
        QVideoFrame shown = screen.view->videoSink()->videoFrame();
        QVERIFY(shown.map(QVideoFrame::ReadOnly));
        QCOMPARE(screen.view->frame().constBits(), shown.bits(0));
        shown.unmap();
    }

    // Where a smaller view stands over this one (the own picture over the partner's), what is
    // left to paint is no rectangle: the picture shows in every part of it.
    void drawsEveryPartOfARegionAroundAViewOverIt()
    {
        Screen screen;
        const QImage picture = PictureGrid::make({375, 667});
        screen.view->videoSink()->setVideoFrame(bgrxFrame(picture));
        const QRect over(285, 40, 80, 142);
        QImage drawn(screen.view->size(), QImage::Format_RGB32);
        drawn.fill(Qt::gray);
        screen.view->render(&drawn, {}, QRegion(screen.view->rect()).subtracted(over), {});
        // What stands over the view shows there.
        QPainter(&drawn).drawImage(over, picture, over);
        const QString differences = PictureGrid::differences(drawn, picture.size());
        QVERIFY2(differences.isEmpty(), qPrintable(differences));
    }

    // A camera's frame, in a layout no image has, is still drawn.
    void aCamerasFrameIsConverted()
    {
        Screen screen;
        QVideoFrame frame(QVideoFrameFormat(QSize(352, 288), QVideoFrameFormat::Format_NV12));
        frame.map(QVideoFrame::WriteOnly);
        std::memset(frame.bits(0), 180, size_t(frame.mappedBytes(0)));
        std::memset(frame.bits(1), 128, size_t(frame.mappedBytes(1)));
        frame.unmap();
        screen.view->videoSink()->setVideoFrame(frame);
        QCOMPARE(screen.view->frame().size(), QSize(352, 288));
        const QColor grey = screen.view->grab().toImage().pixelColor(187, 333);
        QVERIFY2(qAbs(grey.red() - grey.blue()) < 8 && grey.red() > 160, qPrintable(grey.name()));
    }

    // Frames that come faster than the screen is painted: one paint, of the newest, over the
    // view's own area only (nothing under it is painted again).
    void aBurstOfFramesIsPaintedOnceWithTheNewest()
    {
        Screen screen;
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        screen.view->videoSink()->setVideoFrame(bgrxFrame(PictureGrid::make({375, 667})));
        QTest::qWait(50);
        PaintCounter counter;
        screen.window.installEventFilter(&counter);
        screen.view->installEventFilter(&counter);
        for (const QColor colour : {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan}) {
            QImage picture(375, 667, QImage::Format_RGB32);
            picture.fill(colour);
            screen.view->videoSink()->setVideoFrame(bgrxFrame(picture));
        }
        QTest::qWait(100);
        QCOMPARE(counter.paints.value(screen.view), 1);
        QCOMPARE(counter.painted.value(screen.view), screen.view->rect());
        QCOMPARE(counter.paints.value(&screen.window), 0);
        QCOMPARE(screen.view->grab().toImage().pixelColor(187, 333), QColor(Qt::cyan));
    }

    void tellsItsSizeWhenItChanges()
    {
        Screen screen;
        QSignalSpy told(screen.view, &VideoSinkView::drawnSizeChanged);
        QCOMPARE(screen.view->drawnSize(), QSize(375, 667) * screen.view->devicePixelRatio());
        screen.view->resize(80, 142);
        QVERIFY(!told.isEmpty());
        QCOMPARE(told.last().first().toSize(), QSize(80, 142) * screen.view->devicePixelRatio());
        QCOMPARE(screen.view->drawnSize(), told.last().first().toSize());
    }
};

QTEST_MAIN(TestVideoSinkView)
#include "tst_videosinkview.moc"
