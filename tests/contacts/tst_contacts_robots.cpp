/*
 * Tests the robot manager singleton and the robot list screen against an embedded messaging server
 * that lists two robots, one with a nickname and one without. Before each test function, init
 * builds a fresh environment, server, signed-in client and navigation stack, and cleanup tears
 * them down in reverse. The data-driven cases check case-insensitive lookups, how a new robot list
 * replaces the in-memory cache, how menu messages are read from a message's ext map, and that the
 * singleton and its lookups hold up under threads. The screen cases push a
 * RobotListViewController, flush posted events so its fetch is answered, then check rows, hints,
 * taps, failed fetches and pull-to-refresh.
 */
#include "chat/ChatScreens.h"
#include "chat/RobotChatViewController.h"
#include "contacts/RobotListViewController.h"
#include "core/RobotManager.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/Window.h"
#include "tests/support/MessagingFixture.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMembers.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {
using TestMembers::kMember;
using TestMembers::kPassword;

// Flushes posted events fifty times so that events posted while earlier ones are handled get
// delivered too; fifty is a fixed bound, not a wait for idleness.
void deliverPosted()
{
    for (int round = 0; round < 50; ++round)
        QCoreApplication::sendPostedEvents();
}

// "name:nickname" each.
QList<MessagingRobot> robotsOf(const QStringList &entries)
{
    // The name is the text before the first colon and the nickname is everything after it, so
    // "helper:" gives an empty nickname and ":无名" gives an empty name.
    QList<MessagingRobot> robots;
    for (const QString &entry : entries)
        robots.append(MessagingRobot{entry.section(u':', 0, 0), entry.section(u':', 1)});
    return robots;
}

// Renders the manager's robot source as sorted "key:nickname" strings so that QCOMPARE sees the
// same order whatever the hash order is; keys appear as the manager stores them, which the
// expectations show lowercased.
QStringList cacheOf(const RobotManager &manager)
{
    QStringList entries;
    const QHash<QString, MessagingRobot> source = manager.robotSource();
    for (auto it = source.cbegin(); it != source.cend(); ++it)
        entries.append(it.key() + u':' + it->nickname);
    entries.sort();
    return entries;
}

// kRobots is what the server lists; kCached is what the cache must hold after loading it: keys
// lowercased and sorted, and the empty nickname kept empty.
const QStringList kRobots{QStringLiteral("Robot_Weather:天气"), QStringLiteral("helper:")};
const QStringList kCached{QStringLiteral("helper:"), QStringLiteral("robot_weather:天气")};
} // namespace

// Which accounts are robots, their names, their menu messages, and the robot list screen.
class TestRobots : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // In-memory server, recreated for every test function in init.
    std::unique_ptr<EmbeddedServer> server;
    // Raw pointer returned by signIn; it is never deleted here, and cleanup resets the shared
    // messaging client instead.
    EmbeddedClient *client = nullptr;
    std::unique_ptr<NavigationController> navigation;

    // Every call returns the process-wide instance, the pointer that
    // oneInstanceUnderConcurrentFirstCalls compares each thread's result against.
    RobotManager *robots() { return RobotManager::sharedInstance(); }

    // Pushes without animation so the screen is on top at once and its first fetch can be flushed
    // with deliverPosted.
    RobotListViewController *openList()
    {
        auto *screen = new RobotListViewController;
        navigation->pushViewController(screen, false);
        return screen;
    }

    // Column 0 display text of each model row, which is what the list shows for each robot.
    static QStringList titles(const RobotListViewController *screen)
    {
        QStringList list;
        for (int row = 0; row < screen->model()->rowCount(); ++row)
            list.append(screen->model()->index(row, 0).data().toString());
        return list;
    }

private Q_SLOTS:
    // Runs once for the whole test case, so Localization::text keys resolve and chat screens can
    // be made when a row is tapped.
    void initTestCase()
    {
        Localization::install();
        ChatScreens::registerMakers();
    }

    void init()
    {
        env = std::make_unique<TestEnvironment>();
        server = std::make_unique<EmbeddedServer>(QStringLiteral(":memory:"));
        // A falsy result from createAccount is taken as success.
        QVERIFY(!server->createAccount(kMember, kPassword));
        // Robots are set before sign-in so the client already holds them when it signs in, as
        // firstLookupFillsFromTheServiceList checks.
        server->setRobots(robotsOf(kRobots));
        client = MessagingFixture::signIn(server.get(), env->root() + QStringLiteral("/messaging"));
        QVERIFY(!client->loginInfo().isEmpty());
        navigation = std::make_unique<NavigationController>(new ViewController);
        // The plain root ViewController sits under every pushed screen.
        env->window().setRootViewController(navigation.get());
    }

    void cleanup()
    {
        // The window drops its root before the navigation controller is destroyed, and the shared
        // client is reset before its server goes away.
        env->window().setRootViewController(nullptr);
        navigation.reset();
        MessagingClient::resetShared();
        server.reset();
        env.reset();
    }

    // Trace: "ROBOT_weather" matches the stored "Robot_Weather" regardless of case. "Helper" is a
    // robot with an empty nickname, so it falls back to the username exactly as asked, not the
    // stored "helper". A non-robot name or the empty name comes back unchanged.
    void lookup_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("isRobot");
        QTest::addColumn<QString>("nickname");

        QTest::newRow("as stored") << "Robot_Weather" << true << "天气";
        QTest::newRow("another letter case") << "ROBOT_weather" << true << "天气";
        QTest::newRow("robot without nickname") << "Helper" << true << "Helper";
        QTest::newRow("not a robot") << "13800000001" << false << "13800000001";
        QTest::newRow("empty") << "" << false << "";
    }

    void lookup()
    {
        QFETCH(QString, username);
        QFETCH(bool, isRobot);
        QFETCH(QString, nickname);

        // The cache is filled directly so these lookups do not depend on the first-lookup fill
        // from the client.
        robots()->addRobotsToMemory(robotsOf(kRobots));
        QCOMPARE(robots()->isRobotWithUsername(username), isRobot);
        QCOMPARE(robots()->getRobotNickWithUsername(username), nickname);
    }

    void addRobotsToMemory_data()
    {
        QTest::addColumn<QStringList>("next");
        QTest::addColumn<QStringList>("cached");

        // An empty list leaves the earlier cache alone; a non-empty list replaces it whole; of
        // names equal but for case the later one wins under the lowercase key; a record with an
        // empty name is dropped.
        QTest::newRow("empty list changes nothing") << QStringList{} << kCached;
        QTest::newRow("replaced whole") << QStringList{"News:新闻"} << QStringList{"news:新闻"};
        QTest::newRow("later duplicate wins") << QStringList{"Bot:一", "bot:二"} << QStringList{"bot:二"};
        QTest::newRow("nameless record skipped") << QStringList{":无名", "bot:机器"} << QStringList{"bot:机器"};
    }

    void addRobotsToMemory()
    {
        QFETCH(QStringList, next);
        QFETCH(QStringList, cached);

        // The first fill makes every row start from kCached, so "empty list changes nothing" has
        // something to keep.
        robots()->addRobotsToMemory(robotsOf(kRobots));
        robots()->addRobotsToMemory(robotsOf(next));
        QCOMPARE(cacheOf(*robots()), cached);
    }

    void firstLookupFillsFromTheServiceList()
    {
        // The service knows its robots from the sign-in on; nickname lookups never fill the
        // cache, the first robot lookup does.
        QCOMPARE(client->robots(), robotsOf(kRobots));
        // A nickname lookup before any fill returns the username unchanged and, as the next line
        // checks, leaves the cache empty.
        QCOMPARE(robots()->getRobotNickWithUsername(QStringLiteral("robot_weather")), QStringLiteral("robot_weather"));
        QVERIFY(robots()->robotSource().isEmpty());
        // The robot lookup, in upper case, fills the cache from the client's list; only after that
        // does the nickname lookup return the nickname.
        QVERIFY(robots()->isRobotWithUsername(QStringLiteral("HELPER")));
        QCOMPARE(cacheOf(*robots()), kCached);
        QCOMPARE(robots()->getRobotNickWithUsername(QStringLiteral("robot_weather")), QStringLiteral("天气"));
    }

    // A menu needs the em_robot_message flag and a msgtype map holding a choice map. The digest is
    // the title; the content is the title followed by the list lines joined with newlines, and a
    // "cut" key adds a final "…" line. A menu without a title yields null strings.
    void menu_data()
    {
        QTest::addColumn<QVariantMap>("ext");
        QTest::addColumn<bool>("isMenu");
        QTest::addColumn<QString>("digest"); // null: no text
        QTest::addColumn<QString>("content");

        const QString flag = QStringLiteral("em_robot_message");
        const QVariantMap choice{{QStringLiteral("title"), QStringLiteral("请选择")},
                                 {QStringLiteral("list"), QVariantList{QStringLiteral("查天气"), QStringLiteral("查路况")}}};
        const auto menu = [flag](const QVariant &choiceValue) {
            return QVariantMap{{flag, true}, {QStringLiteral("msgtype"), QVariantMap{{QStringLiteral("choice"), choiceValue}}}};
        };
        // none is empty but not null. Rows that are not menus expect it, while menus without a
        // title expect a null QString(), and menu() checks nullness separately.
        const QString none = QStringLiteral("");

        QTest::newRow("no ext") << QVariantMap{} << false << none << none;
        QTest::newRow("robot flag only") << QVariantMap{{flag, true}} << false << none << none;
        QTest::newRow("msgtype not a dictionary")
            << QVariantMap{{flag, true}, {QStringLiteral("msgtype"), QStringLiteral("choice")}} << false << none << none;
        QTest::newRow("no choice") << QVariantMap{{flag, true}, {QStringLiteral("msgtype"), QVariantMap{}}} << false
                                   << none << none;
        QTest::newRow("choice not a dictionary") << menu(QStringLiteral("x")) << false << none << none;
        QTest::newRow("no robot flag")
            << QVariantMap{{QStringLiteral("msgtype"), QVariantMap{{QStringLiteral("choice"), choice}}}} << false
            << none << none;
        QTest::newRow("title and two choices")
            << menu(choice) << true << QStringLiteral("请选择") << QStringLiteral("请选择\n查天气\n查路况");
        QVariantMap cut = choice;
        cut.insert(QStringLiteral("cut"), true);
        QTest::newRow("cut to the lines a menu shows")
            << menu(cut) << true << QStringLiteral("请选择") << QStringLiteral("请选择\n查天气\n查路况\n…");
        QTest::newRow("title without list") << menu(QVariantMap{{QStringLiteral("title"), QStringLiteral("请选择")}})
                                            << true << QStringLiteral("请选择") << QStringLiteral("请选择");
        QTest::newRow("list without title")
            << menu(QVariantMap{{QStringLiteral("list"), QVariantList{QStringLiteral("查天气")}}}) << true << QString()
            << QString();
        QTest::newRow("empty choice") << menu(QVariantMap{}) << true << QString() << QString();
    }

    void menu()
    {
        QFETCH(QVariantMap, ext);
        QFETCH(bool, isMenu);
        QFETCH(QString, digest);
        QFETCH(QString, content);

        // The text body never shows up in the expectations; only ext decides the results.
        Message message = Message::make(kMember, ChatType::Single, MessageBody::forText(QStringLiteral("菜单")), ext);
        QCOMPARE(RobotManager::isRobotMenuMessage(message), isMenu);
        const QString gotDigest = RobotManager::getRobotMenuMessageDigest(message);
        const QString gotContent = RobotManager::getRobotMenuMessageContent(message);
        QCOMPARE(gotDigest, digest);
        QCOMPARE(gotDigest.isNull(), digest.isNull());
        QCOMPARE(gotContent, content);
        QCOMPARE(gotContent.isNull(), content.isNull());
    }

    // Eight threads spin until go is set so that their first calls to sharedInstance race as
    // closely as possible; each must see the pointer the main thread gets.
    void oneInstanceUnderConcurrentFirstCalls()
    {
        std::atomic<bool> go{false};
        std::vector<RobotManager *> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&go, &seen, i] {
                while (!go.load())
                    std::this_thread::yield();
                seen[i] = RobotManager::sharedInstance();
            });
        }
        go = true;
        for (std::thread &thread : threads)
            thread.join();
        for (RobotManager *instance : seen)
            QCOMPARE(instance, robots());
    }

    // The search thread keeps looking names up while the main thread swaps the cache 2000 times
    // between one and two (even rounds load two). Both lists hold robot_weather, so every read
    // must report a robot with one of the two nicknames; anything else counts as wrong.
    void lookupsFromASearchThreadDuringFills()
    {
        const QList<MessagingRobot> one = robotsOf({QStringLiteral("Robot_Weather:天气"), QStringLiteral("helper:")});
        const QList<MessagingRobot> two = robotsOf({QStringLiteral("robot_weather:天气预报")});
        robots()->addRobotsToMemory(one);
        std::atomic<bool> done{false};
        std::atomic<int> wrong{0};
        std::thread search([this, &done, &wrong] {
            while (!done.load()) {
                const QString nickname = robots()->getRobotNickWithUsername(QStringLiteral("ROBOT_WEATHER"));
                if (!robots()->isRobotWithUsername(QStringLiteral("robot_weather"))
                    || (nickname != QStringLiteral("天气") && nickname != QStringLiteral("天气预报")))
                    ++wrong;
            }
        });
        for (int round = 0; round < 2000; ++round)
            robots()->addRobotsToMemory(round % 2 ? one : two);
        done = true;
        search.join();
        QCOMPARE(wrong.load(), 0);
    }

    void listShowsTheServiceRobots()
    {
        RobotListViewController *screen = openList();
        // Checks that the model stays consistent through every change made while the screen loads.
        QAbstractItemModelTester tester(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(UiProbe::navigationTitle(), Localization::text("title.robotlist"));
        // Right after the push, the fetch is still waiting, so the loading hint shows.
        QCOMPARE(UiProbe::waitingHints(screen->view()), QStringList{Localization::text("loadData")});

        deliverPosted();
        QCOMPARE(UiProbe::waitingHints(screen->view()), QStringList{});
        // Rows keep the server's order; the robot without a nickname shows its name.
        QCOMPARE(titles(screen), (QStringList{"天气", "helper"}));
        QCOMPARE(screen->tableView()->rowHeight(1), 50);
        // Loading the list also fills the manager's cache.
        QCOMPARE(cacheOf(*robots()), kCached);
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("robot-list"));
    }

    void opensTheRobotChat_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("chatter");
        QTest::addColumn<QString>("title");
        // Row 0 has a nickname and row 1 has none, so the title of row 1's chat falls back to the
        // name "helper".
        QTest::newRow("with a nickname") << 0 << "Robot_Weather" << "天气";
        QTest::newRow("without one") << 1 << "helper" << "helper";
    }

    // A robot's row opens its robot chat, titled with its nickname.
    void opensTheRobotChat()
    {
        QFETCH(int, row);
        QFETCH(QString, chatter);
        QFETCH(QString, title);

        RobotListViewController *screen = openList();
        deliverPosted();
        UiProbe::tapRow(screen->tableView(), row);
        deliverPosted();
        // qobject_cast gives null unless the tap pushed a RobotChatViewController, which fails the
        // QVERIFY.
        auto *chat = qobject_cast<RobotChatViewController *>(navigation->topViewController());
        QVERIFY(chat);
        QCOMPARE(chat->chatter(), chatter);
        QCOMPARE(chat->conversationType(), ChatType::Single);
        QCOMPARE(chat->title(), title);
    }

    void failedFetch_data()
    {
        QTest::addColumn<bool>("heldBefore");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("the service holds a list") << true << QStringList{"天气", "helper"};
        QTest::newRow("the service holds none") << false << QStringList{};
    }

    // With the member unreachable, the screen shows no hint and no toast. Rows come from the list
    // the client got at sign-in when it has one, and are empty otherwise. In both cases the
    // manager's cache stays empty.
    void failedFetch()
    {
        QFETCH(bool, heldBefore);
        QFETCH(QStringList, titles);
        if (!heldBefore) {
            // Signed in while the server listed no robots.
            server->setRobots({});
            // Signing in again under a new directory gives a client whose robot list is empty;
            // client now points to it.
            client = MessagingFixture::signIn(server.get(), env->root() + QStringLiteral("/messaging-later"));
            QVERIFY(client->robots().isEmpty());
        }
        server->setReachable(kMember, false);
        // Delivers whatever the reachability change posted before the screen opens.
        deliverPosted();

        RobotListViewController *screen = openList();
        deliverPosted();
        QCOMPARE(UiProbe::waitingHints(screen->view()), QStringList{});
        QCOMPARE(UiProbe::toastText(), QString());
        QCOMPARE(TestRobots::titles(screen), titles);
        QVERIFY(robots()->robotSource().isEmpty());
    }

    void pull_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<QStringList>("serverRobots");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("cached");

        // Trace: triggerDistance - 20 does not fire, so the first load stays. triggerDistance + 20
        // fires and shows the server's new list, replacing the cache. An empty answer empties the
        // rows, but the cache keeps kCached, as addRobotsToMemory_data shows for an empty list.
        QTest::newRow("short pull") << PullRefreshView::triggerDistance - 20 << QStringList{"news:新闻"}
                                    << QStringList{"天气", "helper"} << kCached;
        QTest::newRow("pull reloads") << PullRefreshView::triggerDistance + 20 << QStringList{"news:新闻"}
                                      << QStringList{"新闻"} << QStringList{"news:新闻"};
        QTest::newRow("empty answer empties the list only")
            << PullRefreshView::triggerDistance + 20 << QStringList{} << QStringList{} << kCached;
    }

    void pull()
    {
        QFETCH(int, distance);
        QFETCH(QStringList, serverRobots);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, cached);

        RobotListViewController *screen = openList();
        QAbstractItemModelTester tester(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        deliverPosted();
        // The server's list changes only after the first load, so only a refresh fired by the pull
        // can show it.
        server->setRobots(robotsOf(serverRobots));

        QWidget *list = screen->tableView()->viewport();
        // Starts 5 px below the top of the viewport, centred, and is mapped into window
        // coordinates, the space UiProbe::drag is given.
        const QPoint from = list->mapTo(&env->window(), QPoint(list->width() / 2, 5));
        UiProbe::drag(from, from + QPoint(0, distance));
        const bool fired = distance >= PullRefreshView::triggerDistance;
        QCOMPARE(UiProbe::waitingHints(screen->view()),
                 fired ? QStringList{Localization::text("loadData")} : QStringList{});
        // After the drag, the pull view is neither refreshing nor visible; a fired reload shows
        // only as the waiting hint.
        QVERIFY(!screen->slimeView()->isRefreshing());
        QVERIFY(!screen->slimeView()->isVisible());

        deliverPosted();
        QCOMPARE(TestRobots::titles(screen), titles);
        QCOMPARE(cacheOf(*robots()), cached);
    }
};

QTEST_MAIN(TestRobots)
#include "tst_contacts_robots.moc"
