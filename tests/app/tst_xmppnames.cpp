// Friends named over the XMPP back end against a real Prosody: the roster is the messaging
// server's, which the app server's friend list does not know, yet the contact list, the profile
// page and the chat title show each friend's profile nickname from the app server, and follow
// it when it changes.
#include "app/AppDelegate.h"
#include "app/MainController.h"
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
        TestEnvironment env;
        UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("firstLaunch"));
        XmppFixture fixture(*server);
        const QString memberName = XmppFixture::member(QStringLiteral("me"));
        const QString friendName = XmppFixture::member(QStringLiteral("zhou"));
        auto *member = fixture.makeClient(memberName).release();
        MessagingClient::setShared(member);
        auto partner = fixture.makeClient(friendName);
        QVERIFY(XmppFixture::signIn(*member, memberName));
        QVERIFY(XmppFixture::signIn(*partner, friendName));
        // The app server knows the friend's profile, but not the messaging server's roster.
        env.server().reply(QStringLiteral("shop/member/getFriend.ajax"), membersAnswer({}));
        env.server().reply(QStringLiteral("shop/member/memberByLoginNames.ajax"),
                           membersAnswer({{friendName, QStringLiteral("牌友老周")}}));
        env.server().reply(QStringLiteral("shop/member/memberByLoginName.ajax"),
                           membersAnswer({{friendName, QStringLiteral("牌友老周")}}, false));
        if (friendsBeforeSignIn)
            QVERIFY(XmppFixture::befriend(*member, *partner));

        auto app = std::make_unique<AppDelegate>();
        QVERIFY(app->applicationDidFinishLaunchingWithOptions({}));
        NotificationCenter::defaultCenter()->postNotification(QStringLiteral("loginStateChange"), true);
        auto *main = qobject_cast<MainController *>(navigation(*app)->viewControllers().value(0));
        QVERIFY(main);
        if (!friendsBeforeSignIn)
            QVERIFY(XmppFixture::befriend(*member, *partner));

        QVERIFY(UiProbe::tap(qobject_cast<QAbstractButton *>(
            ViewTag::viewWithTag(main->cardFriendsView(), MainController::kCardFriendsButtonTag))));
        auto *contacts = qobject_cast<Main_CardFriendsController *>(navigation(*app)->topViewController());
        QVERIFY(contacts);
        QTRY_VERIFY_WITH_TIMEOUT(listShows(contacts, QStringLiteral("牌友老周")), kWaitMs);
        QVERIFY(!listShows(contacts, friendName));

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
            env.server().forget(path);
            env.server().reply(path, membersAnswer({{friendName, QStringLiteral("老周")}}, list));
        }
        chatFromTheList(QStringLiteral("牌友老周"), QStringLiteral("老周"));
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(listShows(contacts, QStringLiteral("老周")), kWaitMs);
        QVERIFY(!listShows(contacts, QStringLiteral("牌友老周")));

        app.reset();
        partner.reset();
        MessagingClient::resetShared();
    }
};

QTEST_MAIN(TestXmppNames)
#include "tst_xmppnames.moc"
