#pragma once

#include "platform/messaging/CallSession.h"
#include "platform/messaging/Message.h"
#include "platform/messaging/xmpp/XmppStanza.h"

#include <QString>

#include <optional>

// Namespaces the XMPP back end speaks.
namespace XmppNs {
inline const QString Message = QStringLiteral("urn:velmora:message:0"); // our message content
inline const QString Call = QStringLiteral("urn:velmora:call:0"); // call signalling
inline const QString Group = QStringLiteral("urn:velmora:group:0"); // applications to groups
inline const QString Receipts = QStringLiteral("urn:xmpp:receipts");
inline const QString Markers = QStringLiteral("urn:xmpp:chat-markers:0");
inline const QString Hints = QStringLiteral("urn:xmpp:hints");
inline const QString StanzaId = QStringLiteral("urn:xmpp:sid:0");
inline const QString Delay = QStringLiteral("urn:xmpp:delay");
inline const QString Oob = QStringLiteral("jabber:x:oob");
inline const QString Mam = QStringLiteral("urn:xmpp:mam:2");
inline const QString Forward = QStringLiteral("urn:xmpp:forward:0");
inline const QString Rsm = QStringLiteral("http://jabber.org/protocol/rsm");
inline const QString DataForm = QStringLiteral("jabber:x:data");
inline const QString Roster = QStringLiteral("jabber:iq:roster");
inline const QString Blocking = QStringLiteral("urn:xmpp:blocking");
inline const QString Ping = QStringLiteral("urn:xmpp:ping");
inline const QString DiscoInfo = QStringLiteral("http://jabber.org/protocol/disco#info");
inline const QString DiscoItems = QStringLiteral("http://jabber.org/protocol/disco#items");
inline const QString Upload = QStringLiteral("urn:xmpp:http:upload:0");
inline const QString Private = QStringLiteral("jabber:iq:private");
inline const QString Bookmarks = QStringLiteral("storage:bookmarks");
inline const QString Muc = QStringLiteral("http://jabber.org/protocol/muc");
inline const QString MucUser = QStringLiteral("http://jabber.org/protocol/muc#user");
inline const QString MucAdmin = QStringLiteral("http://jabber.org/protocol/muc#admin");
inline const QString MucOwner = QStringLiteral("http://jabber.org/protocol/muc#owner");
inline const QString Register = QStringLiteral("jabber:iq:register");
} // namespace XmppNs

// A call signal: one step of a call between two members.
struct CallSignal {
    enum class Action { Offer, Accept, End };
    QString sessionId;
    Action action = Action::Offer;
    CallType type = CallType::Voice;
    CallReason reason = CallReason::Hangup;
    qint64 sentAt = 0; // ms since 1970, as the caller's clock says
};

// Messages of the service as XMPP message stanzas and back. Our content travels in an element
// of our own next to a plain <body> (and an out-of-band link for attachments), so other XMPP
// clients show something readable. Reading trusts nothing: unknown kinds, bad numbers, links
// that are not http(s), oversized texts and an ext that is not a JSON object are dropped.
class XmppMessageCodec {
public:
    // Message ids and other peer-chosen ids: printable ASCII without spaces, at most 128.
    static bool isSafeId(const QString &id);

    // The stanza that carries `message` to `to` as `type` ("chat" or "groupchat"). Only what
    // the receiver needs leaves: no local paths, states or flags.
    static XmppStanza encode(const Message &message, const QString &to, const QString &type);
    // The content of a message stanza: id, bodies, ext and the sender's time. Addresses, chat
    // type and states are the caller's to fill. Nothing when the stanza carries no content we
    // read or is malformed.
    static std::optional<Message> decode(const XmppStanza &stanza);

    static XmppStanza receipt(const QString &to, const QString &messageId);
    static XmppStanza displayedMarker(const QString &to, const QString &messageId);

    static XmppStanza encodeCall(const QString &to, const CallSignal &signal);
    static std::optional<CallSignal> decodeCall(const XmppStanza &stanza);

    // The value of field `var` in the data form of type `formType` among `parent`'s children
    // (service discovery extensions, room information); empty when there is none.
    static QString formValue(const XmppStanza &parent, const QString &formType, const QString &var);
    // Server time of a stanza (<delay stamp>), 0 when absent or unreadable.
    static qint64 delayStamp(const XmppStanza &stanza);
    static QString isoTime(qint64 msSinceEpoch);
};
