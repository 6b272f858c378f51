/*
 * A base for call tests that keeps one pool of three signed-in members (ann, ben and ida) across
 * all cases. startPool starts a Prosody server, with a TURN server unless it is ejabberd, gives
 * each member its own test tone and befriends every pair. Each Member appends every
 * callStatusChanged it gets as a Report, and the helpers below wait on those reports to see a
 * call's progress. init empties the reports, heard audio and video sink before each case, and
 * cleanup hangs up whatever is still open. stopPool tears down members first, then the fixture,
 * the server and the TURN server.
 */
#include "tests/platform/messaging/xmpp/CallTestCase.h"

#include "platform/foundation/Localization.h"

#include <QSet>

// Scans from the newest report back, so the latest report with that status wins; gives nullopt
// when no report has it.
std::optional<CallTestCase::Report> CallTestCase::Member::last(CallStatus status) const
{
    for (qsizetype i = reports.size() - 1; i >= 0; --i) {
        if (reports.at(i).session.status == status)
            return reports.at(i);
    }
    return std::nullopt;
}

// Decoded audio goes into hears and remote video into sink; when the session has no CallMedia yet,
// only the video sink is set.
void CallTestCase::Member::listen(const QString &sessionId)
{
    if (CallMedia *media = client->callMedia(sessionId))
        QObject::connect(media, &CallMedia::audioDecoded, media, [this](const QByteArray &pcm) { hears.add(pcm); });
    client->setRemoteVideoSink(sessionId, &sink, {});
}

// TURN starts first because useTurn needs its port and secret; the result is empty on success,
// else the output of whichever process failed.
QString CallTestCase::Servers::start()
{
    if (!turn.start())
        return turn.output();
    server.useTurn(turn.port(), turn.secret());
    return server.start() ? QString() : server.output();
}

int CallTestCase::Servers::logged(const char *line) const
{
    // Counts every occurrence of the text in the TURN output, repeats included.
    return int(turn.output().count(QLatin1String(line)));
}

QString CallTestCase::Servers::sessions() const
{
    // Keeps only the TURN output lines that contain ": session ".
    return turn.output().split(QLatin1Char('\n')).filter(QStringLiteral(": session ")).join(QLatin1Char('\n'));
}

void CallTestCase::startPool()
{
    Localization::install();
    m_server = std::make_unique<ProsodyServer>();
    // The repo's Prosody names its coturn to members; its ejabberd names no TURN server.
    if (!ProsodyServer::isEjabberd()) {
        // As the README runs them on one machine: coturn of the repo's configuration, its host
        // 127.0.0.1 for Prosody; the members' devices choose their own addresses.
        m_turn = std::make_unique<TurnServer>();
        // A failed QVERIFY2 returns from startPool at once, so the members below are never made.
        QVERIFY2(m_turn->start(), qPrintable(m_turn->output()));
        m_server->useTurn(m_turn->port(), m_turn->secret());
    }
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
    m_fixture = std::make_unique<XmppFixture>(*m_server);
    // The distinct tones (440, 880 and 660 Hz) tell apart whose audio a member hears.
    m_ann = member(QStringLiteral("ann"), 440);
    m_ben = member(QStringLiteral("ben"), 880);
    m_ida = member(QStringLiteral("ida"), 660);
    // member gives null when sign-in fails.
    QVERIFY(m_ann && m_ben && m_ida);
    // These three befriend calls cover every pair of the pool.
    QVERIFY(XmppFixture::befriend(*m_ann->client, *m_ben->client));
    QVERIFY(XmppFixture::befriend(*m_ida->client, *m_ben->client));
    QVERIFY(XmppFixture::befriend(*m_ann->client, *m_ida->client));
}

void CallTestCase::init()
{
    // Members are only reset here, not recreated, so clients and friendships carry over from case
    // to case.
    for (Member *m : {m_ann.get(), m_ben.get(), m_ida.get()}) {
        m->reports.clear();
        m->hears.clear();
        m->sink.setVideoFrame({});
    }
}

// A case that failed half-way leaves no call behind for the next: the pool's members hang up
// what is still open and wait until each end has heard it.
void CallTestCase::cleanup()
{
    // A session is open when it has some report but no Disconnected one: reports Incoming s1,
    // Accepted s1, Incoming s2 and Disconnected s1 give {s2}.
    const auto open = [](const Member *m) {
        QSet<QString> sessions;
        for (const Report &report : m->reports)
            sessions.insert(report.session.sessionId);
        for (const Report &report : m->reports) {
            if (report.session.status == CallStatus::Disconnected)
                sessions.remove(report.session.sessionId);
        }
        return sessions;
    };
    const QList<Member *> pool{m_ann.get(), m_ben.get(), m_ida.get()};
    for (Member *m : pool) {
        for (const QString &sessionId : open(m))
            (*m)->endCall(sessionId, CallReason::Hangup);
    }
    // endCall counts as done only when the Disconnected report arrives and so empties the set; the
    // wait holds until every member has none left.
    QVERIFY(XmppFixture::waitUntil([&] {
        return std::all_of(pool.cbegin(), pool.cend(), [&open](const Member *m) { return open(m).isEmpty(); });
    }));
}

void CallTestCase::stopPool()
{
    m_ann.reset();
    m_ben.reset();
    m_ida.reset();
    m_fixture.reset();
    m_server.reset();
    m_turn.reset();
}

void CallTestCase::initTestCase()
{
    startPool();
}

void CallTestCase::cleanupTestCase()
{
    stopPool();
}

std::unique_ptr<CallTestCase::Member> CallTestCase::member(const QString &prefix, int toneHz, bool relayOnly,
                                             const std::function<void(CallMediaSettings &)> &devices, bool trialServer,
                                             const ProsodyServer *server)
{
    auto m = std::make_unique<Member>();
    m->name = XmppFixture::member(prefix);
    // A given server's settings replace the pool's; trialServer becomes trustLoopback.
    XmppSettings settings = (server ? server : m_server.get())->settings();
    settings.trustLoopback = trialServer;
    settings.media.testToneHz = toneHz;
    settings.media.relayOnly = relayOnly;
    if (devices)
        devices(settings.media);
    m->client = m_fixture->makeClient(m->name, settings);
    Member *raw = m.get();
    // The lambda captures the raw pointer because the unique_ptr is moved out to the caller when
    // member returns.
    connect(m->client.get(), &MessagingClient::callStatusChanged, this,
            [raw](const CallSession &session, CallReason reason, const MessagingStatus &error) {
                raw->reports.append({session, reason, error});
            });
    // On a failed sign-in the new Member, with its client, is dropped and null comes back.
    if (!XmppFixture::signIn(*m->client, m->name))
        return nullptr;
    return m;
}

CallSession CallTestCase::call(Member &a, Member &b, CallType type, bool answer, int timeoutSeconds)
{
    const MessagingResult<CallSession> started =
        XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
            a->startCall(b.name, type, timeoutSeconds, c, d);
        });
    // Every failing step gives back a default CallSession, so callers check for an empty
    // sessionId.
    if (!started.ok()) {
        qWarning() << "the call did not start:" << started.error->description;
        return {};
    }
    // The caller starts listening as soon as the session exists, before the callee has even been
    // told.
    a.listen(started.value.sessionId);
    if (!XmppFixture::waitUntil([&] { return b.has(CallStatus::Incoming); }))
        return {};
    const CallSession incoming = b.last(CallStatus::Incoming)->session;
    // Without an answer, the callee's session comes back still ringing.
    if (!answer)
        return incoming;
    b->answerCall(incoming.sessionId);
    b.listen(incoming.sessionId);
    if (!XmppFixture::waitUntil([&] { return a.has(CallStatus::Accepted) && b.has(CallStatus::Accepted); }))
        return {};
    // On success this is the callee's view of the session, after both sides have reported
    // Accepted.
    return incoming;
}

QString CallTestCase::absentBuddyOf(Member &member, const QString &prefix, const ProsodyServer *server)
{
    const QString name = XmppFixture::member(prefix);
    // The "-once" name keeps this device apart from any device that later signs in as the buddy.
    auto client = m_fixture->makeClient(name + QStringLiteral("-once"), (server ? server : m_server.get())->settings());
    // An empty name comes back when sign-in, befriending or logoff fails.
    if (!XmppFixture::signIn(*client, name) || !XmppFixture::befriend(*member.client, *client)
        || XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { client->logoff(false, c, d); }))
        return {};
    // Gone for the member too: a device signing in as the buddy next is then the only one the
    // member sees, and this one's going, which the server may pass on late, ends no call of it.
    client.reset();
    // The name is returned only once the member sees the buddy offline.
    if (!XmppFixture::waitUntil([&] { return !member->isAvailable(name); }))
        return {};
    return name;
}

std::unique_ptr<HandPartner> CallTestCase::handPartnerOf(Member &member, const XmppSettings &settings)
{
    const QString name = absentBuddyOf(member, QStringLiteral("hand"));
    // The buddy always comes from the pool's own server, while the partner signs in with the
    // settings given.
    auto partner = std::make_unique<HandPartner>(settings, 660);
    // Null comes back unless the partner signs in as the buddy and the member sees it available.
    if (name.isEmpty() || !partner->signIn(name, QLatin1String(XmppFixture::Password))
        || !XmppFixture::waitUntil([&] { return member->isAvailable(name); }))
        return nullptr;
    return partner;
}

QString CallTestCase::callWith(Member &member, HandPartner &partner, bool memberCalls, bool video)
{
    QString sessionId;
    // If startCall fails, sessionId stays whatever the failed result holds, and listen runs only
    // when that is not empty.
    if (memberCalls) {
        const MessagingResult<CallSession> started =
            XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
                member->startCall(Jid::node(partner.jid()), video ? CallType::Video : CallType::Voice, 50, c, d);
            });
        sessionId = started.value.sessionId;
    } else {
        // The partner calls the member at its localhost address; the member then answers its
        // latest Incoming session.
        partner.call(Jid::make(member.name, QStringLiteral("localhost")), video);
        if (!XmppFixture::waitUntil([&] { return member.has(CallStatus::Incoming); }))
            return {};
        sessionId = member.last(CallStatus::Incoming)->session.sessionId;
        member->answerCall(sessionId);
    }
    if (!sessionId.isEmpty())
        member.listen(sessionId);
    return sessionId;
}
