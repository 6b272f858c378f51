/*
 * Tests AddrCityController against answers from the area service as the member goes from province
 * to city to district, and checks the region string it hands to a RegionForm delegate. init makes
 * a RegionForm the root of a new NavigationController in the window, and cleanup detaches and
 * deletes it before the environment goes. open pushes a picker and waits for the provinces.
 * tapAndWait clears the recorded requests, queues the next level and taps a row. settleHud waits
 * out the waiting indicator, which takes taps while it fades. shownNames reads the labels of the
 * row widgets, so the checks test what is drawn rather than only the model.
 */
#include "core/ServerReply.h"
#include "orders/AddrCityController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {
// The one path every level is loaded from; a request's "v" carries the parent id.
const QString kArea = QStringLiteral("shop/area.ajax");

// The id is a QVariant so the tests can give ids as numbers or as text; the pinyin value is the
// same for every entry.
QVariantMap area(const QVariant &id, const QString &name)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("pinyin"), QStringLiteral("x")}};
}

const QVariantList kProvinces = {area(340000, QStringLiteral("安徽省")), area(440000, QStringLiteral("广东省"))};
// Guangzhou's id is text and Shenzhen's a number, so the tests can check that an id is sent with
// its type unchanged.
const QVariantList kGuangdong = {area(QStringLiteral("440100"), QStringLiteral("广州市")), area(440300, QStringLiteral("深圳市"))};
const QVariantList kAnhui = {area(340100, QStringLiteral("合肥市")), area(340200, QStringLiteral("芜湖市"))};
const QVariantList kGuangzhou = {area(440103, QStringLiteral("荔湾区")), area(440106, QStringLiteral("天河区"))};

// The address form's part: it takes the picked region.
class RegionForm : public ViewController, public AddrCityControllerDelegate {
public:
    // Records each region handed over; an empty list means the picker handed nothing.
    void AddrCityControllerString(const QString &region) override { regions.append(region); }
    QStringList regions;
};
} // namespace

// The region picker against the fake app server: three levels, "上一层", late and failed answers.
class TestRegionPicker : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    NavigationController *navigation = nullptr;
    QPointer<RegionForm> form;
    QPointer<AddrCityController> picker;

    // Holds only the area requests recorded since the last clear().
    QList<RecordedRequest> sent() const { return env->server().requests(kArea); }

    QStringList shownNames() const
    {
        QStringList names;
        for (int row = 0; row < picker->model()->rowCount(); ++row)
            names.append(picker->tableView()->indexWidget(picker->model()->index(row, 0))->findChild<QLabel *>()->text());
        return names;
    }

    // Opens the picker and waits for the provinces.
    void open()
    {
        env->server().reply(kArea, serverAnswer(kProvinces));
        picker = new AddrCityController;
        picker->setAddrCityDelegate(form.data());
        navigation->pushViewController(picker, false);
        QTRY_COMPARE(shownNames(), (QStringList{QStringLiteral("安徽省"), QStringLiteral("广东省")}));
        settleHud();
        // Clearing after the provinces have loaded makes later request counts begin at zero.
        env->server().clear();
    }

    // Taps `row` and waits for the list the tap asked for; the requests recorded start anew.
    void tapAndWait(int row, const QVariantList &answer, const QStringList &shown)
    {
        // Cleared before the tap, so afterwards sent() holds only the request this tap caused.
        env->server().clear();
        env->server().reply(kArea, serverAnswer(answer));
        UiProbe::tapRow(picker->tableView(), row);
        QTRY_COMPARE(shownNames(), shown);
        settleHud();
    }

    // The waiting indicator fades out on the app's clock, and takes taps until it has gone.
    void settleHud()
    {
        QTRY_VERIFY(UiProbe::waitingHints(picker->view()).isEmpty());
        // The 1000 ms on the app clock lets the indicator's fade finish, so the next tap reaches
        // the list.
        env->clock().advance(1000);
    }

    // The right bar item "上一层" goes up one level.
    void up() { UiProbe::tapBarItem(picker->navigationItem()->rightBarButtonItem()); }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        form = new RegionForm;
        navigation = new NavigationController(form);
        env->window().setRootViewController(navigation);
    }

    void cleanup()
    {
        // The window lets go of the controller before it is deleted.
        env->window().setRootViewController(nullptr);
        delete navigation;
        env.reset();
    }

    // At another window width the level shown is placed again: each row's separator spans
    // the list and its arrow ends inside it.
    void rowsFollowTheWidth()
    {
        open();
        tapAndWait(1, kGuangdong, {QStringLiteral("广州市"), QStringLiteral("深圳市")});
        // At each width the list's viewport must match the window. Each cell's rightmost direct
        // child must end at that width; QRect::right() is inclusive, hence the +1, so a child at x
        // 0 of width 320 gives 319 + 1 = 320.
        for (const int width : {320, 414}) {
            QVERIFY(UiProbe::resizeWindow(&env->window(), QSize(width, env->window().height())));
            const int listWidth = picker->tableView()->viewport()->width();
            QCOMPARE(listWidth, width);
            QCOMPARE(shownNames(), (QStringList{QStringLiteral("广州市"), QStringLiteral("深圳市")}));
            for (int row = 0; row < 2; ++row) {
                QWidget *cell = picker->tableView()->indexWidget(picker->model()->index(row, 0));
                int right = 0;
                for (QWidget *part : cell->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                    right = qMax(right, part->geometry().right() + 1);
                QCOMPARE(right, listWidth);
            }
        }
    }

    void threeTapsGiveOneRegion()
    {
        // The answer is held 200 ms so the waiting indicator can be counted before the provinces
        // arrive.
        env->server().reply(kArea, serverAnswer(kProvinces), 200, 200);
        picker = new AddrCityController;
        picker->setAddrCityDelegate(form.data());
        navigation->pushViewController(picker, false);
        // Reports any inconsistent model signal or data as a test failure while the picker changes
        // levels.
        QAbstractItemModelTester tester(picker->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("选择地区"));
        // Every load covers the list with a waiting indicator.
        QCOMPARE(UiProbe::waitingHints(picker->view()).size(), 1);
        QTRY_COMPARE(shownNames().size(), 2);
        settleHud();
        QVERIFY(!picker->navigationItem()->rightBarButtonItem());
        QCOMPARE(sent().size(), 1);
        // The first request carries a "v" that is an empty map, since provinces have no parent.
        QVERIFY(sent().at(0).hasV);
        QCOMPARE(sent().at(0).v, QVariant(QVariantMap()));
        env->server().clear();

        // Ids go as they came: the province's a number, the city's a text.
        tapAndWait(1, kGuangdong, {QStringLiteral("广州市"), QStringLiteral("深圳市")});
        QCOMPARE(picker->navigationItem()->rightBarButtonItem()->title(), QStringLiteral("上一层"));
        QCOMPARE(sent().size(), 1);
        // The province id goes out as the number 440000 it came as, not as text.
        QCOMPARE(sent().at(0).v.toMap().value(QStringLiteral("id")).typeId() == QMetaType::QString, false);
        QCOMPARE(sent().at(0).v.toMap().value(QStringLiteral("id")).toInt(), 440000);
        tapAndWait(0, kGuangzhou, {QStringLiteral("荔湾区"), QStringLiteral("天河区")});
        // Level 3 is the district list.
        QCOMPARE(picker->ceng(), 3);
        QCOMPARE(sent().size(), 1);
        QCOMPARE(sent().at(0).v.toMap(), (QVariantMap{{QStringLiteral("id"), QStringLiteral("440100")}}));

        // Tapping a district sends no request. It hands the province, city and district names
        // joined, as in "广东省广州市天河区", and pops back to the form.
        UiProbe::tapRow(picker->tableView(), 1);
        QCOMPARE(form->regions, QStringList{QStringLiteral("广东省广州市天河区")});
        QCOMPARE(navigation->topViewController(), form.data());
        QCOMPARE(sent().size(), 1);
    }

    void upGoesBackWithoutARequest()
    {
        open();
        tapAndWait(0, kAnhui, {QStringLiteral("合肥市"), QStringLiteral("芜湖市")});
        const qsizetype before = sent().size();
        // Going up reuses the provinces already loaded, so no request is sent and the "上一层" item
        // goes away; the 50 ms wait gives any request time to appear.
        up();
        QCOMPARE(shownNames(), (QStringList{QStringLiteral("安徽省"), QStringLiteral("广东省")}));
        QVERIFY(!picker->navigationItem()->rightBarButtonItem());
        QTest::qWait(50);
        QCOMPARE(sent().size(), before);
        // Going down again asks again.
        tapAndWait(0, kAnhui, {QStringLiteral("合肥市"), QStringLiteral("芜湖市")});
        // One request, since tapAndWait cleared the log before tapping.
        QCOMPARE(sent().size(), 1);
    }

    // The cities come after the member went up again: they fill their own list, the provinces
    // stay on screen.
    void answerAfterUpFillsItsOwnLevel()
    {
        open();
        // Held 300 ms so that the up tap comes before the answer. The answer fills Citys while the
        // level stays 1 and the provinces stay drawn.
        env->server().reply(kArea, serverAnswer(kAnhui), 200, 300);
        UiProbe::tapRow(picker->tableView(), 0);
        up();
        QTRY_COMPARE(picker->Citys().size(), 2);
        QCOMPARE(picker->ceng(), 1);
        QCOMPARE(shownNames(), (QStringList{QStringLiteral("安徽省"), QStringLiteral("广东省")}));
    }

    // Cities of a province the member has since left arrive last: they are dropped.
    void answerForAParentLeftIsDropped()
    {
        open();
        // Anhui's answer is held 400 ms and Guangdong's comes at once, so the answer for the
        // province the member has left arrives last.
        env->server().reply(kArea, serverAnswer(kAnhui), 200, 400);
        env->server().reply(kArea, serverAnswer(kGuangdong));
        UiProbe::tapRow(picker->tableView(), 0);
        up();
        // The indicator of the first load still covers the list: the member waits it out.
        env->clock().advance(1000);
        // Waits until the first request has actually been sent.
        QTRY_COMPARE(sent().size(), 1);
        // The first load's indicator is hidden directly and allowed to fade so that the second tap
        // gets through.
        picker->hideHud();
        env->clock().advance(1000);
        UiProbe::tapRow(picker->tableView(), 1);
        QTRY_COMPARE(shownNames(), (QStringList{QStringLiteral("广州市"), QStringLiteral("深圳市")}));
        // 500 ms is long enough for the held Anhui answer to arrive; Citys and the list must still
        // hold Guangdong's cities.
        QTest::qWait(500);
        QCOMPARE(sent().size(), 2);
        QCOMPARE(shownNames(), (QStringList{QStringLiteral("广州市"), QStringLiteral("深圳市")}));
        QCOMPARE(picker->Citys().size(), 2);
        QCOMPARE(picker->Citys().at(0).value(QStringLiteral("name")).toString(), QStringLiteral("广州市"));
    }

    void failedLoadStepsBack_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        // The three failures are a reply with another code and a message, an empty 502 that shows
        // ServerReply::kNoInfoText, and a body that cannot be read.
        QTest::newRow("other code") << serverAnswer(QVariant(), QStringLiteral("500"), QStringLiteral("地区暂不可用")) << 200
                                    << QStringLiteral("地区暂不可用");
        QTest::newRow("transport") << QByteArray() << 502 << ServerReply::kNoInfoText;
        QTest::newRow("unreadable") << QByteArray("oops") << 200 << QStringLiteral("服务器返回的数据有误，请稍后再试");
    }
    void failedLoadStepsBack()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, notice);
        open();
        tapAndWait(1, kGuangdong, {QStringLiteral("广州市"), QStringLiteral("深圳市")});
        env->server().clear();
        env->server().reply(kArea, body, status);
        UiProbe::tapRow(picker->tableView(), 1);
        // The notice text stops being null once a notice is shown.
        QTRY_VERIFY(!UiProbe::noticeText().isNull());
        QVERIFY2(UiProbe::noticeText().contains(notice, Qt::CaseInsensitive), qPrintable(UiProbe::noticeText()));
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("error"));
        settleHud();
        // The cities are still on screen, and a tap picks from them.
        QCOMPARE(picker->ceng(), 2);
        QCOMPARE(shownNames(), (QStringList{QStringLiteral("广州市"), QStringLiteral("深圳市")}));
        tapAndWait(0, kGuangzhou, {QStringLiteral("荔湾区"), QStringLiteral("天河区")});
        QCOMPARE(sent().last().v.toMap(), (QVariantMap{{QStringLiteral("id"), QStringLiteral("440100")}}));
        UiProbe::tapRow(picker->tableView(), 0);
        QCOMPARE(form->regions, QStringList{QStringLiteral("广东省广州市荔湾区")});
    }

    void failedFirstCityLoadLeavesTheProvinces()
    {
        open();
        // An empty 500 on the first city load leaves level 1 with no "上一层" item, and the provinces
        // can still be tapped.
        env->server().reply(kArea, QByteArray(), 500);
        UiProbe::tapRow(picker->tableView(), 0);
        QTRY_VERIFY(!UiProbe::noticeText().isNull());
        settleHud();
        QCOMPARE(picker->ceng(), 1);
        QVERIFY(!picker->navigationItem()->rightBarButtonItem());
        tapAndWait(1, kGuangdong, {QStringLiteral("广州市"), QStringLiteral("深圳市")});
    }

    void backHandsNothing_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("provinces") << 1;
        QTest::newRow("cities") << 2;
        QTest::newRow("districts") << 3;
    }
    void backHandsNothing()
    {
        QFETCH(int, level);
        open();
        if (level >= 2)
            tapAndWait(1, kGuangdong, {QStringLiteral("广州市"), QStringLiteral("深圳市")});
        if (level >= 3)
            tapAndWait(0, kGuangzhou, {QStringLiteral("荔湾区"), QStringLiteral("天河区")});
        // The left bar item leaves the picker at any level without handing a region to the form.
        UiProbe::tapBarItem(picker->navigationItem()->leftBarButtonItem());
        QCOMPARE(navigation->topViewController(), form.data());
        QVERIFY(form->regions.isEmpty());
    }

    void longListsShowEveryName()
    {
        QVariantList many;
        // 40 areas with ids 500000 to 500039 and names "第0区" to "第39区"; no delegate is set for
        // this test.
        for (int i = 0; i < 40; ++i)
            many.append(area(500000 + i, QStringLiteral("第%1区").arg(i)));
        env->server().reply(kArea, serverAnswer(many));
        picker = new AddrCityController;
        navigation->pushViewController(picker, false);
        QTRY_COMPARE(shownNames().size(), 40);
        QCOMPARE(shownNames().last(), QStringLiteral("第39区"));
        // After scrolling to the bottom, the last row must lie in the viewport and its widget must
        // be visible.
        picker->tableView()->scrollToBottom();
        const QModelIndex last = picker->model()->index(39, 0);
        QVERIFY(picker->tableView()->viewport()->rect().intersects(picker->tableView()->visualRect(last)));
        QVERIFY(picker->tableView()->indexWidget(last)->isVisible());
    }
};

QTEST_MAIN(TestRegionPicker)
#include "tst_regionpicker.moc"
