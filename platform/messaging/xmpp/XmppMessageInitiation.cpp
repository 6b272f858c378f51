/*
 * Sends one call's initiation messages over the connection and remembers each one's stanza id,
 * bare addressee and action. bounceOf matches a returned message against that record: its id and
 * bare sender must both equal a remembered entry, so only messages already passed to send can be
 * recognised.
 */
#include "platform/messaging/xmpp/XmppMessageInitiation.h"

#include "platform/messaging/xmpp/XmppConnection.h"

#include <algorithm>

XmppMessageInitiation::XmppMessageInitiation(XmppConnection *connection, const QString &sessionId, CallType type)
    : m_connection(connection)
    , m_sessionId(sessionId)
    , m_type(type)
{
}

void XmppMessageInitiation::send(const QString &to, CallSignal::Action action, const QString &reason)
{
    // Offline or without an addressee, nothing is sent and nothing is remembered, so no later
    // bounce can match it.
    if (!m_connection->isOnline() || to.isEmpty())
        return;
    CallSignal signal;
    signal.sessionId = m_sessionId;
    signal.action = action;
    signal.reason = reason;
    signal.type = m_type;
    const XmppStanza stanza = XmppMessageCodec::encodeCall(to, signal);
    // The addressee is kept bare so that a return from the account's server or from any of its
    // devices matches.
    m_sent.append({stanza.id(), Jid::bare(to), action});
    m_connection->send(stanza);
}

std::optional<XmppMessageInitiation::Bounce> XmppMessageInitiation::bounceOf(const XmppStanza &message) const
{
    if (message.id().isEmpty())
        return std::nullopt;
    const QString from = Jid::bare(message.from());
    const auto sent = std::find_if(m_sent.cbegin(), m_sent.cend(),
                                   [&](const Sent &s) { return s.id == message.id() && s.to == from; });
    if (sent == m_sent.cend())
        return std::nullopt;
    return Bounce{sent->action, XmppConnection::stanzaError(message)};
}
