/*
 * Drives the app end to end through two payment roads against a fake app server: a booking made
 * from the home page's first hall, and an unpaid order opened from the order list. Before each
 * test, init builds a fresh test environment, sets build settings, a messaging account and the
 * first-launch flag, then swaps the payment fixture's replies for the sample server's files;
 * cleanup tears the app and the environment down. Both tests log in the same sample member and tap
 * through whichever controller is on top of the navigation stack. They then check the sandbox
 * wallet's alerts and the page the member lands on.
 */
#include "app/AppDelegate.h"
#include "app/LoginController.h"
#include "app/MainController.h"
#include "core/NoticeHUD.h"
#include "home/HomeController.h"
#include "home/Home_PGDetailController.h"
#include "orders/My_OrderController.h"
#include "orders/Order_CardController.h"
#include "orders/Order_CardDetailController.h"
#include "orders/Order_PayController.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/app/PaymentFixture.h"
#include "tests/home/WebPageProbe.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"
#include "tools/sample-server/SampleMembers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextStream>

#include <memory>

namespace {
// The same member and password are given to the embedded messaging server in init, looked up in
// the sample members' records, and typed into the login form, so all three must agree.
const QString kMember = QStringLiteral("13800000000");
const QString kPassword = QStringLiteral("123456");
// The sandbox wallet says it moved no money.
const QString kSandboxPaid = QStringLiteral("提示|支付结果：订单支付成功\n（沙箱钱包的模拟支付：没有真实付款，服务器上的订单仍未支付）");

// The sample server's answers for the road, the merchant service's included, from the fake
// app server.
void serveSamples(FakeAppServer &server)
{
    // Each of these paths is answered with the sample file of the same name with .json added.
    for (const QString &path : {QStringLiteral("shop/index.ajax"), QStringLiteral("shop/brand/brandMealContent.ajax"),
                                QStringLiteral("shop/brand/signBrand.ajax")})
        server.reply(path, TestPaths::sampleFile(path + QStringLiteral(".json")));
    // The road books the first hall.
    server.reply(QStringLiteral("shop/brand/brandFindById.ajax"),
                 TestPaths::sampleChoice(QStringLiteral("shop/brand/brandFindById.ajax.json"), QStringLiteral("1")));
    // The sample server signs its members in from their records.
    QString console;
    // The members' lookup writes its output into this string, which nothing reads afterwards.
    QTextStream out(&console);
    SampleMembers members{QDir(TestPaths::sampleRoot()), out};
    const std::optional<QJsonObject> login =
        members.answer(QStringLiteral("shop/member/login.html"), {{"loginName", kMember}, {"passWord", kPassword}});
    // If the members give no answer, the login reply is an empty JSON object rather than nothing.
    server.reply(QStringLiteral("shop/member/login.html"), QJsonDocument(login.value_or(QJsonObject())).toJson());
    server.reply(QStringLiteral("shop/brand/brandMessage.html"), TestPaths::sampleFile(QStringLiteral("shop/brand/brandMessage.html")), 200, 0,
                 "text/html; charset=utf-8");
    server.reply(PaymentFixture::kUnifiedOrderPath, TestPaths::sampleFile(QStringLiteral("pay/unifiedorder.xml")), 200, 0, "text/xml");
    // Every file in the sample upload folder is served under upload/ with an image/jpeg type,
    // whatever its extension.
    for (const QString &name : QDir(TestPaths::sampleRoot() + QStringLiteral("/upload")).entryList(QDir::Files))
        server.reply(QStringLiteral("upload/") + name, TestPaths::sampleFile(QStringLiteral("upload/") + name), 200, 0, "image/jpeg");
}

// Joins the open alert's title and message with a bar, the form kSandboxPaid and the prepay
// expectations are written in. With no alert it gives an empty string, so QTRY_COMPARE keeps
// polling until one appears.
QString alertText()
{
    AlertView *alert = UiProbe::alert();
    return alert ? alert->title() + QLatin1Char('|') + alert->message() : QString();
}
} // namespace

// The whole booking road as a member walks it: login, home, a hall and its package, the
// booking, WeChat Pay in the sandbox wallet, the success alert and the way back to the hall,
// against the fake app server and its fake merchant service.
class TestBookingRoad : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Built inside each test rather than in init, so a test can add server replies before the app
    // starts.
    std::unique_ptr<AppDelegate> app;

    // The window's root controller is taken as the navigation controller; top() reads the
    // controller on top of its stack, which each step casts to the screen it expects.
    NavigationController *navigation() const { return qobject_cast<NavigationController *>(app->window()->rootViewController()); }
    ViewController *top() const { return navigation()->topViewController(); }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        Localization::install();
        BuildSettings::setValue(QStringLiteral("MessagingAppKey"), QStringLiteral("velmora#cardplay"));
        EmbeddedServer::shared()->createAccount(kMember, kPassword);
        UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("firstLaunch"));
        // The fixture is installed first, so its setup is done before the settings below are set.
        PaymentFixture::install(env->server());
        // WeChat Pay as scripts/run sets it up: its sample ids and API key, and the sample
        // server's answer in place of the fixture's.
        BuildSettings::setValue(QStringLiteral("WX_AppId"), QStringLiteral("wxvelmorasample"));
        BuildSettings::setValue(QStringLiteral("WX_MchId"), QStringLiteral("1900000109"));
        BuildSettings::setValue(QStringLiteral("WX_ApiKey"), QStringLiteral("velmora-sample-wechat-pay-key-01"));
        // Clearing after the fixture's install drops the fixture's replies, and serveSamples then
        // registers the sample answers in their place, the unified order path among them.
        env->server().clear();
        serveSamples(env->server());
    }

    void cleanup()
    {
        // The app is released before the environment it was built in.
        app.reset();
        env.reset();
    }

    // Logs in, books a package from the first hall, pays in the sandbox wallet and expects to land
    // back on the hall page.
    void loginToPaidBooking()
    {
        app = std::make_unique<AppDelegate>();
        QVERIFY(app->applicationDidFinishLaunchingWithOptions({}));
        auto *login = qobject_cast<LoginController *>(top());
        QVERIFY(login);
        login->username()->setText(kMember);
        login->password()->setText(kPassword);
        UiProbe::tap(login->loginButton());
        QTRY_VERIFY(qobject_cast<MainController *>(top()));

        // Home: the sample's four halls; the first one opens.
        auto *home = qobject_cast<HomeController *>(app->mainController()->viewControllers().value(0));
        QVERIFY(home);
        QTRY_COMPARE(home->brandList().size(), 5);
        const auto hallButton = [home]() -> QPushButton * {
            for (QPushButton *button : home->pgView()->findChildren<QPushButton *>()) {
                // The first hall's button is the one with view tag 500 among all buttons under the
                // page view.
                if (ViewTag::tag(button) == 500)
                    return button;
            }
            return nullptr;
        };
        // The rows are made once the page's first frame is drawn.
        QTRY_VERIFY(hallButton());
        QPushButton *firstHall = hallButton();
        // The button is scrolled into the scroll area's visible region before it is tapped.
        home->scrollView()->ensureWidgetVisible(firstHall);
        UiProbe::tap(firstHall);
        // QPointer lets the final comparison see a null pointer if the hall page is destroyed on
        // the way back.
        QPointer<Home_PGDetailController> hall = qobject_cast<Home_PGDetailController *>(top());
        QVERIFY(hall);
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::title(hall), QStringLiteral("牌馆详情"), WebPageProbe::kLoadMs);
        // The page is taken as loaded only once its title is set and no waiting hints remain.
        QTRY_VERIFY_WITH_TIMEOUT(UiProbe::waitingHints(hall->view()).isEmpty(), WebPageProbe::kLoadMs);

        // The package, picked on the hall's own page.
        ServerPageController *page = hall;
        // The link's own href is read from the page, so the click follows the same URL the page
        // holds.
        const QUrl choose(WebPageProbe::evaluate(page, QStringLiteral("document.getElementById('choose-12').href")).toString());
        WebPageProbe::click(page, QStringLiteral("choose-12"), choose);
        QTRY_COMPARE(hall->packages(), QStringLiteral("12"));
        UiProbe::tap(hall->reservationButton());

        // The booking: two hours at the sample's ¥42.50.
        auto *booking = qobject_cast<Order_CardController *>(top());
        QVERIFY(booking);
        QTRY_COMPARE(booking->headName()->text(), QStringLiteral("西湖牌友会馆"));
        UiProbe::tap(booking->countAdd());
        // One tap on the add button takes the count to two, so the total is 2 × 42.50 = 85.00.
        QCOMPARE(booking->totalPrice()->text(), QStringLiteral("85.00"));
        UiProbe::tap(booking->submitButton());
        QTRY_VERIFY(qobject_cast<Order_PayController *>(top()));
        // The order request must carry the signed-in member's id, 1, and the chosen package, 12.
        const RecordedRequest order = env->server().lastRequest(QStringLiteral("shop/brand/signBrand.ajax"));
        QCOMPARE(order.v.toMap().value(QStringLiteral("memberId")), QVariant(QStringLiteral("1")));
        QCOMPARE(order.v.toMap().value(QStringLiteral("brandMeals")), QVariant(QStringLiteral("12")));
        // The order's success is read, then the member number.
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("下单成功"));
        // The test clock is moved on by the first notice's own hide delay, after which the member
        // number notice is expected in its place.
        env->clock().advance(NoticeHUD::selfHideDelay(QStringLiteral("下单成功")));
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("会员编号 VM0001"));

        // Payment: WeChat Pay, chosen at first, confirmed in the sandbox wallet.
        auto *pay = qobject_cast<Order_PayController *>(top());
        QCOMPARE(pay->orderPrice()->text(), QStringLiteral("¥85.00"));
        UiProbe::tap(pay->payButton());
        QTRY_COMPARE(alertText(), QStringLiteral("沙箱钱包|微信支付\n预支付交易单 wx2016051200000001velmorasample"));
        const QString sent = QString::fromUtf8(env->server().lastRequest(PaymentFixture::kUnifiedOrderPath).body);
        // The unified order request carries the fee in cents of the shown price: 85.00 becomes
        // 8500.
        QVERIFY(sent.contains(QStringLiteral("<out_trade_no>201605120001</out_trade_no>")));
        QVERIFY(sent.contains(QStringLiteral("<total_fee>8500</total_fee>")));
        UiProbe::tapAlertButton(QStringLiteral("确认支付"));

        QTRY_COMPARE(alertText(), kSandboxPaid);
        UiProbe::tapAlertButton(QStringLiteral("确定"));
        // Once the success alert is dismissed, the stack must be back at the hall page, past the
        // booking and payment screens.
        QCOMPARE(top(), hall.data());
        QCOMPARE(UiProbe::navigationTitle(app->window()), QStringLiteral("西湖牌友会馆详情"));
    }

    // The order road: the list, a hall order waiting for payment, the sandbox wallet, the
    // success alert, and back on the list past the order's page.
    void orderListToPaidOrder()
    {
        // Extra replies are registered before the app starts: the order detail answers with sample
        // choice 1001, and the list page is served as HTML.
        env->server().reply(QStringLiteral("shop/order/orderDetail.ajax"),
                            TestPaths::sampleChoice(QStringLiteral("shop/order/orderDetail.ajax.json"), QStringLiteral("1001")));
        env->server().reply(QStringLiteral("shop/order/index.html"), TestPaths::sampleFile(QStringLiteral("shop/order/index.html")), 200, 0,
                            "text/html; charset=utf-8");
        app = std::make_unique<AppDelegate>();
        QVERIFY(app->applicationDidFinishLaunchingWithOptions({}));
        auto *login = qobject_cast<LoginController *>(top());
        QVERIFY(login);
        login->username()->setText(kMember);
        login->password()->setText(kPassword);
        UiProbe::tap(login->loginButton());
        QTRY_VERIFY(qobject_cast<MainController *>(top()));

        // The list is pushed by hand without animation, then asked to load item 1; QPointer guards
        // the final comparison as with the hall.
        QPointer<My_OrderController> list = new My_OrderController;
        navigation()->pushViewController(list, false);
        list->reloadDataByItem(1);
        ServerPageController *page = list;
        // Waits, under the web page load timeout, until the list's page shows four order links.
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::evaluate(page, QStringLiteral("document.querySelectorAll('a.order').length")).toInt(), 4,
                                  WebPageProbe::kLoadMs);
        const QUrl link(WebPageProbe::evaluate(page, QStringLiteral("document.getElementById('order-1001').href")).toString());
        WebPageProbe::click(page, QStringLiteral("order-1001"), link);
        auto *detail = qobject_cast<Order_CardDetailController *>(top());
        QVERIFY(detail);
        QTRY_VERIFY(detail->record().isLoaded());
        QCOMPARE(detail->submitButton()->text(), QStringLiteral("付款"));
        QVERIFY(detail->submitButton()->isEnabled());
        // The detail request must send exactly the order id and type 0.
        QCOMPARE(env->server().lastRequest(QStringLiteral("shop/order/orderDetail.ajax")).v.toMap(),
                 (QVariantMap{{QStringLiteral("id"), QStringLiteral("1001")}, {QStringLiteral("type"), QStringLiteral("0")}}));

        UiProbe::tap(detail->submitButton());
        auto *pay = qobject_cast<Order_PayController *>(top());
        QVERIFY(pay);
        QCOMPARE(pay->orderPrice()->text(), QStringLiteral("¥85.00"));
        UiProbe::tap(pay->payButton());
        QTRY_COMPARE(alertText(), QStringLiteral("沙箱钱包|微信支付\n预支付交易单 wx2016051200000001velmorasample"));
        UiProbe::tapAlertButton(QStringLiteral("确认支付"));
        QTRY_COMPARE(alertText(), kSandboxPaid);
        UiProbe::tapAlertButton(QStringLiteral("确定"));
        // Paying returns straight to the list, past the order's detail page.
        QCOMPARE(top(), list.data());
        QCOMPARE(UiProbe::navigationTitle(app->window()), QStringLiteral("我的订单"));
    }
};

QTEST_MAIN(TestBookingRoad)
#include "tst_bookingroad.moc"
