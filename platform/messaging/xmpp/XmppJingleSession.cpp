/*
 * Runs one Jingle call session over XMPP. It builds <jingle/> elements that carry the session id
 * and initiator, sends them to the partner's device as set iqs, and reads the partner's
 * descriptions and transport-info back. Candidates found before describe() wait in
 * m_keptCandidates and go out inside the description; after that, trickleCandidate() sends each
 * one on its own, found by its line in m_localContents. takeDescription() records the partner's
 * content names in m_remoteContents, which candidatesOf() uses to turn content names into media
 * lines, so a description has to be taken before candidates can be read. Nothing is sent until
 * setPartner() has named a device and the connection is online.
 */
#include "platform/messaging/xmpp/XmppJingleSession.h"

#include "platform/call/CallCodecs.h"
#include "platform/messaging/xmpp/JingleDescription.h"
#include "platform/messaging/xmpp/XmppConnection.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcXmpp)

XmppJingleSession::XmppJingleSession(XmppContext context, const QString &sessionId, bool initiator, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_sessionId(sessionId)
    , m_initiator(initiator)
{
}

// An action this enum does not know, or a jingle with no action attribute, comes back as Other.
XmppJingleSession::Action XmppJingleSession::actionOf(const XmppStanza &jingle)
{
    const QString action = jingle.attribute(QStringLiteral("action"));
    if (action == QLatin1String("session-initiate"))
        return Action::Initiate;
    if (action == QLatin1String("session-accept"))
        return Action::Accept;
    if (action == QLatin1String("transport-info"))
        return Action::TransportInfo;
    if (action == QLatin1String("session-info"))
        return Action::Info;
    if (action == QLatin1String("session-terminate"))
        return Action::Terminate;
    return Action::Other;
}

XmppStanza XmppJingleSession::jingle(const QString &action) const
{
    // The initiator attribute names the member's bound address when he started the session, and
    // the partner's address otherwise; only a session-accept also names a responder.
    const QString own = m_context.connection->boundJid();
    XmppStanza element(QStringLiteral("jingle"), XmppNs::Jingle);
    element.setAttribute(QStringLiteral("action"), action)
        .setAttribute(QStringLiteral("initiator"), m_initiator ? own : m_partner)
        .setAttribute(QStringLiteral("sid"), m_sessionId);
    if (action == QLatin1String("session-accept"))
        element.setAttribute(QStringLiteral("responder"), own);
    return element;
}

void XmppJingleSession::request(const XmppStanza &jingle, std::function<void(const MessagingStatus &)> reply)
{
    // Without a partner, or while offline, the request is dropped silently and `reply` never runs.
    // In that case describe's `refused` and terminate's `confirmed` hear nothing.
    if (m_partner.isEmpty() || !m_context.connection->isOnline())
        return;
    XmppStanza iq(QStringLiteral("iq"));
    iq.setAttribute(QStringLiteral("type"), QStringLiteral("set")).setAttribute(QStringLiteral("to"), m_partner);
    iq.addChild(jingle);
    m_context.connection->request(iq, this, [reply = std::move(reply)](const XmppStanza &, const MessagingStatus &error) {
        if (reply)
            reply(error);
    });
}

void XmppJingleSession::describe(CallDescription description, std::function<void(const MessagingStatus &)> refused)
{
    // The candidates found so far go with the description; later ones trickle.
    for (const auto &[mline, candidate] : std::exchange(m_keptCandidates, {})) {
        if (mline >= 0 && mline < description.contents.size())
            description.contents[mline].candidates.append(candidate);
    }
    // The codecs as the partner spells them: webrtcbin writes GStreamer's names ("OPUS") and
    // parameters of its own, where a partner that compares payload types as written (Dino)
    // would find none of its own.
    if (m_initiator)
        CallCodecs::nameAsRegistered(description);
    else if (m_partnersOffer)
        description.nameAsOffered(*m_partnersOffer);
    // The content names, by media line, taken from the description as it is sent.
    // trickleCandidate() looks names up here, and takeDescription() orders the answer by them.
    m_localContents.clear();
    for (const CallDescription::Content &content : std::as_const(description.contents))
        m_localContents.append(content.name);
    XmppStanza element = jingle(m_initiator ? QStringLiteral("session-initiate") : QStringLiteral("session-accept"));
    for (const XmppStanza &content : JingleDescription::toJingle(description, m_initiator))
        element.addChild(content);
    // Only an error answer reaches `refused`; a successful answer is ignored.
    request(element, [refused = std::move(refused)](const MessagingStatus &error) {
        if (error)
            refused(error);
    });
}

void XmppJingleSession::keepCandidate(int mline, const CallCandidate &candidate)
{
    m_keptCandidates.append({mline, candidate});
}

void XmppJingleSession::trickleCandidate(int mline, const CallCandidate &candidate)
{
    // A candidate that comes before describe() (no local contents yet), or for a line past them,
    // is dropped. Until the description goes, candidates must be kept instead.
    if (mline < 0 || mline >= m_localContents.size())
        return;
    XmppStanza info = jingle(QStringLiteral("transport-info"));
    XmppStanza &content = info.addChild(XmppStanza(QStringLiteral("content")));
    content.setAttribute(QStringLiteral("creator"), QStringLiteral("initiator"))
        .setAttribute(QStringLiteral("name"), m_localContents.at(mline));
    XmppStanza &transport = content.addChild(XmppStanza(QStringLiteral("transport"), XmppNs::JingleIceUdp));
    transport.addChild(JingleDescription::candidateToJingle(candidate));
    request(info, {});
}

void XmppJingleSession::terminate(const QString &condition, std::function<void()> confirmed)
{
    XmppStanza end = jingle(QStringLiteral("session-terminate"));
    end.addChild(XmppMessageCodec::jingleReason(condition));
    // `confirmed` runs on any answer, error or success alike.
    request(end, [confirmed = std::move(confirmed)](const MessagingStatus &) { confirmed(); });
}

std::optional<CallDescription> XmppJingleSession::takeDescription(const XmppStanza &jingle)
{
    std::optional<CallDescription> description = JingleDescription::fromJingle(jingle, !m_initiator);
    // Only the initiator reorders. Offer [audio, video] and answer [video, audio] becomes [audio,
    // video]. An answer with only audio gives ordered.size() 1 against 2 local contents, so it is
    // reset and no description comes back.
    if (description && m_initiator) {
        // An answer is read in the offer's order: the media's lines, their candidates and
        // fingerprints go by the contents' names, whatever order the partner wrote them in.
        QList<CallDescription::Content> ordered;
        for (const QString &name : std::as_const(m_localContents)) {
            if (const int at = description->indexOf(name); at >= 0)
                ordered.append(description->contents.at(at));
        }
        if (ordered.size() == m_localContents.size() && description->contents.size() == ordered.size())
            description->contents = ordered;
        else
            description.reset();
    }
    if (!description) {
        qCWarning(lcXmpp) << "a call description that does not make a session";
        return std::nullopt;
    }
    // The partner's names by media line feed candidatesOf(). Candidates the device cannot reach
    // are removed before the description is handed on.
    m_remoteContents.clear();
    for (CallDescription::Content &content : description->contents) {
        m_remoteContents.append(content.name);
        content.candidates.removeIf([this](const CallCandidate &candidate) { return !isReachable(candidate); });
    }
    // The responder keeps the partner's offer so that describe() can name its codecs as the offer
    // did.
    if (!m_initiator)
        m_partnersOffer = description;
    return description;
}

bool XmppJingleSession::isReachable(const CallCandidate &candidate) const
{
    return candidate.isReachable(m_context.settings().isTrialServer());
}

QList<std::pair<int, CallCandidate>> XmppJingleSession::candidatesOf(const XmppStanza &transportInfo) const
{
    QList<std::pair<int, CallCandidate>> candidates;
    for (const XmppStanza &content : transportInfo.childrenNamed(QStringLiteral("content"))) {
        // A content name the partner never described gives -1, and all of that content's
        // candidates are skipped. Candidates that do not parse, or cannot be reached, are skipped
        // too.
        const qsizetype mline = m_remoteContents.indexOf(content.attribute(QStringLiteral("name")));
        const XmppStanza &transport = content.child(QStringLiteral("transport"), XmppNs::JingleIceUdp);
        for (const XmppStanza &element : transport.childrenNamed(QStringLiteral("candidate"))) {
            const std::optional<CallCandidate> candidate = JingleDescription::candidateFromJingle(element);
            if (mline >= 0 && candidate && isReachable(*candidate))
                candidates.append({int(mline), *candidate});
        }
    }
    return candidates;
}
