/*
 * Tests the map picker, MapWebView, which loads the server's map/map.jsp and turns "json:" bridge
 * messages into a picked point. On "确定" it hands that point to its delegate and leaves the
 * navigation stack. open() pushes a fresh picker with an Opener as delegate; the picker is held by
 * a QPointer, so it reads as null once destroyed. Most tests feed handleBridgeMessage directly,
 * while the last serves the sample page and lets a real click on its map produce the message.
 */
#include "core/AppServer.h"
#include "core/MapWebView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "tests/home/WebPageProbe.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"

#include <QFile>

namespace {
// Builds the bridge form the page sends: "json:" followed by the percent-encoded UTF-8 JSON text.
QString message(const QByteArray &json)
{
    return QStringLiteral("json:") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(json)));
}

// The form that opens the picker: it keeps what it is handed.
class Opener : public QObject, public MapWebViewControllerDelegate {
public:
    // Every point handed on, in order; an empty list means "确定" sent nothing.
    QList<MapPointRecord> records;
    void callBackMapWebViewRetuanAddr(const MapPointRecord &record) override { records.append(record); }
};
} // namespace

// The map picker: which page messages make a point, what "确定" and the back button hand on,
// and the sample server's map page sending a picked point through the bridge.
class TestMapPicker : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<Opener> opener;
    QPointer<MapWebView> picker;

    void open()
    {
        picker = new MapWebView;
        picker->setMapWebViewDelegate(opener.get());
        env->navigation()->pushViewController(picker, false);
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        // A bare HTML stub is enough for the tests that never use a real page; the sample test
        // replaces it.
        env->server().reply(QStringLiteral("map/map.jsp"), "<html><head><title>map</title></head><body></body></html>", 200, 0,
                            "text/html; charset=utf-8");
        opener = std::make_unique<Opener>();
    }
    void cleanup()
    {
        env.reset();
        opener.reset();
    }

    void loadsTheServersMapPage()
    {
        open();
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("地图"));
        QCOMPARE(picker->webViewURL(), AppServer::urlForPath(QStringLiteral("map/map.jsp")).toString());
        QCOMPARE(picker->navigationItem()->rightBarButtonItem()->title(), QStringLiteral("确定"));
    }

    void pageMessages_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("picked");
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("lot");
        // lnglat is split at the comma, the first part becoming lat and the second lot.
        QTest::newRow("two parts") << QByteArray(R"({"address":"合肥市和平广场","lnglat":"31.8,117.2"})") << true << "31.8" << "117.2";
        // Neither part is trimmed or checked as a number, so " 31.80 " and "x" are stored as sent.
        QTest::newRow("kept as sent") << QByteArray(R"({"address":"合肥市和平广场","lnglat":" 31.80 ,x"})") << true << " 31.80 " << "x";
        // Only exactly two parts make a point; three parts or one part leave none.
        QTest::newRow("three parts") << QByteArray(R"({"address":"合肥市和平广场","lnglat":"31.8,117.2,0"})") << false << "" << "";
        QTest::newRow("one part") << QByteArray(R"({"address":"合肥市和平广场","lnglat":"31.8"})") << false << "" << "";
        QTest::newRow("no lnglat") << QByteArray(R"({"address":"合肥市和平广场"})") << false << "" << "";
        // A point needs both an address and a lnglat.
        QTest::newRow("no address") << QByteArray(R"({"lnglat":"31.8,117.2"})") << false << "" << "";
        QTest::newRow("not JSON") << QByteArray("{address") << false << "" << "";
    }
    void pageMessages()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, picked);
        QFETCH(QString, lat);
        QFETCH(QString, lot);
        open();
        picker->handleBridgeMessage(message(json));
        QCOMPARE(picker->addr().has_value(), picked);
        if (picked) {
            QCOMPARE(picker->addr()->address, QStringLiteral("合肥市和平广场"));
            QCOMPARE(picker->addr()->lat, lat);
            QCOMPARE(picker->addr()->lot, lot);
        }
        // A later malformed message leaves the point picked before.
        picker->handleBridgeMessage(message(R"({"address":"x","lnglat":"1,2"})"));
        picker->handleBridgeMessage(message(R"({"address":"y","lnglat":"1,2,3"})"));
        QCOMPARE(picker->addr()->address, QStringLiteral("x"));
    }

    void confirmNeedsAPoint()
    {
        open();
        // With no point yet, "确定" shows a toast, keeps the picker on top and sends nothing.
        UiProbe::tapBarItem(picker->navigationItem()->rightBarButtonItem());
        QCOMPARE(UiProbe::toastText(), QStringLiteral("请在地图上选择地点"));
        QCOMPARE(env->navigation()->topViewController(), picker.data());
        QVERIFY(opener->records.isEmpty());

        picker->handleBridgeMessage(message(R"({"address":"杭州市保俶塔","lnglat":"30.2625,120.147"})"));
        UiProbe::tapBarItem(picker->navigationItem()->rightBarButtonItem());
        QCOMPARE(opener->records.size(), 1);
        QCOMPARE(opener->records.first().address, QStringLiteral("杭州市保俶塔"));
        QCOMPARE(opener->records.first().lat, QStringLiteral("30.2625"));
        QCOMPARE(opener->records.first().lot, QStringLiteral("120.147"));
        // With a point, "确定" hands exactly one record carrying the message's address and both
        // coordinate strings, then leaves the picker.
        QVERIFY(env->navigation()->topViewController() != picker.data());
    }

    void backOrAGoneOpenerGetsNothing()
    {
        open();
        picker->handleBridgeMessage(message(R"({"address":"杭州市保俶塔","lnglat":"30.2625,120.147"})"));
        // The back button leaves the picker without handing on the point it held.
        UiProbe::tapBarItem(picker->navigationItem()->leftBarButtonItem());
        QVERIFY(env->navigation()->topViewController() != picker.data());
        QVERIFY(opener->records.isEmpty());

        open();
        picker->handleBridgeMessage(message(R"({"address":"杭州市保俶塔","lnglat":"30.2625,120.147"})"));
        // The delegate is destroyed before "确定"; the picker must still leave the stack without any
        // call reaching it.
        opener.reset();
        UiProbe::tapBarItem(picker->navigationItem()->rightBarButtonItem());
        QVERIFY(env->navigation()->topViewController() != picker.data());
    }

    // The sample server's page: a tap on its map sends the point, latitude first; its malformed
    // link changes nothing.
    void theSamplePageSendsATappedPoint()
    {
        // The stub from init is dropped, so the sample page and its area data are served in its
        // place.
        env->server().clear();
        env->server().reply(QStringLiteral("map/map.jsp"), TestPaths::sampleFile(QStringLiteral("map/map.jsp")), 200, 0, "text/html; charset=utf-8");
        env->server().reply(QStringLiteral("map/sample-area.json"), TestPaths::sampleFile(QStringLiteral("map/sample-area.json")), 200, 0,
                            "application/json");
        open();
        // The title "地图选点" shows the sample page has loaded. Its places arrive afterwards from the
        // area JSON, so the test waits for them too before clicking.
        QVERIFY(QTest::qWaitFor([this] { return WebPageProbe::title(picker) == QStringLiteral("地图选点"); }, WebPageProbe::kLoadMs));
        ServerPageController *page = picker;
        QVERIFY(QTest::qWaitFor([page] { return WebPageProbe::evaluate(page, QStringLiteral("geo.places.length")).toInt() > 0; },
                                WebPageProbe::kLoadMs));
        // Clicks the centre of the map element through a synthetic bubbling MouseEvent, as a tap
        // would.
        WebPageProbe::evaluate(page, QStringLiteral("(function () { var c = document.getElementById('map');"
                                                    " var b = c.getBoundingClientRect();"
                                                    " c.dispatchEvent(new MouseEvent('click', {clientX: b.left + b.width / 2,"
                                                    " clientY: b.top + b.height / 2, bubbles: true})); return true; })()"));
        QVERIFY(QTest::qWaitFor([this] { return picker->addr().has_value(); }, WebPageProbe::kLoadMs));
        const MapPointRecord point = *picker->addr();
        QVERIFY(point.address.startsWith(QStringLiteral("杭州市")));
        bool latOk = false, lonOk = false;
        QVERIFY(qAbs(point.lat.toDouble(&latOk) - 30.26) < 0.07 && latOk);
        QVERIFY(qAbs(point.lot.toDouble(&lonOk) - 120.185) < 0.06 && lonOk);

        // The 300 ms wait lets anything the broken link sends reach the picker before the point is
        // compared.
        WebPageProbe::evaluate(page, QStringLiteral("document.getElementById('broken').click(); true"));
        QTest::qWait(300);
        QCOMPARE(picker->addr()->lat, point.lat);
        QCOMPARE(picker->addr()->address, point.address);
    }
};

QTEST_MAIN(TestMapPicker)
#include "tst_mappicker.moc"
