#pragma once

// GStreamer for the media helpers that decode and encode with it: started once, on first use,
// from whichever thread asks first.
class GStreamerRuntime {
public:
    // Whether GStreamer runs; false (with one warning) when it cannot start.
    static bool ready();
};
