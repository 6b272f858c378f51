#include "platform/media/GStreamerRuntime.h"

#include <QDebug>

#include <gst/gst.h>

#include <mutex>

bool GStreamerRuntime::ready(QString *error)
{
    static std::once_flag once;
    static QString failure;
    std::call_once(once, [] {
        GError *gerror = nullptr;
        if (!gst_init_check(nullptr, nullptr, &gerror)) {
            failure = QString::fromUtf8(gerror ? gerror->message : "GStreamer cannot start");
            qWarning() << "GStreamer cannot start:" << failure;
        }
        g_clear_error(&gerror);
    });
    if (!failure.isEmpty() && error)
        *error = failure;
    return failure.isEmpty();
}
