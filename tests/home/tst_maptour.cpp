/*
 * Renders four map screens on the default window size and checks each against a stored image named
 * after its row. The screens use the sample server's map page and a fake position source. Each
 * row's Show function opens its screen on the given stack and drives it to the state worth
 * capturing. It returns false if that state never comes within WebPageProbe::kLoadMs, and tour()
 * then fails before any capture.
 */
#include "core/MapWebView.h"
#include "home/GPSNaviViewController.h"
#include "home/Map_NavController.h"
#include "platform/kits/FakePositionSource.h"
#include "platform/maps/MapView.h"
#include "platform/maps/NaviManager.h"
#include "platform/maps/NaviViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/home/WebPageProbe.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <functional>

namespace {
// The sample hall in 合肥 and the start of the sample walk towards it.
const QGeoCoordinate kWalkStart(31.829, 117.3125);

// Every wait in the tour shares the page-load limit, so a row either reaches its state or fails
// the QVERIFY in tour().
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, WebPageProbe::kLoadMs);
}

// Fills in the hall the route leads to and pushes the page, and only then gives the first fix at
// the walk's start, so the page is on the stack when the position arrives.
GPSNaviViewController *openRoutePage(NavigationController *navigation, FakePositionSource *gps)
{
    auto *page = new GPSNaviViewController;
    page->setMallName(QStringLiteral("庐州牌友会所"));
    page->setMallAddress(QStringLiteral("合肥市瑶海区临泉路 18 号"));
    page->setMallXpoint(QStringLiteral("117.31786"));
    page->setMallYpoint(QStringLiteral("31.8316"));
    navigation->pushViewController(page, false);
    gps->pushFix(kWalkStart);
    return page;
}

// Tag 102 is looked up afresh on each call; qobject_cast gives null if the tagged view is not a
// button.
QPushButton *routeButton(GPSNaviViewController *page)
{
    return qobject_cast<QPushButton *>(ViewTag::viewWithTag(page->view(), 102));
}
} // namespace

// The map screens rendered to PNG under the build's test output, over the sample geography
// (its own search and geocoder) and the sample server's map page.
class TestMapTour : public QObject {
    Q_OBJECT

    using Show = std::function<bool(NavigationController *navigation, FakePositionSource *gps)>;

private Q_SLOTS:
    // Each row pairs a Show with the navigation title to check after the capture; an empty title
    // skips that check.
    void tour_data()
    {
        QTest::addColumn<Show>("show");
        QTest::addColumn<QString>("title");

        QTest::newRow("route-page") << Show([](NavigationController *navigation, FakePositionSource *gps) {
            GPSNaviViewController *page = openRoutePage(navigation, gps);
            // The geocoded place name in the panel, the route button enabled by the fix.
            return waitFor([page] {
                // The route button is enabled by the fix, and label 101 must show the hall name
                // before the capture.
                return routeButton(page)->isEnabled()
                       && qobject_cast<QLabel *>(ViewTag::viewWithTag(page->view(), 101))->text() == QStringLiteral("庐州牌友会所");
            });
        }) << QString();

        QTest::newRow("navigation-screen") << Show([](NavigationController *navigation, FakePositionSource *gps) {
            GPSNaviViewController *page = openRoutePage(navigation, gps);
            UiProbe::tap(routeButton(page));
            // Tapping the route button starts navigation; the capture waits until the navigation
            // manager runs in Real mode.
            return waitFor([page] { return page->naviManager()->mode() == NaviManager::Mode::Real; });
        }) << QString();

        QTest::newRow("hall-map") << Show([](NavigationController *navigation, FakePositionSource *) {
            auto *page = new Map_NavController;
            navigation->pushViewController(page, false);
            // The fixed search lies far off the sample roads and finds nothing: the page stays.
            page->mapView()->selectAnnotation(page->mapView()->annotationIds().first());
            return true;
        }) << QString();

        QTest::newRow("map-picker") << Show([](NavigationController *navigation, FakePositionSource *) {
            auto *picker = new MapWebView;
            navigation->pushViewController(picker, false);
            // The page counts as ready once its title is set, its places have loaded and no
            // waiting hint covers the view.
            if (!waitFor([picker] {
                    return WebPageProbe::title(picker) == QStringLiteral("地图选点")
                           && WebPageProbe::evaluate(picker, QStringLiteral("geo.places.length")).toInt() > 0
                           && UiProbe::waitingHints(picker->view()).isEmpty();
                }))
                return false;
            // Clicks 12% across and halfway down the map; the row then waits for the picked point
            // before the capture.
            WebPageProbe::evaluate(picker,
                                   QStringLiteral("(function () { var c = document.getElementById('map');"
                                                  " var b = c.getBoundingClientRect();"
                                                  " c.dispatchEvent(new MouseEvent('click', {clientX: b.left + b.width * 0.12,"
                                                  " clientY: b.top + b.height * 0.5, bubbles: true})); return true; })()"));
            return waitFor([picker] { return picker->addr().has_value(); });
        }) << QStringLiteral("地图");
    }

    void tour()
    {
        QFETCH(Show, show);
        QFETCH(QString, title);

        // Each row gets its own environment and a freshly installed fake source, so no screen
        // carries over between rows.
        TestEnvironment env(Window::defaultSize());
        env.server().reply(QStringLiteral("map/map.jsp"), TestPaths::sampleFile(QStringLiteral("map/map.jsp")), 200, 0, "text/html; charset=utf-8");
        env.server().reply(QStringLiteral("map/sample-area.json"), TestPaths::sampleFile(QStringLiteral("map/sample-area.json")));
        FakePositionSource *gps = FakePositionSource::install();
        NavigationController *navigation = env.navigation();
        QVERIFY(show(navigation, gps));

        // The image name is "tour-map-" plus the row tag, for example "tour-map-hall-map".
        VELMORA_VERIFY_SCREEN(&env.window(), QStringLiteral("tour-map-") + QString::fromLatin1(QTest::currentDataTag()));
        if (!title.isEmpty())
            QCOMPARE(UiProbe::navigationTitle(), title);
    }
};

QTEST_MAIN(TestMapTour)
#include "tst_maptour.moc"
