#pragma once

#include "platform/call/CallCandidate.h"
#include "platform/call/CallDescription.h"
#include "platform/messaging/MessagingError.h"
#include "platform/messaging/xmpp/XmppContext.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class XmppStanza;

// One Jingle RTP session (XEP-0166, XEP-0167) of the member's device with the partner's: the
// own description (session-initiate from the initiator, session-accept from the responder) with
// the candidates found until it goes, candidates trickled afterwards (transport-info, ICE-UDP),
// the partner's description and candidates read back by its contents' names, and the end
// (session-terminate). Requests go to the partner's device only, once it is known; their
// answers are heard while the session lives.
class XmppJingleSession : public QObject {
    Q_OBJECT
public:
    // What a Jingle request of the partner's asks.
    enum class Action { Initiate, Accept, TransportInfo, Info, Terminate, Other };

    XmppJingleSession(XmppContext context, const QString &sessionId, bool initiator, QObject *parent = nullptr);

    // The partner's device (full address); empty until known.
    QString partner() const { return m_partner; }
    void setPartner(const QString &fullJid) { m_partner = fullJid; }
    static Action actionOf(const XmppStanza &jingle);

    // The own description, with the candidates kept so far and the codecs as the partner spells
    // them: an offer names them as registered, an answer as the partner's offer did. `refused`
    // hears when the partner's device answers it with an error.
    void describe(CallDescription description, std::function<void(const MessagingStatus &error)> refused);
    // A candidate of the own media: kept until the description goes, or trickled after it.
    void keepCandidate(int mline, const CallCandidate &candidate);
    void trickleCandidate(int mline, const CallCandidate &candidate);
    // `confirmed` hears the partner's answer, or its absence.
    void terminate(const QString &condition, std::function<void()> confirmed);

    // The partner's description in its <jingle/>, an answer in the offer's order, with those of
    // its candidates the member's device may try; nothing when it does not make a session (an
    // answer that names other contents than the offer).
    std::optional<CallDescription> takeDescription(const XmppStanza &jingle);
    // The candidates of a transport-info the member's device may try, by media line.
    QList<std::pair<int, CallCandidate>> candidatesOf(const XmppStanza &transportInfo) const;

private:
    XmppStanza jingle(const QString &action) const;
    void request(const XmppStanza &jingle, std::function<void(const MessagingStatus &error)> reply);
    // Never the device's own loopback or an address no peer has, unless the server is a local
    // trial one.
    bool isReachable(const CallCandidate &candidate) const;

    XmppContext m_context;
    QString m_sessionId;
    bool m_initiator;
    QString m_partner;
    QList<std::pair<int, CallCandidate>> m_keptCandidates; // until the description goes
    QStringList m_localContents; // content names by media line, once described
    QStringList m_remoteContents;
    std::optional<CallDescription> m_partnersOffer; // what the answer names its codecs by
};
