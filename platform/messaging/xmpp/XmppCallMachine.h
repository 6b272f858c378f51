#pragma once

#include "platform/messaging/CallSession.h"

#include <QString>

#include <optional>

// Where a call stands. Caller and callee walk the same phases:
//   Idle -> Proposed (the caller's proposal is out) -> Ringing (a device of the callee's rings)
//   -> Accepted (the callee's device proceeded) -> Negotiating (descriptions exchanged, ICE,
//   DTLS and the key check running) -> Connected -> Ending (the member's side ended it and
//   waits for the partner to confirm) -> Ended.
// The callee passes Offered between Accepted and Negotiating: the caller's offer arrived, the
// answer is being made. A call never moves back to an earlier phase.
enum class CallPhase { Idle, Proposed, Ringing, Accepted, Offered, Negotiating, Connected, Ending, Ended };

// What the signalling holds of a call when an event comes: what the event means depends on it.
// Only a step changes it (XmppCallStep::facts); what it holds comes with the event that brought
// it.
struct XmppCallFacts {
    bool described = false; // the member's own description (offer or answer) is made and kept
    bool serversKnown = false; // the server named its STUN and TURN servers (or none), kept
    bool partnerDescribed = false; // the partner's description was taken (to the media)
    bool operator==(const XmppCallFacts &other) const = default;
};

// What happened to a call.
struct XmppCallEvent {
    enum class Kind {
        Place, // the member calls
        Proposal, // a proposal arrived
        PartnerRinging, // a device of the callee's rings
        Answer, // the member answers
        Proceed, // a device of the callee's took the call
        PartnerRejected, // a device of the callee's refused it, with `condition`
        OwnDeviceTook, // another device of the member's took or refused it
        DescriptionReady, // the media made the own description: the caller's offer, the callee's answer
        LocalCandidate, // the member's media found a candidate
        RemoteOffer, // the partner's session-initiate
        RemoteAnswer, // the partner's session-accept
        RemoteCandidate, // a candidate the partner trickled (transport-info)
        ServersKnown, // the server named its STUN and TURN servers, or none
        MediaConnected, // media flows, the partner's key checked
        Hangup, // the member ends it, with `reason`
        PartnerEnded, // the partner retracted, finished or terminated, with `condition`
        Failed, // something on the member's side failed: `failure`
        PartnerOffline, // the partner's device went unavailable
        Bounced, // the partner's server returned a signal of the call's (`bounced`): `failure`
        StreamLost, // the member's own stream broke
        Quit, // the app quits or the member signs out
        Timeout, // the phase's time ran out
        TerminateAcked, // the partner confirmed the end
    };
    // Which of the member's signals came back.
    enum class Signal { Proposal, Ringing, Proceed, Description, Other };
    Kind kind = Kind::Place;
    CallReason reason = CallReason::Hangup;
    QString condition; // a Jingle reason's condition ("decline", "busy" ...), may be empty
    CallFailure failure = CallFailure::None;
    Signal bounced = Signal::Other;
};

// What a transition sends, what the member's screen learns of it and what else it asks of
// the signalling.
struct XmppCallStep {
    enum class Send {
        Nothing,
        Propose, // to the callee's bare address
        Ringing, // to the proposer's device
        Proceed, // to the proposer's device, and "accept" to the member's other devices
        Reject, // to the proposer's device, and to the member's other devices
        Retract, // to the callee's bare address
        Description, // session-initiate (caller) or session-accept (callee)
        Terminate, // session-terminate
    };
    // What else the event asks for, done before anything is sent.
    enum class Effect {
        None,
        BindPartner, // the device that proceeded is the one the call is with from now on
        MakeOffer, // the caller's media makes its offer, through the servers named
        KeepDescription, // the partner's offer waits for the servers to be known
        TakeDescription, // the partner's offer or answer (or the offer that waited) goes to the media
        RefuseRequest, // the partner's request does not fit the call: unexpected-request
        KeepCandidate, // the member's candidate waits to go with the own description
        TrickleCandidate, // the member's candidate goes on its own (transport-info)
        KeepRemoteCandidate, // the partner's candidate waits with its offer for the servers
        ApplyRemoteCandidate, // the partner's candidate goes to the media
    };
    struct Record {
        CallStatus status = CallStatus::Disconnected;
        // 0 for a change that ends nothing (a call that rings or connects): one with reason 0
        // stops a voice note that plays.
        CallReason reason = CallReason::Failed;
        CallFailure failure = CallFailure::None;
        bool operator==(const Record &other) const = default;
    };

    CallPhase next = CallPhase::Idle;
    Send send = Send::Nothing;
    QString condition; // the reason the signal carries
    std::optional<Record> record;
    Effect effect = Effect::None;
    // What the signalling holds of the call after the step.
    XmppCallFacts facts;

    bool operator==(const XmppCallStep &other) const = default;
};

// The rules of a call, the same for both sides: what each event means in each phase, with what
// the signalling holds of the call, and what it holds afterwards. Nothing when the event does not
// apply there (it is ignored).
class XmppCallMachine {
public:
    static std::optional<XmppCallStep> step(CallPhase phase, bool outgoing, const XmppCallFacts &facts,
                                            const XmppCallEvent &event);

    // The reason a partner's condition ends a call with, and the failure it tells of.
    static CallReason reasonOf(const QString &condition);
    static CallFailure failureOf(const QString &condition);
    // The condition a failure of the member's side is told to the partner with.
    static QString conditionOf(CallFailure failure);
    // Whether the call still takes part (not ending or ended): a member in such a call is busy.
    static bool isLive(CallPhase phase) { return phase != CallPhase::Ending && phase != CallPhase::Ended; }
};
