#include "platform/messaging/xmpp/XmppCalls.h"

#include "platform/messaging/xmpp/XmppClient.h"
#include "platform/messaging/xmpp/XmppExternalServices.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"

#include <QLoggingCategory>
#include <QUuid>

Q_DECLARE_LOGGING_CATEGORY(lcXmpp)

namespace {
// A caller whose presence the member does not see is asked this often whether it is still
// there, and counts as gone once it does not answer within the second limit.
constexpr int kStrangerPingMs = 2000;
constexpr int kStrangerAnswerMs = 5000;

using Action = CallSignal::Action;
using Kind = XmppCallEvent::Kind;
using Effect = XmppCallStep::Effect;

XmppCallEvent callEvent(Kind kind)
{
    XmppCallEvent made;
    made.kind = kind;
    return made;
}

XmppCallEvent failureEvent(Kind kind, CallFailure why)
{
    XmppCallEvent made = callEvent(kind);
    made.failure = why;
    return made;
}

XmppCallEvent bounceEvent(XmppCallEvent::Signal signal, CallFailure why)
{
    XmppCallEvent made = failureEvent(Kind::Bounced, why);
    made.bounced = signal;
    return made;
}

// Which of the member's signals a returned message of Jingle Message Initiation was.
XmppCallEvent::Signal bouncedSignal(CallSignal::Action action)
{
    switch (action) {
    case CallSignal::Action::Propose:
        return XmppCallEvent::Signal::Proposal;
    case CallSignal::Action::Ringing:
        return XmppCallEvent::Signal::Ringing;
    case CallSignal::Action::Proceed:
        return XmppCallEvent::Signal::Proceed;
    case CallSignal::Action::Accept:
    case CallSignal::Action::Reject:
    case CallSignal::Action::Retract:
    case CallSignal::Action::Finish:
        break;
    }
    return XmppCallEvent::Signal::Other;
}

XmppCallEvent conditionEvent(Kind kind, const QString &condition)
{
    XmppCallEvent made = callEvent(kind);
    made.condition = condition;
    return made;
}
} // namespace

XmppCalls::Call::Call(XmppClient *client, const QString &sessionId, CallType type, bool outgoing)
    : sessionId(sessionId)
    , type(type)
    , outgoing(outgoing)
    , ringing(client->connection(), sessionId, type)
    , session(client->context(), sessionId, outgoing)
{
    timer.setSingleShot(true);
}

XmppCalls::XmppCalls(XmppClient *client)
    : QObject(client)
    , m_client(client)
{
    m_strangerPings.setInterval(kStrangerPingMs);
    connect(&m_strangerPings, &QTimer::timeout, this, &XmppCalls::pingStrangers);
}

XmppCalls::~XmppCalls()
{
    // The media go before the client they report to.
    for (const auto &[sessionId, call] : m_calls)
        delete call->media.data();
}

XmppCalls::Call *XmppCalls::find(const QString &sessionId) const
{
    const auto it = m_calls.find(sessionId);
    return it == m_calls.end() ? nullptr : it->second.get();
}

XmppCalls::Call &XmppCalls::add(std::unique_ptr<Call> call)
{
    const QString id = call->sessionId;
    connect(&call->timer, &QTimer::timeout, this, [this, id] { apply(id, callEvent(Kind::Timeout)); });
    return *m_calls.emplace(id, std::move(call)).first->second;
}

CallMedia *XmppCalls::media(const QString &sessionId) const
{
    const Call *call = find(sessionId);
    return call ? call->media.data() : nullptr;
}

bool XmppCalls::isBusy() const
{
    return std::any_of(m_calls.cbegin(), m_calls.cend(),
                       [](const auto &entry) { return XmppCallMachine::isLive(entry.second->phase); });
}

// --- the one way a call changes

std::optional<XmppCallStep> XmppCalls::apply(const QString &sessionId, const XmppCallEvent &event, const Arrival &arrival)
{
    // Carrying a step out may bring another event (media that fail at once, a screen that ends
    // the call it is told of): it waits until this one is done.
    if (m_applying) {
        m_deferred.push_back(Deferred{sessionId, event, arrival});
        return std::nullopt;
    }
    m_applying = true;
    const std::optional<XmppCallStep> step = take(sessionId, event, arrival);
    m_applying = false;
    if (!m_deferred.empty()) {
        const Deferred next = std::move(m_deferred.front());
        m_deferred.pop_front();
        apply(next.sessionId, next.event, next.arrival);
    }
    return step;
}

std::optional<XmppCallStep> XmppCalls::take(const QString &sessionId, const XmppCallEvent &event, const Arrival &arrival)
{
    Call *call = find(sessionId);
    if (!call)
        return std::nullopt;
    const std::optional<XmppCallStep> step = XmppCallMachine::step(call->phase, call->outgoing, call->facts, event);
    // A request of the partner's is answered first: with an error where it does not fit the
    // call, else with its result (one that crossed the end is answered, not acted on).
    if (!arrival.iq.isNull()) {
        if (step && step->effect == Effect::RefuseRequest)
            m_client->replyError(arrival.iq, QStringLiteral("cancel"), QStringLiteral("unexpected-request"));
        else
            m_client->replyResult(arrival.iq);
    }
    if (!step)
        return std::nullopt;
    const CallPhase was = call->phase;
    learn(*call, step->facts, arrival);
    call->phase = step->next;
    carryOut(*call, step->effect, arrival);
    perform(*call, step->send, step->condition);
    // A quitting app's event loop runs no more: its screen learns the end at once, and keeps
    // the call's record.
    if (step->record)
        report(*call, *step->record, event.kind == Kind::Quit);
    if (!XmppCallMachine::isLive(step->next))
        dropMedia(*call, event.kind == Kind::Quit);
    if (step->next == CallPhase::Ended) {
        m_calls.erase(sessionId);
        return step;
    }
    // A caller's proposal keeps its limit while the callee's devices start ringing.
    if (step->next != was && !(was == CallPhase::Proposed && step->next == CallPhase::Ringing))
        startPhaseTimer(*call);
    return step;
}

// What the step says the call holds from now on: what it did not hold came with the event.
void XmppCalls::learn(Call &call, const XmppCallFacts &facts, const Arrival &arrival)
{
    if (facts.serversKnown && !call.facts.serversKnown)
        call.iceServers = arrival.servers;
    if (facts.described && !call.facts.described && arrival.description)
        call.ownDescription = *arrival.description;
    call.facts = facts;
}

void XmppCalls::carryOut(Call &call, XmppCallStep::Effect effect, const Arrival &arrival)
{
    switch (effect) {
    case Effect::None:
    case Effect::RefuseRequest:
        return;
    case Effect::BindPartner:
        call.session.setPartner(arrival.device);
        return;
    case Effect::MakeOffer:
        if (call.media) {
            call.media->setIceServers(call.iceServers);
            call.media->createOffer();
        }
        return;
    case Effect::KeepDescription:
    case Effect::TakeDescription:
        takeDescription(call, arrival, effect == Effect::KeepDescription);
        return;
    case Effect::KeepCandidate:
        if (arrival.candidate)
            call.session.keepCandidate(arrival.candidate->first, arrival.candidate->second);
        return;
    case Effect::TrickleCandidate:
        if (arrival.candidate)
            call.session.trickleCandidate(arrival.candidate->first, arrival.candidate->second);
        return;
    case Effect::KeepRemoteCandidate:
        if (arrival.candidate && call.waitingOffer && arrival.candidate->first < call.waitingOffer->contents.size())
            call.waitingOffer->contents[arrival.candidate->first].candidates.append(arrival.candidate->second);
        return;
    case Effect::ApplyRemoteCandidate:
        if (arrival.candidate && call.media)
            call.media->addRemoteCandidate(arrival.candidate->first, arrival.candidate->second);
        return;
    }
}

void XmppCalls::perform(Call &call, XmppCallStep::Send send, const QString &condition)
{
    using Send = XmppCallStep::Send;
    const QString ownAccount = m_client->jidOf(m_client->username());
    const QString partner = call.session.partner();
    switch (send) {
    case Send::Nothing:
        return;
    case Send::Propose:
        call.ringing.send(m_client->jidOf(call.peer), Action::Propose);
        return;
    case Send::Ringing:
        call.ringing.send(partner, Action::Ringing);
        return;
    case Send::Proceed:
        // The member's other devices stop ringing; the caller starts the session with this one.
        call.ringing.send(ownAccount, Action::Accept);
        call.ringing.send(partner, Action::Proceed);
        return;
    case Send::Reject:
        call.ringing.send(partner, Action::Reject, condition);
        // A member who declines on one device declines on all of them.
        if (condition == QLatin1String("decline"))
            call.ringing.send(ownAccount, Action::Reject, condition);
        return;
    case Send::Retract:
        call.ringing.send(m_client->jidOf(call.peer), Action::Retract, condition);
        return;
    case Send::Description:
        sendDescription(call);
        return;
    case Send::Terminate:
        call.session.terminate(condition, [this, sessionId = call.sessionId] {
            apply(sessionId, callEvent(Kind::TerminateAcked));
        });
        return;
    }
}

void XmppCalls::report(const Call &call, const XmppCallStep::Record &record, bool now)
{
    CallConnectType connectType = CallConnectType::None;
    if (record.status == CallStatus::Accepted && call.media)
        connectType = call.media->path() == CallMedia::Path::Relayed ? CallConnectType::Relayed
            : call.media->path() == CallMedia::Path::Direct          ? CallConnectType::Direct
                                                                     : CallConnectType::None;
    const CallSession session{call.sessionId, call.peer, call.type, record.status, connectType, record.failure};
    const MessagingStatus error = callFailureStatus(record.failure);
    if (now) {
        Q_EMIT m_client->callStatusChanged(session, record.reason, error);
        return;
    }
    m_client->later([this, session, reason = record.reason, error] {
        Q_EMIT m_client->callStatusChanged(session, reason, error);
    });
}

void XmppCalls::startPhaseTimer(Call &call)
{
    int ms = -1;
    switch (call.phase) {
    case CallPhase::Proposed:
    case CallPhase::Ringing:
        ms = call.ringMs;
        break;
    case CallPhase::Accepted:
    case CallPhase::Offered:
        ms = AcceptedMs;
        break;
    case CallPhase::Negotiating:
        ms = NegotiatingMs;
        break;
    case CallPhase::Ending:
        ms = EndingMs;
        break;
    case CallPhase::Idle:
    case CallPhase::Connected:
    case CallPhase::Ended:
        break;
    }
    if (ms < 0) {
        call.timer.stop();
        return;
    }
    call.timer.start(ms);
}

void XmppCalls::dropMedia(Call &call, bool now)
{
    call.timer.stop();
    if (CallMedia *media = call.media.data()) {
        // It may be reporting right now: it goes once that is done, and reports nothing more.
        media->disconnect(this);
        call.media = nullptr;
        if (now)
            delete media;
        else
            media->deleteLater();
    }
}

// --- the stream, the partner's presence, bounces

void XmppCalls::sessionEnded()
{
    applyToAll(callEvent(Kind::StreamLost));
}

void XmppCalls::quit()
{
    applyToAll(callEvent(Kind::Quit));
    // The media of calls that ended a moment before go now too: the event loop that would have
    // deleted them runs no more.
    for (CallMedia *media : findChildren<CallMedia *>(Qt::FindDirectChildrenOnly))
        delete media;
}

void XmppCalls::applyToAll(const XmppCallEvent &event)
{
    QStringList ids;
    for (const auto &entry : m_calls)
        ids.append(entry.first);
    for (const QString &sessionId : std::as_const(ids))
        apply(sessionId, event);
}

void XmppCalls::onPresence(const XmppStanza &presence)
{
    if (presence.type() != QLatin1String("unavailable"))
        return;
    const QString from = presence.from();
    QStringList gone;
    for (const auto &[sessionId, call] : m_calls) {
        // The device the call is with; or, for a proposal no device took yet, the last of the
        // callee's devices.
        const QString partner = call->session.partner();
        if ((!partner.isEmpty() && partner == from)
            || (partner.isEmpty() && Jid::bare(from) == m_client->jidOf(call->peer) && !m_client->isAvailable(call->peer)))
            gone.append(sessionId);
    }
    if (gone.isEmpty())
        return;
    // A server that stops sends every partner's going a moment before it closes the member's
    // own stream: the partner counts as gone once the member's server still answers, and a
    // call the stream takes with it ends as the lost connection.
    m_client->sendIq(QStringLiteral("get"), m_client->settings().domain, XmppStanza(QStringLiteral("ping"), XmppNs::Ping),
                     this, [this, gone](const XmppStanza &, const MessagingStatus &error) {
                         if (error && error->code == MessagingErrorCode::Network)
                             return;
                         for (const QString &sessionId : gone)
                             apply(sessionId, callEvent(Kind::PartnerOffline));
                     });
}

// A caller's device whose presence the member does not see (a stranger's, or a buddy's device
// that never said it is online) is pinged while its proposal rings: its going shows no other
// way.
void XmppCalls::pingStrangers()
{
    bool ringing = false;
    for (const auto &[sessionId, call] : m_calls) {
        if (call->outgoing || call->phase != CallPhase::Ringing || m_client->isDeviceAvailable(call->session.partner()))
            continue;
        ringing = true;
        if (std::exchange(call->pinged, true))
            continue;
        XmppStanza iq(QStringLiteral("iq"));
        iq.setAttribute(QStringLiteral("type"), QStringLiteral("get"))
            .setAttribute(QStringLiteral("to"), call->session.partner());
        iq.addChild(XmppStanza(QStringLiteral("ping"), XmppNs::Ping));
        m_client->connection()->request(
            iq, this,
            [this, id = sessionId](const XmppStanza &, const MessagingStatus &error) {
                Call *pinged = find(id);
                if (!pinged)
                    return;
                pinged->pinged = false;
                if (error && error->code != MessagingErrorCode::Network && isGone(error))
                    apply(id, callEvent(Kind::PartnerOffline));
            },
            kStrangerAnswerMs);
    }
    if (!ringing)
        m_strangerPings.stop();
}

bool XmppCalls::isGone(const MessagingStatus &error)
{
    static const QStringList gone = {QStringLiteral("item-not-found"), QStringLiteral("service-unavailable"),
                                     QStringLiteral("recipient-unavailable"), QStringLiteral("gone"),
                                     QStringLiteral("remote-server-not-found")};
    return !error || error->code == MessagingErrorCode::Timeout || gone.contains(error->description);
}

bool XmppCalls::onBounce(const XmppStanza &message)
{
    for (const auto &[sessionId, call] : m_calls) {
        const std::optional<XmppMessageInitiation::Bounce> bounce = call->ringing.bounceOf(message);
        if (!bounce)
            continue;
        qCInfo(lcXmpp) << "a call's signal was returned:" << (bounce->error ? bounce->error->description : QString());
        const QString id = sessionId;
        const XmppCallEvent::Signal signal = bouncedSignal(bounce->action);
        apply(id, bounceEvent(signal, bounceFailure(bounce->error, signal == XmppCallEvent::Signal::Proposal)));
        return true;
    }
    return false;
}

CallFailure XmppCalls::bounceFailure(const MessagingStatus &error, bool proposal)
{
    // A proposal refused for the callee's account: blocked, or not allowed to call.
    if (proposal)
        return CallFailure::Refused;
    if (isGone(error))
        return CallFailure::PartnerGone;
    if (error->code == MessagingErrorCode::NotAllowed)
        return CallFailure::Refused;
    return CallFailure::PartnerFailed;
}

// --- the member's side

void XmppCalls::startCall(const QString &username, CallType type, int timeoutSeconds, QObject *context,
                          MessagingClient::Then<CallSession> completion)
{
    MessagingResult<CallSession> result{{}, m_client->unavailable()};
    if (!result.error && (!Jid::isPlainNode(username) || username == m_client->username()))
        result.error = messagingFailure(MessagingErrorCode::NotFound, QStringLiteral("user not found"));
    if (!result.error && !m_client->isAvailable(username))
        result.error = messagingFailure(MessagingErrorCode::Network, QStringLiteral("the user is not online"));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!result.error && isBusy()) {
        // In a call already: the member hears busy.
        result.value = CallSession{id, username, type, CallStatus::Calling, CallConnectType::None};
        m_client->complete(context, completion, result);
        m_client->later([this, session = CallSession{id, username, type, CallStatus::Disconnected}] {
            Q_EMIT m_client->callStatusChanged(session, CallReason::Busy, {});
        });
        return;
    }
    if (result.error) {
        m_client->complete(context, completion, result);
        return;
    }
    auto made = std::make_unique<Call>(m_client, id, type, true);
    made->peer = username;
    made->ringMs = qMax(1, timeoutSeconds) * 1000;
    CallFailure why = CallFailure::None;
    if (!makeMedia(*made, &why)) {
        // No microphone or no sound output: no call at all, rather than one in silence.
        result.error = callFailureStatus(why);
        m_client->complete(context, completion, result);
        return;
    }
    add(std::move(made));
    result.value = CallSession{id, username, type, CallStatus::Calling, CallConnectType::None};
    m_client->complete(context, completion, result);
    apply(id, callEvent(Kind::Place));
    fetchIceServers(id);
}

void XmppCalls::answerCall(const QString &sessionId)
{
    Call *call = find(sessionId);
    // The media open only for an answer the call takes.
    if (m_client->unavailable() || !call
        || !XmppCallMachine::step(call->phase, call->outgoing, call->facts, callEvent(Kind::Answer)))
        return;
    CallFailure why = CallFailure::None;
    if (!makeMedia(*call, &why)) {
        apply(sessionId, failureEvent(Kind::Failed, why));
        return;
    }
    apply(sessionId, callEvent(Kind::Answer));
}

MessagingStatus XmppCalls::endCall(const QString &sessionId, CallReason reason)
{
    if (MessagingStatus error = m_client->unavailable())
        return error;
    const Call *call = find(sessionId);
    if (sessionId.isEmpty() || !call || !XmppCallMachine::isLive(call->phase))
        return messagingFailure(MessagingErrorCode::NotFound, QStringLiteral("no such call"));
    XmppCallEvent hangup = callEvent(Kind::Hangup);
    hangup.reason = reason;
    apply(sessionId, hangup);
    return {};
}

void XmppCalls::setMuted(const QString &sessionId, bool muted)
{
    if (Call *call = find(sessionId)) {
        call->muted = muted;
        if (call->media)
            call->media->setMuted(muted);
    }
}

void XmppCalls::setRemoteVideoSink(const QString &sessionId, QVideoSink *sink, QSize size)
{
    if (Call *call = find(sessionId)) {
        call->sink = sink;
        call->sinkSize = size;
        if (call->media)
            call->media->setRemoteVideoSink(sink, size);
    }
}

bool XmppCalls::setLocalVideoSink(const QString &sessionId, QVideoSink *sink, QSize size)
{
    if (Call *call = find(sessionId)) {
        call->localSink = sink;
        call->localSinkSize = size;
        if (call->media)
            call->media->setLocalVideoSink(sink, size);
    }
    return m_client->settings().media.testVideo;
}

void XmppCalls::pushLocalVideoFrame(const QString &sessionId, const QByteArray &i420, int width, int height)
{
    const Call *call = find(sessionId);
    // The frame is turned a quarter: the picture is `height` wide.
    if (call && call->media && call->phase == CallPhase::Connected)
        call->media->pushVideoFrame(i420, height, width);
}

CallStats XmppCalls::callStats(const QString &sessionId) const
{
    const CallMedia *media = this->media(sessionId);
    if (!media)
        return {};
    const CallMediaStats stats = media->stats();
    return CallStats{stats.videoWidth, stats.videoHeight, stats.roundTripMs, stats.frameRate,
                     stats.lostPackets, stats.localKbps, stats.remoteKbps};
}

// --- media

CallFailure XmppCalls::failureOf(CallMedia::Failure failure)
{
    switch (failure) {
    case CallMedia::Failure::NoMicrophone:
        return CallFailure::NoMicrophone;
    case CallMedia::Failure::NoSpeaker:
        return CallFailure::NoSpeaker;
    case CallMedia::Failure::NoCommonCodec:
        return CallFailure::NoCommonCodec;
    case CallMedia::Failure::PartnerKey:
        return CallFailure::PartnerKey;
    case CallMedia::Failure::Device:
        return CallFailure::DeviceFailed;
    case CallMedia::Failure::PartnerSilent:
        // The partner's device is still there (its going would have ended the call): the
        // media no longer get through.
        return CallFailure::Media;
    case CallMedia::Failure::Media:
        break;
    }
    return CallFailure::Media;
}

bool XmppCalls::makeMedia(Call &call, CallFailure *why)
{
    CallMediaSettings settings = m_client->settings().media;
    settings.signallingHost = m_client->settings().connectHost();
    auto *media = new CallMedia(call.type == CallType::Video, settings, this);
    QString detail;
    if (!media->start(&detail)) {
        *why = failureOf(media->failure().value_or(CallMedia::Failure::Media));
        delete media;
        return false;
    }
    call.media = media;
    media->setMuted(call.muted);
    media->setRemoteVideoSink(call.sink, call.sinkSize);
    media->setLocalVideoSink(call.localSink, call.localSinkSize);
    const QString sessionId = call.sessionId;
    connect(media, &CallMedia::localDescription, this, [this, sessionId](const CallDescription &description) {
        Arrival made;
        made.description = description;
        apply(sessionId, callEvent(Kind::DescriptionReady), made);
    });
    connect(media, &CallMedia::localCandidate, this, [this, sessionId](int mline, const CallCandidate &candidate) {
        Arrival found;
        found.candidate = std::pair{mline, candidate};
        apply(sessionId, callEvent(Kind::LocalCandidate), found);
    });
    connect(media, &CallMedia::connected, this, [this, sessionId] { apply(sessionId, callEvent(Kind::MediaConnected)); });
    connect(media, &CallMedia::failed, this, [this, sessionId](CallMedia::Failure why) {
        apply(sessionId, failureEvent(Kind::Failed, failureOf(why)));
    });
    return true;
}

// The server's STUN and TURN services, asked once a call begins.
void XmppCalls::fetchIceServers(const QString &sessionId)
{
    XmppExternalServices::fetch(m_client->context(), this, [this, sessionId](const QList<CallIceServer> &servers) {
        Arrival named;
        named.servers = servers;
        apply(sessionId, callEvent(Kind::ServersKnown), named);
    });
}

void XmppCalls::sendDescription(Call &call)
{
    const QString sessionId = call.sessionId;
    call.session.describe(call.ownDescription, [this, sessionId](const MessagingStatus &error) {
        // The partner's device is gone, does not know the session or refuses it.
        if (error->code != MessagingErrorCode::Network)
            apply(sessionId, bounceEvent(XmppCallEvent::Signal::Description, bounceFailure(error, false)));
    });
}

// The partner's offer or answer: read from its request, or the offer that waited for the
// servers. One that does not make a session ends the call.
void XmppCalls::takeDescription(Call &call, const Arrival &arrival, bool keep)
{
    std::optional<CallDescription> description;
    if (!arrival.iq.isNull()) {
        description = call.session.takeDescription(arrival.iq.child(QStringLiteral("jingle"), XmppNs::Jingle));
        if (!description) {
            apply(call.sessionId, failureEvent(Kind::Failed, CallFailure::PartnerFailed));
            return;
        }
    } else {
        description = std::exchange(call.waitingOffer, std::nullopt);
    }
    if (keep) {
        call.waitingOffer = description;
        return;
    }
    if (!description || !call.media)
        return;
    if (!call.outgoing)
        call.media->setIceServers(call.iceServers);
    call.media->setRemoteDescription(*description, !call.outgoing);
}

// --- the partner's side

void XmppCalls::onSignal(const QString &from, const CallSignal &signal, bool delayed)
{
    const QString own = m_client->jidOf(m_client->username());
    Call *call = find(signal.sessionId);
    if (Jid::bare(from) == own) {
        // Another of the member's devices took or refused the call: this one stops ringing.
        if (from != m_client->connection()->boundJid() && call && !call->outgoing
            && (signal.action == Action::Accept || signal.action == Action::Proceed || signal.action == Action::Reject))
            apply(signal.sessionId, callEvent(Kind::OwnDeviceTook));
        return;
    }
    const QString sender = m_client->usernameOf(from);
    if (sender.isEmpty() || Jid::resource(from).isEmpty() || delayed)
        return;
    // Any device of the callee's account speaks for the callee until one took the call; the
    // caller only from the device that proposed.
    const bool fromCallee = call && call->outgoing && Jid::bare(from) == m_client->jidOf(call->peer);
    const bool fromPartner = call && from == call->session.partner();
    switch (signal.action) {
    case Action::Propose: {
        if (call)
            return;
        if (isBusy()) {
            // In another call: the caller hears busy.
            XmppMessageInitiation(m_client->connection(), signal.sessionId, signal.type)
                .send(from, Action::Reject, QStringLiteral("busy"));
            return;
        }
        auto made = std::make_unique<Call>(m_client, signal.sessionId, signal.type, false);
        made->peer = sender;
        made->session.setPartner(from);
        add(std::move(made));
        apply(signal.sessionId, callEvent(Kind::Proposal));
        fetchIceServers(signal.sessionId);
        // The media open only at the answer; what they would wait for then is readied now.
        CallMedia::prepare();
        if (!m_client->isDeviceAvailable(from) && !m_strangerPings.isActive())
            m_strangerPings.start();
        return;
    }
    case Action::Ringing:
        if (fromCallee)
            apply(signal.sessionId, callEvent(Kind::PartnerRinging));
        return;
    case Action::Proceed:
        if (fromCallee) {
            Arrival device;
            device.device = from;
            apply(signal.sessionId, callEvent(Kind::Proceed), device);
        }
        return;
    case Action::Reject:
        if (fromPartner) {
            // The device that took the call gives up before the session.
            apply(signal.sessionId, conditionEvent(Kind::PartnerEnded, signal.reason));
        } else if (fromCallee && !(signal.reason == QLatin1String("gone") && m_client->isAvailableBesides(from))) {
            // A device that quits refuses for itself: the callee's others still ring.
            apply(signal.sessionId, conditionEvent(Kind::PartnerRejected, signal.reason));
        }
        return;
    case Action::Retract:
    case Action::Finish:
        if (fromPartner)
            apply(signal.sessionId, conditionEvent(Kind::PartnerEnded, signal.reason));
        return;
    case Action::Accept:
        return;
    }
}

bool XmppCalls::onIq(const XmppStanza &iq)
{
    const XmppStanza &element = iq.child(QStringLiteral("jingle"), XmppNs::Jingle);
    if (element.isNull())
        return false;
    Call *call = find(element.attribute(QStringLiteral("sid")));
    if (iq.type() != QLatin1String("set") || !call || call->session.partner().isEmpty()
        || iq.from() != call->session.partner()) {
        // Not a session of the member's with whoever sent it.
        m_client->replyError(iq, QStringLiteral("cancel"), QStringLiteral("item-not-found"));
        return true;
    }
    onJingle(*call, iq, element);
    return true;
}

void XmppCalls::onJingle(Call &call, const XmppStanza &iq, const XmppStanza &element)
{
    switch (XmppJingleSession::actionOf(element)) {
    case XmppJingleSession::Action::Terminate:
        m_client->replyResult(iq);
        apply(call.sessionId, conditionEvent(Kind::PartnerEnded, XmppMessageCodec::jingleReasonOf(element)));
        return;
    case XmppJingleSession::Action::Initiate:
    case XmppJingleSession::Action::Accept: {
        Arrival request;
        request.iq = iq;
        apply(call.sessionId,
              callEvent(XmppJingleSession::actionOf(element) == XmppJingleSession::Action::Initiate ? Kind::RemoteOffer
                                                                                                   : Kind::RemoteAnswer),
              request);
        return;
    }
    case XmppJingleSession::Action::TransportInfo: {
        m_client->replyResult(iq);
        const QString sessionId = call.sessionId;
        for (const auto &[mline, candidate] : call.session.candidatesOf(element)) {
            Arrival trickled;
            trickled.candidate = std::pair{mline, candidate};
            apply(sessionId, callEvent(Kind::RemoteCandidate), trickled);
        }
        return;
    }
    case XmppJingleSession::Action::Info:
        m_client->replyResult(iq);
        return;
    case XmppJingleSession::Action::Other:
        break;
    }
    if (XmppCallMachine::isLive(call.phase))
        m_client->replyError(iq, QStringLiteral("cancel"), QStringLiteral("feature-not-implemented"));
    else
        m_client->replyResult(iq);
}
