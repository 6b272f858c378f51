#include "platform/call/CallMediaBridge.h"

#include <utility>

void CallMediaBridge::drop()
{
    std::lock_guard lock(m_mutex);
    m_live = false;
    // The scalers' pads hold hooks to the bridge: held here too, they would keep each other.
    for (Pictures &pictures : m_pictures) {
        pictures.box.reset();
        pictures.caps.reset();
        pictures.newest = {};
    }
}

void CallMediaBridge::addGate(GstElement *gate)
{
    std::lock_guard lock(m_mutex);
    if (m_gatesOpen)
        g_object_set(gate, "drop", FALSE, nullptr);
    else
        m_gates.push_back(gstRef(gate));
}

void CallMediaBridge::openGates()
{
    std::lock_guard lock(m_mutex);
    m_gatesOpen = true;
    for (const GstHandle<GstElement> &gate : std::exchange(m_gates, {}))
        g_object_set(gate.get(), "drop", FALSE, nullptr);
}

void CallMediaBridge::showPictures(bool local, bool shown, QSize size)
{
    std::lock_guard lock(m_mutex);
    Pictures &pictures = m_pictures[local ? 1 : 0];
    pictures.shown = shown;
    if (size == pictures.size)
        return;
    pictures.size = size;
    scale(pictures);
}

bool CallMediaBridge::picturesShown(bool local)
{
    std::lock_guard lock(m_mutex);
    return m_pictures[local ? 1 : 0].shown;
}

void CallMediaBridge::addPictureScaler(bool local, GstElement *box, GstElement *caps)
{
    std::lock_guard lock(m_mutex);
    if (!m_live)
        return;
    Pictures &pictures = m_pictures[local ? 1 : 0];
    pictures.box = gstRef(box);
    pictures.caps = gstRef(caps);
    scale(pictures);
}

void CallMediaBridge::setPictureSource(bool local, QSize source)
{
    std::lock_guard lock(m_mutex);
    Pictures &pictures = m_pictures[local ? 1 : 0];
    if (source == pictures.source)
        return;
    pictures.source = source;
    scale(pictures);
}

// Crops the source to the proportions of the size it fills, evenly on both sides, and has it
// scaled to that size: only what shows is converted, and the picture is drawn as it comes.
void CallMediaBridge::scale(Pictures &pictures)
{
    if (!pictures.box || !pictures.caps)
        return;
    const QSize source = pictures.source;
    const QSize size = pictures.size;
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    if (!size.isEmpty() && !source.isEmpty()) {
        const qint64 sourceWide = qint64(source.width()) * size.height();
        const qint64 drawnWide = qint64(size.width()) * source.height();
        if (sourceWide > drawnWide) {
            const int cut = source.width() - int(drawnWide / size.height());
            left = cut / 2;
            right = cut - left;
        } else {
            const int cut = source.height() - int(qint64(source.width()) * size.height() / size.width());
            top = cut / 2;
            bottom = cut - top;
        }
    }
    g_object_set(pictures.box.get(), "left", left, "right", right, "top", top, "bottom", bottom, nullptr);
    const GstHandle<GstCaps> caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx",
                                                      "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr));
    if (!size.isEmpty())
        gst_caps_set_simple(caps.get(), "width", G_TYPE_INT, size.width(), "height", G_TYPE_INT, size.height(), nullptr);
    g_object_set(pictures.caps.get(), "caps", caps.get(), nullptr);
}

bool CallMediaBridge::keepPicture(QVideoFrame frame, bool local)
{
    std::lock_guard lock(m_mutex);
    if (!m_live)
        return false;
    Pictures &pictures = m_pictures[local ? 1 : 0];
    pictures.newest = std::move(frame);
    return !std::exchange(pictures.posted, true);
}

CallMediaBridge::Picture CallMediaBridge::takePicture(bool local)
{
    std::lock_guard lock(m_mutex);
    Pictures &pictures = m_pictures[local ? 1 : 0];
    pictures.posted = false;
    return {std::exchange(pictures.newest, {}), pictures.source};
}
