#pragma once

#include "platform/messaging/CallSession.h"
#include "platform/messaging/Message.h"
#include "platform/messaging/xmpp/XmppStanza.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Namespaces the XMPP back end speaks.
namespace XmppNs {
inline const QString Message = QStringLiteral("urn:velmora:message:0"); // our message content
inline const QString CallInvite = QStringLiteral("urn:xmpp:jingle-message:0"); // ringing (XEP-0353)
// Call sessions: Jingle (XEP-0166) with RTP (XEP-0167), ICE-UDP (XEP-0176), DTLS-SRTP
// (XEP-0320), RTCP feedback (XEP-0293), sources (XEP-0339), grouping (XEP-0338).
inline const QString Jingle = QStringLiteral("urn:xmpp:jingle:1");
inline const QString JingleErrors = QStringLiteral("urn:xmpp:jingle:errors:1");
inline const QString JingleRtp = QStringLiteral("urn:xmpp:jingle:apps:rtp:1");
inline const QString JingleRtcpFb = QStringLiteral("urn:xmpp:jingle:apps:rtp:rtcp-fb:0");
inline const QString JingleSources = QStringLiteral("urn:xmpp:jingle:apps:rtp:ssma:0");
inline const QString JingleGrouping = QStringLiteral("urn:xmpp:jingle:apps:grouping:0");
inline const QString JingleIceUdp = QStringLiteral("urn:xmpp:jingle:transports:ice-udp:1");
inline const QString JingleDtls = QStringLiteral("urn:xmpp:jingle:apps:dtls:0");
inline const QString ExternalServices = QStringLiteral("urn:xmpp:extdisco:2"); // STUN and TURN (XEP-0215)
inline const QString Group = QStringLiteral("urn:velmora:group:0"); // applications to groups
inline const QString Buddy = QStringLiteral("urn:velmora:buddy:0"); // the note that goes with a friend request
inline const QString Receipts = QStringLiteral("urn:xmpp:receipts");
inline const QString Markers = QStringLiteral("urn:xmpp:chat-markers:0");
inline const QString Hints = QStringLiteral("urn:xmpp:hints");
inline const QString Carbons = QStringLiteral("urn:xmpp:carbons:2");
inline const QString StanzaId = QStringLiteral("urn:xmpp:sid:0");
inline const QString Delay = QStringLiteral("urn:xmpp:delay");
inline const QString Oob = QStringLiteral("jabber:x:oob");
inline const QString QuickResponse = QStringLiteral("urn:xmpp:tmp:quick-response"); // a bot's menu (XEP-0439)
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
inline const QString PubSub = QStringLiteral("http://jabber.org/protocol/pubsub");
inline const QString OwnedGroups = QStringLiteral("urn:velmora:groups:0"); // the groups a member owns (PEP)
} // namespace XmppNs

// One step of ringing a member (Jingle Message Initiation): the caller proposes a call to all
// of the callee's devices, one device proceeds (and tells the callee's others it accepted) or
// rejects, or the caller retracts; the session itself then runs over Jingle.
struct CallSignal {
    enum class Action { Propose, Ringing, Proceed, Accept, Reject, Retract, Finish };
    QString sessionId; // the proposal's id, later the Jingle session's
    Action action = Action::Propose;
    CallType type = CallType::Voice; // what a proposal offers
    QString reason; // a Jingle reason's condition ("busy", "decline", "cancel" ...); may be empty
};

// What the reader of a message stanza knows beside it: the address whose archive ids it takes
// (see trustedArchive; empty for none), the sender and when the message came (for a message
// whose sender gave it no id), and which links lead to files the client may fetch (a file
// shared by another client).
struct MessageOrigin {
    QString archive;
    QString sender;
    qint64 time = 0;
    std::function<bool(const QUrl &)> isFetchable;
};

// Messages of the service as XMPP message stanzas and back. Our content travels in an element
// of our own next to a plain <body> (faces as Unicode, and an out-of-band link for
// attachments), so other XMPP clients show something readable. Reading trusts nothing: unknown
// kinds, bad numbers, links that are not http(s), oversized texts and an ext that is not a JSON
// object are dropped. Another client's message is its text, or the picture, voice note or file
// it shared as an out-of-band link (or as a body that is only the link); a text with quick
// responses (XEP-0439, a bot's) is a robot menu: the body its title, each response a line
// showing its label (else its value), the values kept beside the lines.
class XmppMessageCodec {
public:
    // Message ids and other peer-chosen ids: printable ASCII without spaces, at most 128.
    static bool isSafeId(const QString &id);

    // The stanza that carries `message` to `to` as `type` ("chat" or "groupchat"). Only what
    // the receiver needs leaves: no local paths, states or flags. `plainBody`, when given, is
    // what other clients read in place of the message's own text (a chosen quick response's
    // value, for a bot).
    static XmppStanza encode(const Message &message, const QString &to, const QString &type,
                             const QString &plainBody = {});
    // A one-to-one message sent again to `device`, one device of its receiver: for that device
    // alone (no carbon copies to anyone's other clients, neither archived nor kept should the
    // device be gone) and stamped with the time it first went.
    static XmppStanza encodeResend(const Message &message, const QString &device);
    // The content of a message stanza: id, bodies, ext and the sender's time. Addresses, chat
    // type and states are the caller's to fill. Nothing when the stanza carries no content we
    // read or is malformed (an id that cannot be stored safely included). A message without an
    // id of its own is known by the id `origin`'s archive gave it (XEP-0359), else by a digest
    // of sender, time and body.
    static std::optional<Message> decode(const XmppStanza &stanza, const MessageOrigin &origin = {});
    // Whether the sender named the message with an id it can be answered by (receipts, markers).
    static bool hasOwnId(const XmppStanza &stanza) { return isSafeId(stanza.id()); }
    // The value to send for the line `line` of a menu read from quick responses; nothing when
    // `menu` is no such menu or offers no such line.
    static std::optional<QString> quickResponseValue(const Message &menu, const QString &line);
    // The id the archive of `archive` (a bare address, one trustedArchive names) gave the
    // message as it kept it (XEP-0359): its live copy and the archive's copy carry the same one.
    // Empty when there is none.
    static QString archiveId(const XmppStanza &stanza, const QString &archive);
    // The archive whose ids a live message's reader trusts: a room's own message (groupchat) the
    // room's; any other the member's account `account`, where his server stamps messages
    // (`accountStamps`: it announces urn:xmpp:sid:0, and so drops an id by the account that a
    // sender put in); else none, an id by the account then being anyone's word.
    static QString trustedArchive(const XmppStanza &stanza, const QString &account, bool accountStamps);
    // The archive's copy of a message, read from its result: known by the archive's own id (the
    // result's), before any <stanza-id> copied inside by whoever sent or passed it on.
    static void keepArchiveId(XmppStanza &message, const QString &archive, const QString &resultId);

    static XmppStanza receipt(const QString &to, const QString &messageId);
    static XmppStanza displayedMarker(const QString &to, const QString &messageId);

    static XmppStanza encodeCall(const QString &to, const CallSignal &signal);
    // Nothing for a message without a known step, or with an unsafe id, or a proposal without
    // a voice.
    static std::optional<CallSignal> decodeCall(const XmppStanza &stanza);
    // <reason/> of Jingle with `condition` (one of Jingle's; "general-error" for any other),
    // and the condition of `parent`'s <reason/> (empty when there is no known one).
    static XmppStanza jingleReason(const QString &condition);
    static QString jingleReasonOf(const XmppStanza &parent);

    // The value of field `var` in the data form of type `formType` among `parent`'s children
    // (service discovery extensions, room information); empty when there is none.
    static QString formValue(const XmppStanza &parent, const QString &formType, const QString &var);
    // Whether a service discovery answer `query` announces `feature`.
    static bool hasFeature(const XmppStanza &query, const QString &feature);
    // Server time of a stanza (<delay stamp>), 0 when absent or unreadable.
    static qint64 delayStamp(const XmppStanza &stanza);
    static QString isoTime(qint64 msSinceEpoch);
};
