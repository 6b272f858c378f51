/*
 * Drives a hall's route page against fakes that are installed fresh for each test. The fakes are a
 * position source fed fixes by hand, a reverse geocoder and route search that answer only when
 * told, and a URL opener that records every link it is handed. Tests open the page with the hall's
 * longitude as x and its latitude as y. They then check the pin and address, the route button that
 * waits for a fix, the search request per travel mode, the navigation screen with its spoken and
 * played prompts, and the geo link or fallback alert for device maps. The last test empties the
 * location source factory and reads positions from an NMEA log instead.
 */
#include "home/GPSNaviViewController.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/kits/FakePositionSource.h"
#include "platform/kits/LocationServices.h"
#include "platform/kits/SpeechSynthesizer.h"
#include "platform/kits/SystemSound.h"
#include "platform/kits/UrlOpener.h"
#include "platform/maps/FakeReverseGeocoder.h"
#include "platform/maps/FakeRouteSearch.h"
#include "platform/maps/MapServices.h"
#include "platform/maps/MapView.h"
#include "platform/maps/NaviManager.h"
#include "platform/maps/NaviViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"
#include "platform/ui/ViewTag.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>

namespace {
// Every pin, map centre, search destination and geo link in these tests is compared against this
// hall coordinate.
const QGeoCoordinate kHall(30.25961, 120.14812);
// 300 m from the hall at azimuth 180, which is due south, so the drive to the hall is 300 m
// straight north.
const QGeoCoordinate kMemberPlace = kHall.atDistanceAndAzimuth(300, 180);

// Due north from the member to the hall on one road.
Route straightRoute()
{
    Route route;
    route.path = {kMemberPlace, kHall};
    // The first step covers all 300 m and carries the prompt spoken at the start; the arrival step
    // has zero length and sits on the hall.
    route.steps = {RouteStep{QStringLiteral("保俶路"), RouteStep::Turn::Start, 300, {kMemberPlace, kHall},
                             QStringLiteral("从起点出发，沿保俶路行驶300米")},
                   RouteStep{QString(), RouteStep::Turn::Arrive, 0, {kHall}, QStringLiteral("到达目的地")}};
    // The total distance matches the single driving step.
    route.distance = 300;
    route.duration = 60;
    return route;
}

// Builds one NMEA RMC sentence with an active fix, north latitude and east longitude in degrees
// and minutes.
QByteArray rmc(const QString &time, double lat, double lon)
{
    // Whole degrees are zero-padded to the given width and followed by minutes as 7 characters
    // with 4 decimals. For example, 30.2570 gives "30" plus 0.2570*60 = "15.4200", and 120.1481
    // gives "120" plus "08.8860".
    auto degrees = [](double value, int width) {
        const int d = int(value);
        return QStringLiteral("%1%2").arg(d, width, 10, QLatin1Char('0')).arg((value - d) * 60, 7, 'f', 4, QLatin1Char('0'));
    };
    const QString body = QStringLiteral("GPRMC,%1.00,A,%2,N,%3,E,0.5,0.0,141226,,,A").arg(time, degrees(lat, 2), degrees(lon, 3));
    // The NMEA checksum XORs every character between '$' and '*'.
    quint8 sum = 0;
    for (const QChar c : body)
        sum ^= quint8(c.toLatin1());
    // The checksum is written as two hex digits, the sentence is uppercased, and it ends with CR
    // LF.
    return QStringLiteral("$%1*%2\r\n").arg(body).arg(sum, 2, 16, QLatin1Char('0')).toUpper().toLatin1();
}
} // namespace

// The route page against a driven position source, geocoder and search: what the member sees,
// what is asked of the search, what is heard and what is handed to the desktop.
class TestGPSNavi : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // These are set in init and shared by each test to push fixes and to answer the geocoder and
    // search.
    FakePositionSource *gps = nullptr;
    FakeReverseGeocoder *geocoder = nullptr;
    FakeRouteSearch *search = nullptr;
    // A guarded pointer, so it turns null if the page is deleted.
    QPointer<GPSNaviViewController> page;
    // URLs handed to the desktop, recorded by the opener handler from init.
    QList<QUrl> opened;

    // Pushes a route page for the hall without animation. x is the longitude and y the latitude,
    // as strings the page parses itself.
    GPSNaviViewController *openPage(const QString &x, const QString &y, const QString &address = QStringLiteral("北山街88号"))
    {
        page = new GPSNaviViewController;
        page->setMallName(QStringLiteral("西湖牌友会馆"));
        page->setMallAddress(address);
        page->setMallXpoint(x);
        page->setMallYpoint(y);
        env->navigation()->pushViewController(page, false);
        return page;
    }
    // Tags inside the page view: 100 is the name label, 101 the address label, 102 the route
    // button and 103 the device-maps button.
    QWidget *tagged(int tag) const { return ViewTag::viewWithTag(page->view(), tag); }
    QString addressLine() const { return qobject_cast<QLabel *>(tagged(101))->text(); }
    QPushButton *routeButton() const { return qobject_cast<QPushButton *>(tagged(102)); }
    // Fix, route button, route answered: the navigation screen up.
    void navigate()
    {
        // The fix comes first, because the route button stays disabled until there is one.
        gps->pushFix(kMemberPlace);
        UiProbe::tap(routeButton());
        // A single straight route is enough to present the navigation screen.
        QVERIFY(search->answerRoute({straightRoute()}));
        QVERIFY(env->navigation()->presentedViewController());
    }

private Q_SLOTS:
    // Creates a fresh environment and fakes before every test.
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        gps = FakePositionSource::install();
        geocoder = new FakeReverseGeocoder;
        // The geocoder and search are set on the shared map services, so the page reaches these
        // fakes.
        MapServices::shared()->setReverseGeocoder(geocoder);
        search = new FakeRouteSearch;
        MapServices::shared()->setRouteSearch(search);
        opened.clear();
        // The handler reports every URL as handled, so the page needs no fallback.
        UrlOpener::shared()->setHandler([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
    }
    void cleanup() { env.reset(); }

    void destination_data()
    {
        QTest::addColumn<QString>("ypoint");
        // The column name keeps the spelling used by the hall's data.
        QTest::addColumn<QString>("xpiont");
        QTest::addColumn<bool>("known");
        QTest::newRow("the hall") << "30.25961" << "120.14812" << true;
        // Surrounding spaces are trimmed before parsing.
        QTest::newRow("spaces round") << " 30.25961 " << "120.14812" << true;
        QTest::newRow("empty") << "" << "120.14812" << false;
        QTest::newRow("text") << "30.25961" << "abc" << false;
        // Coordinates outside the valid range (longitude ±180, latitude ±90) are rejected, as are
        // empty strings, text and NaN.
        QTest::newRow("longitude 200") << "30.25961" << "200" << false;
        QTest::newRow("latitude 95") << "95" << "120.14812" << false;
        QTest::newRow("not a number") << "nan" << "120.14812" << false;
    }
    void destination()
    {
        QFETCH(QString, ypoint);
        QFETCH(QString, xpiont);
        QFETCH(bool, known);
        // Takes the latitude first, then the longitude.
        const auto end = GPSNaviViewController::destination(ypoint, xpiont);
        QCOMPARE(end.has_value(), known);
        if (known) {
            // Read as doubles: the very numbers the hall record carries.
            QCOMPARE(end->latitude(), 30.25961);
            QCOMPARE(end->longitude(), 120.14812);
        }
    }

    void theHallOnTheMapWithItsGeocodedAddress()
    {
        // With an empty address the label waits for the geocoder.
        openPage(QStringLiteral("120.14812"), QStringLiteral("30.25961"), QString());
        MapView *map = page->mapView();
        QCOMPARE(map->annotationIds().size(), 1);
        const MapAnnotation *pin = map->annotation(map->annotationIds().first());
        QCOMPARE(pin->coordinate, kHall);
        QCOMPARE(pin->title, QStringLiteral("西湖牌友会馆"));
        QCOMPARE(map->centerCoordinate(), kHall);
        // The map starts centred on the hall at zoom 13.
        QCOMPARE(map->zoomLevel(), 13.0);
        // Opened from an invitation: no address until the geocoder names the place.
        QCOMPARE(addressLine(), QString());
        // A single geocode is requested, for the hall.
        QCOMPARE(geocoder->requests(), QList<QGeoCoordinate>{kHall});
        geocoder->answer({Placemark{QStringLiteral("北山街"), QStringLiteral("杭州市"), {}}});
        // The address label shows the first field of the first placemark.
        QCOMPARE(addressLine(), QStringLiteral("北山街"));
        // No fix has been pushed yet, so routing is not possible.
        QVERIFY(!routeButton()->isEnabled());
        QCOMPARE(qobject_cast<QLabel *>(tagged(100))->text(), QStringLiteral("西湖牌友会馆"));
        // The right button brings the hall back to the middle, its own pin chosen; no more pins.
        const int hallPin = map->annotationIds().first();
        map->setCenterCoordinate(kMemberPlace);
        map->selectAnnotation(-1);
        // Called twice, it must still leave exactly one pin.
        page->destaintionCenter();
        page->destaintionCenter();
        QCOMPARE(map->annotationIds(), QList<int>{hallPin});
        QCOMPARE(map->centerCoordinate(), kHall);
        QCOMPARE(map->selectedAnnotation(), hallPin);
    }

    void aMissingDestinationGivesNoPinRouteOrHandOff()
    {
        // x cannot be parsed, so there is no destination.
        openPage(QStringLiteral("abc"), QStringLiteral("30.25961"));
        QVERIFY(page->mapView()->annotationIds().isEmpty());
        QVERIFY(geocoder->requests().isEmpty());
        gps->pushFix(kMemberPlace);
        // The button is enabled by the fix alone, but pressing it sends no search.
        QVERIFY(routeButton()->isEnabled());
        // With no hall to show, the map follows the member.
        QCOMPARE(page->mapView()->centerCoordinate(), kMemberPlace);
        UiProbe::tap(routeButton());
        UiProbe::tap(qobject_cast<QPushButton *>(tagged(103)));
        QVERIFY(search->requests().isEmpty());
        QVERIFY(opened.isEmpty());
    }

    void routeNeedsAFixAndFollowsTheTravelMode()
    {
        // The route button is checked before and after the first fix.
        openPage(QStringLiteral("120.14812"), QStringLiteral("30.25961"));
        QVERIFY(!routeButton()->isEnabled());
        gps->pushFix(kMemberPlace);
        QVERIFY(routeButton()->isEnabled());
        // The start point is the latest fix.
        QCOMPARE(page->startPoint(), kMemberPlace);

        // The travel-mode control sits in the navigation item's title view.
        auto *modes = qobject_cast<SegmentedControl *>(page->navigationItem()->titleView());
        QVERIFY(modes);
        // Segment 1 asks for a walking route and segment 0 for a driving route with strategy 0.
        // The requests are kept in the order they were sent.
        UiProbe::tap(modes->segment(1));
        QCOMPARE(page->segmentedType(), 1);
        UiProbe::tap(routeButton());
        UiProbe::tap(modes->segment(0));
        UiProbe::tap(routeButton());
        QCOMPARE(search->requests().size(), 2);
        QCOMPARE(search->requests().at(0).mode, RouteSearch::Mode::Walking);
        QCOMPARE(search->requests().at(1).mode, RouteSearch::Mode::Driving);
        QCOMPARE(search->requests().at(1).strategy, 0);
        QCOMPARE(search->requests().at(1).from, kMemberPlace);
        QCOMPARE(search->requests().at(1).to, kHall);
        // A failed search shows nothing and the member may press again.
        search->answerRoute({}, QStringLiteral("未找到路线"));
        QVERIFY(!env->navigation()->presentedViewController());
        QVERIFY(UiProbe::noticeText().isEmpty());
    }

    // On the route: the navigation screen, real navigation on the member's fixes, prompts in
    // order and arrival; the tone is played, never spoken.
    void navigationSpeaksPromptsInOrderAndArrives()
    {
        // Navigation follows the member's real fixes, not a simulation.
        openPage(QStringLiteral("120.14812"), QStringLiteral("30.25961"));
        navigate();
        QVERIFY(qobject_cast<NaviViewController *>(env->navigation()->presentedViewController()));
        QCOMPARE(page->naviManager()->mode(), NaviManager::Mode::Real);
        SpeechSynthesizer *voice = SpeechSynthesizer::shared();
        // The voice is still busy with the first prompt while the next fixes come: nothing waits.
        for (double metres : {100.0, 200.0, 260.0, 295.0})
            gps->pushFix(kMemberPlace.atDistanceAndAzimuth(metres, 0));
        // The fixes at 100, 200, 260 and 295 m north are pushed back to back. At 260 m, 300 - 260
        // = 40 m remain, which gives the 40 m prompt; 295 m leaves 5 m and counts as arrival.
        // Between them, exactly three prompts are spoken, in order.
        QCOMPARE(voice->spokenTexts(), (QStringList{QStringLiteral("从起点出发，沿保俶路行驶300米"), QStringLiteral("前方40米到达目的地"),
                                                    QStringLiteral("到达目的地，本次导航结束")}));
        // The tone is played once as system sound 1009 and never reaches the speech queue.
        QCOMPARE(SystemSound::shared()->systemSoundIds(), QList<int>{1009});
        QVERIFY(!voice->spokenTexts().contains(QStringLiteral("叮")));
        // After arrival the navigation manager is back to no mode.
        QCOMPARE(page->naviManager()->mode(), NaviManager::Mode::None);
    }

    void twoPromptsAreBothSpoken()
    {
        openPage(QStringLiteral("120.14812"), QStringLiteral("30.25961"));
        // Prompts are emitted directly on the manager, without a route.
        Q_EMIT page->naviManager()->prompt(QStringLiteral("前方路口左转"), 1);
        Q_EMIT page->naviManager()->prompt(QStringLiteral("前方路口右转"), 2);
        // A prompt of type 8 is played as the system sound rather than spoken.
        Q_EMIT page->naviManager()->prompt(QStringLiteral("叮"), 8);
        QCOMPARE(SpeechSynthesizer::shared()->spokenTexts(), (QStringList{QStringLiteral("前方路口左转"), QStringLiteral("前方路口右转")}));
        QCOMPARE(SystemSound::shared()->systemSoundIds(), QList<int>{1009});
    }

    void navigationScreenButtons()
    {
        openPage(QStringLiteral("120.14812"), QStringLiteral("30.25961"));
        navigate();
        auto *screen = qobject_cast<NaviViewController *>(env->navigation()->presentedViewController());
        // The more button toggles the show mode between 0 and 1.
        QCOMPARE(screen->viewShowMode(), 0);
        auto *more = screen->view()->findChild<QPushButton *>(QStringLiteral("naviMore"));
        UiProbe::tap(more);
        QCOMPARE(screen->viewShowMode(), 1);
        UiProbe::tap(more);
        QCOMPARE(screen->viewShowMode(), 0);
        // The turn indicator says the guidance again.
        const qsizetype before = SpeechSynthesizer::shared()->spokenTexts().size();
        UiProbe::tap(screen->view()->findChild<QPushButton *>(QStringLiteral("turnIndicator")));
        // Tapping the turn indicator queues exactly one new utterance.
        QCOMPARE(SpeechSynthesizer::shared()->spokenTexts().size(), before + 1);
        QVERIFY(SpeechSynthesizer::shared()->spokenTexts().last().startsWith(QStringLiteral("沿保俶路继续前进")));
        // Close: the voice stops, navigation stops, the screen goes; the page stays.
        UiProbe::tap(screen->view()->findChild<QPushButton *>(QStringLiteral("naviClose")));
        // Speech is stopped exactly once.
        QCOMPARE(SpeechSynthesizer::shared()->stopCount(), 1);
        QCOMPARE(page->naviManager()->mode(), NaviManager::Mode::None);
        QVERIFY(!env->navigation()->presentedViewController());
        QCOMPARE(env->navigation()->topViewController(), page.data());
        // Closing navigation does not stop location updates.
        QCOMPARE(gps->updatingCount(), 1);  // the map still follows the member
    }

    void deviceMapsGetTheTrip()
    {
        openPage(QStringLiteral("120.14812"), QStringLiteral("30.25961"));
        // The device-maps button needs no fix, only the hall.
        UiProbe::tap(qobject_cast<QPushButton *>(tagged(103)));
        QCOMPARE(opened.size(), 1);
        // The geo link puts latitude before longitude and passes the hall name percent-encoded as
        // the query.
        QCOMPARE(opened.first().toEncoded(),
                 QByteArray("geo:30.25961,120.14812?q=%E8%A5%BF%E6%B9%96%E7%89%8C%E5%8F%8B%E4%BC%9A%E9%A6%86"));
    }

    void deviceMapsWithoutAHandlerShowWhereTheHallIs_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        QTest::newRow("with its address") << QStringLiteral("北山街 8 号") << QStringLiteral("地址：北山街 8 号\n坐标：30.25961, 120.14812");
        QTest::newRow("from an invitation, no address") << QString() << QStringLiteral("坐标：30.25961, 120.14812");
    }

    // No desktop handler takes the "geo:" link: the member reads the address and coordinates.
    void deviceMapsWithoutAHandlerShowWhereTheHallIs()
    {
        QFETCH(QString, address);
        QFETCH(QString, message);
        // This handler declines the link, so the page falls back to an alert.
        UrlOpener::shared()->setHandler([this](const QUrl &url) {
            opened.append(url);
            return false;
        });
        // The address column decides whether the message starts with an address line.
        openPage(QStringLiteral("120.14812"), QStringLiteral("30.25961"), address);
        UiProbe::tap(qobject_cast<QPushButton *>(tagged(103)));
        QCOMPARE(opened.size(), 1);
        AlertView *alert = UiProbe::alert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("西湖牌友会馆"));
        QCOMPARE(alert->message(), message);
        // The window is compared against a stored screen named after the row's data tag.
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("route-no-maps-app-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    }

    void updatesAndNavigationEndWithThePage()
    {
        openPage(QStringLiteral("120.14812"), QStringLiteral("30.25961"));
        navigate();
        // After the navigation screen goes, location updates keep running.
        page->naviManager()->dismissNaviViewController(false);
        QVERIFY(gps->updatingCount() >= 1);
        // Leaving the page stops every location update.
        page->backPage();
        QCOMPARE(gps->updatingCount(), 0);
    }

    void anNmeaLogReachesThePage()
    {
        // With the source factory emptied, the page's position must come from the log named in
        // build settings.
        LocationServices::shared()->setSourceFactory({});
        QTemporaryFile log;
        QVERIFY(log.open());
        // Two fixes one second apart, 0.0005° of latitude or about 56 m from each other.
        log.write(rmc(QStringLiteral("080000"), 30.2570, 120.1481));
        log.write(rmc(QStringLiteral("080001"), 30.2575, 120.1481));
        log.close();
        BuildSettings::setValue(QStringLiteral("LocationNmeaFile"), log.fileName());
        openPage(QStringLiteral("120.14812"), QStringLiteral("30.25961"));
        // Reading the file is asynchronous, so the test waits up to 5 s for a fix to enable
        // routing.
        QTRY_VERIFY_WITH_TIMEOUT(routeButton()->isEnabled(), 5000);
        // Either logged fix lies within 100 m of the first one, so the check passes whichever was
        // read last.
        QVERIFY(page->startPoint().distanceTo(QGeoCoordinate(30.2570, 120.1481)) < 100);
    }
};

// Builds a test executable that runs every private slot, each test wrapped by init and cleanup.
QTEST_MAIN(TestGPSNavi)
#include "tst_gpsnavi.moc"
