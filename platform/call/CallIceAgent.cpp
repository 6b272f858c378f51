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

void onClosed(GObject *, GAsyncResult *, gpointer pipeline)
{
    const GstHandle<GstElement> released(static_cast<GstElement *>(pipeline));
}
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
    const Agent agent = webrtc ? niceAgentOf(webrtc) : Agent();
    if (!agent)
        return;
    // A Refresh unanswered is sent again after 200 and 600 ms and given up at 1.4 s (libnice's
    // default of 7 sends waits 25 s on a dead server).
    g_object_set(agent.get(), "stun-initial-timeout", 200u, "stun-max-retransmissions", 3u, nullptr);
    nice_agent_close_async(agent.get(), onClosed, pipeline.release());
}
