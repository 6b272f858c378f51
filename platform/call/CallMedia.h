#pragma once

#include "platform/call/CallIceServer.h"
#include "platform/call/CallMediaSettings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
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
// RTP/RTCP and the statistics. The codecs come from CallCodecs: voice from the microphone (or
// a test tone) to the loudspeaker; a video call adds video from the frames handed over (or a
// test pattern) to the remote-video sink. The signalling speaks for it: it takes the
// descriptions (SDP) and ICE candidates this object makes and hands over the partner's.
//
// The partner is trusted only as far as the signalling vouches for it: the DTLS certificate
// the partner presents must have the fingerprint its description names before any of its
// media plays or any of the member's is sent, and a partner whose media and reports stop
// arriving for `CallMediaSettings::silenceMs` is gone.
//
// Everything is called and reported on the thread that made it (the main thread). GStreamer's
// threads never touch it: what they report is handed over through a bridge that drops it once
// this object is gone.
class CallMedia : public QObject {
    Q_OBJECT
public:
    enum class Path { Unknown, Direct, Relayed };
    Q_ENUM(Path)
    // Why the media cannot go on.
    enum class Failure {
        NoMicrophone,
        NoSpeaker,
        Media, // the pipeline, ICE or DTLS failed, or a codec element is missing
        NoCommonCodec, // the partner's description offers none of the call's codecs
        PartnerKey, // the partner's certificate is not the one its description names
        PartnerSilent, // nothing from the partner for silenceMs
    };
    Q_ENUM(Failure)

    CallMedia(bool video, const CallMediaSettings &settings, QObject *parent = nullptr);
    ~CallMedia() override;

    // Opens the devices and starts the pipeline; false when there is no microphone or no sound
    // output, or the pipeline cannot be built (`error` says which for the log, failure() what
    // it means).
    bool start(QString *error);
    bool isVideo() const { return m_video; }
    // The reason of the failure that stopped the media, once it has.
    std::optional<Failure> failure() const { return m_failure; }

    // The STUN and TURN servers, before the first description is made. TURN goes over UDP where
    // the server offers it, over TCP only where it does not.
    void setIceServers(const QList<CallIceServer> &servers);
    // The caller's side: localDescription(offer) follows. The offer gives each media line a
    // transport of its own, which every partner can answer.
    void createOffer();
    // The partner's description; an offer is answered (localDescription follows), under the
    // offer's payload numbers once the member's streams carry them (within a second). One that
    // offers none of the call's codecs, names a weak fingerprint, or that webrtcbin refuses ends
    // in failed().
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
    // Where the member's own picture goes when it is the test pattern (nothing otherwise: the
    // camera's preview shows the camera).
    void setLocalVideoSink(QVideoSink *sink);
    // One I420 picture of `width` x `height` to send (ignored with test video, or when the
    // bytes do not make such a picture).
    void pushVideoFrame(const QByteArray &i420, int width, int height);

    CallMediaStats stats() const { return m_stats; }
    Path path() const { return m_path; }
    bool isConnected() const { return m_stage == Stage::Connected; }

Q_SIGNALS:
    void localDescription(const QString &sdp, bool isOffer);
    void localCandidate(int mline, const QString &candidate);
    // Media flows (ICE and DTLS are up, the partner's key checked), along `path`.
    void connected(CallMedia::Path path);
    // The media cannot go on.
    void failed(CallMedia::Failure failure);
    // Test audio only: what the loudspeaker would play, 16-bit mono at `sampleRate`.
    void audioDecoded(const QByteArray &pcm, int sampleRate);

public:
    struct Bridge;
    struct StatsSample;

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    // GStreamer's callbacks, which hand over to this object through the bridge.
    struct Callbacks;
    enum class Stage {
        Idle, // not started
        Running, // the pipeline plays; the partner's description is not in place yet
        Connecting, // the partner's description is in place; ICE, DTLS and the key check run
        Connected,
        Failed,
    };
    // The fingerprint the partner's description names for one media line.
    struct Fingerprint {
        QString hash;
        QByteArray digest;
    };

    bool fail(Failure failure, const QString &why);
    bool checkRemote(const QString &sdp, bool isOffer, QString *why);
    void applyRemote(const QString &sdp, bool isOffer);
    void applyHeldOffer(bool late);
    int sentPayload(const QByteArray &media) const;
    void onConnectionState();
    bool partnerKeyMatches(QString *why) const;
    void onLocalDescription(const QString &sdp, bool isOffer);
    void onRemoteApplied();
    void onStats(const StatsSample &sample);
    void onPicture(bool local);
    void requestStats();

    bool m_video;
    CallMediaSettings m_settings;
    Stage m_stage = Stage::Idle;
    std::optional<Failure> m_failure;
    std::shared_ptr<Bridge> m_bridge;
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstElement *m_mute = nullptr; // volume element of the voice
    GstElement *m_camera = nullptr; // appsrc of the frames handed over
    bool m_muted = false;
    QList<std::pair<int, QString>> m_pendingCandidates;
    QList<Fingerprint> m_fingerprints; // by media line
    // An offer whose payload numbers the member's streams take first (media: number).
    QString m_heldOffer;
    QHash<QByteArray, int> m_renumbered;
    QTimer m_renumberDeadline;
    QPointer<QVideoSink> m_sink;
    QPointer<QVideoSink> m_localSink;
    int m_cameraWidth = 0;
    int m_cameraHeight = 0;

    Path m_path = Path::Unknown;
    CallMediaStats m_stats;
    QTimer m_statsTimer;
    QElapsedTimer m_statsClock;
    qint64 m_verifiedAtMs = -1;
    qint64 m_lastStatsMs = -1;
    qint64 m_lastHeardMs = -1;
    quint64 m_lastBytesIn = 0;
    quint64 m_lastBytesOut = 0;
    QHash<QString, double> m_lastHeard; // StatsSample::heard of the last report
    int m_framesSinceStats = 0;
};
