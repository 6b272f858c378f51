#include "platform/media/VideoFirstFrame.h"

#include "platform/media/GStreamerRuntime.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace {
// How long a file may take to show its first frame; a broken or stalled one gives up.
constexpr GstClockTime kFirstFrameTimeout = 10 * GST_SECOND;

// Adds `factory` to `bin` and links it after `previous`; nullptr when it cannot.
GstElement *appendElement(GstElement *bin, GstElement *previous, const char *factory)
{
    GstElement *element = gst_element_factory_make(factory, nullptr);
    if (!element)
        return nullptr;
    gst_bin_add(GST_BIN(bin), element);
    if (previous && !gst_element_link(previous, element))
        return nullptr;
    return element;
}

// The decoder's video pad goes to the converter; anything else it offers stays unlinked.
void linkVideoPad(GstElement *, GstPad *pad, gpointer converter)
{
    GstPad *sink = gst_element_get_static_pad(GST_ELEMENT(converter), "sink");
    if (!gst_pad_is_linked(sink))
        gst_pad_link(pad, sink);
    gst_object_unref(sink);
}

QImage decodeFirstFrame(const QString &path)
{
    if (!QFileInfo(path).isFile() || !GStreamerRuntime::ready())
        return {};
    const QByteArray file = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    gchar *uri = gst_filename_to_uri(file.constData(), nullptr);
    if (!uri)
        return {};
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *decoder = appendElement(pipeline, nullptr, "uridecodebin");
    GstElement *converter = appendElement(pipeline, nullptr, "videoconvert");
    // A phone's movie stands as it was held: its orientation tag turns the picture.
    GstElement *upright = appendElement(pipeline, converter, "videoflip");
    GstElement *sink = nullptr;
    if (decoder && converter && upright) {
        g_object_set(upright, "video-direction", GST_VIDEO_ORIENTATION_AUTO, nullptr);
        GstElement *colours = appendElement(pipeline, upright, "videoconvert");
        sink = colours ? appendElement(pipeline, nullptr, "appsink") : nullptr;
        if (sink) {
            GstCaps *rgb = gst_caps_from_string("video/x-raw,format=RGBx");
            g_object_set(sink, "caps", rgb, "sync", FALSE, "max-buffers", 1, nullptr);
            gst_caps_unref(rgb);
            if (!gst_element_link(colours, sink))
                sink = nullptr;
        }
        GstCaps *video = gst_caps_from_string("video/x-raw(ANY)");
        g_object_set(decoder, "uri", uri, "caps", video, "expose-all-streams", FALSE, nullptr);
        gst_caps_unref(video);
        g_signal_connect(decoder, "pad-added", G_CALLBACK(linkVideoPad), converter);
    }
    g_free(uri);

    QImage picture;
    if (sink && gst_element_set_state(pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE
        && gst_element_get_state(pipeline, nullptr, nullptr, kFirstFrameTimeout) == GST_STATE_CHANGE_SUCCESS) {
        if (GstSample *sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), kFirstFrameTimeout)) {
            GstVideoInfo info;
            GstMapInfo map;
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            if (buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
                && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const int width = GST_VIDEO_INFO_WIDTH(&info);
                const int height = GST_VIDEO_INFO_HEIGHT(&info);
                const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
                if (width > 0 && height > 0 && map.size >= gsize(stride) * gsize(height))
                    picture = QImage(map.data, width, height, stride, QImage::Format_RGBX8888).copy();
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
        }
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return picture;
}
} // namespace

QImage VideoFirstFrame::read(const QStringList &paths, int maxSide)
{
    for (const QString &path : paths) {
        const QImage picture = decodeFirstFrame(path);
        if (picture.isNull())
            continue;
        if (qMax(picture.width(), picture.height()) <= maxSide)
            return picture;
        return picture.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return {};
}

void VideoFirstFrame::readLater(const QStringList &paths, int maxSide, QObject *context,
                                std::function<void(const QImage &)> completion)
{
    // The watcher goes with `context`, and what it would report with it.
    auto *watcher = new QFutureWatcher<QImage>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, completion] {
        watcher->deleteLater();
        if (completion)
            completion(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([paths, maxSide] { return read(paths, maxSide); }));
}
