#pragma once

#include "platform/media/GstHandle.h"

#include <QObject>
#include <QSize>
#include <QVideoFrame>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What GStreamer's threads reach of a call's media. They hand their reports to the parts of the
// media (chains, negotiation, monitor) on the media's thread through it; once the media has gone
// (dropped) their reports are dropped too. It also holds what the streaming threads read: how
// the partner's voice is played, the gates that hold media until the partner's key is checked,
// the size each kind of picture is drawn at, and the newest pictures.
class CallMediaBridge {
public:
    // What a GLib callback is given: the bridge, and the part of the media it reports to.
    template<typename Part>
    struct Hook {
        std::shared_ptr<CallMediaBridge> bridge;
        Part *part = nullptr;

        // Runs `function(part)` on the media's thread, unless the media has gone by then.
        template<typename F>
        void post(F function) const
        {
            bridge->post(part, [part = part, function = std::move(function)] { function(part); });
        }
    };

    template<typename Part>
    static gpointer hook(const std::shared_ptr<CallMediaBridge> &bridge, Part *part)
    {
        return new Hook<Part>{bridge, part};
    }
    template<typename Part>
    static void unhook(gpointer data)
    {
        delete static_cast<Hook<Part> *>(data);
    }
    template<typename Part>
    static const Hook<Part> &hookOf(gpointer data)
    {
        return *static_cast<const Hook<Part> *>(data);
    }
    // `callback` for `object`'s `signal`, given a hook to `part` for as long as it stays connected.
    template<typename Part, typename Callback>
    static void connect(gpointer object, const char *signal, Callback callback,
                        const std::shared_ptr<CallMediaBridge> &bridge, Part *part)
    {
        g_signal_connect_data(object, signal, G_CALLBACK(callback), hook(bridge, part),
                              [](gpointer data, GClosure *) { unhook<Part>(data); }, GConnectFlags(0));
    }

    // Asks webrtcbin's action `signal` (with `argument`) with a promise whose answer goes to
    // `answered` with `data`, given back by `release`; once the media has gone, nothing is asked.
    // The bridge holds the promise until it is answered: one webrtcbin drops unanswered as it
    // stops is expired by expireRequests(), so what it holds (the media's hooks, webrtcbin
    // itself) never outlives the call.
    void ask(GstElement *webrtc, const char *signal, gpointer argument, GstPromiseChangeFunc answered, gpointer data,
             GDestroyNotify release);
    // Once the media has gone: waits (a second at most) until `webrtc` has done what was asked of
    // it before, so that it stops with none of its tasks running. A task that runs while its
    // elements stop adds to a stopped transport what nothing takes away again (a receiving
    // transport that holds itself, and so the ICE agent and its sockets, for ever).
    void settle(GstElement *webrtc);
    // Once webrtcbin has stopped: the requests it never answered hear no reply and go.
    void expireRequests();

    // Runs `function` on `target`'s thread, unless the media has gone by then.
    template<typename F>
    void post(QObject *target, F function)
    {
        std::lock_guard lock(m_mutex);
        if (m_live)
            QMetaObject::invokeMethod(target, std::move(function), Qt::QueuedConnection);
    }
    // The media goes: from here on GStreamer's reports are dropped, and no picture or sound is
    // handed over.
    void drop();

    // Holds `gate` shut until openGates(); once they opened, a gate made later opens at once.
    // closeGates() shuts them all for good: nothing goes either way any more.
    void addGate(GstElement *gate);
    void openGates();
    void closeGates();

    // The pictures of a kind, the partner's or the member's own (`local`), are drawn by someone
    // (`shown`), filling `size` in pixels (empty: at their own size). They are cropped to its
    // proportions and scaled to it in GStreamer, by the elements added below.
    void showPictures(bool local, bool shown, QSize size);
    bool picturesShown(bool local);
    // The videocrop and the capsfilter of a kind's pictures, once made.
    void addPictureScaler(bool local, GstElement *crop, GstElement *caps);
    // The scalers are changed only by the thread that streams through them, at a caps event
    // (setPictureSource) or between two pictures (rescale): one changed while that thread
    // negotiates would refuse the caps it just agreed on.
    // A kind's pictures now arrive at `source`, before they are cropped and scaled.
    void setPictureSource(bool local, QSize source);
    // A picture of the kind comes: the size asked since the last one applies now.
    void rescale(bool local);

    // A picture ready to draw (null when no one draws it), and the size it arrived at; `came`
    // is false when none came since the last one was taken.
    struct Picture {
        QVideoFrame frame;
        QSize source;
        bool came = false;
    };
    // Keeps a kind's newest picture in place of the one not yet drawn: a busy main thread skips
    // pictures, never queues them. True when the drawing side is to be told (no hand-over waits
    // yet). Both kinds go in one hand-over, drawn in one pass: while the partner's pictures keep
    // coming, the own picture waits for the partner's next one.
    bool keepPicture(QVideoFrame frame, bool local);
    // The newest picture of each kind, the partner's [0] and the own [1], once; the next one kept
    // is told again.
    std::array<Picture, 2> takePictures();

    // Set before the pipeline runs, read by the streaming threads.
    bool testAudio = false;
    std::string audioSink;
    // Whether anyone listens to the decoded test audio: none is copied for no one.
    std::atomic<bool> heard = false;
    // Set by the bus's reader: a device of the member's reported an error.
    std::atomic<bool> deviceFailed = false;

    // How far the partner's voice gets, in milliseconds counted by the streaming threads: out of
    // the decoder, and into the loudspeaker (or the test's ear), each with the part that is
    // sound rather than silence.
    struct VoiceReach {
        qint64 decodedMs = 0;
        qint64 decodedSoundMs = 0;
        qint64 playedMs = 0;
        qint64 playedSoundMs = 0;
    };
    void countVoice(bool played, qint64 ms, bool sound);
    VoiceReach voiceReach() const;

private:
    struct Request;
    void forget(GstPromise *promise);

    std::mutex m_mutex;
    // Held while a request is asked: once drop() took it, none is being asked.
    std::mutex m_asking;
    bool m_live = true;
    enum class GateState { Shut, Open, Closed };
    GateState m_gateState = GateState::Shut;
    std::vector<GstHandle<GstElement>> m_gates;
    std::vector<GstHandle<GstPromise>> m_requests; // asked, not answered yet
    // What the bridge keeps of each kind of picture: the partner's [0], the member's own [1].
    struct Pictures {
        bool shown = false;
        QSize size; // drawn at; empty: the picture's own
        QSize source; // as it arrives
        GstHandle<GstElement> crop;
        GstHandle<GstElement> caps;
        bool rescaled = false; // the scalers have what size and source ask
        QVideoFrame newest;
        bool came = false; // since the last one was taken
    };
    void scale(Pictures &pictures);

    Pictures m_pictures[2];
    bool m_picturesPosted = false;
    std::chrono::steady_clock::time_point m_partnerPictureAt; // the partner's last picture came
    std::atomic<qint64> m_voice[4] = {}; // VoiceReach's figures, in its order
};
