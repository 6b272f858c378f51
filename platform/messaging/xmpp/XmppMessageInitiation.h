#pragma once

#include "platform/messaging/MessagingError.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"

#include <QList>
#include <QString>

#include <optional>

class XmppConnection;
class XmppStanza;

// Jingle Message Initiation (XEP-0353) for one call: the messages that ring the callee's
// devices before a session exists (propose, ringing, proceed, accept, reject, retract). It
// knows the messages it sent, so that one the addressee's server returns is known as the call's.
class XmppMessageInitiation {
public:
    XmppMessageInitiation(XmppConnection *connection, const QString &sessionId, CallType type);

    // `action` to `to` (an account's bare address, or a device's full one), with `reason`; not
    // while the stream is down.
    void send(const QString &to, CallSignal::Action action, const QString &reason = {});

    // A message of this call's that the addressee's account (its server or a device of it)
    // returned: what it said, and the error it came with.
    struct Bounce {
        CallSignal::Action action = CallSignal::Action::Propose;
        MessagingStatus error;
    };
    std::optional<Bounce> bounceOf(const XmppStanza &message) const;

private:
    XmppConnection *m_connection;
    QString m_sessionId;
    CallType m_type;
    // The messages sent, to whom (bare) and what they said, to know them when they bounce.
    struct Sent {
        QString id;
        QString to;
        CallSignal::Action action;
    };
    QList<Sent> m_sent;
};
