// The heap given back beside the member's use of the app: a 200-MB heap (the UI's arena and
// three more, as the calls' threads leave them, each holding 50 MB with a fifth of it freed in
// between) is trimmed as the last call's teardown does, on a thread of its own, while the UI
// thread allocates, or while a new call starts. Reports, and asserts nothing about, the longest
// time the UI thread waited for an allocation and how long the new call took to make its offer,
// each beside the trim and without one. The figures count in a release build on glibc (the
// sanitizers' heap is their own, and is not trimmed).
#include "platform/call/CallMedia.h"
#include "platform/foundation/ProcessHeap.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/EventLoopWait.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

namespace {
constexpr int kArenas = 4;
constexpr std::size_t kBlock = 32 * 1024;
// 200 MB held and 50 MB freed between, in a release build.
constexpr std::size_t kHeldBytes = (BenchmarkRounds::kSanitized ? 20 : 200) * std::size_t(1024 * 1024);
constexpr int kRounds = BenchmarkRounds::of(10);

// The heap as calls leave it: each of the arenas holds its share in blocks, every fifth of them
// freed again (touched first, so the trim has pages to give back).
class Heap {
public:
    Heap()
    {
        constexpr std::size_t blocks = kHeldBytes / kBlock * 5 / 4 / kArenas;
        std::vector<std::thread> threads;
        m_blocks.resize(kArenas);
        // The UI's own arena first, then one each for threads that come and go, as a call's do.
        fill(m_blocks[0], blocks);
        for (int arena = 1; arena < kArenas; ++arena)
            threads.emplace_back([this, arena] { fill(m_blocks[arena], blocks); });
        for (std::thread &thread : threads)
            thread.join();
        for (std::vector<void *> &held : m_blocks) {
            for (std::size_t i = 0; i < held.size(); i += 5)
                std::free(std::exchange(held[i], nullptr));
        }
    }
    ~Heap()
    {
        for (std::vector<void *> &held : m_blocks) {
            for (void *block : held)
                std::free(block);
        }
    }
    Heap(const Heap &) = delete;
    Heap &operator=(const Heap &) = delete;

private:
    static void fill(std::vector<void *> &held, std::size_t blocks)
    {
        held.reserve(blocks);
        for (std::size_t i = 0; i < blocks; ++i) {
            void *block = std::malloc(kBlock);
            std::memset(block, int(i), kBlock);
            held.push_back(block);
        }
    }

    std::vector<std::vector<void *>> m_blocks;
};

// Gives the heap's free memory back on a thread of its own, as the last teardown does; done()
// once it has.
class Trim {
public:
    Trim()
        : m_thread([this] {
            QElapsedTimer clock;
            clock.start();
            ProcessHeap::giveBackFree();
            m_ms = clock.nsecsElapsed() / 1e6;
            m_done = true;
        })
    {
    }
    ~Trim() { m_thread.join(); }
    bool done() const { return m_done; }
    double ms() const { return m_ms; }

private:
    std::atomic<bool> m_done = false;
    std::atomic<double> m_ms = 0;
    std::thread m_thread;
};

// The UI thread at work: allocations as events, texts and drawing make them (a few bytes the
// thread keeps at hand, and kilobytes its arena gives), one after another for `ms` or until
// `until` holds; the longest one, in milliseconds.
double longestAllocation(const std::function<bool()> &until, int ms)
{
    static const std::size_t sizes[] = {256, 8 * 1024, 64 * 1024};
    QElapsedTimer clock;
    clock.start();
    qint64 longest = 0;
    for (std::size_t turn = 0; !until() && clock.elapsed() < ms; ++turn) {
        const std::size_t size = sizes[turn % std::size(sizes)];
        const qint64 before = clock.nsecsElapsed();
        void *made = std::malloc(size);
        std::memset(made, 1, size);
        std::free(made);
        longest = std::max(longest, clock.nsecsElapsed() - before);
    }
    return longest / 1e6;
}

CallMediaSettings testSources()
{
    CallMediaSettings settings;
    settings.testAudio = true;
    settings.testVideo = true;
    return settings;
}

// A video call's media made and started, to its offer: milliseconds.
double callStart()
{
    QElapsedTimer clock;
    clock.start();
    CallMedia media(true, testSources());
    bool offered = false;
    QObject::connect(&media, &CallMedia::localDescription, &media, [&offered] { offered = true; });
    QString error;
    if (!media.start(&error)) {
        qWarning() << error;
        return -1;
    }
    media.setIceServers({});
    media.createOffer();
    if (!EventLoopWait::until([&offered] { return offered; }, 20000))
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

// A video call's start, once the teardowns of the calls before (and the trim of the last) are
// over.
double callStartAlone()
{
    const double ms = callStart();
    CallMedia::awaitEnded(false);
    return ms;
}

QString figures(QList<double> rounds)
{
    std::sort(rounds.begin(), rounds.end());
    return QStringLiteral("median %1 ms, longest %2 ms")
        .arg(rounds.at(rounds.size() / 2), 0, 'f', 2)
        .arg(rounds.last(), 0, 'f', 2);
}
} // namespace

class TstCallHeapBenchmark : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void theUiBesideATrim();
    void aCallStartingBesideATrim();
};

void TstCallHeapBenchmark::initTestCase()
{
    // As the app's heap.
    ProcessHeap::limitArenas();
    // The first call loads what every call shares (plugins, GStreamer's own threads).
    QVERIFY(callStartAlone() > 0);
}

void TstCallHeapBenchmark::theUiBesideATrim()
{
    QList<double> trims;
    QList<double> beside;
    QList<double> alone;
    for (int round = 0; round < kRounds; ++round) {
        Heap heap;
        {
            Trim trim;
            beside.append(longestAllocation([&trim] { return trim.done(); }, 10000));
            while (!trim.done())
                std::this_thread::yield();
            trims.append(trim.ms());
        }
        // The same work as long again, with nothing trimmed.
        alone.append(longestAllocation([] { return false; }, int(std::max(1.0, trims.last()))));
    }
    qInfo().noquote() << "a trim at a" << kHeldBytes / (1024 * 1024) << "MB heap:" << figures(trims);
    qInfo().noquote() << "the UI thread's longest allocation beside it:" << figures(beside) << "; without one:"
                      << figures(alone);
}

void TstCallHeapBenchmark::aCallStartingBesideATrim()
{
    QList<double> beside;
    QList<double> alone;
    for (int round = 0; round < kRounds; ++round) {
        {
            Heap heap;
            Trim trim;
            const double ms = callStartAlone();
            QVERIFY(ms > 0);
            beside.append(ms);
        }
        {
            Heap heap;
            const double ms = callStartAlone();
            QVERIFY(ms > 0);
            alone.append(ms);
        }
    }
    qInfo().noquote() << "a video call's start to its offer beside a trim:" << figures(beside) << "; without one:"
                      << figures(alone);
}

QTEST_MAIN(TstCallHeapBenchmark)
#include "tst_callheapbenchmark.moc"
