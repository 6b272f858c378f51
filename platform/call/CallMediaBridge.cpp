#include "platform/call/CallMediaBridge.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <utility>

// What a promise of the bridge's carries: the asker's answer and data. The data holds a hook,
// and so the bridge, for as long as the request lives.
struct CallMediaBridge::Request {
    CallMediaBridge *bridge;
    GstPromiseChangeFunc answered;
    gpointer data;
    GDestroyNotify release;

    static void onAnswer(GstPromise *promise, gpointer request)
    {
        const auto *asked = static_cast<const Request *>(request);
        asked->bridge->forget(promise);
        asked->answered(promise, asked->data);
    }
    static void dispose(gpointer request)
    {
        const auto *asked = static_cast<const Request *>(request);
        asked->release(asked->data);
        delete asked;
    }
};

void CallMediaBridge::ask(GstElement *webrtc, const char *signal, gpointer argument, GstPromiseChangeFunc answered,
                          gpointer data, GDestroyNotify release)
{
    const std::lock_guard askingNow(m_asking);
    {
        const std::lock_guard lock(m_mutex);
        if (!m_live) {
            release(data);
            return;
        }
    }
    GstPromise *promise =
        gst_promise_new_with_change_func(Request::onAnswer, new Request{this, answered, data, release}, Request::dispose);
    // webrtcbin may answer at once, on this thread: the promise lives through the emission.
    const GstHandle<GstPromise> asking(gst_promise_ref(promise));
    {
        std::lock_guard lock(m_mutex);
        m_requests.emplace_back(promise);
    }
    g_signal_emit_by_name(webrtc, signal, argument, promise);
}

void CallMediaBridge::forget(GstPromise *promise)
{
    GstHandle<GstPromise> answered; // given back once the lock is
    std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_requests.begin(), m_requests.end(),
                                    [promise](const GstHandle<GstPromise> &request) { return request.get() == promise; });
    if (found == m_requests.end())
        return;
    answered = std::move(*found);
    m_requests.erase(found);
}

void CallMediaBridge::settle(GstElement *webrtc)
{
    // webrtcbin runs its tasks in turn: this one's answer comes after all those before it.
    struct Settled {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
    };
    const auto settled = std::make_shared<Settled>();
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *, gpointer data) {
            auto *state = static_cast<std::shared_ptr<Settled> *>(data)->get();
            const std::lock_guard lock(state->mutex);
            state->done = true;
            state->answered.notify_all();
        },
        new std::shared_ptr<Settled>(settled), [](gpointer data) { delete static_cast<std::shared_ptr<Settled> *>(data); });
    const GstHandle<GstPromise> held(promise);
    g_signal_emit_by_name(webrtc, "get-stats", nullptr, promise);
    std::unique_lock lock(settled->mutex);
    settled->answered.wait_for(lock, std::chrono::seconds(1), [&settled] { return settled->done; });
}

void CallMediaBridge::expireRequests()
{
    std::vector<GstHandle<GstPromise>> unanswered;
    {
        std::lock_guard lock(m_mutex);
        unanswered = std::exchange(m_requests, {});
    }
    for (const GstHandle<GstPromise> &request : unanswered)
        gst_promise_expire(request.get());
}

void CallMediaBridge::drop()
{
    const std::lock_guard asking(m_asking);
    std::lock_guard lock(m_mutex);
    m_live = false;
    // No picture or sound is copied for no one; the scalers' pads hold hooks to the bridge:
    // held here too, they would keep each other.
    heard = false;
    for (Pictures &pictures : m_pictures) {
        pictures.shown = false;
        pictures.crop.reset();
        pictures.caps.reset();
        pictures.newest = {};
    }
}

void CallMediaBridge::addGate(GstElement *gate)
{
    std::lock_guard lock(m_mutex);
    if (m_gateState == GateState::Closed)
        return;
    if (m_gateState == GateState::Open)
        g_object_set(gate, "drop", FALSE, nullptr);
    m_gates.push_back(gstRef(gate));
}

void CallMediaBridge::openGates()
{
    std::lock_guard lock(m_mutex);
    if (m_gateState != GateState::Shut)
        return;
    m_gateState = GateState::Open;
    for (const GstHandle<GstElement> &gate : m_gates)
        g_object_set(gate.get(), "drop", FALSE, nullptr);
}

void CallMediaBridge::closeGates()
{
    std::lock_guard lock(m_mutex);
    m_gateState = GateState::Closed;
    for (const GstHandle<GstElement> &gate : std::exchange(m_gates, {}))
        g_object_set(gate.get(), "drop", TRUE, nullptr);
}

void CallMediaBridge::showPictures(bool local, bool shown, QSize size)
{
    std::lock_guard lock(m_mutex);
    Pictures &pictures = m_pictures[local ? 1 : 0];
    pictures.shown = shown;
    if (size == pictures.size)
        return;
    pictures.size = size;
    pictures.rescaled = false;
}

bool CallMediaBridge::picturesShown(bool local)
{
    std::lock_guard lock(m_mutex);
    return m_pictures[local ? 1 : 0].shown;
}

void CallMediaBridge::addPictureScaler(bool local, GstElement *crop, GstElement *caps)
{
    std::lock_guard lock(m_mutex);
    if (!m_live)
        return;
    Pictures &pictures = m_pictures[local ? 1 : 0];
    pictures.crop = gstRef(crop);
    pictures.caps = gstRef(caps);
    pictures.rescaled = false;
}

void CallMediaBridge::setPictureSource(bool local, QSize source)
{
    std::lock_guard lock(m_mutex);
    Pictures &pictures = m_pictures[local ? 1 : 0];
    if (source == pictures.source && pictures.rescaled)
        return;
    pictures.source = source;
    scale(pictures);
}

void CallMediaBridge::rescale(bool local)
{
    std::lock_guard lock(m_mutex);
    Pictures &pictures = m_pictures[local ? 1 : 0];
    if (!pictures.rescaled)
        scale(pictures);
}

// Crops the source to the proportions of the size it fills, evenly on both sides, and has it
// scaled to that size: only what shows is converted, and the picture is drawn as it comes. The
// crop starts at an even pixel: a 4:2:0 picture's colours are a pixel pair wide and high, and
// an odd start shifts them half a pixel against the brightness.
void CallMediaBridge::scale(Pictures &pictures)
{
    if (!pictures.crop || !pictures.caps)
        return;
    pictures.rescaled = true;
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
            left = (cut / 2) & ~1;
            right = cut - left;
        } else {
            const int cut = source.height() - int(qint64(source.width()) * size.height() / size.width());
            top = (cut / 2) & ~1;
            bottom = cut - top;
        }
    }
    g_object_set(pictures.crop.get(), "left", left, "right", right, "top", top, "bottom", bottom, nullptr);
    const GstHandle<GstCaps> caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx",
                                                      "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr));
    if (!size.isEmpty())
        gst_caps_set_simple(caps.get(), "width", G_TYPE_INT, size.width(), "height", G_TYPE_INT, size.height(), nullptr);
    g_object_set(pictures.caps.get(), "caps", caps.get(), nullptr);
}

bool CallMediaBridge::keepPicture(QVideoFrame frame, bool local)
{
    // Longer than the partner's pictures take apart at their slowest usual rate.
    constexpr auto kPartnerPace = std::chrono::milliseconds(100);
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    if (!m_live)
        return false;
    Pictures &pictures = m_pictures[local ? 1 : 0];
    pictures.newest = std::move(frame);
    pictures.came = true;
    if (!local)
        m_partnerPictureAt = now;
    else if (now - m_partnerPictureAt < kPartnerPace)
        return false;
    return !std::exchange(m_picturesPosted, true);
}

std::array<CallMediaBridge::Picture, 2> CallMediaBridge::takePictures()
{
    std::lock_guard lock(m_mutex);
    m_picturesPosted = false;
    const auto take = [](Pictures &pictures) {
        return Picture{std::exchange(pictures.newest, {}), pictures.source, std::exchange(pictures.came, false)};
    };
    return {take(m_pictures[0]), take(m_pictures[1])};
}

void CallMediaBridge::countVoice(bool played, qint64 ms, bool sound)
{
    std::atomic<qint64> *figures = m_voice + (played ? 2 : 0);
    figures[0] += ms;
    if (sound)
        figures[1] += ms;
}

CallMediaBridge::VoiceReach CallMediaBridge::voiceReach() const
{
    return {m_voice[0], m_voice[1], m_voice[2], m_voice[3]};
}
