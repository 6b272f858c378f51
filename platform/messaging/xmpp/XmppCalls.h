#pragma once

#include "platform/messaging/MessagingClient.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

class XmppClient;
struct CallSignal;

// Call signalling for XmppClient, as messages of our own between the two members' devices
// (offer, accept, end): no media travels. Signals count only from the call's partner, and an
// offer that waited somewhere (delayed, or older than a minute) is stale.
class XmppCalls : public QObject {
    Q_OBJECT
public:
    explicit XmppCalls(XmppClient *client);

    // Every call ends with the stream.
    void sessionEnded();
    // `delayed` when the server kept it for a while.
    void onSignal(const QString &sender, const CallSignal &signal, bool delayed);

    void startCall(const QString &username, CallType type, int timeoutSeconds, QObject *context,
                   MessagingClient::Then<CallSession> completion);
    void answerCall(const QString &sessionId);
    MessagingStatus endCall(const QString &sessionId, CallReason reason);

private:
    struct Call {
        QString peer;
        CallType type = CallType::Voice;
        CallStatus status = CallStatus::Calling;
        bool outgoing = false;
        QPointer<QTimer> timeout;
    };

    void report(const QString &sessionId, CallStatus status, CallReason reason, const MessagingStatus &error = {});
    void sendSignal(const QString &sessionId, int action, CallReason reason);
    void finish(const QString &sessionId, CallReason reason, bool tellPeer);

    XmppClient *m_client;
    QHash<QString, Call> m_calls;
};
