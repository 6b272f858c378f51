// GStreamer's headers first: GLib names a parameter "signals", which Qt defines as a keyword.
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include "platform/call/CallTeardown.h"

#include "platform/call/CallIceAgent.h"
#include "platform/call/CallMediaBridge.h"
#include "platform/foundation/ProcessHeap.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
// How long relays still being allocated are waited for: a TURN server answers in moments. A
// STUN server that never answers keeps the gathering going longer, and is not waited for.
constexpr auto kGatheringWait = std::chrono::seconds(1);
constexpr auto kGatheringPoll = std::chrono::milliseconds(20);

// The teardowns under way. Never destroyed: one that outlives a quitting app's wait still finds
// it while the process exits.
struct Teardowns {
    std::mutex mutex;
    std::condition_variable ended;
    int pending = 0;
};

Teardowns &teardowns()
{
    static auto *const state = new Teardowns;
    return *state;
}

// An allocation whose answer the agent has not read yet is one it knows nothing of, and would
// never give back: webrtcbin gathers until every one is answered.
void awaitGathered(GstElement *webrtc)
{
    const auto deadline = std::chrono::steady_clock::now() + kGatheringWait;
    for (;;) {
        GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
        if (state != GST_WEBRTC_ICE_GATHERING_STATE_GATHERING || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(kGatheringPoll);
    }
}

void tearDown(GstElement *pipeline, GstElement *webrtc, CallMediaBridge &bridge)
{
    bridge.closeGates();
    if (webrtc) {
        bridge.settle(webrtc);
        awaitGathered(webrtc);
        CallIceAgent::close(webrtc);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    // webrtcbin has stopped: what it dropped unanswered goes now.
    bridge.expireRequests();
    const GstHandle<GstBus> bus(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}
} // namespace

void CallTeardown::start(GstHandle<GstElement> pipeline, GstHandle<GstElement> webrtc,
                         std::shared_ptr<CallMediaBridge> bridge)
{
    {
        const std::lock_guard lock(teardowns().mutex);
        ++teardowns().pending;
    }
    std::thread([pipeline = std::move(pipeline), webrtc = std::move(webrtc), bridge = std::move(bridge)]() mutable {
        tearDown(pipeline.get(), webrtc.get(), *bridge);
        webrtc.reset();
        pipeline.reset();
        bridge.reset();
        // What the call's threads freed lies in the arenas they used: given back once the call
        // has gone, else each video call leaves megabytes resident.
        ProcessHeap::giveBackFree();
        const std::lock_guard lock(teardowns().mutex);
        --teardowns().pending;
        teardowns().ended.notify_all();
    }).detach();
}

bool CallTeardown::awaitAll(int ms)
{
    std::unique_lock lock(teardowns().mutex);
    return teardowns().ended.wait_for(lock, std::chrono::milliseconds(ms), [] { return teardowns().pending == 0; });
}
