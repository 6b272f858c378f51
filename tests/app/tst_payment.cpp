/*
 * Drives the payment page inside a freshly launched app: each test builds a new TestEnvironment,
 * launches an AppDelegate against it, and stacks a hall, a booking and a payment page.
 * PaymentFixture answers the server's requests. The sandbox wallet it installs shows an alert
 * whose buttons either pay or cancel, and the result comes back as a "提示" alert. Results are read
 * as the alert's "title|message", and each flow ends by checking which page is on top. init must
 * run before open, and cleanup drops the app before the environment it runs against.
 */
#include "app/AppDelegate.h"
#include "core/AppConfig.h"
#include "orders/Order_PayController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/WeChatResponse.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "tests/app/PaymentFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QFile>
#include <QTest>

#include <memory>

using Fields = QMap<QString, QString>;

namespace {
// The bare success line. The WeChat result shows only this when the fixture is installed without
// the sandbox wallet; kPaid below adds the sandbox's note to it.
const QString kPaidText = QStringLiteral("支付结果：订单支付成功");
// The sample run pays in the sandbox wallet, which says that nothing was paid.
const QString kPaid = kPaidText + QStringLiteral("\n（沙箱钱包的模拟支付：没有真实付款，服务器上的订单仍未支付）");

// The order handed to the page as number, type, name and price. Only the price varies between
// tests, down to values that are not amounts at all, such as "-1" or "abc".
PaymentHandoff handoff(const QString &price = QStringLiteral("37.50"))
{
    return {QStringLiteral("201605121234"), QStringLiteral("牌馆订单"), QStringLiteral("预约牌馆西湖牌友会馆"), price};
}

// Joins title and message with '|' so that one comparison checks both. With no alert up it gives
// an empty string, so QTRY polls can run before the alert exists.
QString alertText()
{
    AlertView *alert = UiProbe::alert();
    return alert ? alert->title() + QLatin1Char('|') + alert->message() : QString();
}

// Returns a copy of `fields` with every key of `changes` set over it, because QMap::insert
// replaces an existing key. For example, successFields() with result_code set to FAIL gives an
// otherwise valid answer that reports failure.
Fields withFields(Fields fields, const Fields &changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        fields.insert(it.key(), it.value());
    return fields;
}
} // namespace

// The payment page: its choices, both services through the sandbox wallet and the app's URL
// schemes back to the application delegate, the failures on the way, and the return to the
// screen that opened the booking.
class TestPayment : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Reset before `env` in cleanup, so the app goes while the server and clock it uses still
    // exist.
    std::unique_ptr<AppDelegate> app;
    NavigationController *navigation = nullptr;
    // Guarded pointers: they turn null if the page is deleted, which lets resultAfterThePageLeft
    // check that the payment page is still alive.
    QPointer<ViewController> hallPage;
    QPointer<Order_PayController> pay;

    // The page now in view. Most flows end by comparing it with the hall or the payment page.
    ViewController *top() const { return navigation->topViewController(); }

    // Launches the app, then opens hall -> booking -> payment on its navigation stack.
    void open(const PaymentHandoff &order = handoff(), bool sandboxWallet = true)
    {
        // Installed before launch, so the app starts against the fixture. With `sandboxWallet`
        // false, neither wallet is present, which is what walletMissing relies on.
        PaymentFixture::install(env->server(), sandboxWallet);
        app = std::make_unique<AppDelegate>();
        QVERIFY(app->applicationDidFinishLaunchingWithOptions({}));
        // The launched window's root must be a NavigationController, or nothing below can push.
        navigation = qobject_cast<NavigationController *>(app->window()->rootViewController());
        QVERIFY(navigation);
        hallPage = new ViewController;
        hallPage->setTitle(QStringLiteral("西湖牌友会馆详情"));
        navigation->pushViewController(hallPage, false);
        auto *booking = new ViewController;
        booking->setTitle(QStringLiteral("订单确认"));
        navigation->pushViewController(booking, false);
        // After this push the stack holds root, hall, booking and payment. Paying or going back
        // pops two pages, which leaves root and hall; backButtonReturnsToTheHall counts exactly
        // those 2.
        pay = new Order_PayController;
        pay->setHandoff(order);
        navigation->pushViewController(pay, false);
    }

    void choose(const QString &method)
    {
        // Any method other than "alipay" taps the WeChat button.
        UiProbe::tap(method == QLatin1String("alipay") ? pay->aliButton() : pay->wechatButton());
    }

private Q_SLOTS:
    void init()
    {
        // A fresh environment for every test, so server replies and requests recorded in one test
        // never reach the next.
        env = std::make_unique<TestEnvironment>();
        // Past the guide: the app opens on the login screen.
        UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("firstLaunch"));
    }

    void cleanup()
    {
        // The app first, then the environment it was launched in.
        app.reset();
        env.reset();
    }

    void pageShowsTheOrder()
    {
        open();
        // The page's title replaces the booking's in the navigation bar.
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("确认支付"));
        QCOMPARE(pay->orderNO()->text(), QStringLiteral("201605121234"));
        QCOMPARE(pay->orderType()->text(), QStringLiteral("牌馆订单"));
        QCOMPARE(pay->orderName()->text(), QStringLiteral("预约牌馆西湖牌友会馆"));
        // The price is shown with a leading "¥" added to the handed string.
        QCOMPARE(pay->orderPrice()->text(), QStringLiteral("¥37.50"));
        QVERIFY(pay->wechatView()->isVisible());
        QVERIFY(pay->aliView()->isVisible());
        // WeChat Pay is the choice already made when the page opens.
        QVERIFY(pay->wechatButton()->isChecked());
        QVERIFY(!pay->aliButton()->isChecked());
        // The page waits for no WeChat Pay result before it sent a request.
        QVERIFY(!app->customWechatPayDelegate());
    }

    // Prices that are not a positive amount: zero, negative, and text that does not parse.
    void noAmountNoChoice_data()
    {
        QTest::addColumn<QString>("price");
        QTest::newRow("0.00") << QStringLiteral("0.00");
        QTest::newRow("below 0") << QStringLiteral("-1");
        QTest::newRow("not a number") << QStringLiteral("abc");
    }

    void noAmountNoChoice()
    {
        QFETCH(QString, price);
        open(handoff(price));
        // With no amount, the caption and both payment rows stay hidden.
        QVERIFY(!pay->payTypeLab()->isVisible());
        QVERIFY(!pay->wechatView()->isVisible());
        QVERIFY(!pay->aliView()->isVisible());
        UiProbe::tap(pay->payButton());
        // The pay button then shows only this toast. It opens no wallet alert and sends no
        // unified-order request.
        QCOMPARE(UiProbe::toastText(), QStringLiteral("后台直接修改状态"));
        QVERIFY(!UiProbe::alert());
        QVERIFY(env->server().requests(PaymentFixture::kUnifiedOrderPath).isEmpty());
    }

    // The two buttons act as one choice: checking one unchecks the other.
    void oneChoiceSelected()
    {
        open();
        choose(QStringLiteral("alipay"));
        QVERIFY(pay->aliButton()->isChecked());
        QVERIFY(!pay->wechatButton()->isChecked());
        choose(QStringLiteral("wechat"));
        QVERIFY(pay->wechatButton()->isChecked());
        QVERIFY(!pay->aliButton()->isChecked());
        // Tapping the chosen one again keeps it chosen.
        choose(QStringLiteral("wechat"));
        QVERIFY(pay->wechatButton()->isChecked());
        QVERIFY(!pay->aliButton()->isChecked());
    }

    // A payment row answers across its whole width, its caption included, not only on its
    // tick: the choice shown is the one paid with.
    void rowsAnswerAcrossTheirWidth_data()
    {
        // Six rows, covering each method tapped on its caption, its blank body and its tick.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("where");
        for (const char *method : {"alipay", "wechat"}) {
            for (const char *where : {"caption", "row body", "tick"})
                QTest::addRow("%s, %s", method, where) << method << where;
        }
    }

    void rowsAnswerAcrossTheirWidth()
    {
        QFETCH(QString, method);
        QFETCH(QString, where);
        open();
        const bool alipay = method == QLatin1String("alipay");
        // Start from the other choice.
        choose(alipay ? QStringLiteral("wechat") : QStringLiteral("alipay"));
        // The caption text that tapText looks for inside the row.
        const QString caption = alipay ? QStringLiteral("支付宝支付") : QStringLiteral("微信支付");
        QWidget *row = alipay ? pay->aliView() : pay->wechatView();
        if (where == QLatin1String("caption")) {
            QVERIFY(UiProbe::tapText(row, caption));
        } else if (where == QLatin1String("row body")) {
            // The white between the caption and the tick.
            UiProbe::tapAt(row->mapTo(row->window(), QPoint(row->width() / 2, row->height() - 5)));
        } else {
            // The tick itself, the only target that a tap on the button alone would reach.
            QVERIFY(UiProbe::tap(alipay ? pay->aliButton() : pay->wechatButton()));
        }
        QCOMPARE(pay->aliButton()->isChecked(), alipay);
        QCOMPARE(pay->wechatButton()->isChecked(), !alipay);

        UiProbe::tap(pay->payButton());
        // Polled, because the wallet alert appears only after the page's request has been
        // answered.
        QTRY_VERIFY(alertText().startsWith(QStringLiteral("沙箱钱包|")));
        // The wallet's message opens with the service it was asked to use, so this proves the
        // shown choice is the one paid with.
        QVERIFY(UiProbe::alert()->message().startsWith(alipay ? QStringLiteral("支付宝付款") : QStringLiteral("微信支付")));
    }

    void payInTheSandboxWallet_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("walletButton");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("backAtHall");

        // Only a paid result takes the member back to the hall; a cancelled one leaves them on the
        // payment page.
        QTest::newRow("Alipay paid") << "alipay" << "确认支付" << kPaid << true;
        QTest::newRow("Alipay cancelled") << "alipay" << "取消" << "支付结果：用户中途取消" << false;
        QTest::newRow("WeChat Pay paid") << "wechat" << "确认支付" << kPaid << true;
        QTest::newRow("WeChat Pay cancelled") << "wechat" << "取消" << "支付结果：用户取消" << false;
    }

    void payInTheSandboxWallet()
    {
        QFETCH(QString, method);
        QFETCH(QString, walletButton);
        QFETCH(QString, result);
        QFETCH(bool, backAtHall);
        open();
        choose(method);
        UiProbe::tap(pay->payButton());

        // The wallet shows what it was handed.
        QTRY_VERIFY(alertText().startsWith(QStringLiteral("沙箱钱包|")));
        if (method == QLatin1String("alipay")) {
            QCOMPARE(UiProbe::alert()->message(), QStringLiteral("支付宝付款\n牌馆订单\n¥37.50"));
        } else {
            // The WeChat wallet is handed the prepay id from the unified-order answer, not the
            // order's own fields.
            QCOMPARE(UiProbe::alert()->message(), QStringLiteral("微信支付\n预支付交易单 ") + PaymentFixture::kPrepayId);
            const QString sent = QString::fromUtf8(env->server().lastRequest(PaymentFixture::kUnifiedOrderPath).body);
            QVERIFY(sent.contains(QStringLiteral("<out_trade_no>201605121234</out_trade_no>")));
            // total_fee is in cents, so the price "37.50" is sent as 3750.
            QVERIFY(sent.contains(QStringLiteral("<total_fee>3750</total_fee>")));
            QVERIFY(sent.contains(QStringLiteral("<body>牌馆订单</body>")));
            // Once the answer has come, the page's waiting indicator is gone.
            QVERIFY(UiProbe::waitingHints(pay->view()).isEmpty());
        }
        // "确认支付" pays and "取消" cancels in the wallet. Each answer returns through the app's URL
        // scheme.
        QVERIFY(UiProbe::tapAlertButton(walletButton));

        // Back through the app's scheme, the router and the application delegate.
        QTRY_COMPARE(alertText(), QStringLiteral("提示|") + result);
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("确定")));
        if (backAtHall) {
            // Paid: two pages are popped, and the hall is on top.
            QCOMPARE(top(), hallPage.data());
        } else {
            QCOMPARE(top(), pay.data());
            QVERIFY(!UiProbe::alert());
        }
    }

    void walletMissing_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("message");
        QTest::newRow("Alipay") << "alipay" << "提示信息|未安装支付宝钱包!";
        QTest::newRow("WeChat Pay") << "wechat" << "提示信息|未安装微信客户端!";
    }

    void walletMissing()
    {
        QFETCH(QString, method);
        QFETCH(QString, message);
        // The fixture is installed without the sandbox wallet, so neither payment app is found.
        open(handoff(), false);
        choose(method);
        UiProbe::tap(pay->payButton());
        QTRY_COMPARE(alertText(), message);
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("确定")));
        // After the missing-wallet alert is closed, the member stays on the payment page.
        QCOMPARE(top(), pay.data());
        QVERIFY(!UiProbe::alert());
    }

    void prepayFailures_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("notice");

        // Each row gives a unified-order answer that must end in an error notice with the given
        // text. Where the answer carries a usable return_msg, that is the text shown; otherwise
        // the notice is the generic "支付错误".
        QTest::newRow("return_code FAIL")
            << PaymentFixture::unifiedOrderAnswer({{QStringLiteral("return_code"), QStringLiteral("FAIL")},
                                                   {QStringLiteral("return_msg"), QStringLiteral("签名错误")}})
            << 0 << "签名错误";
        // A plain return_msg, not wrapped in CDATA, is still read.
        QTest::newRow("return_msg without CDATA")
            << QByteArray("<xml><return_code>FAIL</return_code><return_msg>appid不存在</return_msg></xml>") << 0
            << "appid不存在";
        // An answer that is successful in every field but signed with another key fails, and its
        // return_msg is not shown.
        QTest::newRow("signed with another key")
            << PaymentFixture::unifiedOrderAnswer(withFields(PaymentFixture::successFields(),
                                                             {{QStringLiteral("return_msg"), QStringLiteral("已支付")}}),
                                                  QStringLiteral("another key"))
            << 0 << "支付错误";
        QTest::newRow("result_code FAIL")
            << PaymentFixture::unifiedOrderAnswer(withFields(PaymentFixture::successFields(),
                                                             {{QStringLiteral("result_code"), QStringLiteral("FAIL")},
                                                              {QStringLiteral("return_msg"), QStringLiteral("订单已关闭")}}))
            << 0 << "订单已关闭";
        QTest::newRow("not XML") << QByteArray("oops") << 0 << "支付错误";
        // The answer is held back 600 s. The test advances the clock only 5 s, so the page's own
        // wait has to end first with the generic error.
        QTest::newRow("time-out") << PaymentFixture::unifiedOrderAnswer(PaymentFixture::successFields()) << 600000 << "支付错误";
    }

    void prepayFailures()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, delayMs);
        QFETCH(QString, notice);
        open();
        // Clears the server before the reply below is set, so that reply is the unified order's
        // only answer.
        env->server().clear();
        env->server().reply(PaymentFixture::kUnifiedOrderPath, answer, 200, delayMs, "text/xml");
        UiProbe::tap(pay->payButton());
        // The page waits behind its indicator, not frozen.
        QCOMPARE(UiProbe::waitingHints(pay->view()), QStringList{QString()});
        QTRY_COMPARE(env->server().requests(PaymentFixture::kUnifiedOrderPath).size(), 1);
        if (delayMs > 0) {
            // A second tap while waiting places no second order.
            UiProbe::tapCovered(pay->payButton());
            env->clock().advance(5000);
        }
        QTRY_COMPARE(UiProbe::noticeText(), notice);
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("error"));
        QVERIFY(UiProbe::waitingHints(pay->view()).isEmpty());
        QVERIFY(!UiProbe::alert());
        // Still one request, after both the failure and the tap made while waiting.
        QCOMPARE(env->server().requests(PaymentFixture::kUnifiedOrderPath).size(), 1);
        QCOMPARE(top(), pay.data());
    }

    void alipayResults_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");

        // Alipay's result string: key="value" pieces joined by '&'. A pay counts only if its
        // out_trade_no is this order's and its last success piece is "true".
        const QString order = QStringLiteral("partner=\"2088101568358171\"&out_trade_no=\"201605121234\"&subject=\"牌馆订单\"");
        QTest::newRow("paid") << "9000" << order + "&success=\"true\"&sign_type=\"RSA\"" << kPaid;
        QTest::newRow("the last success piece wins") << "9000" << order + "&success=\"false\"&success=\"true\"" << kPaid;
        QTest::newRow("9000 without success") << "9000" << order << "支付结果：订单支付失败";
        QTest::newRow("9000, success false") << "9000" << order + "&success=\"false\"" << "支付结果：订单支付失败";
        QTest::newRow("9000 for another order")
            << "9000" << "out_trade_no=\"201605129999\"&success=\"true\"" << "支付结果：订单支付失败";
        QTest::newRow("cancelled") << "6001" << "" << "支付结果：用户中途取消";
        QTest::newRow("network") << "6002" << "" << "支付结果：网络连接出错";
        QTest::newRow("unknown status") << "1234" << "" << "支付结果：订单支付失败";
    }

    void alipayResults()
    {
        QFETCH(QString, status);
        QFETCH(QString, result);
        QFETCH(QString, message);
        open();
        // The result is fed to the page directly, without going through the wallet.
        pay->alipayResult({{QStringLiteral("resultStatus"), status}, {QStringLiteral("result"), result}});
        QCOMPARE(alertText(), QStringLiteral("提示|") + message);
        // Only the paid alert carries kAlipayPaidTag. Its "确定" is the one that leaves the page;
        // every other result's alert has tag 0.
        QCOMPARE(UiProbe::alert()->tag(), message == kPaid ? Order_PayController::kAlipayPaidTag : 0);
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("确定")));
        // The cast gives both branches of the conditional one pointer type.
        QCOMPARE(top(), message == kPaid ? hallPage.data() : static_cast<ViewController *>(pay.data()));
    }

    void weChatResults_data()
    {
        // The code is WeChat's: 0 paid, -1 failed, -2 cancelled. `tables` false empties the
        // config, so no code has a text of its own.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("tables");
        QTest::addColumn<bool>("sandbox");
        QTest::addColumn<QString>("message");
        QTest::newRow("paid") << 0 << true << true << kPaid;
        QTest::newRow("paid, no sandbox wallet") << 0 << true << false << kPaidText;
        QTest::newRow("failed") << -1 << true << true << "支付结果：支付失败";
        QTest::newRow("cancelled") << -2 << true << true << "支付结果：用户取消";
        QTest::newRow("no text for the code") << -3 << true << true << "支付结果：订单支付失败";
        QTest::newRow("no tables") << -2 << false << true << "支付结果：订单支付失败";
    }

    void weChatResults()
    {
        QFETCH(int, code);
        QFETCH(bool, tables);
        QFETCH(bool, sandbox);
        QFETCH(QString, message);
        if (!tables) {
            // Writes "{}" as the user config and points AppConfig at it. With no tables, even -2
            // falls back to the general failure text.
            QFile empty(env->root() + QStringLiteral("/UserConfigInfo.json"));
            QVERIFY(empty.open(QIODevice::WriteOnly));
            empty.write("{}");
            empty.close();
            AppConfig::setUserConfigInfoPath(empty.fileName());
        }
        open(handoff(), sandbox);
        // As the page registers when its request went out.
        app->setCustomWechatPayDelegate(pay, PaymentFixture::kPrepayId);
        // The response names the same prepay id as the registration above, which is how it finds
        // the page.
        app->onResp({WeChatResponse::Type::Pay, code, QString(), PaymentFixture::kPrepayId});
        // Points AppConfig back at its default path after every run of the test, whatever `tables`
        // was.
        AppConfig::setUserConfigInfoPath(QString());
        QCOMPARE(alertText(), QStringLiteral("提示|") + message);
        // Only code 0 gives the WeChat paid tag, whose "确定" pops to the hall.
        QCOMPARE(UiProbe::alert()->tag(), code == 0 ? Order_PayController::kWechatPaidTag : 0);
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("确定")));
        QCOMPARE(top(), code == 0 ? hallPage.data() : static_cast<ViewController *>(pay.data()));
    }

    // Two payment pages, the second opened while the first waits for WeChat: each result goes
    // to the page whose request it answers, and a stale one to none.
    void twoPaymentPagesEachGetTheirOwnResult()
    {
        open();
        // The next unified order answers with a different prepay id, so the two pages' requests
        // can be told apart.
        env->server().reply(PaymentFixture::kUnifiedOrderPath,
                            PaymentFixture::unifiedOrderAnswer(withFields(PaymentFixture::successFields(),
                                                                          {{QStringLiteral("prepay_id"), QStringLiteral("wxSecondPrepay")}})),
                            200, 0, "text/xml");
        QPointer<Order_PayController> first = pay;
        // The first page's request is answered with kPrepayId.
        UiProbe::tap(first->payButton());
        QTRY_VERIFY(alertText().startsWith(QStringLiteral("沙箱钱包|")));
        AlertView *firstWallet = UiProbe::alert();
        QVERIFY(firstWallet->message().endsWith(PaymentFixture::kPrepayId));

        // Another order's page over it: it takes nothing of the first page's payment.
        auto *second = new Order_PayController;
        second->setHandoff({QStringLiteral("201605129999"), QStringLiteral("名师订单"), QStringLiteral("预约名师陈老师"),
                            QStringLiteral("80.00")});
        navigation->pushViewController(second, false);
        // The first wallet is confirmed while the second page is on top. The result alert still
        // belongs to the first page.
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("确认支付")));
        QTRY_COMPARE(alertText(), QStringLiteral("提示|") + kPaid);
        QCOMPARE(UiProbe::alert()->tag(), int(Order_PayController::kWechatPaidTag));
        // The first page's alert: "确定" takes the first page two screens back, to the hall.
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("确定")));
        // Two pages above the first page are popped, the second page with them, so the hall is on
        // top.
        QCOMPARE(top(), hallPage.data());

        // The second page pays; a late answer to the first request reaches nobody.
        navigation->pushViewController(new ViewController, false);
        // A new payment page over a filler page, so it too sits two above the hall.
        pay = new Order_PayController;
        pay->setHandoff(handoff(QStringLiteral("80.00")));
        navigation->pushViewController(pay, false);
        UiProbe::tap(pay->payButton());
        // The second request has been answered with the second prepay id.
        QTRY_VERIFY(alertText().endsWith(QStringLiteral("wxSecondPrepay")));
        AlertView *wallet = UiProbe::alert();
        // A late response for the first prepay id: no result alert opens, and the second wallet
        // stays up.
        app->onResp({WeChatResponse::Type::Pay, 0, QString(), PaymentFixture::kPrepayId});
        QCOMPARE(UiProbe::alert(), wallet);
        // Cancelling the second wallet still reaches its own page.
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("取消")));
        QTRY_COMPARE(alertText(), QStringLiteral("提示|支付结果：用户取消"));
    }

    void backButtonReturnsToTheHall()
    {
        open();
        // The left bar item pops two pages, the booking with the payment.
        UiProbe::tapBarItem(pay->navigationItem()->leftBarButtonItem());
        QCOMPARE(top(), hallPage.data());
        QCOMPARE(navigation->viewControllers().size(), 2);
    }

    // The application delegate keeps a page that left while its payment was out: its result
    // still shows, and goes nowhere.
    void resultAfterThePageLeft()
    {
        open();
        app->setCustomWechatPayDelegate(pay, PaymentFixture::kPrepayId);  // as its request went out
        // The page leaves, and its deferred deletes run at once. It survives because the
        // application delegate still holds it.
        pay->backPage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(pay);
        app->onResp({WeChatResponse::Type::Pay, 0, QString(), PaymentFixture::kPrepayId});
        // The result alert still shows for the page that left.
        QCOMPARE(alertText(), QStringLiteral("提示|") + kPaid);
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("确定")));
        // Its "确定" pops nothing more than the hall, so the stack stays at two.
        QCOMPARE(top(), hallPage.data());
        QCOMPARE(navigation->viewControllers().size(), 2);
    }
};

QTEST_MAIN(TestPayment)
#include "tst_payment.moc"
