#include "platform/messaging/xmpp/XmppCalls.h"

#include "platform/foundation/Localization.h"
#include "platform/messaging/xmpp/XmppClient.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

Q_DECLARE_LOGGING_CATEGORY(lcXmpp)

namespace {
// A callee's device stops ringing by itself when the caller vanished without a word.
constexpr int kRingMs = 70000;
// From a device proceeding to media flowing.
constexpr int kConnectMs = 30000;
constexpr int kServicesTimeoutMs = 5000;
constexpr int kMaxServices = 8;

using Action = CallSignal::Action;

QString stunUri(const QString &host, int port)
{
    return QStringLiteral("stun://%1:%2").arg(host).arg(port);
}

bool isHost(const QString &host)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9.:-]{1,253}$"));
    return name.match(host).hasMatch();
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
    for (Call &call : m_calls)
        delete call.media.data();
}

XmppCalls::Call *XmppCalls::find(const QString &sessionId)
{
    const auto it = m_calls.find(sessionId);
    return it == m_calls.end() ? nullptr : &*it;
}

CallMedia *XmppCalls::media(const QString &sessionId) const
{
    return m_calls.value(sessionId).media;
}

void XmppCalls::sessionEnded()
{
    for (const QString &sessionId : m_calls.keys())
        finish(sessionId, CallReason::Failed);
}

// --- reporting and ending

void XmppCalls::report(const QString &sessionId, CallStatus status, CallReason reason, const MessagingStatus &error)
{
    const Call call = m_calls.value(sessionId);
    CallConnectType connectType = CallConnectType::None;
    if (status == CallStatus::Accepted && call.media)
        connectType = call.media->path() == CallMedia::Path::Relayed ? CallConnectType::Relayed
            : call.media->path() == CallMedia::Path::Direct          ? CallConnectType::Direct
                                                                     : CallConnectType::None;
    const CallSession session{sessionId, call.peer, call.type, status, connectType};
    m_client->later([this, session, reason, error] { Q_EMIT m_client->callStatusChanged(session, reason, error); });
}

void XmppCalls::finish(const QString &sessionId, CallReason reason, const MessagingStatus &error)
{
    if (!m_calls.contains(sessionId))
        return;
    report(sessionId, CallStatus::Disconnected, reason, error);
    const Call call = m_calls.take(sessionId);
    if (call.timer)
        call.timer->deleteLater();
    if (call.media) {
        // It may be reporting right now: it goes once that is done, and reports nothing more.
        call.media->disconnect(this);
        call.media->deleteLater();
    }
}

void XmppCalls::terminate(const QString &sessionId, CallReason reason, const QString &condition,
                          const MessagingStatus &error)
{
    Call *call = find(sessionId);
    if (!call)
        return;
    if (call->stage == Stage::Ringing) {
        if (call->outgoing)
            sendSignal(m_client->jidOf(call->peer), sessionId, int(Action::Retract), condition);
        else
            sendSignal(Jid::bare(call->peerJid), sessionId, int(Action::Reject), condition);
    } else {
        XmppStanza end = jingle(sessionId, QStringLiteral("session-terminate"));
        end.addChild(XmppMessageCodec::jingleReason(condition));
        sendJingle(sessionId, end, false);
    }
    finish(sessionId, reason, error);
}

void XmppCalls::sendSignal(const QString &to, const QString &sessionId, int action, const QString &reason)
{
    if (!m_client->connection()->isOnline())
        return;
    CallSignal signal;
    signal.sessionId = sessionId;
    signal.action = Action(action);
    signal.reason = reason;
    if (const Call *call = find(sessionId))
        signal.type = call->type;
    m_client->connection()->send(XmppMessageCodec::encodeCall(to, signal));
}

void XmppCalls::startTimer(const QString &sessionId, int ms, CallReason reason, const QString &condition)
{
    Call *call = find(sessionId);
    if (!call)
        return;
    if (call->timer)
        call->timer->deleteLater();
    call->timer = new QTimer(this);
    call->timer->setSingleShot(true);
    connect(call->timer, &QTimer::timeout, this, [this, sessionId, reason, condition] {
        const MessagingStatus error = reason == CallReason::Failed ? errorOf(condition) : MessagingStatus();
        terminate(sessionId, reason, condition, error);
    });
    call->timer->start(ms);
}

CallReason XmppCalls::reasonOf(const QString &condition)
{
    if (condition == QLatin1String("busy"))
        return CallReason::Busy;
    if (condition == QLatin1String("decline"))
        return CallReason::Rejected;
    if (condition == QLatin1String("timeout") || condition == QLatin1String("expired"))
        return CallReason::NoAnswer;
    if (errorOf(condition))
        return CallReason::Failed;
    // success, cancel, gone, and a partner that gave no reason: hung up.
    return CallReason::Hangup;
}

MessagingStatus XmppCalls::errorOf(const QString &condition)
{
    static const QStringList media = {QStringLiteral("connectivity-error"), QStringLiteral("failed-transport"),
                                      QStringLiteral("media-error"), QStringLiteral("security-error")};
    static const QStringList partner = {QStringLiteral("failed-application"), QStringLiteral("general-error"),
                                        QStringLiteral("incompatible-parameters"),
                                        QStringLiteral("unsupported-applications"),
                                        QStringLiteral("unsupported-transports")};
    if (media.contains(condition))
        return messagingFailure(MessagingErrorCode::Network, Localization::text("call.mediaFailed"));
    if (partner.contains(condition))
        return messagingFailure(MessagingErrorCode::General, Localization::text("call.partnerFailed"));
    return {};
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
    if (!result.error && !m_calls.isEmpty()) {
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
    m_calls.insert(id, Call{username, {}, type, true});
    QString error;
    if (!makeMedia(id, &error)) {
        // No microphone or no sound output: no call at all, rather than one in silence.
        m_calls.remove(id);
        result.error = messagingFailure(MessagingErrorCode::General, error);
        m_client->complete(context, completion, result);
        return;
    }
    result.value = CallSession{id, username, type, CallStatus::Calling, CallConnectType::None};
    m_client->complete(context, completion, result);
    startTimer(id, qMax(1, timeoutSeconds) * 1000, CallReason::NoAnswer, QStringLiteral("timeout"));
    sendSignal(m_client->jidOf(username), id, int(Action::Propose));
    fetchIceServers(id);
}

void XmppCalls::answerCall(const QString &sessionId)
{
    Call *call = find(sessionId);
    if (m_client->unavailable() || !call || call->outgoing || call->stage != Stage::Ringing)
        return;
    QString error;
    if (!makeMedia(sessionId, &error)) {
        terminate(sessionId, CallReason::Failed, QStringLiteral("failed-application"),
                  messagingFailure(MessagingErrorCode::General, error));
        return;
    }
    call->stage = Stage::Proceeding;
    // The member's other devices stop ringing; the caller starts the session with this one.
    sendSignal(m_client->jidOf(m_client->username()), sessionId, int(Action::Accept));
    sendSignal(Jid::bare(call->peerJid), sessionId, int(Action::Proceed));
    startTimer(sessionId, kConnectMs, CallReason::Failed, QStringLiteral("connectivity-error"));
    useIceServers(sessionId);
}

MessagingStatus XmppCalls::endCall(const QString &sessionId, CallReason reason)
{
    if (MessagingStatus error = m_client->unavailable())
        return error;
    const Call *call = find(sessionId);
    if (sessionId.isEmpty() || !call)
        return messagingFailure(MessagingErrorCode::NotFound, QStringLiteral("no such call"));
    QString condition;
    switch (reason) {
    case CallReason::Rejected:
        condition = QStringLiteral("decline");
        break;
    case CallReason::Busy:
        condition = QStringLiteral("busy");
        break;
    case CallReason::NoAnswer:
    case CallReason::Timeout:
        condition = QStringLiteral("timeout");
        break;
    case CallReason::Failed:
        condition = QStringLiteral("failed-application");
        break;
    case CallReason::Hangup:
        // A callee's device that cannot take the call now is busy to the caller.
        condition = call->stage == Stage::Connected ? QStringLiteral("success")
            : call->outgoing || call->stage != Stage::Ringing ? QStringLiteral("cancel")
                                                              : QStringLiteral("busy");
        break;
    }
    terminate(sessionId, reason, condition);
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

void XmppCalls::pushLocalVideoFrame(const QString &sessionId, const QByteArray &i420, int width, int height)
{
    const Call *call = find(sessionId);
    // The frame is turned a quarter: the picture is `height` wide.
    if (call && call->media && call->stage == Stage::Connected)
        call->media->pushVideoFrame(i420, height, width);
}

CallStats XmppCalls::callStats(const QString &sessionId) const
{
    const CallMedia *media = m_calls.value(sessionId).media;
    if (!media)
        return {};
    const CallMediaStats stats = media->stats();
    return CallStats{stats.videoWidth, stats.videoHeight, stats.roundTripMs, stats.frameRate,
                     stats.lostPackets, stats.localKbps, stats.remoteKbps};
}

// --- media

CallMedia *XmppCalls::makeMedia(const QString &sessionId, QString *error)
{
    Call *call = find(sessionId);
    auto *media = new CallMedia(call->type == CallType::Video, m_client->settings().media, this);
    if (!media->start(error)) {
        delete media;
        return nullptr;
    }
    call->media = media;
    media->setMuted(call->muted);
    media->setRemoteVideoSink(call->sink);
    connect(media, &CallMedia::localDescription, this,
            [this, sessionId](const QString &sdp) { onLocalDescription(sessionId, sdp); });
    connect(media, &CallMedia::localCandidate, this, [this, sessionId](int mline, const QString &candidate) {
        onLocalCandidate(sessionId, mline, candidate);
    });
    connect(media, &CallMedia::connected, this, [this, sessionId] {
        Call *connected = find(sessionId);
        if (!connected || connected->stage != Stage::Proceeding)
            return;
        connected->stage = Stage::Connected;
        if (connected->timer)
            connected->timer->deleteLater();
        report(sessionId, CallStatus::Accepted, CallReason::Failed);
    });
    connect(media, &CallMedia::failed, this, [this, sessionId](const QString &reason) {
        terminate(sessionId, CallReason::Failed, QStringLiteral("connectivity-error"),
                  messagingFailure(MessagingErrorCode::Network, reason));
    });
    return media;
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
            call->iceKnown = true;
            if (error)
                qCDebug(lcXmpp) << "no STUN or TURN services:" << error->description;
            const std::vector<XmppStanza> services =
                reply.child(QStringLiteral("services"), XmppNs::ExternalServices).childrenNamed(QStringLiteral("service"));
            int taken = 0;
            for (const XmppStanza &service : services) {
                if (++taken > kMaxServices)
                    break;
                const QString type = service.attribute(QStringLiteral("type"));
                const QString host = service.attribute(QStringLiteral("host"));
                const QString transport = service.attribute(QStringLiteral("transport"));
                bool ok = false;
                const int port = service.attribute(QStringLiteral("port")).toInt(&ok);
                if (!isHost(host) || !ok || port <= 0 || port > 65535)
                    continue;
                const QString where = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
                if (type == QLatin1String("stun") && transport != QLatin1String("tcp")) {
                    call->stun.append(stunUri(where, port));
                } else if (type == QLatin1String("turn")) {
                    const QString user = service.attribute(QStringLiteral("username"));
                    const QString password = service.attribute(QStringLiteral("password"));
                    if (user.isEmpty() || password.isEmpty() || user.size() > 512 || password.size() > 512)
                        continue;
                    // Joined, not formatted: the escaped credentials hold '%'.
                    QString uri = QStringLiteral("turn://") + QString::fromLatin1(QUrl::toPercentEncoding(user))
                        + QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(password)) + QLatin1Char('@')
                        + where + QLatin1Char(':') + QString::number(port);
                    if (transport == QLatin1String("tcp"))
                        uri += QStringLiteral("?transport=tcp");
                    call->turn.append(uri);
                }
            }
            useIceServers(sessionId);
        },
        kServicesTimeoutMs);
}

// Once both the servers are known and the media exists: the caller makes its offer, the
// callee takes an offer that waited.
void XmppCalls::useIceServers(const QString &sessionId)
{
    Call *call = find(sessionId);
    if (!call || !call->iceKnown || !call->media)
        return;
    call->media->setIceServers(call->stun, call->turn);
    if (call->outgoing) {
        call->media->createOffer();
    } else if (call->waitingOffer) {
        const JingleSdp::Description offer = *std::exchange(call->waitingOffer, std::nullopt);
        applyRemote(sessionId, offer, true);
    }
}

void XmppCalls::onLocalDescription(const QString &sessionId, const QString &sdp)
{
    Call *call = find(sessionId);
    if (!call || !call->localSdp.isEmpty())
        return;
    call->localSdp = sdp;
    // The caller starts the session once a device proceeded; the callee answers at once.
    if (!call->outgoing || call->stage == Stage::Proceeding)
        sendDescription(sessionId);
}

void XmppCalls::onLocalCandidate(const QString &sessionId, int mline, const QString &candidate)
{
    Call *call = find(sessionId);
    if (!call)
        return;
    if (!call->descriptionSent) {
        call->localCandidates.append({mline, candidate});
        return;
    }
    const std::optional<XmppStanza> element = JingleSdp::candidateToJingle(candidate);
    if (!element || mline < 0 || mline >= call->localContents.size())
        return;
    XmppStanza info = jingle(sessionId, QStringLiteral("transport-info"));
    XmppStanza &content = info.addChild(XmppStanza(QStringLiteral("content")));
    content.setAttribute(QStringLiteral("creator"), QStringLiteral("initiator"))
        .setAttribute(QStringLiteral("name"), call->localContents.at(mline));
    XmppStanza &transport = content.addChild(XmppStanza(QStringLiteral("transport"), XmppNs::JingleIceUdp));
    transport.addChild(*element);
    sendJingle(sessionId, info, false);
}

XmppStanza XmppCalls::jingle(const QString &sessionId, const QString &action) const
{
    const Call call = m_calls.value(sessionId);
    const QString own = m_client->connection()->boundJid();
    XmppStanza element(QStringLiteral("jingle"), XmppNs::Jingle);
    element.setAttribute(QStringLiteral("action"), action)
        .setAttribute(QStringLiteral("initiator"), call.outgoing ? own : call.peerJid)
        .setAttribute(QStringLiteral("sid"), sessionId);
    if (action == QLatin1String("session-accept"))
        element.setAttribute(QStringLiteral("responder"), own);
    return element;
}

void XmppCalls::sendJingle(const QString &sessionId, const XmppStanza &jingle, bool failOnError)
{
    const Call *call = find(sessionId);
    if (!call || call->peerJid.isEmpty() || !m_client->connection()->isOnline())
        return;
    XmppStanza iq(QStringLiteral("iq"));
    iq.setAttribute(QStringLiteral("type"), QStringLiteral("set")).setAttribute(QStringLiteral("to"), call->peerJid);
    iq.addChild(jingle);
    m_client->connection()->request(iq, this, [this, sessionId, failOnError](const XmppStanza &, const MessagingStatus &error) {
        // The partner's device is gone or does not know the session: the call cannot go on.
        if (error && failOnError)
            finish(sessionId, CallReason::Failed,
                   messagingFailure(MessagingErrorCode::Network, Localization::text("call.mediaFailed")));
    });
}

void XmppCalls::sendDescription(const QString &sessionId)
{
    Call *call = find(sessionId);
    if (!call || call->descriptionSent || call->localSdp.isEmpty())
        return;
    XmppStanza element =
        jingle(sessionId, call->outgoing ? QStringLiteral("session-initiate") : QStringLiteral("session-accept"));
    // The candidates found so far go with the description; later ones trickle.
    const std::vector<XmppStanza> contents =
        JingleSdp::toJingle(call->localSdp, call->outgoing, std::exchange(call->localCandidates, {}));
    call->localContents.clear();
    for (const XmppStanza &content : contents) {
        if (content.name() == QLatin1String("content"))
            call->localContents.append(content.attribute(QStringLiteral("name")));
    }
    for (const XmppStanza &content : contents)
        element.addChild(content);
    call->descriptionSent = true;
    sendJingle(sessionId, element, true);
}

void XmppCalls::applyRemote(const QString &sessionId, const JingleSdp::Description &description, bool isOffer)
{
    Call *call = find(sessionId);
    if (!call || !call->media)
        return;
    call->remoteContents = description.contents;
    call->media->setRemoteDescription(description.sdp, isOffer);
    for (const auto &[mline, candidate] : description.candidates)
        call->media->addRemoteCandidate(mline, candidate);
}

// --- the partner's side

void XmppCalls::onSignal(const QString &from, const CallSignal &signal, bool delayed)
{
    const QString own = m_client->jidOf(m_client->username());
    Call *call = find(signal.sessionId);
    if (Jid::bare(from) == own) {
        // Another of the member's devices took or refused the call: this one stops ringing.
        if (from != m_client->connection()->boundJid() && call && !call->outgoing && call->stage == Stage::Ringing
            && (signal.action == Action::Accept || signal.action == Action::Proceed
                || signal.action == Action::Reject))
            finish(signal.sessionId, CallReason::Hangup);
        return;
    }
    const QString sender = m_client->usernameOf(from);
    if (sender.isEmpty() || Jid::resource(from).isEmpty() || delayed)
        return;
    switch (signal.action) {
    case Action::Propose:
        if (call)
            return;
        if (!m_calls.isEmpty()) {
            // In another call: the caller hears busy.
            sendSignal(Jid::bare(from), signal.sessionId, int(Action::Reject), QStringLiteral("busy"));
            return;
        }
        m_calls.insert(signal.sessionId, Call{sender, from, signal.type, false});
        report(signal.sessionId, CallStatus::Incoming, CallReason::Failed);
        startTimer(signal.sessionId, kRingMs, CallReason::NoAnswer, QStringLiteral("timeout"));
        fetchIceServers(signal.sessionId);
        return;
    case Action::Proceed:
        if (!call || !call->outgoing || call->stage != Stage::Ringing || Jid::bare(from) != m_client->jidOf(call->peer))
            return;
        call->peerJid = from;
        call->stage = Stage::Proceeding;
        startTimer(signal.sessionId, kConnectMs, CallReason::Failed, QStringLiteral("connectivity-error"));
        sendDescription(signal.sessionId);
        return;
    case Action::Reject:
        // Any of the callee's devices may refuse while it rings.
        if (call && call->outgoing && call->stage == Stage::Ringing && Jid::bare(from) == m_client->jidOf(call->peer))
            finish(signal.sessionId, reasonOf(signal.reason), errorOf(signal.reason));
        return;
    case Action::Retract:
    case Action::Finish:
        if (call && from == call->peerJid)
            finish(signal.sessionId, reasonOf(signal.reason), errorOf(signal.reason));
        return;
    case Action::Ringing:
    case Action::Accept:
        return;
    }
}

bool XmppCalls::onIq(const XmppStanza &iq)
{
    const XmppStanza &element = iq.child(QStringLiteral("jingle"), XmppNs::Jingle);
    if (element.isNull())
        return false;
    const QString sessionId = element.attribute(QStringLiteral("sid"));
    const Call *call = find(sessionId);
    if (iq.type() != QLatin1String("set") || !call || call->peerJid.isEmpty() || iq.from() != call->peerJid) {
        // Not a session of the member's with whoever sent it.
        m_client->replyError(iq, QStringLiteral("cancel"), QStringLiteral("item-not-found"));
        return true;
    }
    onJingle(sessionId, iq, element);
    return true;
}

void XmppCalls::onJingle(const QString &sessionId, const XmppStanza &iq, const XmppStanza &element)
{
    Call *call = find(sessionId);
    const QString action = element.attribute(QStringLiteral("action"));
    if (action == QLatin1String("session-initiate") || action == QLatin1String("session-accept")) {
        const bool offer = action == QLatin1String("session-initiate");
        // An offer for the callee that proceeded, an answer for the caller that sent its offer.
        if (offer == call->outgoing || call->stage != Stage::Proceeding || !call->remoteContents.isEmpty()
            || call->waitingOffer || (!offer && !call->descriptionSent)) {
            m_client->replyError(iq, QStringLiteral("cancel"), QStringLiteral("unexpected-request"));
            return;
        }
        const std::optional<JingleSdp::Description> description = JingleSdp::fromJingle(element, offer);
        if (!description) {
            qCWarning(lcXmpp) << "dropped a call description that does not make a session";
            m_client->replyError(iq, QStringLiteral("modify"), QStringLiteral("bad-request"));
            terminate(sessionId, CallReason::Failed, QStringLiteral("incompatible-parameters"),
                      errorOf(QStringLiteral("incompatible-parameters")));
            return;
        }
        m_client->replyResult(iq);
        if (offer && !call->iceKnown)
            call->waitingOffer = description;
        else
            applyRemote(sessionId, *description, offer);
        return;
    }
    if (action == QLatin1String("transport-info")) {
        m_client->replyResult(iq);
        if (!call->media)
            return;
        for (const XmppStanza &content : element.childrenNamed(QStringLiteral("content"))) {
            const qsizetype mline = call->remoteContents.indexOf(content.attribute(QStringLiteral("name")));
            const XmppStanza &transport = content.child(QStringLiteral("transport"), XmppNs::JingleIceUdp);
            for (const XmppStanza &candidate : transport.childrenNamed(QStringLiteral("candidate"))) {
                const QString line = JingleSdp::candidateFromJingle(candidate);
                if (mline >= 0 && !line.isEmpty())
                    call->media->addRemoteCandidate(int(mline), line);
            }
        }
        return;
    }
    if (action == QLatin1String("session-terminate")) {
        m_client->replyResult(iq);
        const QString condition = XmppMessageCodec::jingleReasonOf(element);
        finish(sessionId, reasonOf(condition), errorOf(condition));
        return;
    }
    if (action == QLatin1String("session-info")) {
        m_client->replyResult(iq);
        return;
    }
    m_client->replyError(iq, QStringLiteral("cancel"), QStringLiteral("feature-not-implemented"));
}
