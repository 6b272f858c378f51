// Calls between members over a real Prosody, two or three XMPP clients in this program,
// GStreamer's test sources in place of the devices: each side hears the other's tone, mute
// silences it, pictures and figures arrive, every way a call can end before it connects ends it
// on both sides with the reason its screen writes down, only the partner's device can change a
// call, and a member without a working device cannot call.
#include "platform/foundation/Localization.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"
#include "tests/platform/messaging/xmpp/CallTestCase.h"

class TstXmppCalls : public CallTestCase {
    Q_OBJECT
private Q_SLOTS:
    void voiceGoesBothWaysMuteSilencesAndHangUpEndsBoth();
    void aVideoCallShowsThePartnersPictureAndItsFigures();
    void callsThatNeverConnectEndOnBothSides_data();
    void callsThatNeverConnectEndOnBothSides();
    void onlyThePartnersDeviceChangesTheCall();
    void aMemberWhoseDeviceIsMissingOrFailsCannotCall_data();
    void aMemberWhoseDeviceIsMissingOrFailsCannotCall();
};

void TstXmppCalls::voiceGoesBothWaysMuteSilencesAndHangUpEndsBoth()
{
    Member *a = m_ann.get();
    Member *b = m_ben.get();
    const CallSession session = call(*a, *b, CallType::Voice);
    QVERIFY(!session.sessionId.isEmpty());
    QCOMPARE(session.peer, a->name);
    QCOMPARE(session.type, CallType::Voice);
    // Both ends say how they are connected: directly, on one machine.
    QCOMPARE(a->last(CallStatus::Accepted)->session.connectType, CallConnectType::Direct);
    QCOMPARE(b->last(CallStatus::Accepted)->session.connectType, CallConnectType::Direct);
    QCOMPARE(a->last(CallStatus::Accepted)->session.peer, b->name);

    QVERIFY2(XmppFixture::waitUntil([&] { return b->hears.hears(440, 200) && a->hears.hears(880, 200); }),
             qPrintable(QStringLiteral("%1 hears 440 Hz: %2, %3 hears 880 Hz: %4")
                            .arg(b->name)
                            .arg(b->hears.share(440, 200))
                            .arg(a->name)
                            .arg(a->hears.share(880, 200))));

    (*a)->setCallMuted(session.sessionId, true);
    // What was on its way plays out; then the tone is gone: nothing more arrives (the sender
    // sends nothing), or what arrives is not the tone.
    qint64 heard = -1;
    QElapsedTimer quiet;
    QVERIFY2(XmppFixture::waitUntil([&] {
                 if (b->hears.heard() != heard) {
                     heard = b->hears.heard();
                     quiet.start();
                 }
                 return quiet.elapsed() > 300 || b->hears.share(440, 200) < 0.1;
             }),
             qPrintable(QString::number(b->hears.share(440, 200))));
    QVERIFY(a->hears.hears(880, 200));
    (*a)->setCallMuted(session.sessionId, false);
    QVERIFY(XmppFixture::waitUntil([&] { return b->hears.hears(440, 200); }));

    // Hung up: both ends hear it, the one that hung up too, and the media stop.
    QVERIFY(!(*a)->endCall(session.sessionId, CallReason::Hangup));
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected) && b->has(CallStatus::Disconnected); }));
    QCOMPARE(a->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
    QCOMPARE(b->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
    QVERIFY(!b->last(CallStatus::Disconnected)->error);
    QVERIFY(!(*a)->callMedia(session.sessionId));
    QVERIFY(!(*b)->callMedia(session.sessionId));
    // Gone on both sides.
    QVERIFY((*a)->endCall(session.sessionId, CallReason::Hangup));
    QVERIFY((*b)->endCall(session.sessionId, CallReason::Hangup));
}

void TstXmppCalls::aVideoCallShowsThePartnersPictureAndItsFigures()
{
    Member *a = m_ann.get();
    Member *b = m_ben.get();
    const CallSession session = call(*a, *b, CallType::Video);
    QVERIFY(!session.sessionId.isEmpty());
    QCOMPARE(session.type, CallType::Video);

    // The test pattern arrives at its size on each side.
    QVERIFY(XmppFixture::waitUntil([&] { return b->sink.videoFrame().isValid() && a->sink.videoFrame().isValid(); }));
    QCOMPARE(b->sink.videoFrame().size(), QSize(352, 288));
    QCOMPARE(a->sink.videoFrame().size(), QSize(352, 288));

    // The figures are the media's own, refreshed every second.
    QVERIFY(XmppFixture::waitUntil([&] {
        const CallStats seen = (*b)->callStats(session.sessionId);
        return seen.frameRate > 0 && seen.remoteBitrate > 0 && seen.localBitrate > 0 && seen.timeDelay > 0;
    }));
    QTest::qWait(2000);
    for (Member *side : {a, b}) {
        const CallStats stats = (*side)->callStats(session.sessionId);
        QCOMPARE(QSize(stats.videoWidth, stats.videoHeight), QSize(352, 288));
        // At most the 15 a second sent; fewer on a loaded machine.
        QVERIFY2(stats.frameRate >= 1 && stats.frameRate <= 20, qPrintable(QString::number(stats.frameRate)));
        // A loopback trip, plus what a loaded machine keeps the media's threads waiting.
        QVERIFY2(stats.timeDelay >= 1 && stats.timeDelay < 3000, qPrintable(QString::number(stats.timeDelay)));
        QVERIFY2(stats.localBitrate > 0 && stats.localBitrate < 2000, qPrintable(QString::number(stats.localBitrate)));
        QVERIFY2(stats.remoteBitrate > 0 && stats.remoteBitrate < 2000,
                 qPrintable(QString::number(stats.remoteBitrate)));
        QVERIFY(stats.lostPacketCount >= 0 && stats.lostPacketCount < 50);
    }
    QVERIFY(!(*b)->endCall(session.sessionId, CallReason::Hangup));
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
    // No figures of a call that is over.
    QCOMPARE((*a)->callStats(session.sessionId).frameRate, 0);
}

void TstXmppCalls::callsThatNeverConnectEndOnBothSides_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("callerReason");
    QTest::addColumn<int>("calleeReason");
    // The reasons the call screens write their records by: rejected, in another call, cancelled,
    // and any other reason before connection.
    QTest::newRow("rejected") << "reject" << int(CallReason::Rejected) << int(CallReason::Rejected);
    QTest::newRow("callee busy") << "busy" << int(CallReason::Busy) << -1;
    QTest::newRow("nobody answers") << "timeout" << int(CallReason::NoAnswer) << int(CallReason::NoAnswer);
    QTest::newRow("caller cancels") << "cancel" << int(CallReason::Hangup) << int(CallReason::Hangup);
    QTest::newRow("callee offline") << "offline" << -1 << -1;
}

void TstXmppCalls::callsThatNeverConnectEndOnBothSides()
{
    QFETCH(QString, how);
    QFETCH(int, callerReason);
    QFETCH(int, calleeReason);
    Member *a = m_ann.get();
    Member *b = m_ben.get();
    if (how == QLatin1String("offline")) {
        // A member of its own, who signs out.
        auto leaving = member(QStringLiteral("hal"), 880);
        QVERIFY(leaving);
        QVERIFY(XmppFixture::befriend(*a->client, *leaving->client));
        QVERIFY(!XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { (*leaving)->logoff(false, c, d); }));
        // Once the caller's device has heard the callee leave, the call does not start: no
        // ringing into the void. (A call started before that is hung up again.)
        MessagingStatus refusal;
        QObject context;
        std::function<void()> attempt = [&] {
            (*a)->startCall(leaving->name, CallType::Voice, 50, &context, [&](const MessagingResult<CallSession> &started) {
                refusal = started.error;
                if (started.ok()) {
                    (*a)->endCall(started.value.sessionId, CallReason::Hangup);
                    QTimer::singleShot(50, &context, attempt);
                }
            });
        };
        attempt();
        QVERIFY(XmppFixture::waitUntil([&] { return refusal.has_value(); }));
        QCOMPARE(refusal->code, MessagingErrorCode::Network);
        return;
    }
    Member *c = m_ida.get();
    CallSession busyWith;
    if (how == QLatin1String("busy")) {
        busyWith = call(*c, *b, CallType::Voice);
        QVERIFY(!busyWith.sessionId.isEmpty());
        b->reports.clear();
    }
    const CallSession ringing = call(*a, *b, CallType::Voice, false, how == QLatin1String("timeout") ? 2 : 50);
    if (how == QLatin1String("busy")) {
        QVERIFY(ringing.sessionId.isEmpty());
        QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
        QCOMPARE(int(a->last(CallStatus::Disconnected)->reason), callerReason);
        // The call in progress goes on.
        QVERIFY(b->reports.isEmpty());
        QVERIFY((*c)->callMedia(busyWith.sessionId));
        QVERIFY(!(*c)->endCall(busyWith.sessionId, CallReason::Hangup));
        QVERIFY(XmppFixture::waitUntil([&] { return c->has(CallStatus::Disconnected) && b->has(CallStatus::Disconnected); }));
        return;
    }
    QVERIFY(!ringing.sessionId.isEmpty());
    QCOMPARE(ringing.status, CallStatus::Incoming);
    if (how == QLatin1String("reject"))
        QVERIFY(!(*b)->endCall(ringing.sessionId, CallReason::Rejected));
    else if (how == QLatin1String("cancel"))
        QVERIFY(!(*a)->endCall(ringing.sessionId, CallReason::Hangup));
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected) && b->has(CallStatus::Disconnected); }));
    QCOMPARE(int(a->last(CallStatus::Disconnected)->reason), callerReason);
    QCOMPARE(int(b->last(CallStatus::Disconnected)->reason), calleeReason);
    QVERIFY(!a->has(CallStatus::Accepted));
    QVERIFY(!b->has(CallStatus::Accepted));
    QVERIFY(!(*a)->callMedia(ringing.sessionId));
}

void TstXmppCalls::onlyThePartnersDeviceChangesTheCall()
{
    Member *a = m_ann.get();
    Member *b = m_ben.get();
    const CallSession session = call(*a, *b, CallType::Voice);
    QVERIFY(!session.sessionId.isEmpty());

    // Another device of the partner's own account, and a stranger: neither ends the call.
    const QString stranger = XmppFixture::member(QStringLiteral("eve"));
    auto provisioner = m_fixture->makeClient(stranger);
    QVERIFY(XmppFixture::provision(*provisioner, stranger));
    XmppConnection otherDevice;
    QVERIFY(XmppFixture::open(otherDevice, m_server->settings(), b->name, QStringLiteral("tablet")));
    XmppConnection strangerDevice;
    QVERIFY(XmppFixture::open(strangerDevice, m_server->settings(), stranger, QStringLiteral("raw")));
    const QString callerJid = a->name + QStringLiteral("@localhost/") + XmppClient::resource();
    const QString calleeJid = b->name + QStringLiteral("@localhost/") + XmppClient::resource();
    int refused = 0;
    for (XmppConnection *forger : {&otherDevice, &strangerDevice}) {
        for (const QString &target : {callerJid, calleeJid}) {
            XmppStanza terminate = XmppStanza::fromXml(
                QStringLiteral("<iq type='set' to='%1'><jingle xmlns='%2' action='session-terminate' sid='%3'>"
                               "<reason><success/></reason></jingle></iq>")
                    .arg(target, XmppNs::Jingle, session.sessionId)
                    .toUtf8());
            forger->request(terminate, this, [&refused](const XmppStanza &, const MessagingStatus &error) {
                if (error)
                    ++refused;
            });
            CallSignal retract;
            retract.sessionId = session.sessionId;
            retract.action = CallSignal::Action::Finish;
            retract.reason = QStringLiteral("success");
            forger->send(XmppMessageCodec::encodeCall(Jid::bare(target), retract));
        }
    }
    QVERIFY(XmppFixture::waitUntil([&] { return refused == 4; }));
    // Whatever else they sent has arrived by now.
    QTest::qWait(300);
    QVERIFY(!a->has(CallStatus::Disconnected));
    QVERIFY(!b->has(CallStatus::Disconnected));
    QVERIFY(b->hears.hears(440, 200));

    QVERIFY(!(*b)->endCall(session.sessionId, CallReason::Hangup));
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
    QCOMPARE(a->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
}

void TstXmppCalls::aMemberWhoseDeviceIsMissingOrFailsCannotCall_data()
{
    QTest::addColumn<bool>("callerLacks");
    QTest::addColumn<QStringList>("microphones"); // the machine's devices
    QTest::addColumn<QStringList>("speakers");
    QTest::addColumn<QString>("why"); // what the member without a working one reads
    const QStringList none;
    const QStringList microphone{QStringLiteral("audiotestsrc")};
    const QStringList output{QStringLiteral("fakesink")};
    // It opens, and fails as it starts ("no file name"), as a device held by another program.
    const QStringList failing{QStringLiteral("filesrc")};
    QTest::newRow("caller without microphone") << true << none << output << "call.noMicrophone";
    QTest::newRow("callee without microphone") << false << none << output << "call.noMicrophone";
    QTest::newRow("callee without sound output") << false << microphone << none << "call.noSpeaker";
    QTest::newRow("caller's microphone fails") << true << failing << output << "call.deviceFailed";
    QTest::newRow("callee's microphone fails") << false << failing << output << "call.deviceFailed";
}

// No call connects in silence: the member without the device learns why (the call screen's
// error path), the partner that the call failed.
void TstXmppCalls::aMemberWhoseDeviceIsMissingOrFailsCannotCall()
{
    QFETCH(bool, callerLacks);
    QFETCH(QStringList, microphones);
    QFETCH(QStringList, speakers);
    QFETCH(QString, why);
    const auto lacking = [&](CallMediaSettings &media) {
        media.testAudio = false;
        media.microphones = microphones;
        media.speakers = speakers;
    };
    auto lacks = member(QStringLiteral("liz"), 440, false, lacking);
    QVERIFY(lacks);
    Member *a = callerLacks ? lacks.get() : m_ann.get();
    Member *b = callerLacks ? m_ben.get() : lacks.get();
    QVERIFY(XmppFixture::befriend(*a->client, *b->client));
    why = Localization::text(why);
    const MessagingResult<CallSession> started =
        XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
            (*a)->startCall(b->name, CallType::Voice, 50, c, d);
        });
    if (callerLacks) {
        QVERIFY(!started.ok());
        QCOMPARE(started.error->description, why);
        QTest::qWait(300);
        QVERIFY(b->reports.isEmpty());
        return;
    }
    QVERIFY(started.ok());
    QVERIFY(XmppFixture::waitUntil([&] { return b->has(CallStatus::Incoming); }));
    (*b)->answerCall(started.value.sessionId);
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected) && b->has(CallStatus::Disconnected); }));
    const Report callee = *b->last(CallStatus::Disconnected);
    QCOMPARE(callee.reason, CallReason::Failed);
    QVERIFY(callee.error);
    QCOMPARE(callee.error->description, why);
    const Report caller = *a->last(CallStatus::Disconnected);
    QCOMPARE(caller.reason, CallReason::Failed);
    QVERIFY(caller.error);
    QCOMPARE(caller.error->description, Localization::text("call.partnerFailed"));
    QVERIFY(!a->has(CallStatus::Accepted) && !b->has(CallStatus::Accepted));
}

QTEST_MAIN(TstXmppCalls)
#include "tst_xmppcalls.moc"
