// GStreamer's headers first: GLib names a parameter "signals", which Qt defines as a keyword.
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include "platform/call/CallMonitor.h"

#include <QLoggingCategory>
#include <QStringList>

#include <climits>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcCallMedia)

namespace {
constexpr int kStatsIntervalMs = 1000;
// The frame rate counts the partner's pictures of this stretch before each report, and the
// bitrates span it at least.
constexpr int kRateWindowMs = 1000;
// A connected call in which nothing of the partner's voice sounds for longer than this is logged.
constexpr int kVoiceQuietMs = 2000;
// Should the statistics not name the candidate pair in use, the call does not wait for them.
constexpr int kPathWaitMs = 2000;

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
CallMonitor::Sample readStats(const GstStructure *reply)
{
    CallMonitor::Sample sample;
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
            if (!video) {
                sample.voicePackets += packets;
                GstStructure *jitterBuffer = nullptr;
                if (gst_structure_get(stats, "gst-rtpjitterbuffer-stats", GST_TYPE_STRUCTURE, &jitterBuffer, nullptr)) {
                    guint64 figure = 0;
                    if (gst_structure_get_uint64(jitterBuffer, "num-pushed", &figure))
                        sample.voicePushed += figure;
                    if (gst_structure_get_uint64(jitterBuffer, "num-late", &figure))
                        sample.voiceLate += figure;
                    if (gst_structure_get_uint64(jitterBuffer, "num-lost", &figure))
                        sample.voiceLost += figure;
                    gst_structure_free(jitterBuffer);
                }
            }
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
} // namespace

// --- what GStreamer's threads call: the report read there, handed over

struct CallMonitor::Callbacks {
    static void onStatsReply(GstPromise *promise, gpointer data)
    {
        if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
            if (const GstStructure *reply = gst_promise_get_reply(promise)) {
                const Sample sample = readStats(reply);
                CallMediaBridge::hookOf<CallMonitor>(data).post([sample](CallMonitor *monitor) { monitor->onStats(sample); });
            }
        }
    }
};

// --- the monitor

CallMonitor::CallMonitor(const CallMediaSettings &settings, std::shared_ptr<CallMediaBridge> bridge, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_bridge(std::move(bridge))
{
    m_statsTimer.setInterval(kStatsIntervalMs);
    connect(&m_statsTimer, &QTimer::timeout, this, &CallMonitor::requestStats);
}

void CallMonitor::watch(GstElement *webrtc)
{
    m_webrtc = webrtc;
    m_clock.start();
    m_pictureTimes.clear();
    m_lastHeardMs = 0;
    m_quietSinceMs = 0;
    m_atQuiet = {};
    m_reachAtQuiet = m_bridge->voiceReach();
    requestStats();
    m_statsTimer.start();
}

void CallMonitor::stop()
{
    m_webrtc = nullptr;
    m_statsTimer.stop();
}

void CallMonitor::countPicture(int width, int height)
{
    if (m_clock.isValid()) {
        const qint64 now = m_clock.elapsed();
        picturesInLastSecond(now);
        m_pictureTimes.append(now);
    }
    m_stats.videoWidth = width;
    m_stats.videoHeight = height;
}

void CallMonitor::requestStats()
{
    if (!m_webrtc)
        return;
    m_bridge->ask(m_webrtc, "get-stats", nullptr, Callbacks::onStatsReply, CallMediaBridge::hook(m_bridge, this),
                  CallMediaBridge::unhook<CallMonitor>);
}

void CallMonitor::onStats(const Sample &sample)
{
    if (!m_webrtc)
        return;
    if (sample.path != CallMedia::Path::Unknown)
        m_path = sample.path;
    const qint64 now = m_clock.elapsed();
    // The bitrates span a second at least: a report read late leaves the next one a fraction of
    // a second after it, in which webrtcbin's counters may not have moved (0 kbps in a call
    // whose pictures flow); until a second has passed the figures stay.
    const bool spanned = m_lastStatsMs < 0 || now - m_lastStatsMs >= kRateWindowMs;
    if (m_lastStatsMs >= 0 && spanned) {
        const double seconds = double(now - m_lastStatsMs) / 1000.0;
        if (sample.videoBytesIn >= m_lastBytesIn)
            m_stats.remoteKbps = int(std::lround(double(sample.videoBytesIn - m_lastBytesIn) * 8 / 1000 / seconds));
        if (sample.videoBytesOut >= m_lastBytesOut)
            m_stats.localKbps = int(std::lround(double(sample.videoBytesOut - m_lastBytesOut) * 8 / 1000 / seconds));
    }
    // Over a second of its own, not the stretch since the last report: a report read late
    // (webrtcbin answers on its own thread, the main thread may be busy) leaves the next one a
    // fraction of a second after it, in which a gap between two pictures read as a rate of 0,
    // or a single picture as 20 or more.
    m_stats.frameRate = picturesInLastSecond(now);
    for (auto entry = sample.heard.cbegin(); entry != sample.heard.cend(); ++entry) {
        const auto before = m_lastHeard.constFind(entry.key());
        if (before != m_lastHeard.cend() && *before != entry.value())
            m_lastHeardMs = now;
    }
    if (spanned) {
        m_lastStatsMs = now;
        m_lastBytesIn = sample.videoBytesIn;
        m_lastBytesOut = sample.videoBytesOut;
    }
    m_lastHeard = sample.heard;
    m_stats.lostPackets = int(qMin<qint64>(sample.videoLost, INT_MAX));
    watchVoice(sample, now);
    if (sample.roundTrip >= 0)
        m_stats.roundTripMs = qMax(1, int(std::ceil(sample.roundTrip * 1000)));
    if (now - m_lastHeardMs > m_settings.silenceMs) {
        Q_EMIT silent(QStringLiteral("nothing from the partner for %1 ms").arg(now - m_lastHeardMs));
        return;
    }
    Q_EMIT sampled();
}

// Nothing of the partner's voice sounded since the stretch began (the call connected, or the
// last report that played some): once that lasts, the figures say where the voice stops, at the
// partner (no packet of it came, only its reports) or on its way to the loudspeaker.
void CallMonitor::watchVoice(const Sample &sample, qint64 now)
{
    const CallMediaBridge::VoiceReach reach = m_bridge->voiceReach();
    if (reach.playedSoundMs > m_reachAtQuiet.playedSoundMs) {
        m_quietSinceMs = now;
        m_atQuiet = sample;
        m_reachAtQuiet = reach;
        return;
    }
    if (m_quietTold || now - m_quietSinceMs <= kVoiceQuietMs)
        return;
    m_quietTold = true;
    const quint64 packets = sample.voicePackets - m_atQuiet.voicePackets;
    if (packets == 0) {
        qCWarning(lcCallMedia).noquote()
            << QStringLiteral("the partner's voice does not arrive: in %1 ms its reports came and no packet of its "
                              "voice (%2 in the whole call)")
                   .arg(now - m_quietSinceMs)
                   .arg(sample.voicePackets);
        return;
    }
    qCWarning(lcCallMedia).noquote()
        << QStringLiteral("the partner's voice arrives but none of it sounds: in %1 ms %2 packets came, the jitter "
                          "buffer passed on %3 (%4 late, %5 lost), %6 ms were decoded (%7 ms sound), %8 ms reached the "
                          "loudspeaker (%9 ms sound)")
               .arg(now - m_quietSinceMs)
               .arg(packets)
               .arg(sample.voicePushed - m_atQuiet.voicePushed)
               .arg(sample.voiceLate - m_atQuiet.voiceLate)
               .arg(sample.voiceLost - m_atQuiet.voiceLost)
               .arg(reach.decodedMs - m_reachAtQuiet.decodedMs)
               .arg(reach.decodedSoundMs - m_reachAtQuiet.decodedSoundMs)
               .arg(reach.playedMs - m_reachAtQuiet.playedMs)
               .arg(reach.playedSoundMs - m_reachAtQuiet.playedSoundMs);
}

int CallMonitor::picturesInLastSecond(qint64 now)
{
    while (!m_pictureTimes.isEmpty() && m_pictureTimes.constFirst() <= now - kRateWindowMs)
        m_pictureTimes.removeFirst();
    return int(m_pictureTimes.size());
}

bool CallMonitor::pathSettled() const
{
    return m_path != CallMedia::Path::Unknown || (m_clock.isValid() && m_clock.elapsed() > kPathWaitMs);
}
