/*
 * Drives app-wide messaging events through the delegate of a signed-in shell and checks what each
 * one leaves behind. It compares the alert shown, the requests filed with InvitationManager, the
 * badge on the contacts tab, the stored requests, and whether false was posted as
 * loginStateChange. Each events row is a lambda that emits one MessagingClient signal. events runs
 * it after signIn with auto-login on, settles, and checks every effect against the row. A second
 * test checks that a connection state seen while signed out reaches the next tab bar.
 */
#include "app/AppDelegate.h"
#include "app/MainController.h"
#include "chat/ChatListViewController.h"
#include "contacts/InvitationManager.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"
#include "tests/app/ShellHarness.h"
#include "tests/support/TestMembers.h"
#include "tests/support/UiProbe.h"

#include <QLabel>
#include <QTest>

#include <functional>

namespace {
using Event = std::function<void(MessagingClient *client)>;

using TestMembers::kBob;
// One network failure is shared by every row that needs an error. Its text appears on its own line
// in the join-application error alert.
const MessagingStatus kFailure = messagingFailure(MessagingErrorCode::Network, QStringLiteral("网络不可用"));

// A group record holding only an id and a subject, which is all the group events below need.
MessagingGroup group(const QString &id, const QString &subject)
{
    MessagingGroup record = MessagingGroup::withId(id);
    record.subject = subject;
    return record;
}
} // namespace

// What the application delegate does with the messaging events that concern the whole app.
class TestAppEvents : public QObject {
    Q_OBJECT

    std::unique_ptr<ShellHarness> shell;

private Q_SLOTS:
    // The tables read translated texts.
    void initTestCase() { Localization::install(); }
    void init() { shell = std::make_unique<ShellHarness>(); }
    void cleanup() { shell.reset(); }

    void events_data()
    {
        // The lambda receives the shared client and emits the row's signal itself.
        QTest::addColumn<Event>("event");
        QTest::addColumn<QString>("alert"); // title|message|buttons, empty for none
        QTest::addColumn<QStringList>("requests"); // applicant|style|reason of each filed request
        QTest::addColumn<bool>("signedOutPosted");

        // The expected alerts are built as title|message|buttons from the installed translations
        // of the prompt title and the ok button.
        const QString prompt = Localization::text("prompt") + QLatin1Char('|');
        const QString ok = QLatin1Char('|') + Localization::text("ok");
        const QString carol = QStringLiteral("13800000003");
        const QString erin = QStringLiteral("13800000005");

        // Either failed auto-login event alerts and posts a signed-out state, while a clean finish
        // does neither.
        QTest::newRow("auto-login begins with an error")
            << Event([](MessagingClient *c) { Q_EMIT c->autoLoginStarted({ShellHarness::kMember}, kFailure); })
            << prompt + QStringLiteral("自动登录失败") + ok << QStringList() << true;
        QTest::newRow("auto-login ends with an error")
            << Event([](MessagingClient *c) { Q_EMIT c->autoLoginFinished({ShellHarness::kMember}, kFailure); })
            << prompt + QStringLiteral("自动登录失败") + ok << QStringList() << true;
        QTest::newRow("auto-login ends") << Event([](MessagingClient *c) { Q_EMIT c->autoLoginFinished({ShellHarness::kMember}, {}); })
                                         << QString() << QStringList() << false;
        // Friend requests are filed with style 0. A given message becomes the reason and an empty
        // one stays empty. When there is no message at all, a sentence naming the applicant is
        // generated.
        QTest::newRow("friend request") << Event([carol](MessagingClient *c) { Q_EMIT c->buddyRequestReceived(carol, QStringLiteral("我是牌友")); })
                                        << QString() << QStringList{carol + QStringLiteral("|0|我是牌友")} << false;
        QTest::newRow("friend request, empty message")
            << Event([carol](MessagingClient *c) { Q_EMIT c->buddyRequestReceived(carol, QString()); }) << QString()
            << QStringList{carol + QStringLiteral("|0|")} << false;
        QTest::newRow("friend request, no message")
            << Event([carol](MessagingClient *c) { Q_EMIT c->buddyRequestReceived(carol, std::nullopt); }) << QString()
            << QStringList{carol + QStringLiteral("|0|") + carol + QStringLiteral(" 请求添加你为好友")} << false;
        // A request without an applicant is dropped: nothing is filed and no alert shows.
        QTest::newRow("friend request without a name")
            << Event([](MessagingClient *c) { Q_EMIT c->buddyRequestReceived(QString(), QStringLiteral("hi")); }) << QString()
            << QStringList() << false;
        // Join applications are filed with style 2. Their reason is a sentence naming the
        // applicant and the group subject, followed by the applicant's reason after a colon when
        // one is given.
        QTest::newRow("application to join")
            << Event([erin](MessagingClient *c) {
                   Q_EMIT c->joinApplicationReceived(QStringLiteral("g-1"), QStringLiteral("会员群"), erin, QStringLiteral("想加入"), {});
               })
            << QString() << QStringList{erin + QStringLiteral("|2|") + erin + QStringLiteral(" 申请加入群组“会员群”：想加入")} << false;
        QTest::newRow("application to join, no reason")
            << Event([erin](MessagingClient *c) {
                   Q_EMIT c->joinApplicationReceived(QStringLiteral("g-1"), QStringLiteral("会员群"), erin, QString(), {});
               })
            << QString() << QStringList{erin + QStringLiteral("|2|") + erin + QStringLiteral(" 申请加入群组“会员群”")} << false;
        // With an error, nothing is filed. Instead, an error-titled alert shows the failure
        // prefix, the same sentence, and then the status text on a new line.
        QTest::newRow("application to join with an error")
            << Event([erin](MessagingClient *c) {
                   Q_EMIT c->joinApplicationReceived(QStringLiteral("g-1"), QStringLiteral("会员群"), erin, QString(), kFailure);
               })
            << Localization::text("error") + QStringLiteral("|发送申请失败：") + erin + QStringLiteral(" 申请加入群组“会员群”\n网络不可用") + ok
            << QStringList() << false;
        // An application with no group id files nothing and shows nothing.
        QTest::newRow("application without a group")
            << Event([erin](MessagingClient *c) { Q_EMIT c->joinApplicationReceived(QString(), QStringLiteral("会员群"), erin, QString(), {}); })
            << QString() << QStringList() << false;
        // A refusal shows its reason. Without a reason it shows a sentence naming the group by
        // subject, or by its id when the subject is empty, as the third row shows.
        QTest::newRow("own application refused, with a reason")
            << Event([](MessagingClient *c) { Q_EMIT c->joinApplicationAnswered(QStringLiteral("g-2"), QStringLiteral("另一群"), false, QStringLiteral("人满了")); })
            << prompt + QStringLiteral("人满了") + ok << QStringList() << false;
        QTest::newRow("own application refused, no reason")
            << Event([](MessagingClient *c) { Q_EMIT c->joinApplicationAnswered(QStringLiteral("g-2"), QStringLiteral("另一群"), false, QString()); })
            << prompt + QStringLiteral("加入群组“另一群”的申请被拒绝") + ok << QStringList() << false;
        QTest::newRow("own application refused, no reason, no group name")
            << Event([](MessagingClient *c) { Q_EMIT c->joinApplicationAnswered(QStringLiteral("g-2"), QString(), false, QString()); })
            << prompt + QStringLiteral("加入群组“g-2”的申请被拒绝") + ok << QStringList() << false;
        QTest::newRow("joined by invitation, no subject")
            << Event([](MessagingClient *c) { Q_EMIT c->joinedGroupByInvitation(group(QStringLiteral("g-9"), QString()), {}); })
            << prompt + QStringLiteral("已加入群组“g-9”") + ok << QStringList() << false;
        // An invitation the service could not follow names its group and why.
        QTest::newRow("joined by invitation with an error")
            << Event([](MessagingClient *c) {
                   // The group has no subject, so its id names it in the alert; the next row gives
                   // a subject and sees that used instead.
                   Q_EMIT c->joinedGroupByInvitation(group(QStringLiteral("g-9"), QString()),
                                                     messagingFailure(MessagingErrorCode::NotFound, "the group is not open yet"));
               })
            << prompt + QStringLiteral("未能加入群组“g-9”，该群组尚未开放") + ok << QStringList() << false;
        QTest::newRow("joined by invitation with an error, the group named")
            << Event([](MessagingClient *c) {
                   Q_EMIT c->joinedGroupByInvitation(group(QStringLiteral("g-9"), QStringLiteral("周末掼蛋")),
                                                     messagingFailure(MessagingErrorCode::NotAllowed, "the group admits its members only"));
               })
            << prompt + QStringLiteral("未能加入群组“周末掼蛋”，该群组只允许群成员加入") + ok << QStringList() << false;
        // Removal alerts have an empty title and an OK button, unlike the prompt-titled rows.
        QTest::newRow("removed from a group")
            << Event([](MessagingClient *c) { Q_EMIT c->leftGroup(group(QStringLiteral("g-3"), QStringLiteral("老友群")), LeaveReason::Removed, {}); })
            << QStringLiteral("|你已被移出群组“老友群”|OK") << QStringList() << false;
        QTest::newRow("removed, the subject from the group list")
            << Event([](MessagingClient *c) {
                   // The event below carries only a group id. The subject shown must therefore
                   // come from the client's group list, which this real group, created by Bob with
                   // the member in it, fills.
                   EmbeddedServer::shared()->peer(kBob).createGroup({QStringLiteral("周末牌局"), {}, {ShellHarness::kMember}, {}, GroupStyle::PrivateMemberCanInvite, 200});
                   // Settling lets the invitation arrive and the group enter the client's list
                   // before the event is emitted.
                   ShellHarness::settle();
                   // The invitation's own alert is not what this row is about.
                   while (AlertView *alert = UiProbe::alert())
                       alert->dismissWithClickedButtonIndex(0, false);
                   // The first group in the client's list is the one just created, since the
                   // member starts with none.
                   Q_EMIT c->leftGroup(MessagingGroup::withId(c->groups().value(0).groupId), LeaveReason::Removed, {});
               })
            << QStringLiteral("|你已被移出群组“周末牌局”|OK") << QStringList() << false;
        // Leaving by choice shows no alert and files nothing.
        QTest::newRow("left by choice")
            << Event([](MessagingClient *c) { Q_EMIT c->leftGroup(group(QStringLiteral("g-3"), QStringLiteral("老友群")), LeaveReason::Voluntary, {}); })
            << QString() << QStringList() << false;
        // A failed push binding alerts with an empty title, while a successful one shows nothing.
        QTest::newRow("push binding failed") << Event([](MessagingClient *c) { Q_EMIT c->pushBindingFinished(kFailure); })
                                             << QStringLiteral("|绑定推送设备失败|OK") << QStringList() << false;
        QTest::newRow("push binding done") << Event([](MessagingClient *c) { Q_EMIT c->pushBindingFinished({}); }) << QString()
                                           << QStringList() << false;
    }

    void events()
    {
        QFETCH(Event, event);
        QFETCH(QString, alert);
        QFETCH(QStringList, requests);
        QFETCH(bool, signedOutPosted);

        // Bob gets an account and a friendship before the sign-in, for the row that has him create
        // a group.
        shell->peer(kBob);
        // Auto-login on: a failed automatic login leaves the tab bar in place.
        shell->signIn(true);
        event(shell->client());
        shell->settle();

        // A missing alert compares as the empty string, which matches the rows that expect none.
        AlertView *shown = UiProbe::alert(shell->window());
        QCOMPARE(shown ? shown->title() + QLatin1Char('|') + shown->message() + QLatin1Char('|') + shown->buttonTitles().join(QLatin1Char(','))
                       : QString(),
                 alert);
        QStringList filed;
        // Every filed request must be addressed to the signed-in member, and the filed order must
        // match the row's order.
        for (const ApplyEntity &entity : InvitationManager::sharedInstance()->dataSource()) {
            filed.append(entity.applicantUsername + QLatin1Char('|') + QString::number(entity.style) + QLatin1Char('|') + entity.reason);
            QCOMPARE(entity.receiverUsername, ShellHarness::kMember);
        }
        QCOMPARE(filed, requests);
        // The tab bar's badge follows at once.
        auto *badge = qobject_cast<QLabel *>(ViewTag::viewWithTag(shell->main()->cardFriendsView(), MainController::kApplyBadgeTag));
        // The badge shows the count of filed requests, and a hidden badge counts as empty text,
        // which matches a row with no requests.
        QCOMPARE(badge->isVisible() ? badge->text() : QString(), requests.isEmpty() ? QString() : QString::number(requests.size()));
        // Filed requests are stored for the member's next sign-in.
        QCOMPARE(InvitationManager::sharedInstance()->applyEmtitiesWithloginUser(ShellHarness::kMember).size(), requests.size());
        // This checks whether false was ever posted as a loginStateChange object.
        QCOMPARE(shell->postedLoginStates.contains(false), signedOutPosted);
        // After every event, the tab bar must still be the navigation stack's root.
        QVERIFY(qobject_cast<MainController *>(shell->navigation()->viewControllers().first()));
    }

    void connectionStateRememberedForTheNextTabBar()
    {
        // signIn without auto-login, then a sign-out, so the disconnect arrives while no tab bar
        // exists.
        shell->signIn();
        shell->postLoginStateChange(false);
        Q_EMIT shell->client()->connectionStateChanged(ConnectionState::Disconnected);
        shell->postLoginStateChange(true);
        // The new tab bar starts from the remembered Disconnected state and shows the network row,
        // which goes away once Connected arrives.
        QVERIFY(shell->main()->chatListVC()->showsNetworkStateRow());
        Q_EMIT shell->client()->connectionStateChanged(ConnectionState::Connected);
        QVERIFY(!shell->main()->chatListVC()->showsNetworkStateRow());
    }
};

QTEST_MAIN(TestAppEvents)
#include "tst_appevents.moc"
