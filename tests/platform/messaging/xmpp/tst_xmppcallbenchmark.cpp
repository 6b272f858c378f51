// Speed of calls over a real Prosody on loopback, with test sources for the devices: both
// members in this program, or (for what one end of a call costs) the partner in a process of its
// own (CallPartner.cpp). Prints its figures, asserts only that the work was done.
#include <gst/gst.h>

#include "platform/call/CallMedia.h"
#include "platform/camera/VideoSinkView.h"
#include "tests/platform/messaging/xmpp/TurnServer.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/ToneMeter.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>

namespace {
struct Side {
    QString name;
    std::unique_ptr<XmppClient> client;
    QList<CallSession> accepted;
    bool ended = false;
    ToneMeter hears;
    qint64 firstHeardMs = -1; // when it first heard the partner's tone, on the round's clock
};

qint64 processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}
} // namespace

class TstXmppCallBenchmark : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void answerToFirstAudio();
    void relayedAnswerToConnected();
    void mouthToEar();
    void videoCallCpu();
    void oneEndBesideTheCodecsAlone_data();
    void oneEndBesideTheCodecsAlone();

private:
    std::unique_ptr<Side> side(const QString &prefix, int toneHz, bool relayOnly = false);
    // A calls B, B answers: the session once both are connected; `answeredAt` gets the moment
    // B answered on `clock`.
    CallSession placeCall(Side &a, Side &b, CallType type, const QElapsedTimer &clock, qint64 *answeredAt = nullptr);
    void hangUp(Side &a, Side &b, const CallSession &session);
    static void report(const char *what, QList<qint64> rounds, const char *unit = "ms");

    std::unique_ptr<TurnServer> m_turn;
    std::unique_ptr<ProsodyServer> m_server;
    std::unique_ptr<XmppFixture> m_fixture;
    // A caller sounding 440 Hz and a callee sounding 880 Hz, buddies, for every benchmark.
    std::unique_ptr<Side> m_caller;
    std::unique_ptr<Side> m_callee;
};

void TstXmppCallBenchmark::initTestCase()
{
    m_server = std::make_unique<ProsodyServer>();
    // The repo's Prosody names its coturn to members, for the relayed calls.
    if (!ProsodyServer::isEjabberd()) {
        m_turn = std::make_unique<TurnServer>();
        QVERIFY2(m_turn->start(), qPrintable(m_turn->output()));
        m_server->useTurn(m_turn->port(), m_turn->secret());
    }
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
    m_fixture = std::make_unique<XmppFixture>(*m_server);
    m_caller = side(QStringLiteral("ring"), 440);
    m_callee = side(QStringLiteral("pick"), 880);
    QVERIFY(m_caller && m_callee);
    QVERIFY(XmppFixture::befriend(*m_caller->client, *m_callee->client));
}

void TstXmppCallBenchmark::cleanupTestCase()
{
    m_caller.reset();
    m_callee.reset();
    m_fixture.reset();
    m_server.reset();
    m_turn.reset();
}

void TstXmppCallBenchmark::report(const char *what, QList<qint64> rounds, const char *unit)
{
    std::sort(rounds.begin(), rounds.end());
    QStringList all;
    for (qint64 value : std::as_const(rounds))
        all.append(QString::number(value));
    qInfo().noquote() << QStringLiteral("%1: best %2 %5, median %3 %5 (rounds: %4)")
                             .arg(QLatin1String(what))
                             .arg(rounds.first())
                             .arg(rounds.at(rounds.size() / 2))
                             .arg(all.join(QLatin1String(", ")), QLatin1String(unit));
}

std::unique_ptr<Side> TstXmppCallBenchmark::side(const QString &prefix, int toneHz, bool relayOnly)
{
    auto s = std::make_unique<Side>();
    s->name = XmppFixture::member(prefix);
    XmppSettings settings = m_server->settings();
    settings.media.testToneHz = toneHz;
    settings.media.relayOnly = relayOnly;
    s->client = m_fixture->makeClient(s->name, settings);
    Side *raw = s.get();
    QObject::connect(s->client.get(), &MessagingClient::callStatusChanged, s->client.get(),
                     [raw](const CallSession &session) {
                         if (session.status == CallStatus::Accepted)
                             raw->accepted.append(session);
                         if (session.status == CallStatus::Disconnected)
                             raw->ended = true;
                     });
    return XmppFixture::signIn(*s->client, s->name) ? std::move(s) : nullptr;
}

CallSession TstXmppCallBenchmark::placeCall(Side &a, Side &b, CallType type, const QElapsedTimer &clock,
                                          qint64 *answeredAt)
{
    a.accepted.clear();
    b.accepted.clear();
    a.ended = b.ended = false;
    std::optional<CallSession> incoming;
    const auto ringing = QObject::connect(b.client.get(), &MessagingClient::callStatusChanged, b.client.get(),
                                          [&incoming](const CallSession &session) {
                                              if (session.status == CallStatus::Incoming)
                                                  incoming = session;
                                          });
    const MessagingResult<CallSession> started =
        XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
            a.client->startCall(b.name, type, 50, c, d);
        });
    const bool rang = started.ok() && XmppFixture::waitUntil([&] { return incoming.has_value(); });
    QObject::disconnect(ringing);
    if (!rang)
        return {};
    for (Side *s : {&a, &b}) {
        s->hears.clear();
        s->firstHeardMs = -1;
    }
    const auto listen = [&clock](Side &listener, CallMedia *media, int hz) {
        QObject::connect(media, &CallMedia::audioDecoded, media, [&listener, &clock, hz](const QByteArray &pcm) {
            listener.hears.add(pcm);
            if (listener.firstHeardMs < 0 && listener.hears.hears(hz, 20))
                listener.firstHeardMs = clock.elapsed();
        });
    };
    listen(a, a.client->callMedia(started.value.sessionId), 880);
    if (answeredAt)
        *answeredAt = clock.elapsed();
    b.client->answerCall(incoming->sessionId);
    listen(b, b.client->callMedia(incoming->sessionId), 440);
    if (!XmppFixture::waitUntil([&] { return !a.accepted.isEmpty() && !b.accepted.isEmpty(); }))
        return {};
    return *incoming;
}

void TstXmppCallBenchmark::hangUp(Side &a, Side &b, const CallSession &session)
{
    a.client->endCall(session.sessionId, CallReason::Hangup);
    XmppFixture::waitUntil([&] { return a.ended && b.ended; });
}

void TstXmppCallBenchmark::answerToFirstAudio()
{
    Side *a = m_caller.get();
    Side *b = m_callee.get();
    QList<qint64> callerHears;
    QList<qint64> calleeHears;
    for (int round = 0; round < BenchmarkRounds::of(9); ++round) {
        QElapsedTimer clock;
        clock.start();
        qint64 answeredAt = 0;
        const CallSession session = placeCall(*a, *b, CallType::Voice, clock, &answeredAt);
        QVERIFY(!session.sessionId.isEmpty());
        QVERIFY(XmppFixture::waitUntil([&] { return a->firstHeardMs >= 0 && b->firstHeardMs >= 0; }));
        callerHears.append(a->firstHeardMs - answeredAt);
        calleeHears.append(b->firstHeardMs - answeredAt);
        hangUp(*a, *b, session);
    }
    report("answer to the callee's voice at the caller", callerHears);
    report("answer to the caller's voice at the callee", calleeHears);
}

// Tone bursts: the caller unmutes after a silence; the time until the callee hears the tone is
// what a mouth-to-ear delay is, up to the sound card (capture in 10 ms buffers, Opus frames of
// 10 ms, the network, the jitter buffer, decoding and the output's clock).
void TstXmppCallBenchmark::mouthToEar()
{
    Side *a = m_caller.get();
    Side *b = m_callee.get();
    QElapsedTimer clock;
    clock.start();
    const CallSession session = placeCall(*a, *b, CallType::Voice, clock);
    QVERIFY(!session.sessionId.isEmpty());
    QVERIFY(XmppFixture::waitUntil([&] { return b->hears.hears(440, 50); }));
    CallMedia *talker = a->client->callMedia(session.sessionId);
    QVERIFY(talker);
    qint64 burstAt = -1;
    qint64 heardAt = -1;
    QObject::connect(b->client->callMedia(session.sessionId), &CallMedia::audioDecoded, this, [&] {
        if (burstAt >= 0 && heardAt < 0 && b->hears.hears(440, 10))
            heardAt = clock.elapsed();
    });
    QList<qint64> rounds;
    for (int round = 0; round < BenchmarkRounds::of(15); ++round) {
        talker->setMuted(true);
        burstAt = -1;
        // What was on its way plays out (then nothing arrives); the wait also moves the burst's
        // phase against the 10 ms buffers from round to round.
        QTest::qWait(300 + 7 * round);
        b->hears.clear();
        heardAt = -1;
        burstAt = clock.elapsed();
        talker->setMuted(false);
        QVERIFY(XmppFixture::waitUntil([&] { return heardAt >= 0; }));
        rounds.append(heardAt - burstAt);
    }
    report("mouth to ear (unmute to the tone heard)", rounds);
    hangUp(*a, *b, session);
}

void TstXmppCallBenchmark::videoCallCpu()
{
    Side *a = m_caller.get();
    Side *b = m_callee.get();
    QElapsedTimer clock;
    clock.start();
    const CallSession session = placeCall(*a, *b, CallType::Video, clock);
    QVERIFY(!session.sessionId.isEmpty());
    // Settled: pictures both ways.
    QVERIFY(XmppFixture::waitUntil([&] {
        return a->client->callStats(session.sessionId).frameRate > 0 && b->client->callStats(session.sessionId).frameRate > 0;
    }));
    QList<qint64> rounds;
    for (int round = 0; round < BenchmarkRounds::of(3); ++round) {
        const qint64 cpuBefore = processCpuMs();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(5000);
        rounds.append((processCpuMs() - cpuBefore) * 100 / wall.elapsed());
    }
    const CallStats stats = b->client->callStats(session.sessionId);
    qInfo().noquote() << QStringLiteral("video call: %1x%2 at %3 frames a second, %4 kbit/s each way")
                             .arg(stats.videoWidth)
                             .arg(stats.videoHeight)
                             .arg(stats.frameRate)
                             .arg(stats.remoteBitrate);
    report("a 352x288 video call, both sides in one process, of one core", rounds, "%");
    hangUp(*a, *b, session);
}

// From 接听 to 通话中 when the media must go through the TURN server (the caller allows relayed
// candidates only).
void TstXmppCallBenchmark::relayedAnswerToConnected()
{
    if (!m_turn)
        QSKIP("the server names no TURN server");
    auto a = side(QStringLiteral("far"), 440, true);
    Side *b = m_callee.get();
    QVERIFY(a);
    QVERIFY(XmppFixture::befriend(*a->client, *b->client));
    QList<qint64> rounds;
    for (int round = 0; round < BenchmarkRounds::of(9); ++round) {
        QElapsedTimer clock;
        clock.start();
        qint64 answeredAt = 0;
        const CallSession session = placeCall(*a, *b, CallType::Voice, clock, &answeredAt);
        QVERIFY(!session.sessionId.isEmpty());
        QCOMPARE(b->accepted.first().connectType, CallConnectType::Relayed);
        rounds.append(clock.elapsed() - answeredAt);
        hangUp(*a, *b, session);
    }
    report("a relayed call, answer to connected on both sides", rounds);
}

void TstXmppCallBenchmark::oneEndBesideTheCodecsAlone_data()
{
    QTest::addColumn<bool>("video");
    QTest::newRow("voice") << false;
    QTest::newRow("video") << true;
}

// What one end of a call costs this process, the partner's picture drawn at the phone's size,
// beside what the same codecs cost alone in one GStreamer pipeline, measured in the same run:
// a live pattern through VP8 with the call's settings, decoded and turned into RGBA; Opus at
// 32 kbit/s in 10 ms frames, encoded and decoded.
void TstXmppCallBenchmark::oneEndBesideTheCodecsAlone()
{
    QFETCH(bool, video);
    constexpr int seconds = BenchmarkRounds::kSanitized ? 2 : 10;
    const auto cpuShare = [] {
        const qint64 cpuBefore = processCpuMs();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(seconds * 1000);
        return double(processCpuMs() - cpuBefore) * 100 / double(wall.elapsed());
    };

    // The codecs alone.
    std::string description =
        "audiotestsrc is-live=true samplesperbuffer=480 ! audio/x-raw,rate=48000,channels=1 ! "
        "opusenc bitrate=32000 audio-type=voice frame-size=10 ! opusdec ! fakesink";
    if (video)
        description += " videotestsrc is-live=true pattern=smpte horizontal-speed=2 ! "
                       "video/x-raw,width=352,height=288,framerate=15/1 ! videoconvert ! "
                       "vp8enc deadline=1 cpu-used=8 threads=1 end-usage=cbr target-bitrate=400000 "
                       "keyframe-max-dist=30 error-resilient=default ! vp8dec ! videoconvert ! "
                       "video/x-raw,format=RGBA ! fakesink";
    gst_init(nullptr, nullptr);
    GError *error = nullptr;
    GstElement *alone = gst_parse_launch(description.c_str(), &error);
    QVERIFY2(alone && !error, error ? error->message : "no pipeline");
    gst_element_set_state(alone, GST_STATE_PLAYING);
    QTest::qWait(1000);
    const double codecs = cpuShare();
    gst_element_set_state(alone, GST_STATE_NULL);
    gst_object_unref(alone);

    // One end of a call with a partner in a process of its own.
    Side *a = m_caller.get();
    const QString name = XmppFixture::member(QStringLiteral("away"));
    {
        auto once = m_fixture->makeClient(name + QStringLiteral("-once"));
        QVERIFY(XmppFixture::signIn(*once, name));
        QVERIFY(XmppFixture::befriend(*a->client, *once));
        QVERIFY(!XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { once->logoff(false, c, d); }));
    }
    QTemporaryDir store;
    QProcess partner;
    QStringList lines;
    connect(&partner, &QProcess::readyReadStandardOutput, &partner, [&] {
        while (partner.canReadLine())
            lines.append(QString::fromUtf8(partner.readLine()).trimmed());
    });
    const XmppSettings settings = m_server->settings();
    partner.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("call-partner"), QString::number(settings.port), settings.caFile, name,
                   QLatin1String(XmppFixture::Password), store.path()});
    QVERIFY(XmppFixture::waitUntil([&] { return lines.contains(QStringLiteral("online")); }));
    QVERIFY(XmppFixture::waitUntil([&] { return a->client->isAvailable(name); }));
    a->accepted.clear();
    a->ended = false;
    const MessagingResult<CallSession> started =
        XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
            a->client->startCall(name, video ? CallType::Video : CallType::Voice, 50, c, d);
        });
    QVERIFY(started.ok());
    VideoSinkView picture;
    picture.resize(375, 667);
    picture.show();
    a->client->setRemoteVideoSink(started.value.sessionId, picture.videoSink());
    QVERIFY(XmppFixture::waitUntil([&] { return !a->accepted.isEmpty(); }));
    if (video)
        QVERIFY(XmppFixture::waitUntil([&] { return !picture.frame().isNull(); }));
    QTest::qWait(1000);
    const double call = cpuShare();
    a->client->endCall(started.value.sessionId, CallReason::Hangup);
    QVERIFY(XmppFixture::waitUntil([&] { return a->ended; }));
    partner.write("quit\n");
    partner.waitForFinished(10000);

    qInfo().noquote() << QStringLiteral("%1 call, one end (the partner's picture drawn at 375x667): %2 % of a core; "
                                        "the codecs alone: %3 %; %4 times as much")
                             .arg(video ? QLatin1String("a video") : QLatin1String("a voice"))
                             .arg(call, 0, 'f', 1)
                             .arg(codecs, 0, 'f', 1)
                             .arg(codecs > 0 ? call / codecs : 0, 0, 'f', 2);
}

QTEST_MAIN(TstXmppCallBenchmark)
#include "tst_xmppcallbenchmark.moc"
