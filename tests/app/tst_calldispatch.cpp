/*
 * Drives the signed-in app shell through its call dispatch and checks where incoming and outgoing
 * calls end up. Each test gets a fresh ShellHarness in init, with a fake camera factory and the
 * partner set up as a peer of the embedded server, and cleanup tears it down. A call starts in one
 * of two ways: the partner's RemotePeer calls the member, or the test posts the callOutWithChatter
 * notification. shell->settle() then lets the event loop deliver everything before any check runs.
 * Results are read from three places: the navigation controller's presented view controller, the
 * main controller's listensToCalls flag, and the call envelopes in the partner's inbox.
 */
#include "app/AppDelegate.h"
#include "app/MainController.h"
#include "chat/CallViewController.h"
#include "chat/ChatViewController.h"
#include "chat/MessageModelManager.h"
#include "platform/camera/CameraDevices.h"
#include "platform/camera/FakeCameraSource.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/MediaPermissions.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/app/ShellHarness.h"
#include "tests/support/TestMembers.h"
#include "tests/support/UiProbe.h"

#include <QGuiApplication>
#include <QWidget>
#include <QJsonObject>
#include <limits>
#include <QTest>

namespace {
using TestMembers::kAlice;
using Permission = MediaPermissions::Permission;

// The call envelopes the partner received: status and reason of each.
QList<QPair<CallStatus, CallReason>> callsSeenBy(const RemotePeer &peer)
{
    // The session object of each envelope is parsed with CallSession::fromJson to get its status,
    // and the integer reason field is cast to CallReason. Comparing the result with a one-element
    // list therefore checks both the count and the content.
    QList<QPair<CallStatus, CallReason>> seen;
    for (const QJsonObject &envelope : peer.envelopes(QStringLiteral("call"))) {
        seen.append({CallSession::fromJson(envelope.value(QStringLiteral("session")).toObject()).status,
                     CallReason(envelope.value(QStringLiteral("reason")).toInt())});
    }
    return seen;
}
} // namespace

// Calls reach the call screen only past the microphone and camera checks, and the tab bar
// stops hearing call events while a call screen is up.
class TestCallDispatch : public QObject {
    Q_OBJECT

    std::unique_ptr<ShellHarness> shell;
    // Kept as a member so the window that takes the focus outlives putWindow. cleanup resets it
    // before the shell.
    std::unique_ptr<QWidget> m_other; // another program's window

    // Null when the navigation controller presents nothing, or presents something other than a
    // CallViewController. The tests use this to check that no call screen came up.
    CallViewController *callScreen() const
    {
        return qobject_cast<CallViewController *>(shell->navigation()->presentedViewController());
    }

    // Puts the main window as the member left it.
    void putWindow(const QString &how)
    {
        // Every mode first makes the main window active and waits for that, so each mode starts
        // from the same focused window.
        Window *window = shell->window();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        // "focused" matches none of these branches and leaves the window active.
        if (how == QLatin1String("minimised")) {
            window->showMinimized();
        } else if (how == QLatin1String("hidden")) {
            window->hide();
        } else if (how == QLatin1String("unfocused")) {
            // What the window system reports when another program's window takes the focus.
            m_other = std::make_unique<QWidget>();
            m_other->show();
            m_other->activateWindow();
            QTRY_VERIFY(!window->isActiveWindow());
            // The signal is emitted directly, so Application sees Qt::ApplicationInactive without
            // depending on the window system to send it.
            Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        }
        shell->settle();
        // Minimised and hidden must both read as Background, so only "unfocused" separates
        // Inactive from Active. Any other string is also checked against Background.
        QCOMPARE(Application::sharedApplication()->applicationState(),
                 how == QLatin1String("focused")     ? Application::State::Active
                 : how == QLatin1String("unfocused") ? Application::State::Inactive
                                                     : Application::State::Background);
    }

    // After posting, settle lets the dispatch, its permission checks and any presentation finish
    // before the caller looks at the result.
    void callOut(const QVariant &object)
    {
        NotificationCenter::defaultCenter()->postNotification(QStringLiteral("callOutWithChatter"), object);
        shell->settle();
    }

private Q_SLOTS:
    void init()
    {
        shell = std::make_unique<ShellHarness>();
        // Video calls open the camera: a test's camera, as CI has none.
        CameraDevices::shared()->setFactory([](QObject *parent) { return new FakeCameraSource(parent); });
        // Sets up the partner's peer before sign-in. Later tests reach the same peer again through
        // EmbeddedServer::shared()->peer.
        shell->peer(kAlice);
        shell->signIn();
    }

    void cleanup()
    {
        // Dropped before the shell, in the reverse order of creation.
        m_other.reset();
        shell.reset();
    }

    void gating_data()
    {
        // Each row sets the permissions, the picker flag and the window mode, starts one call, and
        // names the expected outcome. The outcome is whether a call screen shows and which alert
        // title key appears, with an empty key meaning no alert.
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<QVariant>("object"); // outgoing: the notification's object; incoming: the call type
        QTest::addColumn<Permission>("microphone");
        QTest::addColumn<Permission>("camera");
        QTest::addColumn<bool>("pickerOpen");
        QTest::addColumn<QString>("window"); // "focused", "unfocused" (another app has the focus), "minimised", "hidden"
        // Whether a call screen is expected. gating also expects listensToCalls to be the opposite
        // of this value.
        QTest::addColumn<bool>("screen");
        QTest::addColumn<QString>("alert");

        // An outgoing object is a map with the partner as chatter and an integer type. The rows
        // label 0 as voice and 1 as video, and use 2 for a type that must not open a screen.
        const auto out = [](int type) {
            return QVariant(QVariantMap{{QStringLiteral("chatter"), kAlice}, {QStringLiteral("type"), type}});
        };
        const Permission ok = Permission::Granted;
        const Permission no = Permission::Denied;
        const Permission unasked = Permission::Undetermined;
        // These are Localization keys, not texts. gating translates them with Localization::text
        // before it compares alert titles.
        const QString microphone = QStringLiteral("setting.microphoneNoAuthority");
        const QString camera = QStringLiteral("setting.cameraNoAuthority");
        const QString active = QStringLiteral("focused");
        const QString background = QStringLiteral("minimised");

        QTest::newRow("out voice") << false << out(0) << ok << ok << false << active << true << QString();
        // Permissions that were never asked about still let the call through: this row expects a
        // screen and no alert.
        QTest::newRow("out voice, nothing asked yet") << false << out(0) << unasked << unasked << false << active << true << QString();
        QTest::newRow("out video") << false << out(1) << ok << ok << false << active << true << QString();
        QTest::newRow("out, microphone refused") << false << out(0) << no << ok << false << active << false << microphone;
        QTest::newRow("out video, camera refused") << false << out(1) << ok << no << false << active << false << camera;
        // A refused camera blocks only video. A voice call with the camera denied still expects a
        // screen.
        QTest::newRow("out voice, camera refused") << false << out(0) << ok << no << false << active << true << QString();
        // Type 2 and a bare string object are both expected to be dropped silently. There is no
        // screen, no alert and, as checked later, no call envelope at the partner.
        QTest::newRow("out, type 2") << false << out(2) << ok << ok << false << active << false << QString();
        QTest::newRow("out, not a dictionary") << false << QVariant(kAlice) << ok << ok << false << active << false << QString();
        QTest::newRow("in voice") << true << QVariant(0) << ok << ok << false << active << true << QString();
        QTest::newRow("in voice, microphone refused") << true << QVariant(0) << no << ok << false << active << false << microphone;
        QTest::newRow("in video, camera refused") << true << QVariant(1) << ok << no << false << active << false << camera;
        // Incoming video is expected to be refused from a minimised or hidden window but shown
        // from a window that is merely unfocused. Incoming voice still shows from a minimised
        // window.
        QTest::newRow("in video, background") << true << QVariant(1) << ok << ok << false << background << false << QString();
        QTest::newRow("in video, hidden") << true << QVariant(1) << ok << ok << false << "hidden" << false << QString();
        QTest::newRow("in video, unfocused") << true << QVariant(1) << ok << ok << false << "unfocused" << true << QString();
        QTest::newRow("in voice, background") << true << QVariant(0) << ok << ok << false << background << true << QString();
        QTest::newRow("out video, unfocused") << false << out(1) << ok << ok << false << "unfocused" << true << QString();
        // With the isShowPicker default set, an incoming call is expected to be refused even
        // though everything else allows it.
        QTest::newRow("in voice, a picker open") << true << QVariant(0) << ok << ok << true << active << false << QString();
    }

    void gating()
    {
        QFETCH(bool, incoming);
        QFETCH(QVariant, object);
        QFETCH(Permission, microphone);
        QFETCH(Permission, camera);
        QFETCH(bool, pickerOpen);
        QFETCH(QString, window);
        QFETCH(bool, screen);
        QFETCH(QString, alert);

        // Every precondition is set before the call starts, so it is in place when the call
        // arrives.
        MediaPermissions::shared()->setMicrophone(microphone);
        MediaPermissions::shared()->setCamera(camera);
        // setBool takes the value first and the key second.
        UserDefaults::standardUserDefaults()->setBool(pickerOpen, QStringLiteral("isShowPicker"));
        putWindow(window);
        RemotePeer alice = EmbeddedServer::shared()->peer(kAlice);
        // Cleared after sign-in and window setup, so the envelopes read later are only those this
        // call caused.
        alice.clearInbox();

        // An incoming call is placed by the partner through the server, and the server must accept
        // it. An outgoing call goes through the notification.
        if (incoming) {
            QVERIFY(alice.call(ShellHarness::kMember, CallType(object.toInt())).ok());
            shell->settle();
        } else {
            callOut(object);
        }

        QCOMPARE(callScreen() != nullptr, screen);
        // The tab bar's call listening must be off exactly while a call screen is up, and on when
        // no screen came up.
        QCOMPARE(shell->main()->listensToCalls(), !screen);
        // A call screen is never left in a minimised, hidden or covered window.
        if (screen) {
            QVERIFY(shell->window()->isVisible());
            QVERIFY(!shell->window()->isMinimized());
            // Activation may arrive after settle returns, so it is polled.
            QTRY_VERIFY(shell->window()->isActiveWindow());
        } else {
            // Without a screen the window stays as putWindow left it, so it is minimised only in
            // the "minimised" rows.
            QCOMPARE(shell->window()->isMinimized(), window == QLatin1String("minimised"));
        }
        AlertView *shown = UiProbe::alert(shell->window());
        // When no alert is expected, both sides are empty strings. Otherwise the key is translated
        // before the comparison.
        QCOMPARE(shown ? shown->title() : QString(), alert.isEmpty() ? QString() : Localization::text(alert));
        // Any alert that is shown offers exactly one button, the translated "ok".
        if (shown)
            QCOMPARE(shown->buttonTitles(), QStringList{Localization::text("ok")});

        // The partner's inbox tells four outcomes apart: a refused incoming call, a shown incoming
        // call, a placed call, and an outgoing request that never became a call.
        const QList<QPair<CallStatus, CallReason>> seen = callsSeenBy(alice);
        if (incoming && !screen) {
            // Refused: the service ends it with a hang-up.
            QCOMPARE(seen, (QList<QPair<CallStatus, CallReason>>{{CallStatus::Disconnected, CallReason::Hangup}}));
        } else if (incoming) {
            // An incoming call shown on screen sends nothing back to the partner until the member
            // acts.
            QVERIFY(seen.isEmpty());
            QVERIFY(callScreen()->isIncoming());
            QCOMPARE(callScreen()->session().peer, kAlice);
        } else if (screen) {
            // A placed call reaches the partner as exactly one envelope, with status Incoming and
            // reason Failed.
            QCOMPARE(seen, (QList<QPair<CallStatus, CallReason>>{{CallStatus::Incoming, CallReason::Failed}}));
            QVERIFY(!callScreen()->isIncoming());
            // The screen's session type is the integer from the notification's map, cast to
            // CallType.
            QCOMPARE(callScreen()->session().type, CallType(object.toMap().value(QStringLiteral("type")).toInt()));
            QCOMPARE(callScreen()->nameLabel()->text(), kAlice);
        } else {
            // An outgoing request that was stopped at the gate never reaches the server.
            QVERIFY(seen.isEmpty());
        }
    }

    void placedCallRingsFiftySeconds()
    {
        RemotePeer alice = EmbeddedServer::shared()->peer(kAlice);
        alice.clearInbox();
        callOut(QVariantMap{{QStringLiteral("chatter"), kAlice}, {QStringLiteral("type"), 0}});
        QVERIFY(callScreen());
        // advance moves the shell's clock. At 49 s the only envelope is still the first one, so
        // the no-answer end has not fired yet.
        shell->advance(49 * 1000);
        QCOMPARE(callsSeenBy(alice).size(), 1);
        // One more second, 50 s in all, brings a Disconnected/NoAnswer envelope as the newest one.
        shell->advance(1000);
        QCOMPARE(callsSeenBy(alice).last(), (QPair<CallStatus, CallReason>{CallStatus::Disconnected, CallReason::NoAnswer}));
    }

    void serviceRefusesToPlaceACall()
    {
        // The next startCall on the server fails with Busy and this message. The alert must show
        // the server's own text, not a translated one.
        EmbeddedServer::shared()->failNext(QStringLiteral("startCall"),
                                           MessagingError{MessagingErrorCode::Busy, QStringLiteral("线路忙")});
        callOut(QVariantMap{{QStringLiteral("chatter"), kAlice}, {QStringLiteral("type"), 0}});
        QVERIFY(!callScreen());
        AlertView *shown = UiProbe::alert(shell->window());
        QVERIFY(shown);
        QCOMPARE(shown->title(), Localization::text("error"));
        QCOMPARE(shown->message(), QStringLiteral("线路忙"));
        // A failed start leaves the tab bar listening, because no screen took over.
        QVERIFY(shell->main()->listensToCalls());
    }

    void listeningSuspendedWhileACallIsUp()
    {
        // The chat is pushed first so the test can check that it counts as covered once the call
        // screen is presented over it.
        auto *chat = new ChatViewController(kAlice, ChatType::Single);
        shell->navigation()->pushViewController(chat, false);
        RemotePeer alice = EmbeddedServer::shared()->peer(kAlice);
        QVERIFY(alice.call(ShellHarness::kMember, CallType::Voice).ok());
        shell->settle();
        // QPointer lets the later checks see whether this screen object was destroyed.
        QPointer<CallViewController> first = callScreen();
        QVERIFY(first);
        // The chat under the call screen acknowledges nothing.
        QVERIFY(chat->isInvisible());
        QVERIFY(!shell->main()->listensToCalls());

        // Another call's news goes to the call screen, not to the tab bar.
        const CallSession second{QStringLiteral("s-2"), QStringLiteral("13800000009"), CallType::Voice, CallStatus::Incoming};
        // The second session differs in both id and peer. A status signal for it while the first
        // screen is up must leave that same screen presented, not dispatch a new one.
        Q_EMIT shell->client()->callStatusChanged(second, CallReason::Failed, {});
        shell->settle();
        QCOMPARE(callScreen(), first.data());

        // The call screen closes: the tab bar listens again, once.
        first->close();
        shell->settle();
        QVERIFY(!callScreen());
        QVERIFY(shell->main()->listensToCalls());
        // A second close notification after the real one. The checks below expect exactly one new
        // screen, with nothing presented over it and nothing sent back, so the tab bar handled the
        // next call only once.
        NotificationCenter::defaultCenter()->postNotification(QStringLiteral("callControllerClose"));
        // The partner also ends the first session on the server. endCall and call results are
        // tested the way these tests do throughout: a negated endCall and an ok() call.
        QVERIFY(!alice.endCall(first->session().sessionId, CallReason::Hangup));
        shell->settle();
        alice.clearInbox();
        QVERIFY(alice.call(ShellHarness::kMember, CallType::Voice).ok());
        shell->settle();
        QVERIFY(callScreen());
        // A different object from the first, so the second call got a screen of its own.
        QVERIFY(callScreen() != first.data());
        // Nothing sits on top of the new screen and no envelope went back to the partner.
        QVERIFY(!callScreen()->presentedViewController());
        QVERIFY(callsSeenBy(alice).isEmpty());
    }

    void failedCallStartCoversNothing_data()
    {
        // Three ways a call from the chat's menu can fail to start: the microphone is refused, the
        // partner is unreachable, or the camera is refused for a video call.
        QTest::addColumn<QString>("cause");
        QTest::newRow("microphone refused") << "microphone";
        QTest::newRow("partner offline") << "offline";
        QTest::newRow("video not possible") << "camera";
    }

    // A call that never got its screen leaves the chat uncovered: what arrives meanwhile is
    // acknowledged and read, and the badge does not grow.
    void failedCallStartCoversNothing()
    {
        QFETCH(QString, cause);
        auto *chat = new ChatViewController(kAlice, ChatType::Single);
        shell->navigation()->pushViewController(chat, false);
        shell->settle();
        if (cause == QLatin1String("microphone"))
            MediaPermissions::shared()->setMicrophone(Permission::Denied);
        else if (cause == QLatin1String("camera"))
            MediaPermissions::shared()->setCamera(Permission::Denied);
        else
            EmbeddedServer::shared()->setReachable(kAlice, false);
        // The camera cause needs the video action, because a refused camera blocks only video
        // calls.
        if (cause == QLatin1String("camera"))
            chat->moreViewVideoCallAction(nullptr);
        else
            chat->moreViewAudioCallAction(nullptr);
        shell->settle();
        QVERIFY(!callScreen());
        // Each cause says why.
        QVERIFY(UiProbe::alert(shell->window()));
        QVERIFY(!chat->isInvisible());

        // Reachability is restored for every cause so the partner's message can be delivered.
        EmbeddedServer::shared()->setReachable(kAlice, true);
        RemotePeer alice = EmbeddedServer::shared()->peer(kAlice);
        alice.clearInbox();
        alice.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("在吗")));
        shell->settle();
        // One readAck shows that the chat counted itself as visible and read the message at once.
        QCOMPARE(alice.envelopes(QStringLiteral("readAck")).size(), 1);
        // The conversation's unread count stays at 0, so the message did not pile up.
        QCOMPARE(shell->client()->openConversation(kAlice, ChatType::Single).unreadCount, 0);
    }

    void callEndUncoversOnlyWhatItCovered_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::newRow("placed from chat A") << false;
        QTest::newRow("answered over chat A") << true;
    }

    // A call over chat A, with chat B hidden under A: the call covers A; its end uncovers A
    // alone, and B acknowledges nothing that arrives.
    void callEndUncoversOnlyWhatItCovered()
    {
        QFETCH(bool, incoming);
        // A second partner whose chat is pushed underneath the first partner's chat, so it is
        // hidden from the start.
        const QString kBob = QStringLiteral("13800000002");
        RemotePeer bob = shell->peer(kBob);
        auto *chatB = new ChatViewController(kBob, ChatType::Single);
        shell->navigation()->pushViewController(chatB, false);
        auto *chatA = new ChatViewController(kAlice, ChatType::Single);
        shell->navigation()->pushViewController(chatA, false);
        shell->settle();
        QVERIFY(chatB->isInvisible());
        RemotePeer alice = EmbeddedServer::shared()->peer(kAlice);
        // Both branches must present a screen over chat A: either an incoming call from the
        // partner, or chat A's own audio action.
        if (incoming)
            QVERIFY(alice.call(ShellHarness::kMember, CallType::Voice).ok());
        else
            chatA->moreViewAudioCallAction(nullptr);
        shell->settle();
        QPointer<CallViewController> call = callScreen();
        QVERIFY(call);
        QVERIFY(chatA->isInvisible());

        call->close();
        shell->settle();
        QVERIFY(!callScreen());
        // Closing the call uncovers chat A only. Chat B was hidden before the call and must stay
        // hidden.
        QVERIFY(!chatA->isInvisible());
        QVERIFY(chatB->isInvisible());
        bob.clearInbox();
        alice.clearInbox();
        bob.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("B 在吗")));
        alice.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("A 在吗")));
        shell->settle();
        // Chat B sends no read acknowledgement and its unread count becomes 1, while chat A
        // acknowledges its message once.
        QVERIFY(bob.envelopes(QStringLiteral("readAck")).isEmpty());
        QCOMPARE(shell->client()->openConversation(kBob, ChatType::Single).unreadCount, 1);
        QCOMPARE(alice.envelopes(QStringLiteral("readAck")).size(), 1);
    }

    void callRecordStoredOnce_data()
    {
        QTest::addColumn<int>("chatsOpen");
        QTest::newRow("no chat open") << 0;
        QTest::newRow("two chats open") << 2;
    }

    // The call screen's record of a call is stored once, however many chats are open.
    void callRecordStoredOnce()
    {
        // Either 0 or 2 chats. The second chat belongs to a different partner, to show that open
        // chats do not each store the record again.
        QFETCH(int, chatsOpen);
        if (chatsOpen > 0) {
            shell->navigation()->pushViewController(new ChatViewController(kAlice, ChatType::Single), false);
            shell->navigation()->pushViewController(new ChatViewController(QStringLiteral("13800000009"), ChatType::Single), false);
            shell->settle();
        }
        // The record is built by hand and posted the way a call screen posts one, with its
        // conversationId set to the partner.
        Message record = Message::make(kAlice, ChatType::Single, MessageBody::forText(QStringLiteral("通话时长 00:31")));
        record.conversationId = kAlice;
        NotificationCenter::defaultCenter()->postNotification(QStringLiteral("insertCallMessage"), QVariant::fromValue(record));
        shell->settle();
        // Asks for up to 10 messages older than the largest qint64 timestamp, so every stored
        // message of the conversation is included. Exactly one is expected.
        const QList<Message> stored = shell->client()->messagesBefore(kAlice, std::numeric_limits<qint64>::max(), 10);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().bodies.first().text, QStringLiteral("通话时长 00:31"));
    }

    // A call placed from the partner's chat ends with its record in that chat as the member's
    // own message, and so it stays in the store the chat reads again.
    void callRecordIsTheMembersOwn()
    {
        auto *chat = new ChatViewController(kAlice, ChatType::Single);
        shell->navigation()->pushViewController(chat, false);
        shell->settle();
        // Placed while the partner's chat is on top, so that chat ends up under the call screen.
        NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("callOutWithChatter"),
            QVariantMap{{QStringLiteral("chatter"), kAlice}, {QStringLiteral("type"), 0}});
        shell->settle();
        auto *call = callScreen();
        QVERIFY(call);
        RemotePeer alice = EmbeddedServer::shared()->peer(kAlice);
        const QList<QJsonObject> calls = alice.envelopes(QStringLiteral("call"));
        QVERIFY(!calls.isEmpty());
        // The session id is taken from the newest call envelope the partner received, because the
        // server knows the call by that id.
        const QString session = CallSession::fromJson(calls.last().value(QStringLiteral("session")).toObject()).sessionId;
        // A rejection from the partner's side ends the call and closes the screen.
        QVERIFY(!alice.endCall(session, CallReason::Rejected));
        shell->settle();
        QVERIFY(!callScreen());

        // The chat formats its rows on a worker of its own.
        QTRY_VERIFY(chat->isMessageQueueIdle() && !chat->dataSource().isEmpty());
        // The chat's own message list holds one message: the call record.
        QCOMPARE(chat->messages().size(), 1);
        const MessageModelPtr shown = chat->dataSource().last().value<MessageModelPtr>();
        QVERIFY(shown);
        // The row shows the translated "rejected" text and is marked as sent by the member, not by
        // the partner.
        QCOMPARE(shown->content, Localization::text("call.rejected"));
        QVERIFY(shown->isSender);
        QCOMPARE(shown->username, ShellHarness::kMember);
        // The stored copy is outgoing and from the member. A model rebuilt from the stored message
        // also marks it as sent.
        const QList<Message> stored = shell->client()->messagesBefore(kAlice, std::numeric_limits<qint64>::max(), 10);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().from, ShellHarness::kMember);
        QVERIFY(stored.first().isOutgoing);
        QCOMPARE(MessageModelManager::modelWithMessage(stored.first())->isSender, true);
    }

    void pickerFlagClearedAtLaunch()
    {
        // The app ended while the chat screen's picker was open.
        UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("isShowPicker"));
        // Flushed to storage before launch, so the flag is there as if left over from an earlier
        // run.
        UserDefaults::standardUserDefaults()->synchronize();
        shell->launch();
        // Switching to signed-in is where the flag must be gone. The key is checked with contains,
        // not by its value.
        shell->postLoginStateChange(true);
        QVERIFY(!UserDefaults::standardUserDefaults()->contains(QStringLiteral("isShowPicker")));
        // With the flag gone an incoming call gets its screen, unlike the picker row in gating.
        QVERIFY(EmbeddedServer::shared()->peer(kAlice).call(ShellHarness::kMember, CallType::Voice).ok());
        shell->settle();
        QVERIFY(callScreen());
    }
};

// Generates main(), which creates the application object and runs every private slot, with init
// and cleanup around each test function.
QTEST_MAIN(TestCallDispatch)
#include "tst_calldispatch.moc"
