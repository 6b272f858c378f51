#pragma once

#include "platform/call/CallIceServer.h"
#include "platform/media/GstHandle.h"

#include <QList>

#include <memory>

class CallMediaBridge;

// The end of a call's pipeline, on a thread of its own so that no one waits for it: the
// pipeline's bus says nothing more and the media stop going either way at once; webrtcbin
// finishes what it was asked; the relays still being allocated land (a second at most) and the
// ICE agent gives every relay back while the pipeline still reads the TURN servers' answers (an
// allocation still unanswered then is one it cannot give back: the log names each);
// then the pipeline stops and goes, with what webrtcbin dropped unanswered. The last of them,
// once no call has lived for a few seconds, gives the memory the calls' threads freed back to
// the system, unless the app quits. A quitting app waits for every one, and their threads,
// before it exits.
class CallTeardown {
public:
    CallTeardown() = delete;

    // A call's media are made: the heap is not trimmed while they live, nor one about to be.
    static void callMade();
    // The call's media go: `pipeline` (holding `webrtc`, given the TURN servers `relays`; null
    // when none was built) ends apart, and the bridge reports nothing any more.
    static void start(GstHandle<GstElement> pipeline, GstHandle<GstElement> webrtc,
                      std::shared_ptr<CallMediaBridge> bridge, QList<CallIceServer> relays);
    // Waits for the teardowns under way to end and their threads to be gone, within their budget
    // (AwaitMs: the settling, the relays still being allocated and the ICE agent's close, a
    // second, a second and 1.4 s at most); none trims the heap meanwhile, nor begins to. False
    // when some did not end in time. Once the app quits (`appQuits`) the budget is QuitMs: the
    // relays still being allocated are waited for only as long as it leaves the close.
    static constexpr int AwaitMs = 4000;
    static constexpr int QuitMs = 3000;
    static bool awaitAll(bool appQuits);

    // What the last teardown runs to give the heap back: ProcessHeap's by default (where it gives
    // anything back), a test's stand-in that counts the trims.
    using HeapTrim = void (*)();
    static void setHeapTrim(HeapTrim trim);
};
