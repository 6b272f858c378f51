#pragma once

#include "platform/call/CallIceServer.h"
#include "platform/messaging/xmpp/XmppContext.h"

#include <QList>

#include <functional>

class QObject;
class XmppStanza;

// External service discovery (XEP-0215): the STUN and TURN servers the member's messaging
// server names for calls.
class XmppExternalServices {
public:
    // Asks the member's server; `done` gets what it names (none when it names none or does not
    // answer within 5 s), unless `context` went first.
    static void fetch(const XmppContext &xmpp, QObject *context, std::function<void(const QList<CallIceServer> &)> done);
    // The services of a reply a call can use: at most eight, each with a plain host and a port,
    // and TURN with credentials.
    static QList<CallIceServer> read(const XmppStanza &reply);
};
