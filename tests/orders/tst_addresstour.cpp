/*
 * Brings four address screens into the test window from sample-server data and captures each with
 * the screen check. Each data row carries a Show function. It scripts the fake server, pushes one
 * controller and waits for the state to capture, returning false if that state never comes. tour
 * then checks the navigation title and takes a screenshot named after the row.
 */
#include "core/AppConfig.h"
#include "orders/AddrCityController.h"
#include "orders/AddressListController.h"
#include "orders/AddressListModel.h"
#include "orders/SetCityController.h"
#include "orders/modifyAddrController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"
#include "tools/sample-server/SampleShop.h"

#include <QJsonDocument>
#include <QTest>

#include <functional>

namespace {
// Path of the address list requests.
const QString kAddresses = QStringLiteral("shop/member/MemberAddress.html");
const QString kAreaPath = QStringLiteral("shop/area.ajax");

// Scripts what the sample server would answer to these "v"s, in order.
void serve(FakeAppServer &server, const QString &path, const QStringList &vs)
{
    // Answers come from the sample shop over its data directory, so the screens show the sample
    // server's data.
    SampleShop shop{QDir(TestPaths::sampleRoot())};
    // Clearing first leaves only these answers, in the given order.
    server.clear();
    for (const QString &v : vs) {
        // A v the shop has no answer for scripts nothing, so the answers after it move up.
        if (const std::optional<QJsonObject> answer = shop.answer(path, v))
            server.reply(path, QJsonDocument(*answer).toJson(QJsonDocument::Compact));
    }
}
} // namespace

// The address book's screens and both pickers rendered to PNG under the build's test output,
// from the sample server's data.
class TestAddressTour : public QObject {
    Q_OBJECT

    using Show = std::function<bool(TestEnvironment &env, NavigationController *navigation)>;

private Q_SLOTS:
    void tour_data()
    {
        QTest::addColumn<Show>("show");
        QTest::addColumn<QString>("title");

        QTest::newRow("address-list") << Show([](TestEnvironment &env, NavigationController *navigation) {
            serve(env.server(), kAddresses, {QStringLiteral("{\"service\":\"get\"}")});
            auto *list = new AddressListController;
            navigation->pushViewController(list, false);
            // Three records give 2·3+2 = 8 rows.
            return QTest::qWaitFor([list] { return list->addressArray().size() == 3 && list->model()->rowCount() == 8; });
        }) << QStringLiteral("我的收货地址");

        QTest::newRow("edit-form") << Show([](TestEnvironment &, NavigationController *navigation) {
            auto *form = new modifyAddrController;
            // The sex value here is expected to check the madam button, which the function
            // returns.
            form->setAddrDict({{QStringLiteral("id"), 2},
                               {QStringLiteral("receiveName"), QStringLiteral("李秀兰")},
                               {QStringLiteral("receiveTel"), QStringLiteral("13955110022")},
                               {QStringLiteral("qu"), QStringLiteral("安徽芜湖镜湖区")},
                               {QStringLiteral("address"), QStringLiteral("中山路 18 号")},
                               {QStringLiteral("sex"), QStringLiteral("女士")}});
            navigation->pushViewController(form, false);
            return form->sexButton(AddressFormController::MadamTag)->isChecked();
        }) << QStringLiteral("修改收货地址");

        QTest::newRow("region-picker-cities") << Show([](TestEnvironment &env, NavigationController *navigation) {
            // Two area answers: one for the first level, one for the level below the tapped entry.
            serve(env.server(), kAreaPath, {QStringLiteral("{}"), QStringLiteral("{\"id\":340000}")});
            auto *picker = new AddrCityController;
            navigation->pushViewController(picker, false);
            if (!QTest::qWaitFor([picker] { return picker->model()->rowCount() == 4; }))
                return false;
            // The environment's clock is moved on by 1000 before the tap and again after the
            // second level shows.
            env.clock().advance(1000);
            UiProbe::tapRow(picker->tableView(), 0);
            // The comma expression advances the clock, then yields true.
            return QTest::qWaitFor([picker] { return picker->shownLevel() == 2 && picker->model()->rowCount() == 4; })
                   && (env.clock().advance(1000), true);
        }) << QStringLiteral("选择地区");

        QTest::newRow("city-picker-open") << Show([](TestEnvironment &env, NavigationController *navigation) {
            serve(env.server(), kAreaPath, {QString(), QStringLiteral("{\"id\":\"340000\"}")});
            auto *picker = new SetCityController;
            picker->setIsMainPage(true);
            picker->setDefaultCity(QStringLiteral("合肥"));
            navigation->pushViewController(picker, false);
            if (!QTest::qWaitFor([picker] { return picker->model()->rowCount() == 4; }))
                return false;
            // Tapping the tag-100 view in the table grows the list from 4 to 8 rows.
            UiProbe::tap(qobject_cast<QWidget *>(ViewTag::viewWithTag(picker->tableView(), 100)));
            return QTest::qWaitFor([picker] { return picker->model()->rowCount() == 8; });
        }) << QStringLiteral("设置所在城市");
    }

    void tour()
    {
        QFETCH(Show, show);
        QFETCH(QString, title);
        // Each row gets its own environment and saved user.
        TestEnvironment env(Window::defaultSize());
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}});
        NavigationController *navigation = env.navigation(QStringLiteral("我的"));
        // False means the screen never reached the state to capture.
        QVERIFY(show(env, navigation));
        QCOMPARE(UiProbe::navigationTitle(), title);
        VELMORA_VERIFY_SCREEN(&env.window(), QStringLiteral("tour-addresses-") + QString::fromLatin1(QTest::currentDataTag()));
    }
};

QTEST_MAIN(TestAddressTour)
#include "tst_addresstour.moc"
