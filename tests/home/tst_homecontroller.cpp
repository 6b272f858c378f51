/*
 * Tests HomeController, the Home tab, placed inside a NavigationController that is set as the root
 * of a TestEnvironment window. The stored home page and the server's shop/index.ajax answer are
 * arranged first; then show builds the page. A message handler installed for the whole test case
 * records every log line, so answered can tell when the request has ended. Helpers read hall rows
 * from the buttons tagged 500 and up in pgView, tap controls after scrolling them into view, and
 * name the screen left on top of the navigation stack.
 */
#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/PlaceholderController.h"
#include "home/Home_MSDetailController.h"
#include "home/Home_MSListController.h"
#include "home/HomeController.h"
#include "home/Home_PGDetailController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QJsonDocument>
#include <QScrollBar>

namespace {
// Activity ids start at 20 and picture numbers at 1. Hall i gets id i + 1 and a phone ending in i.
// Without a teacher the map has no "teacher" key at all.
QVariantMap homeData(int activities, const QStringList &halls, bool teacher = true)
{
    QVariantList activityList;
    for (int i = 0; i < activities; ++i)
        activityList.append(QVariantMap{{QStringLiteral("id"), QString::number(20 + i)},
                                        {QStringLiteral("headUrl"), QStringLiteral("upload/activity%1.jpg").arg(i + 1)}});
    QVariantList brandList;
    // For the fourth hall (i = 3) this gives id "4" and phone "13800138003", which
    // hallRowOpensItsDetail checks.
    for (int i = 0; i < halls.size(); ++i)
        brandList.append(QVariantMap{{QStringLiteral("id"), QString::number(i + 1)},
                                     {QStringLiteral("name"), halls.at(i)},
                                     {QStringLiteral("head"), QStringLiteral("upload/hall%1.jpg").arg(i + 1)},
                                     {QStringLiteral("brandDesc"), QStringLiteral("包间与散台")},
                                     {QStringLiteral("brandPhone"), QStringLiteral("1380013800%1").arg(i)}});
    QVariantMap data{{QStringLiteral("activityList"), activityList}, {QStringLiteral("brandList"), brandList}};
    if (teacher)
        data.insert(QStringLiteral("teacher"), QVariantMap{{QStringLiteral("id"), QStringLiteral("31")},
                                                           {QStringLiteral("name"), QStringLiteral("李明远")},
                                                           {QStringLiteral("head"), QStringLiteral("upload/teacher1.jpg")},
                                                           {QStringLiteral("seekProject"), QStringLiteral("桥牌")},
                                                           {QStringLiteral("present"), QStringLiteral("执教十二年")}});
    return data;
}

// Every message since the last show, which clears it so that answered only sees the current page's
// request.
QStringList logged;
// Whatever handler was installed before; recordLog forwards to it so that messages still reach the
// normal output.
QtMessageHandler previousHandler = nullptr;

void recordLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logged.append(message);
    previousHandler(type, context, message);
}

// The request's ending has been handled (every ending is logged).
bool answered()
{
    // The data and error markers are the prefixes the page logs when a request ends, in success or
    // failure.
    return std::any_of(logged.cbegin(), logged.cend(), [](const QString &line) {
        return line.startsWith(QStringLiteral("=======data:")) || line.startsWith(QStringLiteral("====error:"));
    });
}
} // namespace

// The Home tab: the stored copy at once, the fresh answer over it, both carousels on the
// injected clock, and where each control leads.
class TestHomeController : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Deleted in cleanup or in a test. home goes with it, which is why home is a QPointer.
    NavigationController *navigation = nullptr;
    QPointer<HomeController> home;

    void show()
    {
        // Cleared first, so a log from an earlier page cannot satisfy answered.
        logged.clear();
        home = new HomeController;
        navigation = new NavigationController(home);
        // Making the navigation controller the root makes the page appear, which starts drawing
        // the stored copy and the request.
        env->window().setRootViewController(navigation);
    }

    // The row buttons drawn, top to bottom (tags 500, 510, ...).
    QList<QPushButton *> hallButtons() const
    {
        QList<QPushButton *> buttons;
        // Tags below 500 belong to other controls in pgView and are skipped.
        for (QPushButton *button : home->pgView()->findChildren<QPushButton *>()) {
            if (ViewTag::tag(button) >= 500)
                buttons.append(button);
        }
        // Sorted by tag, because findChildren does not promise an order; the tag order is the row
        // order.
        std::sort(buttons.begin(), buttons.end(), [](QWidget *a, QWidget *b) { return ViewTag::tag(a) < ViewTag::tag(b); });
        return buttons;
    }

    QStringList hallRows() const
    {
        QStringList names;
        for (QPushButton *button : hallButtons())
            names.append(button->accessibleName());
        return names;
    }

    // Scrolls the control into view and taps it, as a member would.
    void tapInPage(QWidget *control) const
    {
        // Controls below the first screen may lie outside the scroll view, so they are scrolled
        // into view before the tap.
        home->scrollView()->ensureWidgetVisible(control);
        UiProbe::tap(control);
    }

    void tapHall(int row) const { tapInPage(hallButtons().at(row)); }

    // Null when the top controller is not a PlaceholderController.
    PlaceholderController *opened() const { return qobject_cast<PlaceholderController *>(navigation->topViewController()); }
    // The class of the screen on top, or the screen a placeholder stands in for.
    QString openedScreen() const
    {
        if (PlaceholderController *placeholder = opened())
            return placeholder->screen();
        // Otherwise the class name of the real controller, taken from its meta-object.
        return QString::fromLatin1(navigation->topViewController()->metaObject()->className());
    }

private Q_SLOTS:
    // Installed once for the whole case; the earlier handler is restored in cleanupTestCase.
    void initTestCase() { previousHandler = qInstallMessageHandler(recordLog); }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    // A fresh environment at the default window size for every test.
    void init() { env = std::make_unique<TestEnvironment>(Window::defaultSize()); }

    void cleanup()
    {
        // The root is detached before the navigation controller is deleted, so the window never
        // holds a deleted controller; the environment goes last.
        env->window().setRootViewController(nullptr);
        delete navigation;
        navigation = nullptr;
        env.reset();
    }

    void storedCopyFirstThenTheAnswer()
    {
        // Stored: three activities and two halls. Fresh: two activities and three halls, so every
        // count differs between the two copies.
        AppConfig::saveHomePageData(homeData(3, {QStringLiteral("西湖牌友会馆"), QStringLiteral("钱塘棋牌俱乐部")}));
        const QVariantMap fresh = homeData(2, {QStringLiteral("运河茶艺牌社"), QStringLiteral("滨江竞技牌馆"), QStringLiteral("北山牌社")});
        // Held back, so that what the page shows before it is seen.
        env->server().reply(QStringLiteral("shop/index.ajax"), serverAnswer(fresh), 200, 1000);
        show();

        // Drawn before any answer: what the first screen shows at once, the rows below it once
        // that screen is drawn, and only then is the page asked for afresh.
        QCOMPARE(home->pageControl()->numberOfPages(), 3);
        QCOMPARE(home->msHeadName()->text(), QStringLiteral("李明远"));
        // Right after show the rows are not drawn yet, though the first screen already is.
        QVERIFY(hallRows().isEmpty());
        // The request goes out only after the rows are drawn, so by the time it is seen the stored
        // rows are there.
        QTRY_VERIFY(!env->server().requests(QStringLiteral("shop/index.ajax")).isEmpty());
        QCOMPARE(hallRows(), (QStringList{QStringLiteral("西湖牌友会馆"), QStringLiteral("钱塘棋牌俱乐部")}));

        // The fresh answer then replaces the rows and the activity pages.
        QTRY_COMPARE(hallRows(), (QStringList{QStringLiteral("运河茶艺牌社"), QStringLiteral("滨江竞技牌馆"), QStringLiteral("北山牌社")}));
        QCOMPARE(home->pageControl()->numberOfPages(), 2);
        // With three halls pgView is 300 high, and the scroll content ends exactly at its bottom.
        QCOMPARE(home->pgView()->height(), 300);
        QCOMPARE(home->scrollView()->widget()->height(), home->pgView()->y() + 300);
        // A good answer also becomes the stored copy for the next launch.
        QCOMPARE(AppConfig::getHomePageData().toMap(), fresh);
        const RecordedRequest request = env->server().lastRequest(QStringLiteral("shop/index.ajax"));
        // The request is a POST with no hasV flag and an empty body.
        QCOMPARE(request.method, QStringLiteral("POST"));
        QVERIFY(!request.hasV);
        QVERIFY(request.body.isEmpty());
    }

    // The rows lie below the first screen: each description is fitted to its text once the page
    // is drawn, from the stored copy and from a fresh answer alike.
    void hallDescriptionsFittedOnceDrawn()
    {
        // Replaces each hall's description in order; the list needs at least as many entries as
        // there are halls.
        const auto withDescriptions = [](QVariantMap data, const QStringList &descriptions) {
            QVariantList halls = data.value(QStringLiteral("brandList")).toList();
            for (int i = 0; i < halls.size(); ++i) {
                QVariantMap hall = halls.at(i).toMap();
                hall.insert(QStringLiteral("brandDesc"), descriptions.at(i));
                halls[i] = hall;
            }
            data.insert(QStringLiteral("brandList"), halls);
            return data;
        };
        // Repeated three times so the text exceeds the most room a description may take.
        const QString longText = QStringLiteral("包间与散台，提供茶水与点心，周末有掼蛋与桥牌比赛，欢迎新老牌友。").repeated(3);
        const QVariantMap stored = homeData(1, {QStringLiteral("西湖牌友会馆"), QStringLiteral("钱塘棋牌俱乐部")});
        AppConfig::saveHomePageData(withDescriptions(stored, {QStringLiteral("包间与散台"), longText}));
        show();
        // One height per row in tag order; -1 marks a row with no label named hallDescription.
        const auto descriptions = [this] {
            QList<int> heights;
            for (QPushButton *button : hallButtons()) {
                const auto *label = button->parentWidget()->findChild<QLabel *>(QStringLiteral("hallDescription"));
                heights.append(label ? label->height() : -1);
            }
            return heights;
        };
        // One line takes its own height and a margin; a long text the most room, 65 points.
        QTRY_VERIFY(descriptions().size() == 2 && descriptions().at(0) < 55);
        // The lower bound shows the short description got a real height, not zero.
        QVERIFY(descriptions().at(0) > 10);
        // 65 is the cap, so a longer text never grows the row further.
        QCOMPARE(descriptions().at(1), 65);

        const QVariantMap fresh = homeData(1, {QStringLiteral("运河茶艺牌社")});
        // No delay, so the second request is answered as soon as getHomeData sends it.
        env->server().reply(QStringLiteral("shop/index.ajax"), serverAnswer(withDescriptions(fresh, {longText})));
        home->getHomeData();
        QTRY_COMPARE(hallRows(), QStringList{QStringLiteral("运河茶艺牌社")});
        QCOMPARE(descriptions(), QList<int>{65});
    }

    void firstLaunchShowsTheTilesOnly()
    {
        env->server().reply(QStringLiteral("shop/index.ajax"), serverAnswer(homeData(1, {QStringLiteral("西湖牌友会馆")})));
        show();
        // Nothing is stored on first launch, so there are no rows and no activity pages before the
        // answer; the tiles, up to tag 204, exist at once.
        QVERIFY(hallRows().isEmpty());
        QCOMPARE(home->pageControl()->numberOfPages(), 0);
        QVERIFY(ViewTag::viewWithTag(home->lbView(), 204));
        QTRY_COMPARE(hallRows(), QStringList{QStringLiteral("西湖牌友会馆")});
    }

    void answerCases_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("stored");

        // A body that is not JSON gives the generic data-error toast.
        QTest::newRow("parse error") << QByteArray("<html>busy</html>") << 200
                                     << QStringLiteral("服务器返回的数据有误，请稍后再试") << false;
        // A code other than 200 shows the server's info text as the toast.
        QTest::newRow("other code") << QByteArray("{\"code\":\"500\",\"info\":\"系统繁忙\",\"data\":\"\"}") << 200
                                    << QStringLiteral("系统繁忙") << false;
        // The data string is not valid JSON, and this case shows no toast.
        QTest::newRow("unparseable data") << QByteArray("{\"code\":\"200\",\"info\":\"\",\"data\":\"{oops\"}") << 200 << QString()
                                          << false;
        // The data parses but is an array, not an object, which also ends silently.
        QTest::newRow("data not an object") << QByteArray("{\"code\":200,\"info\":\"\",\"data\":\"[1,2]\"}") << 200 << QString()
                                            << false;
        // A failed transfer (503, empty body) gives the request-failed toast.
        QTest::newRow("transport failure") << QByteArray() << 503 << QStringLiteral("请求失败，请稍后再试") << false;
        // The rows drawn before stay, with the records they were drawn from.
        QTest::newRow("empty lists") << serverAnswer(homeData(0, {}, false)) << 200 << QString() << true;
    }

    void answerCases()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, toast);
        QFETCH(bool, stored);

        const QVariantMap before = homeData(2, {QStringLiteral("西湖牌友会馆"), QStringLiteral("钱塘棋牌俱乐部")});
        AppConfig::saveHomePageData(before);
        env->server().reply(QStringLiteral("shop/index.ajax"), body, status);
        show();
        // Waits until the ending has been logged, whichever way it went.
        QTRY_VERIFY(answered());

        // An empty expected toast means none may be shown at all.
        if (toast.isEmpty())
            QVERIFY(UiProbe::toastText().isNull());
        else
            QVERIFY2(UiProbe::toastText().contains(toast), qPrintable(UiProbe::toastText()));
        // In every case the rows, activity pages and teacher drawn from the stored copy stay as
        // they were.
        QCOMPARE(hallRows(), (QStringList{QStringLiteral("西湖牌友会馆"), QStringLiteral("钱塘棋牌俱乐部")}));
        QCOMPARE(home->pageControl()->numberOfPages(), 2);
        QCOMPARE(home->msHeadName()->text(), QStringLiteral("李明远"));
        // The stored copy changes only in the "empty lists" case; every other case leaves it equal
        // to before.
        QCOMPARE(AppConfig::getHomePageData().toMap() == before, !stored);

        // Row 1 still opens the old record's detail, so the rows stay tied to the records they
        // were drawn from.
        tapHall(1);
        auto *detail = qobject_cast<Home_PGDetailController *>(navigation->topViewController());
        QVERIFY(detail);
        QCOMPARE(detail->brandTitle(), QStringLiteral("钱塘棋牌俱乐部"));
    }

    void bannerStepsWhileShownOnly()
    {
        AppConfig::saveHomePageData(homeData(3, {QStringLiteral("西湖牌友会馆")}));
        // Held back for 60 s, so only the stored three activities are on the carousels.
        env->server().reply(QStringLiteral("shop/index.ajax"), serverAnswer(homeData(3, {QStringLiteral("西湖牌友会馆")})), 200, 60000);
        show();
        // -1 until the first step.
        QCOMPARE(home->currentPage(), -1);
        const int width = home->smallScrollView()->width();
        // The banner is as wide as the window, so each step scrolls by one window width.
        QCOMPARE(width, env->window().width());

        // Shown: a step at once, then one every 2.2 s, round to the first page.
        for (const int expected : {0, 1, 2, 0, 1}) {
            // The first step needs no time to pass; later steps each take one interval. 0, 1, 2,
            // 0, 1 shows the wrap after the last of three pages.
            env->clock().advance(expected == 0 && home->currentPage() == -1 ? 0 : HomeController::kPageIntervalMs);
            QCOMPARE(home->currentPage(), expected);
            QCOMPARE(home->pageControl()->currentPage(), expected);
            QCOMPARE(home->smallScrollView()->horizontalScrollBar()->value(), expected * width);
            // The second carousel, rmScrollView, moves in step with the banner, scrolled by its
            // own width.
            QCOMPARE(home->currentPageRM(), expected);
            QCOMPARE(home->rmScrollView()->horizontalScrollBar()->value(), expected * home->rmScrollView()->width());
        }
        // One millisecond short of the interval brings no step.
        env->clock().advance(HomeController::kPageIntervalMs - 1);
        QCOMPARE(home->currentPage(), 1);

        // Covered: standing still.
        navigation->pushViewController(new PlaceholderController(QStringLiteral("X"), QStringLiteral("别处")), false);
        // While another screen covers the page, ten intervals pass with neither carousel moving.
        env->clock().advance(10 * HomeController::kPageIntervalMs);
        QCOMPARE(home->currentPage(), 1);
        QCOMPARE(home->currentPageRM(), 1);

        // Shown again: a step at once.
        navigation->popViewControllerAnimated(false);
        // On reappearing it steps at once, from 1 to 2; the next interval wraps it to 0.
        env->clock().advance(0);
        QCOMPARE(home->currentPage(), 2);
        env->clock().advance(HomeController::kPageIntervalMs);
        QCOMPARE(home->currentPage(), 0);
    }

    void aSwipeSetsThePage()
    {
        AppConfig::saveHomePageData(homeData(3, {}));
        show();
        env->clock().advance(0);
        // Seven pixels past the start of page 2 still counts as page 2.
        home->smallScrollView()->horizontalScrollBar()->setValue(2 * home->smallScrollView()->width() + 7);
        // Calls the delegate method directly, as a finished swipe would.
        home->scrollViewDidEndDecelerating(home->smallScrollView());
        QCOMPARE(home->currentPage(), 2);
        QCOMPARE(home->pageControl()->currentPage(), 2);
        // The timer carries on from the swiped page: 2 wraps to 0.
        env->clock().advance(HomeController::kPageIntervalMs);
        QCOMPARE(home->currentPage(), 0);
    }

    void oneActivityStaysOnItsPage()
    {
        AppConfig::saveHomePageData(homeData(1, {}));
        show();
        // With a single page both page controls are hidden.
        QVERIFY(home->pageControl()->isHidden());
        QVERIFY(home->rmPageControl()->isHidden());
        // The ticks leave page 0 and offset 0 unchanged.
        for (int i = 0; i < 3; ++i) {
            env->clock().advance(HomeController::kPageIntervalMs);
            QCOMPARE(home->currentPage(), 0);
            QCOMPARE(home->smallScrollView()->horizontalScrollBar()->value(), 0);
        }
    }

    void timersEndWithThePage()
    {
        AppConfig::saveHomePageData(homeData(3, {}));
        env->server().reply(QStringLiteral("shop/index.ajax"), serverAnswer(homeData(3, {})), 200, 60000);
        show();
        // Two pending entries on the injected clock once the page is shown.
        QCOMPARE(env->clock().pendingCount(), 2);
        env->window().setRootViewController(nullptr);
        delete navigation;
        navigation = nullptr;
        // Deleting the navigation controller deletes the page, and the clock entries go with it.
        QVERIFY(home.isNull());
        QCOMPARE(env->clock().pendingCount(), 0);
    }

    void hallRowOpensItsDetail()
    {
        AppConfig::saveHomePageData(homeData(1, {QStringLiteral("西湖牌友会馆"), QStringLiteral("钱塘棋牌俱乐部"),
                                                 QStringLiteral("运河茶艺牌社"), QStringLiteral("滨江竞技牌馆")}));
        show();
        QTRY_COMPARE(hallButtons().size(), 4);
        // Row tags step by 10 from 500, so the fourth row is 530.
        QCOMPARE(ViewTag::tag(hallButtons().at(3)), 530);
        tapHall(3);
        auto *detail = qobject_cast<Home_PGDetailController *>(navigation->topViewController());
        QVERIFY(detail);
        // The id, name and phone come from homeData's numbering for i = 3.
        QCOMPARE(detail->brandId(), QStringLiteral("4"));
        QCOMPARE(detail->brandTitle(), QStringLiteral("滨江竞技牌馆"));
        QCOMPARE(detail->brandPhone(), QStringLiteral("13800138003"));
        // The detail's navigation title is the hall name followed by "详情".
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("滨江竞技牌馆详情"));
    }

    void tiles_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("title");
        QTest::newRow("约牌友") << 200 << QStringLiteral("Home_PYListController") << QStringLiteral("约牌友");
        QTest::newRow("订牌馆") << 201 << QStringLiteral("Home_PGListController") << QStringLiteral("订牌馆");
        QTest::newRow("拜名师") << 202 << QStringLiteral("Home_MSListController") << QStringLiteral("拜名师");
        QTest::newRow("享赛事") << 203 << QStringLiteral("Home_ActivityController") << QStringLiteral("享赛事");
        QTest::newRow("逛商场") << 204 << QStringLiteral("Home_MallController") << QStringLiteral("逛商城");
        // Tags 199 and 205 lie just outside the tile range and must open nothing.
        QTest::newRow("below") << 199 << QString() << QString();
        QTest::newRow("above") << 205 << QString() << QString();
    }

    void tiles()
    {
        QFETCH(int, tag);
        QFETCH(QString, screen);
        QFETCH(QString, title);
        show();
        // A tag with no tile is sent to lbButtonClick on a throwaway widget carrying that tag.
        if (auto *tile = ViewTag::viewWithTag(home->lbView(), tag)) {
            UiProbe::tap(tile);
        } else {
            QWidget other;
            ViewTag::set(&other, tag);
            home->lbButtonClick(&other);
        }
        if (screen.isEmpty()) {
            // Nothing is pushed: the page itself stays on top.
            QCOMPARE(navigation->topViewController(), home.data());
            return;
        }
        QCOMPARE(openedScreen(), screen);
        QCOMPARE(UiProbe::navigationTitle(), title);
    }

    void teacherAndBlockTitles()
    {
        QVariantMap data = homeData(2, {QStringLiteral("西湖牌友会馆")});
        QVariantMap teacher = data.value(QStringLiteral("teacher")).toMap();
        teacher.insert(QStringLiteral("present"), QStringLiteral("国家级桥牌裁判，执教十二年，擅长叫牌体系与防守配合，带出多名省赛冠军，"
                                                                 "课程由浅入深，新手也能很快上手。").repeated(3));
        data.insert(QStringLiteral("teacher"), teacher);
        AppConfig::saveHomePageData(data);
        show();
        // The teacher block's heading shows the seekProject field.
        QCOMPARE(home->msHeadTitle()->text(), QStringLiteral("桥牌"));
        // A long introduction takes the most room, 90 points.
        QCOMPARE(home->msDetail()->height(), 90);

        // The detail button opens the teacher's page with the stored id and name.
        tapInPage(home->msDetailButton());
        auto *teacherPage = qobject_cast<Home_MSDetailController *>(navigation->topViewController());
        QVERIFY(teacherPage);
        QCOMPARE(teacherPage->teacherId(), QStringLiteral("31"));
        QCOMPARE(teacherPage->teacherTitle(), QStringLiteral("李明远"));
        navigation->popViewControllerAnimated(false);

        // The teacher title opens the list, flagged as reached from Home.
        tapInPage(home->msTitle());
        auto *teachers = qobject_cast<Home_MSListController *>(navigation->topViewController());
        QVERIFY(teachers);
        QVERIFY(teachers->homeComeOn());
        navigation->popViewControllerAnimated(false);
        tapInPage(home->rmTitle());
        QCOMPARE(openedScreen(), QStringLiteral("Home_ActivityController"));
        navigation->popViewControllerAnimated(false);
        tapInPage(home->pgTitle());
        QCOMPARE(openedScreen(), QStringLiteral("Home_PGListController"));
    }

    void picturesComeFromTheServer()
    {
        AppConfig::saveHomePageData(homeData(2, {QStringLiteral("西湖牌友会馆")}));
        show();
        QTRY_COMPARE(hallButtons().size(), 1);
        // Picture paths are relative; the page prefixes them with the server's base URL.
        const auto url = [](const QString &path) { return QUrl(AppServer::ServerBaseURL() + path); };
        // Tag 401 in the banner holds the second activity's picture; tag 400 in rmScrollView holds
        // the first.
        QCOMPARE(RemoteImageCache::imageURL(qobject_cast<QLabel *>(ViewTag::viewWithTag(home->smallScrollView(), 401))),
                 url(QStringLiteral("upload/activity2.jpg")));
        QCOMPARE(RemoteImageCache::imageURL(qobject_cast<QLabel *>(ViewTag::viewWithTag(home->rmScrollView(), 400))),
                 url(QStringLiteral("upload/activity1.jpg")));
        QCOMPARE(RemoteImageCache::imageURL(home->msImageView()), url(QStringLiteral("upload/teacher1.jpg")));
        // Tag 500 in pgView is the first hall's picture.
        QCOMPARE(RemoteImageCache::imageURL(qobject_cast<QLabel *>(ViewTag::viewWithTag(home->pgView(), 500))),
                 url(QStringLiteral("upload/hall1.jpg")));
        // The placeholder until the picture is in.
        QVERIFY(!home->msImageView()->pixmap().isNull());
    }
};

// QTEST_MAIN runs every private slot, with init and cleanup around each and the handler kept for
// the whole run.
QTEST_MAIN(TestHomeController)
#include "tst_homecontroller.moc"
