#pragma once

#include "platform/call/CallDescription.h"
#include "platform/messaging/xmpp/XmppStanza.h"

#include <optional>
#include <vector>

// A call's session description as Jingle carries it: RTP sessions (XEP-0167) with their
// payload types, RTCP feedback (XEP-0293) and sources (XEP-0339), ICE-UDP transports
// (XEP-0176) with DTLS-SRTP fingerprints (XEP-0320), and the BUNDLE group (XEP-0338).
// Reading trusts nothing of the peer: every value is checked against what its field may hold
// before it can reach an SDP line, so no peer can add lines of its own; a content that does not
// pass is refused whole.
class JingleDescription {
public:
    // The <content/> elements (with the candidates each content holds) and the <group/> for a
    // <jingle/> element. `ofInitiator` when the description is the session initiator's (the
    // contents' senders are told from its side).
    static std::vector<XmppStanza> toJingle(const CallDescription &description, bool ofInitiator);
    // The description of a <jingle/> element's contents; nothing when they do not make a usable
    // one.
    static std::optional<CallDescription> fromJingle(const XmppStanza &jingle, bool ofInitiator);

    static XmppStanza candidateToJingle(const CallCandidate &candidate);
    // Nothing for another transport (TCP) or a malformed candidate.
    static std::optional<CallCandidate> candidateFromJingle(const XmppStanza &candidate);
};
