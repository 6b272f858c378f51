#pragma once

#include "platform/messaging/xmpp/XmppMessageCodec.h"
#include "platform/messaging/xmpp/XmppStanza.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// A call's session description as Jingle carries it (RTP sessions, ICE-UDP transports with
// DTLS-SRTP fingerprints, the BUNDLE group, the streams' sources) and as webrtcbin reads and
// writes it (SDP). Reading trusts nothing of the peer: every value that goes into the SDP is
// checked against what its field may hold, so no peer can add lines of its own; a content
// that does not pass is refused whole.
class JingleSdp {
public:
    // The <content/> elements and the <group/> of `sdp` for a <jingle/> element, with the
    // `candidates` ("candidate:..." by media line) found so far. `ofInitiator` when the SDP is
    // the session initiator's (the contents' senders are told from its side).
    static std::vector<XmppStanza> toJingle(const QString &sdp, bool ofInitiator,
                                            const QList<std::pair<int, QString>> &candidates = {});

    struct Description {
        QString sdp;
        QStringList contents; // the content names, in media-line order
        QList<std::pair<int, QString>> candidates; // media line, "candidate:..."
    };
    // The SDP of a <jingle/> element's contents; nothing when they do not make a usable one.
    static std::optional<Description> fromJingle(const XmppStanza &jingle, bool ofInitiator);

    // One ICE-UDP candidate as SDP's "candidate:..." and as <candidate/>; nothing for another
    // transport (TCP) or a malformed one.
    static std::optional<XmppStanza> candidateToJingle(const QString &candidate);
    static QString candidateFromJingle(const XmppStanza &candidate);
};
