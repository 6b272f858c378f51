#pragma once

#include "platform/call/CallDescription.h"
#include "platform/call/CallIceServer.h"
#include "platform/call/CallMedia.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/messaging/xmpp/XmppCallMachine.h"
#include "platform/messaging/xmpp/XmppJingleSession.h"
#include "platform/messaging/xmpp/XmppMessageInitiation.h"
#include "platform/messaging/xmpp/XmppStanza.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVideoSink>

#include <deque>
#include <map>
#include <memory>
#include <optional>

class XmppClient;
struct CallSignal;

// Calls for XmppClient as XMPP clients speak them, one protocol a part. Ringing is Jingle
// Message Initiation (XmppMessageInitiation): the caller proposes to all of the callee's
// devices, each rings (and says so), one proceeds (telling the callee's other devices it
// accepted) or rejects, or the caller retracts. The session is Jingle RTP
// (XmppJingleSession) between the caller's and that device's full addresses: the caller's offer
// and the callee's answer are webrtcbin's descriptions in Jingle, ICE candidates trickle as
// transport-info, and either side ends it with session-terminate. STUN and TURN servers come
// from the server's external service discovery (XmppExternalServices). Each call's media is a
// CallMedia, made when the call starts (caller) or is answered (callee) and gone with the call.
//
// A call changes only through apply(), which asks XmppCallMachine what the event means in the
// call's phase, with what the call holds (its own description made, the servers known, the
// partner's description taken), and carries the step out: it keeps what the step says the call
// now holds (what the event brought: the servers, the own description), does what else the step
// asks (binding the partner, making the offer, keeping or taking the partner's description,
// refusing a request, keeping or passing on a candidate, the member's or the partner's), then
// sends and reports what it says. Events are taken one at a time. Each
// phase but Connected has a time limit; a connected call lives as long as its media hears the
// partner and the partner's device is online. A partner's device counts as gone once the
// member's own server still answers after its unavailable presence (a stopping server takes
// both streams); a caller's device whose presence the member does not see (a stranger's, or a
// buddy's device that never said it is online), once it no longer answers a ping while its
// proposal rings.
//
// Only the partner changes a call's state: before a device proceeds, any device of the
// callee's account (one that quits refuses for itself alone); from then on, that device's full
// address alone. A proposal that waited somewhere (delayed) is stale. The partner's candidates
// never point the device at its own loopback or at addresses no peer has (unless the server is
// a local trial one).
class XmppCalls : public QObject {
    Q_OBJECT
public:
    // How long a callee's device rings at most: the caller's own limit.
    static constexpr int RingMs = 50000;
    // From answering to the caller's session arriving, and from the caller's device proceeding
    // to its description going out.
    static constexpr int AcceptedMs = 10000;
    // From the descriptions to media flowing.
    static constexpr int NegotiatingMs = 30000;
    // How long an ended call waits for the partner to confirm the end.
    static constexpr int EndingMs = 3000;

    explicit XmppCalls(XmppClient *client);
    ~XmppCalls() override;

    // The stream broke: every call fails with it.
    void sessionEnded();
    // The member signs out or the app quits: every partner is told, before the stream closes, and
    // the media of every call that ended go.
    void quit();
    // A ringing step from `from` (a full address); `delayed` when the server kept it.
    void onSignal(const QString &from, const CallSignal &signal, bool delayed);
    // A message of the member's the partner's server returned; false when it was no call's.
    bool onBounce(const XmppStanza &message);
    void onPresence(const XmppStanza &presence);
    // A Jingle request; false when `iq` carries none.
    bool onIq(const XmppStanza &iq);

    void startCall(const QString &username, CallType type, int timeoutSeconds, QObject *context,
                   MessagingClient::Then<CallSession> completion);
    void answerCall(const QString &sessionId);
    MessagingStatus endCall(const QString &sessionId, CallReason reason);
    void setMuted(const QString &sessionId, bool muted);
    void setRemoteVideoSink(const QString &sessionId, QVideoSink *sink, QSize size);
    // True when the media draws the member's own picture itself (test sources): it goes to
    // `sink` and no camera is needed.
    bool setLocalVideoSink(const QString &sessionId, QVideoSink *sink, QSize size);
    // A camera frame as the call screen hands it over: turned clockwise, `width` and `height`
    // as captured.
    void pushLocalVideoFrame(const QString &sessionId, const QByteArray &i420, int width, int height);
    CallStats callStats(const QString &sessionId) const;
    // The call's media, once made; for tests and diagnostics.
    CallMedia *media(const QString &sessionId) const;

private:
    struct Call {
        Call(XmppClient *client, const QString &sessionId, CallType type, bool outgoing);

        QString sessionId;
        QString peer; // user name
        CallType type = CallType::Voice;
        bool outgoing = false;
        CallPhase phase = CallPhase::Idle;
        int ringMs = RingMs;
        QTimer timer; // the phase's time limit
        XmppMessageInitiation ringing;
        // Its partner is the device the call is with: an outgoing call's is known once a device
        // proceeds.
        XmppJingleSession session;
        QPointer<CallMedia> media;
        // What the signalling holds of the call (a step alone changes it), and what came with it.
        XmppCallFacts facts;
        QList<CallIceServer> iceServers; // once the server named them (or none)
        CallDescription ownDescription; // once the media made it
        std::optional<CallDescription> waitingOffer; // the partner's offer, until the servers are known
        bool pinged = false; // an unseen caller's device is asked whether it is still there
        bool muted = false;
        QPointer<QVideoSink> sink;
        QSize sinkSize;
        QPointer<QVideoSink> localSink;
        QSize localSinkSize;
    };

    // What an event brings for its step to be carried out.
    struct Arrival {
        QString device; // Proceed: the device that took the call
        XmppStanza iq; // RemoteOffer, RemoteAnswer: the partner's request, answered first
        // LocalCandidate, RemoteCandidate: by media line
        std::optional<std::pair<int, CallCandidate>> candidate;
        QList<CallIceServer> servers; // ServersKnown
        std::optional<CallDescription> description; // DescriptionReady: the member's own
    };
    struct Deferred {
        QString sessionId;
        XmppCallEvent event;
        Arrival arrival;
    };

    Call *find(const QString &sessionId) const;
    Call &add(std::unique_ptr<Call> call);
    bool isBusy() const;
    // The one way a call changes; the step taken. An event that comes while another is carried
    // out waits for it (nothing is returned for it).
    std::optional<XmppCallStep> apply(const QString &sessionId, const XmppCallEvent &event, const Arrival &arrival = {});
    std::optional<XmppCallStep> take(const QString &sessionId, const XmppCallEvent &event, const Arrival &arrival);
    void applyToAll(const XmppCallEvent &event);
    static void learn(Call &call, const XmppCallFacts &facts, const Arrival &arrival);
    void carryOut(Call &call, XmppCallStep::Effect effect, const Arrival &arrival);
    void perform(Call &call, XmppCallStep::Send send, const QString &condition);
    void report(const Call &call, const XmppCallStep::Record &record, bool now);
    void startPhaseTimer(Call &call);
    void pingStrangers();
    // The media go: at once when the app quits (its event loop runs no more), else once they
    // are done reporting.
    void dropMedia(Call &call, bool now);

    bool makeMedia(Call &call, CallFailure *failure);
    void fetchIceServers(const QString &sessionId);
    void sendDescription(Call &call);
    void takeDescription(Call &call, const Arrival &arrival, bool keep);
    void onJingle(Call &call, const XmppStanza &iq, const XmppStanza &jingle);

    static CallFailure failureOf(CallMedia::Failure failure);
    static CallFailure bounceFailure(const MessagingStatus &error, bool proposal);
    // Whether a request's error (or its absence of an answer) says its addressee has gone.
    static bool isGone(const MessagingStatus &error);

    XmppClient *m_client;
    std::map<QString, std::unique_ptr<Call>> m_calls;
    bool m_applying = false;
    std::deque<Deferred> m_deferred;
    QTimer m_strangerPings;
};
