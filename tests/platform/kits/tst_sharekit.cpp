/*
 * Checks ShareKit's share sheet and UrlOpener's call handling against a FakeDesktop and UiProbe.
 * presentSnsIconSheetView shows the requested targets minus hidden ones, and reports the chosen
 * target to a callback only while its listener object lives. setSheetPresenter replaces the sheet,
 * so tests can capture the request and the result handler. UrlOpener turns text into a dialable
 * number, prompts before handing a "tel:" URL to the system, and tells the member when the desktop
 * has no dialler. init installs a root screen, a desktop that handles "tel" and the dial slot, and
 * cleanup undoes them in reverse order.
 */
#include "platform/kits/ShareKit.h"
#include "platform/kits/UrlOpener.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/FakeDesktop.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QDesktopServices>
#include <QTest>

namespace {
// The five targets in the order the sheet lists them, ahead of a final cancel button.
const QStringList kTargets = {QStringLiteral("sms"), QStringLiteral("qq"), QStringLiteral("qzone"), QStringLiteral("wxsession"),
                              QStringLiteral("wxtimeline")};
} // namespace

// The sharing kit's in-app sheet and the URL opener's dialler: what the member is offered, what
// comes back to the screen, what reaches the system.
class TestShareKit : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Recreated for each test; replacing it with a fresh FakeDesktop removes the "tel"
    // association.
    std::unique_ptr<FakeDesktop> desktop;
    // Owned by the test: cleanup detaches it from the window before deleting it.
    ViewController *screen = nullptr;
    QList<QUrl> dialled;

public Q_SLOTS:
    // The system's "tel:" handler, as QDesktopServices calls it.
    void dial(const QUrl &url) { dialled.append(url); }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        screen = new ViewController;
        env->window().setRootViewController(screen);
        dialled.clear();
        // A desktop with a dialler app (the cases without one empty it again).
        desktop = std::make_unique<FakeDesktop>();
        desktop->handle(QStringLiteral("tel"));
        // With this handler, the system's opening of "tel:" URLs calls dial, so dialled shows
        // exactly what would have been dialled.
        QDesktopServices::setUrlHandler(QStringLiteral("tel"), this, "dial");
    }

    void cleanup()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("tel"));
        desktop.reset();
        // The window lets go of screen before screen is deleted, so it never holds a deleted
        // controller.
        env->window().setRootViewController(nullptr);
        delete screen;
        env.reset();
    }

    void sheetOffersTheTargetsAndReportsTheChoice()
    {
        QList<ShareResponse> results;
        // screen is both the presenting controller and the listener, so the callback stays live
        // for the whole test.
        ShareKit::shared()->presentSnsIconSheetView(screen, ShareRequest{QString(), QString(), QStringLiteral("60x2"), kTargets},
                                                    screen, [&results](const ShareResponse &r) { results.append(r); });
        ActionSheet *sheet = UiProbe::actionSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("分享到"));
        QCOMPARE(sheet->buttonTitles(), (QStringList{QStringLiteral("短信"), QStringLiteral("QQ"), QStringLiteral("QQ空间"),
                                                     QStringLiteral("微信好友"), QStringLiteral("微信朋友圈"), QStringLiteral("取消")}));
        // No target app on a desktop: the choice comes back as not installed.
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("QQ空间")));
        QCOMPARE(results.size(), 1);
        // With no target app on the desktop, the choice still reports back, with NotInstalled and
        // the target's name, and the sheet closes.
        QCOMPARE(results.first().responseCode, int(ShareResponse::NotInstalled));
        QCOMPARE(results.first().platformName, QStringLiteral("qzone"));
        QVERIFY(!UiProbe::actionSheet());
    }

    void cancelReportsNothing()
    {
        // Cancelling closes the sheet without calling the callback at all.
        int results = 0;
        ShareKit::shared()->presentSnsIconSheetView(screen, ShareRequest{QString(), QString(), QString(), kTargets}, screen,
                                                    [&results](const ShareResponse &) { ++results; });
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("取消")));
        QCOMPARE(results, 0);
    }

    void hiddenTargetsAreLeftOut()
    {
        // Names passed here are dropped from later sheets; of the five targets only "sms" is left.
        ShareKit::shared()->hideNotInstalledPlatforms({QStringLiteral("qq"), QStringLiteral("qzone"),
                                                       QStringLiteral("wxsession"), QStringLiteral("wxtimeline")});
        QList<ShareRequest> shown;
        // A custom presenter receives the request after hidden targets are filtered out, with
        // other fields such as appKey passed through unchanged.
        ShareKit::shared()->setSheetPresenter([&shown](ViewController *, const ShareRequest &request, ShareKit::ResultHandler) {
            shown.append(request);
        });
        ShareKit::shared()->presentSnsIconSheetView(screen, ShareRequest{QStringLiteral("key"), QString(), QString(), kTargets},
                                                    screen, {});
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().snsNames, QStringList{QStringLiteral("sms")});
        QCOMPARE(shown.first().appKey, QStringLiteral("key"));
    }

    // The presenter keeps the handler; once the listener is deleted, calling the handler must not
    // reach the callback.
    void resultReachesOnlyALiveListener()
    {
        ShareKit::ResultHandler finish;
        ShareKit::shared()->setSheetPresenter([&finish](ViewController *, const ShareRequest &, ShareKit::ResultHandler done) {
            finish = std::move(done);
        });
        int results = 0;
        auto *listener = new QObject;
        ShareKit::shared()->presentSnsIconSheetView(screen, ShareRequest{}, listener, [&results](const ShareResponse &) { ++results; });
        delete listener;
        finish(ShareResponse{ShareResponse::Success, QStringLiteral("qq")});
        QCOMPARE(results, 0);
    }

    // dialableNumber keeps digits and a leading "+", drops spaces, dashes and brackets, and stops
    // at a pause, wait or extension mark such as ",", ";", "#", "p", "W", "转" or "x". It also
    // skips a caption before the digits, maps full-width digits to ASCII, keeps only the first of
    // two numbers, and gives an empty string when no digit remains.
    void dialableNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("number");
        QTest::newRow("plain") << "13800138000" << "13800138000";
        QTest::newRow("spaces and dashes") << " 0571-8765 4321 " << "057187654321";
        QTest::newRow("international") << "+86 138 0013 8000" << "+8613800138000";
        QTest::newRow("pauses and extension dropped") << "10086,,1#;2" << "10086";
        QTest::newRow("two numbers: the first") << "0551-1234/0551-5678" << "05511234";
        QTest::newRow("slash after an area code") << "0551/1234567" << "05511234567";
        QTest::newRow("pause ,") << "13800138000,,#1" << "13800138000";
        QTest::newRow("wait ;") << "0571-87654321;802" << "057187654321";
        QTest::newRow("extension #") << "4008123456#2" << "4008123456";
        QTest::newRow("pause p") << "0571 8765 4321 p 12" << "057187654321";
        QTest::newRow("wait W") << "057187654321W12" << "057187654321";
        QTest::newRow("extension 转") << "0571-87654321 转 8001" << "057187654321";
        QTest::newRow("extension x") << "(0571) 8765-4321 x12" << "057187654321";
        QTest::newRow("a caption before the number") << "电话：0571-87654321" << "057187654321";
        QTest::newRow("full-width digits") << "１３８００１３８０００" << "13800138000";
        QTest::newRow("url parts dropped") << "110@evil.example/path?x" << "110";
        QTest::newRow("nothing dialable") << "暂无" << "";
        QTest::newRow("plus alone") << "+" << "";
    }

    void dialableNumber()
    {
        QFETCH(QString, text);
        QFETCH(QString, number);
        QCOMPARE(UrlOpener::dialableNumber(text), number);
    }

    // The prompt and the dialler get the number as written: as an address's host, digits alone
    // would be read as an IPv4 address ("05511234" as 0.21.146.156).
    void callAsksFirst_data()
    {
        QTest::addColumn<QString>("number");
        QTest::newRow("long distance") << QStringLiteral("057187654321");
        QTest::newRow("octal digits") << QStringLiteral("05511234");
        QTest::newRow("eight decimal digits") << QStringLiteral("62881234");
        QTest::newRow("short") << QStringLiteral("10086");
    }

    void callAsksFirst()
    {
        QFETCH(QString, number);
        // openURL returns true once the prompt is shown; nothing is dialled until the call button
        // is tapped.
        QVERIFY(UrlOpener::shared()->openURL(UrlOpener::dialURL(number)));
        AlertView *prompt = UiProbe::alert();
        QVERIFY(prompt);
        QCOMPARE(prompt->title(), number);
        QVERIFY(dialled.isEmpty());
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("呼叫")));
        // The tel: URL is built from the number as text, so leading zeros survive.
        QCOMPARE(dialled, QList<QUrl>{QUrl(QStringLiteral("tel:") + number)});

        // This second prompt is cancelled, so dialled keeps its single entry.
        UrlOpener::shared()->openURL(UrlOpener::dialURL(number));
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("取消")));
        QCOMPARE(dialled.size(), 1);
    }

    // A desktop without a dialler: "呼叫" says so and hands the number to no launcher (which
    // would start, say yes and give it to a web browser).
    void callWithoutADiallerSaysSo()
    {
        // A fresh FakeDesktop has no "tel" handler. The dial slot is still registered, so an empty
        // dialled list shows that UrlOpener checked the associations before handing anything over.
        desktop.reset();
        desktop = std::make_unique<FakeDesktop>();
        QVERIFY(UrlOpener::shared()->openURL(UrlOpener::dialURL(QStringLiteral("057187654321"))));
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("呼叫")));
        AlertView *told = UiProbe::alert();
        QVERIFY(told);
        QCOMPARE(told->title(), QStringLiteral("057187654321"));
        // After the call button, a second alert titled with the number says the device cannot make
        // calls; tapping its OK button leaves no alert open.
        QCOMPARE(told->message(), QStringLiteral("设备没有通话功能"));
        QVERIFY(dialled.isEmpty());
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("确定")));
        QVERIFY(!UiProbe::alert());
    }

    void handlerRecordsInsteadOfTheSystem()
    {
        QList<QUrl> opened;
        // With a handler set, openURL gives URLs to it instead of prompting or reaching the
        // system, and returns the handler's answer.
        UrlOpener::shared()->setHandler([&opened](const QUrl &url) {
            opened.append(url);
            return true;
        });
        QVERIFY(UrlOpener::shared()->openURL(QUrl(QStringLiteral("telprompt://10086"))));
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("telprompt://10086"))});
        QVERIFY(!UiProbe::alert());
        // An empty URL is refused even though the handler accepts everything.
        QVERIFY(!UrlOpener::shared()->openURL(QUrl()));
    }
};

QTEST_MAIN(TestShareKit)
#include "tst_sharekit.moc"
