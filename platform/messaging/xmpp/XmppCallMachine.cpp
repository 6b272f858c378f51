#include "platform/messaging/xmpp/XmppCallMachine.h"

#include <QStringList>

namespace {
using Kind = XmppCallEvent::Kind;
using Send = XmppCallStep::Send;
using Record = XmppCallStep::Record;

Record disconnected(CallReason reason, CallFailure failure = CallFailure::None)
{
    return Record{CallStatus::Disconnected, reason, failure};
}

Record failedWith(CallFailure failure)
{
    return disconnected(CallReason::Failed, failure);
}

XmppCallStep endedWith(std::optional<Record> record)
{
    return XmppCallStep{CallPhase::Ended, Send::Nothing, {}, record};
}

// A call the partner ended with `condition`. A partner whose app quits or signs out hung up,
// whether the call rang or ran: nothing failed.
XmppCallStep endedByPartner(const QString &condition)
{
    const CallFailure failure = XmppCallMachine::failureOf(condition);
    if (failure == CallFailure::PartnerGone)
        return endedWith(disconnected(CallReason::Hangup));
    return endedWith(disconnected(XmppCallMachine::reasonOf(condition), failure));
}

// What a callee's device tells the caller when its member ends a call that rings.
QString refusalOf(CallReason reason)
{
    switch (reason) {
    case CallReason::Rejected:
        return QStringLiteral("decline");
    case CallReason::NoAnswer:
    case CallReason::Timeout:
        return QStringLiteral("timeout");
    case CallReason::Failed:
        return QStringLiteral("failed-application");
    case CallReason::Busy:
    case CallReason::Hangup:
        // A device that cannot take the call now is busy to the caller.
        break;
    }
    return QStringLiteral("busy");
}

// What `event` means in `phase`, before what the signalling learns of it.
std::optional<XmppCallStep> rule(CallPhase phase, bool outgoing, const XmppCallFacts &facts, const XmppCallEvent &event)
{
    using Effect = XmppCallStep::Effect;
    const auto isLive = XmppCallMachine::isLive;
    const auto conditionOf = XmppCallMachine::conditionOf;
    // Before a session exists: the call rings, or a device of the callee's took it and the
    // caller's offer has not gone (caller) or come (callee). Such a call ends with Jingle
    // Message Initiation, a session with Jingle.
    const bool ringing = phase == CallPhase::Proposed || phase == CallPhase::Ringing;
    const bool beforeSession = ringing || phase == CallPhase::Accepted;
    const bool session =
        phase == CallPhase::Offered || phase == CallPhase::Negotiating || phase == CallPhase::Connected;
    const bool ending = phase == CallPhase::Ending;
    // What is told to the partner before a session: the caller retracts, the callee rejects.
    const Send refusal = outgoing ? Send::Retract : Send::Reject;
    // The event changes nothing but asks for `effect`.
    const auto stay = [phase](Effect effect) { return XmppCallStep{phase, Send::Nothing, {}, {}, effect}; };

    switch (event.kind) {
    case Kind::Place:
        if (phase == CallPhase::Idle && outgoing)
            return XmppCallStep{CallPhase::Proposed, Send::Propose, {}, {}};
        break;
    case Kind::Proposal:
        if (phase == CallPhase::Idle && !outgoing)
            return XmppCallStep{CallPhase::Ringing, Send::Ringing, {}, Record{CallStatus::Incoming}};
        break;
    case Kind::PartnerRinging:
        if (phase == CallPhase::Proposed && outgoing)
            return XmppCallStep{CallPhase::Ringing, Send::Nothing, {}, {}};
        break;
    case Kind::Answer:
        if (phase == CallPhase::Ringing && !outgoing)
            return XmppCallStep{CallPhase::Accepted, Send::Proceed, {}, {}};
        break;
    case Kind::Proceed:
        // The first device that proceeds takes the call; later ones change nothing. The offer
        // goes to it at once when it is made already.
        if (ringing && outgoing && facts.described)
            return XmppCallStep{CallPhase::Negotiating, Send::Description, {}, {}, Effect::BindPartner};
        if (ringing && outgoing)
            return XmppCallStep{CallPhase::Accepted, Send::Nothing, {}, {}, Effect::BindPartner};
        break;
    case Kind::PartnerRejected:
        // A refusal counts while the call rings: once a device took it, another's is late.
        // One without a reason is a decline.
        if (ringing && outgoing)
            return endedByPartner(event.condition.isEmpty() ? QStringLiteral("decline") : event.condition);
        break;
    case Kind::OwnDeviceTook:
        if (phase == CallPhase::Ringing && !outgoing)
            return endedWith(disconnected(CallReason::Hangup));
        break;
    case Kind::DescriptionReady:
        // The media make one description a call. The caller's offer goes once a device took the
        // call (it is kept while the call rings), the callee's answer once the offer came.
        if (facts.described || !isLive(phase))
            break;
        if (phase == (outgoing ? CallPhase::Accepted : CallPhase::Offered))
            return XmppCallStep{CallPhase::Negotiating, Send::Description, {}, {}};
        return stay(Effect::None);
    case Kind::ServersKnown:
        // Named once. The caller's media makes its offer through them; an offer that waited for
        // them goes to the callee's media; else they are kept for the description to come.
        if (facts.serversKnown || !isLive(phase))
            break;
        if (outgoing && !facts.described)
            return stay(Effect::MakeOffer);
        if (!outgoing && phase == CallPhase::Offered && !facts.partnerDescribed)
            return stay(Effect::TakeDescription);
        return stay(Effect::None);
    case Kind::LocalCandidate:
        // Until the own description went, a candidate goes with it.
        if (phase == CallPhase::Negotiating || phase == CallPhase::Connected)
            return stay(Effect::TrickleCandidate);
        if (isLive(phase))
            return stay(Effect::KeepCandidate);
        break;
    case Kind::RemoteOffer:
        // An offer for the callee that proceeded, once; it waits for the servers when they are
        // not known yet. One that crossed the end is answered, not acted on.
        if (!outgoing && phase == CallPhase::Accepted && !facts.partnerDescribed)
            return XmppCallStep{CallPhase::Offered, Send::Nothing, {}, {},
                                facts.serversKnown ? Effect::TakeDescription : Effect::KeepDescription};
        if (isLive(phase))
            return stay(Effect::RefuseRequest);
        break;
    case Kind::RemoteAnswer:
        // An answer for the caller that sent its offer, once.
        if (outgoing && phase == CallPhase::Negotiating && !facts.partnerDescribed)
            return stay(Effect::TakeDescription);
        if (isLive(phase))
            return stay(Effect::RefuseRequest);
        break;
    case Kind::RemoteCandidate:
        // The partner's trickled candidate goes to the media once its description did, and waits
        // with an offer that waits for the servers.
        if (!isLive(phase))
            break;
        if (facts.partnerDescribed)
            return stay(Effect::ApplyRemoteCandidate);
        if (!outgoing && phase == CallPhase::Offered)
            return stay(Effect::KeepRemoteCandidate);
        break;
    case Kind::MediaConnected:
        if (phase == CallPhase::Negotiating)
            return XmppCallStep{CallPhase::Connected, Send::Nothing, {}, Record{CallStatus::Accepted}};
        break;
    case Kind::Hangup:
        if (ringing && outgoing)
            return XmppCallStep{CallPhase::Ended, Send::Retract, QStringLiteral("cancel"), disconnected(event.reason)};
        if (ringing)
            return XmppCallStep{CallPhase::Ended, Send::Reject, refusalOf(event.reason), disconnected(event.reason)};
        if (beforeSession)
            return XmppCallStep{CallPhase::Ended, refusal, QStringLiteral("cancel"), disconnected(event.reason)};
        if (session)
            return XmppCallStep{CallPhase::Ending, Send::Terminate,
                                phase == CallPhase::Connected ? QStringLiteral("success") : QStringLiteral("cancel"),
                                disconnected(event.reason)};
        break;
    case Kind::PartnerEnded: {
        if (ending)
            return endedWith(std::nullopt);
        if (!beforeSession && !session)
            break;
        // Only a refusal ends a proposal: one without a reason is a decline.
        return endedByPartner(ringing && outgoing && event.condition.isEmpty() ? QStringLiteral("decline")
                                                                                : event.condition);
    }
    case Kind::Failed:
        if (beforeSession)
            return XmppCallStep{CallPhase::Ended, refusal, conditionOf(event.failure), failedWith(event.failure)};
        if (session)
            return XmppCallStep{CallPhase::Ending, Send::Terminate, conditionOf(event.failure), failedWith(event.failure)};
        break;
    case Kind::PartnerOffline:
        if (ending)
            return endedWith(std::nullopt);
        if (ringing && !outgoing)
            return endedWith(disconnected(CallReason::Hangup));
        if (beforeSession || session)
            return endedWith(failedWith(CallFailure::PartnerGone));
        break;
    case Kind::Bounced: {
        using Signal = XmppCallEvent::Signal;
        if (ending)
            return endedWith(std::nullopt);
        // A returned signal ends only the phase it belongs to: a late one tells nothing of a call
        // that went on. The caller's device no longer takes the <ringing/> of a callee's: it
        // went, as a retract.
        if (event.bounced == Signal::Ringing && phase == CallPhase::Ringing && !outgoing)
            return endedWith(disconnected(CallReason::Hangup));
        const bool belongs = (event.bounced == Signal::Proposal && ringing && outgoing)
            || (event.bounced == Signal::Proceed && phase == CallPhase::Accepted && !outgoing)
            || (event.bounced == Signal::Description && session);
        if (belongs)
            return endedWith(failedWith(event.failure));
        break;
    }
    case Kind::StreamLost:
        if (ending)
            return endedWith(std::nullopt);
        if (beforeSession || session)
            return endedWith(failedWith(CallFailure::ConnectionLost));
        break;
    case Kind::Quit:
        if (ending)
            return endedWith(std::nullopt);
        if (beforeSession)
            return XmppCallStep{CallPhase::Ended, refusal, QStringLiteral("gone"), disconnected(CallReason::Hangup)};
        if (session)
            return XmppCallStep{CallPhase::Ended, Send::Terminate, QStringLiteral("gone"),
                                disconnected(CallReason::Hangup)};
        break;
    case Kind::Timeout:
        if (ending)
            return endedWith(std::nullopt);
        if (ringing)
            return XmppCallStep{CallPhase::Ended, refusal, QStringLiteral("timeout"), disconnected(CallReason::NoAnswer)};
        if (beforeSession) {
            // A callee whose session never came has lost the caller; a caller whose offer was
            // never made, its media.
            const CallFailure failure = outgoing ? CallFailure::Media : CallFailure::PartnerGone;
            return XmppCallStep{CallPhase::Ended, refusal, conditionOf(failure), failedWith(failure)};
        }
        if (session && phase != CallPhase::Connected)
            return XmppCallStep{CallPhase::Ending, Send::Terminate, conditionOf(CallFailure::Media),
                                failedWith(CallFailure::Media)};
        break;
    case Kind::TerminateAcked:
        if (ending)
            return endedWith(std::nullopt);
        break;
    }
    return std::nullopt;
}
} // namespace

std::optional<XmppCallStep> XmppCallMachine::step(CallPhase phase, bool outgoing, const XmppCallFacts &facts,
                                                  const XmppCallEvent &event)
{
    std::optional<XmppCallStep> step = rule(phase, outgoing, facts, event);
    if (!step)
        return step;
    // What the signalling learns: the servers once named, the own description once made, the
    // partner's once taken. It never forgets.
    step->facts = facts;
    step->facts.serversKnown = facts.serversKnown || event.kind == Kind::ServersKnown;
    step->facts.described = facts.described || event.kind == Kind::DescriptionReady;
    step->facts.partnerDescribed = facts.partnerDescribed || step->effect == XmppCallStep::Effect::TakeDescription;
    return step;
}

CallReason XmppCallMachine::reasonOf(const QString &condition)
{
    if (condition == QLatin1String("busy"))
        return CallReason::Busy;
    if (condition == QLatin1String("decline"))
        return CallReason::Rejected;
    if (condition == QLatin1String("timeout") || condition == QLatin1String("expired"))
        return CallReason::NoAnswer;
    if (failureOf(condition) != CallFailure::None)
        return CallReason::Failed;
    // success, cancel, and a partner that gave no reason: hung up.
    return CallReason::Hangup;
}

CallFailure XmppCallMachine::failureOf(const QString &condition)
{
    static const QStringList media = {QStringLiteral("connectivity-error"), QStringLiteral("failed-transport"),
                                      QStringLiteral("media-error")};
    static const QStringList partner = {QStringLiteral("failed-application"), QStringLiteral("general-error"),
                                        QStringLiteral("incompatible-parameters"),
                                        QStringLiteral("unsupported-applications"),
                                        QStringLiteral("unsupported-transports")};
    if (condition == QLatin1String("security-error"))
        return CallFailure::PartnerKey;
    if (condition == QLatin1String("gone"))
        return CallFailure::PartnerGone;
    if (media.contains(condition))
        return CallFailure::Media;
    if (partner.contains(condition))
        return CallFailure::PartnerFailed;
    return CallFailure::None;
}

QString XmppCallMachine::conditionOf(CallFailure failure)
{
    switch (failure) {
    case CallFailure::NoMicrophone:
    case CallFailure::NoSpeaker:
    case CallFailure::NoCommonCodec:
    case CallFailure::DeviceFailed:
        return QStringLiteral("failed-application");
    case CallFailure::PartnerFailed:
        return QStringLiteral("incompatible-parameters");
    case CallFailure::Media:
    case CallFailure::PartnerGone:
        return QStringLiteral("connectivity-error");
    case CallFailure::PartnerKey:
        return QStringLiteral("security-error");
    case CallFailure::None:
    case CallFailure::Refused:
    case CallFailure::ConnectionLost:
        break;
    }
    return QStringLiteral("general-error");
}
