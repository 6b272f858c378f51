/*
 * Tests the hall list (Home_PGListController) and nearby card friends (NearCardController). Both
 * pages wait for a position, then load a server page whose query item "v" carries JSON parameters
 * with the position formatted to eight decimals. init installs a fake position source, so tests
 * push fixes and failures by hand and read how many sources are running; nmeaReplay instead clears
 * the source factory and replays a generated NMEA log. parameters() decodes what each load sent.
 * handleBridgeMessage, or a click on a real page, drives what the page sends back: closing,
 * handing a hall to a delegate, or opening a hall's detail.
 */
#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/NoticeHUD.h"
#include "home/FirstPosition.h"
#include "home/Home_PGDetailController.h"
#include "home/Home_PGListController.h"
#include "home/NearCardController.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/kits/FakePositionSource.h"
#include "platform/kits/LocationServices.h"
#include "platform/kits/LocationSource.h"
#include "platform/kits/UrlOpener.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"
#include "tests/home/WebPageProbe.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"

#include <QDesktopServices>
#include <QFile>
#include <QPushButton>
#include <QTemporaryFile>
#include <QUrlQuery>

namespace {
// Pushed as the fix in most tests. It shows up in the parameters as xpoint "31.86000000" and
// ypoint "117.28000000", latitude first.
const QGeoCoordinate kHefei(31.86, 117.28);

// The bridge form a page sends: "json:" followed by the percent-encoded UTF-8 JSON.
QString jsonMessage(const QByteArray &json)
{
    return QStringLiteral("json:") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(json)));
}

// The parameters a page was loaded with; empty before any load.
QVariantMap parameters(const ServerPageController *page)
{
    // Parses the loaded URL strictly, takes the fully decoded "v" query item and reads it as a
    // JSON object.
    const QUrlQuery query(QUrl(page->webViewURL(), QUrl::StrictMode));
    return AppConfig::dictionaryWithJsonString(query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded)).toMap();
}

bool waiting(ViewController *screen)
{
    return !UiProbe::waitingHints(screen->view()).isEmpty();
}

// One NMEA RMC sentence (north, east) with its checksum.
QByteArray rmcSentence(const QString &time, double lat, double lon)
{
    // Turns decimal degrees into the NMEA form: whole degrees padded to the given width, then
    // minutes with four decimals. For example, 31.86 gives 31 and 0.86 * 60 = 51.6, so
    // "3151.6000"; 117.28 with width 3 gives "11716.8000".
    const auto degrees = [](double value, int width) {
        const int whole = int(value);
        return QStringLiteral("%1%2").arg(whole, width, 10, QLatin1Char('0')).arg((value - whole) * 60, 7, 'f', 4, QLatin1Char('0'));
    };
    const QString body = QStringLiteral("GPRMC,%1.00,A,%2,N,%3,E,0.0,0.0,141226,,,A").arg(time, degrees(lat, 2), degrees(lon, 3));
    // The checksum is the XOR of every character between "$" and "*", written as two hex digits.
    // The whole sentence is then uppercased, which changes only those digits.
    quint8 sum = 0;
    for (const QChar c : body)
        sum ^= quint8(c.toLatin1());
    return QStringLiteral("$%1*%2\r\n").arg(body).arg(sum, 2, 16, QLatin1Char('0')).toUpper().toLatin1();
}

// The invitation form's side of the picker.
class HallReceiver : public QObject, public Home_PGListControllerDelegate {
public:
    // Halls handed back through the delegate, in order.
    QList<QVariantMap> halls;
    void callBackPGDic(const QVariantMap &hall) override { halls.append(hall); }
};

// Every URL the desktop would be asked to open.
class DesktopHandler : public QObject {
    Q_OBJECT
public:
    // Filled only through the open slot, which the mailto handler calls by name; an empty list at
    // the end means the desktop was never asked.
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};
} // namespace

// The two pages that send the member's position: the hall list (in list and picker mode) and
// nearby card friends. Positions come from the fake source, once through a real NMEA replay.
class TestPositionPages : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // The stack's root is titled "首页", so a stack of size one means every pushed screen has gone.
    NavigationController *navigation = nullptr;
    FakePositionSource *gps = nullptr;

    // selectPG 1 opens the list as the invitation form's picker. The delegate is set only when a
    // receiver is given, so a null receiver leaves it unset.
    Home_PGListController *openHalls(int selectPG = 0, HallReceiver *receiver = nullptr)
    {
        auto *list = new Home_PGListController;
        list->setSelectPG(selectPG);
        if (receiver)
            list->setPgListDelegate(receiver);
        navigation->pushViewController(list, false);
        return list;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        navigation = env->navigation(QStringLiteral("首页"));
        gps = FakePositionSource::install();
    }

    void cleanup()
    {
        env.reset();
    }

    void hallParameters_data()
    {
        QTest::addColumn<int>("selectPG");
        QTest::addColumn<QString>("city");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QVariantMap>("expected");
        // Every row uses the same fix. The tab sets flag, a saved city adds areName, and picker
        // mode adds inviteFlag.
        const QVariantMap position{{QStringLiteral("xpoint"), QStringLiteral("31.86000000")},
                                   {QStringLiteral("ypoint"), QStringLiteral("117.28000000")}};
        const auto with = [position](std::initializer_list<std::pair<QString, QVariant>> more) {
            QVariantMap map = position;
            for (const auto &[key, value] : more)
                map.insert(key, value);
            return map;
        };
        // The tabs map 0 to flag "0", 1 to "2" and 2 to "3".
        QTest::newRow("推荐, no city") << 0 << QString() << 0 << with({{QStringLiteral("flag"), QStringLiteral("0")}});
        QTest::newRow("距离") << 0 << QString() << 1 << with({{QStringLiteral("flag"), QStringLiteral("2")}});
        QTest::newRow("好评") << 0 << QString() << 2 << with({{QStringLiteral("flag"), QStringLiteral("3")}});
        QTest::newRow("a city") << 0 << QStringLiteral("合肥") << 0
                                << with({{QStringLiteral("flag"), QStringLiteral("0")}, {QStringLiteral("areName"), QStringLiteral("合肥")}});
        QTest::newRow("picker") << 1 << QString() << 0
                                << with({{QStringLiteral("flag"), QStringLiteral("0")}, {QStringLiteral("inviteFlag"), QStringLiteral("1")}});
    }

    void hallParameters()
    {
        QFETCH(int, selectPG);
        QFETCH(QString, city);
        QFETCH(int, tab);
        QFETCH(QVariantMap, expected);
        // The city is saved before the list opens, so the first load already carries it.
        if (!city.isEmpty())
            AppConfig::saveCurrentCity(city);
        Home_PGListController *list = openHalls(selectPG);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("订牌馆"));
        gps->pushFix(kHefei);
        // The page loads only once the fix arrives, so the URL is awaited before any tab is
        // tapped.
        QTRY_VERIFY(!list->webViewURL().isEmpty());
        if (tab > 0)
            QVERIFY(UiProbe::tap(list->segmentedControlView()->segment(tab)));
        QCOMPARE(parameters(list), expected);
    }

    void hallLocation()
    {
        Home_PGListController *list = openHalls();
        // Before any fix the waiting indicator shows, nothing has loaded and one source is
        // running.
        QVERIFY(waiting(list));
        QVERIFY(list->webViewURL().isEmpty());
        QCOMPARE(gps->updatingCount(), 1);

        // No usable coordinate: nothing happens.
        gps->pushFix(QGeoCoordinate());
        QTest::qWait(50);
        QVERIFY(list->webViewURL().isEmpty());

        gps->pushFix(kHefei);
        QTRY_VERIFY(!list->webViewURL().isEmpty());
        const QString first = list->webViewURL();
        // The first usable fix loads the page and stops the source; the coordinates are kept as
        // eight-decimal strings.
        QCOMPARE(gps->updatingCount(), 0);
        QCOMPARE(list->latitude(), QStringLiteral("31.86000000"));
        QCOMPARE(list->longitude(), QStringLiteral("117.28000000"));

        // A later fix changes nothing, and the page is not reloaded with it.
        gps->pushFix(QGeoCoordinate(30.0, 120.0));
        QTest::qWait(50);
        QCOMPARE(list->webViewURL(), first);
    }

    void hallLocationFailure()
    {
        Home_PGListController *list = openHalls();
        gps->pushFailure(QGeoPositionInfoSource::UpdateTimeoutError);
        // A failure shows the "定位失败" notice with the error image.
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("定位失败"));
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("error"));
        // The indicator is gone, the source goes on.
        QVERIFY(!waiting(list));
        QCOMPARE(gps->updatingCount(), 1);
        QVERIFY(list->webViewURL().isEmpty());

        gps->pushFix(kHefei);
        QTRY_COMPARE(parameters(list).value(QStringLiteral("xpoint")), QVariant(QStringLiteral("31.86000000")));
        // A fix after a failure still loads the page, with the waiting indicator back over it.
        QVERIFY(waiting(list));
    }

    void hallTabBeforeTheFix()
    {
        Home_PGListController *list = openHalls();
        // The indicator covers the page alone: the tabs answer while it waits.
        QVERIFY(waiting(list));
        // A tab tapped before the fix loads at once, with empty xpoint and ypoint.
        QVERIFY(UiProbe::tap(list->segmentedControlView()->segment(1)));
        QCOMPARE(parameters(list), (QVariantMap{{QStringLiteral("xpoint"), QString()},
                                                {QStringLiteral("ypoint"), QString()},
                                                {QStringLiteral("flag"), QStringLiteral("2")}}));
        gps->pushFix(kHefei);
        QTRY_COMPARE(parameters(list).value(QStringLiteral("xpoint")), QVariant(QStringLiteral("31.86000000")));
        // The order the member chose, which the strip still shows.
        QCOMPARE(parameters(list).value(QStringLiteral("flag")), QVariant(QStringLiteral("2")));
        QCOMPARE(list->segmentedControlView()->selectedSegmentIndex(), 1);
    }

    void hallMessages_data()
    {
        QTest::addColumn<int>("selectPG");
        QTest::addColumn<QString>("receiver");  // "kept", "gone" or "none"
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("outcome");   // "closed", "detail" or "stays"
        QTest::addColumn<int>("handed");
        // A choice message carries type "1". It closes the list whether or not a receiver is set,
        // and hands the hall on only in picker mode with a live receiver.
        const QString choice = jsonMessage("{\"type\":\"1\",\"id\":\"1\",\"name\":\"西湖牌友会馆\",\"address\":\"北山街88号\","
                                       "\"xpoint\":\"120.14812\",\"ypoint\":\"30.25961\"}");
        // A hall message has an id and no type. Its numeric id and tel come out as the strings "2"
        // and "13800138001" on the detail page.
        const QString hall = jsonMessage("{\"id\":2,\"name\":\"钱塘棋牌俱乐部\",\"tel\":13800138001}");
        QTest::newRow("picker: a choice") << 1 << "kept" << choice << "closed" << 1;
        QTest::newRow("picker: a choice, receiver gone") << 1 << "gone" << choice << "closed" << 0;
        QTest::newRow("list: a choice only closes") << 0 << "none" << choice << "closed" << 0;
        QTest::newRow("picker: a hall") << 1 << "kept" << hall << "detail" << 0;
        QTest::newRow("list: a hall") << 0 << "none" << hall << "detail" << 0;
        // Without an id, or with JSON cut short, the list stays on top.
        QTest::newRow("no id") << 0 << "none" << jsonMessage("{\"name\":\"无名\"}") << "stays" << 0;
        QTest::newRow("malformed") << 0 << "none" << QStringLiteral("json:%7B%22type") << "stays" << 0;
    }

    void hallMessages()
    {
        QFETCH(int, selectPG);
        QFETCH(QString, receiver);
        QFETCH(QString, link);
        QFETCH(QString, outcome);
        QFETCH(int, handed);
        auto form = std::make_unique<HallReceiver>();
        Home_PGListController *list = openHalls(selectPG, receiver == QLatin1String("none") ? nullptr : form.get());
        QVERIFY(list->pgListDelegate() == (receiver == QLatin1String("none") ? nullptr : form.get()));
        // The count is read after the message arrives. When the receiver is destroyed, this points
        // at an empty local list instead, so nothing reads the freed form.
        QList<QVariantMap> *received = &form->halls;
        QList<QVariantMap> kept;
        if (receiver == QLatin1String("gone")) {
            // The receiver dies after the list was given it and before the message arrives.
            form.reset();
            received = &kept;
        }
        list->handleBridgeMessage(link);
        if (outcome == QLatin1String("closed")) {
            QTRY_COMPARE(navigation->viewControllers().size(), 1);
        } else if (outcome == QLatin1String("detail")) {
            auto *detail = qobject_cast<Home_PGDetailController *>(navigation->topViewController());
            QVERIFY(detail);
            QCOMPARE(detail->brandId(), QStringLiteral("2"));
            QCOMPARE(detail->brandTitle(), QStringLiteral("钱塘棋牌俱乐部"));
            QCOMPARE(detail->brandPhone(), QStringLiteral("13800138001"));
        } else {
            QCOMPARE(navigation->topViewController(), list);
        }
        QCOMPARE(received->size(), handed);
        if (handed)
            QCOMPARE(received->first().value(QStringLiteral("address")), QVariant(QStringLiteral("北山街88号")));
    }

    // A screen closed before its fix leaves no source running.
    void closingStopsTheSource()
    {
        openHalls();
        navigation->pushViewController(new NearCardController, false);
        // Each of the two screens starts its own source while it waits; popping both stops both.
        QCOMPARE(gps->updatingCount(), 2);
        navigation->popViewControllerAnimated(false);
        navigation->popViewControllerAnimated(false);
        QCOMPARE(gps->updatingCount(), 0);
    }

    // Closed before the page answered: a late choice closes no other screen.
    void aLateChoicePopsNothingElse()
    {
        Home_PGListController *list = openHalls();
        // The list is popped first, so only the root remains, and the late type "1" message must
        // not pop the root.
        navigation->popViewControllerAnimated(false);
        list->handleBridgeMessage(jsonMessage("{\"type\":\"1\"}"));
        QCOMPARE(navigation->viewControllers().size(), 1);
    }

    // The replay the "LocationNmeaFile" setting names, through Qt Positioning.
    void nmeaReplay()
    {
        // The fake source is not used here. Clearing the factory leaves location to the
        // LocationNmeaFile setting, which names the temporary log.
        gps = nullptr;
        LocationServices::shared()->setSourceFactory({});
        QTemporaryFile log;
        QVERIFY(log.open());
        // Two fixes one second apart, the second a ten-thousandth of a degree further on; the
        // checks below expect the first fix's values.
        log.write(rmcSentence(QStringLiteral("080000"), 31.86, 117.28));
        log.write(rmcSentence(QStringLiteral("080001"), 31.8601, 117.2801));
        log.close();
        BuildSettings::setValue(QStringLiteral("LocationNmeaFile"), log.fileName());
        Home_PGListController *list = openHalls();
        QTRY_VERIFY_WITH_TIMEOUT(!list->webViewURL().isEmpty(), 10000);
        // "3151.6000" reads back as 31 + 51.6 / 60 = 31.86, formatted to eight decimals.
        QCOMPARE(parameters(list).value(QStringLiteral("xpoint")), QVariant(QStringLiteral("31.86000000")));
        QCOMPARE(parameters(list).value(QStringLiteral("ypoint")), QVariant(QStringLiteral("117.28000000")));
    }

    // On a real engine: the sample list page's hall link opens the hall.
    void hallLinkOnTheEngine()
    {
        env->server().reply(QStringLiteral("shop/brand/index.html"), TestPaths::sampleFile(QStringLiteral("shop/brand/index.html")), 200, 0,
                            "text/html; charset=utf-8");
        Home_PGListController *list = openHalls();
        gps->pushFix(kHefei);
        QTRY_VERIFY_WITH_TIMEOUT(WebPageProbe::title(list) == QStringLiteral("牌馆列表") && !waiting(list), WebPageProbe::kLoadMs);
        ServerPageController *page = list;
        const QUrl link(WebPageProbe::evaluate(page, QStringLiteral("document.getElementById('hall-1').href")).toString());
        // Stopped means the engine did not follow the link; the list opened the hall's detail page
        // instead.
        QCOMPARE(WebPageProbe::click(page, QStringLiteral("hall-1"), link), WebView::LoadStatus::Stopped);
        QTRY_VERIFY(qobject_cast<Home_PGDetailController *>(navigation->topViewController()));
        auto *detail = qobject_cast<Home_PGDetailController *>(navigation->topViewController());
        QCOMPARE(detail->brandId(), QStringLiteral("1"));
        QCOMPARE(detail->brandPhone(), QStringLiteral("0571-8765 4321"));
    }

    void nearbyTabs_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QVariant>("lx");
        // The "全部" tab sends no lx at all; the other tabs send "1" and "2".
        QTest::newRow("全部") << 0 << QVariant();
        QTest::newRow("男") << 1 << QVariant(QStringLiteral("1"));
        QTest::newRow("女") << 2 << QVariant(QStringLiteral("2"));
    }

    void nearbyTabs()
    {
        QFETCH(int, tab);
        QFETCH(QVariant, lx);
        auto *nearby = new NearCardController;
        navigation->pushViewController(nearby, false);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("附近牌友"));
        QCOMPARE(nearby->segmentedControlView()->titleForSegmentAtIndex(2), QStringLiteral("女"));
        // Unlike the hall list, this page shows no waiting indicator while it waits for the fix.
        QVERIFY(!waiting(nearby));
        gps->pushFix(kHefei);
        QTRY_VERIFY(!nearby->webViewURL().isEmpty());
        // The first page comes without the waiting indicator.
        QVERIFY(!waiting(nearby));
        QCOMPARE(gps->updatingCount(), 0);
        if (tab > 0) {
            UiProbe::tap(nearby->segmentedControlView()->segment(tab));
            // A tab tap reloads the page with the indicator showing.
            QVERIFY(waiting(nearby));
        }
        QVariantMap expected{{QStringLiteral("xpoint"), QStringLiteral("31.86000000")}, {QStringLiteral("ypoint"), QStringLiteral("117.28000000")}};
        if (lx.isValid())
            expected.insert(QStringLiteral("lx"), lx);
        QCOMPARE(parameters(nearby), expected);
    }

    void nearbyFailureAndATabFirst()
    {
        auto *nearby = new NearCardController;
        navigation->pushViewController(nearby, false);
        gps->pushFailure(QGeoPositionInfoSource::UpdateTimeoutError);
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("定位失败"));
        QVERIFY(nearby->webViewURL().isEmpty());
        UiProbe::tap(nearby->segmentedControlView()->segment(2));
        // As on the hall list, a tab tapped before the fix loads with empty coordinates; the fix
        // then reloads the page and keeps lx.
        QCOMPARE(parameters(nearby), (QVariantMap{{QStringLiteral("xpoint"), QString()}, {QStringLiteral("ypoint"), QString()},
                                                  {QStringLiteral("lx"), QStringLiteral("2")}}));
        gps->pushFix(kHefei);
        QTRY_COMPARE(parameters(nearby).value(QStringLiteral("xpoint")), QVariant(QStringLiteral("31.86000000")));
        QCOMPARE(parameters(nearby).value(QStringLiteral("lx")), QVariant(QStringLiteral("2")));
    }

    void nearbyLoadRule_data()
    {
        QTest::addColumn<QString>("url");  // "PAGE" stands for the page loaded, "BASE" for ServerBaseURL
        QTest::addColumn<bool>("loads");
        // "json:" links and the file, mailto, tel and smb schemes are refused; the page's own URL,
        // other server pages and another https site load.
        QTest::newRow("json") << QStringLiteral("json:%7B%22id%22%3A%2212%22%7D") << false;
        QTest::newRow("own URL") << QStringLiteral("PAGE") << true;
        QTest::newRow("another page") << QStringLiteral("BASEshop/member/nearbyMember.html?member=1") << true;
        QTest::newRow("another site") << QStringLiteral("https://example.org/card") << true;
        QTest::newRow("a local file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("mailto") << QStringLiteral("mailto:club@example.com") << false;
        QTest::newRow("tel, to the dialler") << QStringLiteral("tel:0571-87654321") << false;
        QTest::newRow("smb") << QStringLiteral("smb://host/share") << false;
    }

    void nearbyLoadRule()
    {
        QFETCH(QString, url);
        QFETCH(bool, loads);
        auto *nearby = new NearCardController;
        navigation->pushViewController(nearby, false);
        gps->pushFix(kHefei);
        QTRY_VERIFY(!nearby->webViewURL().isEmpty());
        // The placeholders are replaced before parsing, so the rows need not know the server
        // address.
        url.replace(QStringLiteral("PAGE"), nearby->webViewURL()).replace(QStringLiteral("BASE"), AppServer::ServerBaseURL());
        QCOMPARE(nearby->shouldStartLoad(QUrl(url, QUrl::StrictMode)), loads);
    }

    // On a real engine: a member row opens inside the page; the "json:" and mail links go
    // nowhere, the desktop's mail handler included.
    void nearbyLinksOnTheEngine()
    {
        DesktopHandler desktop;
        // Any mailto the engine passes to the desktop lands in desktop.opened instead of a mail
        // program.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &desktop, "open");
        env->server().reply(QStringLiteral("shop/member/nearbyMember.html"), TestPaths::sampleFile(QStringLiteral("shop/member/nearbyMember.html")),
                            200, 0, "text/html; charset=utf-8");
        auto *nearby = new NearCardController;
        navigation->pushViewController(nearby, false);
        gps->pushFix(kHefei);
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::title(nearby), QStringLiteral("附近牌友"), WebPageProbe::kLoadMs);
        ServerPageController *page = nearby;
        const QUrl loaded = WebPageProbe::url(nearby);

        WebPageProbe::click(page, QStringLiteral("mail"), QUrl(QStringLiteral("mailto:club@example.com")));
        QCOMPARE(WebPageProbe::click(page, QStringLiteral("json"), QUrl(QStringLiteral("json:%7B%22id%22%3A%2212%22%7D"))),
                 WebView::LoadStatus::Stopped);
        QCOMPARE(WebPageProbe::url(nearby), loaded);

        // A phone link goes to the dialler, which asks before it calls; the page stays.
        QList<QUrl> dialled;
        // Records each dialled URL and reports it handled, so no real dialler opens.
        UrlOpener::shared()->setHandler([&dialled](const QUrl &url) {
            dialled.append(url);
            return true;
        });
        // The member's own tap: the engine hands an unknown scheme to the page only for that.
        // Once the page has been drawn, as a member sees it: the engine routes input by what it
        // drew, and drops a tap that comes before.
        WebPageProbe::evaluate(page, QStringLiteral("window.drawn = false; requestAnimationFrame(function () {"
                                                    " requestAnimationFrame(function () { window.drawn = true; }); });"));
        QTRY_VERIFY_WITH_TIMEOUT(WebPageProbe::evaluate(page, QStringLiteral("window.drawn")).toBool(), WebPageProbe::kLoadMs);
        // In device pixels (the page's zoom and the screen's scale), then in the widget's.
        const QVariantList box = WebPageProbe::evaluate(
            page, QStringLiteral("(function(){var r=document.getElementById('tel').getBoundingClientRect();"
                                 "var d=window.devicePixelRatio;return [(r.left + r.width / 2) * d, (r.top + r.height / 2) * d];})()")).toList();
        QCOMPARE(box.size(), 2);
        // Dividing the device-pixel centre by the widget's ratio gives widget coordinates, which
        // the focus proxy then maps into the window for the tap.
        const qreal scale = nearby->view()->devicePixelRatioF();
        const QPoint at(qRound(box.at(0).toDouble() / scale), qRound(box.at(1).toDouble() / scale));
        UiProbe::tapAt(WebPageProbe::view(nearby)->widget()->focusProxy()->mapTo(nearby->window(), at), nearby->window());
        // The tel: link reaches the handler with its dash removed.
        QTRY_COMPARE(dialled, QList<QUrl>{QUrl(QStringLiteral("tel:057187654321"))});
        UrlOpener::shared()->setHandler({});
        QCOMPARE(WebPageProbe::url(nearby), loaded);

        const QUrl member = AppServer::urlForPath(QStringLiteral("shop/member/nearbyMember.html?member=0"));
        // A member link loads inside the same page: the engine succeeds, the URL changes and no
        // screen is pushed.
        QCOMPARE(WebPageProbe::click(page, QStringLiteral("member-0"), member), WebView::LoadStatus::Succeeded);
        QTRY_COMPARE(WebPageProbe::url(nearby), member);
        QCOMPARE(navigation->topViewController(), nearby);
        // The 200 ms wait lets any late mailto reach the handler before the handler is removed and
        // its list is checked.
        QTest::qWait(200);
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QVERIFY(desktop.opened.isEmpty());
    }
};

QTEST_MAIN(TestPositionPages)
#include "tst_positionpages.moc"
