// Speed of calls over a real Prosody on loopback, both members in this program with test
// sources for the devices. Prints its figures, asserts only that the work was done.
#include "platform/call/CallMedia.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/ToneMeter.h"

#include <QElapsedTimer>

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
    void mouthToEar();
    void videoCallCpu();

private:
    std::unique_ptr<Side> side(const QString &prefix, int toneHz);
    // A calls B, B answers: the session once both are connected; `answeredAt` gets the moment
    // B answered on `clock`.
    CallSession placeCall(Side &a, Side &b, CallType type, const QElapsedTimer &clock, qint64 *answeredAt = nullptr);
    void hangUp(Side &a, Side &b, const CallSession &session);
    static void report(const char *what, QList<qint64> rounds, const char *unit = "ms");

    std::unique_ptr<ProsodyServer> m_server;
    std::unique_ptr<XmppFixture> m_fixture;
    // A caller sounding 440 Hz and a callee sounding 880 Hz, buddies, for every benchmark.
    std::unique_ptr<Side> m_caller;
    std::unique_ptr<Side> m_callee;
};

void TstXmppCallBenchmark::initTestCase()
{
    m_server = std::make_unique<ProsodyServer>();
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

std::unique_ptr<Side> TstXmppCallBenchmark::side(const QString &prefix, int toneHz)
{
    auto s = std::make_unique<Side>();
    s->name = XmppFixture::member(prefix);
    XmppSettings settings = m_server->settings();
    settings.media.testToneHz = toneHz;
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

QTEST_MAIN(TstXmppCallBenchmark)
#include "tst_xmppcallbenchmark.moc"
