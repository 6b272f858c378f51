#pragma once

// The C library's heap, kept small in a process whose media threads come and go. glibc gives
// each thread that meets a busy heap an arena of its own, up to eight a core, and an arena keeps
// what its threads freed for their next allocation: every call's GStreamer and ICE threads
// leave megabytes free in arenas of their own, which stay resident. Elsewhere than on glibc, and
// under AddressSanitizer (whose heap is its own), both do nothing.
class ProcessHeap {
public:
    ProcessHeap() = delete;

    // Few arenas, shared by all threads: before the app's threads start.
    static void limitArenas();
    // Hands the free memory at the arenas' tops and their free pages back to the system. It
    // holds each arena while it walks it, the longer the more there is to give back (a second in
    // all for 50 MB freed in a 200-MB heap): on a thread of no one's waiting, when no one needs
    // the arenas.
    static void giveBackFree();
    // Whether giveBackFree() gives anything back here.
    static bool givesBack();
};
