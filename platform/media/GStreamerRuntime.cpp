/*
 * Starts GStreamer once and builds elements from gst-launch descriptions, taking ownership of the
 * floating result.
 */
#include "platform/media/GStreamerRuntime.h"

#include <QDebug>

#include <mutex>

bool GStreamerRuntime::ready(QString *error)
{
    static std::once_flag once;
    static QString failure;
    // call_once makes concurrent first callers wait for one initialization; failure stays empty
    // when it succeeds, and every later call reads the same answer.
    std::call_once(once, [] {
        GstHandle<GError> gerror;
        if (!gst_init_check(nullptr, nullptr, gstOut(gerror))) {
            failure = QString::fromUtf8(gerror ? gerror->message : "GStreamer cannot start");
            qWarning() << "GStreamer cannot start:" << failure;
        }
    });
    if (!failure.isEmpty() && error)
        *error = failure;
    return failure.isEmpty();
}

GstHandle<GstElement> GStreamerRuntime::parse(const std::string &description, Made made, QString *error)
{
    if (!ready(error))
        return {};
    GstHandle<GError> gerror;
    // gerror takes the error when this full expression ends, so the check below already sees it.
    GstElement *floating = made == Made::Bin
        ? gst_parse_bin_from_description(description.c_str(), TRUE, gstOut(gerror))
        : gst_parse_launch(description.c_str(), gstOut(gerror));
    // ref_sink turns the floating reference into the one the handle owns.
    GstHandle<GstElement> elements(floating ? GST_ELEMENT(gst_object_ref_sink(floating)) : nullptr);
    // A description GStreamer made only in part (an element missing) is no description.
    if (gerror || !elements) {
        if (error)
            *error = QString::fromUtf8(gerror ? gerror->message : "no elements");
        return {};
    }
    return elements;
}
