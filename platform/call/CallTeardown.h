#pragma once

#include "platform/media/GstHandle.h"

#include <memory>

class CallMediaBridge;

// The end of a call's pipeline, on a thread of its own so that no one waits for it: the media
// stop going either way at once; webrtcbin finishes what it was asked; the relays still being
// allocated land (a second at most) and the ICE agent gives every relay back while the
// pipeline still reads the TURN servers' answers; then the pipeline stops and goes, with what
// webrtcbin dropped unanswered, and the heap gives the memory its threads freed back to the
// system. A quitting app waits for those under way.
class CallTeardown {
public:
    CallTeardown() = delete;

    // `pipeline` holds `webrtc`; the bridge reports nothing any more.
    static void start(GstHandle<GstElement> pipeline, GstHandle<GstElement> webrtc,
                      std::shared_ptr<CallMediaBridge> bridge);
    // Waits at most `ms` for the teardowns under way; false when some did not end in time.
    static bool awaitAll(int ms);
};
