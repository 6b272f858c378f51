/*
 * Drives LocationViewController with a FakePositionSource and a FakeReverseGeocoder that init
 * installs fresh for each test. Every fix, geocoder answer and failure is pushed by hand, so the
 * tests decide exactly when the screen learns a position and an address. The Chat stub serves as
 * the screen's LocationViewDelegate and records each location it is handed. Send-mode tests open
 * the screen with openToSend and feed it through locate, while show-mode tests construct it with a
 * coordinate. cleanup drops the environment first, then the chat.
 */
#include "chat/LocationViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/kits/FakePositionSource.h"
#include "platform/kits/LocationServices.h"
#include "platform/maps/FakeReverseGeocoder.h"
#include "platform/maps/LocalReverseGeocoder.h"
#include "platform/maps/MapServices.h"
#include "platform/maps/MapView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QTest>

namespace {
// Reference coordinate for the tests; other fixes are derived from it with atDistanceAndAzimuth.
const QGeoCoordinate kHall(31.8316, 117.31786);

// The chat screen's part: it sends what it is handed.
class Chat : public QObject, public LocationViewDelegate {
public:
    // One record per sendLocationLatitude call, holding the arguments as passed.
    struct Sent {
        double latitude;
        double longitude;
        QString address;
    };
    // Kept in call order. Tests compare its size to 1, so a second send for one tap shows as a
    // failure.
    QList<Sent> sent;
    void sendLocationLatitude(double latitude, double longitude, const QString &address) override
    {
        sent.append({latitude, longitude, address});
    }
};
} // namespace

// The location screen against a driven position source and geocoder: when "send" can be
// pressed, what it hands to the chat, the single pin, show mode and services switched off.
class TestLocationView : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Created in init and reset in cleanup. backOrAGoneChatSendsNothing also resets it mid-test to
    // leave the screen without its delegate.
    std::unique_ptr<Chat> chat;
    // Returned by FakePositionSource::install in init and in tour; it is not deleted here.
    FakePositionSource *gps = nullptr;
    // Handed to MapServices in init and tour. The tests reply to the screen's lookups through it
    // with answer and fail, and read them with requests.
    FakeReverseGeocoder *geocoder = nullptr;
    // A QPointer, so it reads as null once the screen object is deleted, which
    // oneMovingPinAndTheExactValuesSent allows for after sending.
    QPointer<LocationViewController> screen;

    // The default constructor gives send mode. The delegate is set before the push, and pushing
    // without animation puts the screen on top at once, as the checks that follow need.
    LocationViewController *openToSend()
    {
        screen = new LocationViewController;
        screen->setDelegate(chat.get());
        env->navigation()->pushViewController(screen, false);
        return screen;
    }
    // True while the screen's view shows any waiting hint, such as the locating text checked in
    // sendWaitsForTheFirstAddress.
    bool waiting() const { return !UiProbe::waitingHints(screen->view()).isEmpty(); }
    // Send and back are expected to take the screen off the top of the stack. Comparing with
    // data() also gives false for a deleted screen.
    bool onTop() const { return env->navigation()->topViewController() == screen.data(); }
    // A fix and its address.
    void locate(const QGeoCoordinate &at, const QString &name)
    {
        // The fix goes in first, so there is a lookup for the answer to reply to. The answer
        // carries one placemark with the given name and a fixed city, and its bool result is
        // verified.
        gps->pushFix(at);
        QVERIFY(geocoder->answer({Placemark{name, QStringLiteral("合肥市"), {}}}));
    }

private Q_SLOTS:
    // Runs once before any test; the titles, hints and alert texts below are compared as localised
    // strings.
    void initTestCase() { Localization::install(); }
    // Every test gets its own environment, chat and fakes, so fixes and pending lookups do not
    // carry from one test to the next.
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        chat = std::make_unique<Chat>();
        gps = FakePositionSource::install();
        geocoder = new FakeReverseGeocoder;
        // Registers the fake with the shared MapServices, so the screen's lookups reach it.
        MapServices::shared()->setReverseGeocoder(geocoder);
    }
    void cleanup()
    {
        env.reset();
        chat.reset();
    }

    void sendWaitsForTheFirstAddress()
    {
        openToSend();
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("位置信息"));
        // Nothing has been located yet, so send starts disabled with exactly one waiting hint.
        QVERIFY(!screen->sendButton()->isEnabled());
        QCOMPARE(UiProbe::waitingHints(screen->view()), QStringList{QStringLiteral("正在定位...")});

        // The geocoder's answer is awaited: the fix alone enables nothing.
        gps->pushFix(kHall.atDistanceAndAzimuth(20, 90));
        // A fix alone, with its lookup still unanswered, leaves send disabled and the hint up.
        QVERIFY(!screen->sendButton()->isEnabled());
        QVERIFY(waiting());
        // A failed lookup still enables send; the screen then falls back to the coordinates, as
        // addressWithoutAPlace checks.
        QVERIFY(geocoder->fail());
        QVERIFY(screen->sendButton()->isEnabled());

        locate(kHall, QStringLiteral("庐州牌友会所"));
        // A named place keeps send enabled and takes the indicator down.
        QVERIFY(screen->sendButton()->isEnabled());
        QVERIFY(!waiting());
        QCOMPARE(screen->addressString(), QStringLiteral("庐州牌友会所"));
        // The map centres on the fix that was named, not on the earlier one 20 m east (azimuth
        // 90).
        QCOMPARE(screen->mapView()->centerCoordinate(), kHall);
        // The region of 0.01 degree fits inside the view.
        const QGeoRectangle shown = screen->mapView()->visibleRegion();
        // Each side must be at least the 0.01 degree region, with slack for rounding down to
        // 0.0099, and under 0.05; the failure message prints the actual sizes.
        QVERIFY2(shown.height() >= 0.0099 && shown.width() >= 0.0099 && shown.height() < 0.05 && shown.width() < 0.05,
                 qPrintable(QStringLiteral("%1 x %2").arg(shown.height()).arg(shown.width())));
    }

    void addressWithoutAPlace_data()
    {
        QTest::addColumn<bool>("fails"); // the geocoder errs rather than knowing nothing
        // An answer with no placemark at all.
        QTest::newRow("no placemark") << false;
        QTest::newRow("geocoding fails") << true;
    }

    // Where no place is known the coordinates are the address: the indicator goes, "send"
    // sends them; a place named later replaces them, and a named place is not given up for them.
    void addressWithoutAPlace()
    {
        QFETCH(bool, fails);
        openToSend();
        const QGeoCoordinate far(45.75, 126.65);
        gps->pushFix(far);
        // Both paths must end the same way: no indicator, send enabled, and the coordinates as the
        // address.
        QVERIFY(fails ? geocoder->fail() : geocoder->answer({}));
        QVERIFY(!waiting());
        QVERIFY(screen->sendButton()->isEnabled());
        // The expected address is the fix formatted in degrees with hemisphere letters.
        const QString coordinates = far.toString(QGeoCoordinate::DegreesWithHemisphere);
        QCOMPARE(screen->addressString(), coordinates);
        QCOMPARE(screen->mapView()->centerCoordinate(), far);

        // A named place replaces the coordinates.
        locate(kHall, QStringLiteral("庐州牌友会所"));
        QCOMPARE(screen->addressString(), QStringLiteral("庐州牌友会所"));
        // A later fix with no place does not replace it; the address and the map centre both stay
        // on the named place.
        gps->pushFix(far);
        QVERIFY(fails ? geocoder->fail() : geocoder->answer({}));
        QCOMPARE(screen->addressString(), QStringLiteral("庐州牌友会所"));
        QCOMPARE(screen->mapView()->centerCoordinate(), kHall);
    }

    // With the app's own geocoder, a fix outside the bundled sample area is sent with an address
    // that names its coordinates.
    void fixOutsideTheSampleAreaIsSent()
    {
        // The app's own geocoder replaces the fake here, so locate and answer are not used in this
        // test.
        MapServices::shared()->setReverseGeocoder(new LocalReverseGeocoder);
        openToSend();
        const QGeoCoordinate harbin(45.75, 126.65);
        // Precondition: the sample data has no place at this fix, so the test goes through the
        // no-place path.
        QVERIFY(LocalReverseGeocoder::placemarksAt(harbin).isEmpty());
        gps->pushFix(harbin);
        // QTRY_VERIFY polls, because this geocoder's answer is not pushed by the test.
        QTRY_VERIFY(screen->sendButton()->isEnabled());
        QVERIFY(!waiting());
        UiProbe::tapBarItem(screen->sendButton());
        QCOMPARE(chat->sent.size(), 1);
        // The exact values given to the fix are sent, compared as doubles.
        QCOMPARE(chat->sent.first().latitude, 45.75);
        QCOMPARE(chat->sent.first().longitude, 126.65);
        const QString address = chat->sent.first().address;
        // The address must contain both numbers and the N and E hemisphere letters of this
        // positive latitude and longitude.
        QVERIFY2(address.contains(QStringLiteral("45.75")) && address.contains(QStringLiteral("126.65"))
                     && address.contains(QLatin1Char('N')) && address.contains(QLatin1Char('E')),
                 qPrintable(address));
    }

    void oneMovingPinAndTheExactValuesSent()
    {
        openToSend();
        QGeoCoordinate at = kHall;
        // Six steps of 30 m to the north-east (azimuth 45), each with a fix and an answer, so at
        // ends 180 m from kHall.
        for (int i = 0; i < 6; ++i) {
            at = at.atDistanceAndAzimuth(30, 45);
            locate(at, QStringLiteral("和平路"));
        }
        // After six fixes there is only one pin, and it stands at the last fix.
        QCOMPARE(screen->mapView()->annotationIds().size(), 1);
        QCOMPARE(screen->mapView()->annotation(screen->mapView()->annotationIds().first())->coordinate, at);

        UiProbe::tapBarItem(screen->sendButton());
        QCOMPARE(chat->sent.size(), 1);
        // The sent values equal the last fix exactly, not rounded.
        QCOMPARE(chat->sent.first().latitude, at.latitude());
        QCOMPARE(chat->sent.first().longitude, at.longitude());
        QCOMPARE(chat->sent.first().address, QStringLiteral("和平路"));
        // Sending closes the screen.
        QVERIFY(!onTop());
        // The screen may have been deleted by then; if it still exists, its map must have stopped
        // updating the location.
        QVERIFY(!screen || !screen->mapView() || !screen->mapView()->isUpdatingLocation());
    }

    void backOrAGoneChatSendsNothing()
    {
        openToSend();
        locate(kHall, QStringLiteral("庐州牌友会所"));
        // Back closes the screen without calling the delegate.
        UiProbe::tapBarItem(screen->navigationItem()->leftBarButtonItem());
        QVERIFY(!onTop());
        QVERIFY(chat->sent.isEmpty());

        openToSend();
        locate(kHall, QStringLiteral("庐州牌友会所"));
        // The chat is gone before send is tapped; the tap must still close the screen.
        chat.reset();
        UiProbe::tapBarItem(screen->sendButton());
        QVERIFY(!onTop());
    }

    void showMode_data()
    {
        QTest::addColumn<QGeoCoordinate>("received");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a hall") << kHall << true;
        // Latitude 95 lies outside −90..90 and NaN is no number, so neither coordinate gets a pin.
        QTest::newRow("latitude 95") << QGeoCoordinate(95, 117.3) << false;
        QTest::newRow("not a number") << QGeoCoordinate(qQNaN(), 117.3) << false;
    }
    void showMode()
    {
        QFETCH(QGeoCoordinate, received);
        QFETCH(bool, shown);
        // Constructing with a coordinate gives show mode.
        screen = new LocationViewController(received);
        env->navigation()->pushViewController(screen, false);
        QVERIFY(!screen->isSendLocation());
        // Show mode has no send button at all, not merely a disabled one, and no right bar item.
        QVERIFY(!screen->sendButton());
        QVERIFY(!screen->navigationItem()->rightBarButtonItem());
        QVERIFY(!waiting());
        // Show mode neither tracks the device nor asks the geocoder, so no fix or lookup is
        // needed.
        QVERIFY(!screen->mapView()->isUpdatingLocation());
        // A pin, with the map centred on it, appears only for a valid coordinate.
        QCOMPARE(screen->mapView()->annotationIds().size(), shown ? 1 : 0);
        if (shown)
            QCOMPARE(screen->mapView()->centerCoordinate(), received);
        QVERIFY(geocoder->requests().isEmpty());
    }

    void servicesOffExplainAndTakeTheIndicatorDown()
    {
        // Services are switched off before the screen opens; an alert explains this and the
        // indicator is taken down.
        LocationServices::shared()->setServicesEnabled(false);
        openToSend();
        // Polled because the alert may arrive after the push.
        QTRY_VERIFY(UiProbe::alert());
        QVERIFY(!waiting());
        QVERIFY(UiProbe::alert()->message().contains(QStringLiteral("定位")));
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("确定")));
        // Dismissing the alert leaves send disabled, because no position was ever found.
        QVERIFY(!screen->sendButton()->isEnabled());

        // Another failure is not explained.
        LocationServices::shared()->setServicesEnabled(true);
        // A second screen, opened with services back on.
        openToSend();
        // A timeout failure also takes the indicator down but brings no alert.
        gps->pushFailure(QGeoPositionInfoSource::UpdateTimeoutError);
        QVERIFY(!waiting());
        QVERIFY(!UiProbe::alert());
    }

    // Both modes rendered to PNG under the test output.
    void tour_data()
    {
        QTest::addColumn<bool>("sending");
        QTest::newRow("send") << true;
        QTest::newRow("show") << false;
    }
    void tour()
    {
        QFETCH(bool, sending);
        // The environment is rebuilt at the window's default size for the picture. The position
        // source and geocoder are installed again with it, as in init.
        env.reset();
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        gps = FakePositionSource::install();
        geocoder = new FakeReverseGeocoder;
        MapServices::shared()->setReverseGeocoder(geocoder);
        // Send or show mode by data row; show mode is given kHall.
        screen = sending ? new LocationViewController : new LocationViewController(kHall);
        // Unlike in openToSend, the navigation here is given a title.
        env->navigation(QStringLiteral("聊天"))->pushViewController(screen, false);
        // Only send mode needs a fix and an address before the picture.
        if (sending)
            locate(kHall, QStringLiteral("庐州牌友会所"));
        // The window is checked as an image whose name ends in the data tag, e.g.
        // "tour-location-send".
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("tour-location-") + QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("位置信息"));
    }
};

// A full application main, since the screens are shown in a window.
QTEST_MAIN(TestLocationView)
#include "tst_locationview.moc"
