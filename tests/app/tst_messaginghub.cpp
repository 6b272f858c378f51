/*
 * A Qt Test suite that treats the tab bar as the listener for MessagingClient events, driven
 * through ShellHarness, an EmbeddedServer and RemotePeer accounts. scriptedRun is one long ordered
 * scenario: the harness clock, moved on by advance, decides which events fall inside the
 * three-second sound window, so its steps cannot be reordered. The data-driven tests cover
 * session-ending alerts, opening a local notification against various stacks, and which
 * conversations survive buddy-list changes. Helpers read the SystemSound counters, the delivered
 * LocalNotifications, alerts and toasts, all of them shared singletons.
 */
#include "app/AppDelegate.h"
#include "app/LoginController.h"
#include "app/MainController.h"
#include "chat/ChatListCell.h"
#include "chat/ChatListViewController.h"
#include "chat/ChatViewController.h"
#include "chat/RobotChatViewController.h"
#include "contacts/InvitationManager.h"
#include "contacts/Main_CardFriendsController.h"
#include "core/AppConfig.h"
#include "core/RobotManager.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/LocalNotifications.h"
#include "platform/kits/SystemSound.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/app/ShellHarness.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestMembers.h"
#include "tests/support/UiProbe.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <limits>

#include <functional>

namespace {
using TestMembers::kAlice;
using TestMembers::kBob;
const QString kCarol = QStringLiteral("13800000003");
const QString kDave = QStringLiteral("13800000004");
const QString kErin = QStringLiteral("13800000005");
const QString kFrank = QStringLiteral("13800000006");
// A generous timeout for the waits that depend on retries against a failing server.
constexpr int kWaitMs = 20000;

QString text(const char *key)
{
    return Localization::text(key);
}

// A running total since the process started, so tests compare it against a baseline rather than
// against zero.
int sounds()
{
    return SystemSound::shared()->newMessageSoundCount();
}

QList<LocalNotification> notifications()
{
    return LocalNotifications::shared()->delivered();
}

// Sets the state directly, standing in for the platform's own state changes.
void setState(Application::State state)
{
    Application::sharedApplication()->setApplicationState(state);
}

const QString kFriendsPath = QStringLiteral("shop/member/getFriend.ajax");
const QString kNamesPath = QStringLiteral("shop/member/memberByLoginNames.ajax");

// The app server's member records, or its answer while it is down.
QByteArray memberRecords(const QList<std::pair<QString, QString>> &members)
{
    QVariantList records;
    for (const auto &[loginName, memberName] : members)
        records.append(QVariantMap{{QStringLiteral("loginName"), loginName}, {QStringLiteral("memberName"), memberName}});
    return serverAnswer(records);
}

void answerNames(FakeAppServer &server, const QByteArray &friends, const QByteArray &names, int status = 200)
{
    // Forgetting both paths first keeps earlier replies from answering the next requests, and both
    // paths answer with the same status.
    server.forget(kFriendsPath);
    server.forget(kNamesPath);
    server.reply(kFriendsPath, friends, status);
    server.reply(kNamesPath, names, status);
}

// How many of the names requests the app server has seen asked for `username`.
int timesAskedFor(const FakeAppServer &server, const QString &username)
{
    int times = 0;
    for (const RecordedRequest &request : server.requests(kNamesPath))
        times += request.v.toMap().value(QStringLiteral("loginNames")).toString().split(u',').count(username);
    return times;
}

// Applicants in the list's own order, where the tests expect the newest first.
QStringList requestApplicants()
{
    QStringList names;
    for (const ApplyEntity &entity : InvitationManager::sharedInstance()->dataSource())
        names.append(entity.applicantUsername);
    return names;
}

// The first group with that subject, or a default group with an empty id when none matches.
MessagingGroup groupNamed(const QString &subject)
{
    for (const MessagingGroup &group : MessagingClient::shared()->groups()) {
        if (group.subject == subject)
            return group;
    }
    return {};
}

// The value a service request answers, once it has.
template<typename T>
T waitFor(std::function<void(QObject *, MessagingClient::Then<T>)> call)
{
    MessagingResult<T> answer;
    QObject context;
    call(&context, [&answer](const MessagingResult<T> &result) { answer = result; });
    ShellHarness::settle();
    return answer.value;
}
} // namespace

// The tab bar as the messaging service's listener: what each event makes the member see and
// hear, the alerts that end the session, opening a notification, and the buddy-list pruning.
class TestMessagingHub : public QObject {
    Q_OBJECT

    std::unique_ptr<ShellHarness> shell;

    // Title, message and comma-joined button titles, separated by bars, or an empty string when no
    // alert is up. An alert with no title therefore starts with a bar.
    QString alertSummary()
    {
        AlertView *alert = UiProbe::alert(shell->window());
        if (!alert)
            return QString();
        return alert->title() + QLatin1Char('|') + alert->message() + QLatin1Char('|') + alert->buttonTitles().join(QLatin1Char(','));
    }

    // Reads the topmost alert and closes it with its first button.
    QString takeAlert()
    {
        const QString seen = alertSummary();
        if (AlertView *alert = UiProbe::alert(shell->window()))
            alert->dismissWithClickedButtonIndex(0, false);
        return seen;
    }

    int applyBadge()
    {
        auto *badge = qobject_cast<QLabel *>(ViewTag::viewWithTag(shell->main()->cardFriendsView(), MainController::kApplyBadgeTag));
        // A hidden badge counts as 0, and a visible one is read from its text.
        return badge->isVisible() ? badge->text().toInt() : 0;
    }

private Q_SLOTS:
    // The tables read translated texts.
    void initTestCase() { Localization::install(); }
    // Unlike the other suites, init does not sign in: tests create their peers first and sign in
    // themselves.
    void init() { shell = std::make_unique<ShellHarness>(); }
    void cleanup() { shell.reset(); }

    void scriptedRun()
    {
        RemotePeer alice = shell->peer(kAlice);
        RemotePeer bob = shell->peer(kBob);
        RemotePeer carol = shell->peer(kCarol, false);
        RemotePeer dave = shell->peer(kDave, false);
        RemotePeer erin = shell->peer(kErin, false);
        RemotePeer frank = shell->peer(kFrank, false);
        // The friends answer lists one buddy with a member name, which later shows up as the
        // sender's name in notification bodies.
        shell->env().server().reply(QStringLiteral("shop/member/getFriend.ajax"),
                                    QStringLiteral("{\"code\":\"200\",\"data\":\"[{\\\"id\\\":\\\"101\\\",\\\"loginName\\\":\\\"%1\\\",\\\"memberName\\\":\\\"牌友小李\\\"}]\"}")
                                        .arg(kAlice)
                                        .toUtf8());
        // Enables the reconnection toasts read in step 20.
        UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("identifier_showreconnect_enable"));
        shell->signIn(true);
        // Waits until the friend's name from the app server reaches the profile cache, before any
        // notification needs it.
        QTRY_COMPARE(UserProfileManager::sharedInstance()->getNickNameWithUsername(kAlice), QStringLiteral("牌友小李"));
        MessagingClient *client = shell->client();
        ChatListViewController *chatList = shell->main()->chatListVC();
        const int sounds0 = sounds();

        // 1-2. Group invitations: the second falls inside the 3 s window; the service joins
        // the member, which the application delegate announces.
        GroupDraft weekend{QStringLiteral("周末牌局"), {}, {ShellHarness::kMember}, {}, GroupStyle::PrivateMemberCanInvite, 200};
        // The invitation makes the service join the member to the group directly.
        QVERIFY(bob.createGroup(weekend).ok());
        shell->settle();
        QCOMPARE(sounds(), sounds0 + 1);
        // Vibrations are compared against the sound baseline, so the two counters are expected to
        // start equal and move together.
        QCOMPARE(SystemSound::shared()->vibrationCount(), sounds0 + 1);
        QCOMPARE(takeAlert(), text("prompt") + QStringLiteral("|已加入群组“周末牌局”|") + text("ok"));
        // One second later the second invitation falls inside the window and stays silent,
        // although its alert still shows.
        shell->advance(1000);
        GroupDraft noisy = weekend;
        noisy.subject = QStringLiteral("吵闹群");
        QVERIFY(bob.createGroup(noisy).ok());
        shell->settle();
        QCOMPARE(sounds(), sounds0 + 1);
        takeAlert();
        const MessagingGroup quiet = groupNamed(QStringLiteral("吵闹群"));
        // Turns pushes off for this group, so its messages neither ring nor notify.
        client->setGroupPushIgnored(quiet.groupId, true, nullptr, {});

        // 3-5. Messages while active: a sound 3 s after the last one, none inside the window,
        // none for a group whose pushes are off.
        shell->advance(2000);
        // Three seconds have passed since the last sound, so this message rings.
        alice.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("来一局")));
        shell->settle();
        QCOMPARE(sounds(), sounds0 + 2);
        // The Messages tab puts the conversation on top with the new message.
        QCOMPARE(chatList->dataSource().first().conversationId, kAlice);
        QCOMPARE(ChatListViewController::subTitleMessageByConversation(chatList->dataSource().first()),
                 QStringLiteral("来一局"));
        shell->advance(1000);
        // One second after the last ring, inside the window: silent.
        alice.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("在吗")));
        shell->settle();
        QCOMPARE(sounds(), sounds0 + 2);
        shell->advance(2000);
        // Two more seconds make three since the last ring, but this group's pushes are off, so no
        // sound.
        bob.send(quiet.groupId, ChatType::Group, MessageBody::forText(QStringLiteral("刷屏")));
        shell->settle();
        QCOMPARE(sounds(), sounds0 + 2);

        // 6-10. In the background messages become notifications; the sound follows the same
        // window; display style 1 names the sender, any other style says only that one came.
        const QString room = EmbeddedServer::shared()->createChatroom(kBob, QStringLiteral("大厅"), QString(), 100);
        // The member joins the chatroom, and the record of joined chatrooms maps its id to its
        // name; that name appears in the chatroom notification below.
        waitFor<MessagingChatroom>([client, room](QObject *context, MessagingClient::Then<MessagingChatroom> then) {
            client->joinChatroom(room, context, then);
        });
        QVERIFY(bob.joinChatroom(room).ok());
        UserDefaults::standardUserDefaults()->setObject(QVariantMap{{room, QStringLiteral("大厅")}},
                                                        QStringLiteral("OnceJoinedChatrooms_") + ShellHarness::kMember);
        PushOptions details = client->pushOptions();
        details.displayStyle = PushDisplayStyle::Details;
        // Details style makes the notification bodies below name the sender and show the message.
        client->updatePushOptions(details);
        setState(Application::State::Background);
        LocalNotifications::shared()->clearDelivered();

        // Background timeline: this message comes three seconds after the last ring and plays a
        // sound. The group message one second later does not. The chatroom message three seconds
        // after that plays one again. After the switch to Summary, half a second later, the last
        // message gets a generic body and no sound, and the muted group's message makes no
        // notification at all.
        alice.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("晚上打牌")));
        shell->settle();
        shell->advance(1000);
        bob.send(groupNamed(QStringLiteral("周末牌局")).groupId, ChatType::Group, MessageBody::forText(QStringLiteral("八点")));
        shell->settle();
        shell->advance(3000);
        bob.send(room, ChatType::Chatroom, MessageBody::forLocation(31.8, 117.2, QStringLiteral("合肥")));
        shell->settle();
        PushOptions summary = details;
        summary.displayStyle = PushDisplayStyle::Summary;
        client->updatePushOptions(summary);
        shell->advance(500);
        alice.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("睡了吗")));
        bob.send(quiet.groupId, ChatType::Group, MessageBody::forText(QStringLiteral("刷屏")));
        shell->settle();

        QList<LocalNotification> shown = notifications();
        QCOMPARE(shown.size(), 4);
        // The body is the sender's nickname, a colon and the text. userInfo carries MessageType 0
        // and the conversation partner.
        QCOMPARE(shown.at(0).alertBody, QStringLiteral("牌友小李:晚上打牌"));
        QVERIFY(shown.at(0).playsSound);
        QCOMPARE(shown.at(0).alertAction, text("open"));
        QCOMPARE(shown.at(0).userInfo,
                 (QVariantMap{{QStringLiteral("MessageType"), 0}, {QStringLiteral("ConversationChatter"), kAlice}}));
        // A group body names the sender by number, followed by the group subject in parentheses.
        QCOMPARE(shown.at(1).alertBody, kBob + QStringLiteral("(周末牌局):八点"));
        QVERIFY(!shown.at(1).playsSound);
        QCOMPARE(shown.at(1).userInfo.value(QStringLiteral("MessageType")), QVariant(1));
        // A location message shows a localized placeholder instead of its content.
        QCOMPARE(shown.at(2).alertBody, kBob + QStringLiteral("(大厅):") + text("message.location"));
        QVERIFY(shown.at(2).playsSound);
        QCOMPARE(shown.at(2).userInfo.value(QStringLiteral("ConversationChatter")), QVariant(room));
        QCOMPARE(shown.at(3).alertBody, text("receiveMessage"));
        QVERIFY(!shown.at(3).playsSound);
        // Background rings go out as the notifications' playsSound flag, not as the sound counter,
        // which stays unchanged.
        QCOMPARE(sounds(), sounds0 + 2);

        // 11-13. Requests: filed in the list by the application delegate, counted on the
        // card-friends badge; rung within the window rules; in the background also notified.
        setState(Application::State::Active);
        // Four seconds after the last ring, back in the foreground, the buddy request rings and
        // makes no notification.
        shell->advance(4000);
        QVERIFY(!carol.requestBuddy(ShellHarness::kMember, QStringLiteral("我是牌友")));
        shell->settle();
        QCOMPARE(sounds(), sounds0 + 3);
        QCOMPARE(notifications().size(), 4);
        QCOMPARE(requestApplicants(), QStringList{kCarol});
        QCOMPARE(applyBadge(), 1);

        setState(Application::State::Background);
        shell->advance(1000);
        // With no request message, the app composes the reason itself and uses it both as the
        // notification body and in the list.
        QVERIFY(!dave.requestBuddy(ShellHarness::kMember, std::nullopt));
        shell->settle();
        QCOMPARE(sounds(), sounds0 + 3);
        const QString daveAsks = kDave + QStringLiteral(" 请求添加你为好友");
        QCOMPARE(notifications().last().alertBody, daveAsks);
        // A request notification carries no userInfo, so opening it leads to no chat.
        QVERIFY(notifications().last().userInfo.isEmpty());
        // New requests go to the front of the list.
        QCOMPARE(requestApplicants(), (QStringList{kDave, kCarol}));
        QCOMPARE(InvitationManager::sharedInstance()->dataSource().first().reason, daveAsks);
        QCOMPARE(applyBadge(), 2);

        setState(Application::State::Active);
        shell->advance(3000);
        // Built by the member, so an application to join it reaches the member as an approval
        // request.
        const MessagingGroup own = waitFor<MessagingGroup>([client](QObject *context, MessagingClient::Then<MessagingGroup> then) {
            client->createGroup({QStringLiteral("会员群"), {}, {}, {}, GroupStyle::PublicJoinNeedApproval, 200}, context, then);
        });
        QVERIFY(!erin.applyToGroup(own.groupId, QStringLiteral("想加入")));
        shell->settle();
        QCOMPARE(sounds(), sounds0 + 4);
        QCOMPARE(requestApplicants(), (QStringList{kErin, kDave, kCarol}));
        const ApplyEntity application = InvitationManager::sharedInstance()->dataSource().first();
        // Group applications are filed with style 2 and the group id, and their reason quotes the
        // group subject and the applicant's message.
        QCOMPARE(application.style, 2);
        QCOMPARE(application.groupId, own.groupId);
        QCOMPARE(application.reason, kErin + QStringLiteral(" 申请加入群组“会员群”：想加入"));
        QCOMPARE(applyBadge(), 3);

        // 14-16. Toasts, each read its 2 s before the next.
        alice.send(ShellHarness::kMember, ChatType::Single, MessageBody::forCommand(QStringLiteral("refresh")));
        // Toasts queue: each one shows for two seconds before the next one replaces it.
        shell->settle();
        QCOMPARE(UiProbe::toastText(shell->window()), text("receiveCmd"));
        QVERIFY(!carol.inviteToChatroom(room, ShellHarness::kMember, QStringLiteral("来玩")));
        shell->settle();
        // The chatroom invitation is queued behind the command toast, which is still showing.
        QCOMPARE(UiProbe::toastText(shell->window()), text("receiveCmd"));
        shell->advance(2000);
        QCOMPARE(UiProbe::toastText(shell->window()), kCarol + QStringLiteral(" 邀请你加入聊天室 ") + room);
        const MessagingGroup open = bob.createGroup({QStringLiteral("公开群"), {}, {}, {}, GroupStyle::PublicJoinNeedApproval, 200}).value;
        client->applyToGroup(open.groupId, QStringLiteral("带我"), nullptr, {});
        shell->settle();
        // Accepting the application produces a toast, read here once the earlier one has gone.
        QVERIFY(!bob.answerApplication(open.groupId, ShellHarness::kMember, true));
        shell->settle();
        shell->advance(2000);
        QCOMPARE(UiProbe::toastText(shell->window()), QStringLiteral("已加入群组“公开群”"));

        // 17-19. Refusals and removal: alerts.
        const MessagingGroup closed = bob.createGroup({QStringLiteral("另一群"), {}, {}, {}, GroupStyle::PublicJoinNeedApproval, 200}).value;
        client->applyToGroup(closed.groupId, QStringLiteral("带我"), nullptr, {});
        shell->settle();
        QVERIFY(!bob.answerApplication(closed.groupId, ShellHarness::kMember, false));
        shell->settle();
        // A refused group application shows an alert with a title and the localized OK.
        QCOMPARE(takeAlert(), text("prompt") + QStringLiteral("|加入群组“另一群”的申请被拒绝|") + text("ok"));
        client->addBuddy(kFrank, QStringLiteral("加个好友"), nullptr, {});
        shell->settle();
        QVERIFY(!frank.answerBuddyRequest(ShellHarness::kMember, false));
        shell->settle();
        // The buddy-refusal alert has an empty title and a literal OK button.
        QCOMPARE(takeAlert(), QStringLiteral("|") + kFrank + QStringLiteral(" 拒绝了你的好友请求|OK"));
        QVERIFY(bob.removeFromGroup(groupNamed(QStringLiteral("周末牌局")).groupId, ShellHarness::kMember).ok());
        shell->settle();
        QCOMPARE(takeAlert(), QStringLiteral("|你已被移出群组“周末牌局”|OK"));

        // 20. A lost connection shows the network row; its return is toasted.
        EmbeddedServer::shared()->setReachable(ShellHarness::kMember, false);
        // Cutting the member off shows the network row in the Messages list; reconnecting hides it
        // again.
        shell->settle();
        QVERIFY(chatList->showsNetworkStateRow());
        EmbeddedServer::shared()->setReachable(ShellHarness::kMember, true);
        shell->settle();
        QVERIFY(!chatList->showsNetworkStateRow());
        // Read in turn once the group's toast has gone: the attempt's, then the return's.
        shell->advance(2000);
        // The reconnection toasts queued behind the group toast come up one at a time, every two
        // seconds.
        QCOMPARE(UiProbe::toastTexts(shell->window()), QStringList{text("reconnection.ongoing")});
        shell->advance(2000);
        QCOMPARE(UiProbe::toastTexts(shell->window()), QStringList{text("reconnection.success")});

        // 21. A changed service configuration posts "loginStateChange" NO; auto-login keeps
        // the member signed in.
        QVERIFY(shell->postedLoginStates.isEmpty() || shell->postedLoginStates == QVariantList{true});
        // Before the change, the only state that may have been posted is the sign-in's true.
        ServerConfig changed = client->configuration();
        changed.appKey = QStringLiteral("velmora#other");
        client->configure(changed);
        shell->settle();
        // A new app key posts false, yet the root stays in place and no alert appears, because
        // auto-login keeps the session.
        QCOMPARE(shell->postedLoginStates.last(), QVariant(false));
        QVERIFY(qobject_cast<MainController *>(shell->navigation()->viewControllers().first()));
        QVERIFY(UiProbe::alert(shell->window()) == nullptr);
    }

    void sessionAlerts_data()
    {
        // trigger chooses how the session fails, tag and message are the expected alert's
        // identity, tap is the button to press, and signedIn is the expected outcome.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("tap");
        QTest::addColumn<bool>("signedIn");

        const QString wait = Localization::text("reconnection.wait");
        const QString logout = Localization::text("logout");
        const QStringList ok{Localization::text("ok")};
        // Tag 99 offers waiting or logging out; tags 100 and 101 offer only OK, which signs the
        // member out.
        QTest::newRow("99 wait") << "loginError" << 99 << "reconnection.retry" << QStringList{wait, logout} << wait << true;
        QTest::newRow("99 logout") << "loginError" << 99 << "reconnection.retry" << QStringList{wait, logout} << logout << false;
        QTest::newRow("100") << "elsewhere" << 100 << "loginAtOtherDevice" << ok << ok.first() << false;
        QTest::newRow("101") << "removed" << 101 << "loginUserRemoveFromServer" << ok << ok.first() << false;
    }

    void sessionAlerts()
    {
        QFETCH(QString, trigger);
        QFETCH(int, tag);
        QFETCH(QString, message);
        QFETCH(QStringList, buttons);
        QFETCH(QString, tap);
        QFETCH(bool, signedIn);

        // The request is sent before sign-in, so the request list holds exactly one entry
        // afterwards.
        shell->peer(kCarol, false).requestBuddy(ShellHarness::kMember, QStringLiteral("我是牌友"));
        shell->signIn();
        shell->settle();
        // Saves a record whose removal signals a sign-out.
        AppConfig::saveUserInfo({{"id", "7"}, {"loginName", ShellHarness::kMember}});
        QCOMPARE(InvitationManager::sharedInstance()->dataSource().size(), 1);
        if (trigger == QLatin1String("loginError")) {
            // Emits a failed login result directly, the way a failed automatic reconnection would.
            Q_EMIT shell->client()->loginFinished({}, messagingFailure(MessagingErrorCode::Network, QStringLiteral("offline")));
        } else if (trigger == QLatin1String("elsewhere")) {
            EmbeddedServer::shared()->kickAsLoggedInElsewhere(ShellHarness::kMember);
        } else {
            EmbeddedServer::shared()->deleteAccount(ShellHarness::kMember);
        }
        shell->settle();

        AlertView *alert = UiProbe::alert(shell->window());
        QVERIFY(alert);
        QCOMPARE(alert->tag(), tag);
        QCOMPARE(alert->title(), Localization::text("prompt"));
        QCOMPARE(alert->message(), Localization::text(message));
        QCOMPARE(alert->buttonTitles(), buttons);
        // Alert 99 leaves the session open and shows the network row; for the other two, the
        // service has already ended the session.
        if (tag == 99)
            QVERIFY(shell->main()->chatListVC()->showsNetworkStateRow());
        else
            QVERIFY(shell->client()->loginInfo().isEmpty());

        QVERIFY(UiProbe::tapAlertButton(tap, shell->window()));
        shell->settle();
        QCOMPARE(qobject_cast<MainController *>(shell->navigation()->viewControllers().first()) != nullptr, signedIn);
        QCOMPARE(qobject_cast<LoginController *>(shell->navigation()->viewControllers().first()) != nullptr, !signedIn);
        QCOMPARE(shell->postedLoginStates.contains(false), !signedIn);
        // Signed out, the member's record leaves the disk.
        QCOMPARE(AppConfig::getUserInfo().isEmpty(), !signedIn);
        if (tag == 99) {
            // Signing out from the alert logs off and empties the request list.
            QCOMPARE(shell->client()->loginInfo().isEmpty(), !signedIn);
            QCOMPARE(InvitationManager::sharedInstance()->dataSource().isEmpty(), !signedIn);
        }
    }

    void openingANotification_data()
    {
        // stack lists the screens pushed over the root, where "chat:X" is a chat with X and "form"
        // is a plain screen. expected is the stack afterwards, with ":kept" marking a top screen
        // that was reused. tab is the tab selected afterwards.
        QTest::addColumn<QStringList>("stack");
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("tab");

        const auto info = [](int type, const QString &chatter) {
            return QVariantMap{{QStringLiteral("MessageType"), type}, {QStringLiteral("ConversationChatter"), chatter}};
        };
        // The same chat already on top is kept as it is.
        QTest::newRow("same chat on top") << QStringList{QStringLiteral("form"), QStringLiteral("chat:") + kAlice}
                                          << info(0, kAlice)
                                          << QStringList{QStringLiteral("main"), QStringLiteral("form"), QStringLiteral("chat:") + kAlice + QStringLiteral(":kept")}
                                          << 0;
        // When a different chat is on top, only that chat is replaced; the form below it stays.
        QTest::newRow("another chat on top") << QStringList{QStringLiteral("form"), QStringLiteral("chat:") + kBob}
                                             << info(0, kAlice)
                                             << QStringList{QStringLiteral("main"), QStringLiteral("form"), QStringLiteral("chat:") + kAlice}
                                             << 0;
        // When a non-chat screen is on top, the stack goes back to the root before the chat is
        // pushed.
        QTest::newRow("a form on top") << QStringList{QStringLiteral("chat:") + kBob, QStringLiteral("form")} << info(0, kAlice)
                                       << QStringList{QStringLiteral("main"), QStringLiteral("chat:") + kAlice}
                                       << 0;
        QTest::newRow("nothing above") << QStringList{} << info(1, QStringLiteral("g-1"))
                                       << QStringList{QStringLiteral("main"), QStringLiteral("chat:g-1")} << 0;
        // An unknown message type opens a single chat.
        QTest::newRow("unknown kind") << QStringList{} << info(7, kAlice)
                                      << QStringList{QStringLiteral("main"), QStringLiteral("chat:") + kAlice} << 0;
        // Without userInfo the stack returns to the root and the Messages tab is selected.
        QTest::newRow("no user info") << QStringList{QStringLiteral("form"), QStringLiteral("chat:") + kBob} << QVariantMap()
                                      << QStringList{QStringLiteral("main")} << 1;
    }

    void openingANotification()
    {
        QFETCH(QStringList, stack);
        QFETCH(QVariantMap, userInfo);
        QFETCH(QStringList, expected);
        QFETCH(int, tab);

        shell->signIn();
        NavigationController *navigation = shell->navigation();
        for (const QString &screen : stack) {
            if (screen.startsWith(QLatin1String("chat:")))
                navigation->pushViewController(new ChatViewController(screen.mid(5), ChatType::Single), false);
            else
                navigation->pushViewController(new ViewController, false);
        }
        // Held through a QPointer so a reused top screen can be recognized after the open.
        QPointer<ViewController> before = shell->top();

        // The member opens it: the platform hands it to the application delegate.
        LocalNotification notification;
        notification.userInfo = userInfo;
        // Opening hands the notification to the application delegate synchronously, so the stack
        // can be read right away.
        LocalNotifications::shared()->open(notification);

        QStringList seen;
        for (ViewController *screen : navigation->viewControllers()) {
            if (screen == shell->main()) {
                seen.append(QStringLiteral("main"));
            } else if (auto *chat = qobject_cast<ChatViewController *>(screen)) {
                QString line = QStringLiteral("chat:") + chat->conversation().conversationId;
                if (screen == before)
                    line += QStringLiteral(":kept");
                seen.append(line);
                // The expected type comes from the same mapping the root uses for the
                // notification's MessageType.
                const int type = MainController::conversationTypeFromMessageType(userInfo.value(QStringLiteral("MessageType")).toInt());
                QCOMPARE(chat->conversation().type, ChatType(type));
                // A group's chat is titled by the group's subject, none for an unknown group.
                if (screen != before)
                    QCOMPARE(chat->title(), type == 1 ? QString() : chat->conversation().conversationId);
            } else {
                seen.append(QStringLiteral("form"));
            }
        }
        QCOMPARE(seen, expected);
        QCOMPARE(shell->main()->selectedIndex(), tab);
        // The Messages button is checked exactly when the Messages tab ended up selected.
        QCOMPARE(qobject_cast<QAbstractButton *>(ViewTag::viewWithTag(shell->main()->tabBarView(), MainController::kTabButtonTag + 1))->isChecked(), tab == 1);
    }

    void groupChatOpenedWithItsSubject()
    {
        RemotePeer bob = shell->peer(kBob);
        shell->signIn();
        QVERIFY(bob.createGroup({QStringLiteral("周末牌局"), {}, {ShellHarness::kMember}, {}, GroupStyle::PrivateMemberCanInvite, 200}).ok());
        shell->settle();
        const QString groupId = groupNamed(QStringLiteral("周末牌局")).groupId;
        LocalNotification notification;
        notification.userInfo = {{QStringLiteral("MessageType"), 1}, {QStringLiteral("ConversationChatter"), groupId}};
        LocalNotifications::shared()->open(notification);
        auto *chat = qobject_cast<ChatViewController *>(shell->top());
        QVERIFY(chat);
        // Unlike the unknown group in the data rows, a group the client knows is titled by its
        // subject.
        QCOMPARE(chat->title(), QStringLiteral("周末牌局"));
        QCOMPARE(chat->conversation().type, ChatType::Group);
    }

    // A robot's message opens the robot chat screen, as the Messages tab does.
    void robotChatOpenedAsRobotChat()
    {
        shell->signIn();
        // Registers the robot before the notification, so opening it picks the robot chat screen
        // and names it.
        RobotManager::sharedInstance()->addRobotsToMemory({{QStringLiteral("robot_1"), QStringLiteral("小助手")}});
        LocalNotification notification;
        notification.userInfo = {{QStringLiteral("MessageType"), 0}, {QStringLiteral("ConversationChatter"), QStringLiteral("robot_1")}};
        LocalNotifications::shared()->open(notification);
        auto *chat = qobject_cast<RobotChatViewController *>(shell->top());
        QVERIFY(chat);
        QCOMPARE(chat->title(), QStringLiteral("小助手"));
        QCOMPARE(chat->conversation().type, ChatType::Single);
        chat->sendTextMessage(QStringLiteral("你好"));
        shell->settle();
        // The latest message in the robot conversation, found with the maximum timestamp and a
        // limit of 1, must carry the robot flag in its ext.
        const QList<Message> sent = shell->client()->messagesBefore(QStringLiteral("robot_1"), std::numeric_limits<qint64>::max(), 1);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().ext.value(QStringLiteral("em_robot_message")), QVariant(true));
    }

    // A robot the service learns of once the lists are drawn (over XMPP, a contact whose device
    // turns out to be a bot) names its row in 消息 at once and opens the robot chat, though the
    // robot cache was filled before.
    void robotFoundLaterNamesItsRow()
    {
        // This robot is not registered before its message arrives.
        const QString robot = QStringLiteral("robot_2");
        RemotePeer found = shell->peer(robot, false);
        shell->signIn();
        RobotManager::sharedInstance()->addRobotsToMemory({{QStringLiteral("robot_1"), QStringLiteral("小助手")}});
        found.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("你好")));
        shell->settle();
        QVERIFY(UiProbe::tapText(shell->main()->tabBarView(), QStringLiteral("消息")));
        shell->settle();
        ChatListViewController *chatList = shell->main()->chatListVC();
        QCOMPARE(chatList->dataSource().value(0).conversationId, robot);
        // Until the robot is known, the row shows its bare id.
        QCOMPARE(chatList->cellForRow(0)->textLabel()->text(), robot);

        EmbeddedServer::shared()->setRobots({{robot, QStringLiteral("新助手")}});
        // Fetching robots after the list is drawn renames the existing row and changes the screen
        // its tap opens.
        shell->client()->fetchRobots(nullptr, {});
        shell->settle();
        QCOMPARE(chatList->cellForRow(0)->textLabel()->text(), QStringLiteral("新助手"));
        QVERIFY(UiProbe::tapRow(chatList->tableView(), 0));
        shell->settle();
        auto *chat = qobject_cast<RobotChatViewController *>(shell->top());
        QVERIFY(chat);
        QCOMPARE(chat->title(), QStringLiteral("新助手"));
    }

    // In the default mode the app server is down at the sign-in: 消息 names a friend by his
    // number, then by his name once the server answers again, 通讯录 never opened. A start of
    // the app with the server down again names him from the first drawn row. A stranger the
    // server has no record of is asked for once, however often his row is drawn.
    void namesComeWithoutTheContactList()
    {
        // Both name sources answer 503 from the start, so the first lookups fail.
        FakeAppServer &server = shell->env().server();
        answerNames(server, {}, {}, 503);
        RemotePeer alice = shell->peer(kAlice);
        RemotePeer bob = shell->peer(kBob, false);
        shell->signIn(true);
        QVERIFY(UiProbe::tapText(shell->main()->tabBarView(), QStringLiteral("消息")));
        alice.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("来一局")));
        shell->settle();
        ChatListViewController *chatList = shell->main()->chatListVC();
        // Settles before reading; a missing or hidden cell reads as empty.
        const auto shownName = [&chatList](int row) {
            ShellHarness::settle();
            ChatListCell *cell = chatList->cellForRow(row);
            return cell && cell->isVisible() ? cell->textLabel()->text() : QString();
        };
        // With the lookups failing, the row falls back to the friend's number.
        QCOMPARE(shownName(0), kAlice);
        // Both asks have failed.
        QTRY_VERIFY_WITH_TIMEOUT(timesAskedFor(server, kAlice) >= 1, kWaitMs);
        // The names must come without the contacts screen ever having loaded its view.
        QVERIFY(!shell->main()->contactsVC() || !shell->main()->contactsVC()->isViewLoaded());

        answerNames(server, memberRecords({}), memberRecords({{kAlice, QStringLiteral("牌友阿丽")}}));
        // The server is asked again at growing intervals, at most half a minute apart.
        QTRY_VERIFY_WITH_TIMEOUT((shell->advance(30000), shownName(0) == QStringLiteral("牌友阿丽")), kWaitMs);
        // Each QTRY attempt moves the clock on 30 s, through the comma operator, until a retry
        // fetches the name.
        QVERIFY(!shell->main()->contactsVC() || !shell->main()->contactsVC()->isViewLoaded());

        // A stranger's row, drawn again and again: his name is asked for once.
        bob.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("加我")));
        // The reply set up earlier has no record for this stranger, so his row keeps showing his
        // number.
        QTRY_COMPARE_WITH_TIMEOUT(timesAskedFor(server, kBob), 1, kWaitMs);
        // Each pass repaints the list, resizes the window between 667 and 647 pixels tall, brings
        // a new message and moves the clock 30 s. None of it may ask for him again.
        for (int paint = 0; paint < 5; ++paint) {
            chatList->refreshDataSource();
            shell->window()->resize(375, 667 - 20 * (paint % 2));
            bob.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("在吗")));
            shell->advance(30000);
        }
        QCOMPARE(shownName(0), kBob);
        // A newcomer's row asks after them all.
        RemotePeer carol = shell->peer(kCarol, false);
        carol.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("你好")));
        // The newcomer is asked for once, and the stranger's count still stays at 1.
        QTRY_COMPARE_WITH_TIMEOUT(timesAskedFor(server, kCarol), 1, kWaitMs);
        QCOMPARE(timesAskedFor(server, kBob), 1);

        // The app starts again with the server down.
        answerNames(server, {}, {}, 503);
        // Drops the shared client so launch starts over from the stores while the server is down
        // again.
        MessagingClient::resetShared();
        shell->launch();
        QVERIFY(shell->main());
        QVERIFY(UiProbe::tapText(shell->main()->tabBarView(), QStringLiteral("消息")));
        chatList = shell->main()->chatListVC();
        // Three conversations, with the oldest, the first friend, in row 2.
        QTRY_VERIFY_WITH_TIMEOUT(chatList->dataSource().size() == 3 && chatList->cellForRow(2), kWaitMs);
        QCOMPARE(chatList->dataSource().value(2).conversationId, kAlice);
        // The name fetched in the previous run shows from the first drawn row, without a new
        // answer.
        QCOMPARE(shownName(2), QStringLiteral("牌友阿丽"));
    }

    void remoteNotificationShowsMessages()
    {
        shell->signIn();
        shell->navigation()->pushViewController(new ViewController, false);
        // A remote notification pops a plain screen back to the root and selects the Messages tab.
        shell->app().applicationDidReceiveRemoteNotification({});
        QCOMPARE(shell->top(), shell->main());
        QCOMPARE(shell->main()->selectedIndex(), 1);

        // A chat on top stays.
        auto *chat = new ChatViewController(kAlice, ChatType::Single);
        shell->navigation()->pushViewController(chat, false);
        shell->app().applicationDidReceiveRemoteNotification({});
        // With a chat on top, the stack is left as it is.
        QCOMPARE(shell->top(), chat);
    }

    // A desktop reports no background state: a minimised or hidden main window is the
    // background, where messages become notifications instead of a ring.
    void backgroundFollowsTheWindow()
    {
        // The window state alone decides the application state here; the test never calls
        // setState.
        RemotePeer alice = shell->peer(kAlice);
        shell->signIn();
        Window *window = shell->window();
        QVERIFY(window->isVisible());
        int entered = 0;
        int left = 0;
        QObject counter;
        connect(Application::sharedApplication(), &Application::didEnterBackground, &counter, [&entered] { ++entered; });
        connect(Application::sharedApplication(), &Application::willEnterForeground, &counter, [&left] { ++left; });
        LocalNotifications::shared()->clearDelivered();
        const int before = sounds();
        const auto message = [&alice](const QString &text) {
            alice.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(text));
            ShellHarness::settle();
        };

        // Minimizing counts as the background: the message becomes a notification and does not
        // ring.
        window->showMinimized();
        ShellHarness::settle();
        QCOMPARE(Application::sharedApplication()->applicationState(), Application::State::Background);
        message(QStringLiteral("在吗"));
        QCOMPARE(notifications().size(), 1);
        QCOMPARE(sounds(), before);

        // Moves past the window first, so the foreground message below is free to ring.
        shell->advance(3000);
        window->showNormal();
        ShellHarness::settle();
        QVERIFY(Application::sharedApplication()->applicationState() != Application::State::Background);
        message(QStringLiteral("打牌吗"));
        QCOMPARE(sounds(), before + 1);
        QCOMPARE(notifications().size(), 1);

        shell->advance(3000);
        // Hiding also counts as the background, and the next message becomes the second
        // notification.
        window->hide();
        ShellHarness::settle();
        message(QStringLiteral("人呢"));
        QCOMPARE(notifications().size(), 2);
        QCOMPARE(sounds(), before + 1);
        window->show();
        ShellHarness::settle();
        QVERIFY(Application::sharedApplication()->applicationState() != Application::State::Background);
        // Each of the two trips to the background fires each signal once.
        QCOMPARE(entered, 2);
        QCOMPARE(left, 2);
    }

    void buddyListChange_data()
    {
        QTest::addColumn<QString>("event");
        // open is the partner of the chat pushed on top. remaining is the expected set of
        // conversation ids, and toast is the expected toast, empty for none.
        QTest::addColumn<QString>("open");  // the partner of the chat on top of the stack
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QString>("toast");

        const QString robot = QStringLiteral("robot_1");
        const QString service = QStringLiteral("vlkf0001");
        const QString deleted = Localization::text("delete") + QLatin1Char(' ');
        const QStringList all{kAlice, kErin, robot, service, QStringLiteral("g-1")};
        // Adding a buddy, or a refresh that adds nobody, removes no conversation.
        QTest::newRow("a buddy added, a non-buddy's chat open") << "added" << kErin << all << QString();
        QTest::newRow("a buddy added, customer service open") << "added" << service << all << QString();
        QTest::newRow("a refresh adding nobody") << "nobody" << kErin << all << QString();
        // When a buddy removes the member, the toast names the buddy and that buddy's conversation
        // goes.
        QTest::newRow("removed by the buddy whose chat is open")
            << "removed" << kAlice << QStringList{kErin, robot, service, QStringLiteral("g-1")} << deleted + kAlice;
        QTest::newRow("removed by a buddy, another chat open")
            << "removed" << kErin << QStringList{kErin, robot, service, QStringLiteral("g-1")} << deleted + kAlice;
        QTest::newRow("the member removes a buddy")
            << "dropped" << kErin << QStringList{kErin, robot, service, QStringLiteral("g-1")} << deleted + kAlice;
        // Robot and customer-service ids reported as gone keep their conversations.
        QTest::newRow("robot and customer service reported gone") << "robots" << robot << all << QString();
    }

    // Conversations go only with a buddy who really left; the stack goes back to its root only
    // when the open chat was with that buddy.
    void buddyListChange()
    {
        QFETCH(QString, event);
        QFETCH(QString, open);
        QFETCH(QStringList, remaining);
        QFETCH(QString, toast);

        RemotePeer alice = shell->peer(kAlice);
        RemotePeer bob = shell->peer(kBob, false);
        shell->signIn();
        RobotManager::sharedInstance()->addRobotsToMemory({{QStringLiteral("robot_1"), QStringLiteral("小助手")}});
        MessagingClient *client = shell->client();
        // Five conversations: two single partners, a robot, a customer-service id and a group; a
        // plain screen and a chat go on top.
        for (const QString &partner : {kAlice, kErin, QStringLiteral("robot_1"), QStringLiteral("vlkf0001")})
            client->openConversation(partner, ChatType::Single);
        client->openConversation(QStringLiteral("g-1"), ChatType::Group);
        shell->navigation()->pushViewController(new ViewController, false);
        shell->navigation()->pushViewController(new ChatViewController(open, ChatType::Single), false);
        shell->settle();
        const QList<ViewController *> stack = shell->navigation()->viewControllers();

        if (event == QLatin1String("added")) {
            client->addBuddy(kBob, QString(), nullptr, {});
            shell->settle();
            QVERIFY(!bob.answerBuddyRequest(ShellHarness::kMember, true));
        } else if (event == QLatin1String("nobody")) {
            // Re-emits the current buddies with no removals, standing in for a refresh.
            Q_EMIT client->buddyListChanged(client->buddies(), {}, true);
        } else if (event == QLatin1String("removed")) {
            QVERIFY(!alice.removeBuddy(ShellHarness::kMember));
        } else if (event == QLatin1String("dropped")) {
            client->removeBuddy(kAlice, nullptr, {});
        } else {
            // Reports the robot and the service id as removed, with false as the last argument.
            Q_EMIT client->buddyListChanged(client->buddies(), {QStringLiteral("robot_1"), QStringLiteral("vlkf0001")}, false);
        }
        shell->settle();

        QStringList partners;
        for (const Conversation &conversation : client->conversations())
            partners.append(conversation.conversationId);
        partners.sort();
        remaining.sort();
        QCOMPARE(partners, remaining);
        // The stack goes back to the root only when the removed buddy's chat was the one open.
        if (open == kAlice && !toast.isEmpty())
            QCOMPARE(shell->navigation()->viewControllers(), QList<ViewController *>{shell->main()});
        else
            QCOMPARE(shell->navigation()->viewControllers(), stack);
        QCOMPARE(UiProbe::toastText(shell->window()), toast.isEmpty() ? QString() : toast);
        // The Messages tab lists what the service keeps.
        QStringList listed;
        // The Messages list must hold exactly the conversations the client keeps.
        for (const Conversation &conversation : shell->main()->chatListVC()->dataSource())
            listed.append(conversation.conversationId);
        listed.sort();
        QCOMPARE(listed, remaining);
    }

    void cardFriendsScreenRefreshed()
    {
        RemotePeer alice = shell->peer(kAlice);
        RemotePeer bob = shell->peer(kBob);
        RemotePeer carol = shell->peer(kCarol, false);
        shell->signIn();
        // Opens the card-friends screen so the events below update a screen that already exists.
        shell->main()->toCardFriendsPage();
        shell->settle();
        Main_CardFriendsController *friends = shell->main()->contactsVC();
        QVERIFY(friends->rowOfUsername(kAlice) >= 0);
        QVERIFY(!friends->unapplyCountLabel()->isVisible());

        carol.requestBuddy(ShellHarness::kMember, QStringLiteral("我是牌友"));
        shell->settle();
        QVERIFY(friends->unapplyCountLabel()->isVisible());
        QCOMPARE(friends->unapplyCountLabel()->text(), QStringLiteral("1"));
        // A group invitation is no request of the list: the badge stays.
        QVERIFY(bob.createGroup({QStringLiteral("周末牌局"), {}, {ShellHarness::kMember}, {}, GroupStyle::PrivateMemberCanInvite, 200}).ok());
        shell->settle();
        // A group invitation leaves the badge alone because it is not a request of that list.
        QCOMPARE(friends->unapplyCountLabel()->text(), QStringLiteral("1"));
        QVERIFY(!alice.removeBuddy(ShellHarness::kMember));
        shell->settle();
        // A buddy who removes the member drops off the list at once, and other buddies stay.
        QCOMPARE(friends->rowOfUsername(kAlice), -1);
        QVERIFY(friends->rowOfUsername(kBob) >= 0);
    }

    void listenerEndsWithTheTabBar()
    {
        shell->peer(kAlice);
        shell->signIn();
        QPointer<MainController> first = shell->main();
        // Signing out and back in builds a new root while the old one is still alive.
        shell->postLoginStateChange(false);
        shell->postLoginStateChange(true);
        QVERIFY(shell->main() != first.data());
        // The released tab bar may still exist (its deletion is deferred); it must be deaf.
        QVERIFY(first);

        const int before = sounds();
        EmbeddedServer::shared()->peer(kAlice).send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("在吗")));
        shell->settle();
        // Exactly one ring: a second one would mean the released tab bar was still listening.
        QCOMPARE(sounds(), before + 1);
        // Only one observer of this notification remains, that of the new root.
        QCOMPARE(NotificationCenter::defaultCenter()->observerCount(QStringLiteral("callOutWithChatter")), 1);
    }
};

QTEST_MAIN(TestMessagingHub)
#include "tst_messaginghub.moc"
