// Friends named over the XMPP back end against a real Prosody: the roster is the messaging
// server's, which the app server's friend list does not know, yet the contact list, the profile
// page, the chat title and the conversation list show each friend's profile nickname from the
// app server, and follow it when it changes; after an automatic sign-in at start as well, and
// with the app server down, by the name the last run learnt.
#include "app/AppDelegate.h"
#include "app/MainController.h"
#include "chat/ChatListCell.h"
#include "chat/ChatListViewController.h"
#include "chat/ChatViewController.h"
#include "contacts/Main_CardFriendsController.h"
#include "contacts/UserProfileViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
constexpr int kWaitMs = 20000;

// An app-server answer carrying member records as "data" holds them: a JSON array in a text,
// or one record alone.
QByteArray membersAnswer(const QList<std::pair<QString, QString>> &members, bool list = true)
{
    QJsonArray records;
    for (const auto &[loginName, memberName] : members)
        records.append(QJsonObject{{QStringLiteral("loginName"), loginName}, {QStringLiteral("memberName"), memberName}});
    const QJsonDocument data = list ? QJsonDocument(records) : QJsonDocument(records.first().toObject());
    const QJsonObject answer{{QStringLiteral("code"), QStringLiteral("200")},
                             {QStringLiteral("data"), QString::fromUtf8(data.toJson(QJsonDocument::Compact))}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}
// A case's clean app, clients on the shared Prosody, and fresh names for the member and his
// friend.
struct Case {
    explicit Case(const ProsodyServer &server)
        : fixture(server)
    {
        UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("firstLaunch"));
    }

    // The member on the app's client and his friend on his own, both signed in; false when
    // either is not.
    bool signInBoth()
    {
        member = fixture.makeClient(memberName).release();
        MessagingClient::setShared(member);
        partner = fixture.makeClient(friendName);
        return XmppFixture::signIn(*member, memberName) && XmppFixture::signIn(*partner, friendName);
    }

    TestEnvironment env;
    XmppFixture fixture;
    const QString memberName = XmppFixture::member(QStringLiteral("me"));
    const QString friendName = XmppFixture::member(QStringLiteral("zhou"));
    XmppClient *member = nullptr;
    std::unique_ptr<XmppClient> partner;
};
} // namespace

class TestXmppNames : public QObject {
    Q_OBJECT

    std::unique_ptr<ProsodyServer> server;

    // Whether the list shows `text` once the redraws it has queued are done.
    static bool listShows(BuddyListController *list, const QString &text)
    {
        QCoreApplication::sendPostedEvents();
        return !UiProbe::widgetsShowing(list->view(), text).isEmpty();
    }

    // The app launched and told of the sign-in, as the login screen tells it.
    static std::unique_ptr<AppDelegate> launchSignedIn()
    {
        auto app = std::make_unique<AppDelegate>();
        if (!app->applicationDidFinishLaunchingWithOptions({}))
            return nullptr;
        NotificationCenter::defaultCenter()->postNotification(QStringLiteral("loginStateChange"), true);
        return app;
    }

    static NavigationController *navigation(AppDelegate &app)
    {
        return qobject_cast<NavigationController *>(app.window()->rootViewController());
    }

private Q_SLOTS:
    void initTestCase()
    {
        server = std::make_unique<ProsodyServer>();
        QVERIFY2(server->start(), qPrintable(server->output()));
    }

    void cleanupTestCase() { server.reset(); }

    void friendsShowByTheirNickname_data()
    {
        QTest::addColumn<bool>("friendsBeforeSignIn");
        QTest::newRow("a friend from before the sign-in") << true;
        QTest::newRow("a friend made while signed in") << false;
    }

    void friendsShowByTheirNickname()
    {
        QFETCH(bool, friendsBeforeSignIn);
        Case one(*server);
        QVERIFY(one.signInBoth());
        XmppClient *member = one.member;
        std::unique_ptr<XmppClient> &partner = one.partner;
        // The app server knows the friend's profile, but not the messaging server's roster.
        one.env.server().reply(QStringLiteral("shop/member/getFriend.ajax"), membersAnswer({}));
        one.env.server().reply(QStringLiteral("shop/member/memberByLoginNames.ajax"),
                               membersAnswer({{one.friendName, QStringLiteral("牌友老周")}}));
        one.env.server().reply(QStringLiteral("shop/member/memberByLoginName.ajax"),
                               membersAnswer({{one.friendName, QStringLiteral("牌友老周")}}, false));
        if (friendsBeforeSignIn)
            QVERIFY(XmppFixture::befriend(*member, *partner));

        std::unique_ptr<AppDelegate> app = launchSignedIn();
        QVERIFY(app);
        auto *main = qobject_cast<MainController *>(navigation(*app)->viewControllers().value(0));
        QVERIFY(main);
        if (!friendsBeforeSignIn)
            QVERIFY(XmppFixture::befriend(*member, *partner));

        QVERIFY(UiProbe::tap(qobject_cast<QAbstractButton *>(
            ViewTag::viewWithTag(main->cardFriendsView(), MainController::kCardFriendsButtonTag))));
        auto *contacts = qobject_cast<Main_CardFriendsController *>(navigation(*app)->topViewController());
        QVERIFY(contacts);
        QTRY_VERIFY_WITH_TIMEOUT(listShows(contacts, QStringLiteral("牌友老周")), kWaitMs);
        QVERIFY(!listShows(contacts, one.friendName));

        // A row opens the friend's profile, which names the friend as the app server does now;
        // its chat is titled by that name.
        const auto chatFromTheList = [&](const QString &listed, const QString &named) {
            QVERIFY(UiProbe::tapText(contacts->view(), listed));
            auto *profile = qobject_cast<UserProfileViewController *>(navigation(*app)->topViewController());
            QVERIFY(profile);
            QTRY_VERIFY_WITH_TIMEOUT(!UiProbe::widgetsShowing(profile->view(), named).isEmpty(), kWaitMs);
            QVERIFY(UiProbe::tap(profile->addFriend()));
            QVERIFY(qobject_cast<ChatViewController *>(navigation(*app)->topViewController()));
            QCOMPARE(UiProbe::navigationTitle(app->window()), named);
            navigation(*app)->popToViewController(contacts, false);
        };
        chatFromTheList(QStringLiteral("牌友老周"), QStringLiteral("牌友老周"));
        QVERIFY(!QTest::currentTestFailed());

        // The friend renames the profile: the list follows the name the profile page brought.
        for (const bool list : {false, true}) {
            const QString path = list ? QStringLiteral("shop/member/memberByLoginNames.ajax")
                                      : QStringLiteral("shop/member/memberByLoginName.ajax");
            one.env.server().forget(path);
            one.env.server().reply(path, membersAnswer({{one.friendName, QStringLiteral("老周")}}, list));
        }
        chatFromTheList(QStringLiteral("牌友老周"), QStringLiteral("老周"));
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(listShows(contacts, QStringLiteral("老周")), kWaitMs);
        QVERIFY(!listShows(contacts, QStringLiteral("牌友老周")));

        app.reset();
        partner.reset();
        MessagingClient::resetShared();
    }

    // A friend the app server has no record of goes by the name the member gave him on another
    // client of his, in the member's roster.
    void rosterNameWhereTheAppServerHasNone()
    {
        Case one(*server);
        QVERIFY(one.signInBoth());
        XmppClient *member = one.member;
        std::unique_ptr<XmppClient> &partner = one.partner;
        QVERIFY(XmppFixture::befriend(*member, *partner));
        one.env.server().reply(QStringLiteral("shop/member/getFriend.ajax"), membersAnswer({}));
        one.env.server().reply(QStringLiteral("shop/member/memberByLoginNames.ajax"), membersAnswer({}));
        std::unique_ptr<AppDelegate> app = launchSignedIn();
        QVERIFY(app);
        MainController *main = app->mainController();
        QVERIFY(main);
        QVERIFY(UiProbe::tapText(main->tabBarView(), QStringLiteral("消息")));

        std::unique_ptr<RawXmppStream> desk = one.fixture.rawStream(one.memberName, QStringLiteral("desk"));
        QVERIFY(desk);
        desk->sendRaw(QStringLiteral("<iq type='set' id='name-1'><query xmlns='jabber:iq:roster'>"
                                     "<item jid='%1@localhost' name='周哥'/></query></iq>")
                          .arg(one.friendName));
        QVERIFY2(desk->settle(), qPrintable(desk->error()));
        partner->send(Message::make(one.memberName, ChatType::Single, MessageBody::forText(QStringLiteral("周三来打牌"))));
        ChatListViewController *chats = main->chatListVC();
        QTRY_COMPARE_WITH_TIMEOUT(
            [chats] {
                QCoreApplication::sendPostedEvents();
                ChatListCell *cell = chats->cellForRow(0);
                return cell ? cell->textLabel()->text() : QString();
            }(),
            QStringLiteral("周哥"), kWaitMs);

        app.reset();
        partner.reset();
        MessagingClient::resetShared();
    }

    void automaticSignInNamesTheConversations_data()
    {
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("a friend this device knows") << false;
        QTest::newRow("a friend made on another device") << true;
    }

    // The member signed in on this device before, where a friend wrote to him, or since then
    // made the friend on another device. The app starts and signs in by itself: the roster and
    // the messages come over the messaging server after the app server has answered, and 消息
    // names the friend with 通讯录 never opened. The next start, with the app server down,
    // names him from the first drawn row.
    void automaticSignInNamesTheConversations()
    {
        QFETCH(bool, elsewhere);
        Case one(*server);
        const QString device = QStringLiteral("phone");
        auto partner = one.fixture.makeClient(one.friendName);
        QVERIFY(XmppFixture::signIn(*partner, one.friendName));
        std::unique_ptr<XmppClient> tablet;
        {
            auto phone = one.fixture.makeClient(device);
            QVERIFY(XmppFixture::signIn(*phone, one.memberName));
            phone->setAutoLoginEnabled(true);
            QTRY_VERIFY(!one.fixture.secrets()->secrets().isEmpty());
            if (elsewhere) {
                phone.reset();
                tablet = one.fixture.makeClient(QStringLiteral("tablet"));
                QVERIFY(XmppFixture::signIn(*tablet, one.memberName));
            }
            XmppClient &used = elsewhere ? *tablet : *phone;
            QVERIFY(XmppFixture::befriend(used, *partner));
            partner->send(Message::make(one.memberName, ChatType::Single, MessageBody::forText(QStringLiteral("周三来打牌"))));
            QVERIFY(XmppFixture::waitUntil([&used] { return !used.conversations().isEmpty(); }));
        }
        one.env.server().reply(QStringLiteral("shop/member/getFriend.ajax"), membersAnswer({}));
        one.env.server().reply(QStringLiteral("shop/member/memberByLoginNames.ajax"),
                               membersAnswer({{one.friendName, QStringLiteral("牌友老周")}}));

        std::unique_ptr<AppDelegate> app;
        ChatListViewController *chats = nullptr;
        const auto start = [&] {
            app.reset();
            MessagingClient::setShared(one.fixture.makeClient(device).release());
            app = std::make_unique<AppDelegate>();
            QVERIFY(app->applicationDidFinishLaunchingWithOptions({}));
            MainController *main = app->mainController();
            QVERIFY(main);
            QVERIFY(UiProbe::tapText(main->tabBarView(), QStringLiteral("消息")));
            chats = main->chatListVC();
            QVERIFY(chats);
        };
        const auto firstRow = [&chats] {
            QCoreApplication::sendPostedEvents();
            ChatListCell *cell = chats->cellForRow(0);
            return cell && cell->isVisible() ? cell->textLabel()->text() : QString();
        };
        const auto contactsOpened = [&app] {
            return app->mainController()->contactsVC() && app->mainController()->contactsVC()->isViewLoaded();
        };

        start();
        QVERIFY(!QTest::currentTestFailed());
        QTRY_COMPARE_WITH_TIMEOUT(firstRow(), QStringLiteral("牌友老周"), kWaitMs);
        QVERIFY(!contactsOpened());

        for (const QString &path : {QStringLiteral("shop/member/getFriend.ajax"), QStringLiteral("shop/member/memberByLoginNames.ajax")}) {
            one.env.server().forget(path);
            one.env.server().reply(path, QByteArray(), 503);
        }
        app.reset();
        MessagingClient::resetShared();
        start();
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(!firstRow().isEmpty(), kWaitMs);
        QCOMPARE(firstRow(), QStringLiteral("牌友老周"));
        QVERIFY(!contactsOpened());

        app.reset();
        tablet.reset();
        partner.reset();
        MessagingClient::resetShared();
    }
};

QTEST_MAIN(TestXmppNames)
#include "tst_xmppnames.moc"
