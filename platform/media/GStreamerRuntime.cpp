#include "platform/media/GStreamerRuntime.h"

#include <QDebug>

#include <gst/gst.h>

#include <mutex>

bool GStreamerRuntime::ready()
{
    static std::once_flag once;
    static bool running = false;
    std::call_once(once, [] {
        GError *error = nullptr;
        running = gst_init_check(nullptr, nullptr, &error);
        if (!running)
            qWarning() << "GStreamer cannot start:" << (error ? error->message : "");
        g_clear_error(&error);
    });
    return running;
}
