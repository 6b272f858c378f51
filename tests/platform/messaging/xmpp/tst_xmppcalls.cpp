// Calls between members over a real Prosody (and coturn for the relayed ones), two or three
// XMPP clients in this program, GStreamer's test sources in place of the devices: each side
// hears the other's tone, mute silences it, pictures and figures arrive, every way a call can
// end ends it on both sides with the reason its screen writes down, and only the partner's
// device can change a call.
#include "platform/call/CallMedia.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"
#include "tests/platform/messaging/xmpp/TurnServer.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"
#include "tests/support/ToneMeter.h"

#include <QElapsedTimer>
#include <QSet>
#include <QVideoFrame>
#include <QVideoSink>

namespace {
struct Report {
    CallSession session;
    CallReason reason = CallReason::Failed;
    MessagingStatus error;
};

// One member on a device of its own, with what its calls report and what it hears.
struct Member {
    QString name;
    std::unique_ptr<XmppClient> client;
    QList<Report> reports;
    ToneMeter hears;
    QVideoSink sink;

    XmppClient *operator->() const { return client.get(); }
    std::optional<Report> last(CallStatus status) const
    {
        for (qsizetype i = reports.size() - 1; i >= 0; --i) {
            if (reports.at(i).session.status == status)
                return reports.at(i);
        }
        return std::nullopt;
    }
    bool has(CallStatus status) const { return last(status).has_value(); }
    // Listens to what the call's media decodes, once it exists.
    void listen(const QString &sessionId)
    {
        if (CallMedia *media = client->callMedia(sessionId))
            QObject::connect(media, &CallMedia::audioDecoded, media, [this](const QByteArray &pcm) { hears.add(pcm); });
        client->setRemoteVideoSink(sessionId, &sink);
    }
};
} // namespace

class TstXmppCalls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void voiceGoesBothWaysMuteSilencesAndHangUpEndsBoth();
    void aVideoCallShowsThePartnersPictureAndItsFigures();
    void aRelayOnlyCallGoesThroughTheTurnServer();
    void callsThatNeverConnectEndOnBothSides_data();
    void callsThatNeverConnectEndOnBothSides();
    void onlyThePartnersDeviceChangesTheCall();
    void aMemberWithoutMicrophoneOrOutputCannotCall_data();
    void aMemberWithoutMicrophoneOrOutputCannotCall();

private:
    std::unique_ptr<Member> member(const QString &prefix, int toneHz, bool relayOnly = false,
                                   const std::function<void(CallMediaSettings &)> &devices = {});
    // A calls B (answered unless `answer` is false): the session, once both are connected.
    CallSession call(Member &a, Member &b, CallType type, bool answer = true, int timeoutSeconds = 50);

    std::unique_ptr<TurnServer> m_turn;
    std::unique_ptr<ProsodyServer> m_server;
    std::unique_ptr<XmppFixture> m_fixture;
    // Members signed in once for the whole program, buddies of ben's: signing in is the slow part.
    std::unique_ptr<Member> m_ann;
    std::unique_ptr<Member> m_ben;
    std::unique_ptr<Member> m_ida;
};

void TstXmppCalls::initTestCase()
{
    m_server = std::make_unique<ProsodyServer>();
    // The repo's Prosody names its coturn to members; its ejabberd names no TURN server.
    if (!ProsodyServer::isEjabberd()) {
        m_turn = std::make_unique<TurnServer>();
        QVERIFY2(m_turn->start(), qPrintable(m_turn->output()));
        m_server->useTurn(m_turn->port(), m_turn->secret());
    }
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
    m_fixture = std::make_unique<XmppFixture>(*m_server);
    m_ann = member(QStringLiteral("ann"), 440);
    m_ben = member(QStringLiteral("ben"), 880);
    m_ida = member(QStringLiteral("ida"), 660);
    QVERIFY(m_ann && m_ben && m_ida);
    QVERIFY(XmppFixture::befriend(*m_ann->client, *m_ben->client));
    QVERIFY(XmppFixture::befriend(*m_ida->client, *m_ben->client));
}

void TstXmppCalls::init()
{
    for (Member *m : {m_ann.get(), m_ben.get(), m_ida.get()}) {
        m->reports.clear();
        m->hears.clear();
        m->sink.setVideoFrame({});
    }
}

// A case that failed half-way leaves no call behind for the next: the pool's members hang up
// what is still open and wait until each end has heard it.
void TstXmppCalls::cleanup()
{
    const auto open = [](const Member *m) {
        QSet<QString> sessions;
        for (const Report &report : m->reports)
            sessions.insert(report.session.sessionId);
        for (const Report &report : m->reports) {
            if (report.session.status == CallStatus::Disconnected)
                sessions.remove(report.session.sessionId);
        }
        return sessions;
    };
    const QList<Member *> pool{m_ann.get(), m_ben.get(), m_ida.get()};
    for (Member *m : pool) {
        for (const QString &sessionId : open(m))
            (*m)->endCall(sessionId, CallReason::Hangup);
    }
    QVERIFY(XmppFixture::waitUntil([&] {
        return std::all_of(pool.cbegin(), pool.cend(), [&open](const Member *m) { return open(m).isEmpty(); });
    }));
}

void TstXmppCalls::cleanupTestCase()
{
    m_ann.reset();
    m_ben.reset();
    m_ida.reset();
    m_fixture.reset();
    m_server.reset();
    m_turn.reset();
}

std::unique_ptr<Member> TstXmppCalls::member(const QString &prefix, int toneHz, bool relayOnly,
                                             const std::function<void(CallMediaSettings &)> &devices)
{
    auto m = std::make_unique<Member>();
    m->name = XmppFixture::member(prefix);
    XmppSettings settings = m_server->settings();
    settings.media.testToneHz = toneHz;
    settings.media.relayOnly = relayOnly;
    if (devices)
        devices(settings.media);
    m->client = m_fixture->makeClient(m->name, settings);
    Member *raw = m.get();
    connect(m->client.get(), &MessagingClient::callStatusChanged, this,
            [raw](const CallSession &session, CallReason reason, const MessagingStatus &error) {
                raw->reports.append({session, reason, error});
            });
    if (!XmppFixture::signIn(*m->client, m->name))
        return nullptr;
    return m;
}

CallSession TstXmppCalls::call(Member &a, Member &b, CallType type, bool answer, int timeoutSeconds)
{
    const MessagingResult<CallSession> started =
        XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
            a->startCall(b.name, type, timeoutSeconds, c, d);
        });
    if (!started.ok()) {
        qWarning() << "the call did not start:" << started.error->description;
        return {};
    }
    a.listen(started.value.sessionId);
    if (!XmppFixture::waitUntil([&] { return b.has(CallStatus::Incoming); }))
        return {};
    const CallSession incoming = b.last(CallStatus::Incoming)->session;
    if (!answer)
        return incoming;
    b->answerCall(incoming.sessionId);
    b.listen(incoming.sessionId);
    if (!XmppFixture::waitUntil([&] { return a.has(CallStatus::Accepted) && b.has(CallStatus::Accepted); }))
        return {};
    return incoming;
}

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

void TstXmppCalls::aRelayOnlyCallGoesThroughTheTurnServer()
{
    if (!m_turn)
        QSKIP("the server names no TURN server");
    auto a = member(QStringLiteral("eva"), 440, true);
    Member *b = m_ben.get();
    QVERIFY(a);
    QVERIFY(XmppFixture::befriend(*a->client, *b->client));
    const CallSession session = call(*a, *b, CallType::Voice);
    QVERIFY(!session.sessionId.isEmpty());
    QCOMPARE(a->last(CallStatus::Accepted)->session.connectType, CallConnectType::Relayed);
    QCOMPARE(b->last(CallStatus::Accepted)->session.connectType, CallConnectType::Relayed);
    QVERIFY(XmppFixture::waitUntil([&] { return b->hears.hears(440, 200) && a->hears.hears(880, 200); }));
    QVERIFY(!(*a)->endCall(session.sessionId, CallReason::Hangup));
    QVERIFY(XmppFixture::waitUntil([&] { return b->has(CallStatus::Disconnected); }));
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
    otherDevice.open(m_server->settings(), b->name, QLatin1String(XmppFixture::Password), QStringLiteral("tablet"));
    XmppConnection strangerDevice;
    strangerDevice.open(m_server->settings(), stranger, QLatin1String(XmppFixture::Password), QStringLiteral("raw"));
    QVERIFY(XmppFixture::waitUntil([&] { return otherDevice.isOnline() && strangerDevice.isOnline(); }));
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

void TstXmppCalls::aMemberWithoutMicrophoneOrOutputCannotCall_data()
{
    QTest::addColumn<bool>("callerLacks");
    QTest::addColumn<bool>("microphone"); // what is missing: the microphone, else the output
    QTest::newRow("caller without microphone") << true << true;
    QTest::newRow("callee without microphone") << false << true;
    QTest::newRow("callee without sound output") << false << false;
}

// No call connects in silence: the member without the device learns why (the call screen's
// error path), the partner that the call failed.
void TstXmppCalls::aMemberWithoutMicrophoneOrOutputCannotCall()
{
    QFETCH(bool, callerLacks);
    QFETCH(bool, microphone);
    const auto lacking = [microphone](CallMediaSettings &media) {
        // The devices as the machine has them: none of the kind that is missing.
        media.testAudio = false;
        media.microphones = microphone ? QStringList() : QStringList{QStringLiteral("audiotestsrc")};
        media.speakers = microphone ? QStringList{QStringLiteral("fakesink")} : QStringList();
    };
    auto lacks = member(QStringLiteral("liz"), 440, false, lacking);
    QVERIFY(lacks);
    Member *a = callerLacks ? lacks.get() : m_ann.get();
    Member *b = callerLacks ? m_ben.get() : lacks.get();
    QVERIFY(XmppFixture::befriend(*a->client, *b->client));
    const QString why = Localization::text(microphone ? "call.noMicrophone" : "call.noSpeaker");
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
