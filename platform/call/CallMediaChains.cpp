// GStreamer's headers first: GLib names a parameter "signals", which Qt defines as a keyword.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include "platform/call/CallMediaChains.h"

#include "platform/call/CallCodecs.h"
#include "platform/call/CallIceAgent.h"
#include "platform/call/CallLocalAddresses.h"
#include "platform/call/CallMediaBridge.h"
#include "platform/call/CallTeardown.h"
#include "platform/media/GStreamerRuntime.h"

#include <QLoggingCategory>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcCallMedia)

namespace {
constexpr int kMaxPictureSide = 4096;

using ChainsHook = CallMediaBridge::Hook<CallMediaChains>;

// The first of `factories` that exists and opens its device (state READY): a source with no
// microphone or a sink with no output refuses.
GstHandle<GstElement> openDevice(const QStringList &factories, std::string *chosen)
{
    for (const QString &name : factories) {
        const std::string factory = name.toStdString();
        GstElement *made = gst_element_factory_make(factory.c_str(), nullptr);
        if (!made)
            continue;
        GstHandle<GstElement> element(GST_ELEMENT(gst_object_ref_sink(made)));
        const bool opens = gst_element_set_state(element.get(), GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        gst_element_set_state(element.get(), GST_STATE_NULL);
        if (opens) {
            if (chosen)
                *chosen = factory;
            return element;
        }
    }
    return {};
}

GstHandle<GstElement> parseBin(const std::string &description, QString *error)
{
    return GStreamerRuntime::parse(description, GStreamerRuntime::Made::Bin, error);
}

// RTP caps of the stream a codec sends as `payloadType`: GStreamer's payloaders name encodings
// in capitals.
std::string rtpCaps(const CallCodec &codec, int payloadType)
{
    return QStringLiteral("application/x-rtp,media=%1,encoding-name=%2,payload=%3,clock-rate=%4")
        .arg(codec.media, codec.name.toUpper())
        .arg(payloadType)
        .arg(codec.clockRate)
        .toStdString();
}

// Encoder, payloader, the gate that holds the member's media until the partner's key is
// checked, and the caps webrtcbin reads the stream by. Named by the codec's media.
std::string sendChain(const CallCodec &codec)
{
    const std::string media = codec.media.toStdString();
    return std::string(codec.encoder) + " ! " + codec.payloader + " name=pay_" + media + " pt="
        + std::to_string(codec.payloadType) + " ! valve name=gate_" + media
        + " drop=true drop-mode=forward-sticky-events ! capsfilter name=rtpcaps_" + media + " caps=\""
        + rtpCaps(codec, codec.payloadType) + "\"";
}

GstHandle<GstElement> childNamed(GstElement *bin, const QByteArray &name)
{
    return GstHandle<GstElement>(gst_bin_get_by_name(GST_BIN(bin), name.constData()));
}

// A view's size as pictures are made for it; one no picture can have draws them at their own.
QSize drawable(QSize size)
{
    return size.width() > 0 && size.height() > 0 && size.width() <= kMaxPictureSide && size.height() <= kMaxPictureSide
        ? size
        : QSize();
}

// A kind of picture, the partner's or the member's own (`local`), made ready to draw: cropped
// (the videocrop) and converted and scaled to what its view shows (the capsfilter's size, which
// the bridge sets), for the appsink "eye" or "mirror" with `options`. The partner's picture is
// drawn larger than it comes: converted at its own size, then scaled as RGB. The own picture is
// drawn small: scaled first, then converted. Either way the colours are converted for the fewer
// pixels, and each step takes its plain path (one pass of the two together costs half as much
// again, and a videobox, which copies the cropped picture pixel by pixel, as much as both).
std::string pictureChain(bool local, const char *options)
{
    const std::string kind = local ? "own" : "partner";
    const std::string steps =
        local ? "videoscale add-borders=false ! videoconvert" : "videoconvert ! videoscale add-borders=false";
    return "videocrop name=crop_" + kind + " ! " + steps + " ! capsfilter name=size_" + kind
        + " caps=video/x-raw,format=BGRx ! appsink name=" + (local ? "mirror " : "eye ") + options;
}

// A picture of 32-bit BGRx, as the picture chains make them, in a frame of its own.
QVideoFrame frameOf(GstSample *sample)
{
    GstVideoInfo info;
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx
        || info.width <= 0 || info.height <= 0 || info.width > kMaxPictureSide || info.height > kMaxPictureSide)
        return {};
    GstVideoFrame picture;
    if (!gst_video_frame_map(&picture, &info, buffer, GST_MAP_READ))
        return {};
    QVideoFrame frame(QVideoFrameFormat(QSize(info.width, info.height), QVideoFrameFormat::Format_BGRX8888));
    if (frame.map(QVideoFrame::WriteOnly)) {
        const auto *source = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&picture, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&picture, 0);
        const size_t row = size_t(info.width) * 4;
        for (int y = 0; y < info.height; ++y)
            std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), source + qsizetype(y) * stride, row);
        frame.unmap();
    }
    gst_video_frame_unmap(&picture);
    return frame;
}

// How long a buffer of raw audio of `info` plays (ms), and whether it holds sound: a sample
// above -50 dB full scale. Silence, and what a codec makes of it (a sample of 1 or 2 here and
// there), is not sound.
std::pair<qint64, bool> measureVoice(GstBuffer *buffer, const GstAudioInfo &info)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return {0, false};
    const qint64 ms = qint64(map.size / gsize(GST_AUDIO_INFO_BPF(&info))) * 1000 / GST_AUDIO_INFO_RATE(&info);
    bool sound = false;
    if (GST_AUDIO_INFO_FORMAT(&info) == GST_AUDIO_FORMAT_S16) {
        const auto *samples = reinterpret_cast<const gint16 *>(map.data);
        sound = std::any_of(samples, samples + map.size / 2, [](gint16 sample) { return std::abs(sample) > 100; });
    } else if (GST_AUDIO_INFO_FORMAT(&info) == GST_AUDIO_FORMAT_F32) {
        const auto *samples = reinterpret_cast<const float *>(map.data);
        sound = std::any_of(samples, samples + map.size / 4, [](float sample) { return std::abs(sample) > 0.003f; });
    } else {
        sound = std::any_of(map.data, map.data + map.size, [](guint8 byte) { return byte != 0; });
    }
    gst_buffer_unmap(buffer, &map);
    return {ms, sound};
}

// What counts the partner's voice at a pad: the format of its caps is read once, not a buffer
// at a time.
struct VoiceProbe {
    std::shared_ptr<CallMediaBridge> bridge;
    bool played = false;
    GstHandle<GstCaps> caps; // those `info` was read from
    GstAudioInfo info{};
    bool readable = false; // `info` describes raw audio
};

// The member's own devices and the chains that send them are named with this prefix: what
// fails there is the device's failure, not the connection's.
constexpr const char *kOwnPrefix = "own_";

void nameOwn(GstElement *element, const char *what)
{
    gst_object_set_name(GST_OBJECT(element), (std::string(kOwnPrefix) + what).c_str());
}

bool isOwnDevice(GstObject *source)
{
    for (GstHandle<GstObject> object(source ? GST_OBJECT(gst_object_ref(source)) : nullptr); object;
         object.reset(gst_object_get_parent(object.get()))) {
        const GstHandle<gchar> name(gst_object_get_name(object.get()));
        if (name && g_str_has_prefix(name.get(), kOwnPrefix))
            return true;
    }
    return false;
}

// The webrtcbin sink pad a stream's last element feeds, or null.
GstHandle<GstPad> sentPad(GstElement *last)
{
    const GstHandle<GstPad> source(gst_element_get_static_pad(last, "src"));
    return GstHandle<GstPad>(source ? gst_pad_get_peer(source.get()) : nullptr);
}
} // namespace

// --- what GStreamer's threads call: GStreamer work there, the rest handed over

struct CallMediaChains::Callbacks {
    static void failOnMain(const ChainsHook &hook, const QString &why,
                           CallMedia::Failure failure = CallMedia::Failure::Media)
    {
        hook.post([why, failure](CallMediaChains *chains) { Q_EMIT chains->failed(failure, why); });
    }

    // Every message of the pipeline's bus is read here and dropped, so none piles up: errors
    // end the media, warnings go to the log. A message dropped here is the handler's to free: one
    // kept holds its element, and so the pipeline, its ICE agent, sockets and threads, for ever.
    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
    {
        const GstHandle<GstMessage> dropped(message);
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type != GST_MESSAGE_ERROR && type != GST_MESSAGE_WARNING)
            return GST_BUS_DROP;
        GstHandle<GError> error;
        GstHandle<gchar> debug;
        if (type == GST_MESSAGE_ERROR)
            gst_message_parse_error(message, gstOut(error), gstOut(debug));
        else
            gst_message_parse_warning(message, gstOut(error), gstOut(debug));
        const QString text = QString::fromUtf8(error ? error->message : "?") + QLatin1Char(' ')
            + QString::fromUtf8(debug ? debug.get() : "");
        if (type == GST_MESSAGE_WARNING) {
            qCWarning(lcCallMedia) << "pipeline warning:" << text;
            return GST_BUS_DROP;
        }
        const ChainsHook &hook = CallMediaBridge::hookOf<CallMediaChains>(data);
        if (isOwnDevice(GST_MESSAGE_SRC(message))) {
            hook.bridge->deviceFailed = true;
            failOnMain(hook, QStringLiteral("device error: ") + text, CallMedia::Failure::Device);
        } else {
            failOnMain(hook, QStringLiteral("pipeline error: ") + text);
        }
        return GST_BUS_DROP;
    }

    static GstFlowReturn onAudioSample(GstAppSink *sink, gpointer data)
    {
        const GstHandle<GstSample> sample(gst_app_sink_pull_sample(sink));
        if (!sample)
            return GST_FLOW_OK;
        const ChainsHook &hook = CallMediaBridge::hookOf<CallMediaChains>(data);
        GstBuffer *buffer = gst_sample_get_buffer(sample.get());
        GstMapInfo map;
        if (hook.bridge->heard && buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const QByteArray pcm(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
            gst_buffer_unmap(buffer, &map);
            hook.post([pcm](CallMediaChains *chains) { Q_EMIT chains->audioDecoded(pcm, 48000); });
        }
        return GST_FLOW_OK;
    }

    // The newest picture of a kind for the main thread; copied only for someone to see.
    static GstFlowReturn handOverPicture(GstAppSink *sink, gpointer data, bool local)
    {
        const GstHandle<GstSample> sample(gst_app_sink_pull_sample(sink));
        if (!sample)
            return GST_FLOW_OK;
        const ChainsHook &hook = CallMediaBridge::hookOf<CallMediaChains>(data);
        QVideoFrame frame = hook.bridge->picturesShown(local) ? frameOf(sample.get()) : QVideoFrame();
        if (hook.bridge->keepPicture(std::move(frame), local))
            hook.post([](CallMediaChains *chains) { chains->onPictures(); });
        return GST_FLOW_OK;
    }

    static GstFlowReturn onPartnerPicture(GstAppSink *sink, gpointer data) { return handOverPicture(sink, data, false); }
    static GstFlowReturn onOwnPicture(GstAppSink *sink, gpointer data) { return handOverPicture(sink, data, true); }

    // The entry of a kind's picture chain. The chain converts and scales whatever raw picture
    // comes, so it answers what it takes itself: the scalers it changes as its view does are
    // never read by the negotiation of the streams upstream (a test pattern's, a decoder's),
    // which a change between two of its reads would leave with no caps ("not-negotiated").
    // Its size changes are made here, by the thread that streams through it: at the caps of a
    // new source, or between two pictures.
    static GstPadProbeReturn atPictureChain(GstPad *pad, GstPadProbeInfo *info, gpointer data, bool local)
    {
        const auto &bridge = CallMediaBridge::hookOf<CallMediaChains>(data).bridge;
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
            bridge->rescale(local);
            return GST_PAD_PROBE_OK;
        }
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM) {
            GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
            const GstHandle<GstCaps> takes(gst_pad_get_pad_template_caps(pad));
            if (GST_QUERY_TYPE(query) == GST_QUERY_CAPS) {
                GstCaps *filter = nullptr;
                gst_query_parse_caps(query, &filter);
                const GstHandle<GstCaps> result(filter ? gst_caps_intersect_full(filter, takes.get(), GST_CAPS_INTERSECT_FIRST)
                                                       : gst_caps_ref(takes.get()));
                gst_query_set_caps_result(query, result.get());
                return GST_PAD_PROBE_HANDLED;
            }
            if (GST_QUERY_TYPE(query) == GST_QUERY_ACCEPT_CAPS) {
                GstCaps *caps = nullptr;
                gst_query_parse_accept_caps(query, &caps);
                gst_query_set_accept_caps_result(query, caps && gst_caps_can_intersect(caps, takes.get()));
                return GST_PAD_PROBE_HANDLED;
            }
            return GST_PAD_PROBE_OK;
        }
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        // The chain's own renegotiation stays in the chain.
        if (GST_EVENT_TYPE(event) == GST_EVENT_RECONFIGURE)
            return GST_PAD_PROBE_DROP;
        if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
            return GST_PAD_PROBE_OK;
        GstCaps *caps = nullptr;
        gst_event_parse_caps(event, &caps);
        GstVideoInfo video;
        if (caps && gst_video_info_from_caps(&video, caps))
            bridge->setPictureSource(local, {video.width, video.height});
        return GST_PAD_PROBE_OK;
    }
    static GstPadProbeReturn atPartnerPictureChain(GstPad *pad, GstPadProbeInfo *info, gpointer data)
    {
        return atPictureChain(pad, info, data, false);
    }
    static GstPadProbeReturn atOwnPictureChain(GstPad *pad, GstPadProbeInfo *info, gpointer data)
    {
        return atPictureChain(pad, info, data, true);
    }

    // The pictures of `bin`'s picture chain (pictureChain) reach the bridge, which has them
    // cropped and scaled to their view.
    static void addPictureChain(GstElement *bin, bool local, const ChainsHook &hook)
    {
        const GstHandle<GstElement> crop = childNamed(bin, local ? "crop_own" : "crop_partner");
        const GstHandle<GstElement> caps = childNamed(bin, local ? "size_own" : "size_partner");
        if (!crop || !caps)
            return;
        hook.bridge->addPictureScaler(local, crop.get(), caps.get());
        const GstHandle<GstPad> arriving(gst_element_get_static_pad(crop.get(), "sink"));
        const auto types = GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_UPSTREAM
                                           | GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER);
        gst_pad_add_probe(arriving.get(), types, local ? atOwnPictureChain : atPartnerPictureChain,
                          CallMediaBridge::hook(hook.bridge, hook.part),
                          CallMediaBridge::unhook<CallMediaChains>);
        addAppSink(bin, local ? "mirror" : "eye", local ? onOwnPicture : onPartnerPicture, hook);
    }

    static void addAppSink(GstElement *bin, const char *name, GstFlowReturn (*callback)(GstAppSink *, gpointer),
                           const ChainsHook &hook)
    {
        const GstHandle<GstElement> sink(gst_bin_get_by_name(GST_BIN(bin), name));
        if (!sink)
            return;
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = callback;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, CallMediaBridge::hook(hook.bridge, hook.part),
                                   CallMediaBridge::unhook<CallMediaChains>);
    }

    // The partner's voice leaving the decoder, or reaching the loudspeaker (or the test's ear):
    // counted, so that a call whose voice arrives but does not play shows where it stops.
    static GstPadProbeReturn countVoice(GstPad *pad, GstPadProbeInfo *info, gpointer data)
    {
        auto *probe = static_cast<VoiceProbe *>(data);
        GstHandle<GstCaps> caps(gst_pad_get_current_caps(pad));
        if (caps.get() != probe->caps.get()) {
            probe->readable = caps && gst_audio_info_from_caps(&probe->info, caps.get())
                && GST_AUDIO_INFO_BPF(&probe->info) > 0 && GST_AUDIO_INFO_RATE(&probe->info) > 0;
            probe->caps = std::move(caps);
        }
        const auto [ms, sound] =
            probe->readable ? measureVoice(GST_PAD_PROBE_INFO_BUFFER(info), probe->info) : std::pair<qint64, bool>{};
        probe->bridge->countVoice(probe->played, ms, sound);
        return GST_PAD_PROBE_OK;
    }
    static void watchVoice(GstElement *branch, const char *element, const char *padName, bool played,
                           const ChainsHook &hook)
    {
        const GstHandle<GstElement> named = childNamed(branch, element);
        const GstHandle<GstPad> pad(named ? gst_element_get_static_pad(named.get(), padName) : nullptr);
        if (pad)
            gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, countVoice, new VoiceProbe{hook.bridge, played},
                              [](gpointer probe) { delete static_cast<VoiceProbe *>(probe); });
    }

    // The codec of the table that reads a stream of the partner's with `caps`.
    static const CallCodec *codecOf(GstCaps *caps)
    {
        if (!caps || gst_caps_is_empty(caps))
            return nullptr;
        const GstStructure *structure = gst_caps_get_structure(caps, 0);
        const QString media = QString::fromUtf8(gst_structure_get_string(structure, "media"));
        const QString name = QString::fromUtf8(gst_structure_get_string(structure, "encoding-name"));
        const CallCodec *codec = CallCodecs::forMedia(media);
        return codec && codec->name.compare(name, Qt::CaseInsensitive) == 0 ? codec : nullptr;
    }

    // A stream of the partner's arrived: decode it towards the loudspeaker (or the test's ear)
    // or the remote-video sink, behind a gate that opens once the partner's key is checked.
    static void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data)
    {
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        const ChainsHook &hook = CallMediaBridge::hookOf<CallMediaChains>(data);
        const CallMediaBridge &bridge = *hook.bridge;
        GstHandle<GstCaps> caps(gst_pad_get_current_caps(pad));
        if (!caps)
            caps.reset(gst_pad_query_caps(pad, nullptr));
        const CallCodec *codec = codecOf(caps.get());
        std::string description = "fakesink"; // a stream the call did not agree on still drains
        if (codec) {
            // Voice is decoded on the jitter buffer's thread (a queue would wake one more thread
            // a packet); a picture takes longer and is decoded on a thread of its own, handed
            // over whole by the depayloader (a wake a picture, not a packet).
            const bool video = codec->media == QLatin1String("video");
            description = "valve name=gate drop=true drop-mode=forward-sticky-events ! " + std::string(codec->depayloader)
                + (video ? " ! queue ! " : " ! ") + codec->decoder + " name=decoder ! ";
            if (video)
                description += pictureChain(false, "sync=true max-buffers=2 drop=true");
            else if (bridge.testAudio)
                description += "audioconvert ! audioresample ! appsink name=ear "
                               "caps=audio/x-raw,format=S16LE,channels=1,rate=48000 sync=true";
            else
                description += "audioconvert ! audioresample ! " + bridge.audioSink + " name=speaker";
        } else {
            qCWarning(lcCallMedia) << "the partner sends a stream of no agreed codec: dropped";
        }
        QString why;
        const GstHandle<GstElement> branch = parseBin(description, &why);
        if (!branch) {
            failOnMain(hook, QStringLiteral("cannot decode the partner's stream: ") + why);
            return;
        }
        addAppSink(branch.get(), "ear", onAudioSample, hook);
        addPictureChain(branch.get(), false, hook);
        if (codec && codec->media == QLatin1String("audio")) {
            watchVoice(branch.get(), "decoder", "src", false, hook);
            watchVoice(branch.get(), bridge.testAudio ? "ear" : "speaker", "sink", true, hook);
        }
        if (const GstHandle<GstElement> gate = childNamed(branch.get(), "gate"))
            hook.bridge->addGate(gate.get());
        if (const GstHandle<GstElement> speaker = childNamed(branch.get(), "speaker")) {
            // A sound card's sink buffers 200 ms by default: a call plays sooner.
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(speaker.get()), "buffer-time"))
                g_object_set(speaker.get(), "buffer-time", gint64(60000), "latency-time", gint64(10000), nullptr);
        }
        const GstHandle<GstObject> pipeline(gst_element_get_parent(webrtc));
        if (!pipeline)
            return;
        gst_bin_add(GST_BIN(pipeline.get()), branch.get());
        gst_element_sync_state_with_parent(branch.get());
        const GstHandle<GstPad> sinkPad(gst_element_get_static_pad(branch.get(), "sink"));
        if (!sinkPad || gst_pad_link(pad, sinkPad.get()) != GST_PAD_LINK_OK)
            failOnMain(hook, QStringLiteral("cannot link the partner's stream"));
    }
};

// --- the chains

CallMediaChains::CallMediaChains(bool video, const CallMediaSettings &settings, std::shared_ptr<CallMediaBridge> bridge,
                                 QObject *parent)
    : QObject(parent)
    , m_video(video)
    , m_settings(settings)
    , m_bridge(std::move(bridge))
{
    m_bridge->testAudio = settings.testAudio;
    if (!settings.signallingHost.isEmpty())
        m_serverHosts.append(settings.signallingHost);
    CallTeardown::callMade();
}

CallMediaChains::~CallMediaChains()
{
    // The media have gone (the bridge reports and asks nothing more): the pipeline ends apart.
    CallTeardown::start(std::move(m_pipeline), std::move(m_webrtc), m_bridge, m_relays);
}

std::optional<CallMedia::Failure> CallMediaChains::build(QString *why)
{
    using Failure = CallMedia::Failure;
    QString detail;
    if (!GStreamerRuntime::ready(&detail)) {
        *why = QStringLiteral("GStreamer: ") + detail;
        return Failure::Media;
    }
    // Every element of the codecs, the decoders too: a call that could not decode the partner
    // would connect in silence.
    if (const QStringList missing = CallCodecs::missingElements(m_video); !missing.isEmpty()) {
        *why = QStringLiteral("missing GStreamer elements: ") + missing.join(QLatin1Char(' '));
        return Failure::Media;
    }
    // The devices first: a call without them would connect in silence.
    GstHandle<GstElement> microphone;
    if (m_settings.testAudio) {
        if (GstElement *tone = gst_element_factory_make("audiotestsrc", "microphone")) {
            microphone.reset(GST_ELEMENT(gst_object_ref_sink(tone)));
            g_object_set(tone, "is-live", TRUE, "freq", double(m_settings.testToneHz), "volume", 0.3,
                         "samplesperbuffer", 480, nullptr);
        }
    } else {
        microphone = openDevice(m_settings.microphones, nullptr);
        if (!microphone) {
            *why = QStringLiteral("no microphone");
            return Failure::NoMicrophone;
        }
        std::string sink;
        if (!openDevice(m_settings.speakers, &sink)) {
            *why = QStringLiteral("no sound output");
            return Failure::NoSpeaker;
        }
        m_bridge->audioSink = sink;
    }

    m_pipeline.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("call"))));
    if (GstElement *webrtc = gst_element_factory_make("webrtcbin", "webrtc"))
        m_webrtc.reset(GST_ELEMENT(gst_object_ref_sink(webrtc)));
    const CallCodec *voiceCodec = CallCodecs::forMedia(QStringLiteral("audio"));
    const GstHandle<GstElement> voice = parseBin("audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 ! "
                                                 "volume name=mute mute=false ! "
                                                     + sendChain(*voiceCodec),
                                                 &detail);
    if (!m_webrtc || !microphone || !voice) {
        *why = QStringLiteral("cannot build the voice: ") + detail;
        return Failure::Media;
    }
    // An answer bundles the media lines where the offer does; an offer of ours is made with a
    // transport a line (CallNegotiation::createOffer).
    g_object_set(m_webrtc.get(), "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency",
                 guint(m_settings.jitterMs), nullptr);
    if (m_settings.relayOnly)
        g_object_set(m_webrtc.get(), "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
    CallIceAgent::prepare(m_webrtc.get());
    // The pipeline holds what is added to it from here on, beside the handles.
    nameOwn(microphone.get(), "microphone");
    nameOwn(voice.get(), "voice");
    gst_bin_add_many(GST_BIN(m_pipeline.get()), m_webrtc.get(), microphone.get(), voice.get(), nullptr);
    m_mute = childNamed(voice.get(), "mute");
    bool linked = gst_element_link(microphone.get(), voice.get()) && gst_element_link(voice.get(), m_webrtc.get());
    QList<GstElement *> chains{voice.get()};

    GstHandle<GstElement> camera;
    GstHandle<GstElement> encoder;
    if (m_video && linked) {
        // The pictures go to the encoder's thread through a queue that drops the oldest when
        // the encoder falls behind. The test pattern is also what the member sees of himself,
        // made small on the pattern's own thread (a thread more would wake twice a picture).
        const std::string toEncoder = "queue leaky=downstream max-size-buffers=2 max-size-time=0 max-size-bytes=0";
        camera = parseBin(m_settings.testVideo
                              ? "videotestsrc is-live=true pattern=smpte horizontal-speed=2 ! "
                                "capsfilter caps=\"video/x-raw,width=352,height=288,framerate=15/1\" ! tee name=pattern "
                                "pattern. ! "
                                  + pictureChain(true, "sync=false max-buffers=1 drop=true") + " pattern. ! " + toEncoder
                              : "appsrc name=camera is-live=true do-timestamp=true format=time max-bytes=1000000 "
                                "block=false ! "
                                  + toEncoder,
                          &detail);
        encoder = parseBin("videoconvert ! " + sendChain(*CallCodecs::forMedia(QStringLiteral("video"))), &detail);
        if (!camera || !encoder) {
            linked = false;
        } else {
            nameOwn(camera.get(), "camera");
            nameOwn(encoder.get(), "video");
            gst_bin_add_many(GST_BIN(m_pipeline.get()), camera.get(), encoder.get(), nullptr);
            m_camera = childNamed(camera.get(), "camera");
            Callbacks::addPictureChain(camera.get(), true, ChainsHook{m_bridge, this});
            linked = gst_element_link(camera.get(), encoder.get()) && gst_element_link(encoder.get(), m_webrtc.get());
            chains.append(encoder.get());
        }
    }
    for (GstElement *chain : std::as_const(chains)) {
        for (const char *name : {"gate_audio", "gate_video"}) {
            if (const GstHandle<GstElement> gate = childNamed(chain, name))
                m_bridge->addGate(gate.get());
        }
    }
    CallMediaBridge::connect(m_webrtc.get(), "pad-added", Callbacks::onPadAdded, m_bridge, this);
    const GstHandle<GstBus> bus(gst_element_get_bus(m_pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), Callbacks::onBusMessage, CallMediaBridge::hook(m_bridge, this),
                             CallMediaBridge::unhook<CallMediaChains>);
    if (!linked) {
        *why = QStringLiteral("cannot build the video: ") + detail;
        return Failure::Media;
    }
    return std::nullopt;
}

std::optional<CallMedia::Failure> CallMediaChains::play()
{
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
        return std::nullopt;
    // A device that opened but does not start has said so on the bus by now.
    return m_bridge->deviceFailed ? CallMedia::Failure::Device : CallMedia::Failure::Media;
}

void CallMediaChains::setIceServers(const QList<CallIceServer> &servers)
{
    if (!m_webrtc)
        return;
    const auto uri = [](const CallIceServer &server) {
        const QString host =
            server.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + server.host + QLatin1Char(']') : server.host;
        if (server.kind == CallIceServer::Kind::Stun)
            return QStringLiteral("stun://") + host + QLatin1Char(':') + QString::number(server.port);
        // Joined, not formatted: the escaped credentials hold '%'.
        QString text = QStringLiteral("turn://") + QString::fromLatin1(QUrl::toPercentEncoding(server.username))
            + QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(server.password)) + QLatin1Char('@') + host
            + QLatin1Char(':') + QString::number(server.port);
        // Named either way: without a transport webrtcbin allocates over both.
        text += server.transport == CallIceServer::Transport::Tcp ? QStringLiteral("?transport=tcp")
                                                                    : QStringLiteral("?transport=udp");
        return text;
    };
    for (const CallIceServer &server : servers)
        m_serverHosts.append(server.host);
    const bool turnOverUdp = std::any_of(servers.cbegin(), servers.cend(), [](const CallIceServer &server) {
        return server.kind == CallIceServer::Kind::Turn && server.transport == CallIceServer::Transport::Udp;
    });
    bool stunSet = false;
    for (const CallIceServer &server : servers) {
        if (server.kind == CallIceServer::Kind::Stun) {
            // webrtcbin asks one STUN server; STUN over TCP finds no address for UDP.
            if (stunSet || server.transport == CallIceServer::Transport::Tcp)
                continue;
            stunSet = true;
            g_object_set(m_webrtc.get(), "stun-server", uri(server).toUtf8().constData(), nullptr);
            continue;
        }
        // A relay over TCP is slower to make and to use: only where none over UDP is offered.
        if (server.transport == CallIceServer::Transport::Tcp && turnOverUdp)
            continue;
        gboolean added = FALSE;
        g_signal_emit_by_name(m_webrtc.get(), "add-turn-server", uri(server).toUtf8().constData(), &added);
        if (added)
            m_relays.append(server);
        else
            qCWarning(lcCallMedia) << "a TURN server was refused";
    }
}

void CallMediaChains::chooseLocalAddresses()
{
    if (!m_webrtc || std::exchange(m_addressesChosen, true))
        return;
    const QStringList addresses =
        CallLocalAddresses::choose(m_settings.localAddresses, m_serverHosts, CallLocalAddresses::machine());
    if (!addresses.isEmpty())
        qCDebug(lcCallMedia) << "candidates on" << addresses;
    CallIceAgent::gatherOn(m_webrtc.get(), addresses);
}

GstHandle<GstPad> CallMediaChains::sendUnder(const QByteArray &media, int payload)
{
    const GstHandle<GstElement> payloader = childNamed(m_pipeline.get(), "pay_" + media);
    const GstHandle<GstElement> caps = childNamed(m_pipeline.get(), "rtpcaps_" + media);
    const CallCodec *codec = CallCodecs::forMedia(QString::fromLatin1(media));
    guint current = 0;
    if (payloader)
        g_object_get(payloader.get(), "pt", &current, nullptr);
    if (!payloader || !caps || !codec || current == guint(payload))
        return {};
    g_object_set(payloader.get(), "pt", guint(payload), nullptr);
    const GstHandle<GstCaps> rtp(gst_caps_from_string(rtpCaps(*codec, payload).c_str()));
    g_object_set(caps.get(), "caps", rtp.get(), nullptr);
    return sentPad(caps.get());
}

int CallMediaChains::sentPayload(const QByteArray &media) const
{
    int payload = -1;
    const GstHandle<GstElement> caps = childNamed(m_pipeline.get(), "rtpcaps_" + media);
    const GstHandle<GstPad> sent = caps ? sentPad(caps.get()) : GstHandle<GstPad>();
    if (const GstHandle<GstCaps> current{sent ? gst_pad_get_current_caps(sent.get()) : nullptr})
        gst_structure_get_int(gst_caps_get_structure(current.get(), 0), "payload", &payload);
    return payload;
}

void CallMediaChains::setMuted(bool muted)
{
    if (m_mute)
        g_object_set(m_mute.get(), "mute", gboolean(muted), nullptr);
}

void CallMediaChains::setRemoteVideoSink(QVideoSink *sink, QSize size)
{
    m_sink = sink;
    m_bridge->showPictures(false, sink != nullptr, drawable(size));
}

void CallMediaChains::setLocalVideoSink(QVideoSink *sink, QSize size)
{
    m_localSink = sink;
    m_bridge->showPictures(true, sink != nullptr, drawable(size));
}

void CallMediaChains::pushVideoFrame(const QByteArray &i420, int width, int height)
{
    if (!m_camera || width <= 0 || height <= 0 || width % 2 || height % 2 || width > kMaxPictureSide
        || height > kMaxPictureSide || i420.size() != qsizetype(width) * height * 3 / 2)
        return;
    if (width != m_cameraWidth || height != m_cameraHeight) {
        m_cameraWidth = width;
        m_cameraHeight = height;
        const GstHandle<GstCaps> caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width",
                                                          G_TYPE_INT, width, "height", G_TYPE_INT, height, "framerate",
                                                          GST_TYPE_FRACTION, 15, 1, nullptr));
        gst_app_src_set_caps(GST_APP_SRC(m_camera.get()), caps.get());
    }
    GstBuffer *buffer = gst_buffer_new_memdup(i420.constData(), gsize(i420.size()));
    gst_app_src_push_buffer(GST_APP_SRC(m_camera.get()), buffer); // takes the buffer
}

void CallMediaChains::onPictures()
{
    const auto [partner, own] = m_bridge->takePictures();
    if (partner.came && !partner.source.isEmpty())
        Q_EMIT partnerPicture(partner.source.width(), partner.source.height());
    if (m_sink && partner.frame.isValid())
        m_sink->setVideoFrame(partner.frame);
    if (m_localSink && own.frame.isValid())
        m_localSink->setVideoFrame(own.frame);
}
