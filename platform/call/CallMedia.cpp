// GStreamer's headers first: GLib names a parameter "signals", which Qt defines as a keyword.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include "platform/call/CallMedia.h"

#include "platform/call/CallCodecs.h"
#include "platform/call/CallDescription.h"
#include "platform/media/GStreamerRuntime.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QHash>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

Q_LOGGING_CATEGORY(lcCallMedia, "velmora.call.media")

namespace {
constexpr int kMaxPictureSide = 4096;
constexpr int kStatsIntervalMs = 1000;
// How long an offer waits for the member's streams to take its payload numbers; they do with
// their next packet, within a frame.
constexpr int kRenumberWaitMs = 1000;
// Should the statistics not name the candidate pair in use, the call does not wait for them.
constexpr int kPathWaitMs = 2000;

// The first of `factories` that exists and opens its device (state READY): a source with no
// microphone or a sink with no output refuses.
GstElement *openDevice(const QStringList &factories, std::string *chosen)
{
    for (const QString &name : factories) {
        const std::string factory = name.toStdString();
        GstElement *element = gst_element_factory_make(factory.c_str(), nullptr);
        if (!element)
            continue;
        gst_object_ref_sink(element);
        const bool opens = gst_element_set_state(element, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        gst_element_set_state(element, GST_STATE_NULL);
        if (opens) {
            if (chosen)
                *chosen = factory;
            return element;
        }
        gst_object_unref(element);
    }
    return nullptr;
}

GstElement *parseBin(const std::string &description, QString *error)
{
    GError *gerror = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.c_str(), TRUE, &gerror);
    if (gerror) {
        if (error)
            *error = QString::fromUtf8(gerror->message);
        g_clear_error(&gerror);
        if (bin)
            gst_object_unref(bin);
        return nullptr;
    }
    return bin;
}

QString sdpText(const GstWebRTCSessionDescription *description)
{
    gchar *text = gst_sdp_message_as_text(description->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    return sdp;
}

// RTP caps of the stream a codec sends as `payloadType`.
std::string rtpCaps(const CallCodec &codec, int payloadType)
{
    return QStringLiteral("application/x-rtp,media=%1,encoding-name=%2,payload=%3,clock-rate=%4")
        .arg(codec.media, codec.name)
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

// The DER bytes of the first certificate in `pem`.
QByteArray derOf(const QString &pem)
{
    const qsizetype begin = pem.indexOf(QLatin1String("-----BEGIN CERTIFICATE-----"));
    const qsizetype end = pem.indexOf(QLatin1String("-----END CERTIFICATE-----"));
    if (begin < 0 || end <= begin)
        return {};
    const QByteArray body = pem.mid(begin + 27, end - begin - 27).toLatin1().simplified().replace(' ', "");
    const QByteArray::FromBase64Result der = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
    return der ? *der : QByteArray();
}

// The hash functions a fingerprint may name: SHA-256 or stronger (SHA-1 and MD5 are broken).
std::optional<QCryptographicHash::Algorithm> fingerprintHash(const QString &name)
{
    if (name == QLatin1String("sha-256"))
        return QCryptographicHash::Sha256;
    if (name == QLatin1String("sha-384"))
        return QCryptographicHash::Sha384;
    if (name == QLatin1String("sha-512"))
        return QCryptographicHash::Sha512;
    return std::nullopt;
}
} // namespace

// What GStreamer's threads reach: they hand their reports to the owner's thread through it, and
// once the owner has gone (owner null) their reports are dropped.
struct CallMedia::Bridge {
    std::mutex mutex;
    CallMedia *owner = nullptr;
    // Set before the pipeline runs, read by the streaming threads.
    bool testAudio = false;
    std::string audioSink;
    // Whether anyone listens to the decoded test audio: none is copied for no one.
    std::atomic<bool> heard = false;
    // Once the partner's key is checked the gates open; those made later open at once.
    bool verified = false;
    QList<GstElement *> gates; // held
    // The newest decoded picture of each kind not yet handed over; one hand-over waits at a
    // time.
    GstSample *picture[2] = {nullptr, nullptr}; // the partner's, the member's own
    bool picturePosted[2] = {false, false};

    // Runs `function(owner)` on the owner's thread, unless the owner has gone by then.
    template<typename F>
    void post(F function)
    {
        std::lock_guard lock(mutex);
        if (owner)
            QMetaObject::invokeMethod(
                owner, [target = owner, function = std::move(function)] { function(target); }, Qt::QueuedConnection);
    }

    void addGate(GstElement *gate)
    {
        std::lock_guard lock(mutex);
        if (verified)
            g_object_set(gate, "drop", FALSE, nullptr);
        else
            gates.append(GST_ELEMENT(gst_object_ref(gate)));
    }

    void openGates()
    {
        std::lock_guard lock(mutex);
        verified = true;
        for (GstElement *gate : std::exchange(gates, {})) {
            g_object_set(gate, "drop", FALSE, nullptr);
            gst_object_unref(gate);
        }
    }

    ~Bridge()
    {
        for (GstElement *gate : std::as_const(gates))
            gst_object_unref(gate);
        for (GstSample *sample : picture) {
            if (sample)
                gst_sample_unref(sample);
        }
    }
};

// The figures of one statistics report that the owner turns into CallMediaStats.
struct CallMedia::StatsSample {
    quint64 videoBytesIn = 0;
    quint64 videoBytesOut = 0;
    qint64 videoLost = 0;
    // What of the partner's arrived, by statistics entry: its streams' packet counts and the
    // marks of its RTCP reports (a sender report's time, a receiver report's round trip). An
    // entry that changes between two reports heard the partner; one that goes (a stream timed
    // out) did not.
    QHash<QString, double> heard;
    double roundTrip = -1; // seconds
    Path path = Path::Unknown;
};

namespace {
using BridgeRef = std::shared_ptr<CallMedia::Bridge>;

gpointer hold(const BridgeRef &bridge)
{
    return new BridgeRef(bridge);
}

void release(gpointer data)
{
    delete static_cast<BridgeRef *>(data);
}

void releaseClosure(gpointer data, GClosure *)
{
    release(data);
}

CallMedia::Bridge &bridgeOf(gpointer data)
{
    return **static_cast<BridgeRef *>(data);
}

template<typename Callback>
void connectBridged(gpointer object, const char *signal, Callback callback, const BridgeRef &bridge)
{
    g_signal_connect_data(object, signal, G_CALLBACK(callback), hold(bridge), releaseClosure, GConnectFlags(0));
}

// The stream's clock rate, which tells video (90 kHz) from voice: webrtcbin's "kind" does not.
int clockRateOf(const GstStructure *stats)
{
    const GValue *nested = gst_structure_get_value(stats, "gst-rtpsource-stats");
    int rate = 0;
    if (nested && GST_VALUE_HOLDS_STRUCTURE(nested))
        gst_structure_get_int(gst_value_get_structure(nested), "clock-rate", &rate);
    return rate;
}

// webrtcbin's report of one moment: the video streams' counters, what arrived of the partner's,
// the round trip and whether the candidate pair in use goes through a relay (either end a
// relay candidate).
CallMedia::StatsSample readStats(const GstStructure *reply)
{
    CallMedia::StatsSample sample;
    QStringList selectedPairs;
    QHash<QString, QString> candidateTypes;
    QHash<QString, std::pair<QString, QString>> pairs;
    const int count = gst_structure_n_fields(reply);
    for (int i = 0; i < count; ++i) {
        const GValue *value = gst_structure_get_value(reply, gst_structure_nth_field_name(reply, i));
        if (!value || !GST_VALUE_HOLDS_STRUCTURE(value))
            continue;
        const GstStructure *stats = gst_value_get_structure(value);
        GstWebRTCStatsType type = GstWebRTCStatsType(0);
        if (!gst_structure_get(stats, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr))
            continue;
        const QString id = QString::fromUtf8(gst_structure_get_string(stats, "id"));
        const bool video = clockRateOf(stats) == 90000;
        switch (type) {
        case GST_WEBRTC_STATS_INBOUND_RTP: {
            guint64 packets = 0;
            if (gst_structure_get_uint64(stats, "packets-received", &packets))
                sample.heard.insert(id, double(packets));
            if (video) {
                guint64 bytes = 0;
                gint64 lost = 0;
                gst_structure_get_uint64(stats, "bytes-received", &bytes);
                gst_structure_get_int64(stats, "packets-lost", &lost);
                sample.videoBytesIn += bytes;
                sample.videoLost += qMax<gint64>(0, lost);
            }
            break;
        }
        case GST_WEBRTC_STATS_OUTBOUND_RTP:
            if (video) {
                guint64 bytes = 0;
                gst_structure_get_uint64(stats, "bytes-sent", &bytes);
                sample.videoBytesOut += bytes;
            }
            break;
        case GST_WEBRTC_STATS_REMOTE_OUTBOUND_RTP: {
            // From the partner's sender reports.
            double stamp = 0;
            if (gst_structure_get_double(stats, "remote-timestamp", &stamp))
                sample.heard.insert(id, stamp);
            break;
        }
        case GST_WEBRTC_STATS_REMOTE_INBOUND_RTP: {
            // From the partner's receiver reports, which come also when it sends nothing.
            double roundTrip = -1;
            if (gst_structure_get_double(stats, "round-trip-time", &roundTrip) && roundTrip >= 0) {
                sample.roundTrip = qMax(sample.roundTrip, roundTrip);
                sample.heard.insert(id, roundTrip);
            }
            break;
        }
        case GST_WEBRTC_STATS_TRANSPORT:
            if (const char *pair = gst_structure_get_string(stats, "selected-candidate-pair-id"))
                selectedPairs.append(QString::fromUtf8(pair));
            break;
        case GST_WEBRTC_STATS_CANDIDATE_PAIR:
            pairs.insert(id, {QString::fromUtf8(gst_structure_get_string(stats, "local-candidate-id")),
                              QString::fromUtf8(gst_structure_get_string(stats, "remote-candidate-id"))});
            break;
        case GST_WEBRTC_STATS_LOCAL_CANDIDATE:
        case GST_WEBRTC_STATS_REMOTE_CANDIDATE:
            candidateTypes.insert(id, QString::fromUtf8(gst_structure_get_string(stats, "candidate-type")));
            break;
        default:
            break;
        }
    }
    // One transport per media line: relayed when any of them is.
    for (const QString &selected : std::as_const(selectedPairs)) {
        const auto pair = pairs.constFind(selected);
        if (pair == pairs.cend())
            continue;
        const QString local = candidateTypes.value(pair->first);
        const QString remote = candidateTypes.value(pair->second);
        if (local.isEmpty() && remote.isEmpty())
            continue;
        const bool relayed = local == QLatin1String("relay") || remote == QLatin1String("relay");
        if (relayed || sample.path == CallMedia::Path::Unknown)
            sample.path = relayed ? CallMedia::Path::Relayed : CallMedia::Path::Direct;
    }
    return sample;
}

struct PromiseContext {
    BridgeRef bridge;
    GstElement *webrtc = nullptr; // held
    bool isOffer = false;
};

void releasePromiseContext(gpointer data)
{
    auto *context = static_cast<PromiseContext *>(data);
    gst_object_unref(context->webrtc);
    delete context;
}

GstPromise *promiseFor(const BridgeRef &bridge, GstElement *webrtc, bool isOffer, GstPromiseChangeFunc func)
{
    return gst_promise_new_with_change_func(
        func, new PromiseContext{bridge, GST_ELEMENT(gst_object_ref(webrtc)), isOffer}, releasePromiseContext);
}

// The promise's error, when it carries one.
QString promiseError(GstPromise *promise)
{
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED)
        return QStringLiteral("no reply");
    const GstStructure *reply = gst_promise_get_reply(promise);
    if (!reply)
        return {};
    GError *error = nullptr;
    if (gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr) && error) {
        const QString text = QString::fromUtf8(error->message);
        g_clear_error(&error);
        return text;
    }
    return {};
}

// The webrtcbin sink pad a stream's last element feeds (a new reference), or null.
GstPad *sentPad(GstElement *last)
{
    GstPad *source = gst_element_get_static_pad(last, "src");
    GstPad *sink = source ? gst_pad_get_peer(source) : nullptr;
    if (source)
        gst_object_unref(source);
    return sink;
}
} // namespace

// --- what GStreamer's threads call: GStreamer work there, the rest handed over

struct CallMedia::Callbacks {
    static void failOnMain(const BridgeRef &bridge, Failure failure, const QString &why)
    {
        bridge->post([failure, why](CallMedia *owner) { owner->fail(failure, why); });
    }

    static void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
    {
        const QString text = QString::fromUtf8(candidate);
        bridgeOf(data).post([mline, text](CallMedia *owner) { Q_EMIT owner->localCandidate(int(mline), text); });
    }

    static void onConnectionStateNotify(GstElement *, GParamSpec *, gpointer data)
    {
        bridgeOf(data).post([](CallMedia *owner) { owner->onConnectionState(); });
    }

    // webrtcbin has taken a stream's new caps.
    static void onSentCapsNotify(GstPad *, GParamSpec *, gpointer data)
    {
        bridgeOf(data).post([](CallMedia *owner) { owner->applyHeldOffer(false); });
    }

    // Every message of the pipeline's bus is read here and dropped, so none piles up: errors
    // end the media, warnings go to the log.
    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
    {
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type != GST_MESSAGE_ERROR && type != GST_MESSAGE_WARNING)
            return GST_BUS_DROP;
        GError *error = nullptr;
        gchar *debug = nullptr;
        if (type == GST_MESSAGE_ERROR)
            gst_message_parse_error(message, &error, &debug);
        else
            gst_message_parse_warning(message, &error, &debug);
        const QString text = QString::fromUtf8(error ? error->message : "?") + QLatin1Char(' ')
            + QString::fromUtf8(debug ? debug : "");
        g_clear_error(&error);
        g_free(debug);
        if (type == GST_MESSAGE_WARNING)
            qCWarning(lcCallMedia) << "pipeline warning:" << text;
        else
            failOnMain(*static_cast<BridgeRef *>(data), Failure::Media, QStringLiteral("pipeline error: ") + text);
        return GST_BUS_DROP;
    }

    static GstFlowReturn onAudioSample(GstAppSink *sink, gpointer data)
    {
        GstSample *sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (bridgeOf(data).heard && buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const QByteArray pcm(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
            gst_buffer_unmap(buffer, &map);
            bridgeOf(data).post([pcm](CallMedia *owner) { Q_EMIT owner->audioDecoded(pcm, 48000); });
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    // A picture not yet drawn is replaced: a busy main thread skips pictures, never queues them.
    static GstFlowReturn handOverPicture(GstAppSink *sink, gpointer data, bool local)
    {
        GstSample *sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        Bridge &bridge = bridgeOf(data);
        std::lock_guard lock(bridge.mutex);
        if (!bridge.owner) {
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }
        GstSample *&slot = bridge.picture[local ? 1 : 0];
        if (slot)
            gst_sample_unref(slot);
        slot = sample;
        if (!std::exchange(bridge.picturePosted[local ? 1 : 0], true))
            QMetaObject::invokeMethod(
                bridge.owner, [owner = bridge.owner, local] { owner->onPicture(local); }, Qt::QueuedConnection);
        return GST_FLOW_OK;
    }

    static GstFlowReturn onPartnerPicture(GstAppSink *sink, gpointer data) { return handOverPicture(sink, data, false); }
    static GstFlowReturn onOwnPicture(GstAppSink *sink, gpointer data) { return handOverPicture(sink, data, true); }

    static void addAppSink(GstElement *bin, const char *name, GstFlowReturn (*callback)(GstAppSink *, gpointer),
                           const BridgeRef &bridge)
    {
        GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), name);
        if (!sink)
            return;
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = callback;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, hold(bridge), release);
        gst_object_unref(sink);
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
        const BridgeRef &bridge = *static_cast<BridgeRef *>(data);
        GstCaps *caps = gst_pad_get_current_caps(pad);
        if (!caps)
            caps = gst_pad_query_caps(pad, nullptr);
        const CallCodec *codec = codecOf(caps);
        if (caps)
            gst_caps_unref(caps);
        std::string description = "fakesink"; // a stream the call did not agree on still drains
        if (codec) {
            // Voice is decoded on the jitter buffer's thread (a queue would wake one more thread
            // a packet); a picture takes longer and gets a thread of its own.
            const bool video = codec->media == QLatin1String("video");
            description = std::string(video ? "queue ! " : "")
                + "valve name=gate drop=true drop-mode=forward-sticky-events ! " + codec->depayloader + " ! "
                + codec->decoder + " ! ";
            if (video)
                description += "videoconvert ! appsink name=eye caps=video/x-raw,format=I420 sync=true max-buffers=2 "
                               "drop=true";
            else if (bridge->testAudio)
                description += "audioconvert ! audioresample ! appsink name=ear "
                               "caps=audio/x-raw,format=S16LE,channels=1,rate=48000 sync=true";
            else
                description += "audioconvert ! audioresample ! " + bridge->audioSink + " name=speaker";
        } else {
            qCWarning(lcCallMedia) << "the partner sends a stream of no agreed codec: dropped";
        }
        QString why;
        GstElement *branch = parseBin(description, &why);
        if (!branch) {
            failOnMain(bridge, Failure::Media, QStringLiteral("cannot decode the partner's stream: ") + why);
            return;
        }
        addAppSink(branch, "ear", onAudioSample, bridge);
        addAppSink(branch, "eye", onPartnerPicture, bridge);
        if (GstElement *gate = gst_bin_get_by_name(GST_BIN(branch), "gate")) {
            bridge->addGate(gate);
            gst_object_unref(gate);
        }
        if (GstElement *speaker = gst_bin_get_by_name(GST_BIN(branch), "speaker")) {
            // A sound card's sink buffers 200 ms by default: a call plays sooner.
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(speaker), "buffer-time"))
                g_object_set(speaker, "buffer-time", gint64(60000), "latency-time", gint64(10000), nullptr);
            gst_object_unref(speaker);
        }
        GstObject *pipeline = gst_element_get_parent(webrtc);
        if (!pipeline) {
            gst_object_unref(branch);
            return;
        }
        gst_bin_add(GST_BIN(pipeline), branch);
        gst_element_sync_state_with_parent(branch);
        GstPad *sinkPad = gst_element_get_static_pad(branch, "sink");
        if (!sinkPad || gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK)
            failOnMain(bridge, Failure::Media, QStringLiteral("cannot link the partner's stream"));
        if (sinkPad)
            gst_object_unref(sinkPad);
        gst_object_unref(pipeline);
    }

    static void onLocalSet(GstPromise *promise, gpointer data)
    {
        auto *context = static_cast<PromiseContext *>(data);
        const QString error = promiseError(promise);
        gst_promise_unref(promise);
        GstWebRTCSessionDescription *description = nullptr;
        g_object_get(context->webrtc, "local-description", &description, nullptr);
        const QString sdp = description ? sdpText(description) : QString();
        if (description)
            gst_webrtc_session_description_free(description);
        if (!error.isEmpty() || sdp.isEmpty()) {
            failOnMain(context->bridge, Failure::Media, QStringLiteral("own description refused: ") + error);
            return;
        }
        context->bridge->post([sdp, isOffer = context->isOffer](CallMedia *owner) {
            owner->onLocalDescription(sdp, isOffer);
        });
    }

    static void onDescriptionCreated(GstPromise *promise, gpointer data)
    {
        auto *context = static_cast<PromiseContext *>(data);
        const QString error = promiseError(promise);
        GstWebRTCSessionDescription *description = nullptr;
        if (error.isEmpty()) {
            if (const GstStructure *reply = gst_promise_get_reply(promise))
                gst_structure_get(reply, context->isOffer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION,
                                  &description, nullptr);
        }
        gst_promise_unref(promise);
        if (!description) {
            failOnMain(context->bridge, Failure::Media, QStringLiteral("no description made: ") + error);
            return;
        }
        g_signal_emit_by_name(context->webrtc, "set-local-description", description,
                              promiseFor(context->bridge, context->webrtc, context->isOffer, onLocalSet));
        gst_webrtc_session_description_free(description);
    }

    static void onRemoteSet(GstPromise *promise, gpointer data)
    {
        auto *context = static_cast<PromiseContext *>(data);
        const QString error = promiseError(promise);
        gst_promise_unref(promise);
        if (!error.isEmpty()) {
            failOnMain(context->bridge, Failure::Media, QStringLiteral("the partner's description was refused: ") + error);
            return;
        }
        if (context->isOffer)
            g_signal_emit_by_name(context->webrtc, "create-answer", nullptr,
                                  promiseFor(context->bridge, context->webrtc, false, onDescriptionCreated));
        context->bridge->post([](CallMedia *owner) { owner->onRemoteApplied(); });
    }

    static void onStatsReply(GstPromise *promise, gpointer data)
    {
        auto *context = static_cast<PromiseContext *>(data);
        if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
            if (const GstStructure *reply = gst_promise_get_reply(promise)) {
                const StatsSample sample = readStats(reply);
                context->bridge->post([sample](CallMedia *owner) { owner->onStats(sample); });
            }
        }
        gst_promise_unref(promise);
    }
};

// --- the call's media

CallMedia::CallMedia(bool video, const CallMediaSettings &settings, QObject *parent)
    : QObject(parent)
    , m_video(video)
    , m_settings(settings)
    , m_bridge(std::make_shared<Bridge>())
{
    m_bridge->owner = this;
    m_bridge->testAudio = settings.testAudio;
    m_statsTimer.setInterval(kStatsIntervalMs);
    connect(&m_statsTimer, &QTimer::timeout, this, &CallMedia::requestStats);
    m_renumberDeadline.setSingleShot(true);
    m_renumberDeadline.setInterval(kRenumberWaitMs);
    connect(&m_renumberDeadline, &QTimer::timeout, this, [this] { applyHeldOffer(true); });
}

CallMedia::~CallMedia()
{
    {
        // From here on GStreamer's reports are dropped.
        std::lock_guard lock(m_bridge->mutex);
        m_bridge->owner = nullptr;
    }
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstBus *bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        for (GstElement *element : {m_webrtc, m_mute, m_camera}) {
            if (element)
                gst_object_unref(element);
        }
        gst_object_unref(m_pipeline);
    }
}

bool CallMedia::start(QString *error)
{
    if (m_stage != Stage::Idle)
        return m_stage != Stage::Failed;
    m_stage = Stage::Running;
    QString why;
    const auto refuse = [this, error](Failure failure, const QString &reason) {
        if (error)
            *error = reason;
        fail(failure, reason);
        return false;
    };
    if (!GStreamerRuntime::ready(&why))
        return refuse(Failure::Media, QStringLiteral("GStreamer: ") + why);
    // Every element of the codecs, the decoders too: a call that could not decode the partner
    // would connect in silence.
    if (const QStringList missing = CallCodecs::missingElements(m_video); !missing.isEmpty())
        return refuse(Failure::Media, QStringLiteral("missing GStreamer elements: ") + missing.join(QLatin1Char(' ')));
    // The devices first: a call without them would connect in silence.
    GstElement *microphone = nullptr;
    if (m_settings.testAudio) {
        microphone = gst_element_factory_make("audiotestsrc", "microphone");
        if (microphone) {
            gst_object_ref_sink(microphone);
            g_object_set(microphone, "is-live", TRUE, "freq", double(m_settings.testToneHz), "volume", 0.3,
                         "samplesperbuffer", 480, nullptr);
        }
    } else {
        microphone = openDevice(m_settings.microphones, nullptr);
        if (!microphone)
            return refuse(Failure::NoMicrophone, QStringLiteral("no microphone"));
        std::string sink;
        GstElement *output = openDevice(m_settings.speakers, &sink);
        if (!output) {
            gst_object_unref(microphone);
            return refuse(Failure::NoSpeaker, QStringLiteral("no sound output"));
        }
        gst_object_unref(output);
        m_bridge->audioSink = sink;
    }

    m_pipeline = gst_pipeline_new("call");
    m_webrtc = gst_element_factory_make("webrtcbin", "webrtc");
    const CallCodec *voiceCodec = CallCodecs::forMedia(QStringLiteral("audio"));
    GstElement *voice = parseBin("audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 ! "
                                 "volume name=mute mute=false ! "
                                     + sendChain(*voiceCodec),
                                 &why);
    if (!m_webrtc || !microphone || !voice) {
        if (microphone)
            gst_object_unref(microphone);
        if (voice)
            gst_object_unref(voice);
        return refuse(Failure::Media, QStringLiteral("cannot build the voice: ") + why);
    }
    gst_object_ref(m_webrtc);
    // An answer bundles the media lines where the offer does; an offer of ours is made with a
    // transport a line (createOffer).
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", guint(m_settings.jitterMs),
                 nullptr);
    if (m_settings.relayOnly)
        g_object_set(m_webrtc, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
    GObject *ice = nullptr;
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        // ICE-UDP is what the partner is told about.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "ice-tcp"))
            g_object_set(ice, "ice-tcp", FALSE, nullptr);
        for (const QString &address : std::as_const(m_settings.localAddresses)) {
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
        }
        g_object_unref(ice);
    }
    gst_bin_add_many(GST_BIN(m_pipeline), m_webrtc, microphone, voice, nullptr);
    gst_object_unref(microphone); // the pipeline holds it now
    m_mute = gst_bin_get_by_name(GST_BIN(voice), "mute");
    bool linked = gst_element_link(microphone, voice) && gst_element_link(voice, m_webrtc);
    QList<GstElement *> chains{voice};

    if (m_video && linked) {
        // The test pattern is also what the member sees of himself.
        GstElement *camera = parseBin(
            m_settings.testVideo
                ? "videotestsrc is-live=true pattern=smpte horizontal-speed=2 ! "
                  "capsfilter caps=\"video/x-raw,width=352,height=288,framerate=15/1\" ! tee name=pattern "
                  "pattern. ! queue leaky=downstream max-size-buffers=1 ! videoconvert ! "
                  "appsink name=mirror caps=video/x-raw,format=I420 sync=false max-buffers=1 drop=true "
                  "pattern. ! queue"
                : "appsrc name=camera is-live=true do-timestamp=true format=time max-bytes=1000000 block=false",
            &why);
        GstElement *encoder = parseBin(
            "videoconvert ! queue leaky=downstream max-size-buffers=2 max-size-time=0 max-size-bytes=0 ! "
                + sendChain(*CallCodecs::forMedia(QStringLiteral("video"))),
            &why);
        if (!camera || !encoder) {
            linked = false;
            if (camera)
                gst_object_unref(camera);
            if (encoder)
                gst_object_unref(encoder);
        } else {
            gst_bin_add_many(GST_BIN(m_pipeline), camera, encoder, nullptr);
            m_camera = gst_bin_get_by_name(GST_BIN(camera), "camera");
            Callbacks::addAppSink(camera, "mirror", Callbacks::onOwnPicture, m_bridge);
            linked = gst_element_link(camera, encoder) && gst_element_link(encoder, m_webrtc);
            chains.append(encoder);
        }
    }
    for (GstElement *chain : std::as_const(chains)) {
        for (const char *name : {"gate_audio", "gate_video"}) {
            if (GstElement *gate = gst_bin_get_by_name(GST_BIN(chain), name)) {
                m_bridge->addGate(gate);
                gst_object_unref(gate);
            }
        }
    }
    connectBridged(m_webrtc, "on-ice-candidate", Callbacks::onIceCandidate, m_bridge);
    connectBridged(m_webrtc, "pad-added", Callbacks::onPadAdded, m_bridge);
    connectBridged(m_webrtc, "notify::connection-state", Callbacks::onConnectionStateNotify, m_bridge);
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, Callbacks::onBusMessage, hold(m_bridge), release);
    gst_object_unref(bus);

    if (!linked)
        return refuse(Failure::Media, QStringLiteral("cannot build the video: ") + why);
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return refuse(Failure::Media, QStringLiteral("the call's pipeline does not start"));
    m_statsClock.start();
    return true;
}

void CallMedia::setIceServers(const QList<CallIceServer> &servers)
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
            g_object_set(m_webrtc, "stun-server", uri(server).toUtf8().constData(), nullptr);
            continue;
        }
        // A relay over TCP is slower to make and to use: only where none over UDP is offered.
        if (server.transport == CallIceServer::Transport::Tcp && turnOverUdp)
            continue;
        gboolean added = FALSE;
        g_signal_emit_by_name(m_webrtc, "add-turn-server", uri(server).toUtf8().constData(), &added);
        if (!added)
            qCWarning(lcCallMedia) << "a TURN server was refused";
    }
}

void CallMedia::createOffer()
{
    if (!m_webrtc || m_stage != Stage::Running)
        return;
    // A transport for each media line: a partner that does not bundle (as some XMPP clients do
    // not) can answer it, and one that does answers it the same way.
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_NONE, nullptr);
    g_signal_emit_by_name(m_webrtc, "create-offer", nullptr,
                          promiseFor(m_bridge, m_webrtc, true, Callbacks::onDescriptionCreated));
}

// What the partner's description must hold before webrtcbin sees it: each media line one of the
// call's codecs, and a fingerprint under a strong hash. An offer's payload types become the
// ones the member's streams are sent with.
bool CallMedia::checkRemote(const QString &sdp, bool isOffer, QString *why)
{
    const std::optional<CallDescription> description = CallDescription::fromSdp(sdp);
    if (!description) {
        *why = QStringLiteral("not a description");
        return fail(Failure::Media, *why);
    }
    bool hasVoice = false;
    QList<Fingerprint> fingerprints;
    for (const CallDescription::Content &content : description->contents) {
        const std::optional<int> payload = CallCodecs::agreedPayload(content);
        if (!payload)
            return fail(Failure::NoCommonCodec, QStringLiteral("no common codec for ") + content.media);
        hasVoice = hasVoice || content.media == QLatin1String("audio");
        const std::optional<QCryptographicHash::Algorithm> hash = fingerprintHash(content.hash);
        const QByteArray digest = QByteArray::fromHex(content.fingerprint.toLatin1());
        if (!hash || digest.size() != QCryptographicHash::hashLength(*hash))
            return fail(Failure::PartnerKey, QStringLiteral("a weak or malformed fingerprint: ") + content.hash);
        fingerprints.append(Fingerprint{content.hash, digest});
        if (!isOffer)
            continue;
        const QByteArray media = content.media.toLatin1();
        GstElement *payloader = gst_bin_get_by_name(GST_BIN(m_pipeline), ("pay_" + media).constData());
        GstElement *caps = gst_bin_get_by_name(GST_BIN(m_pipeline), ("rtpcaps_" + media).constData());
        guint current = 0;
        if (payloader)
            g_object_get(payloader, "pt", &current, nullptr);
        if (payloader && caps && current != guint(*payload)) {
            g_object_set(payloader, "pt", guint(*payload), nullptr);
            GstCaps *rtp = gst_caps_from_string(rtpCaps(*CallCodecs::forMedia(content.media), *payload).c_str());
            g_object_set(caps, "caps", rtp, nullptr);
            gst_caps_unref(rtp);
            // webrtcbin matches the offer against the caps its sink pad holds: answered before
            // they change, the stream would be answered as receive-only and never sent.
            if (GstPad *sent = sentPad(caps)) {
                m_renumbered.insert(media, int(*payload));
                connectBridged(sent, "notify::caps", Callbacks::onSentCapsNotify, m_bridge);
                gst_object_unref(sent);
            }
        }
        for (GstElement *element : {payloader, caps}) {
            if (element)
                gst_object_unref(element);
        }
    }
    if (!hasVoice)
        return fail(Failure::NoCommonCodec, QStringLiteral("no voice"));
    m_fingerprints = fingerprints;
    return true;
}

void CallMedia::setRemoteDescription(const QString &sdp, bool isOffer)
{
    if (!m_webrtc || m_stage != Stage::Running || !m_heldOffer.isEmpty())
        return;
    QString why;
    if (!checkRemote(sdp, isOffer, &why))
        return;
    if (m_renumbered.isEmpty()) {
        applyRemote(sdp, isOffer);
        return;
    }
    m_heldOffer = sdp;
    m_renumberDeadline.start();
    applyHeldOffer(false);
}

// The offer held until webrtcbin's sink pads carry its payload numbers, or until the deadline.
void CallMedia::applyHeldOffer(bool late)
{
    if (m_heldOffer.isEmpty() || m_stage != Stage::Running)
        return;
    if (!late) {
        for (auto it = m_renumbered.cbegin(); it != m_renumbered.cend(); ++it) {
            if (sentPayload(it.key()) != it.value())
                return;
        }
    } else {
        qCWarning(lcCallMedia) << "the member's streams did not take the offer's payload types in time";
    }
    m_renumberDeadline.stop();
    m_renumbered.clear();
    applyRemote(std::exchange(m_heldOffer, {}), true);
}

// The payload number of the caps webrtcbin holds for the member's `media` stream; -1 before
// it holds any.
int CallMedia::sentPayload(const QByteArray &media) const
{
    int payload = -1;
    GstElement *caps = gst_bin_get_by_name(GST_BIN(m_pipeline), ("rtpcaps_" + media).constData());
    GstPad *sent = caps ? sentPad(caps) : nullptr;
    if (GstCaps *current = sent ? gst_pad_get_current_caps(sent) : nullptr) {
        gst_structure_get_int(gst_caps_get_structure(current, 0), "payload", &payload);
        gst_caps_unref(current);
    }
    if (sent)
        gst_object_unref(sent);
    if (caps)
        gst_object_unref(caps);
    return payload;
}

void CallMedia::applyRemote(const QString &sdp, bool isOffer)
{
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new(&message);
    const QByteArray text = sdp.toUtf8();
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), guint(text.size()), message)
        != GST_SDP_OK) {
        gst_sdp_message_free(message);
        fail(Failure::Media, QStringLiteral("not a description"));
        return;
    }
    GstWebRTCSessionDescription *description =
        gst_webrtc_session_description_new(isOffer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
    g_signal_emit_by_name(m_webrtc, "set-remote-description", description,
                          promiseFor(m_bridge, m_webrtc, isOffer, Callbacks::onRemoteSet));
    gst_webrtc_session_description_free(description);
}

void CallMedia::addRemoteCandidate(int mline, const QString &candidate)
{
    if (!m_webrtc || mline < 0 || (m_stage != Stage::Running && m_stage != Stage::Connecting && m_stage != Stage::Connected))
        return;
    if (m_stage == Stage::Running) {
        m_pendingCandidates.append({mline, candidate});
        return;
    }
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(mline), candidate.toUtf8().constData());
}

void CallMedia::onRemoteApplied()
{
    if (m_stage != Stage::Running)
        return;
    m_stage = Stage::Connecting;
    for (const auto &[mline, candidate] : std::exchange(m_pendingCandidates, {}))
        addRemoteCandidate(mline, candidate);
}

void CallMedia::onLocalDescription(const QString &sdp, bool isOffer)
{
    Q_EMIT localDescription(sdp, isOffer);
}

void CallMedia::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&CallMedia::audioDecoded))
        m_bridge->heard = true;
}

void CallMedia::setMuted(bool muted)
{
    m_muted = muted;
    if (m_mute)
        g_object_set(m_mute, "mute", gboolean(muted), nullptr);
}

void CallMedia::setRemoteVideoSink(QVideoSink *sink)
{
    m_sink = sink;
}

void CallMedia::setLocalVideoSink(QVideoSink *sink)
{
    m_localSink = sink;
}

void CallMedia::pushVideoFrame(const QByteArray &i420, int width, int height)
{
    if (!m_camera || m_stage == Stage::Failed || width <= 0 || height <= 0 || width % 2 || height % 2
        || width > kMaxPictureSide || height > kMaxPictureSide || i420.size() != qsizetype(width) * height * 3 / 2)
        return;
    if (width != m_cameraWidth || height != m_cameraHeight) {
        m_cameraWidth = width;
        m_cameraHeight = height;
        GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, width,
                                            "height", G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, 15, 1,
                                            nullptr);
        gst_app_src_set_caps(GST_APP_SRC(m_camera), caps);
        gst_caps_unref(caps);
    }
    GstBuffer *buffer = gst_buffer_new_memdup(i420.constData(), gsize(i420.size()));
    gst_app_src_push_buffer(GST_APP_SRC(m_camera), buffer);
}

bool CallMedia::fail(Failure failure, const QString &why)
{
    if (m_stage == Stage::Failed)
        return false;
    qCWarning(lcCallMedia) << "the call's media failed:" << failure << why;
    m_stage = Stage::Failed;
    m_failure = failure;
    m_statsTimer.stop();
    Q_EMIT failed(failure);
    return false;
}

void CallMedia::onConnectionState()
{
    if (!m_webrtc || (m_stage != Stage::Connecting && m_stage != Stage::Connected))
        return;
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(m_webrtc, "connection-state", &state, nullptr);
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED) {
        fail(Failure::Media, QStringLiteral("ICE or DTLS failed"));
        return;
    }
    if (state != GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED || m_verifiedAtMs >= 0)
        return;
    // Every transport is up: the partner's certificate is known now, and nothing of its media
    // has been played yet.
    QString why;
    if (!partnerKeyMatches(&why)) {
        fail(Failure::PartnerKey, why);
        return;
    }
    m_bridge->openGates();
    // Connected once the statistics name the candidate pair in use.
    m_verifiedAtMs = m_statsClock.elapsed();
    m_lastHeardMs = m_verifiedAtMs;
    requestStats();
    m_statsTimer.start();
}

// The certificate of each transport against the fingerprint the partner's description names for
// its media line.
bool CallMedia::partnerKeyMatches(QString *why) const
{
    GArray *transceivers = nullptr;
    g_signal_emit_by_name(m_webrtc, "get-transceivers", &transceivers);
    int checked = 0;
    bool matches = true;
    for (guint i = 0; transceivers && i < transceivers->len && matches; ++i) {
        auto *transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver *, i);
        guint mline = G_MAXUINT;
        GstWebRTCRTPReceiver *receiver = nullptr;
        g_object_get(transceiver, "mlineindex", &mline, "receiver", &receiver, nullptr);
        GstWebRTCDTLSTransport *transport = nullptr;
        if (receiver)
            g_object_get(receiver, "transport", &transport, nullptr);
        if (transport && mline < guint(m_fingerprints.size())) {
            gchar *pem = nullptr;
            g_object_get(transport, "remote-certificate", &pem, nullptr);
            const Fingerprint &expected = m_fingerprints.at(int(mline));
            const QByteArray der = derOf(QString::fromUtf8(pem ? pem : ""));
            g_free(pem);
            const std::optional<QCryptographicHash::Algorithm> hash = fingerprintHash(expected.hash);
            if (der.isEmpty() || !hash || QCryptographicHash::hash(der, *hash) != expected.digest) {
                *why = QStringLiteral("the partner's certificate is not the one its description names (line %1)").arg(mline);
                matches = false;
            }
            ++checked;
        }
        if (transport)
            gst_object_unref(transport);
        if (receiver)
            gst_object_unref(receiver);
    }
    if (transceivers)
        g_array_unref(transceivers);
    if (matches && checked == 0) {
        *why = QStringLiteral("no certificate of the partner's to check");
        return false;
    }
    return matches;
}

void CallMedia::requestStats()
{
    if (!m_webrtc || m_stage == Stage::Failed)
        return;
    g_signal_emit_by_name(m_webrtc, "get-stats", nullptr, promiseFor(m_bridge, m_webrtc, false, Callbacks::onStatsReply));
}

void CallMedia::onStats(const StatsSample &sample)
{
    if (m_stage != Stage::Connecting && m_stage != Stage::Connected)
        return;
    if (sample.path != Path::Unknown)
        m_path = sample.path;
    const qint64 now = m_statsClock.elapsed();
    if (m_lastStatsMs >= 0 && now > m_lastStatsMs) {
        const double seconds = double(now - m_lastStatsMs) / 1000.0;
        if (sample.videoBytesIn >= m_lastBytesIn)
            m_stats.remoteKbps = int(std::lround(double(sample.videoBytesIn - m_lastBytesIn) * 8 / 1000 / seconds));
        if (sample.videoBytesOut >= m_lastBytesOut)
            m_stats.localKbps = int(std::lround(double(sample.videoBytesOut - m_lastBytesOut) * 8 / 1000 / seconds));
        m_stats.frameRate = int(std::lround(m_framesSinceStats / seconds));
    }
    for (auto entry = sample.heard.cbegin(); entry != sample.heard.cend(); ++entry) {
        const auto before = m_lastHeard.constFind(entry.key());
        if (before != m_lastHeard.cend() && *before != entry.value())
            m_lastHeardMs = now;
    }
    m_lastStatsMs = now;
    m_lastBytesIn = sample.videoBytesIn;
    m_lastBytesOut = sample.videoBytesOut;
    m_lastHeard = sample.heard;
    m_framesSinceStats = 0;
    m_stats.lostPackets = int(qMin<qint64>(sample.videoLost, INT_MAX));
    if (sample.roundTrip >= 0)
        m_stats.roundTripMs = qMax(1, int(std::ceil(sample.roundTrip * 1000)));
    if (now - m_lastHeardMs > m_settings.silenceMs) {
        fail(Failure::PartnerSilent, QStringLiteral("nothing from the partner for %1 ms").arg(now - m_lastHeardMs));
        return;
    }
    if (m_stage == Stage::Connecting && (m_path != Path::Unknown || now - m_verifiedAtMs > kPathWaitMs)) {
        m_stage = Stage::Connected;
        Q_EMIT connected(m_path);
    }
}

void CallMedia::onPicture(bool local)
{
    GstSample *sample = nullptr;
    {
        std::lock_guard lock(m_bridge->mutex);
        sample = std::exchange(m_bridge->picture[local ? 1 : 0], nullptr);
        m_bridge->picturePosted[local ? 1 : 0] = false;
    }
    if (!sample)
        return;
    GstVideoInfo info;
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    const bool readable = caps && buffer && gst_video_info_from_caps(&info, caps)
        && GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_I420 && info.width > 0 && info.height > 0
        && info.width <= kMaxPictureSide && info.height <= kMaxPictureSide;
    if (readable && !local) {
        ++m_framesSinceStats;
        m_stats.videoWidth = info.width;
        m_stats.videoHeight = info.height;
    }
    // Copied only for someone to see.
    QVideoSink *target = local ? m_localSink.data() : m_sink.data();
    GstVideoFrame picture;
    if (readable && target && gst_video_frame_map(&picture, &info, buffer, GST_MAP_READ)) {
        const int width = info.width;
        const int height = info.height;
        QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_YUV420P));
        if (frame.map(QVideoFrame::WriteOnly)) {
            for (int plane = 0; plane < 3; ++plane) {
                const int rows = plane == 0 ? height : (height + 1) / 2;
                const int bytes = plane == 0 ? width : (width + 1) / 2;
                const auto *source = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&picture, plane));
                const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&picture, plane);
                uchar *into = frame.bits(plane);
                for (int row = 0; row < rows; ++row)
                    std::memcpy(into + qsizetype(row) * frame.bytesPerLine(plane), source + qsizetype(row) * stride,
                                size_t(bytes));
            }
            frame.unmap();
            target->setVideoFrame(frame);
        }
        gst_video_frame_unmap(&picture);
    }
    gst_sample_unref(sample);
}
