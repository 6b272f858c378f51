/*
 * Grabs a movie's first video frame. It builds a GStreamer pipeline that decodes the file, turns
 * the picture upright and converts it to RGBx, then prerolls the pipeline in the paused state and
 * takes the frame held by the appsink. read tries each path in turn and scales the first picture
 * it gets. readLater runs read on a thread-pool thread and hands the result back through a
 * QFutureWatcher owned by the context.
 */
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

// A phone's movie stands as it was held: its orientation tag turns the picture. The decoder
// shows its video only; the converter takes the first stream it offers.
const char *const kFirstFrame = "uridecodebin name=in expose-all-streams=false ! videoconvert ! "
                                "videoflip video-direction=auto ! videoconvert ! "
                                "appsink name=out caps=video/x-raw,format=RGBx sync=false max-buffers=1";

QImage decodeFirstFrame(const QString &path)
{
    if (!QFileInfo(path).isFile() || !GStreamerRuntime::ready())
        return {};
    const QByteArray file = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    // The URI is built from the absolute path; without one, no pipeline is parsed and the result
    // is null.
    const GstHandle<gchar> uri(gst_filename_to_uri(file.constData(), nullptr));
    const GstHandle<GstElement> pipeline =
        uri ? GStreamerRuntime::parse(kFirstFrame, GStreamerRuntime::Made::Pipeline) : GstHandle<GstElement>();
    if (!pipeline)
        return {};
    const GstHandle<GstElement> decoder(gst_bin_get_by_name(GST_BIN(pipeline.get()), "in"));
    const GstHandle<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
    const GstHandle<GstCaps> video(gst_caps_from_string("video/x-raw(ANY)"));
    g_object_set(decoder.get(), "uri", uri.get(), "caps", video.get(), nullptr);

    QImage picture;
    // Pausing prerolls the pipeline: the sink receives one buffer and the stream does not run on.
    // Both the state change and the wait for it must succeed within the timeout, or no picture is
    // taken.
    if (gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE
        && gst_element_get_state(pipeline.get(), nullptr, nullptr, kFirstFrameTimeout) == GST_STATE_CHANGE_SUCCESS) {
        // The preroll sample is the first decoded frame; try_pull waits up to the same ten seconds
        // for it.
        if (const GstHandle<GstSample> sample{gst_app_sink_try_pull_preroll(GST_APP_SINK(sink.get()), kFirstFrameTimeout)}) {
            GstVideoInfo info;
            GstMapInfo map;
            GstBuffer *buffer = gst_sample_get_buffer(sample.get());
            if (buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get()))
                && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const int width = GST_VIDEO_INFO_WIDTH(&info);
                const int height = GST_VIDEO_INFO_HEIGHT(&info);
                const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
                // The mapped buffer must hold every row at its stride. For example, 640x480 with a
                // stride of 2560 needs 1,228,800 bytes.
                if (width > 0 && height > 0 && map.size >= gsize(stride) * gsize(height))
                    picture = QImage(map.data, width, height, stride, QImage::Format_RGBX8888).copy();
                gst_buffer_unmap(buffer, &map);
            }
        }
    }
    // Every path that got a pipeline puts it back to NULL, releasing the file and the decoder
    // before returning.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return picture;
}
} // namespace

QImage VideoFirstFrame::read(const QStringList &paths, int maxSide)
{
    for (const QString &path : paths) {
        const QImage picture = decodeFirstFrame(path);
        if (picture.isNull())
            continue;
        // A picture already within maxSide comes back unscaled. Otherwise the long side is brought
        // down to maxSide, so a 1920x1080 frame with maxSide 320 becomes 320x180.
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
        // The watcher deletes itself after it delivers; result() is still read before that
        // deferred deletion happens.
        watcher->deleteLater();
        if (completion)
            completion(watcher->result());
    });
    // paths and maxSide are captured by value because the task runs after this call has returned.
    watcher->setFuture(QtConcurrent::run([paths, maxSide] { return read(paths, maxSide); }));
}
