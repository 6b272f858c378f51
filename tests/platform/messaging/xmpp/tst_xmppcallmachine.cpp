// The rules of a call as one table: each event in each phase, for the caller and the callee,
// with what the signalling holds of the call, gives the next phase, what goes to the partner,
// what the member's screen learns and what else is done; an event a phase does not expect
// changes nothing.
#include "platform/messaging/xmpp/XmppCallMachine.h"

#include <QTest>

namespace {
using Kind = XmppCallEvent::Kind;
using Send = XmppCallStep::Send;
using Record = XmppCallStep::Record;

// Builds one event from its kind and the details a few kinds carry. The defaults are no condition,
// no failure and reason Hangup, so happens(Kind::Hangup) alone is the member's plain hang-up. A
// decline must pass CallReason::Rejected itself, as the "callee declines" row does.
XmppCallEvent happens(Kind kind, const QString &condition = {}, CallFailure failure = CallFailure::None,
                      CallReason reason = CallReason::Hangup)
{
    XmppCallEvent event;
    event.kind = kind;
    event.condition = condition;
    event.failure = failure;
    event.reason = reason;
    return event;
}

// A signal of the member's that came back with `failure`.
XmppCallEvent bounce(XmppCallEvent::Signal signal, CallFailure failure)
{
    // The failure rides in the same field a Failed event uses. Only the bounced field tells which
    // of the member's signals came back, and cellName prints that signal by its name in
    // kSignalNames.
    XmppCallEvent event = happens(Kind::Bounced, {}, failure);
    event.bounced = signal;
    return event;
}

// What the signalling holds of the call: its own description made, the servers known, the
// partner's description taken. An event that brings one comes while the call does not hold it.
const XmppCallFacts kDescribed{true, false, false};
// The braces give described, serversKnown, partnerDescribed in that order. cellName, the
// learned-facts rows and the bit loop over all eight combinations all read the fields in that
// order.
const XmppCallFacts kServersKnown{false, true, false};
const XmppCallFacts kPartnerDescribed{false, false, true};

// An end record is status Disconnected with its reason and failure. stepIsTheRows compares all
// three fields, so a row that ends a call names the failure too, even when it is None.
Record ended(CallReason reason, CallFailure failure = CallFailure::None)
{
    return Record{CallStatus::Disconnected, reason, failure};
}

// Pairs reason Failed with the failure. The all-cells test demands exactly this pairing for any
// failure recorded when a live phase is left.
Record failed(CallFailure failure)
{
    return ended(CallReason::Failed, failure);
}

// The expected step: the phase to go to, the signal sent, the condition it carries and the record,
// if any. The effect is left at the aggregate's default. stepIsTheRows compares the effect as
// well, so a row built with to() expects that default effect.
XmppCallStep to(CallPhase next, Send send = Send::Nothing, const QString &condition = {},
                std::optional<Record> record = std::nullopt)
{
    return XmppCallStep{next, send, condition, record};
}

// A step that moves to `next` and asks `effect` of the signalling, sending and recording nothing.
std::optional<XmppCallStep> asking(CallPhase next, XmppCallStep::Effect effect)
{
    // Starting from to(next) keeps send Nothing, an empty condition and no record, so only the
    // effect differs from a plain move. The result is wrapped in an optional because the tables'
    // expected column holds std::optional<XmppCallStep>.
    XmppCallStep step = to(next);
    step.effect = effect;
    return step;
}

// cellName and the generated row names index kPhaseNames by int(phase), and the all-cells test
// compares int(next) >= int(phase). Both arrays must therefore follow the enum's order and length.
const CallPhase kPhases[] = {CallPhase::Idle,    CallPhase::Proposed,    CallPhase::Ringing,
                             CallPhase::Accepted, CallPhase::Offered,    CallPhase::Negotiating,
                             CallPhase::Connected, CallPhase::Ending,    CallPhase::Ended};
const char *const kPhaseNames[] = {"Idle",    "Proposed",  "Ringing", "Accepted", "Offered",
                                   "Negotiating", "Connected", "Ending",  "Ended"};

// kKindNames is indexed by int(event.kind). A kind added to the enum needs the same position in
// both lists, or the all-cells test never sends it and its cells are misnamed.
const Kind kKinds[] = {Kind::Place,          Kind::Proposal,       Kind::PartnerRinging, Kind::Answer,
                       Kind::Proceed,        Kind::PartnerRejected, Kind::OwnDeviceTook, Kind::DescriptionReady,
                       Kind::LocalCandidate, Kind::RemoteOffer,    Kind::RemoteAnswer,   Kind::RemoteCandidate,
                       Kind::ServersKnown,
                       Kind::MediaConnected, Kind::Hangup,         Kind::PartnerEnded,   Kind::Failed,
                       Kind::PartnerOffline, Kind::Bounced,        Kind::StreamLost,     Kind::Quit,
                       Kind::Timeout,        Kind::TerminateAcked};
const char *const kKindNames[] = {"Place",          "Proposal",       "PartnerRinging", "Answer",
                                  "Proceed",        "PartnerRejected", "OwnDeviceTook", "DescriptionReady",
                                  "LocalCandidate", "RemoteOffer",    "RemoteAnswer",   "RemoteCandidate",
                                  "ServersKnown",
                                  "MediaConnected", "Hangup",         "PartnerEnded",   "Failed",
                                  "PartnerOffline", "Bounced",        "StreamLost",     "Quit",
                                  "Timeout",        "TerminateAcked"};
// kSignalNames is indexed by int(signal) in the same way. everyEvent crosses each of these five
// signals with every failure for the Bounced cells.
const XmppCallEvent::Signal kSignals[] = {XmppCallEvent::Signal::Proposal, XmppCallEvent::Signal::Ringing,
                                          XmppCallEvent::Signal::Proceed, XmppCallEvent::Signal::Description,
                                          XmppCallEvent::Signal::Other};
const char *const kSignalNames[] = {"proposal", "ringing", "proceed", "description", "other"};

// Each kind of event with the conditions, failures and reasons it comes with.
QList<XmppCallEvent> everyEvent()
{
    // These conditions go with PartnerEnded and PartnerRejected. The empty one stands for a
    // partner's signal that names no reason, which the partner's-condition rows map to a decline
    // while ringing and a hang-up otherwise.
    const QStringList conditions = {QString(),
                                    QStringLiteral("decline"),
                                    QStringLiteral("busy"),
                                    QStringLiteral("timeout"),
                                    QStringLiteral("cancel"),
                                    QStringLiteral("success"),
                                    QStringLiteral("gone"),
                                    QStringLiteral("connectivity-error"),
                                    QStringLiteral("security-error"),
                                    QStringLiteral("failed-application"),
                                    QStringLiteral("general-error")};
    // Every failure but None, which happens() leaves on events of other kinds.
    const CallFailure failures[] = {CallFailure::NoMicrophone, CallFailure::NoSpeaker,     CallFailure::Media,
                                    CallFailure::PartnerGone,  CallFailure::PartnerKey,    CallFailure::NoCommonCodec,
                                    CallFailure::Refused,      CallFailure::ConnectionLost, CallFailure::PartnerFailed,
                                    CallFailure::DeviceFailed};
    // The reasons a member's Hangup may carry. The plain-event default is Hangup, and Rejected is
    // the callee's decline.
    const CallReason reasons[] = {CallReason::Failed, CallReason::Timeout, CallReason::NoAnswer,
                                  CallReason::Hangup, CallReason::Rejected, CallReason::Busy};
    QList<XmppCallEvent> events;
    // With the lists as they stand: 11 conditions for each of the two partner kinds give 22
    // events, and Failed gives 10. Bounced gives 5 signals by 10 failures, 50 events, and Hangup
    // gives 6. The remaining 18 kinds give one each, so there are 106 events in all.
    for (const Kind kind : kKinds) {
        switch (kind) {
        case Kind::PartnerEnded:
        case Kind::PartnerRejected:
            for (const QString &condition : conditions)
                events.append(happens(kind, condition));
            break;
        case Kind::Failed:
            for (const CallFailure failure : failures)
                events.append(happens(kind, {}, failure));
            break;
        case Kind::Bounced:
            for (const XmppCallEvent::Signal signal : kSignals) {
                for (const CallFailure failure : failures)
                    events.append(bounce(signal, failure));
            }
            break;
        case Kind::Hangup:
            for (const CallReason reason : reasons)
                events.append(happens(kind, {}, CallFailure::None, reason));
            break;
        // Every other kind is sent once, with happens()'s defaults.
        default:
            events.append(happens(kind));
            break;
        }
    }
    return events;
}

// Names a cell for QVERIFY2's message, so a broken rule reports the phase, side, facts and event
// that broke it. The callee in Ringing holding nothing, failing with NoMicrophone, prints
// "Ringing, callee, , Failed ( failure N)", where N is that failure's integer.
QString cellName(CallPhase phase, bool outgoing, const XmppCallFacts &facts, const XmppCallEvent &event)
{
    // Held facts are joined by '+', as in "described+servers known". A cell holding none leaves
    // that field empty between its commas.
    QStringList held;
    if (facts.described)
        held.append(QStringLiteral("described"));
    if (facts.serversKnown)
        held.append(QStringLiteral("servers known"));
    if (facts.partnerDescribed)
        held.append(QStringLiteral("partner described"));
    // The five-string arg fills %1 to %5 at once. The next arg fills %6 with " failure N" only
    // when the event carries a failure. The last fills %7 with the bounced signal's name only for
    // Bounced, each part with its own leading space.
    return QStringLiteral("%1, %2, %3, %4 (%5%6%7)")
        .arg(QLatin1String(kPhaseNames[int(phase)]), outgoing ? QStringLiteral("caller") : QStringLiteral("callee"),
             held.join(QLatin1Char('+')), QLatin1String(kKindNames[int(event.kind)]), event.condition)
        .arg(event.failure == CallFailure::None ? QString() : QStringLiteral(" failure %1").arg(int(event.failure)))
        .arg(event.kind == Kind::Bounced ? QLatin1Char(' ') + QLatin1String(kSignalNames[int(event.bounced)]) : QString());
}
} // namespace

// How far a side's call has come: the phases it passes, in order. A caller's call rings while it
// is proposed too, and only the callee's is offered.
int rankOf(CallPhase phase, bool outgoing)
{
    // Take a callee going Ringing 1, Accepted 2, Offered 3, Negotiating 4, Connected 5, and a
    // caller going Accepted 2, Negotiating 3, Connected 4. Proposed and Ringing share rank 1, so a
    // caller's Proposed to Ringing is no step forward.
    switch (phase) {
    case CallPhase::Idle:
        return 0;
    case CallPhase::Proposed:
    case CallPhase::Ringing:
        return 1;
    case CallPhase::Accepted:
        return 2;
    case CallPhase::Offered:
        return 3;
    case CallPhase::Negotiating:
        return outgoing ? 3 : 4;
    case CallPhase::Connected:
        return outgoing ? 4 : 5;
    case CallPhase::Ending:
    case CallPhase::Ended:
        break;
    }
    // Ending and Ended rank 6, after every other phase. The all-cells test measures ranks only for
    // steps whose next phase isLive still calls live.
    return 6;
}

// QTest::addColumn and QFETCH need each column type registered as a metatype, so these four are
// declared here. CallReason and CallFailure are not declared, which is why the partner's-condition
// table carries them as int.
Q_DECLARE_METATYPE(CallPhase)
Q_DECLARE_METATYPE(XmppCallFacts)
Q_DECLARE_METATYPE(XmppCallEvent)
Q_DECLARE_METATYPE(std::optional<XmppCallStep>)

// The step of the current row's event in its phase, for its side, is the one the row names:
// the move, what goes to the partner and with which reason, the record, and what else it asks.
static void stepIsTheRows()
{
    // QFETCH reads the current row of whichever test function is running. The three tables with
    // these five columns therefore share this one comparison.
    QFETCH(CallPhase, phase);
    QFETCH(bool, outgoing);
    QFETCH(XmppCallFacts, facts);
    QFETCH(XmppCallEvent, event);
    QFETCH(std::optional<XmppCallStep>, expected);
    const std::optional<XmppCallStep> step = XmppCallMachine::step(phase, outgoing, facts, event);
    // An empty expected means the phase does not expect the event. The machine must then return no
    // step at all, not a step that stays.
    QCOMPARE(step.has_value(), expected.has_value());
    if (!step)
        return;
    // Enums are compared as ints so that QCOMPARE can print both values when they differ.
    QCOMPARE(int(step->next), int(expected->next));
    QCOMPARE(int(step->send), int(expected->send));
    QCOMPARE(step->condition, expected->condition);
    QCOMPARE(int(step->effect), int(expected->effect));
    // The facts a step leaves are not compared here; whatTheSignallingLearns checks them with its
    // own table.
    QCOMPARE(step->record.has_value(), expected->record.has_value());
    if (step->record) {
        QCOMPARE(int(step->record->status), int(expected->record->status));
        QCOMPARE(int(step->record->reason), int(expected->record->reason));
        QCOMPARE(int(step->record->failure), int(expected->record->failure));
    }
}

// Each private slot is a test. A slot ending in _data fills the table that its namesake runs once
// per row.
class TstXmppCallMachine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachEventInEachPhase_data();
    void eachEventInEachPhase();
    void aPartnersConditionEndsTheCallWithItsReason_data();
    void aPartnersConditionEndsTheCallWithItsReason();
    void whatElseAStepAsks_data();
    void whatElseAStepAsks();
    void aReturnedSignalEndsOnlyItsPhase_data();
    void aReturnedSignalEndsOnlyItsPhase();
    void whatTheSignallingLearns_data();
    void whatTheSignallingLearns();
    // Has no table: it walks every phase, side, held facts and event itself.
    void everyPhaseSideAndEventKeepsTheRules();
};

// Rows follow the call's course: ringing, the session, the member's end, time limits, the member's
// failures, the partner going, and quitting.
void TstXmppCallMachine::eachEventInEachPhase_data()
{
    QTest::addColumn<CallPhase>("phase");
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<XmppCallFacts>("facts");
    QTest::addColumn<XmppCallEvent>("event");
    QTest::addColumn<std::optional<XmppCallStep>>("expected");
    using P = CallPhase;
    // The empty condition a row expects when nothing is sent.
    const QString none;
    // The expectation for an event its phase does not expect.
    const auto nothing = std::optional<XmppCallStep>();

    // Ringing.
    QTest::newRow("caller places") << P::Idle << true << XmppCallFacts{} << happens(Kind::Place) << std::optional(to(P::Proposed, Send::Propose));
    QTest::newRow("callee gets a proposal")
        << P::Idle << false << XmppCallFacts{} << happens(Kind::Proposal)
        << std::optional(to(P::Ringing, Send::Ringing, none, Record{CallStatus::Incoming}));
    // The caller moves on to Ringing when the callee's device rings, sending and recording
    // nothing. The callee's screen already learned of the call when its own phase moved.
    QTest::newRow("callee's device rings") << P::Proposed << true << XmppCallFacts{} << happens(Kind::PartnerRinging)
                                           << std::optional(to(P::Ringing));
    // A second ringing gives no step at all, so nothing is sent twice.
    QTest::newRow("ringing twice") << P::Ringing << true << XmppCallFacts{} << happens(Kind::PartnerRinging) << nothing;
    QTest::newRow("a proposal while proposing") << P::Proposed << true << XmppCallFacts{} << happens(Kind::Proposal) << nothing;
    QTest::newRow("callee answers") << P::Ringing << false << XmppCallFacts{} << happens(Kind::Answer)
                                    << std::optional(to(P::Accepted, Send::Proceed));
    QTest::newRow("caller cannot answer") << P::Ringing << true << XmppCallFacts{} << happens(Kind::Answer) << nothing;
    // Whether proceed comes after ringing or before it, the caller binds that device and goes to
    // Accepted.
    QTest::newRow("a device proceeds") << P::Ringing << true << XmppCallFacts{} << happens(Kind::Proceed)
                                       << asking(P::Accepted, XmppCallStep::Effect::BindPartner);
    QTest::newRow("a device proceeds before ringing") << P::Proposed << true << XmppCallFacts{} << happens(Kind::Proceed)
                                                      << asking(P::Accepted, XmppCallStep::Effect::BindPartner);
    // When the caller's description already exists, the device that proceeds gets it at once. The
    // call skips Accepted and goes to Negotiating, sending Description. This is the one jump of
    // two ranks the all-cells test lets pass.
    QTest::newRow("a device proceeds once the offer is made")
        << P::Ringing << true << kDescribed << happens(Kind::Proceed)
        << std::optional(XmppCallStep{P::Negotiating, Send::Description, {}, {}, XmppCallStep::Effect::BindPartner});
    QTest::newRow("proceed once connected") << P::Connected << true << XmppCallFacts{} << happens(Kind::Proceed) << nothing;
    // Only the callee hears that another of the member's devices took the call. Nothing goes to
    // the caller, and the call ends as a plain hang-up.
    QTest::newRow("another own device took it")
        << P::Ringing << false << XmppCallFacts{} << happens(Kind::OwnDeviceTook) << std::optional(to(P::Ended, Send::Nothing, none, ended(CallReason::Hangup)));

    // The session.
    QTest::newRow("caller's offer goes") << P::Accepted << true << XmppCallFacts{} << happens(Kind::DescriptionReady)
                                         << std::optional(to(P::Negotiating, Send::Description));
    QTest::newRow("callee's answer goes") << P::Offered << false << XmppCallFacts{} << happens(Kind::DescriptionReady)
                                          << std::optional(to(P::Negotiating, Send::Description));
    // An offer made before any device proceeded keeps the call Ringing and sends nothing.
    // whatTheSignallingLearns shows the call now holds it as described, which is what the "a
    // device proceeds once the offer is made" row needs.
    QTest::newRow("an offer made while ringing waits") << P::Ringing << true << XmppCallFacts{} << happens(Kind::DescriptionReady)
                                                       << std::optional(to(P::Ringing));
    QTest::newRow("a second description") << P::Ringing << true << kDescribed << happens(Kind::DescriptionReady) << nothing;
    // Status Accepted is recorded only here, when media flow. Incoming, on the callee's proposal,
    // is the table's other record that ends nothing.
    QTest::newRow("media connected")
        << P::Negotiating << true << XmppCallFacts{} << happens(Kind::MediaConnected)
        << std::optional(to(P::Connected, Send::Nothing, none, Record{CallStatus::Accepted}));
    QTest::newRow("media connected twice") << P::Connected << false << XmppCallFacts{} << happens(Kind::MediaConnected) << nothing;

    // The member ends it.
    QTest::newRow("caller cancels")
        << P::Ringing << true << XmppCallFacts{} << happens(Kind::Hangup)
        << std::optional(to(P::Ended, Send::Retract, QStringLiteral("cancel"), ended(CallReason::Hangup)));
    // The same member's Hangup in Ringing sends Retract from the caller and Reject from the
    // callee: the signal follows the side, not the event. The reason chooses the condition:
    // Rejected gives "decline", and the plain default gives "busy".
    QTest::newRow("callee declines")
        << P::Ringing << false << XmppCallFacts{} << happens(Kind::Hangup, none, CallFailure::None, CallReason::Rejected)
        << std::optional(to(P::Ended, Send::Reject, QStringLiteral("decline"), ended(CallReason::Rejected)));
    QTest::newRow("callee's device cannot take it")
        << P::Ringing << false << XmppCallFacts{} << happens(Kind::Hangup)
        << std::optional(to(P::Ended, Send::Reject, QStringLiteral("busy"), ended(CallReason::Hangup)));
    // Before any session exists, both sides still end with a Jingle Message Initiation signal
    // carrying "cancel": the callee rejects and the caller retracts.
    QTest::newRow("the callee hangs up before the session")
        << P::Accepted << false << XmppCallFacts{} << happens(Kind::Hangup)
        << std::optional(to(P::Ended, Send::Reject, QStringLiteral("cancel"), ended(CallReason::Hangup)));
    QTest::newRow("the caller hangs up before its offer went")
        << P::Accepted << true << XmppCallFacts{} << happens(Kind::Hangup)
        << std::optional(to(P::Ended, Send::Retract, QStringLiteral("cancel"), ended(CallReason::Hangup)));
    // Offered already means a session came, so ending it takes a Terminate. The call then waits in
    // Ending for the partner's confirmation, while the end is recorded now.
    QTest::newRow("hung up while the answer is made")
        << P::Offered << false << XmppCallFacts{} << happens(Kind::Hangup)
        << std::optional(to(P::Ending, Send::Terminate, QStringLiteral("cancel"), ended(CallReason::Hangup)));
    QTest::newRow("hung up while negotiating")
        << P::Negotiating << false << XmppCallFacts{} << happens(Kind::Hangup)
        << std::optional(to(P::Ending, Send::Terminate, QStringLiteral("cancel"), ended(CallReason::Hangup)));
    // A connected call hangs up with "success", where the earlier phases give "cancel".
    QTest::newRow("hung up when connected")
        << P::Connected << true << XmppCallFacts{} << happens(Kind::Hangup)
        << std::optional(to(P::Ending, Send::Terminate, QStringLiteral("success"), ended(CallReason::Hangup)));
    QTest::newRow("hung up twice") << P::Ending << true << XmppCallFacts{} << happens(Kind::Hangup) << nothing;
    // Ending closes on the partner's confirmation, on its crossing end, or on a timeout. None of
    // these records anything again, since the end was recorded when Ending began.
    QTest::newRow("the partner confirms the end") << P::Ending << true << XmppCallFacts{} << happens(Kind::TerminateAcked)
                                                  << std::optional(to(P::Ended));
    // A confirmation only counts in Ending, so a live call ignores a stray one.
    QTest::newRow("the end confirmed of a live call") << P::Connected << true << XmppCallFacts{} << happens(Kind::TerminateAcked) << nothing;
    QTest::newRow("the partner's end crosses the member's") << P::Ending << false << XmppCallFacts{} << happens(Kind::PartnerEnded)
                                                            << std::optional(to(P::Ended));
    QTest::newRow("the partner does not confirm") << P::Ending << false << XmppCallFacts{} << happens(Kind::Timeout)
                                                  << std::optional(to(P::Ended));

    // Time limits.
    QTest::newRow("nobody answers the caller")
        << P::Ringing << true << XmppCallFacts{} << happens(Kind::Timeout)
        << std::optional(to(P::Ended, Send::Retract, QStringLiteral("timeout"), ended(CallReason::NoAnswer)));
    QTest::newRow("the callee rings out")
        << P::Ringing << false << XmppCallFacts{} << happens(Kind::Timeout)
        << std::optional(to(P::Ended, Send::Reject, QStringLiteral("timeout"), ended(CallReason::NoAnswer)));
    // No session exists yet: Jingle Message Initiation ends it.
    QTest::newRow("the caller's session never comes")
        << P::Accepted << false << XmppCallFacts{} << happens(Kind::Timeout)
        << std::optional(to(P::Ended, Send::Reject, QStringLiteral("connectivity-error"), failed(CallFailure::PartnerGone)));
    QTest::newRow("the caller's offer is never made")
        << P::Accepted << true << XmppCallFacts{} << happens(Kind::Timeout)
        << std::optional(to(P::Ended, Send::Retract, QStringLiteral("connectivity-error"), failed(CallFailure::Media)));
    QTest::newRow("the callee's answer is never made")
        << P::Offered << false << XmppCallFacts{} << happens(Kind::Timeout)
        << std::optional(to(P::Ending, Send::Terminate, QStringLiteral("connectivity-error"), failed(CallFailure::Media)));
    QTest::newRow("media never flow")
        << P::Negotiating << false << XmppCallFacts{} << happens(Kind::Timeout)
        << std::optional(to(P::Ending, Send::Terminate, QStringLiteral("connectivity-error"), failed(CallFailure::Media)));
    // Timeout gives no step once connected, so a call in progress is never cut by a timer.
    QTest::newRow("a connected call has no time limit") << P::Connected << true << XmppCallFacts{} << happens(Kind::Timeout) << nothing;

    // Failures on the member's side.
    QTest::newRow("no microphone to answer with")
        << P::Ringing << false << XmppCallFacts{} << happens(Kind::Failed, none, CallFailure::NoMicrophone)
        << std::optional(to(P::Ended, Send::Reject, QStringLiteral("failed-application"), failed(CallFailure::NoMicrophone)));
    QTest::newRow("the caller's media fail while ringing")
        << P::Proposed << true << XmppCallFacts{} << happens(Kind::Failed, none, CallFailure::Media)
        << std::optional(to(P::Ended, Send::Retract, QStringLiteral("connectivity-error"), failed(CallFailure::Media)));
    // The member's own device: the partner learns his side failed, not the connection.
    QTest::newRow("the caller's camera fails while ringing")
        << P::Proposed << true << XmppCallFacts{} << happens(Kind::Failed, none, CallFailure::DeviceFailed)
        << std::optional(to(P::Ended, Send::Retract, QStringLiteral("failed-application"), failed(CallFailure::DeviceFailed)));
    // The same DeviceFailed inside a session goes by Terminate and waits in Ending; before the
    // session it went by Retract straight to Ended.
    QTest::newRow("the microphone fails in a call")
        << P::Connected << false << XmppCallFacts{} << happens(Kind::Failed, none, CallFailure::DeviceFailed)
        << std::optional(to(P::Ending, Send::Terminate, QStringLiteral("failed-application"),
                            failed(CallFailure::DeviceFailed)));
    QTest::newRow("no common codec")
        << P::Offered << false << XmppCallFacts{} << happens(Kind::Failed, none, CallFailure::NoCommonCodec)
        << std::optional(to(P::Ending, Send::Terminate, QStringLiteral("failed-application"),
                            failed(CallFailure::NoCommonCodec)));
    // A key that does not match is the one failure sent as "security-error".
    QTest::newRow("the partner's key does not match")
        << P::Negotiating << true << XmppCallFacts{} << happens(Kind::Failed, none, CallFailure::PartnerKey)
        << std::optional(to(P::Ending, Send::Terminate, QStringLiteral("security-error"), failed(CallFailure::PartnerKey)));
    QTest::newRow("nothing heard of the partner")
        << P::Connected << false << XmppCallFacts{} << happens(Kind::Failed, none, CallFailure::PartnerGone)
        << std::optional(to(P::Ending, Send::Terminate, QStringLiteral("connectivity-error"),
                            failed(CallFailure::PartnerGone)));
    // A partner's description the call cannot use is answered with "incompatible-parameters". This
    // is a condition no partner event in everyEvent carries.
    QTest::newRow("a description the call cannot use")
        << P::Offered << false << XmppCallFacts{} << happens(Kind::Failed, none, CallFailure::PartnerFailed)
        << std::optional(to(P::Ending, Send::Terminate, QStringLiteral("incompatible-parameters"),
                            failed(CallFailure::PartnerFailed)));
    // Once Ending, a further failure gives no step, so the end recorded stays the only one.
    QTest::newRow("a failure once ending") << P::Ending << true << XmppCallFacts{} << happens(Kind::Failed, none, CallFailure::Media) << nothing;

    // The partner goes.
    QTest::newRow("the callee's devices all went")
        << P::Ringing << true << XmppCallFacts{} << happens(Kind::PartnerOffline)
        << std::optional(to(P::Ended, Send::Nothing, none, failed(CallFailure::PartnerGone)));
    // A callee's device whose app quits while it rings refuses as gone: it hung up.
    QTest::newRow("the callee's app quit while it rang")
        << P::Ringing << true << XmppCallFacts{} << happens(Kind::PartnerRejected, QStringLiteral("gone"))
        << std::optional(to(P::Ended, Send::Nothing, none, ended(CallReason::Hangup)));
    QTest::newRow("the caller's device went while ringing")
        << P::Ringing << false << XmppCallFacts{} << happens(Kind::PartnerOffline)
        << std::optional(to(P::Ended, Send::Nothing, none, ended(CallReason::Hangup)));
    // Once connected, a partner's device going is a failure. Nothing is sent, and the call goes
    // straight to Ended with no one left to confirm.
    QTest::newRow("the partner's device went")
        << P::Connected << false << XmppCallFacts{} << happens(Kind::PartnerOffline)
        << std::optional(to(P::Ended, Send::Nothing, none, failed(CallFailure::PartnerGone)));
    // A bounced proposal passes its failure, here Refused, through into the record.
    QTest::newRow("the proposal bounced")
        << P::Proposed << true << XmppCallFacts{} << bounce(XmppCallEvent::Signal::Proposal, CallFailure::Refused)
        << std::optional(to(P::Ended, Send::Nothing, none, failed(CallFailure::Refused)));
    // The callee's ringing coming back means the caller's device went. It ends as a hang-up even
    // though the bounce carried PartnerGone.
    QTest::newRow("the callee's ringing bounced")
        << P::Ringing << false << XmppCallFacts{} << bounce(XmppCallEvent::Signal::Ringing, CallFailure::PartnerGone)
        << std::optional(to(P::Ended, Send::Nothing, none, ended(CallReason::Hangup)));
    QTest::newRow("the description bounced")
        << P::Negotiating << true << XmppCallFacts{} << bounce(XmppCallEvent::Signal::Description, CallFailure::PartnerGone)
        << std::optional(to(P::Ended, Send::Nothing, none, failed(CallFailure::PartnerGone)));
    // A broken stream can carry no signal, so the call ends at once with ConnectionLost, whether
    // it rang or ran.
    QTest::newRow("the stream broke")
        << P::Connected << true << XmppCallFacts{} << happens(Kind::StreamLost)
        << std::optional(to(P::Ended, Send::Nothing, none, failed(CallFailure::ConnectionLost)));
    QTest::newRow("the stream broke while ringing")
        << P::Ringing << false << XmppCallFacts{} << happens(Kind::StreamLost)
        << std::optional(to(P::Ended, Send::Nothing, none, failed(CallFailure::ConnectionLost)));
    // In Ending, a broken stream just closes the call, adding no second record.
    QTest::newRow("the stream broke once ending") << P::Ending << true << XmppCallFacts{} << happens(Kind::StreamLost)
                                                  << std::optional(to(P::Ended));

    // The app quits or the member signs out: the partner is told.
    QTest::newRow("quit while proposing")
        << P::Proposed << true << XmppCallFacts{} << happens(Kind::Quit)
        << std::optional(to(P::Ended, Send::Retract, QStringLiteral("gone"), ended(CallReason::Hangup)));
    // Quitting sends "gone" by the side's signal before the session. In a call it sends Terminate
    // but goes straight to Ended rather than Ending, so nothing waits for a confirmation after the
    // app is gone.
    QTest::newRow("quit while ringing")
        << P::Ringing << false << XmppCallFacts{} << happens(Kind::Quit)
        << std::optional(to(P::Ended, Send::Reject, QStringLiteral("gone"), ended(CallReason::Hangup)));
    QTest::newRow("quit before the session")
        << P::Accepted << false << XmppCallFacts{} << happens(Kind::Quit)
        << std::optional(to(P::Ended, Send::Reject, QStringLiteral("gone"), ended(CallReason::Hangup)));
    QTest::newRow("quit in a call")
        << P::Connected << false << XmppCallFacts{} << happens(Kind::Quit)
        << std::optional(to(P::Ended, Send::Terminate, QStringLiteral("gone"), ended(CallReason::Hangup)));
}

void TstXmppCallMachine::eachEventInEachPhase()
{
    stepIsTheRows();
}

// Reason and failure are int columns because those enums are not registered as metatypes. The
// string literals in the rows go into the QString column.
void TstXmppCallMachine::aPartnersConditionEndsTheCallWithItsReason_data()
{
    QTest::addColumn<CallPhase>("phase");
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("failure");
    using P = CallPhase;
    // While it rings.
    QTest::newRow("declined") << P::Ringing << true << "decline" << int(CallReason::Rejected) << int(CallFailure::None);
    // A client that gives no reason (Dino's reject) declined.
    QTest::newRow("refused without a reason") << P::Ringing << true << "" << int(CallReason::Rejected)
                                              << int(CallFailure::None);
    QTest::newRow("busy") << P::Proposed << true << "busy" << int(CallReason::Busy) << int(CallFailure::None);
    QTest::newRow("the callee rang out") << P::Ringing << true << "timeout" << int(CallReason::NoAnswer)
                                         << int(CallFailure::None);
    // The partner's "failed-application" records Failed with PartnerFailed: the member's screen
    // learns the partner's side failed.
    QTest::newRow("the callee has no microphone") << P::Ringing << true << "failed-application"
                                                  << int(CallReason::Failed) << int(CallFailure::PartnerFailed);
    QTest::newRow("the caller cancelled") << P::Ringing << false << "cancel" << int(CallReason::Hangup)
                                          << int(CallFailure::None);
    QTest::newRow("the caller retracted without a reason") << P::Ringing << false << "" << int(CallReason::Hangup)
                                                           << int(CallFailure::None);
    QTest::newRow("the caller's app quit while ringing") << P::Ringing << false << "gone" << int(CallReason::Hangup)
                                                         << int(CallFailure::None);
    // In the session.
    QTest::newRow("hung up") << P::Connected << false << "success" << int(CallReason::Hangup) << int(CallFailure::None);
    QTest::newRow("ended without a reason") << P::Connected << true << "" << int(CallReason::Hangup)
                                            << int(CallFailure::None);
    // It hung up: nothing failed.
    QTest::newRow("the partner's app quit") << P::Connected << true << "gone" << int(CallReason::Hangup)
                                            << int(CallFailure::None);
    // Before the session: the callee's device that proceeded gives up, or the caller.
    QTest::newRow("the callee gives up before the session") << P::Accepted << true << "cancel" << int(CallReason::Hangup)
                                                            << int(CallFailure::None);
    QTest::newRow("the caller gives up before the session") << P::Accepted << false << "cancel"
                                                            << int(CallReason::Hangup) << int(CallFailure::None);
    // The partner's "connectivity-error" maps to Media and its "security-error" maps to
    // PartnerKey, the same failures the member's own side sends those conditions for.
    QTest::newRow("the partner's media failed") << P::Negotiating << true << "connectivity-error"
                                                << int(CallReason::Failed) << int(CallFailure::Media);
    QTest::newRow("the partner doubts the member's key") << P::Negotiating << false << "security-error"
                                                         << int(CallReason::Failed) << int(CallFailure::PartnerKey);
    // Even in Accepted, before the caller's offer went, the partner's "failed-application" ends
    // the call as the partner's failure.
    QTest::newRow("the partner has no common codec") << P::Accepted << true << "failed-application"
                                                     << int(CallReason::Failed) << int(CallFailure::PartnerFailed);
}

// Every row sends PartnerEnded with no facts held. Whatever the phase or side, it expects a move
// to Ended, nothing sent back, and a Disconnected record with the row's reason and failure.
void TstXmppCallMachine::aPartnersConditionEndsTheCallWithItsReason()
{
    QFETCH(CallPhase, phase);
    QFETCH(bool, outgoing);
    QFETCH(QString, condition);
    QFETCH(int, reason);
    QFETCH(int, failure);
    // Built by hand rather than by happens(); only the kind and the condition are set.
    XmppCallEvent event;
    event.kind = Kind::PartnerEnded;
    event.condition = condition;
    const std::optional<XmppCallStep> step = XmppCallMachine::step(phase, outgoing, XmppCallFacts{}, event);
    // Fails the row when the machine returns no step, before the step is dereferenced.
    QVERIFY(step);
    QCOMPARE(int(step->next), int(CallPhase::Ended));
    QCOMPARE(int(step->send), int(Send::Nothing));
    QVERIFY(step->record);
    QCOMPARE(int(step->record->status), int(CallStatus::Disconnected));
    QCOMPARE(int(step->record->reason), reason);
    QCOMPARE(int(step->record->failure), failure);
}

// What else a step asks of the signalling beside its move: binding the device that proceeded,
// taking or refusing the partner's description, keeping or trickling the member's candidates.
void TstXmppCallMachine::whatElseAStepAsks_data()
{
    // The same five columns as the first table, so stepIsTheRows checks these rows too.
    QTest::addColumn<CallPhase>("phase");
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<XmppCallFacts>("facts");
    QTest::addColumn<XmppCallEvent>("event");
    QTest::addColumn<std::optional<XmppCallStep>>("expected");
    using P = CallPhase;
    using E = XmppCallStep::Effect;
    const auto nothing = std::optional<XmppCallStep>();

    QTest::newRow("the first device to proceed is bound") << P::Ringing << true << XmppCallFacts{} << happens(Kind::Proceed)
                                                          << asking(P::Accepted, E::BindPartner);
    // Once a device is bound, a second device's proceed gives no step, so only the first device
    // that proceeded holds the call.
    QTest::newRow("a second device's proceed is late") << P::Accepted << true << XmppCallFacts{} << happens(Kind::Proceed) << nothing;
    // Whether the servers are known decides what an offer asks. With them, the offer is taken;
    // without them, it is kept. Either way the callee goes to Offered.
    QTest::newRow("the callee takes the offer") << P::Accepted << false << kServersKnown << happens(Kind::RemoteOffer)
                                                << asking(P::Offered, E::TakeDescription);
    QTest::newRow("an offer waits for the servers") << P::Accepted << false << XmppCallFacts{} << happens(Kind::RemoteOffer)
                                                    << asking(P::Offered, E::KeepDescription);
    // When the servers arrive to an offer that waited, the kept offer is taken and the call stays
    // in Offered.
    QTest::newRow("the offer that waited goes with the servers")
        << P::Offered << false << XmppCallFacts{} << happens(Kind::ServersKnown) << asking(P::Offered, E::TakeDescription);
    // Once the partner's description is taken, the servers arriving give no step.
    QTest::newRow("the servers come once the offer was taken")
        << P::Negotiating << false << XmppCallFacts{true, true, true} << happens(Kind::ServersKnown) << nothing;
    // For the caller, the servers arriving are what make its offer, even while still Proposed,
    // since it holds no description yet.
    QTest::newRow("the servers make the caller's offer")
        << P::Proposed << true << XmppCallFacts{} << happens(Kind::ServersKnown) << asking(P::Proposed, E::MakeOffer);
    // A callee who has not answered stays in Ringing with no effect. It is still a step, not
    // nothing: whatTheSignallingLearns shows it learns the servers.
    QTest::newRow("the servers come to a callee who has not answered")
        << P::Ringing << false << XmppCallFacts{} << happens(Kind::ServersKnown) << asking(P::Ringing, E::None);
    QTest::newRow("the servers named twice") << P::Ringing << false << kServersKnown << happens(Kind::ServersKnown) << nothing;
    QTest::newRow("the servers come to a call that ends") << P::Ending << true << XmppCallFacts{} << happens(Kind::ServersKnown)
                                                          << nothing;
    // A description the call cannot take is refused, and the phase stays. The call never ends over
    // it: a second offer, an offer before proceeding, an offer to the caller, an answer before the
    // offer or a second answer.
    QTest::newRow("a second offer is refused") << P::Offered << false << XmppCallFacts{} << happens(Kind::RemoteOffer)
                                               << asking(P::Offered, E::RefuseRequest);
    QTest::newRow("an offer before proceeding is refused") << P::Ringing << false << XmppCallFacts{} << happens(Kind::RemoteOffer)
                                                           << asking(P::Ringing, E::RefuseRequest);
    QTest::newRow("an offer to the caller is refused") << P::Negotiating << true << XmppCallFacts{} << happens(Kind::RemoteOffer)
                                                       << asking(P::Negotiating, E::RefuseRequest);
    QTest::newRow("the caller takes the answer") << P::Negotiating << true << XmppCallFacts{} << happens(Kind::RemoteAnswer)
                                                 << asking(P::Negotiating, E::TakeDescription);
    QTest::newRow("a second answer is refused") << P::Negotiating << true << kPartnerDescribed << happens(Kind::RemoteAnswer)
                                                << asking(P::Negotiating, E::RefuseRequest);
    QTest::newRow("an answer before the offer went is refused") << P::Accepted << true << XmppCallFacts{} << happens(Kind::RemoteAnswer)
                                                                << asking(P::Accepted, E::RefuseRequest);
    QTest::newRow("an answer to the callee is refused") << P::Negotiating << false << XmppCallFacts{} << happens(Kind::RemoteAnswer)
                                                        << asking(P::Negotiating, E::RefuseRequest);
    // After the end a late description gives no step at all, so not even a refusal is sent.
    QTest::newRow("a description after the end is let be") << P::Ending << true << XmppCallFacts{} << happens(Kind::RemoteAnswer) << nothing;
    QTest::newRow("the callee's answer goes after the offer")
        << P::Offered << false << XmppCallFacts{} << happens(Kind::DescriptionReady) << std::optional(to(P::Negotiating, Send::Description));
    // The member's own candidates are kept until its description has gone. They trickle to the
    // partner only from Negotiating.
    QTest::newRow("a candidate waits while ringing") << P::Proposed << true << XmppCallFacts{} << happens(Kind::LocalCandidate)
                                                     << asking(P::Proposed, E::KeepCandidate);
    QTest::newRow("a candidate waits for the answer") << P::Offered << false << XmppCallFacts{} << happens(Kind::LocalCandidate)
                                                      << asking(P::Offered, E::KeepCandidate);
    QTest::newRow("a candidate trickles once described") << P::Negotiating << false << XmppCallFacts{} << happens(Kind::LocalCandidate)
                                                         << asking(P::Negotiating, E::TrickleCandidate);
    QTest::newRow("a candidate after the end is dropped") << P::Ending << true << XmppCallFacts{} << happens(Kind::LocalCandidate) << nothing;
    // The partner's candidate goes to the media only once its description is held.
    QTest::newRow("the partner's candidate goes to the media after its description")
        << P::Negotiating << true << kPartnerDescribed << happens(Kind::RemoteCandidate)
        << asking(P::Negotiating, E::ApplyRemoteCandidate);
    // A callee whose offer waits keeps the partner's candidate with it, to apply once the offer is
    // taken.
    QTest::newRow("the partner's candidate waits with its offer")
        << P::Offered << false << XmppCallFacts{} << happens(Kind::RemoteCandidate) << asking(P::Offered, E::KeepRemoteCandidate);
    // A caller that holds no answer yet drops the partner's candidate with no step. Only the
    // callee's waiting offer keeps candidates.
    QTest::newRow("the partner's candidate before its answer") << P::Negotiating << true << XmppCallFacts{}
                                                               << happens(Kind::RemoteCandidate) << nothing;
    QTest::newRow("the partner's candidate after the end") << P::Ending << false << kPartnerDescribed
                                                           << happens(Kind::RemoteCandidate) << nothing;
    QTest::newRow("a device refuses while it rings")
        << P::Ringing << true << XmppCallFacts{} << happens(Kind::PartnerRejected)
        << std::optional(to(P::Ended, Send::Nothing, {}, ended(CallReason::Rejected)));
    // One device refusing after another took the call gives no step, so the call goes on.
    QTest::newRow("a device refuses once another took it") << P::Accepted << true << XmppCallFacts{} << happens(Kind::PartnerRejected)
                                                           << nothing;
}

void TstXmppCallMachine::whatElseAStepAsks()
{
    stepIsTheRows();
}

// The callee's <ringing/> and <proceed/> coming back tell that the caller's device went, while
// the call is in the phase they belong to; later, the call went on and they tell nothing.
void TstXmppCallMachine::aReturnedSignalEndsOnlyItsPhase_data()
{
    QTest::addColumn<CallPhase>("phase");
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<XmppCallFacts>("facts");
    QTest::addColumn<XmppCallEvent>("event");
    QTest::addColumn<std::optional<XmppCallStep>>("expected");
    using Signal = XmppCallEvent::Signal;
    for (const Signal signal : {Signal::Ringing, Signal::Proceed}) {
        // A bounced ringing belongs to Ringing and a bounced proceed to Accepted; only in that
        // phase does the caller's device going end the call.
        const CallPhase belongs = signal == Signal::Ringing ? CallPhase::Ringing : CallPhase::Accepted;
        // A ringing that came back ends as a hang-up, and a proceed that came back ends as
        // PartnerGone. The machine must tell the two signals apart by the event's bounced field,
        // since both rows carry the same failure.
        const Record record = signal == Signal::Ringing ? ended(CallReason::Hangup) : failed(CallFailure::PartnerGone);
        for (const CallPhase phase : kPhases) {
            // Idle has no call and Ended takes no event, so neither gets a row.
            if (phase == CallPhase::Idle || phase == CallPhase::Ended)
                continue;
            std::optional<XmppCallStep> expected;
            // In its own phase the bounce ends the call with its record. In Ending it only closes
            // the call. In any other phase there is no step, left as the empty optional.
            if (phase == belongs)
                expected = to(CallPhase::Ended, Send::Nothing, {}, record);
            else if (phase == CallPhase::Ending)
                expected = to(CallPhase::Ended);
            // Names rows such as "proceed in Accepted" from the two name arrays.
            QTest::addRow("%s in %s", kSignalNames[int(signal)], kPhaseNames[int(phase)])
                << phase << false << XmppCallFacts{true, true, true} << bounce(signal, CallFailure::PartnerGone)
                << expected;
        }
    }
}

void TstXmppCallMachine::aReturnedSignalEndsOnlyItsPhase()
{
    stepIsTheRows();
}

// What the signalling holds of the call after a step: the servers named, the own description
// made and the partner's taken, each learned from the event that brought it.
void TstXmppCallMachine::whatTheSignallingLearns_data()
{
    // The last column is what the step's facts must hold after the event, compared field by field.
    QTest::addColumn<CallPhase>("phase");
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<XmppCallFacts>("facts");
    QTest::addColumn<XmppCallEvent>("event");
    QTest::addColumn<XmppCallFacts>("learned");
    using P = CallPhase;
    // The state after both descriptions and the servers; the last three rows show a step never
    // clears any of it.
    const XmppCallFacts all{true, true, true};
    QTest::newRow("the servers, by a callee who has not answered")
        << P::Ringing << false << XmppCallFacts{} << happens(Kind::ServersKnown) << kServersKnown;
    QTest::newRow("the caller's offer, made while ringing")
        << P::Ringing << true << XmppCallFacts{} << happens(Kind::DescriptionReady) << kDescribed;
    // With the servers known, the offer is taken at once: partnerDescribed is set while described
    // stays false until the callee's answer is made.
    QTest::newRow("the offer, taken with the servers known")
        << P::Accepted << false << kServersKnown << happens(Kind::RemoteOffer) << XmppCallFacts{false, true, true};
    // An offer kept for the servers leaves every fact as it was. partnerDescribed is set only when
    // the offer is taken.
    QTest::newRow("the offer waits for the servers: not taken yet")
        << P::Accepted << false << XmppCallFacts{} << happens(Kind::RemoteOffer) << XmppCallFacts{};
    // The servers arriving to a waiting offer set two facts in one step, servers known and partner
    // described.
    QTest::newRow("the servers, and the offer that waited for them")
        << P::Offered << false << XmppCallFacts{} << happens(Kind::ServersKnown) << XmppCallFacts{false, true, true};
    QTest::newRow("the callee's answer, made") << P::Offered << false << XmppCallFacts{false, true, true}
                                               << happens(Kind::DescriptionReady) << all;
    QTest::newRow("the answer, taken by the caller")
        << P::Negotiating << true << XmppCallFacts{true, true, false} << happens(Kind::RemoteAnswer) << all;
    QTest::newRow("a second answer, refused: nothing forgotten")
        << P::Negotiating << true << all << happens(Kind::RemoteAnswer) << all;
    QTest::newRow("the call's end: nothing forgotten") << P::Connected << true << all << happens(Kind::Hangup) << all;
}

// Only the facts are checked here, so every row must produce a step; QVERIFY fails the row before
// the step is read otherwise.
void TstXmppCallMachine::whatTheSignallingLearns()
{
    QFETCH(CallPhase, phase);
    QFETCH(bool, outgoing);
    QFETCH(XmppCallFacts, facts);
    QFETCH(XmppCallEvent, event);
    QFETCH(XmppCallFacts, learned);
    const std::optional<XmppCallStep> step = XmppCallMachine::step(phase, outgoing, facts, event);
    QVERIFY(step);
    QCOMPARE(step->facts.described, learned.described);
    QCOMPARE(step->facts.serversKnown, learned.serversKnown);
    QCOMPARE(step->facts.partnerDescribed, learned.partnerDescribed);
}

// Every event in every phase, for either side, keeps the rules a reader relies on.
void TstXmppCallMachine::everyPhaseSideAndEventKeepsTheRules()
{
    using E = XmppCallStep::Effect;
    // Events are built once and reused for every phase, side and held facts.
    const QList<XmppCallEvent> events = everyEvent();
    int cells = 0;
    QList<XmppCallFacts> held;
    // Bit 1 is described, bit 2 servers known and bit 4 partner described, so 5 holds the own and
    // the partner's descriptions without the servers.
    for (int bits = 0; bits < 8; ++bits)
        held.append(XmppCallFacts{bool(bits & 1), bool(bits & 2), bool(bits & 4)});
    // With the lists as they stand this makes 9 phases by 2 sides by 8 fact sets by 106 events,
    // 15264 cells.
    for (const CallPhase phase : kPhases) {
        for (const bool outgoing : {true, false}) {
            for (const XmppCallFacts &facts : std::as_const(held)) {
                for (const XmppCallEvent &event : events) {
                    ++cells;
                    const std::optional<XmppCallStep> step = XmppCallMachine::step(phase, outgoing, facts, event);
                    // The name is built for every cell, before the no-step check, so each message
                    // names its cell.
                    const QByteArray cell = cellName(phase, outgoing, facts, event).toUtf8();
                    // A cell with no step changes nothing and has no rule to break.
                    if (!step)
                        continue;
                    // A call never moves back, and only the callee passes Offered.
                    QVERIFY2(int(step->next) >= int(phase), cell);
                    // A caller may stay in Offered if it is already there, but never enter it.
                    QVERIFY2(!outgoing || step->next != CallPhase::Offered || phase == CallPhase::Offered, cell);
                    const bool live = XmppCallMachine::isLive(phase);
                    // leaves marks a step from a phase isLive calls live to one it does not, the
                    // only steps that must record an end.
                    const bool leaves = live && !XmppCallMachine::isLive(step->next);
                    // Media flow only once both descriptions went.
                    if (step->next == CallPhase::Connected && phase != CallPhase::Connected)
                        QVERIFY2(phase == CallPhase::Negotiating, cell);
                    // A live call comes one phase of its side's further at a time, but for the
                    // device that proceeds once the caller's offer is made: it goes at once.
                    if (live && !leaves && !(event.kind == Kind::Proceed && facts.described))
                        QVERIFY2(rankOf(step->next, outgoing) - rankOf(phase, outgoing) <= 1, cell);
                    // Another device of the member's took the call only while it rang here.
                    if (event.kind == Kind::OwnDeviceTook)
                        QVERIFY2(phase == CallPhase::Ringing && !outgoing, cell);
                    // What the signalling holds is never forgotten, and each fact is learned from
                    // the event that brings it: the servers, the own description, and the
                    // partner's as it is taken.
                    const auto learns = [&facts, &step](bool XmppCallFacts::*fact) {
                        return step->facts.*fact && !(facts.*fact);
                    };
                    // On bools, >= forbids only true becoming false, so a fact once held stays
                    // held.
                    QVERIFY2(step->facts.described >= facts.described && step->facts.serversKnown >= facts.serversKnown
                                 && step->facts.partnerDescribed >= facts.partnerDescribed,
                             cell);
                    QVERIFY2(!learns(&XmppCallFacts::serversKnown) || event.kind == Kind::ServersKnown, cell);
                    // Holds both ways for the partner's description: it is learned exactly when
                    // the step asks TakeDescription, and that effect must always teach it.
                    QVERIFY2(!learns(&XmppCallFacts::described) || event.kind == Kind::DescriptionReady, cell);
                    QVERIFY2(learns(&XmppCallFacts::partnerDescribed) == (step->effect == E::TakeDescription), cell);
                    // An ended call only ends: nothing more is sent, recorded or asked.
                    QVERIFY2(phase != CallPhase::Ended, cell);
                    // Outside the live phases, a step may only close the call, with nothing sent,
                    // recorded or asked.
                    if (!live) {
                        QVERIFY2(step->next == CallPhase::Ended && step->send == Send::Nothing && !step->record
                                     && step->effect == E::None,
                                 cell);
                        continue;
                    }
                    // Every move out of a live phase carries one record: the call's end.
                    if (leaves) {
                        // The end's record is checked before its failure is read, so the second
                        // check never dereferences an empty record.
                        QVERIFY2(step->record && step->record->status == CallStatus::Disconnected, cell);
                        // A failure is recorded as one.
                        QVERIFY2(step->record->failure == CallFailure::None || step->record->reason == CallReason::Failed,
                                 cell);
                    }
                    // A change that ends nothing carries reason 0, and no failure.
                    if (step->record && step->record->status != CallStatus::Disconnected)
                        QVERIFY2(step->record->reason == CallReason::Failed && step->record->failure == CallFailure::None,
                                 cell);
                    // A Disconnected record comes only with leaving, so no step inside the call
                    // can report it ended.
                    QVERIFY2(leaves || !step->record || step->record->status != CallStatus::Disconnected, cell);
                    // A step that stays sends and records nothing.
                    if (step->next == phase)
                        QVERIFY2(step->send == Send::Nothing && !step->record, cell);
                    // Each side sends its own signals.
                    if (step->send == Send::Propose || step->send == Send::Retract)
                        QVERIFY2(outgoing, cell);
                    if (step->send == Send::Ringing || step->send == Send::Proceed || step->send == Send::Reject)
                        QVERIFY2(!outgoing, cell);
                    // Before a session exists (the caller's offer not gone, or not come to the callee)
                    // the call speaks Jingle Message Initiation, and Jingle once it does: no
                    // session-terminate for a session no one started.
                    const bool beforeSession = phase == CallPhase::Idle || phase == CallPhase::Proposed
                        || phase == CallPhase::Ringing || phase == CallPhase::Accepted;
                    // The own description goes once made, to the device that took the call; the
                    // callee's answers an offer that came.
                    if (step->send == Send::Description) {
                        QVERIFY2(step->facts.described, cell);
                        // The caller sends it from Accepted, or in the proceed jump that binds the
                        // device. The callee sends it only from Offered, answering the offer that
                        // came.
                        QVERIFY2((outgoing && (phase == CallPhase::Accepted || step->effect == E::BindPartner))
                                     || (!outgoing && phase == CallPhase::Offered),
                                 cell);
                    }
                    // Terminate is sent only inside a session, and the five Jingle Message
                    // Initiation signals are sent only before one.
                    if (step->send == Send::Terminate)
                        QVERIFY2(!beforeSession, cell);
                    if (step->send == Send::Propose || step->send == Send::Ringing || step->send == Send::Proceed
                        || step->send == Send::Reject || step->send == Send::Retract)
                        QVERIFY2(beforeSession, cell);
                    // A partner who quits hangs up, whether the call rang or ran: its going is no
                    // failure of the call.
                    if ((event.kind == Kind::PartnerEnded || event.kind == Kind::PartnerRejected)
                        && event.condition == QLatin1String("gone"))
                        QVERIFY2(step->record && step->record->reason == CallReason::Hangup, cell);
                    // What else is asked belongs to its event.
                    switch (step->effect) {
                    case E::None:
                        break;
                    case E::BindPartner:
                        QVERIFY2(event.kind == Kind::Proceed && outgoing, cell);
                        break;
                    case E::MakeOffer:
                        // The caller's offer is made only when the servers arrive and before it
                        // holds its own description, so an offer is never made twice.
                        QVERIFY2(event.kind == Kind::ServersKnown && outgoing && !facts.described, cell);
                        break;
                    case E::KeepDescription:
                        // An offer is kept only by the callee and only while the servers are
                        // unknown.
                        QVERIFY2(event.kind == Kind::RemoteOffer && !outgoing && !facts.serversKnown, cell);
                        break;
                    case E::TakeDescription:
                        // Each side takes the partner's description once, through the servers known.
                        QVERIFY2(!facts.partnerDescribed, cell);
                        QVERIFY2(event.kind == Kind::RemoteOffer || event.kind == Kind::RemoteAnswer
                                     || event.kind == Kind::ServersKnown,
                                 cell);
                        // The callee takes the partner's description only with the servers known,
                        // counting servers learned in the same step.
                        QVERIFY2(outgoing || step->facts.serversKnown, cell);
                        break;
                    case E::RefuseRequest:
                        QVERIFY2(event.kind == Kind::RemoteOffer || event.kind == Kind::RemoteAnswer, cell);
                        break;
                    case E::KeepCandidate:
                    case E::TrickleCandidate:
                        QVERIFY2(event.kind == Kind::LocalCandidate, cell);
                        break;
                    case E::KeepRemoteCandidate:
                        // The partner's candidates wait only with an offer that waits.
                        QVERIFY2(event.kind == Kind::RemoteCandidate && !outgoing && phase == CallPhase::Offered
                                     && !facts.partnerDescribed,
                                 cell);
                        break;
                    case E::ApplyRemoteCandidate:
                        // A partner's candidate goes to the media only when its description was
                        // already held before the event.
                        QVERIFY2(event.kind == Kind::RemoteCandidate && facts.partnerDescribed, cell);
                        break;
                    }
                    // The call starts only from Idle, and only there.
                    if (phase == CallPhase::Idle)
                        QVERIFY2(step->next == CallPhase::Idle || event.kind == Kind::Place || event.kind == Kind::Proposal,
                                 cell);
                }
            }
        }
    }
    // Prints the number of cells walked, 15264 with the lists as they stand, so a shrunk event
    // list shows in the output.
    qInfo("%d cells", cells);
}

// QTEST_GUILESS_MAIN gives a main that runs every test slot with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstXmppCallMachine)
#include "tst_xmppcallmachine.moc"
