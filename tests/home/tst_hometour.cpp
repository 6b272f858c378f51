/*
 * Runs each home screen through a data-driven QtTest and saves a screenshot of it. tour_data
 * builds one row per screen: a Show function that pushes the screen or waits on it and reports
 * whether it settled, a Seen function that reads one visible value back, and the expected text.
 * For each row, tour builds a fresh TestEnvironment, serves the sample files and an inline page
 * for the empty path, and roots a NavigationController on a HomeController. It then runs Show,
 * checks the screenshot named after the row tag, and compares Seen with the expected text. The
 * helpers share one timeout, WebPageProbe::kLoadMs, and read the top of the navigation stack.
 */
#include "home/CommentListController.h"
#include "home/HomeController.h"
#include "home/Home_ActivityDetailController.h"
#include "home/Home_MSDetailController.h"
#include "home/Home_MSListController.h"
#include "home/Home_MallController.h"
#include "home/Home_MallDetailController.h"
#include "home/Home_PGDetailController.h"
#include "home/Home_PGListController.h"
#include "home/NearCardController.h"
#include "home/WebsiteController.h"
#include "platform/kits/FakePositionSource.h"
#include "platform/kits/ShareKit.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoBrowser.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/home/WebPageProbe.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <functional>

namespace {
// The sample server's answers, pages and pictures, from the fake app server.
void serveSamples(FakeAppServer &server)
{
    // Each ajax path answers with the sample file at the same path plus ".json". Unlike the pages
    // and pictures below, no status or content type is given here.
    server.reply(QStringLiteral("shop/index.ajax"), TestPaths::sampleFile(QStringLiteral("shop/index.ajax.json")));
    server.reply(QStringLiteral("shop/brand/brandMealContent.ajax"), TestPaths::sampleFile(QStringLiteral("shop/brand/brandMealContent.ajax.json")));
    server.reply(QStringLiteral("shop/product/productType.ajax"), TestPaths::sampleFile(QStringLiteral("shop/product/productType.ajax.json")));
    // Pages are served with status 200 and an explicit UTF-8 HTML type, so the web view reads the
    // Chinese titles that pageLoaded compares.
    for (const QString &page :
         {QStringLiteral("shop/brand/brandMessage.html"), QStringLiteral("shop/comment/index.html"), QStringLiteral("shop/brand/index.html"),
          QStringLiteral("shop/teacher/index.html"), QStringLiteral("shop/teacher/teacherMessage.html"),
          QStringLiteral("shop/activity/index.html"), QStringLiteral("shop/activity/details.html"), QStringLiteral("shop/product/index.html"),
          QStringLiteral("shop/product/productDetail.html"), QStringLiteral("shop/member/nearbyMember.html")})
        server.reply(page, TestPaths::sampleFile(page), 200, 0, "text/html; charset=utf-8");
    // Every file in the sample upload directory is served under "upload/" as image/jpeg, whatever
    // its extension. If that directory is missing or empty, no pictures are served and the home
    // row's image wait cannot pass for labels that carry URLs.
    for (const QString &name : QDir(TestPaths::sampleRoot() + QStringLiteral("/upload")).entryList(QDir::Files))
        server.reply(QStringLiteral("upload/") + name, TestPaths::sampleFile(QStringLiteral("upload/") + name), 200, 0, "image/jpeg");
}

// Polls the condition while processing events, until it holds or kLoadMs runs out. It returns the
// final result, so a Show function returns false instead of hanging.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, WebPageProbe::kLoadMs);
}

// qobject_cast yields nullptr when the top controller is not a T. The photo-browser wait depends
// on this, because it keeps polling until the browser is pushed.
template<typename T>
T *top(NavigationController *navigation)
{
    return qobject_cast<T *>(navigation->topViewController());
}

// True only once the web document's title matches and the view shows no waiting hints. The
// document title can differ from the navigation title, for example "牌馆列表" here against "订牌馆" in
// the hall-list row.
bool pageLoaded(ServerPageController *page, const QString &title)
{
    return waitFor([page, title] { return WebPageProbe::title(page) == title && UiProbe::waitingHints(page->view()).isEmpty(); });
}
} // namespace

// The home road's screens rendered to PNG under the build's test output, from the sample
// server's own answers, pages and pictures.
class TestHomeTour : public QObject {
    Q_OBJECT

    using Show = std::function<bool(NavigationController *navigation)>;
    using Seen = std::function<QString(NavigationController *navigation)>;

private Q_SLOTS:
    // Every row supplies all three columns. Show runs on a navigation stack whose root is already
    // the HomeController.
    void tour_data()
    {
        QTest::addColumn<Show>("show");
        QTest::addColumn<Seen>("seen");
        QTest::addColumn<QString>("expected");

        // The home screen is the root, so this Show pushes nothing and only waits.
        QTest::newRow("home") << Show([](NavigationController *navigation) {
            auto *home = qobject_cast<HomeController *>(navigation->topViewController());
            // Every picture in: the banner, the teacher and the four halls.
            return waitFor([home] {
                // Only the QLabels inside the scroll view's content are checked, not labels
                // elsewhere on the screen.
                const QList<QLabel *> images = home->scrollView()->widget()->findChildren<QLabel *>();
                // A label with no remote URL counts as loaded, so only labels that carry an image
                // URL can hold the wait. Those labels must also have their image in the memory
                // cache, not merely requested.
                return home->brandList().size() == 5 && std::all_of(images.cbegin(), images.cend(), [](QLabel *image) {
                           const QUrl url = RemoteImageCache::imageURL(image);
                           return url.isEmpty() || !RemoteImageCache::shared()->memoryImage(url).isNull();
                       });
            });
        }) << Seen([](NavigationController *navigation) {
            return qobject_cast<HomeController *>(navigation->topViewController())->msHeadName()->text();
        }) << QStringLiteral("李明远");

        // Every push in these rows is unanimated, so the pushed controller is on top as soon as
        // pushViewController returns.
        QTest::newRow("hall-detail-packages") << Show([](NavigationController *navigation) {
            auto *detail = new Home_PGDetailController;
            detail->setBrandId(QStringLiteral("2"));
            detail->setBrandTitle(QStringLiteral("钱塘棋牌俱乐部"));
            navigation->pushViewController(detail, false);
            if (!pageLoaded(detail, QStringLiteral("牌馆详情")))
                return false;
            // Sends the bridge message a page link would send; Show then waits for the
            // package-detail view that this message brings up.
            detail->handleBridgeMessage(QStringLiteral("json:%7B%22type%22%3A%22taocanxiangqing%22%2C%22id%22%3A%2211%22%7D"));
            // The null check comes first, because the package-detail view may not exist yet when
            // polling starts.
            return waitFor([detail] { return detail->showPackageDetail() && detail->showPackageDetail()->isVisible(); });
        }) << Seen([](NavigationController *navigation) {
            auto *detail = top<Home_PGDetailController>(navigation);
            // Reads the caption label tagged 101 inside the package-detail view.
            return qobject_cast<QLabel *>(ViewTag::viewWithTag(detail->showPackageDetail(), 101))->text();
        }) << QStringLiteral("套餐详情");

        QTest::newRow("share-sheet") << Show([](NavigationController *navigation) {
            auto *detail = new Home_PGDetailController;
            detail->setBrandId(QStringLiteral("1"));
            detail->setBrandTitle(QStringLiteral("西湖牌友会馆"));
            navigation->pushViewController(detail, false);
            if (!pageLoaded(detail, QStringLiteral("牌馆详情")))
                return false;
            // Calls the share action directly, with no wait afterwards, because Seen reads the
            // action sheet's title through UiProbe.
            detail->fenxiang();
            return true;
        }) << Seen([](NavigationController *) { return UiProbe::actionSheet()->title(); }) << QStringLiteral("分享到");

        QTest::newRow("comment-list") << Show([](NavigationController *navigation) {
            auto *comments = new CommentListController;
            // The comment URL is a server-relative path, with its type and mainId in the query.
            comments->setCommentUrl(QStringLiteral("shop/comment/index.html?type=2&mainId=1"));
            navigation->pushViewController(comments, false);
            return pageLoaded(comments, QStringLiteral("评论详情"));
        }) << Seen([](NavigationController *) { return UiProbe::navigationTitle(); }) << QStringLiteral("评论详情");

        QTest::newRow("hall-list") << Show([](NavigationController *navigation) {
            // The fake position source is installed before the controller exists. The fix is
            // pushed only after the push, so it reaches a controller that is already on the stack.
            FakePositionSource *gps = FakePositionSource::install();
            auto *list = new Home_PGListController;
            navigation->pushViewController(list, false);
            gps->pushFix(QGeoCoordinate(31.86, 117.28));
            return pageLoaded(list, QStringLiteral("牌馆列表"));
        }) << Seen([](NavigationController *) { return UiProbe::navigationTitle(); }) << QStringLiteral("订牌馆");

        QTest::newRow("teacher-list") << Show([](NavigationController *navigation) {
            auto *list = new Home_MSListController;
            navigation->pushViewController(list, false);
            return pageLoaded(list, QStringLiteral("名师列表"));
        }) << Seen([](NavigationController *) { return UiProbe::navigationTitle(); }) << QStringLiteral("拜名师");

        QTest::newRow("teacher-detail") << Show([](NavigationController *navigation) {
            auto *detail = new Home_MSDetailController;
            detail->setTeacherId(QStringLiteral("31"));
            detail->setTeacherTitle(QStringLiteral("李明远"));
            navigation->pushViewController(detail, false);
            return pageLoaded(detail, QStringLiteral("名师详情"));
        }) << Seen([](NavigationController *) { return UiProbe::navigationTitle(); }) << QStringLiteral("李明远详情");

        QTest::newRow("photo-browser") << Show([](NavigationController *navigation) {
            auto *detail = new Home_MSDetailController;
            detail->setTeacherId(QStringLiteral("31"));
            detail->setTeacherTitle(QStringLiteral("李明远"));
            navigation->pushViewController(detail, false);
            if (!pageLoaded(detail, QStringLiteral("名师详情")))
                return false;
            ServerPageController *page = detail;
            // Reads the gallery anchor's href through JavaScript, then clicks that element with
            // the same URL, as a user tap on the link would.
            const QUrl gallery(WebPageProbe::evaluate(page, QStringLiteral("document.getElementById('gallery').href")).toString());
            WebPageProbe::click(page, QStringLiteral("gallery"), gallery);
            return waitFor([navigation] {
                auto *browser = top<PhotoBrowser>(navigation);
                // The browser must be on top and its photo view must hold a decoded picture before
                // the screenshot is taken.
                return browser && !browser->photoView()->pixmap().isNull();
            });
        }) << Seen([](NavigationController *navigation) { return top<PhotoBrowser>(navigation)->caption(); })
                                        << QStringLiteral("李明远老师在省赛解说");

        QTest::newRow("activity-detail") << Show([](NavigationController *navigation) {
            auto *detail = new Home_ActivityDetailController;
            detail->setActivityId(QStringLiteral("20"));
            navigation->pushViewController(detail, false);
            return pageLoaded(detail, QStringLiteral("活动详情"));
        }) << Seen([](NavigationController *navigation) { return top<Home_ActivityDetailController>(navigation)->signUpButton()->text(); })
                                         << QStringLiteral("报名");

        QTest::newRow("mall-list") << Show([](NavigationController *navigation) {
            auto *mall = new Home_MallController;
            navigation->pushViewController(mall, false);
            return pageLoaded(mall, QStringLiteral("商品列表"));
        }) << Seen([](NavigationController *navigation) {
            // Index 2 is the third segment, so this checks that the segment titles come from the
            // loaded data.
            return top<Home_MallController>(navigation)->segmentedControlView()->titleForSegmentAtIndex(2);
        }) << QStringLiteral("桌椅");

        QTest::newRow("mall-detail") << Show([](NavigationController *navigation) {
            auto *detail = new Home_MallDetailController;
            detail->setMallId(QStringLiteral("102"));
            detail->setMallName(QStringLiteral("竹制麻将牌"));
            detail->setMallPrice(QStringLiteral("19.9"));
            navigation->pushViewController(detail, false);
            if (!pageLoaded(detail, QStringLiteral("商品详情")))
                return false;
            // One increment, so Seen expects the count label to read "2".
            detail->jia();
            return true;
        }) << Seen([](NavigationController *navigation) { return top<Home_MallDetailController>(navigation)->proCountLable()->text(); })
                                     << QStringLiteral("2");

        QTest::newRow("nearby") << Show([](NavigationController *navigation) {
            FakePositionSource *gps = FakePositionSource::install();
            auto *nearby = new NearCardController;
            navigation->pushViewController(nearby, false);
            gps->pushFix(QGeoCoordinate(31.86, 117.28));
            return pageLoaded(nearby, QStringLiteral("附近牌友"));
        }) << Seen([](NavigationController *navigation) {
            return top<NearCardController>(navigation)->segmentedControlView()->titleForSegmentAtIndex(2);
        }) << QStringLiteral("女");

        // This page is the inline HTML that tour serves for the empty path. The navigation title
        // adds "官网" to the document title.
        QTest::newRow("website") << Show([](NavigationController *navigation) {
            auto *site = new WebsiteController;
            navigation->pushViewController(site, false);
            return pageLoaded(site, QStringLiteral("Velmora"));
        }) << Seen([](NavigationController *) { return UiProbe::navigationTitle(); }) << QStringLiteral("Velmora官网");
    }

    void tour()
    {
        QFETCH(Show, show);
        QFETCH(Seen, seen);
        QFETCH(QString, expected);

        // Each row gets its own environment at the window's default size, so no server replies or
        // window state carry over between rows.
        TestEnvironment env(Window::defaultSize());
        serveSamples(env.server());
        // Answers the empty path with an inline page whose title is "Velmora", which the website
        // row waits for.
        env.server().reply(QString(),
                           "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Velmora</title></head>"
                           "<body style=\"font-family:sans-serif;text-align:center;padding-top:40px\">"
                           "<h1 style=\"color:#009e6f\">Velmora</h1><p>城市里的牌友社区</p></body></html>",
                           200, 0, "text/html; charset=utf-8");
        // The home row needs a HomeController as the root, and the other rows push on top of it.
        auto *home = new HomeController;
        auto *navigation = new NavigationController(home);
        env.window().setRootViewController(navigation);
        QVERIFY(show(navigation));

        // The screenshot name adds the row tag, for example "tour-home-mall-detail". It is checked
        // before Seen is compared.
        VELMORA_VERIFY_SCREEN(&env.window(), QStringLiteral("tour-home-") + QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(seen(navigation), expected);
        // Detaches the stack from the window before deleting it, so the window no longer refers to
        // the deleted controllers.
        env.window().setRootViewController(nullptr);
        delete navigation;
    }
};

// The moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestHomeTour)
#include "tst_hometour.moc"
