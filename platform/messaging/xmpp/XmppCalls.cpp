#include "platform/messaging/xmpp/XmppCalls.h"

#include "platform/messaging/xmpp/JingleDescription.h"
#include "platform/messaging/xmpp/XmppClient.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUuid>

Q_DECLARE_LOGGING_CATEGORY(lcXmpp)

namespace {
constexpr int kServicesTimeoutMs = 5000;
constexpr int kMaxServices = 8;

using Action = CallSignal::Action;
using Kind = XmppCallEvent::Kind;

bool isServiceHost(const QString &host)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9.:-]{1,253}$"));
    return name.match(host).hasMatch();
}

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

XmppCallEvent partnerEnded(const QString &condition)
{
    XmppCallEvent made = callEvent(Kind::PartnerEnded);
    made.condition = condition;
    return made;
}
} // namespace

XmppCalls::XmppCalls(XmppClient *client)
    : QObject(client)
    , m_client(client)
{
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

void XmppCalls::apply(const QString &sessionId, const XmppCallEvent &event)
{
    Call *call = find(sessionId);
    if (!call)
        return;
    const std::optional<XmppCallStep> step = XmppCallMachine::step(call->phase, call->outgoing, event);
    if (!step)
        return;
    const CallPhase was = call->phase;
    call->phase = step->next;
    perform(*call, step->send, step->condition);
    if (step->record)
        report(*call, *step->record);
    if (!XmppCallMachine::isLive(step->next))
        dropMedia(*call);
    if (step->next == CallPhase::Ended) {
        m_calls.erase(sessionId);
        return;
    }
    // A caller's proposal keeps its limit while the callee's devices start ringing.
    if (step->next != was && !(was == CallPhase::Proposed && step->next == CallPhase::Ringing))
        startPhaseTimer(*call);
}

void XmppCalls::perform(Call &call, XmppCallStep::Send send, const QString &condition)
{
    using Send = XmppCallStep::Send;
    const QString ownAccount = m_client->jidOf(m_client->username());
    switch (send) {
    case Send::Nothing:
        return;
    case Send::Propose:
        sendSignal(call, m_client->jidOf(call.peer), int(Action::Propose));
        return;
    case Send::Ringing:
        sendSignal(call, call.peerJid, int(Action::Ringing));
        return;
    case Send::Proceed:
        // The member's other devices stop ringing; the caller starts the session with this one.
        sendSignal(call, ownAccount, int(Action::Accept));
        sendSignal(call, call.peerJid, int(Action::Proceed));
        return;
    case Send::Reject:
        sendSignal(call, call.peerJid, int(Action::Reject), condition);
        // A member who declines on one device declines on all of them.
        if (condition == QLatin1String("decline"))
            sendSignal(call, ownAccount, int(Action::Reject), condition);
        return;
    case Send::Retract:
        sendSignal(call, m_client->jidOf(call.peer), int(Action::Retract), condition);
        return;
    case Send::Description:
        sendDescription(call);
        return;
    case Send::Terminate: {
        XmppStanza end = jingle(call, QStringLiteral("session-terminate"));
        end.addChild(XmppMessageCodec::jingleReason(condition));
        const QString sessionId = call.sessionId;
        sendJingle(call, end, [this, sessionId](const MessagingStatus &) { apply(sessionId, callEvent(Kind::TerminateAcked)); });
        return;
    }
    }
}

void XmppCalls::report(const Call &call, const XmppCallStep::Record &record)
{
    CallConnectType connectType = CallConnectType::None;
    if (record.status == CallStatus::Accepted && call.media)
        connectType = call.media->path() == CallMedia::Path::Relayed ? CallConnectType::Relayed
            : call.media->path() == CallMedia::Path::Direct          ? CallConnectType::Direct
                                                                     : CallConnectType::None;
    const CallSession session{call.sessionId, call.peer, call.type, record.status, connectType, record.failure};
    const MessagingStatus error = callFailureStatus(record.failure);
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

void XmppCalls::dropMedia(Call &call)
{
    call.timer.stop();
    if (CallMedia *media = call.media.data()) {
        // It may be reporting right now: it goes once that is done, and reports nothing more.
        media->disconnect(this);
        media->deleteLater();
        call.media = nullptr;
    }
}

void XmppCalls::sendSignal(Call &call, const QString &to, int action, const QString &reason)
{
    if (!m_client->connection()->isOnline() || to.isEmpty())
        return;
    CallSignal signal;
    signal.sessionId = call.sessionId;
    signal.action = Action(action);
    signal.reason = reason;
    signal.type = call.type;
    const XmppStanza stanza = XmppMessageCodec::encodeCall(to, signal);
    call.signalIds.append({stanza.id(), Jid::bare(to)});
    m_client->connection()->send(stanza);
}

// --- the stream, the partner's presence, bounces

void XmppCalls::sessionEnded()
{
    applyToAll(callEvent(Kind::StreamLost));
}

void XmppCalls::quit()
{
    applyToAll(callEvent(Kind::Quit));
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
        if ((!call->peerJid.isEmpty() && call->peerJid == from)
            || (call->peerJid.isEmpty() && Jid::bare(from) == m_client->jidOf(call->peer)
                && !m_client->isAvailable(call->peer)))
            gone.append(sessionId);
    }
    for (const QString &sessionId : gone)
        apply(sessionId, callEvent(Kind::PartnerOffline));
}

bool XmppCalls::onBounce(const XmppStanza &message)
{
    for (const auto &[sessionId, call] : m_calls) {
        // Returned by the addressee's account (its server or a device of it), no one else.
        const auto sent = std::find(call->signalIds.cbegin(), call->signalIds.cend(),
                                    std::pair{message.id(), Jid::bare(message.from())});
        if (sent == call->signalIds.cend() || message.id().isEmpty())
            continue;
        const qsizetype index = sent - call->signalIds.cbegin();
        // The first message of an outgoing call is its proposal.
        const bool proposal = call->outgoing && index == 0;
        const MessagingStatus error = XmppConnection::stanzaError(message);
        qCInfo(lcXmpp) << "a call's signal was returned:" << (error ? error->description : QString());
        const QString id = sessionId;
        apply(id, failureEvent(Kind::Bounced, bounceFailure(error, proposal)));
        return true;
    }
    return false;
}

CallFailure XmppCalls::bounceFailure(const MessagingStatus &error, bool proposal)
{
    // A proposal refused for the callee's account: blocked, or not allowed to call.
    if (proposal)
        return CallFailure::Refused;
    static const QStringList gone = {QStringLiteral("item-not-found"), QStringLiteral("service-unavailable"),
                                     QStringLiteral("recipient-unavailable"), QStringLiteral("gone"),
                                     QStringLiteral("remote-server-not-found")};
    if (!error || error->code == MessagingErrorCode::Timeout || gone.contains(error->description))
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
    auto made = std::make_unique<Call>();
    Call &call = *made;
    call.sessionId = id;
    call.peer = username;
    call.type = type;
    call.outgoing = true;
    call.ringMs = qMax(1, timeoutSeconds) * 1000;
    connect(&call.timer, &QTimer::timeout, this, [this, id] { apply(id, callEvent(Kind::Timeout)); });
    call.timer.setSingleShot(true);
    CallFailure why = CallFailure::None;
    if (!makeMedia(call, &why)) {
        // No microphone or no sound output: no call at all, rather than one in silence.
        result.error = callFailureStatus(why);
        m_client->complete(context, completion, result);
        return;
    }
    m_calls.emplace(id, std::move(made));
    result.value = CallSession{id, username, type, CallStatus::Calling, CallConnectType::None};
    m_client->complete(context, completion, result);
    apply(id, callEvent(Kind::Place));
    fetchIceServers(id);
}

void XmppCalls::answerCall(const QString &sessionId)
{
    Call *call = find(sessionId);
    if (m_client->unavailable() || !call || call->outgoing || call->phase != CallPhase::Ringing)
        return;
    CallFailure why = CallFailure::None;
    if (!makeMedia(*call, &why)) {
        apply(sessionId, failureEvent(Kind::Failed, why));
        return;
    }
    apply(sessionId, callEvent(Kind::Answer));
    if (Call *answered = find(sessionId))
        useIceServers(*answered);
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

void XmppCalls::setRemoteVideoSink(const QString &sessionId, QVideoSink *sink)
{
    if (Call *call = find(sessionId)) {
        call->sink = sink;
        if (call->media)
            call->media->setRemoteVideoSink(sink);
    }
}

bool XmppCalls::setLocalVideoSink(const QString &sessionId, QVideoSink *sink)
{
    if (Call *call = find(sessionId)) {
        call->localSink = sink;
        if (call->media)
            call->media->setLocalVideoSink(sink);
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
    case CallMedia::Failure::PartnerSilent:
        return CallFailure::PartnerGone;
    case CallMedia::Failure::Media:
        break;
    }
    return CallFailure::Media;
}

bool XmppCalls::makeMedia(Call &call, CallFailure *why)
{
    auto *media = new CallMedia(call.type == CallType::Video, m_client->settings().media, this);
    QString detail;
    if (!media->start(&detail)) {
        *why = failureOf(media->failure().value_or(CallMedia::Failure::Media));
        delete media;
        return false;
    }
    call.media = media;
    media->setMuted(call.muted);
    media->setRemoteVideoSink(call.sink);
    media->setLocalVideoSink(call.localSink);
    const QString sessionId = call.sessionId;
    connect(media, &CallMedia::localDescription, this,
            [this, sessionId](const QString &sdp) { onLocalDescription(sessionId, sdp); });
    connect(media, &CallMedia::localCandidate, this, [this, sessionId](int mline, const QString &candidate) {
        onLocalCandidate(sessionId, mline, candidate);
    });
    connect(media, &CallMedia::connected, this, [this, sessionId] { apply(sessionId, callEvent(Kind::MediaConnected)); });
    connect(media, &CallMedia::failed, this, [this, sessionId](CallMedia::Failure why) {
        apply(sessionId, failureEvent(Kind::Failed, failureOf(why)));
    });
    return true;
}

// The server's STUN and TURN services (external service discovery); none when it names none.
void XmppCalls::fetchIceServers(const QString &sessionId)
{
    XmppStanza iq(QStringLiteral("iq"));
    iq.setAttribute(QStringLiteral("type"), QStringLiteral("get"))
        .setAttribute(QStringLiteral("to"), m_client->settings().domain);
    iq.addChild(XmppStanza(QStringLiteral("services"), XmppNs::ExternalServices));
    m_client->connection()->request(
        iq, this,
        [this, sessionId](const XmppStanza &reply, const MessagingStatus &error) {
            Call *call = find(sessionId);
            if (!call)
                return;
            if (error)
                qCDebug(lcXmpp) << "no STUN or TURN services:" << error->description;
            QList<CallIceServer> servers;
            const std::vector<XmppStanza> services =
                reply.child(QStringLiteral("services"), XmppNs::ExternalServices).childrenNamed(QStringLiteral("service"));
            for (const XmppStanza &service : services) {
                if (servers.size() >= kMaxServices)
                    break;
                CallIceServer server;
                const QString type = service.attribute(QStringLiteral("type"));
                server.host = service.attribute(QStringLiteral("host"));
                server.transport = service.attribute(QStringLiteral("transport")) == QLatin1String("tcp")
                    ? CallIceServer::Transport::Tcp
                    : CallIceServer::Transport::Udp;
                bool ok = false;
                server.port = service.attribute(QStringLiteral("port")).toInt(&ok);
                if (!isServiceHost(server.host) || !ok || server.port <= 0 || server.port > 65535)
                    continue;
                if (type == QLatin1String("stun")) {
                    server.kind = CallIceServer::Kind::Stun;
                } else if (type == QLatin1String("turn")) {
                    server.kind = CallIceServer::Kind::Turn;
                    server.username = service.attribute(QStringLiteral("username"));
                    server.password = service.attribute(QStringLiteral("password"));
                    if (server.username.isEmpty() || server.password.isEmpty() || server.username.size() > 512
                        || server.password.size() > 512)
                        continue;
                } else {
                    continue;
                }
                servers.append(server);
            }
            call->iceServers = servers;
            useIceServers(*call);
        },
        kServicesTimeoutMs);
}

// Once both the servers are known and the media exists: the caller makes its offer, the
// callee takes an offer that waited.
void XmppCalls::useIceServers(Call &call)
{
    if (!call.iceServers || !call.media)
        return;
    call.media->setIceServers(*call.iceServers);
    if (call.outgoing) {
        call.media->createOffer();
    } else if (call.waitingOffer) {
        const CallDescription offer = *std::exchange(call.waitingOffer, std::nullopt);
        applyRemote(call, offer, true);
    }
}

void XmppCalls::onLocalDescription(const QString &sessionId, const QString &sdp)
{
    Call *call = find(sessionId);
    if (!call || !call->localSdp.isEmpty())
        return;
    call->localSdp = sdp;
    // The caller's offer goes once a device proceeded; the callee answers at once.
    apply(sessionId, callEvent(Kind::DescriptionReady));
}

void XmppCalls::onLocalCandidate(const QString &sessionId, int mline, const QString &line)
{
    Call *call = find(sessionId);
    const std::optional<CallCandidate> candidate = CallCandidate::fromSdp(line);
    if (!call || !candidate)
        return;
    if (call->phase == CallPhase::Idle || call->phase == CallPhase::Proposed || call->phase == CallPhase::Ringing
        || call->phase == CallPhase::Accepted) {
        call->localCandidates.append({mline, *candidate});
        return;
    }
    if (mline < 0 || mline >= call->localContents.size())
        return;
    XmppStanza info = jingle(*call, QStringLiteral("transport-info"));
    XmppStanza &content = info.addChild(XmppStanza(QStringLiteral("content")));
    content.setAttribute(QStringLiteral("creator"), QStringLiteral("initiator"))
        .setAttribute(QStringLiteral("name"), call->localContents.at(mline));
    XmppStanza &transport = content.addChild(XmppStanza(QStringLiteral("transport"), XmppNs::JingleIceUdp));
    transport.addChild(JingleDescription::candidateToJingle(*candidate));
    sendJingle(*call, info);
}

XmppStanza XmppCalls::jingle(const Call &call, const QString &action) const
{
    const QString own = m_client->connection()->boundJid();
    XmppStanza element(QStringLiteral("jingle"), XmppNs::Jingle);
    element.setAttribute(QStringLiteral("action"), action)
        .setAttribute(QStringLiteral("initiator"), call.outgoing ? own : call.peerJid)
        .setAttribute(QStringLiteral("sid"), call.sessionId);
    if (action == QLatin1String("session-accept"))
        element.setAttribute(QStringLiteral("responder"), own);
    return element;
}

void XmppCalls::sendJingle(const Call &call, const XmppStanza &jingle, std::function<void(const MessagingStatus &)> reply)
{
    if (call.peerJid.isEmpty() || !m_client->connection()->isOnline())
        return;
    XmppStanza iq(QStringLiteral("iq"));
    iq.setAttribute(QStringLiteral("type"), QStringLiteral("set")).setAttribute(QStringLiteral("to"), call.peerJid);
    iq.addChild(jingle);
    m_client->connection()->request(iq, this, [reply = std::move(reply)](const XmppStanza &, const MessagingStatus &error) {
        if (reply)
            reply(error);
    });
}

void XmppCalls::sendDescription(Call &call)
{
    std::optional<CallDescription> description = CallDescription::fromSdp(call.localSdp);
    if (!description) {
        qCWarning(lcXmpp) << "the call's own description does not read";
        const QString sessionId = call.sessionId;
        QMetaObject::invokeMethod(
            this, [this, sessionId] { apply(sessionId, failureEvent(Kind::Failed, CallFailure::Media)); }, Qt::QueuedConnection);
        return;
    }
    // The candidates found so far go with the description; later ones trickle.
    for (const auto &[mline, candidate] : std::exchange(call.localCandidates, {})) {
        if (mline >= 0 && mline < description->contents.size())
            description->contents[mline].candidates.append(candidate);
    }
    call.localContents.clear();
    for (const CallDescription::Content &content : std::as_const(description->contents))
        call.localContents.append(content.name);
    XmppStanza element =
        jingle(call, call.outgoing ? QStringLiteral("session-initiate") : QStringLiteral("session-accept"));
    for (const XmppStanza &content : JingleDescription::toJingle(*description, call.outgoing))
        element.addChild(content);
    const QString sessionId = call.sessionId;
    sendJingle(call, element, [this, sessionId](const MessagingStatus &error) {
        // The partner's device is gone, does not know the session or refuses it.
        if (error && error->code != MessagingErrorCode::Network)
            apply(sessionId, failureEvent(Kind::Bounced, bounceFailure(error, false)));
    });
}

bool XmppCalls::acceptsCandidate(const CallCandidate &candidate) const
{
    return candidate.isReachable(m_client->settings().isTrialServer());
}

void XmppCalls::applyRemote(Call &call, const CallDescription &description, bool isOffer)
{
    if (!call.media)
        return;
    call.remoteContents.clear();
    for (const CallDescription::Content &content : description.contents)
        call.remoteContents.append(content.name);
    QList<std::pair<int, QString>> candidates;
    for (int mline = 0; mline < description.contents.size(); ++mline) {
        for (const CallCandidate &candidate : description.contents.at(mline).candidates) {
            if (acceptsCandidate(candidate))
                candidates.append({mline, candidate.toSdp()});
        }
    }
    // The media may fail at once (no common codec): the call is looked up again afterwards.
    const QPointer<CallMedia> media = call.media;
    media->setRemoteDescription(description.toSdp(), isOffer);
    for (const auto &[mline, line] : candidates) {
        if (media)
            media->addRemoteCandidate(mline, line);
    }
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
    const bool fromCallee = call && call->outgoing && Jid::bare(from) == m_client->jidOf(call->peer);
    switch (signal.action) {
    case Action::Propose: {
        if (call)
            return;
        if (isBusy()) {
            // In another call: the caller hears busy.
            CallSignal busy;
            busy.sessionId = signal.sessionId;
            busy.action = Action::Reject;
            busy.reason = QStringLiteral("busy");
            m_client->connection()->send(XmppMessageCodec::encodeCall(from, busy));
            return;
        }
        auto made = std::make_unique<Call>();
        made->sessionId = signal.sessionId;
        made->peer = sender;
        made->peerJid = from;
        made->type = signal.type;
        made->timer.setSingleShot(true);
        connect(&made->timer, &QTimer::timeout, this, [this, id = signal.sessionId] { apply(id, callEvent(Kind::Timeout)); });
        m_calls.emplace(signal.sessionId, std::move(made));
        apply(signal.sessionId, callEvent(Kind::Proposal));
        fetchIceServers(signal.sessionId);
        return;
    }
    case Action::Ringing:
        if (fromCallee)
            apply(signal.sessionId, callEvent(Kind::PartnerRinging));
        return;
    case Action::Proceed:
        if (!fromCallee || (call->phase != CallPhase::Proposed && call->phase != CallPhase::Ringing))
            return;
        call->peerJid = from;
        apply(signal.sessionId, callEvent(Kind::Proceed));
        // The offer goes at once when it is made already.
        if (Call *proceeded = find(signal.sessionId); proceeded && !proceeded->localSdp.isEmpty())
            apply(signal.sessionId, callEvent(Kind::DescriptionReady));
        return;
    case Action::Reject:
        // Any of the callee's devices may refuse while it rings.
        if (fromCallee && (call->phase == CallPhase::Proposed || call->phase == CallPhase::Ringing))
            apply(signal.sessionId, partnerEnded(signal.reason));
        return;
    case Action::Retract:
    case Action::Finish:
        if (call && from == call->peerJid)
            apply(signal.sessionId, partnerEnded(signal.reason));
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
    if (iq.type() != QLatin1String("set") || !call || call->peerJid.isEmpty() || iq.from() != call->peerJid) {
        // Not a session of the member's with whoever sent it.
        m_client->replyError(iq, QStringLiteral("cancel"), QStringLiteral("item-not-found"));
        return true;
    }
    onJingle(*call, iq, element);
    return true;
}

void XmppCalls::onJingle(Call &call, const XmppStanza &iq, const XmppStanza &element)
{
    const QString sessionId = call.sessionId;
    const QString action = element.attribute(QStringLiteral("action"));
    if (action == QLatin1String("session-terminate")) {
        m_client->replyResult(iq);
        apply(sessionId, partnerEnded(XmppMessageCodec::jingleReasonOf(element)));
        return;
    }
    if (!XmppCallMachine::isLive(call.phase)) {
        // What crossed the end on its way: answered, not acted on.
        m_client->replyResult(iq);
        return;
    }
    if (action == QLatin1String("session-initiate") || action == QLatin1String("session-accept")) {
        const bool offer = action == QLatin1String("session-initiate");
        // An offer for the callee that proceeded, an answer for the caller that sent its offer.
        const bool expected = offer ? !call.outgoing && call.phase == CallPhase::Accepted
                                    : call.outgoing && call.phase == CallPhase::Negotiating;
        if (!expected || !call.remoteContents.isEmpty() || call.waitingOffer) {
            m_client->replyError(iq, QStringLiteral("cancel"), QStringLiteral("unexpected-request"));
            return;
        }
        // Acknowledged first: a description the call cannot use is then ended with its reason.
        m_client->replyResult(iq);
        const std::optional<CallDescription> description = JingleDescription::fromJingle(element, offer);
        if (!description) {
            qCWarning(lcXmpp) << "a call description that does not make a session";
            apply(sessionId, failureEvent(Kind::Failed, CallFailure::PartnerFailed));
            return;
        }
        if (offer && !call.iceServers)
            call.waitingOffer = description;
        else
            applyRemote(call, *description, offer);
        return;
    }
    if (action == QLatin1String("transport-info")) {
        m_client->replyResult(iq);
        if (!call.media)
            return;
        for (const XmppStanza &content : element.childrenNamed(QStringLiteral("content"))) {
            const qsizetype mline = call.remoteContents.indexOf(content.attribute(QStringLiteral("name")));
            const XmppStanza &transport = content.child(QStringLiteral("transport"), XmppNs::JingleIceUdp);
            for (const XmppStanza &element : transport.childrenNamed(QStringLiteral("candidate"))) {
                const std::optional<CallCandidate> candidate = JingleDescription::candidateFromJingle(element);
                if (mline >= 0 && candidate && acceptsCandidate(*candidate))
                    call.media->addRemoteCandidate(int(mline), candidate->toSdp());
            }
        }
        return;
    }
    if (action == QLatin1String("session-info")) {
        m_client->replyResult(iq);
        return;
    }
    m_client->replyError(iq, QStringLiteral("cancel"), QStringLiteral("feature-not-implemented"));
}
