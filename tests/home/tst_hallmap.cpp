/*
 * Drives Map_NavController, the hall map page, against a FakeRouteSearch registered with
 * MapServices; the tests read its recorded requests and push its answers by hand. Before each
 * test, init builds a new TestEnvironment, installs FakePositionSource and the search, and open
 * pushes a fresh page onto the environment's navigation controller. Assertions read the results of
 * the page's searches through the page's own accessors, the controller it presents, the search's
 * request list and pending count, the injected clock, and the SystemSound and SpeechSynthesizer
 * singletons.
 */
#include "home/Map_NavController.h"
#include "home/NaviButton.h"
#include "platform/kits/FakePositionSource.h"
#include "platform/kits/SpeechSynthesizer.h"
#include "platform/kits/SystemSound.h"
#include "platform/maps/FakeRouteSearch.h"
#include "platform/maps/MapServices.h"
#include "platform/maps/MapView.h"
#include "platform/maps/NaviManager.h"
#include "platform/maps/NaviViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {
// The hall's coordinate. The page's first pin, the map centre and every navigation destination in
// these tests are compared with it.
const QGeoCoordinate kMapHall(31.8316037, 117.31785592);

// Two steps north to the hall with a turn between them.
Route routeTo(const QGeoCoordinate &start, const QGeoCoordinate &end)
{
    // The corner takes the start's latitude and the end's longitude, so the path runs along one
    // parallel and then one meridian. From 31.8216037, 117.30785592 to kMapHall the corner is
    // 31.8216037, 117.31785592.
    const QGeoCoordinate corner(start.latitude(), end.longitude());
    // QGeoCoordinate::distanceTo gives metres, so each step's length and the route's distance are
    // in metres.
    const double first = start.distanceTo(corner);
    const double second = corner.distanceTo(end);
    Route route;
    route.path = {start, corner, end};
    // The start and left-turn steps each cover one leg, with that leg's length and end points. The
    // arrival step has no road name, a length of 0 and only the end point.
    route.steps = {RouteStep{QStringLiteral("和平路"), RouteStep::Turn::Start, first, {start, corner}, QStringLiteral("沿和平路行驶")},
                   RouteStep{QStringLiteral("临泉路"), RouteStep::Turn::Left, second, {corner, end}, QStringLiteral("沿临泉路行驶")},
                   RouteStep{QString(), RouteStep::Turn::Arrive, 0, {end}, QStringLiteral("到达目的地")}};
    // The total distance is the sum of the two legs, and the duration is a tenth of it. A 1000 m
    // route would give 100.
    route.distance = first + second;
    route.duration = route.distance / 10;
    return route;
}

RoutePlace place(const QString &name, const QGeoCoordinate &at)
{
    // The second field is the name prefixed with "合肥市", and the last field is 0. For example,
    // "和平广场" gives "合肥市和平广场".
    return RoutePlace{name, QStringLiteral("合肥市") + name, at, 0};
}
} // namespace

// The hall map page against a driven search: its set-up at the first appearance only, the
// place search and how its answer is shown, the navigation screen from a pin's "导航", and
// what is heard.
class TestHallMap : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Handed to MapServices in init; the test keeps this pointer only to read requests and to
    // answer them.
    FakeRouteSearch *search = nullptr;
    // A QPointer, so it reads null once the navigation stack deletes the page, for instance when
    // it is popped or env is reset.
    QPointer<Map_NavController> page;

    void open()
    {
        // A new page for each call; pushing it without animation makes it appear at once, so its
        // set-up and first route search have run by the next line.
        page = new Map_NavController;
        env->navigation()->pushViewController(page, false);
    }
    // The controller the navigation controller currently presents; null means no navigation screen
    // is up.
    ViewController *presented() const { return env->navigation()->presentedViewController(); }

private Q_SLOTS:
    void init()
    {
        // A fresh environment per test, so pages, clock and server state never carry over between
        // tests.
        env = std::make_unique<TestEnvironment>();
        FakePositionSource::install();
        search = new FakeRouteSearch;
        // Must be set before open, or the page's first search would not reach this object.
        MapServices::shared()->setRouteSearch(search);
    }
    void cleanup() { env.reset(); }

    void firstAppearanceSetsUpAndSearches()
    {
        open();
        MapView *map = page->mapView();
        // Exactly one pin after the first appearance: the hall's, with its fixed title, subtitle
        // and a NaviButton accessory of 44 by 74.
        QCOMPARE(map->annotationIds().size(), 1);
        const MapAnnotation *pin = map->annotation(map->annotationIds().first());
        QCOMPARE(pin->title, QStringLiteral("牌馆"));
        QCOMPARE(pin->subtitle, QStringLiteral("这是牌馆1111"));
        QCOMPARE(pin->coordinate, kMapHall);
        QVERIFY(qobject_cast<NaviButton *>(pin->leftAccessory.data()));
        QCOMPARE(pin->leftAccessory->size(), QSize(44, 74));
        QCOMPARE(map->centerCoordinate(), kMapHall);
        QCOMPARE(map->zoomLevel(), 14.0);
        QVERIFY(map->showsUserLocation());
        QCOMPARE(page->segmented()->titleForSegmentAtIndex(1), QStringLiteral("步行"));
        // The check requires the page's view to hold a button with this title.
        QVERIFY(UiProbe::tapButtonIn(page->view(), QStringLiteral("@@查看路线")));

        // Only one request so far: the driving route search that the first appearance starts,
        // between two fixed coordinates, neither of them kMapHall, with strategy 2.
        QCOMPARE(search->requests().size(), 1);
        const FakeRouteSearch::Request &route = search->requests().first();
        QCOMPARE(route.mode, RouteSearch::Mode::Driving);
        QCOMPARE(route.from, QGeoCoordinate(31.8216037, 117.30785592));
        QCOMPARE(route.to, QGeoCoordinate(39.990459, 116.481476));
        QCOMPARE(route.strategy, 2);
    }

    // The answered search shows the navigation screen once: closed, it stays closed, and the
    // page's next appearances neither search again nor add pins.
    void closedNavigationStaysClosed()
    {
        open();
        // A one-route answer is what makes the page present the navigation screen.
        QVERIFY(search->answerRoute({routeTo(QGeoCoordinate(31.8216037, 117.30785592), kMapHall)}));
        auto *screen = qobject_cast<NaviViewController *>(presented());
        QVERIFY(screen);
        // The close button is found by its object name inside the presented screen.
        UiProbe::tap(screen->view()->findChild<QPushButton *>(QStringLiteral("naviClose")));
        QVERIFY(!presented());
        // Closing issues no new search, leaves nothing pending and adds no pin.
        QCOMPARE(search->requests().size(), 1);
        QCOMPARE(search->pendingCount(), 0);
        QCOMPARE(page->mapView()->annotationIds().size(), 1);

        // Pushing and popping another controller makes the page appear again; the unchanged
        // request count shows set-up ran only the first time.
        auto *other = new ViewController;
        env->navigation()->pushViewController(other, false);
        env->navigation()->popViewControllerAnimated(false);
        QCOMPARE(search->requests().size(), 1);
        QVERIFY(!presented());
    }

    void aFailedRouteSearchShowsNothing()
    {
        open();
        // An empty route list with an error text: no screen is presented and no toast is shown.
        QVERIFY(search->answerRoute({}, QStringLiteral("未找到路线")));
        QVERIFY(!presented());
        QVERIFY(UiProbe::toastText().isNull());
    }

    void placeSearch_data()
    {
        QTest::addColumn<QList<RoutePlace>>("places");
        // Place names are made unique through the place helper. The third row adds a point farther
        // out, so the map must widen its region to fit all three.
        QTest::newRow("one place") << QList<RoutePlace>{place(QStringLiteral("和平广场"), QGeoCoordinate(31.829, 117.31))};
        QTest::newRow("three places") << QList<RoutePlace>{place(QStringLiteral("和平广场"), QGeoCoordinate(31.829, 117.31)),
                                                           place(QStringLiteral("瑶海公园"), QGeoCoordinate(31.836, 117.325)),
                                                           place(QStringLiteral("远处"), QGeoCoordinate(31.80, 117.36))};
    }
    void placeSearch()
    {
        QFETCH(QList<RoutePlace>, places);
        open();
        // Segment 1 starts a place search, the second request after the appearance's route search.
        UiProbe::tap(page->segmented()->segment(1));
        QCOMPARE(search->requests().size(), 2);
        const FakeRouteSearch::Request &request = search->requests().last();
        QVERIFY(request.places);
        // The keyword is the segment's title; without a position, the fixed point.
        QCOMPARE(request.keyword, QStringLiteral("步行"));
        // No position has been reported, so the search starts from this fixed point, which differs
        // from the route search's destination in longitude only.
        QCOMPARE(request.from, QGeoCoordinate(39.990459, 116.471476));
        QVERIFY(search->answerPlaces(places));

        MapView *map = page->mapView();
        // Each place becomes one POI annotation, and the hall pin stays, hence one more annotation
        // than places.
        QCOMPARE(page->poiAnnotations().size(), places.size());
        QCOMPARE(map->annotationIds().size(), places.size() + 1);
        // A single place centres the map on it; several are fitted inside the visible region
        // instead.
        if (places.size() == 1) {
            QCOMPARE(map->centerCoordinate(), places.first().coordinate);
        } else {
            const QGeoRectangle shown = map->visibleRegion();
            for (const RoutePlace &p : places)
                QVERIFY2(shown.contains(p.coordinate), qPrintable(p.name));
        }

        // A later answer replaces the places; an empty one changes nothing.
        UiProbe::tap(page->segmented()->segment(0));
        // Segment 0 starts another search; answering it with no places keeps the earlier POIs.
        QVERIFY(search->answerPlaces({}));
        QCOMPARE(page->poiAnnotations().size(), places.size());
        UiProbe::tap(page->segmented()->segment(1));
        // A non-empty answer replaces the POIs, leaving one place plus the hall pin, two
        // annotations.
        QVERIFY(search->answerPlaces({place(QStringLiteral("瑶海公园"), QGeoCoordinate(31.836, 117.325))}));
        QCOMPARE(page->poiAnnotations().size(), 1);
        QCOMPARE(map->annotationIds().size(), 2);
    }

    // "fenxiang" needs a start, which only a pin's "导航" button gives; then the simulated drive
    // runs on the injected clock and only the tone is heard.
    void simulatedNavigationFromAPin()
    {
        open();
        // The first route search fails, so no navigation screen is up before the bar item is
        // tried.
        QVERIFY(search->answerRoute({}, QStringLiteral("未找到路线")));
        // Without a start point the right bar item presents nothing and starts no search.
        UiProbe::tapBarItem(page->navigationItem()->rightBarButtonItem());
        QVERIFY(!presented());
        QCOMPARE(search->pendingCount(), 0);

        UiProbe::tap(page->segmented()->segment(1));
        const QGeoCoordinate square(31.829, 117.31);
        QVERIFY(search->answerPlaces({place(QStringLiteral("和平广场"), square)}));
        MapView *map = page->mapView();
        // Selecting the POI makes its NaviButton visible; tapping that button is what sets the
        // start point.
        map->selectAnnotation(page->poiAnnotations().first());
        auto *button = qobject_cast<NaviButton *>(map->annotation(page->poiAnnotations().first())->leftAccessory.data());
        QVERIFY(button && button->isVisible());
        UiProbe::tap(button);
        QCOMPARE(page->startPoint(), square);

        // With a start point set, fenxiang presents the navigation screen and issues a driving
        // search with strategy 0 from the square to the hall.
        page->fenxiang();
        QVERIFY(qobject_cast<NaviViewController *>(presented()));
        const FakeRouteSearch::Request &request = search->requests().last();
        QCOMPARE(request.mode, RouteSearch::Mode::Driving);
        QCOMPARE(request.strategy, 0);
        QCOMPARE(request.from, square);
        QCOMPARE(request.to, kMapHall);
        // The answered route puts the manager into simulated navigation.
        QVERIFY(search->answerRoute({routeTo(square, kMapHall)}));
        QCOMPARE(page->naviManager()->mode(), NaviManager::Mode::Simulated);

        // 600 × 1000 ms is ten minutes on the injected clock. That is enough for the simulated
        // drive to finish and the mode to fall back to None.
        env->clock().advance(600 * 1000);
        QCOMPARE(page->naviManager()->mode(), NaviManager::Mode::None);
        // During the drive only the manoeuvre tone is played; nothing is spoken.
        QVERIFY(SystemSound::shared()->systemSoundIds().contains(SystemSound::kManoeuvreTone));
        QVERIFY(SpeechSynthesizer::shared()->spokenTexts().isEmpty());
    }

    void navigationEndsWithThePage()
    {
        open();
        // User location is switched on so that popping the page can be seen to stop location
        // updates.
        page->mapView()->setShowsUserLocation(true);
        QVERIFY(search->answerRoute({routeTo(QGeoCoordinate(31.8216037, 117.30785592), kMapHall)}));
        UiProbe::tap(presented()->view()->findChild<QPushButton *>(QStringLiteral("naviClose")));
        // Called directly after the screen is closed, so the simulated drive runs without the
        // navigation screen being presented.
        page->naviManager()->calculateDriveRoute({QGeoCoordinate(31.829, 117.31)}, {kMapHall}, {}, 0);
        QVERIFY(search->answerRoute({routeTo(QGeoCoordinate(31.829, 117.31), kMapHall)}));
        QCOMPARE(page->naviManager()->mode(), NaviManager::Mode::Simulated);
        // Held in QPointers because popping may delete the page and, with it, the manager and map;
        // each check passes whether they are deleted or only stopped.
        QPointer<NaviManager> manager = page->naviManager();
        QPointer<MapView> map = page->mapView();
        env->navigation()->popViewControllerAnimated(false);
        QVERIFY(!manager || manager->mode() == NaviManager::Mode::None);
        QVERIFY(!map || !map->isUpdatingLocation());
    }
};

// QTEST_MAIN builds the application and runs each private slot, with init and cleanup around every
// test.
QTEST_MAIN(TestHallMap)
#include "tst_hallmap.moc"
