#pragma once

#include "platform/call/CallDescription.h"
#include "platform/call/CallMedia.h"
#include "platform/messaging/xmpp/XmppConnection.h"
#include "tests/support/ToneMeter.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVideoSink>

#include <functional>

// A partner of the member's calls whose Jingle is written here, beside media of the app's own
// (CallMedia with test sources): it rings, proceeds and describes its session as any XMPP client
// would, and a test changes what it says before it goes: another fingerprint, other codecs,
// candidates anywhere. What it receives of the call is kept.
class HandPartner : public QObject {
public:
    // Its stream and media follow `settings`; its tone is `toneHz`.
    HandPartner(const XmppSettings &settings, int toneHz);
    ~HandPartner() override;

    // Signs in as `username` and says it is available; true once online.
    bool signIn(const QString &username, const QString &password);
    QString jid() const { return m_connection.boundJid(); }

    // Changes each of its descriptions (its offer or its answer) before it goes.
    std::function<void(CallDescription &)> alter;
    // Returns every proposal with the stanza error `refuse` (as its server does for a member it
    // blocked); empty: takes every call at once.
    QString refuse;
    // Returns the member's <ringing/> with the stanza error `refuseRinging`, as the server does
    // once the calling device is gone.
    QString refuseRinging;
    // Rings without taking the call until proceed().
    bool waits = false;
    // As the caller, makes no offer once the member's device proceeded: no session comes.
    bool offers = true;

    // Proposes a call to the member `memberBareJid`; its offer goes once the member's device
    // proceeds.
    void call(const QString &memberBareJid, bool video);
    // Takes the call that rings (with `waits`).
    void proceed();
    // Ends its session with `condition`.
    void terminate(const QString &condition);
    // Its media stop, without a word: the device stays online and sends nothing.
    void freeze();

    QString sessionId() const { return m_sessionId; }
    CallMedia *media() const { return m_media; }
    // The Jingle actions the member's device sent, with a session-terminate's reason:
    // "session-accept", "session-terminate security-error" ...
    QStringList received() const { return m_received; }
    // The ringing messages (Jingle Message Initiation) the member's device sent, with a reason:
    // "ringing", "reject cancel" ...
    QStringList rang() const { return m_rang; }
    // The descriptions of the member's device as they arrived.
    QList<CallDescription> descriptions() const { return m_descriptions; }
    // Every candidate of the member's device as it arrived, with its description or trickled.
    QList<CallCandidate> candidates() const { return m_receivedCandidates; }
    ToneMeter hears;
    QVideoSink sees;

private:
    void onStanza(const XmppStanza &stanza);
    void onJingle(const XmppStanza &iq, const XmppStanza &jingle);
    void startMedia(bool video);
    void sendDescription(CallDescription description);
    void sendJingle(XmppStanza jingle);

    XmppSettings m_settings;
    XmppConnection m_connection;
    QPointer<CallMedia> m_media;
    QString m_sessionId;
    QString m_peerJid;
    bool m_outgoing = false;
    bool m_video = false;
    bool m_described = false;
    QList<std::pair<int, CallCandidate>> m_candidates; // waiting for the description
    QStringList m_contents;
    QStringList m_received;
    QStringList m_rang;
    QList<CallDescription> m_descriptions;
    QList<CallCandidate> m_receivedCandidates;
};
