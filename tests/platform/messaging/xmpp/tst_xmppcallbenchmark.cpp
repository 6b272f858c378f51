// Speed of calls over a real Prosody on loopback, with test sources for the devices: both
// members in this program, or (for what one end of a call costs) the partner in a process of its
// own (CallPartner.cpp). Prints its figures, asserts only that the work was done.
#include "platform/call/CallCodecs.h"
#include "platform/call/CallMedia.h"
#include "platform/camera/VideoSinkView.h"
#include "tests/platform/messaging/xmpp/TurnServer.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/ToneMeter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTestEventLoop>
#include <QVideoFrame>

#include <sys/resource.h>
#include <unistd.h>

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

// Runs the event loop for `ms` as the app's runs, waking for events only (QTest::qWait
// wakes every 10 ms, which costs this process some 4 % of a core).
void runFor(int ms)
{
    QTestEventLoop loop;
    loop.enterLoopMSecs(ms);
}

qint64 processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// What another process has spent so far (user and system, all its threads), from /proc.
qint64 processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the command's name, which stands in parentheses and may hold spaces:
    // utime and stime are the 12th and 13th.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const qint64 ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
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
    static void reportShares(const char *what, QList<double> rounds, const char *unit = "%");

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

void TstXmppCallBenchmark::reportShares(const char *what, QList<double> rounds, const char *unit)
{
    std::sort(rounds.begin(), rounds.end());
    QStringList all;
    for (double value : std::as_const(rounds))
        all.append(QString::number(value, 'f', 2));
    qInfo().noquote() << QStringLiteral("%1: min %2%5, median %3%5, max %4%5 (rounds: %6)")
                             .arg(QLatin1String(what), all.first(), all.at(all.size() / 2), all.last(),
                                  QLatin1String(unit), all.join(QLatin1String(", ")));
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
// 20 ms, the network, the jitter buffer, decoding and the output's clock).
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
        runFor(5000);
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

// What one end of a call costs this process beside what the same codecs cost alone in one
// gst-launch-1.0 pipeline, round by round in the same run: a live pattern through VP8 with the
// call's settings, decoded, scaled to the phone's 375 x 667 and drawn by ximagesink; Opus with
// the call's settings, encoded and decoded. The call's window is the member's: the partner's
// picture fills it, the own picture stands small in its corner. The call is charged with what
// this process spends beyond what it spends idle in the same round, while the codecs run (the
// last call's pipeline gone): the process also holds the test's loop and the other benchmarks'
// callee, signed in. The figures count in a release build on a real X display (Xvfb will do,
// with QT_QPA_PLATFORM=xcb); elsewhere the yardstick draws nothing and the run only shows the
// work done.
void TstXmppCallBenchmark::oneEndBesideTheCodecsAlone()
{
    QFETCH(bool, video);
    constexpr int seconds = BenchmarkRounds::kSanitized ? 2 : 10;
    const bool onX = QGuiApplication::platformName() == QLatin1String("xcb");
    const CallCodec &voiceCodec = *CallCodecs::forMedia(QStringLiteral("audio"));
    const CallCodec &videoCodec = *CallCodecs::forMedia(QStringLiteral("video"));
    QString yardstick = QStringLiteral("audiotestsrc is-live=true samplesperbuffer=480 ! audio/x-raw,rate=48000,channels=1 ! "
                                       "%1 ! %2 ! fakesink")
                            .arg(QLatin1String(voiceCodec.encoder), QLatin1String(voiceCodec.decoder));
    if (video)
        yardstick += QStringLiteral(" videotestsrc is-live=true pattern=smpte horizontal-speed=2 ! "
                                    "video/x-raw,width=352,height=288,framerate=15/1 ! videoconvert ! %1 ! %2 ! "
                                    "videoconvert ! videoscale ! video/x-raw,width=375,height=667 ! %3")
                         .arg(QLatin1String(videoCodec.encoder), QLatin1String(videoCodec.decoder),
                              onX ? QLatin1String("ximagesink") : QLatin1String("fakesink"));

    // The partner, in a process of its own, answers every call.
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

    QWidget window;
    window.resize(375, 667);
    VideoSinkView partnerView(&window);
    partnerView.setGeometry(window.rect());
    VideoSinkView ownView(&window);
    ownView.setGeometry(window.width() - 90, 40, 80, 80 * window.height() / window.width());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QList<double> calls;
    QList<double> alone;
    QList<double> ratios;
    for (int round = 0; round < BenchmarkRounds::of(5); ++round) {
        // The codecs alone.
        QProcess codecs;
        // gst-launch-1.0 reads each argument as one word of the description.
        codecs.start(QStringLiteral("gst-launch-1.0"), QStringList{QStringLiteral("-q")} + QProcess::splitCommand(yardstick));
        QVERIFY2(codecs.waitForStarted(), "gst-launch-1.0 is not installed");
        QTest::qWait(1000);
        QVERIFY2(codecs.state() == QProcess::Running, codecs.readAllStandardError().constData());
        const qint64 codecsBefore = processCpuMs(codecs.processId());
        const qint64 ownBefore = processCpuMs();
        QElapsedTimer wall;
        wall.start();
        runFor(seconds * 1000);
        const double codecsShare = double(processCpuMs(codecs.processId()) - codecsBefore) * 100 / double(wall.elapsed());
        // This process idles meanwhile: what it spends is what the call is measured against.
        const double idleShare = double(processCpuMs() - ownBefore) * 100 / double(wall.elapsed());
        codecs.kill();
        codecs.waitForFinished();

        // One end of a call.
        a->accepted.clear();
        a->ended = false;
        const MessagingResult<CallSession> started =
            XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
                a->client->startCall(name, video ? CallType::Video : CallType::Voice, 50, c, d);
            });
        QVERIFY(started.ok());
        a->client->setRemoteVideoSink(started.value.sessionId, partnerView.videoSink(), partnerView.drawnSize());
        a->client->setLocalVideoSink(started.value.sessionId, ownView.videoSink(), ownView.drawnSize());
        QVERIFY(XmppFixture::waitUntil([&] { return !a->accepted.isEmpty(); }));
        if (video)
            QVERIFY(XmppFixture::waitUntil([&] { return !partnerView.frame().isNull() && !ownView.frame().isNull(); }));
        QTest::qWait(1000);
        const qint64 callBefore = processCpuMs();
        wall.restart();
        runFor(seconds * 1000);
        const double processShare = double(processCpuMs() - callBefore) * 100 / double(wall.elapsed());
        const double callShare = processShare - idleShare;
        a->client->endCall(started.value.sessionId, CallReason::Hangup);
        QVERIFY(XmppFixture::waitUntil([&] { return a->ended; }));
        // The call's pipeline stops on a thread of its own, still making pictures and sound for
        // a second or more: gone before the codecs alone run, and this process idles beside them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(CallMedia::awaitEnded(false));
        partnerView.videoSink()->setVideoFrame({});
        ownView.videoSink()->setVideoFrame({});
        qInfo().noquote() << QStringLiteral("round %1: the call %2 % (this process %3 %, idle beside the codecs %4 %), "
                                            "the codecs alone %5 %")
                                 .arg(round + 1)
                                 .arg(callShare, 0, 'f', 1)
                                 .arg(processShare, 0, 'f', 1)
                                 .arg(idleShare, 0, 'f', 1)
                                 .arg(codecsShare, 0, 'f', 1);
        calls.append(callShare);
        alone.append(codecsShare);
        ratios.append(codecsShare > 0 ? callShare / codecsShare : 0);
        // The partner's call has ended too before the next round.
        QTest::qWait(500);
    }
    partner.write("quit\n");
    partner.waitForFinished(10000);

    const QString what = video ? QStringLiteral("a video call, one end (the partner's picture filling 375x667, the own "
                                                "picture 80x142)")
                               : QStringLiteral("a voice call, one end");
    reportShares(qPrintable(what), calls);
    reportShares(video ? "the codecs alone, the picture scaled to 375x667 and drawn" : "the codecs alone", alone);
    reportShares("the call against the codecs alone, times", ratios, "");
    if (!onX)
        qInfo("(not on an X display: the codecs' picture was drawn nowhere and the figures mean little)");
}

QTEST_MAIN(TstXmppCallBenchmark)
#include "tst_xmppcallbenchmark.moc"
