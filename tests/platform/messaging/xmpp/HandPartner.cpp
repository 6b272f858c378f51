/*
 * Plays the other side of a call by sending Jingle by hand over its own XmppConnection, while its
 * media come from the app's CallMedia. Messages go through onStanza: a proposal is taken with
 * proceed(), and as the caller a Proceed starts its media and its offer. Its media's description
 * goes out through sendDescription as session-initiate or session-accept. Its local candidates
 * wait in m_candidates until that description has gone, and after that they trickle as
 * transport-info. Jingle iqs it receives go through onJingle to its media, but only while m_media
 * exists, so freeze() and a session-terminate leave it only recording.
 */
#include "tests/platform/messaging/xmpp/HandPartner.h"

#include "platform/messaging/xmpp/JingleDescription.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"

#include <QUuid>

HandPartner::HandPartner(const XmppSettings &settings, int toneHz)
    : m_settings(settings)
{
    // The tone is set on its own copy of the settings, and startMedia hands that copy to
    // CallMedia.
    m_settings.media.testToneHz = toneHz;
    connect(&m_connection, &XmppConnection::received, this, &HandPartner::onStanza);
}

HandPartner::~HandPartner()
{
    // The media are a child of this object, so QObject would delete them only after the members
    // were destroyed, and that includes `sees`, the media's video sink. Deleting them here comes
    // first.
    delete m_media.data();
}

bool HandPartner::signIn(const QString &username, const QString &password)
{
    if (!XmppFixture::open(m_connection, m_settings, username, QStringLiteral("hand"), password))
        return false;
    // Presence with no type announces it as available.
    m_connection.send(XmppStanza(QStringLiteral("presence")));
    return true;
}

void HandPartner::call(const QString &memberBareJid, bool video)
{
    // No peer JID yet: it is taken from whichever device sends Proceed.
    m_sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_outgoing = true;
    m_video = video;
    CallSignal propose;
    propose.sessionId = m_sessionId;
    propose.type = video ? CallType::Video : CallType::Voice;
    m_connection.send(XmppMessageCodec::encodeCall(memberBareJid, propose));
}

void HandPartner::proceed()
{
    // Media start before Proceed goes, because onJingle drops the caller's session-initiate while
    // m_media is null.
    startMedia(m_video);
    CallSignal proceed;
    proceed.sessionId = m_sessionId;
    proceed.action = CallSignal::Action::Proceed;
    m_connection.send(XmppMessageCodec::encodeCall(m_peerJid, proceed));
}

void HandPartner::freeze()
{
    // The QPointer becomes null, so later Jingle is only recorded and it answers nothing else.
    delete m_media.data();
}

void HandPartner::terminate(const QString &condition)
{
    XmppStanza end(QStringLiteral("jingle"), XmppNs::Jingle);
    end.setAttribute(QStringLiteral("action"), QStringLiteral("session-terminate"))
        .setAttribute(QStringLiteral("sid"), m_sessionId);
    end.addChild(XmppMessageCodec::jingleReason(condition));
    sendJingle(end);
}

void HandPartner::startMedia(bool video)
{
    // Its media as the app's: on loopback too where its server is.
    CallMediaSettings media = m_settings.media;
    media.signallingHost = m_settings.connectHost();
    // No ICE servers are set, so its candidates are its own addresses only.
    m_media = new CallMedia(video, media, this);
    QString error;
    if (!m_media->start(&error))
        qWarning() << "the hand partner's media do not start:" << error;
    m_media->setRemoteVideoSink(&sees, {});
    m_media->setIceServers({});
    connect(m_media, &CallMedia::audioDecoded, this, [this](const QByteArray &pcm) { hears.add(pcm); });
    connect(m_media, &CallMedia::localDescription, this, &HandPartner::sendDescription);
    connect(m_media, &CallMedia::localCandidate, this, [this](int mline, const CallCandidate &candidate) {
        // Until its description has gone, the peer has no contents to match a trickled candidate
        // to, so candidates are queued.
        if (!m_described) {
            m_candidates.append({mline, candidate});
            return;
        }
        // A candidate for a line the sent description did not have is dropped.
        if (mline >= m_contents.size())
            return;
        XmppStanza info(QStringLiteral("jingle"), XmppNs::Jingle);
        info.setAttribute(QStringLiteral("action"), QStringLiteral("transport-info"))
            .setAttribute(QStringLiteral("sid"), m_sessionId);
        XmppStanza &content = info.addChild(XmppStanza(QStringLiteral("content")));
        // The creator is always "initiator", whichever side this partner is.
        content.setAttribute(QStringLiteral("creator"), QStringLiteral("initiator"))
            .setAttribute(QStringLiteral("name"), m_contents.at(mline));
        content.addChild(XmppStanza(QStringLiteral("transport"), XmppNs::JingleIceUdp))
            .addChild(JingleDescription::candidateToJingle(candidate));
        sendJingle(info);
    });
}

void HandPartner::sendDescription(CallDescription description)
{
    for (const auto &[mline, candidate] : std::exchange(m_candidates, {})) {
        if (mline < description.contents.size())
            description.contents[mline].candidates.append(candidate);
    }
    // Its candidates trickle by its media's lines, whatever order it writes them in.
    m_contents.clear();
    // Names are taken before `alter` runs, so reordering or renaming contents there does not
    // change the content a trickled candidate is sent under.
    for (const CallDescription::Content &content : std::as_const(description.contents))
        m_contents.append(content.name);
    if (alter)
        alter(description);
    XmppStanza jingle(QStringLiteral("jingle"), XmppNs::Jingle);
    jingle.setAttribute(QStringLiteral("action"),
                        m_outgoing ? QStringLiteral("session-initiate") : QStringLiteral("session-accept"))
        .setAttribute(QStringLiteral("sid"), m_sessionId);
    for (const XmppStanza &content : JingleDescription::toJingle(description, m_outgoing))
        jingle.addChild(content);
    // Set before sending, so candidates produced from now on trickle instead of queueing.
    m_described = true;
    sendJingle(jingle);
}

void HandPartner::sendJingle(XmppStanza jingle)
{
    const QString own = m_connection.boundJid();
    // The initiator is this partner when it placed the call, and otherwise the member's device.
    jingle.setAttribute(QStringLiteral("initiator"), m_outgoing ? own : m_peerJid);
    if (jingle.attribute(QStringLiteral("action")) == QLatin1String("session-accept"))
        jingle.setAttribute(QStringLiteral("responder"), own);
    XmppStanza iq(QStringLiteral("iq"));
    iq.setAttribute(QStringLiteral("type"), QStringLiteral("set")).setAttribute(QStringLiteral("to"), m_peerJid);
    iq.addChild(jingle);
    // The reply is ignored.
    m_connection.request(iq, this, [](const XmppStanza &, const MessagingStatus &) { });
}

void HandPartner::onStanza(const XmppStanza &stanza)
{
    if (stanza.name() == QLatin1String("iq")) {
        const XmppStanza &jingle = stanza.child(QStringLiteral("jingle"), XmppNs::Jingle);
        if (!jingle.isNull() && stanza.type() == QLatin1String("set"))
            onJingle(stanza, jingle);
        // Here, as any client is.
        if (stanza.type() == QLatin1String("get") && !stanza.child(QStringLiteral("ping"), XmppNs::Ping).isNull())
            m_connection.send(XmppStanza(QStringLiteral("iq"))
                                  .setAttribute(QStringLiteral("type"), QStringLiteral("result"))
                                  .setAttribute(QStringLiteral("id"), stanza.id())
                                  .setAttribute(QStringLiteral("to"), stanza.from()));
        return;
    }
    if (stanza.name() != QLatin1String("message"))
        return;
    const std::optional<CallSignal> signal = XmppMessageCodec::decodeCall(stanza);
    if (!signal)
        return;
    // Bounces the message as a cancel error with `condition` from the stanza-error namespace,
    // under the original id so the sender can match it.
    const auto returnIt = [&](const QString &condition) {
        XmppStanza bounce(QStringLiteral("message"));
        bounce.setAttribute(QStringLiteral("type"), QStringLiteral("error"))
            .setAttribute(QStringLiteral("id"), stanza.id())
            .setAttribute(QStringLiteral("to"), stanza.from());
        bounce.addChild(XmppStanza(QStringLiteral("error")))
            .setAttribute(QStringLiteral("type"), QStringLiteral("cancel"))
            .addChild(XmppStanza(condition, QStringLiteral("urn:ietf:params:xml:ns:xmpp-stanzas")));
        m_connection.send(bounce);
    };
    if (signal->action != CallSignal::Action::Propose) {
        static const char *const names[] = {"propose", "ringing", "proceed", "accept", "reject", "retract", "finish"};
        // Proposals are not recorded here. Every other action is recorded, with its reason when
        // there is one.
        const QString name = QLatin1String(names[int(signal->action)]);
        m_rang.append(signal->reason.isEmpty() ? name : name + QLatin1Char(' ') + signal->reason);
    }
    // A refused proposal sets no session, so the next proposal is refused too while `refuse` stays
    // set.
    if (signal->action == CallSignal::Action::Propose && !refuse.isEmpty()) {
        returnIt(refuse);
        return;
    }
    if (signal->action == CallSignal::Action::Ringing && !refuseRinging.isEmpty()) {
        returnIt(refuseRinging);
        return;
    }
    // Only the first proposal is taken; one that comes while a session id is held is ignored.
    if (signal->action == CallSignal::Action::Propose && m_sessionId.isEmpty()) {
        // Takes every call at once, as a device whose member answered, unless it waits.
        m_sessionId = signal->sessionId;
        m_peerJid = stanza.from();
        m_video = signal->type == CallType::Video;
        if (!waits)
            proceed();
    } else if (signal->action == CallSignal::Action::Proceed && m_outgoing && signal->sessionId == m_sessionId) {
        m_peerJid = stanza.from();
        startMedia(m_video);
        if (offers)
            m_media->createOffer();
    }
}

void HandPartner::onJingle(const XmppStanza &iq, const XmppStanza &jingle)
{
    XmppStanza result(QStringLiteral("iq"));
    result.setAttribute(QStringLiteral("type"), QStringLiteral("result"))
        .setAttribute(QStringLiteral("id"), iq.id())
        .setAttribute(QStringLiteral("to"), iq.from());
    // Every Jingle set is acknowledged before anything else, even when it is then ignored.
    m_connection.send(result);
    const QString action = jingle.attribute(QStringLiteral("action"));
    const QString reason = XmppMessageCodec::jingleReasonOf(jingle);
    m_received.append(reason.isEmpty() ? action : action + QLatin1Char(' ') + reason);
    // Without media (not started, frozen or terminated), the action is only recorded.
    if (!m_media)
        return;
    if (action == QLatin1String("session-initiate") || action == QLatin1String("session-accept")) {
        const bool offer = action == QLatin1String("session-initiate");
        const std::optional<CallDescription> description = JingleDescription::fromJingle(jingle, offer);
        if (!description)
            return;
        m_descriptions.append(*description);
        // Candidates carried inside a description count as received along with trickled ones.
        for (const CallDescription::Content &content : description->contents)
            m_receivedCandidates.append(content.candidates);
        m_media->setRemoteDescription(*description, offer);
    } else if (action == QLatin1String("transport-info")) {
        for (const XmppStanza &content : jingle.childrenNamed(QStringLiteral("content"))) {
            // The line is the content's index in the latest description; with no description, or a
            // name it lacks, it is -1, and the candidate is recorded but not applied.
            const int mline = int(m_descriptions.isEmpty() ? -1
                                                           : m_descriptions.last().indexOf(
                                                                 content.attribute(QStringLiteral("name"))));
            const XmppStanza &transport = content.child(QStringLiteral("transport"), XmppNs::JingleIceUdp);
            for (const XmppStanza &element : transport.childrenNamed(QStringLiteral("candidate"))) {
                const std::optional<CallCandidate> candidate = JingleDescription::candidateFromJingle(element);
                if (candidate)
                    m_receivedCandidates.append(*candidate);
                if (candidate && mline >= 0)
                    m_media->addRemoteCandidate(mline, *candidate);
            }
        }
    } else if (action == QLatin1String("session-terminate")) {
        delete m_media.data();
    }
}
