/*
 * Drives the home tab's teacher, activity and mall screens one test at a time, pushing each onto a
 * navigation stack and checking the URL its web page is loaded with, the screen a page message
 * pushes, and the notices that server answers produce. The helper message() wraps JSON the way
 * page messages arrive, parameters() reads back the JSON carried in a loaded URL's v query item,
 * and waiting() reports whether a waiting hint still covers a screen. init() builds a new
 * environment and saves a user with id 7, which the expected memberId values rely on. cleanup()
 * drops that environment, so each test starts with no pushed screens and no server log.
 */
#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/NoticeHUD.h"
#include "home/CommentListController.h"
#include "home/Home_ActivityController.h"
#include "home/Home_ActivityDetailController.h"
#include "home/Home_MSDetailController.h"
#include "home/Home_MSListController.h"
#include "home/Home_MallController.h"
#include "home/Home_MallDetailController.h"
#include "orders/Order_MallController.h"
#include "orders/Order_TeacherController.h"
#include "orders/OrdersScreens.h"
#include "platform/kits/ShareKit.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhotoBrowser.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QJsonDocument>
#include <QLabel>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrlQuery>

namespace {
// Request paths used as keys when telling the fake server how to answer and when asking it which
// requests arrived.
const QString kTeachers = QStringLiteral("shop/teacher/index.html");
const QString kActivities = QStringLiteral("shop/activity/index.html");
const QString kSignUp = QStringLiteral("shop/activity/signActivity.html");
const QString kTypes = QStringLiteral("shop/product/productType.ajax");
const QString kProducts = QStringLiteral("shop/product/index.html");

// Builds a message in the form the pages send: the prefix json: followed by the percent-encoded
// UTF-8 text, so braces and Chinese names pass through intact. For example, {} becomes
// json:%7B%7D.
QString message(const QByteArray &json)
{
    return QStringLiteral("json:") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(json)));
}

// The parameters a JSON-form page was loaded with.
QVariantMap parameters(const ServerPageController *page)
{
    // Parses the page URL strictly, then fully decodes the v query item before turning its JSON
    // into a map. Only the JSON parameters are compared, not the path.
    const QUrlQuery query(QUrl(page->webViewURL(), QUrl::StrictMode));
    return AppConfig::dictionaryWithJsonString(query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded)).toMap();
}

// A screen counts as waiting as long as any waiting hint is found anywhere in its view.
bool waiting(ViewController *screen)
{
    return !UiProbe::waitingHints(screen->view()).isEmpty();
}
} // namespace

// Teachers, activities and the mall: what each list loads under its tabs, what its page's
// messages open, and the detail pages' own actions (gallery, comments, booking, sharing,
// sign-up, quantity and buying).
class TestContentPages : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Fetched again from each new environment in init, so no test sees an earlier test's stack.
    NavigationController *navigation = nullptr;

    // Gives back the top screen only if it is a T, and null otherwise, so QVERIFY(top<X>()) checks
    // both that something was pushed and what type it is.
    template<typename T>
    T *top() const
    {
        return qobject_cast<T *>(navigation->topViewController());
    }

    // Pushes without animation so the screen is on top as soon as this returns, and returns the
    // same pointer so creating and pushing fit in one line.
    template<typename T>
    T *open(T *screen)
    {
        navigation->pushViewController(screen, false);
        return screen;
    }

private Q_SLOTS:
    // Runs once before all tests, because the booking and buying tests expect order screens to be
    // pushed from home screens.
    void initTestCase()
    {
        OrdersScreens::registerMakers();
    }
    void init()
    {
        // Uses the default window size, so the tab strip's frame in tabStrip depends on that
        // width.
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        navigation = env->navigation(QStringLiteral("首页"));
        // The memberId values expected in the activity URL and the sign-up request come from this
        // id.
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}});
    }

    void cleanup()
    {
        // Destroys the environment after each test, which also ends the navigation stack the next
        // init replaces.
        env.reset();
    }

    // The strip of every tabbed page: its frame, and only a member's choice of another tab loads.
    void tabStrip()
    {
        auto *list = open(new Home_MSListController);
        // Runs pending layout first, so the geometry checks read the laid-out frame rather than
        // the initial one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        SegmentedControl *strip = list->segmentedControlView();
        // The strip is inset 10 on each side and 5 from the top, and is 35 high. For example, a
        // view 320 wide gives a strip 300 wide at x 10.
        QCOMPARE(strip->geometry(), QRect(10, 5, list->view()->width() - 20, 35));
        // The page area starts at 50, which is 5 above the strip, its 35 height and a further 10.
        QCOMPARE(list->view()->findChild<QWidget *>(QStringLiteral("pageArea"))->y(), 50);
        QCOMPARE(strip->numberOfSegments(), 4);
        QCOMPARE(strip->titleForSegmentAtIndex(3), QStringLiteral("推荐"));

        // The waiting indicator takes every touch until the page is in.
        QTRY_VERIFY_WITH_TIMEOUT(!waiting(list), 60000);
        // The URL loaded for the first tab, kept so the test can show that later no-op taps leave
        // it unchanged.
        const QString first = list->webViewURL();
        QSignalSpy changes(strip, &SegmentedControl::valueChanged);
        // Selecting a segment from code must not emit valueChanged. Tapping segment 2 afterwards,
        // now that it is already selected, must not emit it or reload the page either.
        strip->setSelectedSegmentIndex(2);
        UiProbe::tap(strip->segment(2));
        QCOMPARE(changes.size(), 0);
        QCOMPARE(list->webViewURL(), first);
        // Only a member's tap on a different tab counts: it emits once and reloads the page with
        // flag 1.
        UiProbe::tap(strip->segment(1));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(parameters(list).value(QStringLiteral("flag")), QVariant(QStringLiteral("1")));
    }

    // The flag sent to the page always equals the selected tab. Coming from the home teacher block
    // selects tab 3, and a saved city adds areName.
    void teacherListFirstPage_data()
    {
        QTest::addColumn<bool>("homeComeOn");
        QTest::addColumn<QString>("city");
        QTest::addColumn<int>("tab");
        QTest::newRow("from the tile") << false << QString() << 0;
        QTest::newRow("from the teacher block") << true << QString() << 3;
        QTest::newRow("with a city") << false << QStringLiteral("合肥") << 0;
    }

    void teacherListFirstPage()
    {
        QFETCH(bool, homeComeOn);
        QFETCH(QString, city);
        QFETCH(int, tab);
        // The city is saved before the list opens, so the list picks it up when it builds its
        // first URL.
        if (!city.isEmpty())
            AppConfig::saveCurrentCity(city);
        auto *list = new Home_MSListController;
        list->setHomeComeOn(homeComeOn);
        open(list);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("拜名师"));
        QCOMPARE(list->segmentedControlView()->selectedSegmentIndex(), tab);
        QVariantMap expected{{QStringLiteral("flag"), QString::number(tab)}};
        if (!city.isEmpty())
            expected.insert(QStringLiteral("areName"), city);
        // An exact map comparison, so areName must be absent when no city is saved, not present
        // and empty.
        QCOMPARE(parameters(list), expected);
        // The waiting hint must be up straight after the push, before any answer arrives.
        QVERIFY(waiting(list));
        QVERIFY(env->server().waitForRequests(1, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(!waiting(list), 60000);
        // The first page costs exactly one teacher request, even though the list was both created
        // and shown.
        QCOMPARE(env->server().requests(kTeachers).size(), 1);
    }

    void teacherOpensAndReturnsWithoutReload()
    {
        auto *list = open(new Home_MSListController);
        UiProbe::tap(list->segmentedControlView()->segment(2));
        const QString shown = list->webViewURL();
        // The tapped tab is reflected immediately in the page's flag.
        QCOMPARE(parameters(list).value(QStringLiteral("flag")), QVariant(QStringLiteral("2")));

        // The id arrives as a JSON number and must become the string "12". The title is the name
        // followed by 详情.
        list->handleBridgeMessage(message("{\"id\":12,\"name\":\"李明远\"}"));
        auto *detail = top<Home_MSDetailController>();
        QVERIFY(detail);
        QCOMPARE(detail->teacherId(), QStringLiteral("12"));
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("李明远详情"));
        QCOMPARE(detail->webViewURL(), env->server().baseUrl() + QStringLiteral("shop/teacher/teacherMessage.html?teacherId=12"));
        // Going back must not reload the list: the URL and the selected tab both stay as they were
        // before the detail opened.
        navigation->popViewControllerAnimated(false);
        QCOMPARE(list->webViewURL(), shown);
        QCOMPARE(list->segmentedControlView()->selectedSegmentIndex(), 2);

        // A message without a teacher opens nothing.
        list->handleBridgeMessage(message("{\"name\":\"无名\"}"));
        QCOMPARE(top<Home_MSListController>(), list);
    }

    // Each gallery entry needs an imgUrl to become a photo. A missing imgMsg gives an empty
    // caption, and entries that are not objects are dropped. An empty array, a top-level object
    // and text that does not parse all give an empty browser.
    void gallery_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("all with imgUrl") << message("[{\"imgUrl\":\"upload/a.jpg\",\"imgMsg\":\"比赛\"},{\"imgUrl\":\"upload/b.jpg\"}]")
                                         << QStringList{QStringLiteral("upload/a.jpg"), QStringLiteral("upload/b.jpg")}
                                         << QStringList{QStringLiteral("比赛"), QString()};
        QTest::newRow("some without") << message("[{\"imgMsg\":\"无图\"},{\"imgUrl\":\"upload/c.jpg\",\"imgMsg\":\"课堂\"},3,null]")
                                      << QStringList{QStringLiteral("upload/c.jpg")} << QStringList{QStringLiteral("课堂")};
        QTest::newRow("empty") << message("[]") << QStringList() << QStringList();
        QTest::newRow("an object") << message("{\"imgUrl\":\"upload/a.jpg\"}") << QStringList() << QStringList();
        QTest::newRow("malformed") << QStringLiteral("json:%5B%7B") << QStringList() << QStringList();
    }

    void gallery()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, captions);
        auto *detail = new Home_MSDetailController;
        detail->setTeacherId(QStringLiteral("12"));
        open(detail);
        // An earlier gallery's photos are replaced.
        detail->amplificationHeadImage({QVariantMap{{QStringLiteral("imgUrl"), QStringLiteral("old.jpg")}}});
        // The browser is pushed on top of the teacher, and is then popped so the page's own
        // message can open it again.
        QVERIFY(top<PhotoBrowser>());
        navigation->popViewControllerAnimated(false);

        // The message in this row opens the browser.
        detail->handleBridgeMessage(link);
        // The browser opens even without photos, on the first, and asks the page for them.
        auto *browser = top<PhotoBrowser>();
        QVERIFY(browser);
        // The count covers only the photos taken from this message; the earlier old.jpg must not
        // remain among them.
        QCOMPARE(browser->numberOfPhotos(), int(paths.size()));
        QCOMPARE(browser->currentIndex(), 0);
        // The grid is offered, not shown first.
        QVERIFY(!browser->isShowingGrid());
        // The grid itself is not on screen, but the control that shows it is visible.
        QVERIFY(browser->view()->findChild<QWidget *>(QStringLiteral("photoGrid"))->isVisible());
        const QList<BrowserPhoto> photos = detail->photos();
        QCOMPARE(photos.size(), paths.size());
        for (int i = 0; i < photos.size(); ++i) {
            // Each photo's URL is the server's base URL followed by the page's relative path, for
            // example the base URL plus upload/a.jpg.
            QCOMPARE(photos.at(i).url, QUrl(env->server().baseUrl() + paths.at(i)));
            QCOMPARE(photos.at(i).caption, captions.at(i));
            // The browser asks the detail screen for each photo by index, and the detail must
            // answer with the same URL it listed.
            const std::optional<BrowserPhoto> asked = detail->photoBrowserPhotoAtIndex(browser, i);
            QVERIFY(asked);
            QCOMPARE(asked->url, photos.at(i).url);
            // Moving to a photo shows that photo's caption, and an empty caption when the entry
            // had none.
            browser->setCurrentPhotoIndex(i);
            QCOMPARE(browser->caption(), captions.at(i));
        }
        // Indexes past either end give no photo: both the count itself and -1 are rejected.
        QVERIFY(!detail->photoBrowserPhotoAtIndex(browser, int(paths.size())));
        QVERIFY(!detail->photoBrowserPhotoAtIndex(browser, -1));
        // Swiping down closes it, back on the teacher.
        UiProbe::press(browser->photoView(), QPoint(100, 60));
        UiProbe::release(browser->photoView(), QPoint(100, 260));
        QCOMPARE(top<Home_MSDetailController>(), detail);
    }

    void commentsAndBooking()
    {
        auto *detail = new Home_MSDetailController;
        detail->setTeacherId(QStringLiteral("12"));
        detail->setTeacherTitle(QStringLiteral("李明远"));
        open(detail);
        UiProbe::tap(detail->lookCommentButton());
        auto *comments = top<CommentListController>();
        QVERIFY(comments);
        // Comments are asked for with type 1 and the teacher's id as mainId.
        QCOMPARE(comments->commentUrl(), QStringLiteral("shop/comment/index.html?type=1&mainId=12"));
        navigation->popViewControllerAnimated(false);

        // Booking pushes the teacher order screen, passing on the same teacher id.
        UiProbe::tap(detail->reservationButton());
        auto *booking = top<Order_TeacherController>();
        QVERIFY(booking);
        QCOMPARE(booking->teacherId(), QStringLiteral("12"));
    }

    // A 200 code counts as shared. A platform that is not installed counts as a failure, with the
    // error image.
    void share_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("image");
        QTest::newRow("shared") << 200 << QStringLiteral("分享成功") << QStringLiteral("success");
        QTest::newRow("not installed") << int(ShareResponse::NotInstalled) << QStringLiteral("分享失败") << QStringLiteral("error");
    }

    void share()
    {
        QFETCH(int, code);
        QFETCH(QString, notice);
        QFETCH(QString, image);
        // The key is set on the shared kit, yet the request from this page must carry an empty
        // key.
        ShareKit::shared()->setAppKey(QStringLiteral("0123456789abcdef01234567"));
        QList<ShareRequest> requests;
        ShareKit::ResultHandler finish;
        // Records each request and keeps its completion instead of showing a sheet, so the test
        // decides when a share ends and with which code.
        ShareKit::shared()->setSheetPresenter([&](ViewController *, const ShareRequest &request, ShareKit::ResultHandler done) {
            requests.append(request);
            finish = std::move(done);
        });
        auto *detail = open(new Home_MSDetailController);
        UiProbe::tapBarItem(detail->navigationItem()->rightBarButtonItem());
        QCOMPARE(requests.size(), 1);
        // The teacher page shares without the service's app key.
        QCOMPARE(requests.first().appKey, QString());
        // The shared picture is the fixed name "60x2", and the five targets are listed in this
        // order.
        QCOMPARE(requests.first().shareImage, QStringLiteral("60x2"));
        QCOMPARE(requests.first().snsNames, (QStringList{QStringLiteral("sms"), QStringLiteral("qq"), QStringLiteral("qzone"),
                                                         QStringLiteral("wxsession"), QStringLiteral("wxtimeline")}));
        // The title and text are set per target on the kit itself, not in the request.
        QCOMPARE(ShareKit::shared()->shareTitle(QStringLiteral("wxtimeline")), QStringLiteral("Velmora"));
        QCOMPARE(ShareKit::shared()->shareText(QStringLiteral("qq")), QStringLiteral("Velmora-这是Velmora"));
        // Ending the share with the row's code must raise the matching notice at once.
        finish(ShareResponse{code, QStringLiteral("qq")});
        QCOMPARE(UiProbe::noticeText(), notice);
        QCOMPARE(UiProbe::noticeImage(), image);

        // A result after the screen is gone shows nothing.
        NoticeHUD::dismiss();
        UiProbe::tapBarItem(detail->navigationItem()->rightBarButtonItem());
        navigation->popViewControllerAnimated(false);
        // Waits until the stack no longer lists the screen before running the completion it left
        // behind.
        QTRY_VERIFY(!navigation->viewControllers().contains(detail));
        finish(ShareResponse{200, QStringLiteral("qq")});
    }

    void activityTabs()
    {
        auto *list = open(new Home_ActivityController);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("享赛事"));
        // Opening the list loads flag 3 without any tap. After that, each tapped segment sends its
        // own index as the flag.
        QCOMPARE(parameters(list), (QVariantMap{{QStringLiteral("flag"), QStringLiteral("3")}}));
        UiProbe::tap(list->segmentedControlView()->segment(1));
        QCOMPARE(parameters(list), (QVariantMap{{QStringLiteral("flag"), QStringLiteral("1")}}));
        UiProbe::tap(list->segmentedControlView()->segment(2));
        QCOMPARE(parameters(list), (QVariantMap{{QStringLiteral("flag"), QStringLiteral("2")}}));

        // Activity ids also arrive as JSON numbers. The detail URL carries both the id and the
        // saved member id, 7.
        list->handleBridgeMessage(message("{\"id\":21}"));
        auto *detail = top<Home_ActivityDetailController>();
        QVERIFY(detail);
        QCOMPARE(detail->activityId(), QStringLiteral("21"));
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("活动详情"));
        QCOMPARE(detail->webViewURL(), env->server().baseUrl() + QStringLiteral("shop/activity/details.html?id=21&memberId=7"));
        // The detail shows its waiting hint as soon as it is pushed.
        QVERIFY(waiting(detail));
    }

    void signUp_data()
    {
        QTest::addColumn<QString>("activityId");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("closes");
        // With no activity id, tapping sign-up must send nothing and show nothing.
        QTest::newRow("no activity") << QString() << QByteArray() << 200 << QString() << QString() << false;
        // Answer code 200 shows the success notice and takes the member back to the list.
        QTest::newRow("signed up") << QStringLiteral("21") << serverAnswer(QString(), QStringLiteral("200")) << 200
                                   << QStringLiteral("报名成功") << QStringLiteral("success") << true;
        // Any other code shows the server's own message with the prompt image, and the screen
        // stays.
        QTest::newRow("other code") << QStringLiteral("21") << serverAnswer(QString(), QStringLiteral("500"), QStringLiteral("已报名")) << 200
                                    << QStringLiteral("已报名") << QStringLiteral("prompt") << false;
        // An HTTP 200 body that is not a readable answer shows a fixed error text.
        QTest::newRow("unreadable") << QStringLiteral("21") << QByteArray("<html>") << 200
                                    << QStringLiteral("服务器返回的数据有误，请稍后再试")
                                    << QStringLiteral("error") << false;
        // A failed HTTP status shows the request-failed text instead.
        QTest::newRow("transport") << QStringLiteral("21") << QByteArray() << 502 << QStringLiteral("请求失败，请稍后再试")
                                   << QStringLiteral("error") << false;
    }

    void signUp()
    {
        QFETCH(QString, activityId);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, notice);
        QFETCH(QString, image);
        QFETCH(bool, closes);
        // The answer is set up before either screen opens, so it is ready for the very first tap.
        env->server().reply(kSignUp, body, status);
        auto *list = open(new Home_ActivityController);
        // A guarded pointer, because in the closing case the detail is popped and the later
        // comparison must not depend on it.
        QPointer<Home_ActivityDetailController> detail = new Home_ActivityDetailController;
        detail->setActivityId(activityId);
        open(detail.data());
        UiProbe::tap(detail->signUpButton());
        if (activityId.isEmpty()) {
            // Gives a request time to go out if one were sent, then shows that none was.
            QTest::qWait(100);
            QVERIFY(env->server().requests(kSignUp).isEmpty());
            QVERIFY(UiProbe::noticeText().isNull());
            return;
        }
        QTRY_VERIFY(!UiProbe::noticeText().isNull());
        // Checked with contains, so the notice may hold more text than the expected message.
        QVERIFY2(UiProbe::noticeText().contains(notice), qPrintable(UiProbe::noticeText()));
        QCOMPARE(UiProbe::noticeImage(), image);
        // Sign-up always sends the member id, the activity id and flag 1.
        QCOMPARE(env->server().lastRequest(kSignUp).v.toMap(),
                 (QVariantMap{{QStringLiteral("memberId"), QStringLiteral("7")},
                              {QStringLiteral("activityId"), QStringLiteral("21")},
                              {QStringLiteral("flag"), QStringLiteral("1")}}));
        // Only a success returns to the list. Every other outcome leaves the detail on top.
        QTRY_COMPARE(navigation->topViewController(), closes ? static_cast<ViewController *>(list) : detail.data());
        if (!closes)
            QVERIFY(!detail->isSigningUp());
    }

    void oneSignUpAtATime()
    {
        // The answer is held back, so the second tap below lands while the first request is still
        // pending.
        env->server().reply(kSignUp, serverAnswer(QString(), QStringLiteral("500"), QStringLiteral("名额已满")), 200, 300);
        auto *detail = new Home_ActivityDetailController;
        detail->setActivityId(QStringLiteral("21"));
        open(detail);
        UiProbe::tap(detail->signUpButton());
        UiProbe::tap(detail->signUpButton());
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("名额已满"));
        // The second tap made while the first was pending must not send a second request.
        QCOMPARE(env->server().requests(kSignUp).size(), 1);
        // The answer is in: the member may try again.
        UiProbe::tap(detail->signUpButton());
        QTRY_COMPARE(env->server().requests(kSignUp).size(), 2);
    }

    void anAnswerAfterLeavingPopsNothing()
    {
        // The success answer is delayed, so the detail is popped while the request is still
        // pending.
        env->server().reply(kSignUp, serverAnswer(QString(), QStringLiteral("200")), 200, 300);
        auto *list = open(new Home_ActivityController);
        auto *detail = new Home_ActivityDetailController;
        detail->setActivityId(QStringLiteral("21"));
        open(detail);
        UiProbe::tap(detail->signUpButton());
        navigation->popViewControllerAnimated(false);
        QCOMPARE(navigation->topViewController(), list);
        // The notice is still shown after the screen that asked has gone.
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("报名成功"));
        QCOMPARE(navigation->topViewController(), list);
        // The success answer must not pop anything further: the stack keeps its root screen and
        // the list.
        QCOMPARE(navigation->viewControllers().size(), 2);
    }

    void mallTypes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("typeId");
        QTest::addColumn<QString>("notice");
        // An empty array, or anything that is not an array, gives no tabs and no page, and no
        // notice either.
        QTest::newRow("empty") << serverAnswer(QStringLiteral("[]"), QStringLiteral("200")) << 200 << QStringList() << QString() << QString();
        QTest::newRow("no array") << serverAnswer(QStringLiteral("{\"id\":1}"), QStringLiteral("200")) << 200 << QStringList() << QString()
                                  << QString();
        QTest::newRow("one type") << serverAnswer(QStringLiteral("[{\"id\":4,\"name\":\"扑克\"}]"), QStringLiteral("200")) << 200
                                  << QStringList{QStringLiteral("扑克")} << QStringLiteral("4") << QString();
        // Ids may be strings or numbers. The first tab is selected and its id becomes typeId.
        QTest::newRow("three types") << serverAnswer(QStringLiteral("[{\"id\":\"1\",\"name\":\"麻将\"},{\"id\":\"2\",\"name\":\"扑克\"},{\"id\":\"3\",\"name\":\"桌椅\"}]"), QStringLiteral("200"))
                                     << 200 << QStringList{QStringLiteral("麻将"), QStringLiteral("扑克"), QStringLiteral("桌椅")}
                                     << QStringLiteral("1") << QString();
        // Entries with no name, and entries that are not objects, get no tab. This leaves 扑克
        // first, so typeId is 2.
        QTest::newRow("a nameless type") << serverAnswer(QStringLiteral("[{\"id\":\"1\"},{\"id\":\"2\",\"name\":\"扑克\"},5,{\"id\":\"3\",\"name\":\"桌椅\"}]"), QStringLiteral("200"))
                                         << 200 << QStringList{QStringLiteral("扑克"), QStringLiteral("桌椅")} << QStringLiteral("2")
                                         << QString();
        // A code other than 200 shows the server's message. A failed HTTP status shows the
        // request-failed text.
        QTest::newRow("other code") << serverAnswer(QString(), QStringLiteral("500"), QStringLiteral("暂无商品")) << 200 << QStringList()
                                    << QString() << QStringLiteral("暂无商品");
        QTest::newRow("transport") << QByteArray() << 503 << QStringList() << QString() << QStringLiteral("请求失败，请稍后再试");
    }

    void mallTypes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QStringList, tabs);
        QFETCH(QString, typeId);
        QFETCH(QString, notice);
        env->server().reply(kTypes, body, status);
        auto *mall = open(new Home_MallController);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("逛商城"));
        // The page waits for the types and has no URL until they arrive.
        QVERIFY(waiting(mall));
        QVERIFY(mall->webViewURL().isEmpty());
        // Either the page was loaded or the waiting ended without a page, which ends the wait in
        // every row.
        QTRY_VERIFY(!mall->webViewURL().isEmpty() || !waiting(mall));
        // The types request is sent without a v parameter.
        QCOMPARE(env->server().lastRequest(kTypes).hasV, false);
        if (tabs.isEmpty()) {
            // With no types there is no strip at all, the waiting hint is gone, and no page is
            // loaded.
            QVERIFY(!mall->view()->findChild<SegmentedControl *>());
            QVERIFY(mall->webViewURL().isEmpty());
            QVERIFY(!waiting(mall));
            if (notice.isEmpty())
                QVERIFY(UiProbe::noticeText().isNull());
            else
                QVERIFY2(UiProbe::noticeText().contains(notice), qPrintable(UiProbe::noticeText()));
            return;
        }
        SegmentedControl *strip = mall->segmentedControlView();
        QVERIFY(strip);
        QCOMPARE(strip->numberOfSegments(), tabs.size());
        for (int i = 0; i < tabs.size(); ++i)
            QCOMPARE(strip->titleForSegmentAtIndex(i), tabs.at(i));
        QCOMPARE(strip->selectedSegmentIndex(), 0);
        // The first page loads with only the first type's id.
        QCOMPARE(parameters(mall), (QVariantMap{{QStringLiteral("typeId"), typeId}}));
        // The first type's page is now loading, so the hint is back.
        QVERIFY(waiting(mall));
        // The types kept match the tabs one for one, so entries that were skipped are not stored
        // either.
        QCOMPARE(mall->types().size(), tabs.size());
    }

    void mallTabLoadsItsType()
    {
        // The middle entry has a name but no id, so it still gets a tab. The numeric id 9 must
        // load as the string "9".
        env->server().reply(kTypes, serverAnswer(QStringLiteral("[{\"id\":\"1\",\"name\":\"麻将\"},{\"name\":\"无id\"},{\"id\":9,\"name\":\"桌椅\"}]"), QStringLiteral("200")));
        auto *mall = open(new Home_MallController);
        QTRY_VERIFY(mall->view()->findChild<SegmentedControl *>());
        UiProbe::tap(mall->segmentedControlView()->segment(2));
        QCOMPARE(parameters(mall), (QVariantMap{{QStringLiteral("typeId"), QStringLiteral("9")}}));
        UiProbe::tap(mall->segmentedControlView()->segment(1));
        // A tab whose entry had no id loads with an empty typeId.
        QCOMPARE(parameters(mall), (QVariantMap{{QStringLiteral("typeId"), QString()}}));

        // The id and price arrive as numbers and are kept as the strings "7" and "19.9". The title
        // is the name followed by 详情.
        mall->handleBridgeMessage(message("{\"productId\":7,\"name\":\"自动麻将机\",\"price\":19.9}"));
        auto *detail = top<Home_MallDetailController>();
        QVERIFY(detail);
        QCOMPARE(detail->mallId(), QStringLiteral("7"));
        QCOMPARE(detail->mallName(), QStringLiteral("自动麻将机"));
        QCOMPARE(detail->mallPrice(), QStringLiteral("19.9"));
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("自动麻将机详情"));
        // The detail's page is given only the product id.
        QCOMPARE(parameters(detail), (QVariantMap{{QStringLiteral("productId"), QStringLiteral("7")}}));
    }

    void stepperAndBuying()
    {
        auto *detail = new Home_MallDetailController;
        detail->setMallId(QStringLiteral("7"));
        detail->setMallName(QStringLiteral("扑克"));
        detail->setMallPrice(QStringLiteral("19.9"));
        open(detail);
        // Checks that the count, the label text and the minus button's enabled state all agree.
        // Minus is enabled only above 1.
        const auto shows = [detail](int count, bool minus) {
            return detail->proCount() == count && detail->proCountLable()->text() == QString::number(count)
                && detail->jianButton()->isEnabled() == minus;
        };
        // Both signs are drawn in white on the green bar.
        const auto drawsWhite = [](QWidget *button) {
            // Renders the button and passes if any one pixel has a lightness above 240.
            const QImage shot = button->grab().toImage();
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (shot.pixelColor(x, y).lightness() > 240)
                        return true;
            return false;
        };
        // The count starts at 1 with minus disabled.
        QVERIFY(shows(1, false));
        QVERIFY(drawsWhite(detail->jiaButton()));
        // The waiting indicator takes every touch until the page is in.
        QTRY_VERIFY_WITH_TIMEOUT(!waiting(detail), 60000);
        UiProbe::tap(detail->jiaButton());
        QVERIFY(shows(2, true));
        QVERIFY(drawsWhite(detail->jianButton()));
        UiProbe::tap(detail->jianButton());
        QVERIFY(shows(1, false));
        // Calling minus directly at 1 must not go below 1, even though the disabled button cannot
        // be tapped.
        detail->jian();
        QVERIFY(shows(1, false));
        // Brings the count back to 2, the quantity that the order must receive.
        UiProbe::tap(detail->jiaButton());

        // The order screen receives the id, name, price and count, all as strings.
        const QStringList handed{QStringLiteral("7"), QStringLiteral("扑克"), QStringLiteral("19.9"), QStringLiteral("2")};
        const auto handedOver = [this] {
            auto *order = top<Order_MallController>();
            return order ? QStringList{order->productId(), order->productName(), order->productPrice(), order->productCount()}
                         : QStringList();
        };
        // Buying pushes the mall order screen, so this comparison reads the four values it was
        // given.
        UiProbe::tap(detail->buyButton());
        QCOMPARE(handedOver(), handed);
        navigation->popViewControllerAnimated(false);
        // The quantity stays as it was shown.
        QVERIFY(shows(2, true));
        // Buying a second time hands over the same four values.
        UiProbe::tap(detail->buyButton());
        QCOMPARE(handedOver(), handed);
    }
};

// Each test class builds as its own executable with its own main.
QTEST_MAIN(TestContentPages)
#include "tst_contentpages.moc"
