/*
 * Drives the card-friends chooser from a PY_ReleaseReservationController form against an in-memory
 * EmbeddedServer. For each test, init creates a fresh environment, server and member account,
 * saves the user info and pushes the form. Tests create buddies with addBuddy, sign in, and only
 * then open the chooser, which waits for its loading hint to clear while a
 * QAbstractItemModelTester watches its model. cleanup tears things down in a fixed order: tester,
 * environment, the shared messaging client, and the server last.
 */
#include "core/AppConfig.h"
#include "core/UserProfileManager.h"
#include "home/CardFriendsCustomController.h"
#include "home/PY_ReleaseReservationController.h"
#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/RemotePeer.h"
#include "platform/profiles/ProfileObject.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/Window.h"
#include "tests/support/MessagingFixture.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMembers.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>

namespace {
using TestMembers::kMember;
// Shared by the member and by every buddy account the tests create.
const QString kChooserPassword = QStringLiteral("123456");
// The form's publish request; chosenFriendsAreTold stubs its reply on the environment's server.
const QString kPublishPath = QStringLiteral("shop/invite/publishInvite.ajax");
using Chooser = CardFriendsCustomController;
using Form = PY_ReleaseReservationController;

// Thirty rounds of posting and processing let work queued by other queued work also run before the
// next check; one round could leave later steps pending.
void settle()
{
    for (int round = 0; round < 30; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Stores a cluser profile in the in-memory profile cache, where the chooser finds display names.
void setNickname(const QString &username, const QString &nickname)
{
    ProfileObject profile(QStringLiteral("cluser"));
    profile.setText(QStringLiteral("username"), username);
    profile.setText(QStringLiteral("nickname"), nickname);
    UserProfileManager::sharedInstance()->saveProfiloUserInMemory(profile);
}

// An entry without a username gives an empty string.
QStringList usernamesOf(const QVariantList &friends)
{
    QStringList names;
    for (const QVariant &entry : friends)
        names.append(entry.toMap().value(QStringLiteral("username")).toString());
    return names;
}
} // namespace

// The card-friends chooser of the publish form, against the embedded messaging service: the
// letter sections, the ticks and what goes back to the form, and the friends' messages after
// publishing.
class TestCardFriendsChooser : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // The messaging service the client signs in to; it is rebuilt in each init, so accounts never
    // carry over between tests.
    std::unique_ptr<EmbeddedServer> server;
    // Replaced on each open and reset first in cleanup, before the model it watches goes away with
    // the environment.
    std::unique_ptr<QAbstractItemModelTester> tester;
    NavigationController *navigation = nullptr;
    // A guarded pointer, so checks against the top view controller notice if the form has been
    // deleted.
    QPointer<Form> form;
    // Counter behind the buddy usernames.
    int accounts = 0;

    // A new buddy of the member named `nickname` in the profile cache (none when empty).
    QString addBuddy(const QString &nickname)
    {
        // The third buddy of a test becomes 13900000003; init resets the counter so numbering
        // restarts every test.
        const QString username = QStringLiteral("1390000%1").arg(++accounts, 4, 10, QLatin1Char('0'));
        server->createAccount(username, kChooserPassword);
        // Friendship is made on the server before signIn, so the buddy list the client fetches
        // already includes it.
        server->makeFriends(kMember, username);
        if (!nickname.isEmpty())
            setNickname(username, nickname);
        return username;
    }

    void signIn()
    {
        auto *client = MessagingFixture::signIn(server.get(), env->root() + QStringLiteral("/messaging"), kMember, kChooserPassword);
        QVERIFY(!client->loginInfo().isEmpty());
    }

    // Opens the chooser from the form and waits for its sections.
    Chooser *open()
    {
        form->clickButtonMethod(Form::FriendsButton);
        // Null if the button did not leave a chooser on top.
        auto *chooser = qobject_cast<Chooser *>(navigation->topViewController());
        if (!chooser)
            return nullptr;
        // Attached before the wait so the tester sees the model change as the sections arrive.
        tester = std::make_unique<QAbstractItemModelTester>(chooser->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The chooser shows a waiting hint while it builds sections; opening fails if the hint
        // outlasts qWaitFor's timeout.
        if (!QTest::qWaitFor([chooser] { return UiProbe::waitingHints(chooser->view()).isEmpty(); }))
            return nullptr;
        settle();
        return chooser;
    }

    // rowOfRecord maps a username to its row in the flat model, where headers take rows too.
    void tap(Chooser *chooser, const QString &username) { UiProbe::tapRow(chooser->tableView(), chooser->rowOfRecord(username)); }

    void save(Chooser *chooser)
    {
        // The right bar item is the "保存" item that hands the choice back to the form.
        UiProbe::tapBarItem(chooser->navigationItem()->rightBarButtonItem());
        settle();
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        server = std::make_unique<EmbeddedServer>(QStringLiteral(":memory:"));
        accounts = 0;
        // createAccount and the other server calls give a false result on success, hence the
        // negations.
        QVERIFY(!server->createAccount(kMember, kChooserPassword));
        // Saved before any screen is built, so the form and chooser find a signed-in member.
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}, {QStringLiteral("loginName"), kMember}});
        navigation = env->navigation(QStringLiteral("约牌友"));
        env->window().show();
        form = new Form;
        navigation->pushViewController(form, false);
    }

    void cleanup()
    {
        // Reset before the environment, which owns the chooser and its model.
        tester.reset();
        env.reset();
        // The shared client is dropped before the server it is connected to.
        MessagingClient::resetShared();
        server.reset();
    }

    // Each row is one buddy's nickname and the one section title expected for it. "#" collects
    // names starting with a digit, emoji or sign, and plain usernames.
    void sections_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("title");
        QTest::newRow("Chinese") << QStringLiteral("张三") << QStringLiteral("Z");
        // Only the first character decides: the Latin letters after it do not move the buddy out
        // of L.
        QTest::newRow("Chinese, Latin after") << QStringLiteral("李lee") << QStringLiteral("L");
        QTest::newRow("Latin lower case") << QStringLiteral("anna") << QStringLiteral("A");
        QTest::newRow("Latin upper case") << QStringLiteral("Bob") << QStringLiteral("B");
        QTest::newRow("leading digit") << QStringLiteral("3号桌") << QStringLiteral("#");
        QTest::newRow("emoji only") << QStringLiteral("😀🃏") << QStringLiteral("#");
        QTest::newRow("sign first") << QStringLiteral("_joker") << QStringLiteral("#");
        // No cached profile: the user name, all digits.
        QTest::newRow("no nickname") << QString() << QStringLiteral("#");
    }

    // Each buddy under the letter of its display name's pinyin; only letters that hold a
    // buddy have a header and an index entry.
    void sections()
    {
        QFETCH(QString, nickname);
        QFETCH(QString, title);
        const QString username = addBuddy(nickname);
        signIn();
        Chooser *chooser = open();
        QVERIFY(chooser);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("选择联系人"));
        QCOMPARE(chooser->indexBar()->titles(), QStringList{title});
        // dataSource is indexed by the title's position in sectionTitles, and this section should
        // hold just the one username.
        QCOMPARE(chooser->dataSource().at(chooser->sectionTitles().indexOf(title)), QStringList{username});
        // Above zero because row 0 is the section header, as the next check shows.
        QVERIFY(chooser->rowOfRecord(username) > 0);
        QCOMPARE(chooser->model()->index(0, 0).data().toString(), title);
    }

    // Several letters in index order, a letter's buddies by their first letter in the
    // service's order, the blocked buddy left out.
    void severalSections()
    {
        // Creation order is the service's order, and it decides the order within a letter.
        const QString zhang = addBuddy(QStringLiteral("张三"));
        const QString blocked = addBuddy(QStringLiteral("阿黑"));
        const QString anna = addBuddy(QStringLiteral("anna"));
        const QString digit = addBuddy(QStringLiteral("8号"));
        const QString zhao = addBuddy(QStringLiteral("赵四"));
        const QString ai = addBuddy(QStringLiteral("艾米"));
        // Blocked after the friendship is made, so the buddy is on the server's list but must not
        // reach the chooser.
        QVERIFY(!server->setBlocked(kMember, blocked, true));
        signIn();
        Chooser *chooser = open();
        QVERIFY(chooser);
        // contactsSource keeps the service's order minus the blocked buddy, before any sectioning.
        QCOMPARE(chooser->contactsSource(), (QStringList{zhang, anna, digit, zhao, ai}));
        QCOMPARE(chooser->indexBar()->titles(), (QStringList{QStringLiteral("A"), QStringLiteral("Z"), QStringLiteral("#")}));
        // Both A names, anna then 艾米, in creation order.
        QCOMPARE(chooser->dataSource().first(), (QStringList{anna, ai}));
        // dataSource keeps one slot per letter whether filled or not: A at 0 and Z at 25, while
        // the index bar lists only the three filled titles.
        QCOMPARE(chooser->dataSource().at(25), (QStringList{zhang, zhao}));
        // Absent records give -1.
        QCOMPARE(chooser->rowOfRecord(blocked), -1);
    }

    // A member without buddies sees an empty list; "保存" hands back an empty choice.
    void noBuddies()
    {
        signIn();
        // Seeds the form with an earlier choice, so saving has to replace it with an empty one.
        form->callBackCardFriendsSelect({QVariantMap{{QStringLiteral("username"), QStringLiteral("13900000009")}}});
        Chooser *chooser = open();
        QVERIFY(chooser);
        QCOMPARE(chooser->model()->rowCount(), 0);
        QVERIFY(chooser->indexBar()->titles().isEmpty());
        // With no titles the index bar is hidden rather than shown empty.
        QVERIFY(chooser->indexBar()->isHidden());
        save(chooser);
        QCOMPARE(navigation->topViewController(), form.data());
        QVERIFY(form->friends().isEmpty());
    }

    void ticks_data()
    {
        // `taps` are nicknames tapped in order; `chosen` is the nicknames expected back, in list
        // order.
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<QStringList>("chosen");
        QTest::newRow("none") << QStringList() << QStringList();
        QTest::newRow("Z then A: A first") << QStringList{QStringLiteral("张三"), QStringLiteral("anna")}
                                           << QStringList{QStringLiteral("anna"), QStringLiteral("张三")};
        QTest::newRow("ticked and unticked") << QStringList{QStringLiteral("anna"), QStringLiteral("张三"), QStringLiteral("anna")}
                                             << QStringList{QStringLiteral("张三")};
        // List order is A (anna), then Z (张三 before 赵四 by creation), then # (8号), whatever the tap
        // order.
        QTest::newRow("within a letter, row order") << QStringList{QStringLiteral("赵四"), QStringLiteral("8号"), QStringLiteral("张三")}
                                                    << QStringList{QStringLiteral("张三"), QStringLiteral("赵四"), QStringLiteral("8号")};
    }

    // Taps toggle the row's box; "保存" hands back the ticked ones in list order with their
    // display names and closes.
    void ticks()
    {
        QFETCH(QStringList, taps);
        QFETCH(QStringList, chosen);
        QMap<QString, QString> byNickname;
        for (const QString &nickname : {QStringLiteral("张三"), QStringLiteral("anna"), QStringLiteral("赵四"), QStringLiteral("8号")})
            byNickname.insert(nickname, addBuddy(nickname));
        signIn();
        Chooser *chooser = open();
        QVERIFY(chooser);
        QMap<QString, bool> ticked;
        for (const QString &nickname : taps) {
            tap(chooser, byNickname.value(nickname));
            // Each tap flips the expected state, starting from unticked.
            ticked[nickname] = !ticked.value(nickname);
            QCOMPARE(chooser->showsTick(byNickname.value(nickname)), ticked.value(nickname));
        }
        save(chooser);
        QCOMPARE(navigation->topViewController(), form.data());
        QVariantList expected;
        for (const QString &nickname : chosen)
            expected.append(QVariantMap{{QStringLiteral("username"), byNickname.value(nickname)}, {QStringLiteral("nickname"), nickname}});
        QCOMPARE(form->friends(), expected);
        // The form's row keeps its prompt.
        QCOMPARE(form->friendsLabel()->text(), QStringLiteral("请选择牌友"));
    }

    // Reopening starts with nothing ticked; the back item leaves the form's choice as it was.
    void reopenAndBack()
    {
        const QString zhang = addBuddy(QStringLiteral("张三"));
        const QString anna = addBuddy(QStringLiteral("anna"));
        signIn();
        Chooser *chooser = open();
        QVERIFY(chooser);
        tap(chooser, zhang);
        save(chooser);
        QCOMPARE(usernamesOf(form->friends()), QStringList{zhang});

        // open pushes a new chooser, so no ticks survive from the first one.
        chooser = open();
        QVERIFY(chooser);
        QVERIFY(!chooser->isTicked(zhang));
        QVERIFY(!chooser->showsTick(zhang));
        tap(chooser, anna);
        // Leaving by the back item hands nothing back, so the anna tick is dropped.
        chooser->backPage();
        settle();
        QCOMPARE(navigation->topViewController(), form.data());
        QCOMPARE(usernamesOf(form->friends()), QStringList{zhang});
    }

    // A friend request the member sent stays pending whatever is ticked.
    void pendingRequestStaysPending()
    {
        // This account is asked but never accepts, so it stays a pending request.
        const QString asked = QStringLiteral("13900009999");
        QVERIFY(!server->createAccount(asked, kChooserPassword));
        QVERIFY(!server->requestBuddy(kMember, asked, QString()));
        signIn();
        // False also when the buddy is missing from the client's list.
        const auto pending = [asked] {
            for (const Buddy &buddy : MessagingClient::shared()->buddies()) {
                if (buddy.username == asked)
                    return buddy.isPendingApproval;
            }
            return false;
        };
        QVERIFY(pending());
        Chooser *chooser = open();
        QVERIFY(chooser);
        QVERIFY(pending());
        // A pending request is still a row that can be ticked; ticking it must not send or accept
        // anything.
        tap(chooser, asked);
        QVERIFY(chooser->showsTick(asked));
        QVERIFY(pending());
        save(chooser);
        QCOMPARE(usernamesOf(form->friends()), QStringList{asked});
        QVERIFY(pending());
    }

    // The sections are built while the screen waits; a screen closed before they come takes
    // nothing of them.
    void closedWhileLoading()
    {
        // Fifty buddies give the chooser enough to section that its waiting hint is still up right
        // after the push.
        for (int i = 0; i < 50; ++i)
            addBuddy(QStringLiteral("牌友%1").arg(i));
        signIn();
        form->clickButtonMethod(Form::FriendsButton);
        // Guarded, so it turns null once the closed chooser is deleted.
        QPointer<Chooser> chooser = qobject_cast<Chooser *>(navigation->topViewController());
        QVERIFY(chooser);
        QCOMPARE(UiProbe::waitingHints(chooser->view()), QStringList{QStringLiteral("读取联系人...")});
        chooser->backPage();
        QTRY_VERIFY(!chooser);
        // Gives late section results time to arrive for a chooser that no longer exists; the form
        // must still be on top afterwards.
        QTest::qWait(200);
        settle();
        QCOMPARE(navigation->topViewController(), form.data());
    }

    // Chosen in the chooser, published by the form: each friend's inbox holds the message.
    void chosenFriendsAreTold()
    {
        const QStringList friends{addBuddy(QStringLiteral("张三")), addBuddy(QStringLiteral("anna")), addBuddy(QStringLiteral("王五"))};
        // A buddy left unticked, who must get no message.
        const QString left = addBuddy(QStringLiteral("赵四"));
        signIn();
        Chooser *chooser = open();
        QVERIFY(chooser);
        for (const QString &username : friends)
            tap(chooser, username);
        save(chooser);
        // An empty answer for the publish request.
        env->server().reply(kPublishPath, serverAnswer(QString()));
        form->field(Form::TimeField)->setText(QStringLiteral("2026-12-20 15:00"));
        form->field(Form::PlaceField)->setText(QStringLiteral("西湖边"));
        // The play type comes through the form's search callback rather than a text field.
        form->callBackPlaySearchController({{QStringLiteral("id"), QStringLiteral("p11")}, {QStringLiteral("name"), QStringLiteral("掼蛋")}});
        form->field(Form::TargetField)->setText(QStringLiteral("男女不限"));
        form->field(Form::CountField)->setText(QStringLiteral("3"));
        form->field(Form::PayerField)->setText(QStringLiteral("AA制"));
        form->noteView()->setText(QStringLiteral("带茶"));
        // Publishing sends the request to the stub and messages the chosen friends through the
        // embedded service.
        form->releaseResMethod();
        QTRY_COMPARE(env->server().requests(kPublishPath).size(), 1);
        // friendIds is one comma-joined string.
        const QStringList sent = env->server().lastRequest(kPublishPath).v.toMap().value(QStringLiteral("friendIds")).toString().split(u',');
        // List order: anna, then 王 and 张.
        QCOMPARE(sent, (QStringList{friends.at(1), friends.at(2), friends.at(0)}));
        for (const QString &username : friends) {
            // Waited for, since messages reach each peer asynchronously after publishing.
            QTRY_COMPARE(server->peer(username).receivedMessages().size(), 1);
            QCOMPARE(server->peer(username).receivedMessages().first().bodies.first().text, Form::kFriendMessage);
        }
        QVERIFY(server->peer(left).receivedMessages().isEmpty());
    }
};

QTEST_MAIN(TestCardFriendsChooser)
#include "tst_cardfriendschooser.moc"
