// The call screen of a video call over the XMPP back end against a real Prosody: the member's
// side is the app (its messaging client the shared one, its camera a test's), the partner a
// second client whose camera gives a grid of coloured cells. What the screen's camera gives
// reaches the partner turned, the partner's pictures fill the remote view (made at its size, in
// their proportions, and drawn as they come), the statistics panel shows the call's own figures,
// and hanging up leaves the record on the screen's side and ends the partner's.
// With the test sources the pattern stands in for the camera; a call that fails tells the
// member its own reason, in the app's Chinese.
#include "app/AppDelegate.h"
#include "chat/CallViewController.h"
#include "chat/ChatViewController.h"
#include "chat/EMCDDeviceManager.h"
#include "core/UserProfileManager.h"
#include "platform/camera/CallVideoCapture.h"
#include "platform/camera/CameraDevices.h"
#include "platform/camera/FakeCameraSource.h"
#include "platform/camera/I420Converter.h"
#include "platform/camera/VideoSinkView.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioBackend.h"
#include "platform/messaging/Message.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/platform/messaging/xmpp/HandPartner.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"
#include "tests/support/PictureGrid.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"
#include "tests/support/VoiceFiles.h"

#include <QBuffer>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

namespace {
QVideoFrame cameraFrame(int shade)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(352, 288), QVideoFrameFormat::Format_NV12));
    frame.map(QVideoFrame::WriteOnly);
    std::memset(frame.bits(0), shade, size_t(frame.mappedBytes(0)));
    std::memset(frame.bits(1), 128, size_t(frame.mappedBytes(1)));
    frame.unmap();
    return frame;
}

// The number a statistics label shows after its key's text.
int figure(const QLabel *label, const char *key)
{
    return label->text().mid(Localization::text(key).size()).toInt();
}
} // namespace

// The member's screen of a call with a hand partner: placed by the partner and answered with
// 接听, or placed by the member. A partner on the app's own client instead only meets him.
struct ScreenCall {
    TestEnvironment env;
    std::unique_ptr<XmppFixture> fixture;
    XmppClient *member = nullptr;
    QString memberName;
    QString partnerName;
    std::unique_ptr<HandPartner> partner;
    std::unique_ptr<XmppClient> appPartner;
    CallViewController *screen = nullptr;
    QStringList records;
    QObject recorder;
    std::optional<CallSession> rings;

    // The member signed in with the app's client, the partner online as a buddy of his: a hand
    // partner (`prepare` readies it first), or with `onTheApp` the app's client.
    bool meet(const ProsodyServer &server, const XmppSettings &memberSettings,
              const std::function<void(HandPartner &)> &prepare = {}, bool onTheApp = false)
    {
        fixture = std::make_unique<XmppFixture>(server);
        memberName = XmppFixture::member(QStringLiteral("me"));
        partnerName = XmppFixture::member(QStringLiteral("you"));
        member = fixture->makeClient(memberName, memberSettings).release();
        MessagingClient::setShared(member);
        // The partner's account, a buddy of the member's, signed out again for the hand partner.
        auto once = fixture->makeClient(partnerName);
        if (!XmppFixture::signIn(*member, memberName) || !XmppFixture::signIn(*once, partnerName)
            || !XmppFixture::befriend(*member, *once))
            return false;
        if (onTheApp) {
            appPartner = std::move(once);
        } else {
            if (XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { once->logoff(false, c, d); }))
                return false;
            partner = std::make_unique<HandPartner>(server.settings(), 660);
            if (prepare)
                prepare(*partner);
            if (!partner->signIn(partnerName, QLatin1String(XmppFixture::Password))
                || !XmppFixture::waitUntil([&] { return member->isAvailable(partnerName); }))
                return false;
        }
        NotificationCenter::defaultCenter()->addObserver(&recorder, QStringLiteral("insertCallMessage"),
                                                         [this](const Notification &n) {
                                                             records.append(n.object.value<Message>().bodies.value(0).text);
                                                         });
        QObject::connect(member, &MessagingClient::callStatusChanged, &recorder, [this](const CallSession &session) {
            if (session.status == CallStatus::Incoming)
                rings = session;
        });
        return true;
    }

    bool start(const ProsodyServer &server, const XmppSettings &memberSettings, bool video, bool memberCalls = false,
               const std::function<void(HandPartner &)> &prepare = {})
    {
        if (!meet(server, memberSettings, prepare))
            return false;
        if (memberCalls) {
            const MessagingResult<CallSession> started =
                XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
                    member->startCall(partnerName, video ? CallType::Video : CallType::Voice, 50, c, d);
                });
            if (!started.ok())
                return false;
            screen = new CallViewController(started.value, false);
            env.navigation()->presentViewController(screen, false);
            return true;
        }
        partner->call(Jid::make(memberName, QStringLiteral("localhost")), video);
        if (!XmppFixture::waitUntil([&] { return rings.has_value(); }))
            return false;
        screen = new CallViewController(*rings, true);
        env.navigation()->presentViewController(screen, false);
        return UiProbe::tapButtonIn(screen->actionView(), Localization::text("call.answer"));
    }

    bool connected() const
    {
        return XmppFixture::waitUntil(
            [this] { return screen->statusLabel()->text() == Localization::text("call.speak.direct"); });
    }

    ~ScreenCall()
    {
        NotificationCenter::defaultCenter()->removeObserver(&recorder);
        partner.reset();
        appPartner.reset();
        MessagingClient::resetShared();
    }
};

class TestXmppCallScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ProsodyServer> server;

private Q_SLOTS:
    void initTestCase()
    {
        Localization::install();
        server = std::make_unique<ProsodyServer>();
        QVERIFY2(server->start(), qPrintable(server->output()));
    }

    void cleanupTestCase() { server.reset(); }

    void aVideoCallCarriesPicturesBothWays_data()
    {
        QTest::addColumn<bool>("memberCalls");
        QTest::newRow("the partner calls, the member hangs up") << false;
        QTest::newRow("the member calls, the partner hangs up") << true;
    }

    void aVideoCallCarriesPicturesBothWays()
    {
        QFETCH(bool, memberCalls);
        TestEnvironment env;
        CameraDevices::shared()->setFactory([](QObject *parent) { return new FakeCameraSource(parent); });
        UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("showCallInfo"));
        XmppFixture fixture(*server);
        const QString memberName = XmppFixture::member(QStringLiteral("me"));
        const QString partnerName = XmppFixture::member(QStringLiteral("you"));
        XmppSettings memberSettings = server->settings();
        memberSettings.media.testVideo = false; // the screen's camera frames go
        auto *member = fixture.makeClient(memberName, memberSettings).release();
        MessagingClient::setShared(member);
        // The partner's camera gives a grid of coloured cells, whose colours are checked where
        // the member's screen draws them.
        XmppSettings partnerSettings = server->settings();
        partnerSettings.media.testVideo = false;
        auto partner = fixture.makeClient(partnerName, partnerSettings);
        QVERIFY(XmppFixture::signIn(*member, memberName));
        QVERIFY(XmppFixture::signIn(*partner, partnerName));
        QVERIFY(XmppFixture::befriend(*member, *partner));

        QStringList records;
        QObject recorder;
        NotificationCenter::defaultCenter()->addObserver(&recorder, QStringLiteral("insertCallMessage"),
                                                         [&records](const Notification &n) {
                                                             records.append(n.object.value<Message>().bodies.value(0).text);
                                                         });
        std::optional<CallSession> memberSees;
        std::optional<std::pair<CallSession, CallReason>> partnerEnd;
        connect(member, &MessagingClient::callStatusChanged, &recorder, [&memberSees](const CallSession &session) {
            if (session.status == CallStatus::Incoming)
                memberSees = session;
        });
        std::optional<CallSession> partnerRings;
        connect(partner.get(), &MessagingClient::callStatusChanged, &recorder,
                [&](const CallSession &session, CallReason reason) {
                    if (session.status == CallStatus::Incoming)
                        partnerRings = session;
                    if (session.status == CallStatus::Disconnected)
                        partnerEnd = std::pair{session, reason};
                });

        CallViewController *screen = nullptr;
        QString sessionId;
        if (memberCalls) {
            const MessagingResult<CallSession> started =
                XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
                    member->startCall(partnerName, CallType::Video, 50, c, d);
                });
            QVERIFY(started.ok());
            screen = new CallViewController(started.value, false);
            env.navigation()->presentViewController(screen, false);
            QVERIFY(XmppFixture::waitUntil([&] { return partnerRings.has_value(); }));
            sessionId = partnerRings->sessionId;
            partner->answerCall(sessionId);
        } else {
            const MessagingResult<CallSession> started =
                XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
                    partner->startCall(memberName, CallType::Video, 50, c, d);
                });
            QVERIFY(started.ok());
            QVERIFY(XmppFixture::waitUntil([&] { return memberSees.has_value(); }));
            sessionId = memberSees->sessionId;
            screen = new CallViewController(*memberSees, true);
            env.navigation()->presentViewController(screen, false);
            QVERIFY(UiProbe::tapButtonIn(screen->actionView(), Localization::text("call.answer")));
        }
        QVideoSink partnerSees;
        partner->setRemoteVideoSink(sessionId, &partnerSees, {});
        QVERIFY(XmppFixture::waitUntil(
            [&] { return screen->statusLabel()->text() == Localization::text("call.speak.direct"); }));

        // The camera gives 352 x 288 frames; the partner gets them turned, 288 wide. The
        // partner's camera gives a 352 x 288 grid, handed over turned as the call screen does.
        QTimer camera;
        int shade = 0;
        QByteArray grid;
        I420Converter::fromImage(PictureGrid::make({352, 288}), grid);
        connect(&camera, &QTimer::timeout, &camera, [&] {
            screen->videoCapture()->videoSink()->setVideoFrame(cameraFrame(40 + (shade++ * 8) % 160));
            partner->pushLocalVideoFrame(sessionId, grid, 288, 352);
        });
        camera.start(1000 / 15);
        QVERIFY(XmppFixture::waitUntil([&] { return partnerSees.videoFrame().isValid(); }));
        QCOMPARE(partnerSees.videoFrame().size(), QSize(288, 352));
        // The partner's picture fills the remote view, made at its size by the media, in its
        // proportions: each cell of the grid where the fill puts it.
        VideoSinkView *remote = screen->remoteVideoView();
        QCOMPARE(remote->geometry(), screen->view()->rect());
        QString differences;
        QVERIFY2(XmppFixture::waitUntil([&] {
                     differences = PictureGrid::differences(remote->grab().toImage(), {352, 288});
                     return remote->frame().size() == remote->drawnSize() && differences.isEmpty();
                 }),
                 qPrintable(differences));
        // Drawn from the frame's own bytes: nothing converted it on the main thread.
        QVideoFrame shown = remote->videoSink()->videoFrame();
        QCOMPARE(shown.pixelFormat(), QVideoFrameFormat::Format_BGRX8888);
        QVERIFY(shown.map(QVideoFrame::ReadOnly));
        QCOMPARE(remote->frame().constBits(), shown.bits(0));
        shown.unmap();

        // The panel shows the call's figures at its next refresh.
        QVERIFY(XmppFixture::waitUntil([&] {
            const CallStats stats = member->callStats(sessionId);
            return stats.frameRate > 0 && stats.localBitrate > 0 && stats.remoteBitrate > 0 && stats.timeDelay > 0;
        }));
        env.clock().advance(2000);
        const QList<QLabel *> labels = screen->statisticsLabels();
        QCOMPARE(labels.at(0)->text(), Localization::text("call.videoSize") + QStringLiteral("352/288"));
        QVERIFY(figure(labels.at(1), "call.videoTimedelay") > 0);
        QVERIFY(figure(labels.at(2), "call.videoFramerate") > 0);
        QVERIFY(figure(labels.at(3), "call.videoLostcnt") >= 0);
        QVERIFY(figure(labels.at(4), "call.videoLocalBitrate") > 0);
        QVERIFY(figure(labels.at(5), "call.videoRemoteBitrate") > 0);
        // The member reads the status, the name and the figures over the partner's picture.
        VELMORA_VERIFY_SCREEN(screen->view(),
                              QStringLiteral("xmppcallscreen-%1").arg(memberCalls ? QLatin1String("outgoing")
                                                                                  : QLatin1String("incoming")));

        // The screen goes once the call ends: its camera stops giving frames first.
        camera.stop();
        if (memberCalls)
            QVERIFY(!partner->endCall(sessionId, CallReason::Hangup));
        else
            QVERIFY(UiProbe::tapButtonIn(screen->actionView(), Localization::text("call.hangup")));
        QVERIFY(XmppFixture::waitUntil([&] { return !records.isEmpty() && partnerEnd.has_value(); }));
        QCOMPARE(records, QStringList{Localization::text("call.over")});
        QCOMPARE(partnerEnd->second, CallReason::Hangup);
        QVERIFY(!member->callMedia(sessionId));
        NotificationCenter::defaultCenter()->removeObserver(&recorder);
        CameraDevices::shared()->setFactory({});
        partner.reset();
        MessagingClient::resetShared();
    }

    // With the test sources the pattern is the member's own picture: no camera is asked for,
    // and the small window shows what the partner sees.
    void theTestPatternStandsInForTheCamera()
    {
        ScreenCall call;
        QVERIFY(call.start(*server, server->settings(), true));
        QVERIFY(UiProbe::toastTexts().contains(Localization::text("call.init")));
        QVERIFY(call.connected());
        // The box 接听 put up is gone as 通话中 shows.
        QVERIFY(!UiProbe::toastTexts().contains(Localization::text("call.init")));
        QVERIFY(!call.screen->videoCapture());
        QVERIFY(!UiProbe::alert());
        const auto *small = call.screen->view()->findChild<VideoSinkView *>(QStringLiteral("smallView"));
        QVERIFY(small);
        // Made at the small window's size.
        QVERIFY(XmppFixture::waitUntil([&] { return small->frame().size() == small->drawnSize(); }));
        QVERIFY(XmppFixture::waitUntil([&] { return call.partner->sees.videoFrame().isValid(); }));
        QVERIFY(!UiProbe::alert());
        QVERIFY(UiProbe::tapButtonIn(call.screen->actionView(), Localization::text("call.hangup")));
        QVERIFY(XmppFixture::waitUntil([&] { return !call.records.isEmpty(); }));
    }

    // The screen changes size: both views tell the media, whose pictures follow. A main thread
    // that was busy while pictures came draws the newest one, not a queue of them.
    void thePicturesFollowTheScreensSize()
    {
        ScreenCall call;
        QVERIFY(call.start(*server, server->settings(), true));
        QVERIFY(call.connected());
        VideoSinkView *remote = call.screen->remoteVideoView();
        VideoSinkView *small = call.screen->smallView();
        QVERIFY(XmppFixture::waitUntil([&] { return remote->frame().size() == QSize(375, 667); }));
        call.screen->view()->resize(320, 568);
        QCOMPARE(remote->drawnSize(), QSize(320, 568));
        QVERIFY(XmppFixture::waitUntil([&] { return remote->frame().size() == QSize(320, 568); }));
        QVERIFY(XmppFixture::waitUntil([&] { return small->frame().size() == small->drawnSize(); }));

        int handedOver = 0;
        connect(remote->videoSink(), &QVideoSink::videoFrameChanged, remote, [&handedOver] { ++handedOver; });
        QThread::msleep(1000);
        QCoreApplication::processEvents();
        QCOMPARE(handedOver, 1);
        QVERIFY(UiProbe::tapButtonIn(call.screen->actionView(), Localization::text("call.hangup")));
        QVERIFY(XmppFixture::waitUntil([&] { return !call.records.isEmpty(); }));
    }

    void aFailedCallTellsItsOwnReason_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        // What the member reads, in the app's Chinese: each failure in its own words, none of
        // them a lost messaging connection but the last.
        QTest::newRow("the media fail") << "media" << QStringLiteral("通话的声音和画面无法连通");
        QTest::newRow("no microphone") << "microphone" << QStringLiteral("没有可用的麦克风，无法通话");
        QTest::newRow("another key than the named one") << "key" << QStringLiteral("无法核实对方的加密身份，通话已中断");
        QTest::newRow("a proposal returned") << "refused" << QStringLiteral("对方无法接听你的通话");
        QTest::newRow("the stream drops") << "stream" << QStringLiteral("与消息服务器的连接已断开，通话已中断");
        // The partner's device stays online and sends nothing more: the media no longer get
        // through, which is no sign the partner went.
        QTest::newRow("a frozen partner") << "frozen" << QStringLiteral("通话的声音和画面无法连通");
    }

    void aFailedCallTellsItsOwnReason()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        XmppSettings settings = server->settings();
        if (how == QLatin1String("microphone")) {
            // A machine without one.
            settings.media.testAudio = false;
            settings.media.microphones = {};
            settings.media.speakers = {QStringLiteral("fakesink")};
        }
        const auto prepare = [&how](HandPartner &partner) {
            if (how == QLatin1String("refused"))
                partner.refuse = QStringLiteral("service-unavailable");
            if (how == QLatin1String("key")) {
                partner.alter = [](CallDescription &description) {
                    for (CallDescription::Content &content : description.contents)
                        content.fingerprint = QStringLiteral("0A") + QStringLiteral(":0B").repeated(31);
                };
            }
        };
        ScreenCall call;
        QVERIFY(call.start(*server, settings, false, how == QLatin1String("refused"), prepare));
        if (how == QLatin1String("media") || how == QLatin1String("stream") || how == QLatin1String("frozen")) {
            QVERIFY(call.connected());
            call.env.clock().advance(25 * 1000);
            QCOMPARE(call.screen->timeLabel()->text(), QStringLiteral("00:25"));
            if (how == QLatin1String("media"))
                call.partner->terminate(QStringLiteral("connectivity-error"));
            else if (how == QLatin1String("frozen"))
                call.partner->freeze();
            else
                server->kill();
        }
        const bool alerted = XmppFixture::waitUntil([&] { return UiProbe::alert() != nullptr; },
                                                    CallMediaSettings().silenceMs + XmppFixture::WaitMs);
        // The next rows need the server, whatever this one finds.
        if (how == QLatin1String("stream"))
            QVERIFY2(server->start(), qPrintable(server->output()));
        QVERIFY(alerted);
        QCOMPARE(UiProbe::alert()->message(), reason);
        QCOMPARE(call.screen->statusLabel()->text(), QStringLiteral("连接失败"));
        QCOMPARE(call.records, QStringList{QStringLiteral("通话失败")});
        // The call's time stops at the failure: it does not count on behind the alert.
        const QString timeAtFailure = call.screen->timeLabel()->text();
        call.env.clock().advance(21 * 1000);
        QCOMPARE(call.screen->timeLabel()->text(), timeAtFailure);
        QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
    }

    void bothSidesReadWhatEndedTheCall_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("memberReads"); // the alert's message; empty: none, the call is over
        QTest::addColumn<QString>("partnerReads"); // the partner's reason; empty: it hung up
        // The server stops: both streams go with it, and each side reads its own connection's
        // loss, the one whose partner's going the server told first too.
        QTest::newRow("the server stops") << "stop" << QStringLiteral("与消息服务器的连接已断开，通话已中断")
                                          << QStringLiteral("与消息服务器的连接已断开，通话已中断");
        // The partner's app quits: it hung up, and keeps the call as ended.
        QTest::newRow("the partner quits") << "partner quits" << QString() << QString();
        // The member signs out in the call: his screen keeps the call as over, his partner's as
        // hung up.
        QTest::newRow("the member signs out") << "member signs out" << QString() << QString();
    }

    // Members both on the app: how a call ended reads the same on both sides.
    void bothSidesReadWhatEndedTheCall()
    {
        QFETCH(QString, how);
        QFETCH(QString, memberReads);
        QFETCH(QString, partnerReads);
        ScreenCall call;
        QVERIFY(call.meet(*server, server->settings(), {}, true));
        std::optional<std::pair<CallReason, MessagingStatus>> partnerEnd;
        connect(call.appPartner.get(), &MessagingClient::callStatusChanged, &call.recorder,
                [&partnerEnd](const CallSession &session, CallReason reason, const MessagingStatus &error) {
                    if (session.status == CallStatus::Disconnected)
                        partnerEnd = std::pair{reason, error};
                });
        const MessagingResult<CallSession> started =
            XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
                call.appPartner->startCall(call.memberName, CallType::Voice, 50, c, d);
            });
        QVERIFY(started.ok());
        QVERIFY(XmppFixture::waitUntil([&] { return call.rings.has_value(); }));
        call.screen = new CallViewController(*call.rings, true);
        call.env.navigation()->presentViewController(call.screen, false);
        QVERIFY(UiProbe::tapButtonIn(call.screen->actionView(), Localization::text("call.answer")));
        QVERIFY(call.connected());

        if (how == QLatin1String("stop"))
            server->stop();
        else if (how == QLatin1String("partner quits"))
            call.appPartner.reset(); // as the app's end does: it tells the member before its stream closes
        else
            call.member->logoff(false, &call.recorder, [](const MessagingStatus &) { });
        const bool bothEnded = XmppFixture::waitUntil([&] {
            return partnerEnd.has_value()
                && (memberReads.isEmpty() ? !call.records.isEmpty() : UiProbe::alert() != nullptr);
        });
        if (how == QLatin1String("stop"))
            QVERIFY2(server->start(), qPrintable(server->output()));
        QVERIFY(bothEnded);
        if (memberReads.isEmpty()) {
            QVERIFY(!UiProbe::alert());
            QCOMPARE(call.records, QStringList{QStringLiteral("通话结束")});
        } else {
            QCOMPARE(UiProbe::alert()->message(), memberReads);
            QCOMPARE(call.records, QStringList{QStringLiteral("通话失败")});
            QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
        }
        if (partnerReads.isEmpty()) {
            QCOMPARE(partnerEnd->first, CallReason::Hangup);
            QVERIFY(!partnerEnd->second);
        } else {
            QVERIFY(partnerEnd->second);
            QCOMPARE(partnerEnd->second->description, partnerReads);
        }
    }

    // The partner's app rings and quits (its window closed): it hung up, which the member's
    // screen reads as the partner's hang-up, not as a partner gone offline.
    void aCalleeWhoQuitsWhileItRingsHungUp()
    {
        ScreenCall call;
        QVERIFY(call.meet(*server, server->settings(), {}, true));
        bool partnerRings = false;
        connect(call.appPartner.get(), &MessagingClient::callStatusChanged, &call.recorder,
                [&partnerRings](const CallSession &session) { partnerRings |= session.status == CallStatus::Incoming; });
        const MessagingResult<CallSession> started =
            XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
                call.member->startCall(call.partnerName, CallType::Voice, 50, c, d);
            });
        QVERIFY(started.ok());
        call.screen = new CallViewController(started.value, false);
        call.env.navigation()->presentViewController(call.screen, false);
        QVERIFY(XmppFixture::waitUntil([&] { return partnerRings; }));
        call.appPartner.reset(); // as the app's end does: it tells the member before its stream closes
        QVERIFY(XmppFixture::waitUntil([&] { return !call.records.isEmpty(); }));
        QVERIFY(!UiProbe::alert());
        QCOMPARE(call.records, QStringList{Localization::text("call.cancel")});
    }

    void anIncomingCallNamesTheCaller_data()
    {
        QTest::addColumn<bool>("known");
        QTest::newRow("a caller the app server knows: his nickname and picture") << true;
        QTest::newRow("a caller it has no record of: his number") << false;
    }

    // A call rings through the tab bar's dispatch, as it reaches the member's app: the ringing
    // screen names the caller as the contact list does, and a caller the profiles do not know
    // by his number.
    void anIncomingCallNamesTheCaller()
    {
        QFETCH(bool, known);
        TestEnvironment env;
        UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("firstLaunch"));
        XmppFixture fixture(*server);
        const QString memberName = XmppFixture::member(QStringLiteral("me"));
        const QString callerName = XmppFixture::member(QStringLiteral("zhou"));
        auto *member = fixture.makeClient(memberName).release();
        MessagingClient::setShared(member);
        auto caller = fixture.makeClient(callerName);
        QVERIFY(XmppFixture::signIn(*member, memberName));
        QVERIFY(XmppFixture::signIn(*caller, callerName));
        QVERIFY(XmppFixture::befriend(*member, *caller));
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && red.save(&buffer, "PNG"));
        env.server().reply(QStringLiteral("upload/zhou.png"), png, 200, 0, "image/png");
        env.server().reply(QStringLiteral("shop/member/getFriend.ajax"), serverAnswer(QVariantList()));
        QVariantList records;
        if (known)
            records.append(QVariantMap{{QStringLiteral("loginName"), callerName},
                                       {QStringLiteral("memberName"), QStringLiteral("牌友老周")},
                                       {QStringLiteral("head"), QStringLiteral("upload/zhou.png")}});
        env.server().reply(QStringLiteral("shop/member/memberByLoginNames.ajax"), serverAnswer(records));

        auto app = std::make_unique<AppDelegate>();
        QVERIFY(app->applicationDidFinishLaunchingWithOptions({}));
        NotificationCenter::defaultCenter()->postNotification(QStringLiteral("loginStateChange"), true);
        auto *navigation = qobject_cast<NavigationController *>(app->window()->rootViewController());
        QVERIFY(navigation);
        // The sign-in names the member's buddies from the app server.
        QVERIFY(XmppFixture::waitUntil([&] {
            return !env.server().requests(QStringLiteral("shop/member/memberByLoginNames.ajax")).isEmpty()
                && UserProfileManager::sharedInstance()->getUserProfileByUsername(callerName).has_value() == known;
        }));

        const MessagingResult<CallSession> started =
            XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
                caller->startCall(memberName, CallType::Voice, 50, c, d);
            });
        QVERIFY(started.ok());
        CallViewController *screen = nullptr;
        QVERIFY(XmppFixture::waitUntil([&] {
            screen = qobject_cast<CallViewController *>(navigation->presentedViewController());
            return screen != nullptr;
        }));
        QVERIFY(screen->isIncoming());
        QCOMPARE(screen->statusLabel()->text(), Localization::text("call.waiting"));
        QCOMPARE(screen->nameLabel()->text(), known ? QStringLiteral("牌友老周") : callerName);
        if (known)
            QTRY_COMPARE(screen->headerImageView()->pixmap().toImage().pixelColor(2, 2), QColor(Qt::red));
        else
            QVERIFY(screen->headerImageView()->pixmap().toImage().pixelColor(2, 2) != QColor(Qt::red));

        std::optional<CallReason> callerEnd;
        QObject recorder;
        connect(caller.get(), &MessagingClient::callStatusChanged, &recorder,
                [&callerEnd](const CallSession &session, CallReason reason) {
                    if (session.status == CallStatus::Disconnected)
                        callerEnd = reason;
                });
        QVERIFY(UiProbe::tapButtonIn(screen->actionView(), Localization::text("call.reject")));
        QVERIFY(XmppFixture::waitUntil([&] { return callerEnd.has_value(); }));
        QCOMPARE(*callerEnd, CallReason::Rejected);

        app.reset();
        caller.reset();
        MessagingClient::resetShared();
    }

    // A call that rings stops the voice note the member listens to: the service reports the
    // ring with reason 0, on which the chat stops playing.
    void aRingingCallStopsAVoiceNote()
    {
        ScreenCall call;
        AudioBackend::shared()->useStandIns(QString());
        QVERIFY(call.meet(*server, server->settings()));
        auto *chat = new ChatViewController(call.partnerName, ChatType::Single);
        call.env.navigation()->pushViewController(chat, false);
        const QString wav = VoiceFiles::writeWav(call.env.root() + QStringLiteral("/n.wav"), VoiceFiles::sine(5 * 8000));
        const QString amr = call.env.root() + QStringLiteral("/n.amr");
        QVERIFY(EMCDDeviceManager::convertWAVToAMR(wav, amr));
        EMCDDeviceManager::sharedInstance()->asyncPlayingWithPath(amr, chat, [](std::optional<VoiceError>) { });
        QTRY_VERIFY(EMCDDeviceManager::sharedInstance()->isPlaying());
        call.partner->call(Jid::make(call.memberName, QStringLiteral("localhost")), false);
        QVERIFY(XmppFixture::waitUntil([&] { return call.rings.has_value(); }));
        QTRY_VERIFY(!EMCDDeviceManager::sharedInstance()->isPlaying());
        QVERIFY(!call.member->endCall(call.rings->sessionId, CallReason::Rejected));
    }
};

QTEST_MAIN(TestXmppCallScreen)
#include "tst_xmppcallscreen.moc"
