/*
 * Checks the screen for one card hall: a web page loaded from the test server with a booking
 * button and a call button beneath it. The hall is opened afresh for every test. The page's link
 * messages are fed to handleBridgeMessage as "json:" plus percent-encoded JSON, either directly or
 * by clicking links on a sample page in a real web engine. Each message either records the chosen
 * package, fetches package contents into an overlay card, opens the comment list or route page, or
 * raises a notice or toast. Booking uses the last chosen package, while sharing and calling go
 * through injected presenters and a URL handler.
 */
#include "core/AppServer.h"
#include "core/PlaceholderController.h"
#include "home/CommentListController.h"
#include "home/GPSNaviViewController.h"
#include "home/Home_PGDetailController.h"
#include "orders/Order_CardController.h"
#include "orders/OrdersScreens.h"
#include "platform/kits/ShareKit.h"
#include "platform/kits/UrlOpener.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/home/WebPageProbe.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"

#include <QFile>
#include <QLabel>
#include <QScrollArea>

namespace {
// Server path for package contents; replies are set on it before a fetch, and its request log
// counts fetches and shows the mealId sent.
const QString kMeals = QStringLiteral("shop/brand/brandMealContent.ajax");

// Wraps JSON the way the page's links carry it: "json:" followed by the percent-encoded UTF-8
// text, which is the form handleBridgeMessage decodes.
QString message(const QByteArray &json)
{
    return QStringLiteral("json:") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(json)));
}

// Builds a contents reply whose data field is a JSON string holding an escaped array, so the
// client parses twice. For {"a","b"} it gives {"code":"200","info":"","data":"[\"a\",\"b\"]"}, and
// for no lines it gives data "[]".
QByteArray meals(const QStringList &lines)
{
    QString data = QStringLiteral("[");
    for (const QString &line : lines)
        data += (data.size() > 1 ? QStringLiteral(",") : QString()) + QStringLiteral("\\\"") + line + QStringLiteral("\\\"");
    return QStringLiteral("{\"code\":\"200\",\"info\":\"\",\"data\":\"%1]\"}").arg(data).toUtf8();
}
} // namespace

// A card hall's page: what its messages do, booking with the chosen package, the package
// contents overlay, sharing and calling, and every action of the sample page on a real engine.
class TestHallDetail : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Captured in init. The pushed screens asserted by each test appear on top of this navigation
    // controller.
    NavigationController *navigation = nullptr;
    // A guarded pointer, so it becomes null if the detail page is deleted during a test.
    QPointer<Home_PGDetailController> detail;

    // Screens without their own class show up as this placeholder, which reports the screen name
    // and the handed-over values.
    PlaceholderController *opened() const { return qobject_cast<PlaceholderController *>(navigation->topViewController()); }
    Order_CardController *booking() const { return qobject_cast<Order_CardController *>(navigation->topViewController()); }

    // May be null before the first overlay is built, which is why overlayShown checks the pointer
    // before the visibility.
    QWidget *overlay() const { return detail->showPackageDetail(); }
    bool overlayShown() const { return overlay() && overlay()->isVisible(); }
    // Tag 100 is the card inside the dimmed overlay; 101 is its title, 102 its scroll area and 104
    // its bottom bar.
    QWidget *card() const { return ViewTag::viewWithTag(overlay(), 100); }
    QStringList overlayLines() const
    {
        // Only direct child labels of the scroll content are read.
        auto *scroll = qobject_cast<QScrollArea *>(ViewTag::viewWithTag(card(), 102));
        QList<QLabel *> labels = scroll->widget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        // They are sorted by their y position, so the lines come out top to bottom whatever order
        // the children were created in.
        std::sort(labels.begin(), labels.end(), [](QLabel *a, QLabel *b) { return a->y() < b->y(); });
        QStringList lines;
        for (QLabel *label : labels)
            lines.append(label->text());
        return lines;
    }

    // Opens hall 1 and waits until its page's load has ended.
    void open()
    {
        // Brand id 1 drives both the page URL and the booking card id checked later; the title
        // feeds the navigation title.
        detail = new Home_PGDetailController;
        detail->setBrandId(QStringLiteral("1"));
        detail->setBrandTitle(QStringLiteral("西湖牌友会馆"));
        detail->setBrandPhone(QStringLiteral("0571-8765 4321"));
        navigation->pushViewController(detail, false);
        // The waiting indicator covers the screen until then.
        QTRY_VERIFY_WITH_TIMEOUT(UiProbe::waitingHints(detail->view()).isEmpty(), WebPageProbe::kLoadMs);
    }

private Q_SLOTS:
    // Runs once for the whole run, not per test.
    void initTestCase()
    {
        OrdersScreens::registerMakers();
    }
    void init()
    {
        // Each test gets a new environment at the default window size, and the overlay heights are
        // derived from that size.
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        navigation = env->navigation(QStringLiteral("首页"));
        open();
    }

    void cleanup()
    {
        env.reset();
    }

    // Checks the layout around the web page.
    void frame()
    {
        // The navigation title is the brand title with a suffix added.
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("西湖牌友会馆详情"));
        // The page URL is the server base plus brandMessage.html with the brand id as a query
        // value.
        QCOMPARE(detail->webViewURL(), env->server().baseUrl() + QStringLiteral("shop/brand/brandMessage.html?brandId=1"));
        // Posted layout requests are flushed first so that the geometries read below are final.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The web view leaves a 50-point band at the bottom for the two buttons.
        QCOMPARE(WebPageProbe::view(detail)->widget()->height(), detail->view()->height() - 50);
        QCOMPARE(detail->reservationButton()->text(), QStringLiteral("预订"));
        QCOMPARE(detail->telPhoneButton()->text(), QStringLiteral("拨打电话"));
        const int width = detail->view()->width();
        // Each button is centred in its half of the view, within 1 point for integer division. For
        // example, a 375-wide view gives centres at 93 and 281.
        QVERIFY(qAbs(detail->reservationButton()->geometry().center().x() - width / 4) <= 1);
        QVERIFY(qAbs(detail->telPhoneButton()->geometry().center().x() - 3 * width / 4) <= 1);
        // No package is chosen until the page sends one.
        QVERIFY(detail->packages().isEmpty());
    }

    // Each row gives the message link and then what should follow: the chosen package, a pushed
    // screen and the values handed to it, a notice or toast text, and the mealId of a contents
    // fetch. Empty columns mean nothing of that kind.
    void bridgeDispatch_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("packages");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QVariantMap>("handedOver");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("mealId");

        QTest::newRow("package choice") << message("{\"id\":\"12\"}") << "12" << "" << QVariantMap() << "" << "" << "";
        // A numeric id is read the same as a string id.
        QTest::newRow("package choice, numeric id") << message("{\"id\":12}") << "12" << "" << QVariantMap() << "" << "" << "";
        // Any type other than the contents type still counts as a package choice.
        QTest::newRow("package choice, other type") << message("{\"type\":\"x\",\"id\":\"13\"}") << "13" << "" << QVariantMap()
                                                    << "" << "" << "";
        // A null id chooses nothing.
        QTest::newRow("package choice, null id") << message("{\"id\":null}") << "" << "" << QVariantMap() << "" << "" << "";
        QTest::newRow("package contents") << message("{\"type\":\"taocanxiangqing\",\"id\":\"11\"}") << "" << "" << QVariantMap()
                                          << "" << "" << "11";
        // The contents type without an id fetches nothing and raises a toast instead of a notice.
        QTest::newRow("package contents without id") << message("{\"type\":\"taocanxiangqing\"}") << "" << "" << QVariantMap()
                                                     << "" << "获取套餐详情失败" << "";
        // The URL is handed over without its leading slash.
        QTest::newRow("comment link") << message("{\"url\":\"/shop/comment/index.html?type=2&mainId=1\"}") << "" << "CommentListController"
                                      << QVariantMap{{QStringLiteral("commentUrl"), QStringLiteral("shop/comment/index.html?type=2&mainId=1")}}
                                      << "" << "" << "";
        // The fields are renamed for the route page: name becomes mallName, address becomes
        // mallAddress, xpiont becomes mallXpoint and ypoint becomes mallYpoint.
        QTest::newRow("navigation") << message("{\"name\":\"西湖牌友会馆\",\"xpiont\":\"120.14812\",\"ypoint\":\"30.25961\","
                                               "\"address\":\"北山街88号\"}")
                                    << "" << "GPSNaviViewController"
                                    << QVariantMap{{QStringLiteral("mallName"), QStringLiteral("西湖牌友会馆")},
                                                   {QStringLiteral("mallAddress"), QStringLiteral("北山街88号")},
                                                   {QStringLiteral("mallXpoint"), QStringLiteral("120.14812")},
                                                   {QStringLiteral("mallYpoint"), QStringLiteral("30.25961")}}
                                    << "" << "" << "";
        // An empty latitude or no coordinates at all gives a notice and no route page.
        QTest::newRow("navigation without latitude") << message("{\"name\":\"西湖\",\"xpiont\":\"120.1\",\"ypoint\":\"\"}") << ""
                                                     << "" << QVariantMap() << "未获取到位置" << "" << "";
        QTest::newRow("navigation without position") << message("{\"name\":\"西湖\"}") << "" << "" << QVariantMap()
                                                      << "未获取到位置" << "" << "";
        // Unknown keys, a cut-off JSON object and a top-level array all leave the page unchanged
        // without any message.
        QTest::newRow("none of the keys") << message("{\"other\":\"1\"}") << "" << "" << QVariantMap() << "" << "" << "";
        QTest::newRow("malformed") << QStringLiteral("json:%7B%22id%22") << "" << "" << QVariantMap() << "" << "" << "";
        QTest::newRow("an array") << message("[\"12\"]") << "" << "" << QVariantMap() << "" << "" << "";
    }

    void bridgeDispatch()
    {
        QFETCH(QString, link);
        QFETCH(QString, packages);
        QFETCH(QString, screen);
        QFETCH(QVariantMap, handedOver);
        QFETCH(QString, notice);
        QFETCH(QString, toast);
        QFETCH(QString, mealId);
        // The contents reply is set before dispatch so that a contents row gets an answer to its
        // fetch.
        env->server().reply(kMeals, meals({QStringLiteral("四人包间 4 小时")}));

        detail->handleBridgeMessage(link);
        QCOMPARE(detail->packages(), packages);
        // The route and comment screens are checked through their own getters; any other named
        // screen must be a placeholder that carries the expected values.
        if (screen == QLatin1String("CommentListController")) {
            auto *comments = qobject_cast<CommentListController *>(navigation->topViewController());
            QVERIFY(comments);
            QCOMPARE(comments->commentUrl(), handedOver.value(QStringLiteral("commentUrl")).toString());
        } else if (screen == QLatin1String("GPSNaviViewController")) {
            auto *route = qobject_cast<GPSNaviViewController *>(navigation->topViewController());
            QVERIFY(route);
            QCOMPARE(route->mallName(), handedOver.value(QStringLiteral("mallName")).toString());
            QCOMPARE(route->mallAddress(), handedOver.value(QStringLiteral("mallAddress")).toString());
            QCOMPARE(route->mallXpoint(), handedOver.value(QStringLiteral("mallXpoint")).toString());
            QCOMPARE(route->mallYpoint(), handedOver.value(QStringLiteral("mallYpoint")).toString());
        } else if (!screen.isEmpty()) {
            QVERIFY(opened());
            QCOMPARE(opened()->screen(), screen);
            QCOMPARE(opened()->handedOver(), handedOver);
        } else {
            // With no screen expected, the detail page must still be on top.
            QCOMPARE(navigation->topViewController(), detail.data());
        }
        // An empty expected text is compared as a null string, so it asserts that no notice or
        // toast was shown at all.
        QCOMPARE(UiProbe::noticeText(), notice.isEmpty() ? QString() : notice);
        QCOMPARE(UiProbe::toastText(), toast.isEmpty() ? QString() : toast);
        if (!mealId.isEmpty()) {
            QTRY_VERIFY(overlayShown());
            // The fetch is verified by the mealId field of the last request to the contents path.
            QCOMPARE(env->server().lastRequest(kMeals).v.toMap().value(QStringLiteral("mealId")), QVariant(mealId));
        }
    }

    // Booking is refused with a notice until a package has been chosen.
    void bookingNeedsAPackage()
    {
        UiProbe::tap(detail->reservationButton());
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("请选择套餐"));
        QCOMPARE(navigation->topViewController(), detail.data());

        detail->handleBridgeMessage(message("{\"id\":\"11\"}"));
        // The later choice replaces the earlier one: id 12 is the package booked, not 11.
        detail->handleBridgeMessage(message("{\"id\":\"12\"}"));
        UiProbe::tap(detail->reservationButton());
        QVERIFY(booking());
        // The booking card id is the brand id set in open.
        QCOMPARE(booking()->cardId(), QStringLiteral("1"));
        QCOMPARE(booking()->servicePackageValue(), QStringLiteral("12"));
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("订单确认"));
    }

    // Fetches contents for package 11, shows them, and then reopens them from the cache.
    void packageContentsAreFetchedOnce()
    {
        env->server().reply(kMeals, meals({QStringLiteral("四人包间 4 小时"), QStringLiteral("龙井茶一壶")}));
        detail->getPackageDetail(QStringLiteral("11"));
        // Nothing is shown synchronously; the overlay only appears once the reply arrives.
        QVERIFY(UiProbe::noticeText().isNull());
        QTRY_VERIFY(overlayShown());
        QCOMPARE(qobject_cast<QLabel *>(ViewTag::viewWithTag(card(), 101))->text(), QStringLiteral("套餐详情"));
        QCOMPARE(overlayLines(), (QStringList{QStringLiteral("四人包间 4 小时"), QStringLiteral("龙井茶一壶")}));
        // The lines are cached per package id.
        QCOMPARE(detail->packageInfos().value(QStringLiteral("11")).size(), 2);

        UiProbe::tapButtonIn(card(), QStringLiteral("取消"));
        QVERIFY(!overlayShown());
        // The second request for the same id shows the overlay immediately, without waiting, and
        // the server log still holds a single request.
        detail->getPackageDetail(QStringLiteral("11"));
        QVERIFY(overlayShown());
        QCOMPARE(overlayLines().size(), 2);
        QCOMPARE(env->server().requests(kMeals).size(), 1);
    }

    // An empty list is not cached and shows no overlay, so asking again goes back to the server.
    void emptyContentsAreAskedAgain()
    {
        env->server().reply(kMeals, meals({}));
        detail->getPackageDetail(QStringLiteral("13"));
        QTRY_COMPARE(env->server().requests(kMeals).size(), 1);
        detail->getPackageDetail(QStringLiteral("13"));
        QTRY_COMPARE(env->server().requests(kMeals).size(), 2);
        QVERIFY(!overlayShown());
        QVERIFY(detail->packageInfos().isEmpty());
    }

    // Each failure kind maps to its own notice text and image: a non-200 code shows the server's
    // info with the prompt image, while a body that does not parse or an HTTP 500 shows a generic
    // text with the error image.
    void packageFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("image");
        QTest::newRow("other code") << QByteArray("{\"code\":\"501\",\"info\":\"套餐已下架\",\"data\":\"\"}") << 200
                                    << QStringLiteral("套餐已下架") << QStringLiteral("prompt");
        QTest::newRow("parse error") << QByteArray("oops") << 200
                                     << QStringLiteral("服务器返回的数据有误，请稍后再试")
                                     << QStringLiteral("error");
        QTest::newRow("transport failure") << QByteArray() << 500 << QStringLiteral("请求失败，请稍后再试") << QStringLiteral("error");
    }

    void packageFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, notice);
        QFETCH(QString, image);
        env->server().reply(kMeals, body, status);
        detail->getPackageDetail(QStringLiteral("11"));
        QTRY_VERIFY(!UiProbe::noticeText().isNull());
        // The notice is matched with contains rather than equality.
        QVERIFY2(UiProbe::noticeText().contains(notice), qPrintable(UiProbe::noticeText()));
        QCOMPARE(UiProbe::noticeImage(), image);
        QVERIFY(!overlayShown());
    }

    // The card height follows the number of lines until it reaches a cap.
    void overlayLayout_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("height");
        // A single line gets the minimum card height of 200.
        QTest::newRow("one short line") << 1 << 200;
        // 30 rows of 45 points run past the window: the card stops 50 points from each edge.
        QTest::newRow("more than the window") << 30 << Window::defaultSize().height() - 100;
    }

    void overlayLayout()
    {
        // Builds numbered lines and shows them directly, without a fetch.
        QFETCH(int, lines);
        QFETCH(int, height);
        QStringList detailLines;
        for (int i = 0; i < lines; ++i)
            detailLines.append(QStringLiteral("第%1项").arg(i + 1));
        detail->showPackageDetailView(QStringLiteral("套餐详情"), detailLines);
        const int windowHeight = env->window().height();
        // The card is inset 20 points at each side and centred vertically. For a window of height
        // H with the cap H-100, y = H/2 - (H-100)/2, which is 50 for an even H.
        QCOMPARE(card()->geometry(), QRect(20, windowHeight / 2 - height / 2, env->window().width() - 40, height));
        // The bottom 50 points of the card are the button bar.
        QCOMPARE(ViewTag::viewWithTag(card(), 104)->geometry(), QRect(0, height - 50, card()->width(), 50));
        // The scroll area gets the card height minus 100, which leaves 50 points above it and the
        // 50-point bar below it.
        QCOMPARE(ViewTag::viewWithTag(card(), 102)->height(), height - 100);
        QCOMPARE(overlayLines().size(), lines);

        // A touch on the card keeps it; one on the dimmed area outside closes it.
        UiProbe::tapAt(card()->geometry().topLeft() + QPoint(5, 60));
        QVERIFY(overlayShown());
        UiProbe::tapAt(QPoint(5, 5));
        QVERIFY(!overlayShown());
    }

    // The code 200 reports success; the not-installed and failed codes report the same failure
    // notice.
    void share_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("image");
        QTest::newRow("shared") << 200 << QStringLiteral("分享成功") << QStringLiteral("success");
        QTest::newRow("not installed") << int(ShareResponse::NotInstalled) << QStringLiteral("分享失败") << QStringLiteral("error");
        QTest::newRow("failed") << int(ShareResponse::Failed) << QStringLiteral("分享失败") << QStringLiteral("error");
    }

    void share()
    {
        QFETCH(int, code);
        QFETCH(QString, notice);
        QFETCH(QString, image);
        // The app key set here must be passed on unchanged in the share request.
        ShareKit::shared()->setAppKey(QStringLiteral("0123456789abcdef01234567"));
        QList<ShareRequest> requests;
        ShareKit::ResultHandler finish;
        // The presenter stands in for the share sheet. It records each request and keeps the
        // completion, so the test decides when and how the share ends.
        ShareKit::shared()->setSheetPresenter([&](ViewController *over, const ShareRequest &request, ShareKit::ResultHandler done) {
            QCOMPARE(over, detail.data());
            requests.append(request);
            finish = std::move(done);
        });
        // Sharing starts from the right bar button item of the detail page.
        UiProbe::tapBarItem(detail->navigationItem()->rightBarButtonItem());
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().appKey, QStringLiteral("0123456789abcdef01234567"));
        // The share text is empty and the image field carries a fixed value.
        QCOMPARE(requests.first().shareText, QString());
        QCOMPARE(requests.first().shareImage, QStringLiteral("60x2"));
        QCOMPARE(requests.first().snsNames, (QStringList{QStringLiteral("sms"), QStringLiteral("qq"), QStringLiteral("qzone"),
                                                         QStringLiteral("wxsession"), QStringLiteral("wxtimeline")}));
        // Titles and texts are set per target for four of the five targets listed; the sms target
        // is not checked here.
        for (const QString &target : {QStringLiteral("qq"), QStringLiteral("qzone"), QStringLiteral("wxsession"), QStringLiteral("wxtimeline")}) {
            QCOMPARE(ShareKit::shared()->shareTitle(target), QStringLiteral("Velmora"));
            QCOMPARE(ShareKit::shared()->shareText(target), QStringLiteral("Velmora-这是Velmora"));
        }
        // No notice is shown while the share is still pending.
        QVERIFY(UiProbe::noticeText().isNull());
        // The result is delivered through the captured completion, and only then does the notice
        // appear.
        finish(ShareResponse{code, QStringLiteral("wxsession")});
        QCOMPARE(UiProbe::noticeText(), notice);
        QCOMPARE(UiProbe::noticeImage(), image);
    }

    // The expected URL uses the telprompt scheme and holds only the digits of the first number.
    // Spaces and dashes are dropped, and everything after a pause, an extension marker or a slash
    // is cut off.
    void call_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("url");
        QTest::newRow("written with spaces and dashes") << QStringLiteral("0571-8765 4321") << QStringLiteral("telprompt:057187654321");
        QTest::newRow("with a pause and an extension") << QStringLiteral("13800138000,,#1") << QStringLiteral("telprompt:13800138000");
        QTest::newRow("with 转 and an extension") << QStringLiteral("0571-87654321转8001") << QStringLiteral("telprompt:057187654321");
        QTest::newRow("eight digits, a whole IPv4 address") << QStringLiteral("62881234") << QStringLiteral("telprompt:62881234");
        QTest::newRow("two numbers, the first of octal digits") << QStringLiteral("0551-1234/0551-5678") << QStringLiteral("telprompt:05511234");
        // With no number, no URL is opened and a notice is shown instead.
        QTest::newRow("no number") << QString() << QString();
    }

    void call()
    {
        QFETCH(QString, phone);
        QFETCH(QString, url);
        QList<QUrl> opened;
        // A local list records what the call button opens, and the handler reports every URL as
        // handled.
        UrlOpener::shared()->setHandler([&opened](const QUrl &u) {
            opened.append(u);
            return true;
        });
        // The phone number is set after open, replacing the one from open.
        detail->setBrandPhone(phone);
        UiProbe::tap(detail->telPhoneButton());
        if (url.isEmpty()) {
            QVERIFY(opened.isEmpty());
            QCOMPARE(UiProbe::noticeText(), QStringLiteral("暂无联系电话"));
        } else {
            QCOMPARE(opened, QList<QUrl>{QUrl(url)});
        }
    }

    // The sample page on a real engine: each of its links reaches the screen and loads nothing.
    void samplePageDrivesEveryAction()
    {
        // The sample page is served as UTF-8 HTML from the test paths, and contents come from a
        // sample JSON reply.
        env->server().reply(QStringLiteral("shop/brand/brandMessage.html"), TestPaths::sampleFile(QStringLiteral("shop/brand/brandMessage.html")),
                            200, 0, "text/html; charset=utf-8");
        env->server().reply(kMeals, TestPaths::sampleFile(QStringLiteral("shop/brand/brandMealContent.ajax.json")));
        // Opens a second detail page on top of the one from init; the detail pointer now refers to
        // this one.
        open();
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::title(detail), QStringLiteral("牌馆详情"), WebPageProbe::kLoadMs);
        ServerPageController *page = detail;
        // The URL and load count are taken before any click, to prove later that no click
        // navigated the page.
        const QUrl loaded = WebPageProbe::url(detail);
        const qsizetype loads = env->server().requests(QStringLiteral("shop/brand/brandMessage.html")).size();
        // Reads each link's href from the live page, so the clicks use exactly the URLs the page
        // produces.
        const auto link = [page](const QString &id) {
            return QUrl(WebPageProbe::evaluate(page, QStringLiteral("document.getElementById('%1').href").arg(id)).toString());
        };

        // A bridge link is caught and its load stopped, and the choice is applied asynchronously.
        QCOMPARE(WebPageProbe::click(page, QStringLiteral("choose-12"), link(QStringLiteral("choose-12"))),
                 WebView::LoadStatus::Stopped);
        QTRY_COMPARE(detail->packages(), QStringLiteral("12"));

        WebPageProbe::click(page, QStringLiteral("detail-12"), link(QStringLiteral("detail-12")));
        QTRY_VERIFY(overlayShown());
        QCOMPARE(overlayLines().first(), QStringLiteral("四人包间 4 小时"));
        // The overlay is closed before the next action.
        detail->cancelShowPackageDetail();

        WebPageProbe::click(page, QStringLiteral("detail-missing"), link(QStringLiteral("detail-missing")));
        QTRY_COMPARE(UiProbe::toastText(), QStringLiteral("获取套餐详情失败"));

        // A link whose coordinates are missing produces the notice.
        WebPageProbe::click(page, QStringLiteral("navigate-nowhere"), link(QStringLiteral("navigate-nowhere")));
        // Shown once the toast before it has been read.
        env->clock().advance(2000);
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("未获取到位置"));

        // An ordinary server link inside the page is stopped too: the URL stays the same, the page
        // is not loaded again and the other page is never requested.
        QCOMPARE(WebPageProbe::click(page, QStringLiteral("elsewhere"), AppServer::urlForPath(QStringLiteral("shop/brand/brandList.html"))),
                 WebView::LoadStatus::Stopped);
        QCOMPARE(WebPageProbe::url(detail), loaded);
        QCOMPARE(env->server().requests(QStringLiteral("shop/brand/brandMessage.html")).size(), loads);
        QVERIFY(env->server().requests(QStringLiteral("shop/brand/brandList.html")).isEmpty());

        WebPageProbe::click(page, QStringLiteral("navigate"), link(QStringLiteral("navigate")));
        // Coordinates come through as the strings the page sends.
        QTRY_VERIFY(qobject_cast<GPSNaviViewController *>(navigation->topViewController()));
        auto *route = qobject_cast<GPSNaviViewController *>(navigation->topViewController());
        QCOMPARE(route->mallXpoint(), QStringLiteral("120.14812"));
        QCOMPARE(route->mallYpoint(), QStringLiteral("30.25961"));
        // Returns to the detail page before the next link.
        navigation->popViewControllerAnimated(false);

        WebPageProbe::click(page, QStringLiteral("comments"), link(QStringLiteral("comments")));
        QTRY_VERIFY(qobject_cast<CommentListController *>(navigation->topViewController()));
        QCOMPARE(qobject_cast<CommentListController *>(navigation->topViewController())->commentUrl(),
                 QStringLiteral("shop/comment/index.html?type=2&mainId=1"));
        navigation->popViewControllerAnimated(false);

        // The package chosen at the start survives the pushed screens, so booking still uses 12.
        UiProbe::tap(detail->reservationButton());
        QCOMPARE(booking()->servicePackageValue(), QStringLiteral("12"));
    }
};

// Builds a test executable that runs every private slot, each test wrapped by init and cleanup.
QTEST_MAIN(TestHallDetail)
#include "tst_halldetail.moc"
