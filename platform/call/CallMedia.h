#pragma once

#include "platform/call/CallDescription.h"
#include "platform/call/CallIceServer.h"
#include "platform/call/CallMediaSettings.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class CallMediaBridge;
class CallMediaChains;
class CallMonitor;
class CallNegotiation;
class QVideoSink;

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
// descriptions and ICE candidates this object makes and hands over the partner's.
//
// It stands before three parts: CallMediaChains builds the pipeline, CallNegotiation makes and
// checks the descriptions, CallMonitor reads the statistics and hears the partner's silence.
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
        Device, // a device of the member's, or a chain sending it, failed as it ran
        NoCommonCodec, // the partner's description offers none of the call's codecs
        PartnerKey, // the partner's certificate is not the one its description names
        PartnerSilent, // nothing from the partner for silenceMs
    };
    Q_ENUM(Failure)

    CallMedia(bool video, const CallMediaSettings &settings, QObject *parent = nullptr);
    ~CallMedia() override;

    // Readies, once a process and on a thread of its own, what the first call's media would
    // otherwise wait for as it starts: GStreamer, webrtcbin's libraries and the DTLS key every
    // call of the process presents (an RSA key, a tenth to half a second of work). Asked while a
    // call rings, it is done by the answer, and the partner is heard that much sooner.
    static void prepare();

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
    // The partner's description, once, with the candidates of its contents the member's device
    // may try (the signalling chose them); an offer is answered (localDescription follows),
    // under the offer's payload numbers once the member's streams carry them (within a second),
    // and an answer's numbers are the ones the member's streams go on with. One that offers
    // none of the call's codecs, names a weak fingerprint, or that webrtcbin refuses ends in
    // failed().
    void setRemoteDescription(const CallDescription &description, bool isOffer);
    // One of the partner's candidates for media line `mline`, trickled; kept until the
    // partner's description is in place.
    void addRemoteCandidate(int mline, const CallCandidate &candidate);

    // Muted, no voice leaves: the encoder gets silence. Its packets keep the stream's timing,
    // so the partner hears the member again at once on unmuting (a gap in the stream made the
    // partner's side resynchronise, up to 0.75 s late).
    void setMuted(bool muted);
    bool isMuted() const { return m_muted; }
    // Where the partner's pictures go (nullptr for nowhere), made in 32-bit RGB to fill `size`
    // in pixels: cropped to its proportions and scaled to it, or at their own size when it is
    // empty.
    void setRemoteVideoSink(QVideoSink *sink, QSize size);
    // Where the member's own picture goes when it is the test pattern, likewise (nothing
    // otherwise: the camera's preview shows the camera).
    void setLocalVideoSink(QVideoSink *sink, QSize size);
    // One I420 picture of `width` x `height` to send (ignored with test video, or when the
    // bytes do not make such a picture).
    void pushVideoFrame(const QByteArray &i420, int width, int height);

    CallMediaStats stats() const;
    Path path() const;
    // Waits for the media of ended calls to have gone, their relays given back to the TURN
    // servers and their threads ended: a quitting app (`appQuits`) does before it exits, within
    // 3 s. False when some did not in time.
    static bool awaitEnded(bool appQuits);
    bool isConnected() const { return m_stage == Stage::Connected; }

Q_SIGNALS:
    // The member's own description as webrtcbin made it, and its candidates (UDP ones only).
    void localDescription(const CallDescription &description, bool isOffer);
    void localCandidate(int mline, const CallCandidate &candidate);
    // Media flows (ICE and DTLS are up, the partner's key checked), along `path`.
    void connected(CallMedia::Path path);
    // The media cannot go on.
    void failed(CallMedia::Failure failure);
    // Test audio only: what the loudspeaker would play, 16-bit mono at `sampleRate`.
    void audioDecoded(const QByteArray &pcm, int sampleRate);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    enum class Stage {
        Idle, // not started
        Running, // the pipeline plays; the partner's description is not in place yet
        Connecting, // the partner's description is in place; ICE, DTLS and the key check run
        Verified, // every transport up and the partner's key checked: media flow both ways
        Connected, // verified, and the statistics named the path the media take
        Failed,
    };
    // GStreamer's callbacks, which hand over to this object through the bridge.
    struct Callbacks;

    bool fail(Failure failure, const QString &why);
    void onConnectionState();
    void onSampled();

    bool m_video;
    Stage m_stage = Stage::Idle;
    std::optional<Failure> m_failure;
    bool m_muted = false;
    std::shared_ptr<CallMediaBridge> m_bridge;
    // What the media are made of, each of one concern; the bridge reaches them until they go.
    std::unique_ptr<CallMediaChains> m_chains;
    std::unique_ptr<CallNegotiation> m_negotiation;
    std::unique_ptr<CallMonitor> m_monitor;
};
