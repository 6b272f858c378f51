/*
 * Exercises the city picker against a fake app server, a fake position source and a fake reverse
 * geocoder. The picker first loads provinces into a model shown as headers. Tapping a header loads
 * that province's cities as rows beneath it, and tapping again closes it. A city tap or a located
 * city is reported through the delegate, which CityOpener records as choices. Tests check the area
 * requests sent, the names on the rows, which header is checked and the picker's selectRow. The
 * last test swaps the fakes out for an NMEA replay through Qt Positioning.
 */
#include "core/ServerReply.h"
#include "orders/SetCityController.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/kits/FakePositionSource.h"
#include "platform/kits/LocationServices.h"
#include "platform/maps/FakeReverseGeocoder.h"
#include "platform/maps/MapServices.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {
// Provinces and cities both come from this one path. The requests differ only by the id form
// field.
const QString kArea = QStringLiteral("shop/area.ajax");

QVariantMap area(const QVariant &id, const QString &name)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

// Ids are a mix of numbers and text, so the tests can show the id is always sent as text.
const QVariantList kProvinces = {area(340000, QStringLiteral("安徽省")), area(QStringLiteral("440000"), QStringLiteral("广东省")),
                                 area(330000, QStringLiteral("浙江省"))};
const QVariantList kAnhui = {area(340100, QStringLiteral("合肥")), area(340200, QStringLiteral("芜湖"))};
const QVariantList kGuangdong = {area(440100, QStringLiteral("广州")), area(440300, QStringLiteral("深圳")),
                                 area(440400, QStringLiteral("珠海"))};

struct Choice {
    QVariantMap city;
    QVariantMap province;
};

// The tab bar's part: it takes the chosen city.
class CityOpener : public ViewController, public SetCityControllerDelegate {
public:
    // Records each choice in order. Tests check both the count and the exact city and province
    // maps.
    void SetCityCallBackGetCity(const QVariantMap &city, const QVariantMap &province) override
    {
        choices.append({city, province});
    }
    QList<Choice> choices;
};
} // namespace

// The city picker against the fake app server: sections, city loads, the choice, locating.
class TestCityPicker : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    NavigationController *navigation = nullptr;
    QPointer<CityOpener> opener;
    QPointer<SetCityController> picker;
    FakePositionSource *gps = nullptr;
    QPointer<FakeReverseGeocoder> geocoder;

    // Only requests to the area path are counted.
    QList<RecordedRequest> sent() const { return env->server().requests(kArea); }

    // Waits until the 3 provinces are in the model, then clears the recorded requests so each test
    // counts only what follows.
    void open(bool mainPage = true, const QString &defaultCity = QString())
    {
        env->server().reply(kArea, serverAnswer(kProvinces));
        picker = new SetCityController;
        picker->setSetCityDelegate(opener.data());
        picker->setIsMainPage(mainPage);
        picker->setDefaultCity(defaultCity);
        navigation->pushViewController(picker, false);
        QTRY_COMPARE(picker->model()->rowCount(), 3);
        env->server().clear();
    }

    // The header shown: one a reload replaced may wait hidden for its deletion.
    QAbstractButton *header(int section) const
    {
        // Headers carry the tag section + 100, so province 0 is tag 100. The visibility check
        // skips a header that a reload replaced but that has not yet been deleted.
        for (QAbstractButton *button : picker->tableView()->findChildren<QAbstractButton *>()) {
            if (ViewTag::tag(button) == section + 100 && button->isVisible())
                return button;
        }
        return nullptr;
    }
    // The names on the rows, headers included.
    QStringList rows() const
    {
        QStringList names;
        // Each row's index widget holds a QLabel named areaName. Headers and cities are read the
        // same way, so the list mixes provinces with open cities in display order.
        for (int row = 0; row < picker->model()->rowCount(); ++row)
            names.append(picker->tableView()->indexWidget(picker->model()->index(row, 0))->findChild<QLabel *>(QStringLiteral("areaName"))->text());
        return names;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        // Installs the fake position source before any picker exists, so the picker's locate
        // button uses it.
        gps = FakePositionSource::install();
        geocoder = new FakeReverseGeocoder;
        MapServices::shared()->setReverseGeocoder(geocoder);
        opener = new CityOpener;
        navigation = new NavigationController(opener);
        env->window().setRootViewController(navigation);
    }

    void cleanup()
    {
        env->window().setRootViewController(nullptr);
        delete navigation;
        env.reset();
    }

    void provincesAndCities()
    {
        env->server().reply(kArea, serverAnswer(kProvinces));
        picker = new SetCityController;
        navigation->pushViewController(picker, false);
        // The model tester fails the test on any inconsistent model signal while rows are inserted
        // and removed below.
        QAbstractItemModelTester tester(picker->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("设置所在城市"));
        QTRY_COMPARE(rows(), (QStringList{QStringLiteral("安徽省"), QStringLiteral("广东省"), QStringLiteral("浙江省")}));
        // The provinces are asked for with no form field at all.
        QCOMPARE(sent().size(), 1);
        // The first load sends no form at all (hasV false) and an empty body, unlike the city
        // loads.
        QVERIFY(!sent().at(0).hasV);
        QVERIFY(sent().at(0).body.isEmpty());
        env->server().clear();

        // A province's id goes as text, whatever the answer held.
        env->server().reply(kArea, serverAnswer(kAnhui));
        UiProbe::tap(header(0));
        QTRY_COMPARE(rows(), (QStringList{QStringLiteral("安徽省"), QStringLiteral("合肥"), QStringLiteral("芜湖"),
                                          QStringLiteral("广东省"), QStringLiteral("浙江省")}));
        // The id 340000 was a number in the answer but is sent as the text "340000", as the typeId
        // check confirms.
        QCOMPARE(sent().at(0).v.toMap(), (QVariantMap{{QStringLiteral("id"), QStringLiteral("340000")}}));
        QCOMPARE(sent().at(0).v.toMap().value(QStringLiteral("id")).typeId(), QMetaType::QString);
        QVERIFY(header(0)->isChecked());
        // selectRow is the open province's section, and -1 when none is open.
        QCOMPARE(picker->selectRow(), 0);

        // Closing sends nothing; opening again asks again.
        UiProbe::tap(header(0));
        // Closing removes the two cities at once and sends nothing. Reopening makes a fresh
        // request rather than reusing the cities.
        QCOMPARE(rows().size(), 3);
        QVERIFY(!header(0)->isChecked());
        QCOMPARE(picker->selectRow(), -1);
        QCOMPARE(sent().size(), 1);
        UiProbe::tap(header(0));
        QTRY_COMPARE(rows().size(), 5);
        QCOMPARE(sent().size(), 2);
    }

    // At another window width the provinces and cities are placed again: each row's separator
    // spans the list, its name and arrow (or a header's button) end inside it.
    void rowsFollowTheWidth()
    {
        open();
        env->server().reply(kArea, serverAnswer(kAnhui));
        UiProbe::tap(header(0));
        QTRY_COMPARE(rows().size(), 5);
        // Two widths are tried, and the list viewport must match each one exactly.
        for (const int width : {320, 414}) {
            QVERIFY(UiProbe::resizeWindow(&env->window(), QSize(width, env->window().height())));
            const int listWidth = picker->tableView()->viewport()->width();
            QCOMPARE(listWidth, width);
            QCOMPARE(rows().size(), 5);
            for (int row = 0; row < 5; ++row) {
                QWidget *cell = picker->tableView()->indexWidget(picker->model()->index(row, 0));
                int right = 0;
                for (QWidget *part : cell->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                    right = qMax(right, part->geometry().right() + 1);
                QCOMPARE(right, listWidth);
            }
            QCOMPARE(header(2)->width(), listWidth);
            // An empty tapFault means a tap at the header's spot reaches the header itself after
            // the resize.
            QCOMPARE(UiProbe::tapFault(header(2)), QString());
        }
    }

    // Opening a second province closes the first; answers for a province no longer open change
    // nothing.
    void switchingWithLateAnswers()
    {
        open();
        // Anhui's answer is delayed 400 ms while Guangdong's is immediate, so the open province's
        // answer arrives before the stale one.
        env->server().reply(kArea, serverAnswer(kAnhui), 200, 400);
        env->server().reply(kArea, serverAnswer(kGuangdong));
        UiProbe::tap(header(0));
        UiProbe::tap(header(1));
        QTRY_COMPARE(rows(), (QStringList{QStringLiteral("安徽省"), QStringLiteral("广东省"), QStringLiteral("广州"),
                                          QStringLiteral("深圳"), QStringLiteral("珠海"), QStringLiteral("浙江省")}));
        // Waiting 500 ms lets the late Anhui answer arrive. It must not add rows or change which
        // header is checked.
        QTest::qWait(500);
        QCOMPARE(sent().size(), 2);
        QCOMPARE(rows().size(), 6);
        QVERIFY(header(1)->isChecked());
        QVERIFY(!header(0)->isChecked());

        // Closed before its answer: stays closed.
        env->server().clear();
        // A 300 ms delay leaves time to close the province before its answer comes.
        env->server().reply(kArea, serverAnswer(kAnhui), 200, 300);
        UiProbe::tap(header(0));
        QCOMPARE(rows().size(), 3);
        UiProbe::tap(header(0));
        QTRY_COMPARE(sent().size(), 1);
        // 400 ms is past the 300 ms answer, which still adds no rows because the province was
        // closed.
        QTest::qWait(400);
        QCOMPARE(rows().size(), 3);
        QCOMPARE(picker->selectRow(), -1);
    }

    // A failed city load leaves the province open with no rows and its closed look: the next
    // tap closes it, the one after asks again.
    void failedCityLoad_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::newRow("other code") << serverAnswer(QVariant(), QStringLiteral("500"), QStringLiteral("暂无城市")) << 200 << QStringLiteral("暂无城市");
        QTest::newRow("transport") << QByteArray() << 502 << ServerReply::kNoInfoText;
    }
    void failedCityLoad()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, notice);
        open();
        env->server().reply(kArea, body, status);
        UiProbe::tap(header(1));
        QTRY_VERIFY(!UiProbe::noticeText().isNull());
        QVERIFY2(UiProbe::noticeText().contains(notice), qPrintable(UiProbe::noticeText()));
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("error"));
        // After the failure, section 1 is still selected although its header looks unchecked and
        // no city rows were added.
        QCOMPARE(picker->selectRow(), 1);
        QCOMPARE(rows().size(), 3);
        QVERIFY(!header(1)->isChecked());

        env->server().clear();
        env->server().reply(kArea, serverAnswer(kGuangdong));
        // This tap closes the failed province (selectRow -1) without a request. The 50 ms wait
        // lets any request show up.
        UiProbe::tap(header(1));
        QCOMPARE(picker->selectRow(), -1);
        QTest::qWait(50);
        QCOMPARE(sent().size(), 0);
        UiProbe::tap(header(1));
        // Only the tap after that loads the cities: 3 provinces plus 3 Guangdong cities make 6
        // rows.
        QTRY_COMPARE(rows().size(), 6);
        QCOMPARE(sent().size(), 1);
    }

    void failedProvinceLoadLeavesTheTableEmpty()
    {
        // A non-success code on the first load shows its message and leaves the model empty.
        env->server().reply(kArea, serverAnswer(QVariant(), QStringLiteral("404"), QStringLiteral("无数据")));
        picker = new SetCityController;
        navigation->pushViewController(picker, false);
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("无数据"));
        QCOMPARE(picker->model()->rowCount(), 0);
    }

    void tappingACity()
    {
        // Off the main page the locate button is hidden and the current area shows the given
        // default city.
        open(false, QStringLiteral("石家庄"));
        QCOMPARE(picker->nowArea()->text(), QStringLiteral("石家庄"));
        QVERIFY(!picker->positionBtn()->isVisible());
        env->server().reply(kArea, serverAnswer(kGuangdong));
        UiProbe::tap(header(1));
        QTRY_COMPARE(rows().size(), 6);
        // Every city down to the last shows its name.
        QCOMPARE(rows().at(4), QStringLiteral("珠海"));
        // Row 4 counts headers too: Anhui 0, Guangdong 1, then its cities 2 to 4. So row 4 is
        // Guangdong's third city, with province 1.
        UiProbe::tapRow(picker->tableView(), 4);
        QCOMPARE(opener->choices.size(), 1);
        QCOMPARE(opener->choices.at(0).city, kGuangdong.at(2).toMap());
        QCOMPARE(opener->choices.at(0).province, kProvinces.at(1).toMap());
        // A city tap reports the choice and pops the picker back to the opener.
        QCOMPARE(navigation->topViewController(), opener.data());
    }

    void locating_data()
    {
        QTest::addColumn<QList<Placemark>>("placemarks");
        QTest::addColumn<QString>("city");
        QTest::newRow("city") << QList<Placemark>{{QStringLiteral("西湖牌友会馆"), QStringLiteral("合肥市"), {}}} << QStringLiteral("合肥");
        // Every occurrence of the character "市" is removed from the locality, so "市中市" becomes
        // "中".
        QTest::newRow("every 市") << QList<Placemark>{{QString(), QStringLiteral("市中市"), {}}} << QStringLiteral("中");
        QTest::newRow("no locality") << QList<Placemark>{{QStringLiteral("荒野"), QString(), {}}} << QString();
        QTest::newRow("nothing there") << QList<Placemark>{} << QString();
    }
    void locating()
    {
        QFETCH(QList<Placemark>, placemarks);
        QFETCH(QString, city);
        open(true, QStringLiteral("芜湖"));
        QVERIFY(picker->positionBtn()->isVisible());
        QCOMPARE(gps->updatingCount(), 0);
        UiProbe::tap(picker->positionBtn());
        // Updates start only on the button tap, and the first fix below stops them.
        QCOMPARE(gps->updatingCount(), 1);
        gps->pushFix(QGeoCoordinate(31.8206, 117.2272));
        QTRY_COMPARE(geocoder->pendingCount(), 1);
        QCOMPARE(gps->updatingCount(), 0);
        // Locating reports the city but keeps the picker on top, unlike a tapped city.
        QVERIFY(geocoder->answer(placemarks));
        QCOMPARE(navigation->topViewController(), picker.data());
        if (city.isEmpty()) {
            QVERIFY(opener->choices.isEmpty());
            QCOMPARE(picker->nowArea()->text(), QStringLiteral("芜湖"));
            return;
        }
        QCOMPARE(opener->choices.size(), 1);
        // A located city carries only its name, and the province is empty.
        QCOMPARE(opener->choices.at(0).city, (QVariantMap{{QStringLiteral("name"), city}}));
        QVERIFY(opener->choices.at(0).province.isEmpty());
        QCOMPARE(picker->nowArea()->text(), city);
    }

    void locatingFailsSilently()
    {
        open();
        UiProbe::tap(picker->positionBtn());
        // A timeout does not end locating: the fix after it still reaches the geocoder.
        gps->pushFailure(QGeoPositionInfoSource::UpdateTimeoutError);
        gps->pushFix(QGeoCoordinate(31.8206, 117.2272));
        QTRY_COMPARE(geocoder->pendingCount(), 1);
        QVERIFY(geocoder->fail());
        QTest::qWait(50);
        QVERIFY(opener->choices.isEmpty());
        // A geocoder failure shows no notice and makes no choice.
        QVERIFY(UiProbe::noticeText().isNull());
    }

    // Updates stop when the picker goes, fix or not.
    void closingStopsTheUpdates()
    {
        open();
        UiProbe::tap(picker->positionBtn());
        QCOMPARE(gps->updatingCount(), 1);
        navigation->popViewControllerAnimated(false);
        // Popping the picker stops updates, so a later fix makes no geocoder request.
        QCOMPARE(gps->updatingCount(), 0);
        gps->pushFix(QGeoCoordinate(31.8206, 117.2272));
        QTest::qWait(50);
        QCOMPARE(geocoder->requests().size(), 0);
    }

    // The replayed walk through Qt Positioning and the app's own geocoder.
    void locatingFromTheSampleWalk_data()
    {
        QTest::addColumn<QByteArray>("nmea");
        QTest::addColumn<QString>("city");
        QFile walk(TestPaths::sampleRoot() + QStringLiteral("/map/hefei-walk.nmea"));
        QVERIFY(walk.open(QIODevice::ReadOnly));
        QTest::newRow("Hefei") << walk.readAll() << QStringLiteral("合肥");
        QTest::newRow("far away") << QByteArray("$GPRMC,080000.00,A,4000.0000,N,07400.0000,W,0.0,0.0,141226,,,A*41\r\n") << QString();
    }
    void locatingFromTheSampleWalk()
    {
        QFETCH(QByteArray, nmea);
        QFETCH(QString, city);
        // The empty factory and null geocoder drop the fakes, so the picker uses Qt Positioning
        // and the app's own geocoder.
        LocationServices::shared()->setSourceFactory({});
        MapServices::shared()->setReverseGeocoder(nullptr);
        const QString path = env->root() + QStringLiteral("/walk.nmea");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(nmea);
        file.close();
        // Points the position source at the NMEA file written into the environment's root for this
        // row.
        BuildSettings::setValue(QStringLiteral("LocationNmeaFile"), path);
        open();
        UiProbe::tap(picker->positionBtn());
        if (city.isEmpty()) {
            // No city is expected, so the test waits a fixed 1.5 s and checks that nothing was
            // chosen.
            QTest::qWait(1500);
            QVERIFY(opener->choices.isEmpty());
            return;
        }
        // Replaying the walk takes real time, hence the 10 s timeout.
        QTRY_COMPARE_WITH_TIMEOUT(opener->choices.size(), 1, 10000);
        QCOMPARE(opener->choices.at(0).city.value(QStringLiteral("name")).toString(), city);
        QCOMPARE(picker->nowArea()->text(), city);
        QCOMPARE(navigation->topViewController(), picker.data());
    }
};

QTEST_MAIN(TestCityPicker)
#include "tst_citypicker.moc"
