/*
 * Checks how the application delegate routes URLs that come back into the app through its schemes:
 * Alipay returns, WeChat Pay returns, sharing callbacks and unrelated links. Each test gets a
 * fresh environment, build settings and delegate from init, with a PayScreen set as the WeChat Pay
 * delegate for payRequest's prepay id. The table-driven urlReturns first sets which payment, if
 * any, is waiting. It then compares the delegate's answer, the status the waiting Alipay callback
 * received, the codes the screen received and the expected debug line. The later tests follow one
 * result through the sandbox wallet's alert and back through the router.
 */
#include "app/AppDelegate.h"
#include "core/CustomWechatPayDelegate.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/kits/AlipayKit.h"
#include "platform/kits/UrlSchemeRouter.h"
#include "platform/kits/WeChatKit.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {
// The Alipay return scheme that alipayReturn builds its URLs on and that payOrder is given, so
// both ends of a round trip use the same scheme.
const QString kAlipayScheme = QStringLiteral("alipay2088101568358171");
const QString kPayAppId = QStringLiteral("wxd930ea5d5a258f4f");
// The order string: the returns echo it with a success field appended, and
// alipayResultThroughTheRouter compares the result with exactly that.
const QString kPayment = QStringLiteral("partner=\"2088101568358171\"&out_trade_no=\"201605121234\"&subject=\"牌馆订单\""
                                        "&total_fee=\"37.50\"&sign=\"c2lnbg%3D%3D\"&sign_type=\"RSA\"");

// The host picks the route the delegate takes; the JSON carries the given status, the order with
// its success flag, and an empty memo.
QUrl alipayReturn(const QString &host, const QString &status)
{
    return UrlSchemeRouter::urlWithJson(kAlipayScheme, host,
                                        {{QStringLiteral("resultStatus"), status},
                                         {QStringLiteral("result"), kPayment + QStringLiteral("&success=\"true\"")},
                                         {QStringLiteral("memo"), QString()}});
}

// Its prepayId is the one init attaches the screen to and that every pay URL in the table carries.
WeChatPayRequest payRequest()
{
    return {kPayAppId, QStringLiteral("10000100"), QStringLiteral("wx201605121234"), QStringLiteral("N"), 1463000000,
            QStringLiteral("Sign=WXPay"), QStringLiteral("SIGN")};
}

// Stands for the payment page: a screen that takes WeChat Pay results.
class PayScreen : public ViewController, public CustomWechatPayDelegate {
public:
    // Every code in arrival order, compared whole against each row's expected list.
    QList<int> codes;
    // Where the codes are also written, to be read after the screen is gone.
    QList<int> *sink = nullptr;
    // Writes to both lists, so a page that has been popped can still report its codes through
    // sink.
    void callBackCustomWechatPayDelegate(int errCode) override
    {
        codes.append(errCode);
        if (sink)
            sink->append(errCode);
    }
};
} // namespace

// Payment and sharing returns through the app's URL schemes, as the application delegate
// hands them to the kits.
class TestPaymentReturns : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<AppDelegate> app;
    std::unique_ptr<PayScreen> screen;

private Q_SLOTS:
    // Build settings are set before the delegate launches, and the pay app id is registered with
    // the kit before the screen is attached.
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        BuildSettings::setValue(QStringLiteral("WeChatAppId"), QStringLiteral("wxshare0001"));
        BuildSettings::setValue(QStringLiteral("QQAppId"), QStringLiteral("100424468"));
        // Payments wait for their answer only where a wallet took them.
        BuildSettings::setValue(QStringLiteral("SandboxWallet"), QStringLiteral("1"));
        app = std::make_unique<AppDelegate>();
        QVERIFY(app->applicationDidFinishLaunchingWithOptions({}));
        WeChatKit::shared()->registerApp(kPayAppId);
        screen = std::make_unique<PayScreen>();
        app->setCustomWechatPayDelegate(screen.get(), payRequest().prepayId);
    }

    // The delegate goes first, so it is gone before the screen it was given; the environment goes
    // last.
    void cleanup()
    {
        app.reset();
        screen.reset();
        env.reset();
    }

    void urlReturns_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("waiting");  // the payment started before: "alipay", "wechat" or none
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("alipayStatus");  // what the waiting Alipay payment received
        QTest::addColumn<QList<int>>("wechatCodes");  // what the payment screen received
        // A regular expression for the expected debug line; an empty string means no message is
        // expected.
        QTest::addColumn<QString>("logged");

        QTest::newRow("safepay to the waiting payment")
            << alipayReturn("safepay", "9000") << "alipay" << true << "9000" << QList<int>() << "";
        QTest::newRow("safepay with none waiting")
            << alipayReturn("safepay", "9000") << "" << true << "" << QList<int>() << "^result = \\{.*\"resultStatus\":\"9000\"";
        // A platformapi return is logged and does not reach the waiting Alipay payment, so the
        // received status stays empty.
        QTest::newRow("platformapi") << alipayReturn("platformapi", "9000") << "alipay" << true << "" << QList<int>()
                                     << "^result = \\{.*\"resultStatus\":\"9000\"";
        // A return on the pay app id's scheme with ret 0 gives the screen code 0 and logs the
        // success line; the pattern is anchored at both ends.
        QTest::newRow("pay paid") << QUrl("wxd930ea5d5a258f4f://pay/?returnKey=&ret=0&prepayId=wx201605121234")
                                  << "wechat" << true << "" << QList<int>{0} << "^支付成功－PaySuccess，retcode = 0$";
        // ret -2 reaches the screen as -2, and the logged line carries the errStr text.
        QTest::newRow("pay cancelled") << QUrl("wxd930ea5d5a258f4f://pay/?ret=-2&prepayId=wx201605121234&errStr=cancel")
                                       << "wechat" << true << "" << QList<int>{-2} << "^错误，retcode = -2, retstr = cancel$";
        // With no WeChat request sent, a pay return is declined and reaches no screen.
        QTest::newRow("pay with none waiting") << QUrl("wxd930ea5d5a258f4f://pay/?ret=0&prepayId=wx201605121234") << ""
                                               << false << "" << QList<int>() << "";
        QTest::newRow("platformId=wechat") << UrlSchemeRouter::urlFromText("wxshare0001://platformId=wechat") << "" << true << ""
                                           << QList<int>() << "";
        // A share callback on a scheme other than the WeChat app id from the build settings is
        // declined.
        QTest::newRow("platformId=wechat of another app") << UrlSchemeRouter::urlFromText("wxother://platformId=wechat") << "" << false << ""
                                                          << QList<int>() << "";
        QTest::newRow("response_from_qq") << QUrl("tencent100424468://response_from_qq?source=qq&error=0") << "" << true
                                          << "" << QList<int>() << "";
        // A scheme none of the kits handles still gets true, with nothing delivered.
        QTest::newRow("any other host") << QUrl("velmora://open/1") << "" << true << "" << QList<int>() << "";
    }

    void urlReturns()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, waiting);
        QFETCH(bool, answer);
        QFETCH(QString, alipayStatus);
        QFETCH(QList<int>, wechatCodes);
        QFETCH(QString, logged);

        QObject payer;
        QString received;
        if (waiting == QLatin1String("alipay"))
            AlipayKit::shared()->payOrder(kPayment, kAlipayScheme, &payer, [&](const QVariantMap &result) {
                received = result.value(QStringLiteral("resultStatus")).toString();
            });
        if (waiting == QLatin1String("wechat"))
            QVERIFY(WeChatKit::shared()->sendReq(payRequest()));
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(logged));

        // The source application and annotation stay fixed; only the URL differs between rows.
        QCOMPARE(app->applicationOpenURL(url, QStringLiteral("com.example.wallet"), QVariant()), answer);
        QCOMPARE(received, alipayStatus);
        QCOMPARE(screen->codes, wechatCodes);
    }

    // The single-argument handler declines a share callback while a pay request is waiting, then
    // hands a pay return with ret -1 to the screen.
    void olderFormGoesToWeChat()
    {
        QVERIFY(WeChatKit::shared()->sendReq(payRequest()));
        QVERIFY(!app->applicationHandleOpenURL(UrlSchemeRouter::urlFromText(QStringLiteral("wxshare0001://platformId=wechat"))));
        QTest::ignoreMessage(QtDebugMsg, "错误，retcode = -1, retstr = ");
        QVERIFY(app->applicationHandleOpenURL(QUrl(QStringLiteral("wxd930ea5d5a258f4f://pay/?ret=-1&prepayId=wx201605121234"))));
        QCOMPARE(screen->codes, QList<int>{-1});
    }

    // The whole way back: the sandbox wallet returns through the app's scheme and the router.
    void weChatResultReachesTheScreenThatLeft()
    {
        // The page is made on the heap for the navigation stack to take over; guard lets the test
        // see when it is deleted.
        auto *page = new PayScreen;
        QList<int> received;
        page->sink = &received;
        QPointer<PayScreen> guard(page);
        auto *navigation = qobject_cast<NavigationController *>(app->window()->rootViewController());
        QVERIFY(navigation);
        navigation->pushViewController(page, false);
        app->setCustomWechatPayDelegate(page, payRequest().prepayId);
        // Popping and flushing deferred deletes would normally free the page; guard still being
        // set shows the delegate keeps it while its result is pending.
        navigation->popViewControllerAnimated(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard);

        QVERIFY(WeChatKit::shared()->sendReq(payRequest()));
        QTest::ignoreMessage(QtDebugMsg, "支付成功－PaySuccess，retcode = 0");
        // The sandbox wallet shows an alert, and tapping its button sends the result back through
        // the app's scheme.
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("确认支付")));
        QTRY_COMPARE(received, QList<int>{0});
        // The page has taken the fixture screen's place as delegate, so the screen receives
        // nothing.
        QVERIFY(screen->codes.isEmpty());

        // Its result came: the closed screen is let go.
        QTRY_VERIFY(!guard);
    }

    // An Alipay round trip through the sandbox wallet: the callback gets status 9000 and the order
    // echoed with its success flag.
    void alipayResultThroughTheRouter()
    {
        std::optional<QVariantMap> result;
        QObject payer;
        AlipayKit::shared()->payOrder(kPayment, kAlipayScheme, &payer, [&](const QVariantMap &dic) { result = dic; });
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("确认支付")));
        QTRY_VERIFY(result);
        QCOMPARE(result->value(QStringLiteral("resultStatus")).toString(), QStringLiteral("9000"));
        QCOMPARE(result->value(QStringLiteral("result")).toString(), kPayment + QStringLiteral("&success=\"true\""));
    }
};

QTEST_MAIN(TestPaymentReturns)
#include "tst_paymentreturns.moc"
