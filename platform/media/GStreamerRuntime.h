#pragma once

#include "platform/media/GstHandle.h"

#include <QString>

#include <string>

// GStreamer for everything that decodes, encodes or calls with it: started once, on first use,
// from whichever thread asks first.
class GStreamerRuntime {
public:
    // Whether GStreamer runs; false (with one warning, and the reason in `error`) when it
    // cannot start.
    static bool ready(QString *error = nullptr);

    enum class Made {
        Pipeline, // to run on its own
        Bin, // to add to a pipeline: its one unlinked source and sink pads are its own
    };
    // `description` in gst-launch's words, made into elements the handle owns (not floating);
    // null, with the reason in `error`, when GStreamer does not run, an element is missing or a
    // link cannot be made.
    static GstHandle<GstElement> parse(const std::string &description, Made made, QString *error = nullptr);
};
