// GIO (under libnice) names a member "signals", which Qt defines as a keyword: a unity build may
// have read Qt's headers before these.
#pragma push_macro("signals")
#undef signals
#include <gst/gst.h>
#include <nice/agent.h>
#pragma pop_macro("signals")

#include "platform/call/CallIceAgent.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
using Agent = GstHandle<NiceAgent, g_object_unref>;

// webrtcbin's libnice agent, or null for another ICE implementation.
Agent niceAgentOf(GstElement *webrtc)
{
    const GstHandle<GObject> ice = gstProperty<GObject>(webrtc, "ice-agent");
    if (!ice || !g_object_class_find_property(G_OBJECT_GET_CLASS(ice.get()), "agent"))
        return {};
    GstHandle<GObject> agent = gstProperty<GObject>(ice.get(), "agent");
    return Agent(agent && NICE_IS_AGENT(agent.get()) ? NICE_AGENT(agent.release()) : nullptr);
}

// An agent's close never takes longer than this (it gives up at 1.4 s): the thread that waits
// for it ends in any case.
constexpr guint kCloseLimitMs = 5000;

// The closes under way. Never destroyed: a close that outlives a quitting app's wait still
// finds it while the process exits.
struct Closes {
    std::mutex mutex;
    std::condition_variable ended;
    int pending = 0;
};

Closes &closes()
{
    static auto *const state = new Closes;
    return *state;
}

// One agent's close, and what goes once it ended.
struct Close {
    Agent agent;
    GstHandle<GstElement> pipeline;
    bool ended = false;

    static void onClosed(GObject *, GAsyncResult *, gpointer close) { static_cast<Close *>(close)->ended = true; }
    static gboolean onLimit(gpointer close)
    {
        static_cast<Close *>(close)->ended = true;
        return G_SOURCE_REMOVE;
    }

    // The close answers through the context that is the thread's default when it starts.
    void run()
    {
        GMainContext *context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GSource *limit = g_timeout_source_new(kCloseLimitMs);
        g_source_set_callback(limit, onLimit, this, nullptr);
        g_source_attach(limit, context);
        nice_agent_close_async(agent.get(), onClosed, this);
        while (!ended)
            g_main_context_iteration(context, TRUE);
        g_source_destroy(limit);
        g_source_unref(limit);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        agent.reset();
        pipeline.reset();
    }
};
} // namespace

void CallIceAgent::prepare(GstElement *webrtc)
{
    if (const Agent agent = niceAgentOf(webrtc))
        g_object_set(agent.get(), "ice-tcp", FALSE, "upnp", FALSE, nullptr);
}

void CallIceAgent::gatherOn(GstElement *webrtc, const QStringList &addresses)
{
    const GstHandle<GObject> ice = gstProperty<GObject>(webrtc, "ice-agent");
    if (!ice)
        return;
    for (const QString &address : addresses) {
        gboolean added = FALSE;
        g_signal_emit_by_name(ice.get(), "add-local-ip-address", address.toUtf8().constData(), &added);
    }
}

void CallIceAgent::release(GstElement *webrtc, GstHandle<GstElement> pipeline)
{
    Agent agent = webrtc ? niceAgentOf(webrtc) : Agent();
    if (!agent)
        return;
    // A Refresh unanswered is sent again after 200 and 600 ms and given up at 1.4 s (libnice's
    // default of 7 sends waits 25 s on a dead server).
    g_object_set(agent.get(), "stun-initial-timeout", 200u, "stun-max-retransmissions", 3u, nullptr);
    {
        const std::lock_guard lock(closes().mutex);
        ++closes().pending;
    }
    std::thread([close = std::make_unique<Close>(Close{std::move(agent), std::move(pipeline)})] {
        close->run();
        const std::lock_guard lock(closes().mutex);
        --closes().pending;
        closes().ended.notify_all();
    }).detach();
}

bool CallIceAgent::awaitReleases(int ms)
{
    std::unique_lock lock(closes().mutex);
    return closes().ended.wait_for(lock, std::chrono::milliseconds(ms), [] { return closes().pending == 0; });
}
