#pragma once

#include "platform/call/CallMedia.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/messaging/xmpp/JingleSdp.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVideoSink>

#include <optional>

class XmppClient;
struct CallSignal;

// Calls for XmppClient as XMPP clients speak them. Ringing is Jingle Message Initiation: the
// caller proposes to all of the callee's devices, one proceeds (telling the callee's other
// devices it accepted) or rejects, or the caller retracts. The session is Jingle RTP between
// the caller's and that device's full addresses: the caller's offer and the callee's answer
// are webrtcbin's descriptions in Jingle, ICE candidates trickle as transport-info, and
// either side ends it with session-terminate. STUN and TURN servers come from the server's
// external service discovery. Each call's media is a CallMedia, made when the call starts
// (caller) or is answered (callee) and gone with the call.
//
// Only the partner changes a call's state: before a device proceeds, any device of the
// callee's account; from then on, that device's full address alone. A proposal that waited
// somewhere (delayed) is stale.
class XmppCalls : public QObject {
    Q_OBJECT
public:
    explicit XmppCalls(XmppClient *client);
    ~XmppCalls() override;

    // Every call ends with the stream.
    void sessionEnded();
    // A ringing step from `from` (a full address); `delayed` when the server kept it.
    void onSignal(const QString &from, const CallSignal &signal, bool delayed);
    // A Jingle request; false when `iq` carries none.
    bool onIq(const XmppStanza &iq);

    void startCall(const QString &username, CallType type, int timeoutSeconds, QObject *context,
                   MessagingClient::Then<CallSession> completion);
    void answerCall(const QString &sessionId);
    MessagingStatus endCall(const QString &sessionId, CallReason reason);
    void setMuted(const QString &sessionId, bool muted);
    void setRemoteVideoSink(const QString &sessionId, QVideoSink *sink);
    // A camera frame as the call screen hands it over: turned clockwise, `width` and `height`
    // as captured.
    void pushLocalVideoFrame(const QString &sessionId, const QByteArray &i420, int width, int height);
    CallStats callStats(const QString &sessionId) const;
    // The call's media, once made; for tests and diagnostics.
    CallMedia *media(const QString &sessionId) const;

private:
    enum class Stage { Ringing, Proceeding, Connected };
    struct Call {
        QString peer; // user name
        QString peerJid; // full address; an outgoing call's is known once a device proceeds
        CallType type = CallType::Voice;
        bool outgoing = false;
        Stage stage = Stage::Ringing;
        QPointer<QTimer> timer; // no answer while ringing, no media while proceeding
        QPointer<CallMedia> media;
        bool iceKnown = false;
        QStringList stun;
        QStringList turn;
        QString localSdp; // own description
        bool descriptionSent = false;
        QList<std::pair<int, QString>> localCandidates; // waiting for the description to go
        std::optional<JingleSdp::Description> waitingOffer; // until the servers are known
        QStringList localContents; // content names by media line
        QStringList remoteContents;
        bool muted = false;
        QPointer<QVideoSink> sink;
    };

    Call *find(const QString &sessionId);
    void report(const QString &sessionId, CallStatus status, CallReason reason, const MessagingStatus &error = {});
    // Ends the call here: reported as disconnected with `reason` (and `error`), media gone.
    void finish(const QString &sessionId, CallReason reason, const MessagingStatus &error = {});
    // Ends the call on both sides: the partner is told with `condition`.
    void terminate(const QString &sessionId, CallReason reason, const QString &condition,
                   const MessagingStatus &error = {});
    void sendSignal(const QString &to, const QString &sessionId, int action, const QString &reason = {});
    void startTimer(const QString &sessionId, int ms, CallReason reason, const QString &condition);

    CallMedia *makeMedia(const QString &sessionId, QString *error);
    void fetchIceServers(const QString &sessionId);
    void useIceServers(const QString &sessionId);
    void onLocalDescription(const QString &sessionId, const QString &sdp);
    void onLocalCandidate(const QString &sessionId, int mline, const QString &candidate);
    void sendDescription(const QString &sessionId);
    void applyRemote(const QString &sessionId, const JingleSdp::Description &description, bool isOffer);
    void onJingle(const QString &sessionId, const XmppStanza &iq, const XmppStanza &jingle);
    XmppStanza jingle(const QString &sessionId, const QString &action) const;
    void sendJingle(const QString &sessionId, const XmppStanza &jingle, bool failOnError);

    static CallReason reasonOf(const QString &condition);
    static MessagingStatus errorOf(const QString &condition);

    XmppClient *m_client;
    QHash<QString, Call> m_calls;
};
