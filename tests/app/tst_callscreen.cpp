/*
 * Exercises the call screen end to end. Calls come in from the partner's RemotePeer or go out
 * through the callOutWithChatter notification, the main tab bar dispatches them, and the tests
 * drive the presented CallViewController through its buttons, labels, timers and the client's
 * callStatusChanged signal. init builds a fresh shell with two peers and subscribes a recorder
 * object to insertCallMessage and callControllerClose, so each test can count the records posted
 * and the times the screen closed. cleanup unsubscribes the recorder before the shell goes. Time
 * moves only through shell->advance and queued events only through shell->settle, which keeps
 * timeouts and durations exact.
 */
#include "app/LoginController.h"
#include "app/MainController.h"
#include "chat/CallViewController.h"
#include "core/UserProfileManager.h"
#include "platform/camera/CallVideoCapture.h"
#include "platform/camera/CameraDevices.h"
#include "platform/camera/FakeCameraSource.h"
#include "platform/camera/VideoSinkView.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/CellularCallObserver.h"
#include "platform/media/AudioSession.h"
#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/profiles/ProfileObject.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "tests/app/ShellHarness.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestMembers.h"
#include "tests/support/UiProbe.h"

#include <QBuffer>
#include <QFontInfo>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

namespace {
using TestMembers::kAlice;
using TestMembers::kBob;

// Builds one NV12 frame, 352×288 by default. Plane 0 (luma) is filled with 90 and plane 1
// (interleaved chroma) with 128, the neutral midpoint, so the picture is a flat grey.
QVideoFrame greyFrame(int width = 352, int height = 288)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_NV12));
    // Mapped for writing so that bits() and mappedBytes() cover each plane. Unmapping before the
    // return hands back the filled frame.
    frame.map(QVideoFrame::WriteOnly);
    std::memset(frame.bits(0), 90, size_t(frame.mappedBytes(0)));
    std::memset(frame.bits(1), 128, size_t(frame.mappedBytes(1)));
    frame.unmap();
    return frame;
}

// Installs a camera factory on the shared CameraDevices. Every camera it makes reports the given
// availability, which lets a test simulate a machine without a camera.
void useFakeCamera(bool available)
{
    CameraDevices::shared()->setFactory([available](QObject *parent) {
        auto *camera = new FakeCameraSource(parent);
        camera->setAvailable(available);
        return camera;
    });
}
} // namespace

// The call screen driven through the main tab bar's call dispatch, with the partner acting
// through a remote peer of the embedded messaging server.
class TestCallScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ShellHarness> shell;
    // Held by pointer so it can be reset together with the shell in cleanup.
    std::unique_ptr<RemotePeer> alice;
    // A plain QObject that serves only as the observer identity for both subscriptions, so cleanup
    // can remove them in one call.
    QObject recorder;
    // The text of each insertCallMessage record, in posting order. Tests compare it with a
    // one-entry list to show a record was stored exactly once.
    QStringList posted;
    int closes = 0;
    // The session id from the partner's own call. It is set only for incoming calls, and
    // aliceSession prefers it over the inbox.
    QString placedByAlice;

    CallViewController *callScreen() const
    {
        return qobject_cast<CallViewController *>(shell->navigation()->presentedViewController());
    }

    CallViewController *incoming(CallType type = CallType::Voice)
    {
        // The id returned by the partner's call is kept so that aliceSession can give it without
        // reading the inbox.
        placedByAlice = alice->call(ShellHarness::kMember, type).value.sessionId;
        shell->settle();
        return callScreen();
    }

    CallViewController *outgoing(CallType type = CallType::Voice)
    {
        // Posts the same notification the chat's menu uses, with the type cast to int inside the
        // map.
        NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("callOutWithChatter"),
            QVariantMap{{QStringLiteral("chatter"), kAlice}, {QStringLiteral("type"), int(type)}});
        shell->settle();
        return callScreen();
    }

    // The session id the partner's side knows the newest call by.
    QString aliceSession() const
    {
        // For an incoming call the id comes from the call the partner placed. Otherwise the newest
        // call envelope the partner received names the outgoing session. An empty inbox gives an
        // empty string.
        if (!placedByAlice.isEmpty())
            return placedByAlice;
        const QList<QJsonObject> calls = alice->envelopes(QStringLiteral("call"));
        return calls.isEmpty() ? QString()
                               : CallSession::fromJson(calls.last().value(QStringLiteral("session")).toObject()).sessionId;
    }

    // Checks isHidden rather than isVisible, so a button counts as shown when it has not been
    // hidden explicitly, even if its window is not on screen.
    static bool shows(QWidget *widget) { return widget && !widget->isHidden(); }

private Q_SLOTS:
    // Installs the translations once for the whole run, because the data functions also call
    // Localization::text.
    void initTestCase() { Localization::install(); }

    void init()
    {
        // Cleared first so an outgoing test never picks up the previous test's incoming id.
        placedByAlice.clear();
        shell = std::make_unique<ShellHarness>();
        alice = std::make_unique<RemotePeer>(shell->peer(kAlice));
        shell->peer(kBob);
        shell->signIn();
        posted.clear();
        closes = 0;
        // Each posted record must be addressed to the partner, already read and Delivered. A
        // failed check inside the lambda is recorded against the running test and returns before
        // the text is appended.
        NotificationCenter::defaultCenter()->addObserver(&recorder, QStringLiteral("insertCallMessage"),
                                                         [this](const Notification &n) {
                                                             const Message record = n.object.value<Message>();
                                                             QCOMPARE(record.to, kAlice);
                                                             QVERIFY(record.isRead);
                                                             QCOMPARE(record.deliveryState, DeliveryState::Delivered);
                                                             posted.append(record.bodies.value(0).text);
                                                         });
        NotificationCenter::defaultCenter()->addObserver(&recorder, QStringLiteral("callControllerClose"),
                                                         [this](const Notification &) { ++closes; });
    }

    void cleanup()
    {
        NotificationCenter::defaultCenter()->removeObserver(&recorder);
        alice.reset();
        shell.reset();
    }

    void states_data()
    {
        // The rows cover both directions and, for outgoing calls, how the connection type picks
        // the talking text: direct as the server answers, relayed, or None for the plain text.
        QTest::addColumn<bool>("isIncoming");
        QTest::addColumn<int>("connectType"); // -1: as the server answers
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<QString>("talking");

        QTest::newRow("incoming") << true << -1 << Localization::text("call.waiting") << Localization::text("call.speak.direct");
        QTest::newRow("outgoing") << false << -1 << Localization::text("call.connecting") << Localization::text("call.speak.direct");
        QTest::newRow("relayed") << false << int(CallConnectType::Relayed) << Localization::text("call.connecting") << Localization::text("call.speak.relay");
        QTest::newRow("other") << false << int(CallConnectType::None) << Localization::text("call.connecting") << Localization::text("call.speak");
    }

    void states()
    {
        QFETCH(bool, isIncoming);
        QFETCH(int, connectType);
        QFETCH(QString, waiting);
        QFETCH(QString, talking);

        CallViewController *screen = isIncoming ? incoming() : outgoing();
        QVERIFY(screen);
        QCOMPARE(screen->statusLabel()->text(), waiting);
        QCOMPARE(screen->nameLabel()->text(), kAlice);
        QCOMPARE(shows(screen->answerButton()), isIncoming);
        QCOMPARE(shows(screen->rejectButton()), isIncoming);
        QCOMPARE(shows(screen->hangupButton()), !isIncoming);
        QVERIFY(!shows(screen->silenceButton()));
        // Only a waiting incoming call rings.
        QCOMPARE(screen->isRinging(), isIncoming);
        // The member reads the name, the status and the buttons against the picture behind them.
        QVERIFY(screen->nameLabel()->isVisible() && screen->statusLabel()->isVisible());
        // The screen comparison is named after the row tag, so each row has its own reference
        // image for the waiting state.
        VELMORA_VERIFY_SCREEN(screen->view(), QStringLiteral("callscreen-%1-waiting").arg(QString::fromLatin1(QTest::currentDataTag())));

        // A non-negative connectType skips the peer and emits Accepted with that type directly.
        // Otherwise the incoming row taps answer and the outgoing row has the partner answer,
        // which leaves the type to the server.
        if (connectType >= 0) {
            CallSession accepted = screen->session();
            accepted.status = CallStatus::Accepted;
            accepted.connectType = CallConnectType(connectType);
            Q_EMIT shell->client()->callStatusChanged(accepted, CallReason::Failed, {});
        } else if (isIncoming) {
            QVERIFY(UiProbe::tapButtonIn(screen->actionView(), Localization::text("call.answer")));
            // Tapping answer must show a toast and switch the audio session to PlayAndRecord
            // before the server confirms.
            QCOMPARE(UiProbe::toastText(shell->window()), Localization::text("call.init"));
            QCOMPARE(AudioSession::shared()->category(), AudioSession::PlayAndRecord);
        } else {
            QVERIFY(!alice->answerCall(aliceSession()));
        }
        shell->settle();
        // The accepted status reaches the screen only after settle, and it switches the label to
        // the talking text.
        QCOMPARE(screen->statusLabel()->text(), talking);
        // The box 接听 put up goes as 通话中 shows.
        QVERIFY(!UiProbe::toastTexts(shell->window()).contains(Localization::text("call.init")));
        QVERIFY(!screen->isRinging());
        QVERIFY(!shows(screen->answerButton()));
        QVERIFY(!shows(screen->rejectButton()));
        QVERIFY(shows(screen->hangupButton()));
        QVERIFY(shows(screen->silenceButton()));
        QVERIFY(shows(screen->speakerOutButton()));
        // Acceptance alone posts no record.
        QVERIFY(posted.isEmpty());
        // One simulated second shows 00:01 in the time label.
        shell->advance(1000);
        QCOMPARE(screen->timeLabel()->text(), QStringLiteral("00:01"));
        VELMORA_VERIFY_SCREEN(screen->view(), QStringLiteral("callscreen-%1-talking").arg(QString::fromLatin1(QTest::currentDataTag())));
    }

    // 拒接, 接听 and 挂断 read in the size of the app's other action buttons (the login screen's
    // 登录, of the same maker), white on the call's red.
    void buttonsReadAsActionButtons()
    {
        // A LoginController is built only so the polished font of its login button can serve as
        // the reference.
        LoginController login;
        login.view()->ensurePolished();
        login.loginButton()->ensurePolished();
        const QFontInfo actionFont(login.loginButton()->font());
        const auto readsAsAnActionButton = [&actionFont](QPushButton *button) {
            QVERIFY(button->isVisible());
            const QFontInfo font(button->font());
            QCOMPARE(font.pixelSize(), actionFont.pixelSize());
            QCOMPARE(font.family(), actionFont.family());
            QCOMPARE(font.bold(), actionFont.bold());
            QCOMPARE(button->grab().toImage().pixelColor(2, 2), QColor(191, 48, 49));
        };
        CallViewController *screen = incoming();
        QVERIFY(screen);
        readsAsAnActionButton(screen->rejectButton());
        readsAsAnActionButton(screen->answerButton());
        QVERIFY(UiProbe::tapButtonIn(screen->actionView(), Localization::text("call.answer")));
        shell->settle();
        // The hang-up button shows only after answering, so it is checked after the answer.
        readsAsAnActionButton(screen->hangupButton());
    }

    // A report about another session changes nothing.
    void otherSessionIgnored()
    {
        CallViewController *screen = incoming();
        // The same status that ends a call, but with a different session id and peer. The screen
        // must keep ringing and post nothing.
        const CallSession other{QStringLiteral("s-other"), kBob, CallType::Voice, CallStatus::Disconnected};
        Q_EMIT shell->client()->callStatusChanged(other, CallReason::Hangup, {});
        shell->settle();
        QCOMPARE(callScreen(), screen);
        QCOMPARE(screen->statusLabel()->text(), Localization::text("call.waiting"));
        QVERIFY(screen->isRinging());
        QVERIFY(posted.isEmpty());
    }

    void records_data()
    {
        // script names the direction (in: or out:) and what ends the call. record is the expected
        // text of the single record posted.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("record");

        QTest::newRow("partner cancels before answering") << "in:alice-hangup" << Localization::text("call.cancel");
        QTest::newRow("member rejects") << "in:reject" << Localization::text("call.rejected");
        QTest::newRow("partner rejects") << "out:alice-reject" << Localization::text("call.rejected");
        QTest::newRow("partner in another call") << "out:busy" << Localization::text("call.in");
        QTest::newRow("member hangs up while connecting") << "out:hangup" << Localization::text("call.cancel");
        // Fifty seconds without an answer end an outgoing call.
        QTest::newRow("nobody answers") << "out:timeout" << Localization::text("call.over");
        QTest::newRow("talked 75 s, partner hangs up") << "out:talk75-alice" << Localization::text("call.over");
        QTest::newRow("talked 75 s, member hangs up") << "out:talk75-member" << Localization::text("call.over");
        // The member answers and the partner hangs up with no clock advance in between. timeLength
        // is still 0, yet the record says over, not cancelled.
        QTest::newRow("ended within the first second") << "in:answer-alice-hangup" << Localization::text("call.over");
    }

    void records()
    {
        QFETCH(QString, script);
        QFETCH(QString, record);
        if (script == QLatin1String("out:busy")) {
            // The partner is in another call: the screen closes as soon as it shows.
            RemotePeer bob = shell->peer(kBob);
            // The second member calls the partner first, so the member's own call meets a busy
            // partner.
            QVERIFY(bob.call(kAlice, CallType::Voice).ok());
            // outgoing returns null because the screen is already gone after settle.
            QVERIFY(!outgoing());
            QCOMPARE(posted, QStringList{record});
            QCOMPARE(closes, 1);
            QVERIFY(shell->main()->listensToCalls());
            return;
        }
        CallViewController *screen = script.startsWith(QLatin1String("in:")) ? incoming() : outgoing();
        QVERIFY(screen);
        // The handle is kept until the test returns, so the screen can still be queried after it
        // closes.
        const std::shared_ptr<void> keep = screen->hold();
        // Read before anything ends the call.
        const QString id = aliceSession();

        if (script == QLatin1String("in:alice-hangup")) {
            QVERIFY(!alice->endCall(id, CallReason::Hangup));
        } else if (script == QLatin1String("in:reject")) {
            QVERIFY(UiProbe::tapButtonIn(screen->actionView(), Localization::text("call.reject")));
            // The member's own rejection shows the rejected toast.
            QCOMPARE(UiProbe::toastText(shell->window()), Localization::text("call.rejected"));
        } else if (script == QLatin1String("out:alice-reject")) {
            QVERIFY(!alice->endCall(id, CallReason::Rejected));
        } else if (script == QLatin1String("out:hangup")) {
            QVERIFY(UiProbe::tapButtonIn(screen->actionView(), Localization::text("call.hangup")));
            // Hanging up before the partner answers shows a toast of its own.
            QCOMPARE(UiProbe::toastText(shell->window()), Localization::text("call.dealloc"));
        } else if (script == QLatin1String("out:timeout")) {
            shell->advance(50 * 1000);
        } else if (script.startsWith(QLatin1String("out:talk75"))) {
            QVERIFY(!alice->answerCall(id));
            shell->settle();
            shell->advance(75 * 1000);
            // 75 s reads as 01:15, that is one minute and fifteen seconds.
            QCOMPARE(screen->timeLabel()->text(), QStringLiteral("01:15"));
            if (script.endsWith(QLatin1String("alice")))
                QVERIFY(!alice->endCall(id, CallReason::Hangup));
            else
                QVERIFY(UiProbe::tapButtonIn(screen->actionView(), Localization::text("call.hangup")));
        } else if (script == QLatin1String("in:answer-alice-hangup")) {
            QVERIFY(UiProbe::tapButtonIn(screen->actionView(), Localization::text("call.answer")));
            shell->settle();
            // No second has passed since answering.
            QCOMPARE(screen->timeLength(), 0);
            QVERIFY(!alice->endCall(id, CallReason::Hangup));
        }
        shell->settle();

        // Every script must end the same way: one record, no call screen, one close notification,
        // no ringing, the session released and the tab bar listening again.
        QCOMPARE(posted, QStringList{record});
        QVERIFY(!callScreen());
        QCOMPARE(closes, 1);
        QVERIFY(!screen->isRinging());
        QVERIFY(!screen->holdsSession());
        QVERIFY(shell->main()->listensToCalls());
        // A late report of the same call adds nothing.
        Q_EMIT shell->client()->callStatusChanged(screen->session(), CallReason::Hangup, {});
        shell->settle();
        QCOMPARE(posted.size(), 1);
    }

    void error_data()
    {
        QTest::addColumn<bool>("thenDisconnected");
        QTest::newRow("alert tapped") << false;
        QTest::newRow("disconnection follows") << true;
    }

    // An error shows, records once and ends the call when the alert is tapped.
    void error()
    {
        QFETCH(bool, thenDisconnected);
        CallViewController *screen = outgoing();
        QVERIFY(screen);
        const std::shared_ptr<void> keep = screen->hold();
        const QString id = aliceSession();
        // A Failed status carrying a network error, emitted while the outgoing call is still
        // connecting.
        Q_EMIT shell->client()->callStatusChanged(screen->session(), CallReason::Failed,
                                                  MessagingError{MessagingErrorCode::Network, QStringLiteral("网络中断")});
        shell->settle();
        QCOMPARE(screen->statusLabel()->text(), Localization::text("call.connectFailed"));
        // The error alone posts the failed record, before any disconnection arrives.
        QCOMPARE(posted, QStringList{Localization::text("call.failed")});
        AlertView *alert = UiProbe::alert(shell->window());
        QVERIFY(alert);
        QCOMPARE(alert->tag(), CallViewController::kErrorAlertTag);
        QCOMPARE(alert->title(), Localization::text("error"));
        QCOMPARE(alert->message(), QStringLiteral("网络中断"));
        // The screen stays presented until the alert is acted on or the call is disconnected.
        QCOMPARE(callScreen(), screen);

        alice->clearInbox();
        if (thenDisconnected) {
            // Disconnection first: the screen closes by itself, then the ok button is tapped. The
            // tap's result is not checked.
            QVERIFY(!alice->endCall(id, CallReason::Hangup));
            shell->settle();
            QVERIFY(!callScreen());
            UiProbe::tapAlertButton(Localization::text("ok"), shell->window());
            shell->settle();
        } else {
            QVERIFY(UiProbe::tapAlertButton(Localization::text("ok"), shell->window()));
            shell->settle();
            QVERIFY(!callScreen());
            // Tapping ok ends the call with reason Failed, which shows up as the newest envelope
            // at the partner.
            const QJsonObject end = alice->envelopes(QStringLiteral("call")).last();
            QCOMPARE(end.value(QStringLiteral("reason")).toInt(), int(CallReason::Failed));
        }
        // Error and disconnection together leave one record.
        QCOMPARE(posted, QStringList{Localization::text("call.failed")});
        QCOMPARE(closes, 1);
    }

    // An end the service refuses closes the screen at once, without a record.
    void refusedEndClosesWithoutRecord_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("reject") << Localization::text("call.reject");
        QTest::newRow("hang up") << Localization::text("call.hangup");
    }

    void refusedEndClosesWithoutRecord()
    {
        QFETCH(QString, button);
        // A session the server never knew.
        const CallSession ghost{QStringLiteral("s-ghost"), kAlice, CallType::Voice, CallStatus::Incoming};
        // An Incoming status for a session id the server does not know is enough to present a
        // screen.
        Q_EMIT shell->client()->callStatusChanged(ghost, CallReason::Failed, {});
        shell->settle();
        CallViewController *screen = callScreen();
        QVERIFY(screen);
        // The hang-up row first moves the session to Accepted, because the hang-up button shows
        // only once a call is accepted.
        if (button == Localization::text("call.hangup")) {
            CallSession accepted = ghost;
            accepted.status = CallStatus::Accepted;
            Q_EMIT shell->client()->callStatusChanged(accepted, CallReason::Failed, {});
            shell->settle();
        }
        // The server does not know the session and refuses the end. The screen still closes, posts
        // no record and notifies exactly once.
        QVERIFY(UiProbe::tapButtonIn(screen->actionView(), button));
        shell->settle();
        QVERIFY(!callScreen());
        QVERIFY(posted.isEmpty());
        QCOMPARE(closes, 1);
    }

    void duration_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("7 s") << 7 << "00:07";
        QTest::newRow("59 s") << 59 << "00:59";
        QTest::newRow("60 s") << 60 << "01:00";
        QTest::newRow("75 s") << 75 << "01:15";
        QTest::newRow("3599 s") << 3599 << "59:59";
        // From one hour on an hours field appears, without padding, as 1:00:00.
        QTest::newRow("3600 s") << 3600 << "1:00:00";
    }

    void duration()
    {
        QFETCH(int, seconds);
        QFETCH(QString, shown);
        QCOMPARE(CallViewController::durationText(seconds), shown);
        // Only the 75 s and 3600 s rows also run a live call, to check that the ticking label
        // matches durationText.
        if (seconds != 75 && seconds != 3600)
            return;
        CallViewController *screen = incoming();
        QVERIFY(UiProbe::tapButtonIn(screen->actionView(), Localization::text("call.answer")));
        shell->settle();
        // The cast keeps the millisecond product in 64 bits.
        shell->advance(qint64(seconds) * 1000);
        QCOMPARE(screen->timeLabel()->text(), shown);
    }

    // Mute and speaker are switches: twice returns to off.
    void muteAndSpeaker()
    {
        CallViewController *screen = incoming();
        QVERIFY(UiProbe::tapButtonIn(screen->actionView(), Localization::text("call.answer")));
        shell->settle();
        UiProbe::tap(screen->silenceButton());
        QVERIFY(screen->silenceButton()->isChecked());
        UiProbe::tap(screen->speakerOutButton());
        QVERIFY(screen->speakerOutButton()->isChecked());
        // With the speaker on, the audio output override is Speaker and the audio session stays
        // active.
        QCOMPARE(AudioSession::shared()->outputOverride(), AudioSession::OutputOverride::Speaker);
        QVERIFY(AudioSession::shared()->isActive());
        UiProbe::tap(screen->silenceButton());
        UiProbe::tap(screen->speakerOutButton());
        QVERIFY(!screen->silenceButton()->isChecked());
        QVERIFY(!screen->speakerOutButton()->isChecked());
        // A second tap on each switch turns it off and returns the output override to None.
        QCOMPARE(AudioSession::shared()->outputOverride(), AudioSession::OutputOverride::None);
    }

    // A phone call ends the messaging call with a hang-up and leaves no record.
    void cellularCallEnds_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("waiting") << false;
        QTest::newRow("talking") << true;
    }

    void cellularCallEnds()
    {
        QFETCH(bool, answered);
        CallViewController *screen = incoming();
        // Held so that isRinging can be read after the screen closes.
        const std::shared_ptr<void> keep = screen->hold();
        if (answered) {
            QVERIFY(UiProbe::tapButtonIn(screen->actionView(), Localization::text("call.answer")));
            shell->settle();
        }
        alice->clearInbox();
        // A reported phone call must hang up the messaging call whether it is still waiting or
        // already talking.
        CellularCallObserver::shared()->reportIncomingCall();
        shell->settle();
        QVERIFY(!callScreen());
        QVERIFY(!screen->isRinging());
        // The newest envelope at the partner is the end, with reason Hangup.
        const QJsonObject end = alice->envelopes(QStringLiteral("call")).last();
        QCOMPARE(end.value(QStringLiteral("reason")).toInt(), int(CallReason::Hangup));
        QVERIFY(posted.isEmpty());
        QCOMPARE(closes, 1);
        // Once closed, the screen hears no further phone calls.
        CellularCallObserver::shared()->reportIncomingCall();
        shell->settle();
        QCOMPARE(closes, 1);
    }

    void outgoingPartnerShown_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nickname") << "牌友小李" << "牌友小李";
        QTest::newRow("empty nickname: the user name") << "" << QString(kAlice);
    }

    // The partner's nickname and avatar, asked before the screen has its views, are shown; a
    // profile without a nickname still names the partner.
    void outgoingPartnerShown()
    {
        QFETCH(QString, nickname);
        QFETCH(QString, shown);
        // An 8×8 red PNG that the test server will serve as the partner's avatar.
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
        // Served at upload/alice.png with status 200 and type image/png.
        shell->env().server().reply(QStringLiteral("upload/alice.png"), bytes, 200, 0, "image/png");
        // The profile is saved in memory before the call, so the screen finds it when it builds
        // its views.
        ProfileObject profile(QStringLiteral("cluser"));
        profile.setText(QStringLiteral("username"), kAlice);
        profile.setText(QStringLiteral("nickname"), nickname);
        profile.setFile(QStringLiteral("avatar"),
                        ProfileFile{QStringLiteral("image.png"), {}, shell->env().server().baseUrl() + QStringLiteral("upload/alice.png")});
        UserProfileManager::sharedInstance()->saveProfiloUserInMemory(profile);

        CallViewController *screen = outgoing();
        QVERIFY(screen);
        QCOMPARE(screen->nameLabel()->text(), shown);
        // The avatar arrives asynchronously, so its pixel is polled until it turns red.
        QTRY_COMPARE(screen->headerImageView()->pixmap().toImage().pixelColor(2, 2), QColor(Qt::red));
        // The record still names the partner by user name.
        QVERIFY(!alice->endCall(aliceSession(), CallReason::Rejected));
        shell->settle();
        QCOMPARE(posted, QStringList{Localization::text("call.rejected")});
    }

    // Own frames reach the service only while the call is accepted.
    void videoFramesWhileAccepted()
    {
        useFakeCamera(true);
        auto *service = qobject_cast<EmbeddedClient *>(shell->client());
        QVERIFY(service);
        CallViewController *screen = outgoing(CallType::Video);
        QVERIFY(screen);
        QVERIFY(!UiProbe::alert(shell->window()));
        const std::shared_ptr<void> keep = screen->hold();
        QSignalSpy handed(screen->videoCapture(), &CallVideoCapture::frameConverted);
        // The capture's sink stands in for the camera: frames set here go through the call's
        // capture path.
        QVideoSink *camera = screen->videoCapture()->videoSink();

        // Ringing: the preview shows the camera, nothing is handed over.
        camera->setVideoFrame(greyFrame());
        // A short real wait lets the frame pass through the sink before settling.
        QTest::qWait(50);
        shell->settle();
        // While the call rings, the frame reaches only the local preview.
        QCOMPARE(service->localVideoFrameCount(), 0);
        QVERIFY(!screen->smallView()->frame().isNull());

        QVERIFY(!alice->answerCall(aliceSession()));
        shell->settle();
        camera->setVideoFrame(greyFrame());
        // After acceptance the next frame reaches the service. The count is polled because
        // conversion can finish later.
        QTRY_COMPARE(service->localVideoFrameCount(), 1);
        const EmbeddedClient::LocalVideoFrame frame = service->lastLocalVideoFrame();
        // The frame handed over is tagged with the current session id.
        QCOMPARE(frame.sessionId, screen->session().sessionId);
        // I420 at 352×288 has 101376 luma bytes plus two quarter-size chroma planes of 25344 bytes
        // each, 152064 in all.
        QCOMPARE(frame.i420.size(), 152064);
        QCOMPARE(frame.width, 352);
        QCOMPARE(frame.height, 288);

        QVERIFY(UiProbe::tapButtonIn(screen->actionView(), Localization::text("call.hangup")));
        shell->settle();
        QVERIFY(!callScreen());
        camera->setVideoFrame(greyFrame());
        QTest::qWait(50);
        shell->settle();
        // After hang-up the count stays at 1 and capture has stopped.
        QCOMPARE(service->localVideoFrameCount(), 1);
        QVERIFY(!screen->videoCapture()->isStarted());
    }

    // Without a camera the member is told at once, in Chinese, over the call screen, and the
    // call goes on.
    void videoWithoutCamera()
    {
        useFakeCamera(false);
        CallViewController *screen = outgoing(CallType::Video);
        QVERIFY(screen);
        AlertView *alert = UiProbe::alert(shell->window());
        QVERIFY(alert);
        QCOMPARE(alert->title(), Localization::text("error"));
        QVERIFY(!alert->message().isEmpty());
        QCOMPARE(alert->message(), QStringLiteral("本机没有摄像头，对方看不到你的画面。"));
        // The widget found at the window's centre must be the alert or one of its children.
        // Otherwise the failure message names the class that was found there.
        QWidget *hit = shell->window()->childAt(shell->window()->rect().center());
        QVERIFY2(hit && (hit == alert || alert->isAncestorOf(hit)), hit ? hit->metaObject()->className() : "nothing");
        QCOMPARE(alert->buttonTitles(), QStringList{Localization::text("ok")});
        // The alert shows under the call screen (being mended): a tap where its button is drawn
        // lands on the call screen, as a member's does.
        QPushButton *ok = alert->findChild<QPushButton *>();
        // The tap is sent to the ok button's position in window coordinates, not to the button
        // itself, so it goes to whichever widget the window routes a tap at that point.
        UiProbe::tapAt(ok->mapTo(shell->window(), ok->rect().center()), shell->window());
        shell->settle();
        // The call screen is still presented after the tap.
        QCOMPARE(callScreen(), screen);
        QVERIFY(!alice->answerCall(aliceSession()));
        shell->settle();
        // The call moves on to the talking state once the partner answers.
        QCOMPARE(screen->statusLabel()->text(), Localization::text("call.speak.direct"));
    }

    void statisticsPanel_data()
    {
        QTest::addColumn<bool>("showCallInfo");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }

    void statisticsPanel()
    {
        QFETCH(bool, showCallInfo);
        useFakeCamera(true);
        // The showCallInfo default is set before the call, so it is in place when the screen
        // builds its panel.
        UserDefaults::standardUserDefaults()->setBool(showCallInfo, QStringLiteral("showCallInfo"));
        CallViewController *screen = outgoing(CallType::Video);
        QVERIFY(screen);
        QWidget *panel = screen->propertyView();
        QCOMPARE(!panel->isHidden(), showCallInfo);
        QVERIFY(!alice->answerCall(aliceSession()));
        shell->settle();
        // Statistics refresh only when the panel is switched on.
        QCOMPARE(screen->refreshesStatistics(), showCallInfo);
        const QList<QLabel *> labels = screen->statisticsLabels();
        // The six labels exist either way. With the panel off they stay empty.
        QCOMPARE(labels.size(), 6);
        if (!showCallInfo) {
            QCOMPARE(labels.first()->text(), QString());
            return;
        }
        // In a fresh call every statistic shows 0, written as the label text followed by the
        // value.
        QCOMPARE(labels.at(0)->text(), Localization::text("call.videoSize") + QStringLiteral("0/0"));
        QCOMPARE(labels.at(1)->text(), Localization::text("call.videoTimedelay") + QStringLiteral("0"));
        QCOMPARE(labels.at(5)->text(), Localization::text("call.videoRemoteBitrate") + QStringLiteral("0"));
        // Cleared to see when the next refresh writes it again. Nothing appears by 1.9 s, and the
        // text is back at 2 s.
        labels.at(1)->clear();
        shell->advance(1900);
        QCOMPARE(labels.at(1)->text(), QString());
        shell->advance(100);
        QCOMPARE(labels.at(1)->text(), Localization::text("call.videoTimedelay") + QStringLiteral("0"));

        // A tap on the video hides the controls and lowers the panel to the bottom edge.
        const int h = screen->view()->height();
        // With the controls shown, the panel sits 10 px in from each side, is 90 px high and has
        // 180 px below it. For a view 640 px high, for example, its top is at 640 − 180 − 90 =
        // 370.
        QCOMPARE(panel->geometry(), QRect(10, h - 180 - 90, screen->view()->width() - 20, 90));
        // A tap at half the width, 300 px down, mapped into window coordinates, toggles the
        // controls.
        UiProbe::tapAt(screen->view()->mapTo(screen->view()->window(), QPoint(screen->view()->width() / 2, 300)),
                       shell->window());
        QVERIFY(screen->actionView()->isHidden());
        QVERIFY(screen->topView()->isHidden());
        // With the controls hidden, the panel drops by 180 px so its top is at h − 90.
        QCOMPARE(panel->y(), h - 90);
        UiProbe::tapAt(screen->view()->mapTo(screen->view()->window(), QPoint(screen->view()->width() / 2, 300)),
                       shell->window());
        QVERIFY(!screen->actionView()->isHidden());
        // A second tap brings back the controls and the panel's raised position.
        QCOMPARE(panel->y(), h - 180 - 90);
    }
};

// Generates main(), which creates the application object and runs every private slot, with init
// and cleanup around each test function.
QTEST_MAIN(TestCallScreen)
#include "tst_callscreen.moc"
