#pragma once

#include <QString>

// GStreamer for everything that decodes, encodes or calls with it: started once, on first use,
// from whichever thread asks first.
class GStreamerRuntime {
public:
    // Whether GStreamer runs; false (with one warning, and the reason in `error`) when it
    // cannot start.
    static bool ready(QString *error = nullptr);
};
