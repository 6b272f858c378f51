#pragma once

#include "platform/media/GstHandle.h"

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
    // Lets go of a stopped call's `pipeline`, which holds `webrtc`, once the agent has given back
    // its TURN allocations (a Refresh of lifetime 0 to each server, answered or given up within
    // 1.4 s); its sockets and threads go with the pipeline. The close is waited for on a thread
    // of its own, through a GLib context of its own: it ends whatever runs the app's event loop,
    // and while the app quits.
    static void release(GstElement *webrtc, GstHandle<GstElement> pipeline);
    // Waits at most `ms` for the closes under way: a quitting app gives its relays back before
    // it exits. False when some did not end in time.
    static bool awaitReleases(int ms);
};
