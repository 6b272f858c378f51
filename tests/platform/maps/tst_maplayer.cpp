/*
 * Tests of the map layer: MapProjection round trips, MapView region fitting and its refusal of bad
 * coordinates, road, route and label drawing from SampleAreaMapSource, offline routing and place
 * search by LocalRouteSearch over the bundled geography, tile URLs and disk caching in
 * TileMapSource, and NaviManager guidance. init gives each test a fresh TestEnvironment, which
 * provides the test clock and a local server. Navigation tests install a FakeRouteSearch into
 * MapServices and answer its requests by hand, so the manager reacts inside the test's own calls,
 * and its timed prompts move only when the test advances the clock.
 */
#include "platform/foundation/AppPaths.h"
#include "platform/kits/FakePositionSource.h"
#include "platform/kits/SpeechSynthesizer.h"
#include "platform/maps/FakeRouteSearch.h"
#include "platform/maps/LocalRouteSearch.h"
#include "platform/maps/MapProjection.h"
#include "platform/maps/MapServices.h"
#include "platform/maps/MapView.h"
#include "platform/maps/NaviManager.h"
#include "platform/maps/SampleAreaMapSource.h"
#include "platform/maps/SampleGeography.h"
#include "platform/maps/TileMapSource.h"
#include "tests/support/TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

namespace {
// Start, centre and first pin in most tests; the place search expects 西湖牌友会馆 nearest to it.
const QGeoCoordinate kHall(30.25961, 120.14812);

// A route due north for 200 m on 甲路, then east for 100 m on 乙路.
Route lShapedRoute(const QGeoCoordinate &from)
{
    // Azimuth 0 is north and 90 east: the corner is 200 m north of the start and the end 100 m
    // east of the corner.
    const QGeoCoordinate corner = from.atDistanceAndAzimuth(200, 0);
    const QGeoCoordinate end = corner.atDistanceAndAzimuth(100, 90);
    Route route;
    route.path = {from, corner, end};
    // The step distances, 200 + 100 + 0, add up to route.distance; the last step is a zero-length
    // arrival at the end point.
    route.steps = {RouteStep{QStringLiteral("甲路"), RouteStep::Turn::Start, 200, {from, corner}, QStringLiteral("从起点出发，沿甲路行驶200米")},
                   RouteStep{QStringLiteral("乙路"), RouteStep::Turn::Right, 100, {corner, end}, QStringLiteral("右转进入乙路，行驶100米")},
                   RouteStep{QString(), RouteStep::Turn::Arrive, 0, {end}, QStringLiteral("到达目的地")}};
    route.distance = 300;
    route.duration = 60;
    return route;
}

QByteArray pngTile()
{
    // A 4×4 green PNG encoded in memory, which the test server serves as a tile.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// The map layer: projection, the view's region and refusals, offline routes, tiles, and
// guidance on the injected clock.
class TestMapLayer : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

private Q_SLOTS:
    // A fresh environment for each test, so clock time and server replies do not carry over.
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    void projectionRoundTrips_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("zoom");
        QTest::newRow("hall, z13") << 30.25961 << 120.14812 << 13.0;
        QTest::newRow("origin") << 0.0 << 0.0 << 3.0;
        QTest::newRow("north edge, date line") << 85.0 << 180.0 << 10.0;
        QTest::newRow("south edge, west") << -85.0 << -180.0 << 19.0;
        // Rows reach the edges: latitude ±85, longitude ±180 at the date line, zooms from 3 to 19,
        // and a fractional zoom.
        QTest::newRow("fractional zoom") << -33.86 << 151.21 << 14.5;
    }
    void projectionRoundTrips()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(double, zoom);
        const QPointF world = MapProjection::toWorld(QGeoCoordinate(lat, lon), zoom);
        const QGeoCoordinate back = MapProjection::toCoordinate(world, zoom);
        // Coordinate to world point and back must agree within 1e-9°.
        QVERIFY2(qAbs(back.latitude() - lat) < 1e-9, qPrintable(back.toString()));
        QVERIFY2(qAbs(back.longitude() - lon) < 1e-9, qPrintable(back.toString()));
        const double size = MapProjection::worldSize(zoom);
        // World points lie within [0, worldSize(zoom)] on both axes, even at ±180 and ±85.
        QVERIFY(world.x() >= 0 && world.x() <= size && world.y() >= 0 && world.y() <= size);
    }

    // The location screen's 0.01° span: the region shown holds the whole span and is not much
    // larger than it in its tighter direction.
    void spanFitsTheView()
    {
        MapView map;
        // At this latitude 0.01° of latitude takes more pixels than 0.01° of longitude, and the
        // view is narrow, so width is the tighter direction and is held under 0.0102°, about 2%
        // over the span.
        map.resize(320, 504);
        QVERIFY(map.setRegion(kHall, 0.01, 0.01));
        const QGeoRectangle shown = map.visibleRegion();
        QVERIFY(shown.width() >= 0.01 - 1e-9);
        QVERIFY(shown.height() >= 0.01 - 1e-9);
        QVERIFY(shown.width() < 0.0102);
        QVERIFY(shown.contains(kHall));
        // The centre stays exactly at the asked coordinate.
        QVERIFY(qAbs(map.centerCoordinate().latitude() - kHall.latitude()) < 1e-9);
    }

    void regionAskedBeforeLayoutIsFittedOnResize()
    {
        MapView map;
        // The region is asked for while the widget has no size yet; the width check after resize
        // and show holds only if the fit is redone for the real size.
        QVERIFY(map.setRegion(kHall, 0.01, 0.01));
        map.resize(320, 504);
        map.show();
        QVERIFY(map.visibleRegion().width() < 0.0102);
    }

    void refusedCoordinatesChangeNothing_data()
    {
        QTest::addColumn<QGeoCoordinate>("at");
        QTest::newRow("invalid") << QGeoCoordinate();
        QTest::newRow("NaN") << QGeoCoordinate(qQNaN(), 120.0);
        QTest::newRow("latitude 95") << QGeoCoordinate(95, 120.0);
        // Rows: the invalid default, a NaN latitude, and a latitude or longitude out of range.
        QTest::newRow("longitude -200") << QGeoCoordinate(30, -200.0);
    }
    void refusedCoordinatesChangeNothing()
    {
        QFETCH(QGeoCoordinate, at);
        MapView map;
        map.resize(320, 504);
        map.setCenterCoordinate(kHall);
        // After a valid centre, every call with the refused coordinate fails: false for the
        // setters, -1 for the adders.
        QVERIFY(!map.setCenterCoordinate(at));
        QVERIFY(!map.setRegion(at, 0.01, 0.01));
        QCOMPARE(map.addAnnotation({at, QStringLiteral("x"), QString(), nullptr, true}), -1);
        // A refused pin's accessory goes with it.
        QPointer<QWidget> accessory = new QWidget;
        QCOMPARE(map.addAnnotation({at, QStringLiteral("x"), QString(), accessory, true}), -1);
        // The QPointer is null, so the refused annotation deleted the accessory it was given.
        QVERIFY(!accessory);
        QCOMPARE(map.addPolyline({at, kHall}), -1);
        // The refusals left the centre, pins and overlays as they were.
        QCOMPARE(map.centerCoordinate(), kHall);
        QVERIFY(map.annotationIds().isEmpty());
        QCOMPARE(map.overlayCount(), 0);
    }

    // Close up on the middle of straight roads whose ends lie off screen: the road is drawn, and
    // so is a long route through the view.
    void closeUpDrawsRoadsAndRoutesFromOffScreen_data()
    {
        QTest::addColumn<QGeoCoordinate>("at");
        QTest::newRow("east-west road") << QGeoCoordinate(31.829, 117.312);
        QTest::newRow("north-south road") << QGeoCoordinate(31.826, 117.318);
    }
    void closeUpDrawsRoadsAndRoutesFromOffScreen()
    {
        QFETCH(QGeoCoordinate, at);
        MapView map;
        map.resize(320, 504);
        map.setCenterCoordinate(at);
        map.setZoomLevel(19);
        // The centre pixel of the 320×504 view.
        const QPoint middle(160, 252);
        const QImage plain = map.grab().toImage();
        // The centre pixel differs from one 60 px right and down, so something is drawn at the
        // centre.
        QVERIFY(plain.pixelColor(middle) != plain.pixelColor(middle + QPoint(60, 60)));

        QList<QGeoCoordinate> route;
        // 1,001 points from 250 m south-west, through the centre at i = 0, to 250 m north-east,
        // 0.5 m apart.
        for (int i = -500; i <= 500; ++i)
            route.append(at.atDistanceAndAzimuth(std::abs(i) * 0.5, i < 0 ? 225 : 45));
        QVERIFY(map.addPolyline(route, Qt::blue) != -1);
        // Screen y grows downward, so (20, -20) lies up and right, on the north-east arm, where
        // the route's blue must show on top.
        QCOMPARE(map.grab().toImage().pixelColor(middle + QPoint(20, -20)), QColor(Qt::blue));
    }

    // The offline map's names: none over another, none over a road not its own ("和平路" at its
    // crossing with 临泉路 was drawn over and crossed), and the crossed names still shown
    // somewhere along their roads.
    void offlineNamesLeaveEachOtherAndOtherRoadsClear_data()
    {
        QTest::addColumn<QGeoCoordinate>("centre");
        QTest::addColumn<double>("zoom");
        // named lists road names that must appear among the labels; rows with none still need at
        // least one label.
        QTest::addColumn<QStringList>("named");
        const QGeoCoordinate hefei(31.829, 117.318);
        const QGeoCoordinate hangzhou(30.26, 120.15);
        QTest::newRow("合肥 at 14") << hefei << 14.0 << QStringList{};
        QTest::newRow("合肥 at 15") << hefei << 15.0 << QStringList{QStringLiteral("和平路"), QStringLiteral("临泉路")};
        QTest::newRow("合肥 at 16") << hefei << 16.0 << QStringList{QStringLiteral("和平路"), QStringLiteral("临泉路")};
        QTest::newRow("合肥 at 17.5") << hefei << 17.5 << QStringList{QStringLiteral("和平路"), QStringLiteral("临泉路")};
        QTest::newRow("杭州 at 14") << hangzhou << 14.0 << QStringList{};
        QTest::newRow("杭州 at 16") << hangzhou << 16.0 << QStringList{};
    }

    void offlineNamesLeaveEachOtherAndOtherRoadsClear()
    {
        QFETCH(QGeoCoordinate, centre);
        QFETCH(double, zoom);
        QFETCH(QStringList, named);
        const QSize size(375, 603);
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        SampleAreaMapSource source;
        {
            // The painter is scoped so it finishes before the picture is read for ink.
            QPainter painter(&picture);
            // The world rectangle is a view of the picture's size centred on the centre's world
            // point, so a world point minus its top-left gives picture pixels.
            source.draw(painter, QRectF(MapProjection::toWorld(centre, zoom) - QPointF(size.width() / 2.0, size.height() / 2.0), QSizeF(size)),
                        zoom);
        }
        const QList<SampleAreaMapSource::Label> labels = source.labels();
        QVERIFY(!labels.isEmpty());
        QStringList shown;
        for (const SampleAreaMapSource::Label &label : labels)
            shown.append(label.text);
        for (const QString &name : std::as_const(named))
            QVERIFY2(shown.contains(name), qPrintable(shown.join(u' ')));

        // The roads as drawn: their casings' widths.
        const QPointF origin = MapProjection::toWorld(centre, zoom) - QPointF(size.width() / 2.0, size.height() / 2.0);
        const QList<SampleGeography::Road> &roads = SampleGeography::bundled()->roads();
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const SampleAreaMapSource::Label &label = labels.at(i);
            // Every label box lies wholly inside the picture.
            QVERIFY(QRectF(QPointF(0, 0), QSizeF(size)).contains(label.box));
            // Each pair is checked once, j always after i.
            for (qsizetype j = i + 1; j < labels.size(); ++j)
                QVERIFY2(!label.box.intersects(labels.at(j).box), qPrintable(label.text + u'/' + labels.at(j).text));
            for (qsizetype r = 0; r < roads.size(); ++r) {
                // label.road is an index into roads; the label's own road is exempt.
                if (r == label.road)
                    continue;
                QPainterPath path;
                for (const QGeoCoordinate &point : roads.at(r).points) {
                    // Road points are projected as the draw projects them, into picture pixels.
                    const QPointF at = MapProjection::toWorld(point, zoom) - origin;
                    if (path.elementCount() == 0)
                        path.moveTo(at);
                    else
                        path.lineTo(at);
                }
                QPainterPathStroker ground;
                // main 9 px, path 2 px, any other kind 7 px.
                ground.setWidth(roads.at(r).kind == QLatin1String("main") ? 9 : roads.at(r).kind == QLatin1String("path") ? 2 : 7);
                // A label box touching another road's stroke fails, naming the label and the road.
                QVERIFY2(!ground.createStroke(path).intersects(label.box), qPrintable(label.text + QStringLiteral(" over ") + roads.at(r).name));
            }
        }
        // What is listed is what is drawn: ink in each name's box.
        for (const SampleAreaMapSource::Label &label : labels) {
            // toAlignedRect rounds the box outward to whole pixels.
            const QImage inBox = picture.copy(label.box.toAlignedRect());
            bool inked = false;
            for (int y = 0; y < inBox.height() && !inked; ++y) {
                for (int x = 0; x < inBox.width() && !inked; ++x)
                    inked = qGray(inBox.pixel(x, y)) < 160;
            }
            QVERIFY2(inked, qPrintable(label.text));
        }
    }

    void showAnnotationsCentresOneAndFitsSeveral()
    {
        MapView map;
        map.resize(320, 504);
        // With one pin, showAnnotations only centres on it; the zoom stays at 15.
        const int one = map.addAnnotation({kHall, QStringLiteral("甲"), QString(), nullptr, true});
        map.setZoomLevel(15);
        map.showAnnotations({one});
        QCOMPARE(map.centerCoordinate(), kHall);
        QCOMPARE(map.zoomLevel(), 15.0);
        // About 5.5 km north of the hall, more than the view's height at zoom 15, so fitting both
        // pins must zoom out.
        const QGeoCoordinate far(30.30910, 120.14270);
        const int two = map.addAnnotation({far, QStringLiteral("乙"), QString(), nullptr, true});
        map.showAnnotations({one, two});
        QVERIFY(map.visibleRegion().contains(kHall));
        QVERIFY(map.visibleRegion().contains(far));
        QVERIFY(map.zoomLevel() < 15);
    }

    void offlineRoutes()
    {
        const auto geo = SampleGeography::bundled();
        QString error;
        // Driving from beside one hall to another, across the area.
        const auto driving = LocalRouteSearch::routesOn(*geo, RouteSearch::Mode::Driving, QGeoCoordinate(30.2600, 120.1450),
                                                        QGeoCoordinate(30.24350, 120.21380), RouteSearch::kFastest, &error);
        // On success the error is left empty.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The fastest strategy gives exactly one route here.
        QCOMPARE(driving.size(), 1);
        const Route &route = driving.first();
        // The path starts and ends exactly at the asked points, not at a nearby road point.
        QCOMPARE(route.path.first(), QGeoCoordinate(30.2600, 120.1450));
        QCOMPARE(route.path.last(), QGeoCoordinate(30.24350, 120.21380));
        QCOMPARE(route.steps.first().turn, RouteStep::Turn::Start);
        QCOMPARE(route.steps.last().turn, RouteStep::Turn::Arrive);
        // By road, the distance exceeds the straight line between the ends.
        QVERIFY(route.distance > QGeoCoordinate(30.2600, 120.1450).distanceTo(QGeoCoordinate(30.24350, 120.21380)));
        QVERIFY(route.duration > 0);
        double steps = 0;
        for (const RouteStep &step : route.steps)
            steps += step.distance;
        // The step distances add up to the route distance within 1 m.
        QVERIFY(qAbs(steps - route.distance) < 1);

        // Walkers take the lakeside path; cars keep off it.
        auto roads = [](const Route &r) {
            QStringList names;
            for (const RouteStep &step : r.steps)
                names.append(step.road);
            return names;
        };
        const QGeoCoordinate lakeside(30.2540, 120.1470);
        const auto walking = LocalRouteSearch::routesOn(*geo, RouteSearch::Mode::Walking, kHall, lakeside, 0, &error);
        // value(0) gives an empty Route when none is found, so the check fails instead of indexing
        // out of range.
        QVERIFY(roads(walking.value(0)).contains(QStringLiteral("白堤")));
        const auto drive = LocalRouteSearch::routesOn(*geo, RouteSearch::Mode::Driving, kHall, lakeside, 0, &error);
        QVERIFY(!drive.isEmpty());
        QVERIFY(!roads(drive.first()).contains(QStringLiteral("白堤")));

        // The same point: a route that has arrived.
        const auto same = LocalRouteSearch::routesOn(*geo, RouteSearch::Mode::Walking, kHall, kHall, 0, &error);
        // The same start and end give a zero-length route whose only step is the arrival.
        QCOMPARE(same.value(0).distance, 0.0);
        QCOMPARE(same.value(0).steps.size(), 1);
        QCOMPARE(same.value(0).steps.first().turn, RouteStep::Turn::Arrive);

        // Off the graph, or between areas no road joins: no route and a reason.
        for (const auto &[from, to] : {std::pair{QGeoCoordinate(0, -30), kHall}, std::pair{kHall, QGeoCoordinate(31.8316, 117.31786)},
                                       std::pair{QGeoCoordinate(), kHall}}) {
            // Cleared each time, so the check sees only this call's reason.
            error.clear();
            QVERIFY(LocalRouteSearch::routesOn(*geo, RouteSearch::Mode::Driving, from, to, 0, &error).isEmpty());
            QVERIFY(!error.isEmpty());
        }
    }

    void searchAnswersLaterAndPlacesNearestFirst()
    {
        QObject context;
        QList<Route> routes;
        // error starts non-empty, so QTRY_VERIFY keeps spinning the event loop until the callback
        // has run and set it.
        QString error = QStringLiteral("unset");
        MapServices::shared()->routeSearch()->searchRoute(RouteSearch::Mode::Walking, kHall, QGeoCoordinate(30.2700, 120.1480), 0,
                                                          &context, [&](const QList<Route> &r, const QString &e) {
                                                              routes = r;
                                                              error = e;
                                                          });
        QTRY_VERIFY(error.isEmpty());
        QCOMPARE(routes.size(), 1);
        // With an empty query, places come nearest first, and the hall's own club comes first.
        const auto places = LocalRouteSearch::placesOn(*SampleGeography::bundled(), kHall, QString(), 1);
        QVERIFY(places.size() >= 2);
        QCOMPARE(places.first().name, QStringLiteral("西湖牌友会馆"));
        for (qsizetype i = 1; i < places.size(); ++i)
            QVERIFY(places.at(i - 1).distance <= places.at(i).distance);
        // A query that matches no place gives an empty list.
        QCOMPARE(LocalRouteSearch::placesOn(*SampleGeography::bundled(), kHall, QStringLiteral("步行"), 1).size(), 0);
    }

    void tileUrls_data()
    {
        QTest::addColumn<int>("z");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << 13 << 6826 << 3385 << "http://tiles.test/13/6826/3385.png";
        QTest::newRow("x wraps east") << 2 << 5 << 1 << "http://tiles.test/2/1/1.png";
        QTest::newRow("x wraps west") << 2 << -1 << 1 << "http://tiles.test/2/3/1.png";
        QTest::newRow("y below the world") << 2 << 0 << 4 << "";
        // x wraps modulo 2^z: at zoom 2, 5 becomes 1 and -1 becomes 3; a y outside 0–3, or zoom
        // 25, gives an empty URL.
        QTest::newRow("zoom too deep") << 25 << 0 << 0 << "";
    }
    void tileUrls()
    {
        QFETCH(int, z);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QString, url);
        QCOMPARE(TileMapSource::tileUrl(QStringLiteral("http://tiles.test/{z}/{x}/{y}.png"), z, x, y).toString(), url);
        // A file: template gives no URL, and a template without {y} is not a template.
        QVERIFY(!TileMapSource::tileUrl(QStringLiteral("file:///etc/{z}/{x}/{y}"), 1, 0, 0).isValid());
        QVERIFY(!TileMapSource::isTemplate(QStringLiteral("http://tiles.test/{z}/{x}.png")));
    }

    // A tile comes from the server once; a second source (the next run) reads it from disk.
    void tilesAreCachedOnDisk()
    {
        const QString path = QStringLiteral("tiles/{z}/{x}/{y}.png");
        // The server answers only tile z 3, x 6, y 3.
        env->server().reply(QStringLiteral("tiles/3/6/3.png"), pngTile());
        const QString tiles = env->server().baseUrl() + path;
        QImage frame(256, 256, QImage::Format_RGB32);
        // Tile (6, 3) at zoom 3 with 256 px tiles covers world x 1536–1792 and y 768–1024.
        const QRectF world(6 * 256, 3 * 256, 256, 256);
        {
            TileMapSource source(tiles);
            QSignalSpy changed(&source, &MapSource::changed);
            QPainter painter(&frame);
            source.draw(painter, world, 3);
            // changed fires once the tile has arrived, after exactly one request.
            QTRY_COMPARE(changed.count(), 1);
            QCOMPARE(source.requestCount(), 1);
        }
        const QUrl url = TileMapSource::tileUrl(tiles, 3, 6, 3);
        // After the first source is gone, the tile's file exists at the cache path for its URL.
        QVERIFY(QFile::exists(TileMapSource::cachePath(url)));
        TileMapSource again(tiles);
        QSignalSpy changed(&again, &MapSource::changed);
        QPainter painter(&frame);
        again.draw(painter, world, 3);
        QTRY_COMPARE(changed.count(), 1);
        // The second source sends nothing yet still signals changed, and the server has seen one
        // request in all.
        QCOMPARE(again.requestCount(), 0);
        QCOMPARE(env->server().requests(QStringLiteral("tiles/3/6/3.png")).size(), 1);
    }

    // Simulated navigation on the injected clock: the start, the tone and the turn ahead,
    // the turn, arrival; nothing after.
    void simulatedNavigationPromptsInOrder()
    {
        // The new search goes to MapServices; the test keeps the pointer to read and answer its
        // requests.
        auto *search = new FakeRouteSearch;
        MapServices::shared()->setRouteSearch(search);
        NaviManager manager;
        QList<QPair<QString, int>> prompts;
        connect(&manager, &NaviManager::prompt, this, [&](const QString &text, int type) { prompts.append({text, type}); });
        QSignalSpy calculated(&manager, &NaviManager::routeCalculated);
        QSignalSpy arrived(&manager, &NaviManager::arrivedDestination);
        QSignalSpy ended(&manager, &NaviManager::emulatorNaviEnded);
        manager.calculateDriveRoute({kHall}, {kHall.atDistanceAndAzimuth(300, 45)}, {}, 2);
        // Strategy 2 reaches the search request unchanged.
        QCOMPARE(search->requests().value(0).strategy, 2);
        QVERIFY(search->answerRoute({lShapedRoute(kHall)}));
        // The answer is handled within answerRoute: routeCalculated has already fired.
        QCOMPARE(calculated.count(), 1);
        manager.setEmulatorSpeed(20);
        QVERIFY(manager.startEmulatorNavi());
        // 30 s on the test clock at speed 20 is enough to cover the whole 300 m route and end the
        // run.
        env->clock().advance(30000);
        QCOMPARE(arrived.count(), 1);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(manager.mode(), NaviManager::Mode::None);
        // The tone (type 8) comes before each 40 m warning, and nothing follows the arrival line.
        const QList<QPair<QString, int>> expected = {
            {QStringLiteral("从起点出发，沿甲路行驶200米"), 1},
            {QStringLiteral("叮"), 8},
            {QStringLiteral("前方40米右转进入乙路"), 1},
            {QStringLiteral("右转进入乙路，行驶100米"), 1},
            {QStringLiteral("叮"), 8},
            {QStringLiteral("前方40米到达目的地"), 1},
            {QStringLiteral("到达目的地，本次导航结束"), 1},
        };
        QCOMPARE(prompts, expected);
    }

    // Real navigation follows fixes: on the route it guides, far off it recalculates from the
    // member's position.
    void realNavigationFollowsFixesAndRecalculatesOffRoute()
    {
        auto *search = new FakeRouteSearch;
        MapServices::shared()->setRouteSearch(search);
        FakePositionSource *gps = FakePositionSource::install();
        NaviManager manager;
        QStringList spoken;
        connect(&manager, &NaviManager::prompt, this, [&](const QString &text, int type) {
            // Tones are left out, so spoken holds only lines of text.
            if (type != NaviManager::kSoundTone)
                spoken.append(text);
        });
        QSignalSpy reroute(&manager, &NaviManager::rerouteNeeded);
        QSignalSpy arrived(&manager, &NaviManager::arrivedDestination);
        manager.calculateWalkRoute({kHall}, {kHall});
        QCOMPARE(search->requests().value(0).mode, RouteSearch::Mode::Walking);
        search->answerRoute({lShapedRoute(kHall)});
        QVERIFY(manager.startGPSNavi());
        // Starting GPS navigation turned position updates on once.
        QCOMPARE(gps->updatingCount(), 1);
        // At 170 m north the corner is 30 m ahead, hence the 30 m warning.
        gps->pushFix(kHall.atDistanceAndAzimuth(170, 0));
        QCOMPARE(spoken.last(), QStringLiteral("前方30米右转进入乙路"));
        const QGeoCoordinate lost = kHall.atDistanceAndAzimuth(300, 270);
        gps->pushFix(lost);
        gps->pushFix(lost.atDistanceAndAzimuth(5, 0));
        // After two fixes 300 m west of the route, exactly one reroute is asked for, starting from
        // the first of them.
        QCOMPARE(reroute.count(), 1);
        QCOMPARE(search->requests().size(), 2);
        QCOMPARE(search->requests().last().from, lost);
        search->answerRoute({lShapedRoute(lost)});
        // Answering the new search speaks the replanned line.
        QCOMPARE(spoken.last(), QStringLiteral("已为您重新规划路线"));
        // This fix is 5 m short of the new route's end, 200 m north then 100 m east of lost; it
        // counts as arrival and turns updates off.
        gps->pushFix(lost.atDistanceAndAzimuth(200, 0).atDistanceAndAzimuth(95, 90));
        QCOMPARE(arrived.count(), 1);
        QCOMPARE(gps->updatingCount(), 0);
    }

    void promptsWaitWhileTheListenerSaysTheVoiceIsBusy()
    {
        auto *search = new FakeRouteSearch;
        MapServices::shared()->setRouteSearch(search);
        NaviManager manager;
        bool busy = true;
        // While the query returns true, no prompt is emitted; the start prompt waits instead of
        // being dropped.
        manager.setSoundPlayingQuery([&busy] { return busy; });
        QStringList spoken;
        connect(&manager, &NaviManager::prompt, this, [&](const QString &text, int) { spoken.append(text); });
        manager.calculateDriveRoute({kHall}, {kHall}, {}, 0);
        search->answerRoute({lShapedRoute(kHall)});
        manager.startEmulatorNavi();
        QVERIFY(spoken.isEmpty());
        busy = false;
        // One second on the clock after the voice is free lets the waiting prompt out.
        env->clock().advance(1000);
        QCOMPARE(spoken.value(0), QStringLiteral("从起点出发，沿甲路行驶200米"));
    }

    // Prompts may be handed over from a worker thread: the voice takes them on its own.
    void speechFromWorkerThreadsIsQueued()
    {
        SpeechSynthesizer *voice = SpeechSynthesizer::shared();
        QThread *heard = nullptr;
        bool speaking = false;
        connect(voice, &SpeechSynthesizer::spoke, this, [&] {
            heard = QThread::currentThread();
            speaking = voice->isSpeaking();
        });
        // speak runs on a pool thread and is waited for; spoke must still be emitted on the test
        // thread.
        QtConcurrent::run([voice] { voice->speak(QStringLiteral("前方路口右转")); }).waitForFinished();
        // QTRY spins the event loop so the queued speech is delivered.
        QTRY_COMPARE(voice->spokenTexts(), QStringList{QStringLiteral("前方路口右转")});
        QCOMPARE(heard, QThread::currentThread());
        // The voice already reports speaking while spoke is emitted.
        QVERIFY(speaking);
        voice->stop();
        QVERIFY(!voice->isSpeaking());
        // Each stop is counted; there was one here.
        QCOMPARE(voice->stopCount(), 1);
    }
};

QTEST_MAIN(TestMapLayer)
#include "tst_maplayer.moc"
