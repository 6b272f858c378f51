// GStreamer's headers first: GLib names a parameter "signals", which Qt defines as a keyword.
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include "platform/call/CallTeardown.h"

#include "platform/call/CallIceAgent.h"
#include "platform/call/CallMediaBridge.h"
#include "platform/foundation/ProcessHeap.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcCallMedia)

namespace {
using Clock = std::chrono::steady_clock;

// How long relays still being allocated are waited for: a TURN server answers in moments. A
// STUN server that never answers keeps the gathering going longer, and is not waited for.
constexpr auto kGatheringWait = std::chrono::seconds(1);
constexpr auto kGatheringPoll = std::chrono::milliseconds(20);
// How long no call is to live before the heap is trimmed: a call placed again right after the
// last one never meets the trim, which holds each arena for as long as it takes to give its free
// pages back (a second in all at a heap of 200 MB).
constexpr auto kTrimDelay = std::chrono::seconds(5);
// What a quitting app's wait leaves the ICE agent's close (it gives up at 1.4 s) and the
// pipeline's stop, after the relays still being allocated.
constexpr auto kCloseTime = std::chrono::milliseconds(1600);

struct Teardown {
    std::thread thread;
    bool ended = false;
};

// The calls whose media live and the teardowns of those that went. Never destroyed: a teardown
// that outlives a quitting app's wait still finds it while the process exits.
struct Teardowns {
    std::mutex mutex;
    std::condition_variable ended;
    int live = 0;
    int awaiting = 0; // threads waiting for the teardowns: none trims the heap meanwhile
    std::list<Teardown> underWay; // their threads joined once they ended
    // No relay still being allocated is waited for beyond this: the app quits.
    std::atomic<Clock::time_point> gatheringEnds = Clock::time_point::max();
    CallTeardown::HeapTrim trim = ProcessHeap::givesBack() ? &ProcessHeap::giveBackFree : nullptr;

    bool quitting() const { return gatheringEnds.load() != Clock::time_point::max(); }

    std::ptrdiff_t unfinished() const
    {
        return std::count_if(underWay.cbegin(), underWay.cend(), [](const Teardown &teardown) { return !teardown.ended; });
    }
    // With the mutex held: the threads of the teardowns that ended are gone once this returns.
    void joinEnded()
    {
        for (auto it = underWay.begin(); it != underWay.end();) {
            if (!it->ended) {
                ++it;
                continue;
            }
            it->thread.join();
            it = underWay.erase(it);
        }
    }
};

Teardowns &teardowns()
{
    static auto *const state = new Teardowns;
    return *state;
}

// An allocation whose answer the agent has not read yet is one it knows nothing of, and would
// never give back (the agent still completes it after its close): webrtcbin gathers until every
// one is answered. A quitting app waits for them only as long as its wait leaves the close.
// False when some are still unanswered.
bool awaitGathered(GstElement *webrtc)
{
    const auto deadline = Clock::now() + kGatheringWait;
    for (;;) {
        GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
        const auto now = Clock::now();
        if (state != GST_WEBRTC_ICE_GATHERING_STATE_GATHERING)
            return true;
        if (now >= deadline || now >= teardowns().gatheringEnds.load())
            return false;
        std::this_thread::sleep_for(kGatheringPoll);
    }
}

void tearDown(GstElement *pipeline, GstElement *webrtc, CallMediaBridge &bridge, const QList<CallIceServer> &relays)
{
    // What the pipeline posts from here on is dropped unread: nothing of a call that went is
    // logged, by a thread that may end after the app's logging has. (The relays left are logged
    // while a quitting app still waits for the teardown: the wait for them ends before its own.)
    const GstHandle<GstBus> bus(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    gst_bus_set_flushing(bus.get(), TRUE);
    bridge.closeGates();
    if (webrtc) {
        bridge.settle(webrtc);
        if (!awaitGathered(webrtc)) {
            for (const QString &left : CallIceAgent::unansweredRelays(webrtc, relays))
                qCWarning(lcCallMedia).noquote() << left;
        }
        CallIceAgent::close(webrtc);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    // webrtcbin has stopped: what it dropped unanswered goes now.
    bridge.expireRequests();
}
} // namespace

void CallTeardown::callMade()
{
    const std::lock_guard lock(teardowns().mutex);
    ++teardowns().live;
    teardowns().ended.notify_all();
}

void CallTeardown::start(GstHandle<GstElement> pipeline, GstHandle<GstElement> webrtc,
                         std::shared_ptr<CallMediaBridge> bridge, QList<CallIceServer> relays)
{
    Teardowns &state = teardowns();
    const std::lock_guard lock(state.mutex);
    --state.live;
    state.joinEnded();
    if (!pipeline)
        return;
    Teardown &teardown = state.underWay.emplace_back();
    teardown.thread = std::thread([&teardown, pipeline = std::move(pipeline), webrtc = std::move(webrtc),
                                   bridge = std::move(bridge), relays = std::move(relays)]() mutable {
        tearDown(pipeline.get(), webrtc.get(), *bridge, relays);
        webrtc.reset();
        pipeline.reset();
        bridge.reset();
        Teardowns &all = teardowns();
        std::unique_lock lock(all.mutex);
        // What the calls' threads freed lies in the arenas they used, and is given back once the
        // last call has gone and none has come for a while (else each video call leaves megabytes
        // resident): not while a call lives, whose threads would wait for the arenas, nor while
        // anyone waits for the teardowns, nor once the app quits: its exit gives everything back.
        const auto idle = [&all] { return all.live == 0 && all.awaiting == 0 && !all.quitting(); };
        if (const CallTeardown::HeapTrim trim = all.trim; trim && idle() && all.unfinished() == 1
            && !all.ended.wait_for(lock, kTrimDelay, [&idle] { return !idle(); })) {
            lock.unlock();
            trim();
            lock.lock();
        }
        teardown.ended = true;
        all.ended.notify_all();
    });
}

bool CallTeardown::awaitAll(bool appQuits)
{
    Teardowns &state = teardowns();
    std::unique_lock lock(state.mutex);
    if (appQuits && !state.quitting())
        state.gatheringEnds = Clock::now() + std::chrono::milliseconds(QuitMs) - kCloseTime;
    ++state.awaiting;
    state.ended.notify_all();
    const bool ended = state.ended.wait_for(lock, std::chrono::milliseconds(appQuits ? QuitMs : AwaitMs),
                                            [&state] { return state.unfinished() == 0; });
    --state.awaiting;
    state.joinEnded();
    return ended;
}

void CallTeardown::setHeapTrim(HeapTrim trim)
{
    const std::lock_guard lock(teardowns().mutex);
    teardowns().trim = trim;
}
