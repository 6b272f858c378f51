/*
 * Exercises the Alipay and WeChat kits and UrlSchemeRouter as they run on a desktop. With no
 * wallet the kits fail. With the "SandboxWallet" build setting on and a loopback app server host,
 * SandboxWallet shows an alert and its answer comes back as a URL through UrlSchemeRouter.
 * receiveAsTheApp registers a receiver tied to appDelegate that logs each URL, sends "safepay"
 * hosts to AlipayKit and sends "pay" hosts to WeChatKit. init rebuilds the environment, the
 * receiver and the WeChat registration for each test, and cleanup destroys appDelegate before the
 * environment. Further tests cover the router's queue, parsing URLs from the command line, reading
 * hosts, single-instance hand-over and JSON carried in URLs.
 */
#include "platform/foundation/BuildSettings.h"
#include "platform/kits/AlipayKit.h"
#include "platform/kits/SandboxWallet.h"
#include "platform/kits/UrlSchemeRouter.h"
#include "platform/kits/WeChatKit.h"
#include "platform/ui/AlertView.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <memory>

namespace {
// A signed order string. The sandbox alert reads its subject and total_fee, and a confirmed
// payment comes back with this same text plus &success="true".
const QString kPayment = QStringLiteral("partner=\"2088101568358171\"&out_trade_no=\"201605121234\"&subject=\"牌馆订单\""
                                        "&total_fee=\"37.50\"&sign=\"a%2Bb%3D\"&sign_type=\"RSA\"");
// The scheme the wallet answers through; Alipay answers in these tests arrive with it as their
// scheme.
const QString kReturnScheme = QStringLiteral("alipay2088101568358171");

// Field values for a WeChat pay request. Only the prepay id varies, and both the sandbox alert and
// the WeChat response carry it back.
WeChatPayRequest payRequest(const QString &prepayId = QStringLiteral("wx201605121234"))
{
    return {QStringLiteral("wxd930ea5d5a258f4f"), QStringLiteral("10000100"), prepayId, QStringLiteral("ABC"),
            1463000000, QStringLiteral("Sign=WXPay"), QStringLiteral("C380BEC2BFD727A4B6845133519F3AD6")};
}

// Collects every response WeChatKit hands to the delegate so tests can count them; a replayed or
// foreign answer must add none.
struct RecordingDelegate : WeChatResponseDelegate {
    QList<WeChatResponse> responses;
    void onResp(const WeChatResponse &response) override { responses.append(response); }
};
} // namespace

// The payment kits and the app's URL schemes on a desktop: no wallet, the sandbox wallet, and
// URLs coming in from the command line or a later instance.
class TestPaymentKits : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<QObject> appDelegate;
    QList<QUrl> received;
    // Results AlipayKit reports through the stand-by callback set in receiveAsTheApp. This happens
    // when no payOrder call is still waiting for the answer.
    QList<QVariantMap> standby;
    RecordingDelegate weChatDelegate;
    // What handleOpenURL returned for the last "pay" URL.
    bool weChatHandled = false;

    // The receiving side as the application delegate does it: Alipay by host, WeChat by host.
    void receiveAsTheApp()
    {
        // The receiver is tied to appDelegate, so resetting appDelegate drops it. It returns true
        // for every URL, whether or not a kit accepted it.
        UrlSchemeRouter::shared()->setReceiver(appDelegate.get(), [this](const QUrl &url) {
            received.append(url);
            if (url.host() == QLatin1String("safepay"))
                AlipayKit::shared()->processOrderWithPaymentResult(url, [this](const QVariantMap &result) { standby.append(result); });
            if (url.host() == QLatin1String("pay"))
                weChatHandled = WeChatKit::shared()->handleOpenURL(url, &weChatDelegate);
            return true;
        });
    }

private Q_SLOTS:
    // Each test gets a fresh environment, then the receiver and the WeChat app id. The id is the
    // same one payRequest uses, and WeChat answers arrive with it as their scheme.
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        appDelegate = std::make_unique<QObject>();
        received.clear();
        standby.clear();
        weChatDelegate.responses.clear();
        weChatHandled = false;
        receiveAsTheApp();
        WeChatKit::shared()->registerApp(QStringLiteral("wxd930ea5d5a258f4f"));
    }

    void cleanup()
    {
        // appDelegate goes first, so the receiver tied to it is gone before the environment is
        // torn down.
        appDelegate.reset();
        env.reset();
    }

    void noWalletOnThisDevice()
    {
        UrlSchemeRouter *router = UrlSchemeRouter::shared();
        // canOpenURL is false for "alipay:", which shows there is no wallet and the sandbox is off
        // by default.
        QVERIFY(!router->canOpenURL(QUrl(QStringLiteral("alipay:"))));
        QVERIFY(!WeChatKit::shared()->isWXAppInstalled());
        QVERIFY(!WeChatKit::shared()->sendReq(payRequest()));

        std::optional<QVariantMap> result;
        AlipayKit::shared()->payOrder(kPayment, kReturnScheme, appDelegate.get(), [&](const QVariantMap &dic) { result = dic; });
        QTRY_VERIFY(result);
        // Even without a wallet, payOrder answers, with resultStatus 4000, and shows no alert.
        QCOMPARE(result->value(QStringLiteral("resultStatus")).toString(), QStringLiteral("4000"));
        QVERIFY(!UiProbe::alert());
    }

    // Each row pairs the alert button to tap with the resultStatus and result text expected back;
    // cancelling gives an empty result.
    void sandboxAlipay_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("result");
        QTest::newRow("confirmed") << "确认支付" << "9000" << kPayment + "&success=\"true\"";
        QTest::newRow("cancelled") << "取消" << "6001" << "";
    }

    void sandboxAlipay()
    {
        QFETCH(QString, button);
        QFETCH(QString, status);
        QFETCH(QString, result);

        // "1", "true" and "on" all switch the sandbox on, as the tests show.
        BuildSettings::setValue(QStringLiteral("SandboxWallet"), QStringLiteral("1"));
        QVERIFY(UrlSchemeRouter::shared()->canOpenURL(QUrl(QStringLiteral("alipay:"))));
        std::optional<QVariantMap> answer;
        AlipayKit::shared()->payOrder(kPayment, kReturnScheme, appDelegate.get(), [&](const QVariantMap &dic) { answer = dic; });

        QVERIFY(UiProbe::alert());
        QCOMPARE(UiProbe::alert()->title(), QStringLiteral("沙箱钱包"));
        QVERIFY(UiProbe::alert()->message().contains(QStringLiteral("牌馆订单")));
        // The alert shows the order's subject and its total_fee with a yuan sign, both read out of
        // kPayment.
        QVERIFY(UiProbe::alert()->message().contains(QStringLiteral("¥37.50")));
        QVERIFY(UiProbe::tapAlertButton(button));
        QTRY_VERIFY(answer);

        // Back through the app's own return scheme, host "safepay".
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().scheme(), kReturnScheme);
        QCOMPARE(received.first().host(), QStringLiteral("safepay"));
        QCOMPARE(answer->value(QStringLiteral("resultStatus")).toString(), status);
        QCOMPARE(answer->value(QStringLiteral("result")).toString(), result);
        QVERIFY(standby.isEmpty());

        // The same answer again finds no payment waiting: only the stand-by callback gets it.
        UrlSchemeRouter::shared()->openURL(received.first());
        QTRY_COMPARE(standby.size(), 1);
    }

    // When the object passed to payOrder is destroyed before the answer, its callback is skipped
    // and the result goes to standby, still carrying the confirmed status.
    void alipayAnswerAfterThePayerWentGoesToStandby()
    {
        BuildSettings::setValue(QStringLiteral("SandboxWallet"), QStringLiteral("true"));
        auto payer = std::make_unique<QObject>();
        bool called = false;
        AlipayKit::shared()->payOrder(kPayment, kReturnScheme, payer.get(), [&](const QVariantMap &) { called = true; });
        // payer is destroyed while the sandbox alert is still open, so the answer arrives with no
        // live payer.
        payer.reset();
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("确认支付")));
        QTRY_COMPARE(standby.size(), 1);
        QVERIFY(!called);
        QCOMPARE(standby.first().value(QStringLiteral("resultStatus")).toString(), QStringLiteral("9000"));
    }

    // code is the errCode the WeChat response must carry for each button: 0 when confirmed, -2
    // when cancelled.
    void sandboxWeChat_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("code");
        QTest::newRow("confirmed") << "确认支付" << 0;
        QTest::newRow("cancelled") << "取消" << -2;
    }

    void sandboxWeChat()
    {
        QFETCH(QString, button);
        QFETCH(int, code);

        BuildSettings::setValue(QStringLiteral("SandboxWallet"), QStringLiteral("on"));
        // The sandbox makes isWXAppInstalled true and lets sendReq succeed.
        QVERIFY(WeChatKit::shared()->isWXAppInstalled());
        QVERIFY(WeChatKit::shared()->sendReq(payRequest()));
        QVERIFY(UiProbe::alert());
        QVERIFY(UiProbe::alert()->message().contains(QStringLiteral("wx201605121234")));
        QVERIFY(UiProbe::tapAlertButton(button));
        // The answer goes through the router to the receiver's "pay" branch, which calls
        // handleOpenURL with weChatDelegate.
        QTRY_COMPARE(weChatDelegate.responses.size(), 1);

        QVERIFY(weChatHandled);
        QCOMPARE(received.first().scheme(), QStringLiteral("wxd930ea5d5a258f4f"));
        QCOMPARE(received.first().host(), QStringLiteral("pay"));
        QCOMPARE(weChatDelegate.responses.first().type, WeChatResponse::Type::Pay);
        QCOMPARE(weChatDelegate.responses.first().errCode, code);
        QCOMPARE(weChatDelegate.responses.first().prepayId, QStringLiteral("wx201605121234"));

        // A replayed answer is not the kit's any more.
        QVERIFY(!WeChatKit::shared()->handleOpenURL(received.first(), &weChatDelegate));
        QCOMPARE(weChatDelegate.responses.size(), 1);
    }

    void sandboxOnlyAgainstALocalServer_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("the sample server") << "127.0.0.1:8086" << true;
        QTest::newRow("localhost") << "localhost:9000" << true;
        QTest::newRow("IPv6 loopback") << "[::1]:8086" << true;
        QTest::newRow("another loopback address") << "127.0.0.2" << true;
        QTest::newRow("an operator's server") << "app.example.com" << false;
        QTest::newRow("a LAN address") << "192.168.1.20:8086" << false;
        QTest::newRow("a name starting like loopback") << "127.0.0.1.example.com" << false;
    }

    // The sandbox wallet never stands in for a wallet against a real app server.
    void sandboxOnlyAgainstALocalServer()
    {
        QFETCH(QString, host);
        QFETCH(bool, enabled);
        BuildSettings::setValue(QStringLiteral("SandboxWallet"), QStringLiteral("1"));
        BuildSettings::setValue(QStringLiteral("AppServerHost"), host);
        // isEnabled, canOpenURL, sendReq and the alert all follow the same check, so one row flips
        // all four together.
        QCOMPARE(SandboxWallet::isEnabled(), enabled);
        QCOMPARE(UrlSchemeRouter::shared()->canOpenURL(QUrl(QStringLiteral("alipay:"))), enabled);
        QCOMPARE(WeChatKit::shared()->sendReq(payRequest()), enabled);
        QCOMPARE(UiProbe::alert() != nullptr, enabled);
    }

    // Each URL differs from the real answer in one part: the prepay id, a missing ret, the scheme,
    // or the host. handleOpenURL must refuse every one.
    void weChatTakesOnlyItsOwnAnswers_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("another request") << "wxd930ea5d5a258f4f://pay/?ret=0&prepayId=wxOther";
        QTest::newRow("no code") << "wxd930ea5d5a258f4f://pay/?prepayId=wx201605121234";
        QTest::newRow("another app") << "wx0000://pay/?ret=0&prepayId=wx201605121234";
        QTest::newRow("another host") << "wxd930ea5d5a258f4f://oauth/?ret=0&prepayId=wx201605121234";
    }

    void weChatTakesOnlyItsOwnAnswers()
    {
        QFETCH(QString, url);
        BuildSettings::setValue(QStringLiteral("SandboxWallet"), QStringLiteral("1"));
        // A request is outstanding, so any refusal comes from the URL's content, not from having
        // nothing pending.
        QVERIFY(WeChatKit::shared()->sendReq(payRequest()));
        QVERIFY(!WeChatKit::shared()->handleOpenURL(QUrl(url), &weChatDelegate));
        QVERIFY(weChatDelegate.responses.isEmpty());
    }

    void routerKeepsUrlsUntilTheReceiverComes()
    {
        // With appDelegate gone, the receiver is dropped. openURL accepts the app's own scheme and
        // queues it, but rejects https.
        appDelegate.reset();
        UrlSchemeRouter *router = UrlSchemeRouter::shared();
        QVERIFY(router->openURL(QUrl(QStringLiteral("velmora://x/1"))));
        QVERIFY(!router->openURL(QUrl(QStringLiteral("https://example.com/"))));
        // One pass of the event loop shows that queued URLs are not delivered while there is no
        // receiver.
        QTest::qWait(0);
        QVERIFY(received.isEmpty());

        appDelegate = std::make_unique<QObject>();
        receiveAsTheApp();
        // Registering a new receiver delivers the queued URL.
        QTRY_COMPARE(received, QList<QUrl>{QUrl(QStringLiteral("velmora://x/1"))});
    }

    // The first argument is the program name and is never taken as a URL. Options and plain words
    // are skipped, and text counts only when a valid scheme is followed by "://".
    void urlsInArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::newRow("program name only") << QStringList{"velmora://x"} << QList<QUrl>();
        QTest::newRow("URLs among options")
            << QStringList{"velmora", "--screenshot", "a.png", "velmora://x/1", "wx1://pay/?ret=0", "-v"}
            << QList<QUrl>{QUrl("velmora://x/1"), QUrl("wx1://pay/?ret=0")};
        QTest::newRow("not URLs") << QStringList{"velmora", "x", "://y", "a b://c"} << QList<QUrl>();
        // "platformId=wechat" cannot be a URL host, so the argument comes back as the URL
        // "wx1:platformId=wechat", with that text as its path.
        QTest::newRow("host no URL host may hold")
            << QStringList{"velmora", "wx1://platformId=wechat"} << QList<QUrl>{QUrl("wx1:platformId=wechat")};
    }

    void urlsInArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<QUrl>, urls);
        QCOMPARE(UrlSchemeRouter::urlsInArguments(arguments), urls);
    }

    void hostAsTheSystemReadsIt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::newRow("safepay") << "alipay2088://safepay/?%7B%7D" << "safepay";
        QTest::newRow("pay") << "wx1://pay/?ret=0" << "pay";
        QTest::newRow("platformId=wechat") << "wx1://platformId=wechat" << "platformid=wechat";
        QTest::newRow("response_from_qq") << "tencent1://response_from_qq?source=qq" << "response_from_qq";
        QTest::newRow("no host") << "velmora:///x" << "";
    }

    void hostAsTheSystemReadsIt()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        const QUrl url = UrlSchemeRouter::urlFromText(text);
        QVERIFY(url.isValid());
        QCOMPARE(UrlSchemeRouter::hostOf(url), host);
        // Handed to another instance as text and read back the same.
        QCOMPARE(UrlSchemeRouter::urlFromText(QString::fromUtf8(url.toEncoded())), url);
    }

    void oneInstance()
    {
        // A unique name for each run keeps this test's instance apart from any other running one.
        const QString name = QStringLiteral("velmora-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        UrlSchemeRouter *first = UrlSchemeRouter::shared();
        // The first startInstance returns true and delivers its own argument URLs to the receiver.
        QVERIFY(first->startInstance({QStringLiteral("velmora"), QStringLiteral("velmora://start/1")}, name));
        QTRY_COMPARE(received, QList<QUrl>{QUrl(QStringLiteral("velmora://start/1"))});

        // A later start hands its URLs over and ends; foreign schemes do not reach the app.
        QSignalSpy activation(first, &UrlSchemeRouter::activationRequested);
        // A second router under the same name returns false, passes its app URLs to the first and
        // asks it to activate once; the https argument is dropped.
        UrlSchemeRouter second;
        QVERIFY(!second.startInstance({QStringLiteral("velmora"), QStringLiteral("velmora://later/2"),
                                       QStringLiteral("https://example.com/")},
                                      name));
        QTRY_COMPARE(activation.size(), 1);
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received.last(), QUrl(QStringLiteral("velmora://later/2")));
        // After another pass of the event loop the count is still two, so the foreign URL did not
        // arrive late.
        QTest::qWait(0);
        QCOMPARE(received.size(), 2);
    }

    void jsonUrlsKeepTheirText()
    {
        // The result text ends in "%", "#" and "?", characters that mean something in a URL, to
        // check that they survive encoding.
        const QVariantMap json{{QStringLiteral("result"), kPayment + QStringLiteral("&x=100%#?")}};
        const QUrl url = UrlSchemeRouter::urlWithJson(kReturnScheme, QStringLiteral("safepay"), json);
        // The host comes from the second argument of urlWithJson.
        QCOMPARE(url.host(), QStringLiteral("safepay"));
        // Through a command line and back, as text.
        QCOMPARE(UrlSchemeRouter::jsonInUrl(QUrl(QString::fromLatin1(url.toEncoded()), QUrl::StrictMode)), json);
    }
};

QTEST_MAIN(TestPaymentKits)
#include "tst_paymentkits.moc"
