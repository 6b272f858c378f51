/*
 * Drives My_FocusController and My_ActivityController in a fresh TestEnvironment per test, with a
 * stored member whose id is 7. The data-driven pairs check the list URL each segment builds, and
 * which detail screen a "json:" bridge message pushes, by reading the navigation stack's top
 * afterwards. Two longer tests run the live pages. One counts the activity requests the fake
 * server records while segments are tapped. The other serves a small HTML page and clicks its
 * links through the web view. init builds the environment and stores the user record before each
 * test, and cleanup resets it.
 */
#include "core/AppConfig.h"
#include "home/HomeScreens.h"
#include "home/Home_ActivityDetailController.h"
#include "home/Home_MSDetailController.h"
#include "home/Home_PGDetailController.h"
#include "member/My_ActivityController.h"
#include "member/My_FocusController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "tests/home/WebPageProbe.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QPushButton>

namespace {
// Builds the message a page link carries: the "json:" prefix, then the JSON percent-encoded as
// UTF-8, so braces, quotes and non-ASCII names survive inside a URL.
QString message(const QByteArray &json)
{
    return QStringLiteral("json:") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(json)));
}

// Served as the teacher list page in aTeacherTappedOnTheServedPage. The t1 anchor carries a
// "json:" href of the shape message() builds, and the other anchor is an ordinary link to a second
// page on the same server, so one page tests both the bridge and the refusal of normal navigation.
const QByteArray kTeachers = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>名师</title></head><body>"
                             "<a id=\"t1\" href=\"json:%7B%22id%22%3A%221%22%2C%22name%22%3A%22%E5%BC%A0%E8%80%81%E5%B8%88%22%7D\">张老师</a>"
                             "<a id=\"other\" href=\"other.html\">other</a></body></html>";
} // namespace

// The follows and events pages: which list each segment asks for, and what each "json:" link
// opens.
class TestFollowsEvents : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

    // The screen on top of the navigation stack; tests compare it with the page they pushed to
    // tell whether a message opened anything.
    ViewController *top() const { return env->navigation()->topViewController(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Registered once for the whole run, before any test pushes a page.
        HomeScreens::registerMakers();
    }
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        // Every expected query ends in memberId=7, which comes from this stored id.
        AppConfig::saveUserInfo({{"id", "7"}, {"loginName", "13800000000"}});
    }

    // Resetting here means the next init builds a fresh environment, so recorded requests and the
    // navigation stack start empty in each test.
    void cleanup() { env.reset(); }

    // Segment -1 on the events page stands for the first load, which goes through firstPageURL; on
    // follows, segment 0 covers both the first load and the first tab. The events rows show that
    // the first tab after a tap (flag=3) differs from the first load (flag=0&sort=0).
    void pageURLs_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::newRow("follows first load and 名师") << "follows" << 0 << "shop/teacher/index.html"
                                                   << "flag=0&sort=0&memberId=7";
        QTest::newRow("follows 牌馆") << "follows" << 1 << "shop/brand/index.html"
                                    << "ypoint=0.0&xpoint=0.0&flag=0&sort=0&memberId=7";
        QTest::newRow("events first load") << "events" << -1 << "shop/activity/index.html" << "flag=0&sort=0&memberId=7";
        QTest::newRow("events 本地") << "events" << 0 << "shop/activity/index.html" << "flag=3&memberId=7";
        QTest::newRow("events 周边") << "events" << 1 << "shop/activity/index.html" << "flag=1&memberId=7";
        QTest::newRow("events 全国") << "events" << 2 << "shop/activity/index.html" << "flag=2&memberId=7";
    }
    void pageURLs()
    {
        QFETCH(QString, page);
        QFETCH(int, segment);
        QFETCH(QString, path);
        QFETCH(QString, query);
        // Follows always goes through My_FocusController::pageURL; events goes through
        // firstPageURL for a negative segment and through pageURL otherwise.
        const QString url = page == QLatin1String("follows") ? My_FocusController::pageURL(segment)
                            : segment < 0                    ? My_ActivityController::firstPageURL()
                                                             : My_ActivityController::pageURL(segment);
        // The whole string is compared, so parameter order matters too: follows segment 1 must end
        // exactly in "shop/brand/index.html?ypoint=0.0&xpoint=0.0&flag=0&sort=0&memberId=7".
        QCOMPARE(url, env->server().baseUrl() + path + QLatin1Char('?') + query);
    }

    // An empty "opened" means the page must stay on top, as for an unparsable body or a JSON
    // array. The hall row deliberately gives a numeric id to check its conversion to text.
    void followsLinks_data()
    {
        QTest::addColumn<int>("segment");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("opened");
        QTest::newRow("teacher") << 0 << QByteArray(R"({"id":"1","name":"张老师"})") << "Home_MSDetailController";
        QTest::newRow("hall with tel") << 1 << QByteArray(R"({"id":2,"name":"朝阳棋牌室","tel":"010-66668888"})")
                                       << "Home_PGDetailController";
        QTest::newRow("malformed") << 0 << QByteArray("{oops") << QString();
        QTest::newRow("an array") << 1 << QByteArray("[1]") << QString();
    }
    void followsLinks()
    {
        QFETCH(int, segment);
        QFETCH(QByteArray, json);
        QFETCH(QString, opened);
        auto *page = new My_FocusController;
        env->navigation()->pushViewController(page, false);
        // Segment 0 gets no reload call; the page is used as it first opens.
        if (segment)
            page->reloadDataByItem(segment);
        // The message is handled at once: the checks below read the stack top without waiting.
        page->handleBridgeMessage(message(json));
        if (opened.isEmpty()) {
            QCOMPARE(top(), page);
            return;
        }
        // The numeric id 2 must come out as the string "2", and the tel field as brandPhone.
        if (auto *hall = qobject_cast<Home_PGDetailController *>(top())) {
            QCOMPARE(opened, QStringLiteral("Home_PGDetailController"));
            QCOMPARE(hall->brandId(), QStringLiteral("2"));
            QCOMPARE(hall->brandTitle(), QStringLiteral("朝阳棋牌室"));
            QCOMPARE(hall->brandPhone(), QStringLiteral("010-66668888"));
            return;
        }
        // Any other outcome must be the teacher screen; QVERIFY fails if the top is neither.
        auto *teacher = qobject_cast<Home_MSDetailController *>(top());
        QVERIFY(teacher);
        QCOMPARE(opened, QStringLiteral("Home_MSDetailController"));
        QCOMPARE(teacher->teacherId(), QStringLiteral("1"));
        QCOMPARE(teacher->teacherTitle(), QStringLiteral("张老师"));
    }

    // A null activityId (QString()) means nothing may open, while the "no id" row's empty ""
    // expects a detail screen with an empty id; the test tells them apart with isNull, not
    // isEmpty.
    void eventsLinks_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("activityId");
        QTest::newRow("activity") << QByteArray(R"({"id":"11"})") << "11";
        QTest::newRow("no id") << QByteArray(R"({"name":"x"})") << "";
        QTest::newRow("malformed") << QByteArray("not json") << QString();
    }
    void eventsLinks()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, activityId);
        auto *page = new My_ActivityController;
        env->navigation()->pushViewController(page, false);
        // Segment 2 is selected first, so the link is handled from a tab other than the initial
        // one.
        page->reloadDataByItem(2);
        page->handleBridgeMessage(message(json));
        if (activityId.isNull()) {
            QCOMPARE(top(), page);
            return;
        }
        auto *detail = qobject_cast<Home_ActivityDetailController *>(top());
        QVERIFY(detail);
        QCOMPARE(detail->activityId(), activityId);
    }

    // The list the server is asked for, segment after segment: the first load, then each area
    // by its flag alone; re-tapping the selected segment loads nothing.
    void eachSegmentAsksForItsArea()
    {
        const QString path = QStringLiteral("shop/activity/index.html");
        // Query of the newest activity-page request, or a null string before any request, so it
        // can be polled while the first load is still running.
        const auto lastQuery = [this, path] {
            const QList<RecordedRequest> asked = env->server().requests(path);
            return asked.isEmpty() ? QString() : asked.last().query.toString();
        };
        auto *page = new My_ActivityController;
        env->navigation()->pushViewController(page, false);
        // The first load must land and its waiting hints clear before segments are tapped, so the
        // request counts below start from a settled page.
        QTRY_COMPARE_WITH_TIMEOUT(lastQuery(), QStringLiteral("flag=0&sort=0&memberId=7"), WebPageProbe::kLoadMs);
        QTRY_COMPARE(UiProbe::waitingHints(page->view()), QStringList());
        SegmentedControl *strip = page->segmentedControlView();
        QCOMPARE(strip->selectedSegmentIndex(), 0);
        // Re-tapping the already selected segment 0 keeps the item at 0, and the count check below
        // shows it sent nothing.
        UiProbe::tap(strip->segment(0));
        QCOMPARE(page->currentPageItem(), 0);
        // Going back to segment 0 last gives flag=3, not the first load's flag=0&sort=0.
        const QList<std::pair<int, QString>> taps{{1, QStringLiteral("flag=1&memberId=7")},
                                                  {2, QStringLiteral("flag=2&memberId=7")},
                                                  {0, QStringLiteral("flag=3&memberId=7")}};
        qsizetype loads = env->server().requests(path).size();
        QCOMPARE(loads, 1);
        for (const auto &[segment, query] : taps) {
            UiProbe::tap(strip->segment(segment));
            QCOMPARE(page->currentPageItem(), segment);
            ++loads;
            // The count must grow by exactly one per tap before the newest query is compared with
            // the expected one.
            QTRY_COMPARE_WITH_TIMEOUT(env->server().requests(path).size(), loads, WebPageProbe::kLoadMs);
            QCOMPARE(lastQuery(), query);
            QTRY_COMPARE(UiProbe::waitingHints(page->view()), QStringList());
        }
    }

    void aTeacherTappedOnTheServedPage()
    {
        // The arguments after the body are status 200, no delay and an HTML content type.
        env->server().reply(QStringLiteral("shop/teacher/index.html"), kTeachers, 200, 0, "text/html; charset=utf-8");
        auto *page = new My_FocusController;
        env->navigation()->pushViewController(page, false);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("我的关注"));
        // The title 名师 shows that the served page, not the sample one, is loaded.
        QVERIFY(QTest::qWaitFor([page] { return WebPageProbe::title(page) == QStringLiteral("名师"); }, WebPageProbe::kLoadMs));
        QTRY_COMPARE(UiProbe::waitingHints(page->view()), QStringList());
        // Another page of the server is refused.
        QCOMPARE(WebPageProbe::click(page, QStringLiteral("other"),
                                     QUrl(env->server().baseUrl() + QStringLiteral("shop/teacher/other.html"))),
                 WebView::LoadStatus::Stopped);
        // The refused click leaves the follows page on top.
        QCOMPARE(top(), page);
        // The t1 anchor is clicked from page script; the teacher screen appears later, hence the
        // QTRY_VERIFY.
        WebPageProbe::evaluate(page, QStringLiteral("document.getElementById('t1').click(); true"));
        QTRY_VERIFY(qobject_cast<Home_MSDetailController *>(top()));
        QCOMPARE(qobject_cast<Home_MSDetailController *>(top())->teacherTitle(), QStringLiteral("张老师"));
    }
};

// QTEST_MAIN creates the application object and runs each private slot, with init and cleanup
// around every test function.
QTEST_MAIN(TestFollowsEvents)
#include "tst_followsevents.moc"
