#include "platform/messaging/xmpp/XmppCalls.h"

#include "platform/foundation/Scheduler.h"
#include "platform/messaging/xmpp/XmppClient.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"

#include <QUuid>

namespace {
constexpr qint64 kStaleMs = 60000;
} // namespace

XmppCalls::XmppCalls(XmppClient *client)
    : QObject(client)
    , m_client(client)
{
}

void XmppCalls::sessionEnded()
{
    for (const QString &sessionId : m_calls.keys())
        finish(sessionId, CallReason::Failed, false);
}

void XmppCalls::startCall(const QString &username, CallType type, int timeoutSeconds, QObject *context,
                          MessagingClient::Then<CallSession> completion)
{
    MessagingResult<CallSession> result{{}, m_client->unavailable()};
    if (!result.error && (!Jid::isPlainNode(username) || username == m_client->username()))
        result.error = messagingFailure(MessagingErrorCode::NotFound, QStringLiteral("user not found"));
    if (!result.error && !m_client->isAvailable(username))
        result.error = messagingFailure(MessagingErrorCode::Network, QStringLiteral("the user is not online"));
    if (result.error) {
        m_client->complete(context, completion, result);
        return;
    }
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    result.value = CallSession{id, username, type, CallStatus::Calling, CallConnectType::None};
    m_client->complete(context, completion, result);
    if (!m_calls.isEmpty()) {
        m_client->later([this, session = CallSession{id, username, type, CallStatus::Disconnected}] {
            Q_EMIT m_client->callStatusChanged(session, CallReason::Busy, {});
        });
        return;
    }
    Call call{username, type, CallStatus::Calling, true, new QTimer(this)};
    call.timeout->setSingleShot(true);
    connect(call.timeout, &QTimer::timeout, this, [this, id] { finish(id, CallReason::NoAnswer, true); });
    call.timeout->start(qMax(1, timeoutSeconds) * 1000);
    m_calls.insert(id, call);
    sendSignal(id, int(CallSignal::Action::Offer), CallReason::Failed);
}

void XmppCalls::sendSignal(const QString &sessionId, int action, CallReason reason)
{
    const Call call = m_calls.value(sessionId);
    CallSignal signal;
    signal.sessionId = sessionId;
    signal.action = CallSignal::Action(action);
    signal.type = call.type;
    signal.reason = reason;
    signal.sentAt = Scheduler::current()->now();
    if (m_client->connection()->isOnline())
        m_client->connection()->send(XmppMessageCodec::encodeCall(m_client->jidOf(call.peer), signal));
}

void XmppCalls::report(const QString &sessionId, CallStatus status, CallReason reason, const MessagingStatus &error)
{
    const Call call = m_calls.value(sessionId);
    const CallConnectType connectType = status == CallStatus::Accepted ? CallConnectType::Direct
                                                                       : CallConnectType::None;
    const CallSession session{sessionId, call.peer, call.type, status, connectType};
    m_client->later([this, session, reason, error] { Q_EMIT m_client->callStatusChanged(session, reason, error); });
}

void XmppCalls::finish(const QString &sessionId, CallReason reason, bool tellPeer)
{
    if (!m_calls.contains(sessionId))
        return;
    if (tellPeer)
        sendSignal(sessionId, int(CallSignal::Action::End), reason);
    report(sessionId, CallStatus::Disconnected, reason);
    const Call call = m_calls.take(sessionId);
    if (call.timeout)
        call.timeout->deleteLater();
}

void XmppCalls::onSignal(const QString &sender, const CallSignal &signal, bool delayed)
{
    // A signal that waited somewhere is stale.
    if (delayed || (signal.sentAt > 0 && Scheduler::current()->now() - signal.sentAt >= kStaleMs))
        return;
    const auto it = m_calls.find(signal.sessionId);
    switch (signal.action) {
    case CallSignal::Action::Offer: {
        if (it != m_calls.end())
            return;
        if (!m_calls.isEmpty()) {
            // In another call: the caller hears busy.
            CallSignal busy = signal;
            busy.action = CallSignal::Action::End;
            busy.reason = CallReason::Busy;
            busy.sentAt = Scheduler::current()->now();
            m_client->connection()->send(XmppMessageCodec::encodeCall(m_client->jidOf(sender), busy));
            return;
        }
        m_calls.insert(signal.sessionId, Call{sender, signal.type, CallStatus::Calling, false, {}});
        report(signal.sessionId, CallStatus::Incoming, CallReason::Failed);
        return;
    }
    case CallSignal::Action::Accept:
        // Only the callee of the member's own call accepts it.
        if (it == m_calls.end() || it->peer != sender || !it->outgoing || it->status != CallStatus::Calling)
            return;
        it->status = CallStatus::Accepted;
        if (it->timeout)
            it->timeout->deleteLater();
        report(signal.sessionId, CallStatus::Accepted, CallReason::Failed);
        return;
    case CallSignal::Action::End:
        if (it == m_calls.end() || it->peer != sender)
            return;
        finish(signal.sessionId, signal.reason, false);
        return;
    }
}

void XmppCalls::answerCall(const QString &sessionId)
{
    const auto it = m_calls.find(sessionId);
    if (m_client->unavailable() || it == m_calls.end() || it->outgoing || it->status != CallStatus::Calling)
        return;
    it->status = CallStatus::Accepted;
    sendSignal(sessionId, int(CallSignal::Action::Accept), CallReason::Failed);
    report(sessionId, CallStatus::Accepted, CallReason::Failed);
}

MessagingStatus XmppCalls::endCall(const QString &sessionId, CallReason reason)
{
    if (MessagingStatus error = m_client->unavailable())
        return error;
    if (sessionId.isEmpty() || !m_calls.contains(sessionId))
        return messagingFailure(MessagingErrorCode::NotFound, QStringLiteral("no such call"));
    finish(sessionId, reason, true);
    return {};
}
