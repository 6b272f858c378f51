// When the heap is given back after calls: only once no call has lived for 5 s, never while one
// lives, never once the app quits. Real calls' media come and go (GStreamer's test sources for
// the devices); the heap's trim is a stand-in that counts, so the rule is checked under the
// sanitizers too, whose heap is not trimmed.
#include "platform/call/CallMedia.h"
#include "platform/call/CallTeardown.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>

namespace {
using TrimClock = std::chrono::steady_clock;

constexpr auto kTrimAfter = std::chrono::seconds(5);
// Long enough past the delay for a teardown on a busy machine: a trim due would have come.
constexpr int kPastTheDelayMs = 7000;
constexpr int kTrimWaitMs = 30000;

std::atomic<int> trimsCounted{0};
std::atomic<TrimClock::rep> lastTrim{0};

void countTrim()
{
    lastTrim = TrimClock::now().time_since_epoch().count();
    ++trimsCounted;
}

TrimClock::time_point lastTrimTime()
{
    return TrimClock::time_point(TrimClock::duration(lastTrim.load()));
}

// A call's media, started: its end tears a pipeline down.
std::unique_ptr<CallMedia> startedCall()
{
    CallMediaSettings settings;
    settings.testAudio = true;
    auto media = std::make_unique<CallMedia>(false, settings);
    QString error;
    if (!media->start(&error))
        qWarning() << "the call's media did not start:" << error;
    return media;
}
} // namespace

class TstCallHeapRule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void trimmedOnceFiveSecondsAfterTheLastCall();
    void neverWhileACallLives();
    void aNewCallPutsTheTrimOff();
    // Last: the app quits for good.
    void neverOnceTheAppQuits();
};

void TstCallHeapRule::initTestCase()
{
    CallTeardown::setHeapTrim(&countTrim);
    // The first call's media load what every call shares.
    startedCall().reset();
    QVERIFY(QTest::qWaitFor([] { return trimsCounted == 1; }, kTrimWaitMs));
}

void TstCallHeapRule::init()
{
    QVERIFY(CallTeardown::awaitAll(false));
    trimsCounted = 0;
}

void TstCallHeapRule::trimmedOnceFiveSecondsAfterTheLastCall()
{
    std::unique_ptr<CallMedia> first = startedCall();
    std::unique_ptr<CallMedia> second = startedCall();
    first.reset();
    const TrimClock::time_point lastCallEnded = TrimClock::now();
    second.reset();
    QVERIFY(QTest::qWaitFor([] { return trimsCounted > 0; }, kTrimWaitMs));
    QVERIFY(lastTrimTime() - lastCallEnded >= kTrimAfter);
    // The first call's teardown, which ended while the second lived, never trimsCounted.
    QTest::qWait(1000);
    QCOMPARE(trimsCounted.load(), 1);
}

void TstCallHeapRule::neverWhileACallLives()
{
    std::unique_ptr<CallMedia> staying = startedCall();
    startedCall().reset();
    QTest::qWait(kPastTheDelayMs);
    QCOMPARE(trimsCounted.load(), 0);
    staying.reset();
    QVERIFY(QTest::qWaitFor([] { return trimsCounted == 1; }, kTrimWaitMs));
}

void TstCallHeapRule::aNewCallPutsTheTrimOff()
{
    startedCall().reset();
    QTest::qWait(2000);
    std::unique_ptr<CallMedia> next = startedCall();
    QTest::qWait(kPastTheDelayMs);
    QCOMPARE(trimsCounted.load(), 0);
    const TrimClock::time_point lastCallEnded = TrimClock::now();
    next.reset();
    QVERIFY(QTest::qWaitFor([] { return trimsCounted == 1; }, kTrimWaitMs));
    QVERIFY(lastTrimTime() - lastCallEnded >= kTrimAfter);
}

void TstCallHeapRule::neverOnceTheAppQuits()
{
    // A call that ends as the app quits, and one that ends after.
    startedCall().reset();
    QVERIFY(CallMedia::awaitEnded(true));
    startedCall().reset();
    QTest::qWait(kPastTheDelayMs);
    QCOMPARE(trimsCounted.load(), 0);
}

QTEST_MAIN(TstCallHeapRule)
#include "tst_callheaprule.moc"
