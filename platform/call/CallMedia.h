#pragma once

#include "platform/call/CallMediaSettings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <utility>

class QVideoSink;
typedef struct _GstElement GstElement;

// What a running call's media measures, refreshed every second.
struct CallMediaStats {
    int videoWidth = 0; // of the partner's picture as it arrives
    int videoHeight = 0;
    int roundTripMs = 0; // from the partner's RTCP reports; a measured trip counts at least 1
    int frameRate = 0; // the partner's pictures drawn a second
    int lostPackets = 0; // of the partner's video
    int localKbps = 0; // video sent
    int remoteKbps = 0; // video received
};

// One call's media: one GStreamer pipeline around webrtcbin, which does ICE, DTLS-SRTP,
// RTP/RTCP and the statistics. Voice is Opus from the microphone (or a test tone) to the
// loudspeaker; a video call adds VP8 from the frames handed over (or a test pattern) to the
// remote-video sink. The signalling speaks for it: it takes the descriptions (SDP) and ICE
// candidates this object makes and hands over the partner's.
//
// Everything is called and reported on the thread that made it (the main thread). GStreamer's
// threads never touch it: what they report is handed over through a bridge that drops it once
// this object is gone.
class CallMedia : public QObject {
    Q_OBJECT
public:
    enum class Path { Unknown, Direct, Relayed };
    Q_ENUM(Path)

    CallMedia(bool video, const CallMediaSettings &settings, QObject *parent = nullptr);
    ~CallMedia() override;

    // Opens the devices and starts the pipeline; false, with a message for the member, when
    // there is no microphone or no sound output (or the pipeline cannot start).
    bool start(QString *error);
    bool isVideo() const { return m_video; }

    // STUN and TURN servers as "stun://host:port" and "turn://user:password@host:port"
    // (user and password percent-encoded, "?transport=tcp" for TCP); before the first
    // description is made.
    void setIceServers(const QStringList &stun, const QStringList &turn);
    // The caller's side: localDescription(offer) follows.
    void createOffer();
    // The partner's description; an offer is answered (localDescription follows). A
    // description webrtcbin refuses ends in failed().
    void setRemoteDescription(const QString &sdp, bool isOffer);
    // One of the partner's candidates ("candidate:..." as in SDP) for media line `mline`; kept
    // until the partner's description is in place.
    void addRemoteCandidate(int mline, const QString &candidate);

    // Muted, no voice leaves: the encoder gets silence. Its packets keep the stream's timing,
    // so the partner hears the member again at once on unmuting (a gap in the stream made the
    // partner's side resynchronise, up to 0.75 s late).
    void setMuted(bool muted);
    bool isMuted() const { return m_muted; }
    // Where the partner's decoded pictures go; nullptr for nowhere.
    void setRemoteVideoSink(QVideoSink *sink);
    // One I420 picture of `width` x `height` to send (ignored with test video, or when the
    // bytes do not make such a picture).
    void pushVideoFrame(const QByteArray &i420, int width, int height);

    CallMediaStats stats() const { return m_stats; }
    Path path() const { return m_path; }
    bool isConnected() const { return m_connected; }

Q_SIGNALS:
    void localDescription(const QString &sdp, bool isOffer);
    void localCandidate(int mline, const QString &candidate);
    // Media flows (ICE and DTLS are up), along `path`.
    void connected(CallMedia::Path path);
    // The media cannot go on; `reason` is for the member.
    void failed(const QString &reason);
    // Test audio only: what the loudspeaker would play, 16-bit mono at `sampleRate`.
    void audioDecoded(const QByteArray &pcm, int sampleRate);

public:
    struct Bridge;
    struct StatsSample;

private:
    // GStreamer's callbacks, which hand over to this object through the bridge.
    struct Callbacks;

    void fail(const QString &reason);
    void onConnectionState();
    void onLocalDescription(const QString &sdp, bool isOffer);
    void onRemoteApplied();
    void onStats(const StatsSample &sample);
    void onVideoFrame();
    void requestStats();

    bool m_video;
    CallMediaSettings m_settings;
    std::shared_ptr<Bridge> m_bridge;
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstElement *m_mute = nullptr; // volume element of the voice
    GstElement *m_camera = nullptr; // appsrc of the frames handed over
    QString m_audioSinkFactory;
    bool m_started = false;
    bool m_failed = false;
    bool m_muted = false;
    bool m_remoteApplied = false;
    QList<std::pair<int, QString>> m_pendingCandidates;
    QPointer<QVideoSink> m_sink;
    int m_cameraWidth = 0;
    int m_cameraHeight = 0;

    bool m_connected = false;
    Path m_path = Path::Unknown;
    CallMediaStats m_stats;
    QTimer m_statsTimer;
    QElapsedTimer m_statsClock;
    qint64 m_connectedAtMs = -1;
    qint64 m_lastStatsMs = -1;
    quint64 m_lastBytesIn = 0;
    quint64 m_lastBytesOut = 0;
    int m_framesSinceStats = 0;
};
