// GIO (under libnice) names a member "signals", which Qt defines as a keyword: a unity build may
// have read Qt's headers before these.
#pragma push_macro("signals")
#undef signals
#include <gst/gst.h>
#include <nice/agent.h>
#pragma pop_macro("signals")

#include "platform/call/CallIceAgent.h"

#include <QHostAddress>

#include <algorithm>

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

// The agent asks each TURN server for a relay from each of its host addresses in each stream's
// component, naming no lifetime: the server keeps one for its default.
constexpr int kTurnDefaultLifetimeS = 600;
// Stream ids are handed out from 1 up; a call has a few at most.
constexpr guint kStreamIds = 16;
constexpr guint kComponents = 2;

QHostAddress addressOf(const NiceAddress &address)
{
    gchar text[NICE_ADDRESS_STRING_LEN];
    nice_address_to_string(&address, text);
    return QHostAddress(QString::fromLatin1(text));
}

// Whether a relay on `relayed` was made by `server`, one of `servers`. The agent's copies of its
// candidates do not say which server made a relay: it is the one server there is, else the one
// whose address the relay is on (a server relays from its own address unless told otherwise), a
// server named by a host name taking those that are on no other's.
bool madeBy(const QHostAddress &relayed, const CallIceServer &server, const QList<CallIceServer> &servers)
{
    const auto on = [&relayed](const CallIceServer &one) { return QHostAddress(one.host) == relayed; };
    if (servers.size() == 1)
        return true;
    if (!QHostAddress(server.host).isNull())
        return on(server);
    return std::none_of(servers.cbegin(), servers.cend(), on);
}

// Whether a request from `host` can reach a server at `server` (null: somewhere not on this
// machine, of either family): one of the same family, on loopback only from loopback.
bool reaches(const QHostAddress &host, const QHostAddress &server)
{
    if (server.isNull())
        return !host.isLoopback();
    return host.protocol() == server.protocol() && host.isLoopback() == server.isLoopback();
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

QStringList CallIceAgent::unansweredRelays(GstElement *webrtc, const QList<CallIceServer> &relays)
{
    const Agent agent = webrtc ? niceAgentOf(webrtc) : Agent();
    if (!agent || relays.isEmpty())
        return {};
    QStringList left;
    for (guint stream = 1; stream <= kStreamIds; ++stream) {
        for (guint component = 1; component <= kComponents; ++component) {
            GSList *const candidates = nice_agent_get_local_candidates(agent.get(), stream, component);
            for (const CallIceServer &server : relays) {
                QHostAddress where(server.host);
                int answered = 0;
                for (const GSList *item = candidates; item; item = item->next) {
                    const auto *candidate = static_cast<const NiceCandidate *>(item->data);
                    const QHostAddress relayed = addressOf(candidate->addr);
                    if (candidate->type == NICE_CANDIDATE_TYPE_RELAYED && madeBy(relayed, server, relays)) {
                        ++answered;
                        if (where.isNull())
                            where = relayed;
                    }
                }
                int asked = 0;
                for (const GSList *item = candidates; item; item = item->next) {
                    const auto *candidate = static_cast<const NiceCandidate *>(item->data);
                    if (candidate->type == NICE_CANDIDATE_TYPE_HOST && candidate->transport == NICE_CANDIDATE_TRANSPORT_UDP
                        && reaches(addressOf(candidate->addr), where))
                        ++asked;
                }
                const QString name = QStringLiteral("%1:%2 (%3)")
                                         .arg(server.host.contains(QLatin1Char(':'))
                                                  ? QLatin1Char('[') + server.host + QLatin1Char(']')
                                                  : server.host)
                                         .arg(server.port)
                                         .arg(server.transport == CallIceServer::Transport::Tcp ? QLatin1String("tcp")
                                                                                                : QLatin1String("udp"));
                for (int i = answered; i < asked; ++i)
                    left << QStringLiteral("a relay allocation asked of the TURN server %1 had no answer as the "
                                           "call's media ended and cannot be given back: left on the relay server "
                                           "for up to %2 s")
                                .arg(name)
                                .arg(kTurnDefaultLifetimeS);
            }
            g_slist_free_full(candidates, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
        }
    }
    return left;
}
