#include "platform/maps/MapView.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <algorithm>

// One frame of the map while the member pans: the sample area with 50 pins (one callout open)
// and a 1,000-point route, moved a few pixels and painted. Reported, not asserted (goal 16 ms).
class TestMapBenchmark : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void panFrame()
    {
        TestEnvironment env(Window::defaultSize());
        MapView map;
        map.resize(Window::defaultSize());
        const QGeoCoordinate centre(30.26, 120.16);
        map.setCenterCoordinate(centre);
        map.setZoomLevel(14);
        for (int i = 0; i < 50; ++i)
            map.addAnnotation({centre.atDistanceAndAzimuth(100 + 40 * i, 7.2 * i), QStringLiteral("牌馆%1").arg(i + 1),
                               QStringLiteral("杭州市西湖区北山街%1号").arg(i + 1), nullptr, true});
        map.selectAnnotation(map.annotationIds().first());
        QList<QGeoCoordinate> route;
        for (int i = 0; i < 1000; ++i)
            route.append(centre.atDistanceAndAzimuth(3 * i, (i / 100) % 2 ? 45 : 135));
        QVERIFY(map.addPolyline(route) != -1);

        QImage frame(map.size(), QImage::Format_ARGB32_Premultiplied);
        // Warm the caches a first frame fills.
        map.render(&frame);

        QList<qint64> frames;
        QElapsedTimer timer;
        for (int i = 0; i < 120; ++i) {
            timer.start();
            map.panBy(QPointF(i % 40 < 20 ? 6 : -6, 3));
            map.render(&frame);
            frames.append(timer.nsecsElapsed());
        }
        std::sort(frames.begin(), frames.end());
        const auto ms = [](qint64 ns) { return QString::number(ns / 1e6, 'f', 2); };
        qInfo().noquote() << QStringLiteral("map pan frame over %1 frames: median %2 ms, 90th %3 ms, worst %4 ms (goal 16 ms)")
                                 .arg(frames.size())
                                 .arg(ms(frames.at(frames.size() / 2)), ms(frames.at(frames.size() * 9 / 10)), ms(frames.last()));

        QCOMPARE(map.overlayCount(), 1);
    }
};

QTEST_MAIN(TestMapBenchmark)
#include "tst_mapbenchmark.moc"
