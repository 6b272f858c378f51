// GIO (under libnice) names a member "signals", which Qt defines as a keyword: a unity build may
// have read Qt's headers before these.
#pragma push_macro("signals")
#undef signals
#include <gst/gst.h>
#include <nice/agent.h>
#pragma pop_macro("signals")

#include "platform/call/CallIceAgent.h"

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

// An agent's close never takes longer than this (it gives up at 1.4 s): the wait for it ends
// in any case.
constexpr guint kCloseLimitMs = 5000;

// One agent's close, waited for through a context of the calling thread's own.
struct Close {
    bool ended = false;

    static void onClosed(GObject *, GAsyncResult *, gpointer close) { static_cast<Close *>(close)->ended = true; }
    static gboolean onLimit(gpointer close)
    {
        static_cast<Close *>(close)->ended = true;
        return G_SOURCE_REMOVE;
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

void CallIceAgent::close(GstElement *webrtc)
{
    const Agent agent = webrtc ? niceAgentOf(webrtc) : Agent();
    if (!agent)
        return;
    // A Refresh unanswered is sent again after 200 and 600 ms and given up at 1.4 s (libnice's
    // default of 7 sends waits 25 s on a dead server).
    g_object_set(agent.get(), "stun-initial-timeout", 200u, "stun-max-retransmissions", 3u, nullptr);
    // The close answers through the context that is the thread's default when it starts.
    GMainContext *context = g_main_context_new();
    g_main_context_push_thread_default(context);
    Close close;
    GSource *limit = g_timeout_source_new(kCloseLimitMs);
    g_source_set_callback(limit, Close::onLimit, &close, nullptr);
    g_source_attach(limit, context);
    nice_agent_close_async(agent.get(), Close::onClosed, &close);
    while (!close.ended)
        g_main_context_iteration(context, TRUE);
    g_source_destroy(limit);
    g_source_unref(limit);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}
