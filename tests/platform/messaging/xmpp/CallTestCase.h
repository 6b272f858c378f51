#pragma once

#include "platform/call/CallMedia.h"
#include "tests/platform/messaging/xmpp/HandPartner.h"
#include "tests/platform/messaging/xmpp/TurnServer.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"
#include "tests/support/ToneMeter.h"

#include <QObject>
#include <QVideoFrame>
#include <QVideoSink>

#include <functional>
#include <memory>
#include <optional>

// What the call programs share: a real Prosody (and a coturn of the README's configuration,
// which it names to members) started for the program, three members signed in once and made
// buddies, each call of theirs hung up after a case that left it open, and the ways a case
// makes members, calls and partners. Each program is a test class derived from it; its slots
// start and stop the servers and members around the class's own cases.
class CallTestCase : public QObject {
    Q_OBJECT
protected:
    struct Report {
        CallSession session;
        CallReason reason = CallReason::Failed;
        MessagingStatus error;
    };

    // One member on a device of its own, with what its calls report and what it hears.
    struct Member {
        QString name;
        std::unique_ptr<XmppClient> client;
        QList<Report> reports;
        ToneMeter hears;
        QVideoSink sink;

        XmppClient *operator->() const { return client.get(); }
        std::optional<Report> last(CallStatus status) const;
        bool has(CallStatus status) const { return last(status).has_value(); }
        // Listens to what the call's media decodes, once it exists.
        void listen(const QString &sessionId);
    };

    // A Prosody and a coturn that logs its allocations, a case's own: what its members leave on
    // them (a killed partner's relays, say) counts against no other case.
    struct Servers {
        TurnServer turn{TurnServer::Config::LoggingSessions, 10};
        ProsodyServer server;
        // Both started, the Prosody naming the coturn; empty, else what the one that failed said.
        QString start();
        // How many of coturn's lines hold `line` (": new, realm=" for each allocation made,
        // ": delete: realm=" for each deleted).
        int logged(const char *line) const;
        // coturn's lines of its sessions: each allocation made, refreshed and deleted.
        QString sessions() const;
    };

    // The servers and the three members; the members' calls hung up.
    void startPool();
    void stopPool();

    // `trialServer` false: the member's device counts the server as one elsewhere. Signed in to
    // `server`, else to the program's.
    std::unique_ptr<Member> member(const QString &prefix, int toneHz, bool relayOnly = false,
                                   const std::function<void(CallMediaSettings &)> &devices = {},
                                   bool trialServer = true, const ProsodyServer *server = nullptr);
    // A calls B (answered unless `answer` is false): the session, once both are connected.
    CallSession call(Member &a, Member &b, CallType type, bool answer = true, int timeoutSeconds = 50);
    // A buddy of `member`'s, signed out again: a process of its own, or a hand partner, signs in
    // as it. On `server`, else on the program's.
    QString absentBuddyOf(Member &member, const QString &prefix, const ProsodyServer *server = nullptr);
    // A hand partner signed in as a buddy of `member`'s.
    std::unique_ptr<HandPartner> handPartnerOf(Member &member, const XmppSettings &settings);
    // A call between the member and a hand partner, placed by either and answered by the other:
    // the session, the member listening to it; empty when it did not start.
    static QString callWith(Member &member, HandPartner &partner, bool memberCalls, bool video);

    std::unique_ptr<TurnServer> m_turn;
    std::unique_ptr<ProsodyServer> m_server;
    std::unique_ptr<XmppFixture> m_fixture;
    // Members signed in once for the whole program, buddies of ben's: signing in is the slow part.
    std::unique_ptr<Member> m_ann;
    std::unique_ptr<Member> m_ben;
    std::unique_ptr<Member> m_ida;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
};
