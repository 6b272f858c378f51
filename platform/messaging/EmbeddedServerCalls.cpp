// The embedded server's call signalling: ringing, answering, ending and time-outs.

#include "platform/messaging/EmbeddedServer.h"

#include "platform/foundation/Timer.h"
#include "platform/messaging/EmbeddedServerParts.h"

#include <QUuid>

#include <algorithm>

// --- calls

MessagingResult<CallSession> EmbeddedServer::startCall(const QString &actor, const QString &username, CallType type,
                                                       int timeoutSeconds)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("startCall")))
        return failed<CallSession>(failure);
    if (username.isEmpty() || username == actor || !hasAccount(username))
        return failed<CallSession>(MessagingErrorCode::NotFound, "user not found");
    // A member who answers by himself (answerCallsAfter) takes calls signed in nowhere.
    if (!isOnline(username) && !m_answerDelays.contains(username))
        return failed<CallSession>(MessagingErrorCode::Network, "the user is not online");
    // The id is a fresh 128-bit UUID in hex, so it does not collide with ids from nextId().
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    CallSession session{id, username, type, CallStatus::Calling, CallConnectType::None};
    // A call counts as busy if either side already takes part in any stored call, whether still
    // ringing or accepted.
    const auto busy = std::any_of(m_calls.cbegin(), m_calls.cend(), [&](const Call &call) {
        return call.caller == username || call.callee == username || call.caller == actor || call.callee == actor;
    });
    // A busy caller hears at once that the call is Disconnected with reason Busy. It still gets a
    // successful result, but nothing is stored under the id, so answering or ending that id later
    // gives NotFound.
    if (busy) {
        post(actor,
             envelope("call",
                      {{QStringLiteral("session"), CallSession{id, username, type, CallStatus::Disconnected}.toJson()},
                       {QStringLiteral("reason"), int(CallReason::Busy)}}),
             true);
        return MessagingResult<CallSession>{session, {}};
    }
    // The timer is parented to the server. QPointer becomes null once the timer is deleted, which
    // answerCall and finishCall rely on.
    Call call{actor, username, type, CallStatus::Calling, new Timer(this)};
    call.timeout->setSingleShot(true);
    connect(call.timeout, &Timer::timeout, this, [this, id] { finishCall(id, CallReason::NoAnswer); });
    // Time-outs below one second are raised to one, so 0 or -5 ring for 1000 ms and 30 rings for
    // 30000 ms.
    call.timeout->start(qMax(1, timeoutSeconds) * 1000);
    m_calls.insert(id, call);
    postCall(username, id, CallStatus::Incoming, CallReason::Failed);
    // Without answerCallsAfter the default of -1 means nobody answers automatically.
    if (const int delay = m_answerDelays.value(username, -1); delay >= 0) {
        Timer::singleShot(delay, this, [this, username, id] {
            // The call may have been ended or timed out while waiting, and answerCall refuses
            // anything no longer ringing.
            if (m_calls.contains(id))
                answerCall(username, id);
        });
    }
    return MessagingResult<CallSession>{session, {}};
}

void EmbeddedServer::answerCallsAfter(const QString &username, int delayMs)
{
    if (delayMs < 0)
        m_answerDelays.remove(username);
    else
        m_answerDelays.insert(username, delayMs);
}

void EmbeddedServer::postCall(const QString &username, const QString &sessionId, CallStatus status, CallReason reason)
{
    // The call must still be in m_calls, or the default Call makes the other party empty;
    // finishCall therefore posts before removing.
    const Call call = m_calls.value(sessionId);
    // Each side's session names the opposite party: for caller alice and callee bob, alice sees
    // bob and bob sees alice.
    const QString other = username == call.caller ? call.callee : call.caller;
    const CallConnectType connectType =
        status == CallStatus::Accepted ? CallConnectType::Direct : CallConnectType::None;
    // Call envelopes are transient, so a member who is away never hears them later.
    post(username,
         envelope("call",
                  {{QStringLiteral("session"), CallSession{sessionId, other, call.type, status, connectType}.toJson()},
                   {QStringLiteral("reason"), int(reason)}}),
         true);
}

MessagingStatus EmbeddedServer::answerCall(const QString &actor, const QString &sessionId)
{
    auto it = m_calls.find(sessionId);
    // Only the callee may answer, and only once, while the call is still ringing.
    if (it == m_calls.end() || it->callee != actor || it->status != CallStatus::Calling)
        return fail(MessagingErrorCode::NotFound, "no such call");
    it->status = CallStatus::Accepted;
    // Deleting the timer cancels the NoAnswer time-out and nulls the QPointer.
    delete it->timeout.data();
    postCall(it->caller, sessionId, CallStatus::Accepted, CallReason::Failed);
    postCall(it->callee, sessionId, CallStatus::Accepted, CallReason::Failed);
    return {};
}

MessagingStatus EmbeddedServer::endCall(const QString &actor, const QString &sessionId, CallReason reason)
{
    const auto it = m_calls.constFind(sessionId);
    // Either party may end the call, whether it is ringing or accepted.
    if (sessionId.isEmpty() || it == m_calls.cend() || (it->caller != actor && it->callee != actor))
        return fail(MessagingErrorCode::NotFound, "no such call");
    finishCall(sessionId, reason);
    return {};
}

void EmbeddedServer::finishCall(const QString &sessionId, CallReason reason)
{
    if (!m_calls.contains(sessionId))
        return;
    // A copy is taken because the entry is removed below.
    const Call call = m_calls.value(sessionId);
    // Both sides hear the end, the one that ended it too: its screen closes on that report.
    for (const QString &party : {call.caller, call.callee})
        postCall(party, sessionId, CallStatus::Disconnected, reason);
    m_calls.remove(sessionId);
    // deleteLater is used because finishCall can run inside this very timer's timeout signal.
    if (call.timeout)
        call.timeout->deleteLater();
}

void EmbeddedServer::endCallsOf(const QString &username)
{
    // Keys are copied first because finishCall removes entries while the loop runs.
    const QStringList ids = m_calls.keys();
    for (const QString &id : ids) {
        const Call call = m_calls.value(id);
        if (call.caller == username || call.callee == username)
            finishCall(id, CallReason::Failed);
    }
}
