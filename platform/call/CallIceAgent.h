#pragma once

#include "platform/call/CallIceServer.h"
#include "platform/media/GstHandle.h"

#include <QList>
#include <QStringList>

// The libnice agent under a call's webrtcbin, for what the call asks of it beyond webrtcbin's own
// properties.
class CallIceAgent {
public:
    CallIceAgent() = delete;

    // Before anything is gathered: candidates over UDP only (ICE-UDP is what the partner is
    // told of), no UPnP search of the local network (a member's router learns nothing of the
    // call, relay-only calls least of all).
    static void prepare(GstElement *webrtc);
    // Candidates on `addresses` only; none: on every interface but loopback.
    static void gatherOn(GstElement *webrtc, const QStringList &addresses);
    // Has the agent give back its TURN allocations (a Refresh of lifetime 0 to each server,
    // answered or given up within 1.4 s), and returns once it did: on a thread that may wait, in
    // a pipeline that still reads the servers' answers. The close is waited for through a GLib
    // context of the calling thread's own, whatever runs the app's event loop.
    static void close(GstElement *webrtc);
    // The relay allocations asked of `relays` (the TURN servers webrtcbin was given) that the agent
    // has no answer to, one line each, naming its server and its lifetime there: one the server
    // made but the agent never heard of, it cannot give back.
    static QStringList unansweredRelays(GstElement *webrtc, const QList<CallIceServer> &relays);
};
