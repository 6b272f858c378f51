// Calls between members over a real Prosody (and coturn for the relayed ones), two or three
// XMPP clients in this program, GStreamer's test sources in place of the devices: each side
// hears the other's tone, mute silences it, pictures and figures arrive, every way a call can
// end ends it on both sides with the reason its screen writes down, and only the partner's
// device can change a call. Partners of other kinds: one in a process of its own that dies,
// freezes or quits, and one whose Jingle is written by hand (another key, other codecs, no
// BUNDLE, candidates anywhere).
#include "platform/call/CallLocalAddresses.h"
#include "platform/call/CallMedia.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/xmpp/XmppCalls.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"
#include "tests/platform/messaging/xmpp/HandPartner.h"
#include "tests/platform/messaging/xmpp/TurnServer.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"
#include "tests/support/ProcessResources.h"
#include "tests/support/RawXmppStream.h"
#include "tests/support/SsdpWatch.h"
#include "tests/support/ToneMeter.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QUuid>
#include <QVideoFrame>
#include <QVideoSink>

#include <csignal>
#include <unistd.h>

namespace {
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
    std::optional<Report> last(CallStatus status) const
    {
        for (qsizetype i = reports.size() - 1; i >= 0; --i) {
            if (reports.at(i).session.status == status)
                return reports.at(i);
        }
        return std::nullopt;
    }
    bool has(CallStatus status) const { return last(status).has_value(); }
    // Listens to what the call's media decodes, once it exists.
    void listen(const QString &sessionId)
    {
        if (CallMedia *media = client->callMedia(sessionId))
            QObject::connect(media, &CallMedia::audioDecoded, media, [this](const QByteArray &pcm) { hears.add(pcm); });
        client->setRemoteVideoSink(sessionId, &sink, {});
    }
};

// Set in the program run again inside a network namespace with loopback alone.
constexpr char kOnlyLoopback[] = "VELMORA_TEST_ONLY_LOOPBACK";

// Starts this program's `function` of this test in a new network namespace where only
// loopback is up; why it cannot, or nothing once started.
QString startWithOnlyLoopback(QProcess &process, const QString &function)
{
    QStringList unshare{QStringLiteral("--net")};
    if (::geteuid() != 0)
        unshare = QStringList{QStringLiteral("--user"), QStringLiteral("--map-root-user")} + unshare;
    const QStringList loopbackUp{QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                                 QStringLiteral("up")};
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral("unshare"), unshare + loopbackUp);
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QStringLiteral("no network namespace with loopback alone can be made here: ")
            + (probe.error() == QProcess::FailedToStart ? probe.errorString()
                                                        : QString::fromUtf8(probe.readAll()).trimmed());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kOnlyLoopback), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("unshare"),
                  unshare
                      + QStringList{QStringLiteral("sh"), QStringLiteral("-c"), loopbackUp.join(u' ') + QStringLiteral(" && exec \"$@\""),
                                    QStringLiteral("sh"), QCoreApplication::applicationFilePath(), QStringLiteral("tst_xmppcalls"),
                                    function, QStringLiteral("-silent")});
    return {};
}

// A member in a process of its own (CallPartner.cpp) that answers every call: a test kills it,
// freezes it or has it quit, sign out or call.
class PartnerProcess {
public:
    ~PartnerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGCONT);
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    enum Option {
        RelayOnly = 1, // its calls go through the TURN server only
        QtEventDispatcher = 2, // its event loop is Qt's own, which runs no GLib main context
    };
    bool start(const ProsodyServer &server, const QString &name, const QString &store, int options = 0)
    {
        const XmppSettings settings = server.settings();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (options & QtEventDispatcher) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
            m_process.setProcessEnvironment(environment);
        }
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
            while (m_process.canReadLine())
                m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
        });
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("call-partner"), QString::number(settings.port), settings.caFile, name,
                         QLatin1String(XmppFixture::Password), store,
                         (options & RelayOnly) ? QStringLiteral("relay-only") : QString()});
        return waitFor(QStringLiteral("online")).has_value();
    }
    // Once it exited of its own accord.
    bool waitForExit()
    {
        return XmppFixture::waitUntil([this] { return m_process.state() == QProcess::NotRunning; })
            && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    // The first line that starts with `prefix`, once it came.
    std::optional<QString> waitFor(const QString &prefix, int timeoutMs = XmppFixture::WaitMs)
    {
        std::optional<QString> found;
        XmppFixture::waitUntil(
            [&] {
                for (const QString &line : std::as_const(m_lines)) {
                    if (line.startsWith(prefix))
                        found = line;
                }
                return found.has_value();
            },
            timeoutMs);
        return found;
    }
    void tell(const QString &line) { m_process.write((line + QLatin1Char('\n')).toUtf8()); }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    // What its process holds, as it reads it itself: the first answer for which `enough` holds
    // (asked every 100 ms), else the last.
    std::optional<ProcessResources> resources(const std::function<bool(const ProcessResources &)> &enough = {})
    {
        qsizetype seen = m_lines.size();
        QTimer ask;
        QObject::connect(&ask, &QTimer::timeout, &ask, [this] { tell(QStringLiteral("resources")); });
        ask.start(100);
        tell(QStringLiteral("resources"));
        std::optional<ProcessResources> read;
        XmppFixture::waitUntil([&] {
            for (; seen < m_lines.size(); ++seen) {
                const QStringList figures = m_lines.at(seen).split(QLatin1Char(' '));
                if (figures.size() != 6 || figures.first() != QLatin1String("resources"))
                    continue;
                read = ProcessResources{figures.at(1).toInt(), figures.at(2).toInt(), figures.at(3).toInt(),
                                        figures.at(4).toLongLong(), figures.at(5).toLongLong()};
                if (!enough || enough(*read))
                    return true;
            }
            return false;
        });
        return read;
    }

private:
    QProcess m_process;
    QStringList m_lines;
};
} // namespace

class TstXmppCalls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void voiceGoesBothWaysMuteSilencesAndHangUpEndsBoth();
    void aVideoCallShowsThePartnersPictureAndItsFigures();
    void aRelayOnlyCallGoesThroughTheTurnServer_data();
    void aRelayOnlyCallGoesThroughTheTurnServer();
    void aRelayOnlyCallTellsThePartnerNothing();
    void aCallConnectsOnAMachineWithOnlyLoopback();
    void twentyCallsInARowLeaveNothingBehind();
    void twentyVideoCallsKeepNoMemory();
    void aCallEndedAtAnyMomentLeavesNothingBehind_data();
    void aCallEndedAtAnyMomentLeavesNothingBehind();
    void aQuittingAppGivesItsRelayBack();
    void aTakenTurnPortIsGivenUp();
    void anOperatorsCopyKeepsItsPorts();
    void callsThatNeverConnectEndOnBothSides_data();
    void callsThatNeverConnectEndOnBothSides();
    void onlyThePartnersDeviceChangesTheCall();
    void aMemberWhoseDeviceIsMissingOrFailsCannotCall_data();
    void aMemberWhoseDeviceIsMissingOrFailsCannotCall();
    void aPartnerWhoIsGoneEndsTheCall_data();
    void aPartnerWhoIsGoneEndsTheCall();
    void aDeadCallerStopsRinging_data();
    void aDeadCallerStopsRinging();
    void anUnseenDeviceStopsRingingWhenItGoes();
    void onlyThePartnersOwnKeyCarriesMedia_data();
    void onlyThePartnersOwnKeyCarriesMedia();
    void aCallWithoutACommonCodecNeverConnects_data();
    void aCallWithoutACommonCodecNeverConnects();
    void picturesGoBothWaysWithoutBundle_data();
    void picturesGoBothWaysWithoutBundle();
    void anOfferUnderOtherPayloadNumbersIsAnsweredOnThem();
    void candidatesWhereNoPeerCanBeAreNeverTried_data();
    void candidatesWhereNoPeerCanBeAreNeverTried();
    void aProposalTheServerRefusesEndsTheCall();
    void theProtocolsEdges_data();
    void theProtocolsEdges();

private:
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
    // Two members whose calls go through a relay only, on a Prosody and a coturn that logs its
    // allocations, both of their own: made by the first row that needs them.
    struct Relayed {
        TurnServer turn{TurnServer::Config::LoggingSessions, 10};
        ProsodyServer server;
        std::unique_ptr<Member> caller;
        std::unique_ptr<Member> callee;
        ProcessResources before;
    };
    std::unique_ptr<Relayed> m_relayed;
};

void TstXmppCalls::initTestCase()
{
    Localization::install();
    m_server = std::make_unique<ProsodyServer>();
    // The repo's Prosody names its coturn to members; its ejabberd names no TURN server.
    if (!ProsodyServer::isEjabberd()) {
        // As the README runs them on one machine: coturn of the repo's configuration, its host
        // 127.0.0.1 for Prosody; the members' devices choose their own addresses.
        m_turn = std::make_unique<TurnServer>();
        QVERIFY2(m_turn->start(), qPrintable(m_turn->output()));
        m_server->useTurn(m_turn->port(), m_turn->secret());
    }
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
    m_fixture = std::make_unique<XmppFixture>(*m_server);
    m_ann = member(QStringLiteral("ann"), 440);
    m_ben = member(QStringLiteral("ben"), 880);
    m_ida = member(QStringLiteral("ida"), 660);
    QVERIFY(m_ann && m_ben && m_ida);
    QVERIFY(XmppFixture::befriend(*m_ann->client, *m_ben->client));
    QVERIFY(XmppFixture::befriend(*m_ida->client, *m_ben->client));
    QVERIFY(XmppFixture::befriend(*m_ann->client, *m_ida->client));
}

void TstXmppCalls::init()
{
    for (Member *m : {m_ann.get(), m_ben.get(), m_ida.get()}) {
        m->reports.clear();
        m->hears.clear();
        m->sink.setVideoFrame({});
    }
}

// A case that failed half-way leaves no call behind for the next: the pool's members hang up
// what is still open and wait until each end has heard it.
void TstXmppCalls::cleanup()
{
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
    QVERIFY(XmppFixture::waitUntil([&] {
        return std::all_of(pool.cbegin(), pool.cend(), [&open](const Member *m) { return open(m).isEmpty(); });
    }));
}

void TstXmppCalls::cleanupTestCase()
{
    m_relayed.reset();
    m_ann.reset();
    m_ben.reset();
    m_ida.reset();
    m_fixture.reset();
    m_server.reset();
    m_turn.reset();
}

std::unique_ptr<Member> TstXmppCalls::member(const QString &prefix, int toneHz, bool relayOnly,
                                             const std::function<void(CallMediaSettings &)> &devices, bool trialServer,
                                             const ProsodyServer *server)
{
    auto m = std::make_unique<Member>();
    m->name = XmppFixture::member(prefix);
    XmppSettings settings = (server ? server : m_server.get())->settings();
    settings.trustLoopback = trialServer;
    settings.media.testToneHz = toneHz;
    settings.media.relayOnly = relayOnly;
    if (devices)
        devices(settings.media);
    m->client = m_fixture->makeClient(m->name, settings);
    Member *raw = m.get();
    connect(m->client.get(), &MessagingClient::callStatusChanged, this,
            [raw](const CallSession &session, CallReason reason, const MessagingStatus &error) {
                raw->reports.append({session, reason, error});
            });
    if (!XmppFixture::signIn(*m->client, m->name))
        return nullptr;
    return m;
}

CallSession TstXmppCalls::call(Member &a, Member &b, CallType type, bool answer, int timeoutSeconds)
{
    const MessagingResult<CallSession> started =
        XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
            a->startCall(b.name, type, timeoutSeconds, c, d);
        });
    if (!started.ok()) {
        qWarning() << "the call did not start:" << started.error->description;
        return {};
    }
    a.listen(started.value.sessionId);
    if (!XmppFixture::waitUntil([&] { return b.has(CallStatus::Incoming); }))
        return {};
    const CallSession incoming = b.last(CallStatus::Incoming)->session;
    if (!answer)
        return incoming;
    b->answerCall(incoming.sessionId);
    b.listen(incoming.sessionId);
    if (!XmppFixture::waitUntil([&] { return a.has(CallStatus::Accepted) && b.has(CallStatus::Accepted); }))
        return {};
    return incoming;
}

void TstXmppCalls::voiceGoesBothWaysMuteSilencesAndHangUpEndsBoth()
{
    Member *a = m_ann.get();
    Member *b = m_ben.get();
    const CallSession session = call(*a, *b, CallType::Voice);
    QVERIFY(!session.sessionId.isEmpty());
    QCOMPARE(session.peer, a->name);
    QCOMPARE(session.type, CallType::Voice);
    // Both ends say how they are connected: directly, on one machine.
    QCOMPARE(a->last(CallStatus::Accepted)->session.connectType, CallConnectType::Direct);
    QCOMPARE(b->last(CallStatus::Accepted)->session.connectType, CallConnectType::Direct);
    QCOMPARE(a->last(CallStatus::Accepted)->session.peer, b->name);

    QVERIFY2(XmppFixture::waitUntil([&] { return b->hears.hears(440, 200) && a->hears.hears(880, 200); }),
             qPrintable(QStringLiteral("%1 hears 440 Hz: %2, %3 hears 880 Hz: %4")
                            .arg(b->name)
                            .arg(b->hears.share(440, 200))
                            .arg(a->name)
                            .arg(a->hears.share(880, 200))));

    (*a)->setCallMuted(session.sessionId, true);
    // What was on its way plays out; then the tone is gone: nothing more arrives (the sender
    // sends nothing), or what arrives is not the tone.
    qint64 heard = -1;
    QElapsedTimer quiet;
    QVERIFY2(XmppFixture::waitUntil([&] {
                 if (b->hears.heard() != heard) {
                     heard = b->hears.heard();
                     quiet.start();
                 }
                 return quiet.elapsed() > 300 || b->hears.share(440, 200) < 0.1;
             }),
             qPrintable(QString::number(b->hears.share(440, 200))));
    QVERIFY(a->hears.hears(880, 200));
    (*a)->setCallMuted(session.sessionId, false);
    QVERIFY(XmppFixture::waitUntil([&] { return b->hears.hears(440, 200); }));

    // Hung up: both ends hear it, the one that hung up too, and the media stop.
    QVERIFY(!(*a)->endCall(session.sessionId, CallReason::Hangup));
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected) && b->has(CallStatus::Disconnected); }));
    QCOMPARE(a->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
    QCOMPARE(b->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
    QVERIFY(!b->last(CallStatus::Disconnected)->error);
    QVERIFY(!(*a)->callMedia(session.sessionId));
    QVERIFY(!(*b)->callMedia(session.sessionId));
    // Gone on both sides.
    QVERIFY((*a)->endCall(session.sessionId, CallReason::Hangup));
    QVERIFY((*b)->endCall(session.sessionId, CallReason::Hangup));
}

void TstXmppCalls::aVideoCallShowsThePartnersPictureAndItsFigures()
{
    Member *a = m_ann.get();
    Member *b = m_ben.get();
    const CallSession session = call(*a, *b, CallType::Video);
    QVERIFY(!session.sessionId.isEmpty());
    QCOMPARE(session.type, CallType::Video);

    // The test pattern arrives at its size on each side.
    QVERIFY(XmppFixture::waitUntil([&] { return b->sink.videoFrame().isValid() && a->sink.videoFrame().isValid(); }));
    QCOMPARE(b->sink.videoFrame().size(), QSize(352, 288));
    QCOMPARE(a->sink.videoFrame().size(), QSize(352, 288));

    // The figures are the media's own, refreshed every second.
    QVERIFY(XmppFixture::waitUntil([&] {
        const CallStats seen = (*b)->callStats(session.sessionId);
        return seen.frameRate > 0 && seen.remoteBitrate > 0 && seen.localBitrate > 0 && seen.timeDelay > 0;
    }));
    QTest::qWait(2000);
    for (Member *side : {a, b}) {
        const CallStats stats = (*side)->callStats(session.sessionId);
        QCOMPARE(QSize(stats.videoWidth, stats.videoHeight), QSize(352, 288));
        // At most the 15 a second sent; fewer on a loaded machine.
        QVERIFY2(stats.frameRate >= 1 && stats.frameRate <= 20, qPrintable(QString::number(stats.frameRate)));
        // A loopback trip, plus what a loaded machine keeps the media's threads waiting.
        QVERIFY2(stats.timeDelay >= 1 && stats.timeDelay < 3000, qPrintable(QString::number(stats.timeDelay)));
        QVERIFY2(stats.localBitrate > 0 && stats.localBitrate < 2000, qPrintable(QString::number(stats.localBitrate)));
        QVERIFY2(stats.remoteBitrate > 0 && stats.remoteBitrate < 2000,
                 qPrintable(QString::number(stats.remoteBitrate)));
        QVERIFY(stats.lostPacketCount >= 0 && stats.lostPacketCount < 50);
    }
    QVERIFY(!(*b)->endCall(session.sessionId, CallReason::Hangup));
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
    // No figures of a call that is over.
    QCOMPARE((*a)->callStats(session.sessionId).frameRate, 0);
}

// Another program takes the port chosen for a TURN server before coturn binds it: coturn
// starts on another port, which it holds itself.
void TstXmppCalls::aTakenTurnPortIsGivenUp()
{
    if (!m_turn)
        QSKIP("the server names no TURN server");
    TurnServer turn;
    const int chosen = turn.port();
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost, quint16(chosen)));
    QVERIFY2(turn.start(), qPrintable(turn.output()));
    QVERIFY(turn.port() != chosen);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(turn.port()));
    QVERIFY(socket.waitForConnected(XmppFixture::WaitMs));
}

// An operator's copy of the TURN server's configuration names the port and the relay ports,
// start-coturn none: coturn listens on the copy's port, and a relayed call's relays are on the
// copy's ports, not on the script's own range.
void TstXmppCalls::anOperatorsCopyKeepsItsPorts()
{
    if (!m_turn)
        QSKIP("the server names no TURN server");
    TurnServer turn(TurnServer::Config::PortsInTheCopy, 10);
    QVERIFY2(turn.start(), qPrintable(turn.output()));
    ProsodyServer server;
    server.useTurn(turn.port(), turn.secret());
    QVERIFY2(server.start(), qPrintable(server.output()));
    auto relayed = member(QStringLiteral("opa"), 440, true, {}, true, &server);
    auto callee = member(QStringLiteral("oma"), 880, false, {}, true, &server);
    QVERIFY(relayed && callee);
    QVERIFY(XmppFixture::befriend(*relayed->client, *callee->client));
    const CallSession session = call(*relayed, *callee, CallType::Voice);
    QVERIFY(!session.sessionId.isEmpty());
    QCOMPARE(relayed->last(CallStatus::Accepted)->session.connectType, CallConnectType::Relayed);
    // coturn logs each relay it opens (its RTCP port and the one it keeps for it too).
    static const QRegularExpression opened(
        QStringLiteral("Local (?:reserved )?relay addr(?: \\(RTCP\\))?: .+:([0-9]+)\n"));
    QList<int> ports;
    for (const QRegularExpressionMatch &match : opened.globalMatch(turn.output()))
        ports.append(match.captured(1).toInt());
    QVERIFY2(!ports.isEmpty(), qPrintable(turn.output().right(4000)));
    const auto [first, last] = turn.relayPorts();
    for (const int port : std::as_const(ports))
        QVERIFY2(port >= first && port <= last,
                 qPrintable(QStringLiteral("relay port %1 outside %2-%3").arg(port).arg(first).arg(last)));
    QVERIFY(!(*callee)->endCall(session.sessionId, CallReason::Hangup));
    QVERIFY(XmppFixture::waitUntil([&] { return relayed->has(CallStatus::Disconnected); }));
}

void TstXmppCalls::aRelayOnlyCallGoesThroughTheTurnServer_data()
{
    QTest::addColumn<bool>("relayDies");
    QTest::newRow("hung up") << false;
    // The TURN server goes away mid-call: the media no longer get through, on both sides,
    // though both members are online, and that is what each reads.
    QTest::newRow("the relay dies") << true;
}

// The README's one-machine relay: the device's own sockets reach coturn on loopback by
// themselves.
void TstXmppCalls::aRelayOnlyCallGoesThroughTheTurnServer()
{
    QFETCH(bool, relayDies);
    if (!m_turn)
        QSKIP("the server names no TURN server");
    if (relayDies) {
        // A relay with nothing allocated yet: what the program's earlier calls left there does
        // not count against this one.
        m_turn->stop();
        QVERIFY2(m_turn->start(), qPrintable(m_turn->output()));
    }
    auto a = member(QStringLiteral("eva"), 440, true);
    Member *b = m_ben.get();
    QVERIFY(a);
    QVERIFY(XmppFixture::befriend(*a->client, *b->client));
    const CallSession session = call(*a, *b, CallType::Voice);
    QVERIFY(!session.sessionId.isEmpty());
    QCOMPARE(a->last(CallStatus::Accepted)->session.connectType, CallConnectType::Relayed);
    QCOMPARE(b->last(CallStatus::Accepted)->session.connectType, CallConnectType::Relayed);
    QVERIFY(XmppFixture::waitUntil([&] { return b->hears.hears(440, 200) && a->hears.hears(880, 200); }));
    if (!relayDies) {
        QVERIFY(!(*a)->endCall(session.sessionId, CallReason::Hangup));
        QVERIFY(XmppFixture::waitUntil([&] { return b->has(CallStatus::Disconnected); }));
        return;
    }
    m_turn->stop();
    const bool ended = XmppFixture::waitUntil(
        [&] { return a->has(CallStatus::Disconnected) && b->has(CallStatus::Disconnected); },
        CallMediaSettings().silenceMs + XmppFixture::WaitMs);
    QVERIFY2(m_turn->start(), qPrintable(m_turn->output()));
    QVERIFY(ended);
    for (const Member *side : {a.get(), b}) {
        const Report report = *side->last(CallStatus::Disconnected);
        QCOMPARE(report.reason, CallReason::Failed);
        QCOMPARE(report.session.failure, CallFailure::Media);
        QVERIFY(report.error);
        QCOMPARE(report.error->description, QStringLiteral("通话的声音和画面无法连通"));
    }
}

// Two members on a machine whose only interface is loopback, their servers there too: the call
// connects on loopback. The program runs the case again in a network namespace of its own
// (as root, or as the root of a user namespace where users may make one), skipped where it
// cannot make one.
void TstXmppCalls::aCallConnectsOnAMachineWithOnlyLoopback()
{
    if (!qEnvironmentVariableIsSet(kOnlyLoopback)) {
        QProcess inside;
        if (const QString why = startWithOnlyLoopback(inside, QString::fromLatin1(QTest::currentTestFunction()));
            !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(XmppFixture::waitUntil([&] { return inside.state() == QProcess::NotRunning; }, 240000));
        // What failed inside, and where.
        const QStringList failures = QString::fromUtf8(inside.readAll()).split(u'\n').filter(QRegularExpression(QStringLiteral("^(FAIL|   Loc)")));
        QVERIFY2(inside.exitStatus() == QProcess::NormalExit && inside.exitCode() == 0, qPrintable(failures.join(u' ')));
        return;
    }
    QVERIFY2(CallLocalAddresses::machine().isEmpty(), "an interface besides loopback is up");
    Member *a = m_ann.get();
    Member *b = m_ben.get();
    const CallSession session = call(*a, *b, CallType::Voice);
    QVERIFY(!session.sessionId.isEmpty());
    QCOMPARE(a->last(CallStatus::Accepted)->session.connectType, CallConnectType::Direct);
    QVERIFY(XmppFixture::waitUntil([&] { return b->hears.hears(440, 200) && a->hears.hears(880, 200); }));
    QVERIFY(!(*a)->endCall(session.sessionId, CallReason::Hangup));
    QVERIFY(XmppFixture::waitUntil([&] { return b->has(CallStatus::Disconnected); }));
}

// Calls one after another, direct and through the relay alone, each connecting: every call's
// sockets, descriptors and threads go with it, and its TURN allocations are given back (a
// Refresh of lifetime 0) rather than left to expire, so the relay's ten ports never run out.
// Its servers are its own: partners that other cases kill hold their allocations until they
// expire.
void TstXmppCalls::twentyCallsInARowLeaveNothingBehind()
{
    if (!m_turn)
        QSKIP("the server names no TURN server");
    TurnServer turn(TurnServer::Config::LoggingSessions, 10);
    QVERIFY2(turn.start(), qPrintable(turn.output()));
    ProsodyServer server;
    server.useTurn(turn.port(), turn.secret());
    QVERIFY2(server.start(), qPrintable(server.output()));
    auto direct = member(QStringLiteral("dan"), 440, false, {}, true, &server);
    auto relayed = member(QStringLiteral("ray"), 440, true, {}, true, &server);
    auto callee = member(QStringLiteral("bea"), 880, false, {}, true, &server);
    QVERIFY(direct && relayed && callee);
    QVERIFY(XmppFixture::befriend(*direct->client, *callee->client));
    QVERIFY(XmppFixture::befriend(*relayed->client, *callee->client));
    Member *b = callee.get();
    const auto callOnce = [&](Member &a, CallConnectType expected) {
        a.reports.clear();
        b->reports.clear();
        const CallSession session = call(a, *b, CallType::Voice);
        if (session.sessionId.isEmpty())
            return false;
        const bool connected = a.last(CallStatus::Accepted)->session.connectType == expected;
        (*b)->endCall(session.sessionId, CallReason::Hangup);
        return XmppFixture::waitUntil([&] { return a.has(CallStatus::Disconnected) && b->has(CallStatus::Disconnected); })
            && connected;
    };
    // What coturn's log holds: each allocation made, refreshed to a lifetime of 0, and deleted.
    const auto logged = [&turn](const char *line) { return int(turn.output().count(QLatin1String(line))); };
    // The first call loads what every call shares (plugins, GStreamer's and GLib's own threads).
    QVERIFY(callOnce(*direct, CallConnectType::Direct));
    QTest::qWait(3000);
    const ProcessResources before = ProcessResources::now();
    const int sessionsBefore = logged(": new, realm=");
    QElapsedTimer clock;
    clock.start();
    // coturn frees the port of an allocation given back at a round of its own, a second or two
    // later, and the calls come faster: each call waits until those of the call before the last
    // are deleted, so that no more than two calls' allocations stand at once.
    QList<int> madeBy; // allocations made, once each call ended
    for (int round = 0; round < 20; ++round) {
        const bool relay = round % 2;
        QVERIFY2(round < 2 || XmppFixture::waitUntil([&] { return logged(": delete: realm=") >= madeBy.at(round - 2); }),
                 qPrintable(QStringLiteral("the allocations of call %1 were not given back").arg(round - 2)));
        QVERIFY2(callOnce(relay ? *relayed : *direct, relay ? CallConnectType::Relayed : CallConnectType::Direct),
                 qPrintable(QStringLiteral("call %1 (%2) did not connect; %3; coturn's relay ports ran out %4 times")
                                .arg(round)
                                .arg(relay ? "relayed" : "direct")
                                .arg(ProcessResources::now().toString())
                                .arg(logged("no available ports"))));
        madeBy.append(logged(": new, realm="));
    }
    qInfo() << "twenty calls in" << clock.elapsed() << "ms";
    clock.restart();
    QVERIFY2(XmppFixture::waitUntil([&] { return ProcessResources::now().noMoreThan(before); }),
             qPrintable(QStringLiteral("before %1, after %2").arg(before.toString(), ProcessResources::now().toString())));
    qInfo() << "the last call's resources gone" << clock.elapsed() << "ms after its end";
    // Every allocation of these calls was refreshed to a lifetime of 0 and deleted.
    const auto closed = [&] {
        const int made = logged(": new, realm=") - sessionsBefore;
        return made > 0 && logged(", lifetime=0\n") >= made && logged(": delete: realm=") >= made + sessionsBefore;
    };
    QVERIFY2(XmppFixture::waitUntil(closed), qPrintable(turn.output().right(4000)));
    qInfo() << "its allocations deleted" << clock.elapsed() << "ms after its end";
    QCOMPARE(logged("no available ports"), 0);
}

// Video calls one after another in one member's process, placed by either side: the heap holds
// after the twentieth what it held after the first (give or take what caches keep), so no call
// keeps memory of its own. The resident figures are the closing note's, not checked: they also
// count what the C library keeps free for later.
void TstXmppCalls::twentyVideoCallsKeepNoMemory()
{
    Member *a = m_ann.get();
    const QString name = absentBuddyOf(*a, QStringLiteral("vid"));
    QVERIFY(!name.isEmpty());
    QTemporaryDir store;
    PartnerProcess partner;
    QVERIFY(partner.start(*m_server, name, store.path()));
    QVERIFY(XmppFixture::waitUntil([&] { return (*a)->isAvailable(name); }));
    // A call that connects and shows the partner's picture, then hangs up: the partner's
    // resources once its media have gone.
    std::optional<ProcessResources> first;
    const auto callOnce = [&](int round) -> std::optional<ProcessResources> {
        a->reports.clear();
        a->sink.setVideoFrame({});
        QString sessionId;
        if (round % 2) {
            partner.tell(QStringLiteral("call %1 video").arg(a->name));
            if (!XmppFixture::waitUntil([&] { return a->has(CallStatus::Incoming); }))
                return std::nullopt;
            sessionId = a->last(CallStatus::Incoming)->session.sessionId;
            (*a)->answerCall(sessionId);
        } else {
            const MessagingResult<CallSession> started =
                XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
                    (*a)->startCall(name, CallType::Video, 50, c, d);
                });
            if (!started.ok())
                return std::nullopt;
            sessionId = started.value.sessionId;
        }
        a->listen(sessionId);
        if (!XmppFixture::waitUntil([&] { return a->has(CallStatus::Accepted) && a->sink.videoFrame().isValid(); }))
            return std::nullopt;
        (*a)->endCall(sessionId, CallReason::Hangup);
        if (!partner.waitFor(QStringLiteral("ended ") + sessionId))
            return std::nullopt;
        // The first call's own threads go within moments; the next ones' are waited for.
        if (!first) {
            QTest::qWait(3000);
            return partner.resources();
        }
        return partner.resources([&](const ProcessResources &now) { return now.noMoreThan(*first); });
    };
    QElapsedTimer clock;
    clock.start();
    std::optional<ProcessResources> last;
    for (int round = 0; round < 20; ++round) {
        last = callOnce(round);
        QVERIFY2(last, qPrintable(QStringLiteral("video call %1 did not connect and end").arg(round)));
        if (!first)
            first = last;
        qInfo().noquote() << "after video call" << round + 1 << last->memoryToString();
    }
    qInfo() << "twenty video calls in" << clock.elapsed() << "ms";
    QVERIFY2(last->noMoreThan(*first), qPrintable(QStringLiteral("after the first %1, after the twentieth %2")
                                                      .arg(first->toString(), last->toString())));
    constexpr qint64 kept = 2 * 1024 * 1024;
    QVERIFY2(last->heapInUse - first->heapInUse <= kept,
             qPrintable(QStringLiteral("after the first %1, after the twentieth %2")
                            .arg(first->memoryToString(), last->memoryToString())));
}

void TstXmppCalls::aCallEndedAtAnyMomentLeavesNothingBehind_data()
{
    QTest::addColumn<QString>("moment");
    // The caller's relay is made and its offer waits while the callee's device rings.
    QTest::newRow("ringing") << "ringing";
    // The callee's answer is just made: its relay is being allocated.
    QTest::newRow("offered") << "offered";
    // Both descriptions went, the relays' candidates are tried.
    QTest::newRow("negotiating") << "negotiating";
    // The media flow, and their statistics are read every second.
    QTest::newRow("connected") << "connected";
}

// A call that ends at any moment, by either side, leaves nothing of its own: each device's
// sockets, descriptors and threads are back to what they were before it, and every relay
// allocated for it is given back to the TURN server.
void TstXmppCalls::aCallEndedAtAnyMomentLeavesNothingBehind()
{
    QFETCH(QString, moment);
    if (!m_turn)
        QSKIP("the server names no TURN server");
    if (!m_relayed) {
        auto relayed = std::make_unique<Relayed>();
        QVERIFY2(relayed->turn.start(), qPrintable(relayed->turn.output()));
        relayed->server.useTurn(relayed->turn.port(), relayed->turn.secret());
        QVERIFY2(relayed->server.start(), qPrintable(relayed->server.output()));
        relayed->caller = member(QStringLiteral("rae"), 440, true, {}, true, &relayed->server);
        relayed->callee = member(QStringLiteral("rob"), 880, true, {}, true, &relayed->server);
        QVERIFY(relayed->caller && relayed->callee);
        QVERIFY(XmppFixture::befriend(*relayed->caller->client, *relayed->callee->client));
        // The first call loads what every call shares (plugins, GStreamer's and GLib's own
        // threads); its own go within moments.
        const CallSession first = call(*relayed->caller, *relayed->callee, CallType::Voice);
        QVERIFY(!first.sessionId.isEmpty());
        (*relayed->caller)->endCall(first.sessionId, CallReason::Hangup);
        QVERIFY(XmppFixture::waitUntil([&] { return relayed->callee->has(CallStatus::Disconnected); }));
        QTest::qWait(3000);
        relayed->before = ProcessResources::now();
        m_relayed = std::move(relayed);
    }
    Member &a = *m_relayed->caller;
    Member &b = *m_relayed->callee;
    a.reports.clear();
    b.reports.clear();
    const auto logged = [this](const char *line) { return int(m_relayed->turn.output().count(QLatin1String(line))); };
    // Who ends the call, once the moment came.
    Member *ender = nullptr;
    QString sessionId;
    const MessagingResult<CallSession> started =
        XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
            a->startCall(b.name, CallType::Voice, 50, c, d);
        });
    QVERIFY(started.ok());
    sessionId = started.value.sessionId;
    CallMedia *callerMedia = a->callMedia(sessionId);
    QVERIFY(callerMedia);
    if (moment == QLatin1String("ringing")) {
        // Once the caller's relay candidate is found, while the callee's device rings.
        bool relayFound = false;
        connect(callerMedia, &CallMedia::localCandidate, this,
                [&relayFound](int, const QString &line) { relayFound = relayFound || line.contains(u" typ relay"); });
        QVERIFY(XmppFixture::waitUntil([&] { return relayFound && b.has(CallStatus::Incoming); }));
        ender = &a;
    } else {
        QVERIFY(XmppFixture::waitUntil([&] { return b.has(CallStatus::Incoming); }));
        b->answerCall(sessionId);
        CallMedia *calleeMedia = b->callMedia(sessionId);
        QVERIFY(calleeMedia);
        if (moment == QLatin1String("offered")) {
            // In the turn its answer is made: the callee's relay is asked for right then.
            connect(calleeMedia, &CallMedia::localDescription, this, [&] { b->endCall(sessionId, CallReason::Hangup); });
        } else if (moment == QLatin1String("negotiating")) {
            // Once the callee's relay candidate is out, before the media flow.
            connect(calleeMedia, &CallMedia::localCandidate, this, [&](int, const QString &line) {
                if (line.contains(u" typ relay") && !b.has(CallStatus::Accepted))
                    a->endCall(sessionId, CallReason::Hangup);
            });
        } else {
            QVERIFY(XmppFixture::waitUntil([&] { return a.has(CallStatus::Accepted) && b.has(CallStatus::Accepted); }));
            ender = &b;
        }
    }
    if (ender)
        QVERIFY(!(*ender)->endCall(sessionId, CallReason::Hangup));
    QVERIFY(XmppFixture::waitUntil([&] { return a.has(CallStatus::Disconnected) && b.has(CallStatus::Disconnected); }));
    QVERIFY2(!a.has(CallStatus::Accepted) || moment == QLatin1String("connected"), "the call connected before its moment");
    const int made = logged(": new, realm=");
    QVERIFY2(made > 0, qPrintable(m_relayed->turn.output().right(4000)));
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(XmppFixture::waitUntil([&] { return ProcessResources::now().noMoreThan(m_relayed->before); }),
             qPrintable(QStringLiteral("before %1, after %2")
                            .arg(m_relayed->before.toString(), ProcessResources::now().toString())));
    QVERIFY2(XmppFixture::waitUntil([&] { return logged(": delete: realm=") >= logged(": new, realm="); }),
             qPrintable(m_relayed->turn.output().right(4000)));
    qInfo() << moment << "freed in" << clock.elapsed() << "ms," << made << "allocations made in all";
}

// A member who quits in a relayed call gives the relay back before the app exits, whatever runs
// its event loop: the partner's process here quits as the app does, under Qt's own event
// dispatcher, where nothing runs GLib's main context any more.
void TstXmppCalls::aQuittingAppGivesItsRelayBack()
{
    if (!m_turn)
        QSKIP("the server names no TURN server");
    TurnServer turn(TurnServer::Config::LoggingSessions, 10);
    QVERIFY2(turn.start(), qPrintable(turn.output()));
    ProsodyServer server;
    server.useTurn(turn.port(), turn.secret());
    QVERIFY2(server.start(), qPrintable(server.output()));
    auto a = member(QStringLiteral("qua"), 440, false, {}, true, &server);
    QVERIFY(a);
    const QString name = absentBuddyOf(*a, QStringLiteral("quy"), &server);
    QVERIFY(!name.isEmpty());
    QTemporaryDir store;
    PartnerProcess partner;
    QVERIFY(partner.start(server, name, store.path(), PartnerProcess::RelayOnly | PartnerProcess::QtEventDispatcher));
    QVERIFY(XmppFixture::waitUntil([&] { return (*a)->isAvailable(name); }));
    const MessagingResult<CallSession> started =
        XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
            (*a)->startCall(name, CallType::Voice, 50, c, d);
        });
    QVERIFY(started.ok());
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Accepted); }));
    QCOMPARE(a->last(CallStatus::Accepted)->session.connectType, CallConnectType::Relayed);
    const auto logged = [&turn](const char *line) { return int(turn.output().count(QLatin1String(line))); };
    QVERIFY(logged(": new, realm=") > 0);
    QElapsedTimer clock;
    clock.start();
    partner.tell(QStringLiteral("quit"));
    QVERIFY(partner.waitForExit());
    const qint64 exited = clock.elapsed();
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
    QCOMPARE(a->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
    // Both sides' allocations are deleted, the quitting partner's among them, long before
    // their lifetime (ten minutes) would end them.
    QVERIFY2(XmppFixture::waitUntil([&] { return logged(": delete: realm=") >= logged(": new, realm="); }),
             qPrintable(turn.output().right(4000)));
    qInfo() << "the partner's app quit in" << exited << "ms; every allocation deleted" << clock.elapsed()
            << "ms after it was told to quit";
}

// Through the relay alone, the partner learns no address of the member's: every candidate it
// receives is the relay's, naming no socket of the member's as its related address.
void TstXmppCalls::aRelayOnlyCallTellsThePartnerNothing()
{
    if (!m_turn)
        QSKIP("the server names no TURN server");
    auto member = this->member(QStringLiteral("uma"), 440, true);
    QVERIFY(member);
    auto partner = handPartnerOf(*member, m_server->settings());
    QVERIFY(partner);
    SsdpWatch ssdp;
    QVERIFY2(ssdp.listen(), "cannot listen for UPnP searches");
    const QString sessionId = callWith(*member, *partner, false, false);
    QVERIFY(!sessionId.isEmpty());
    QVERIFY(XmppFixture::waitUntil([&] { return member->has(CallStatus::Accepted); }));
    QCOMPARE(member->last(CallStatus::Accepted)->session.connectType, CallConnectType::Relayed);
    QTest::qWait(1000);
    QVERIFY(!partner->candidates().isEmpty());
    QStringList own;
    for (const QHostAddress &address : CallLocalAddresses::machine())
        own.append(address.toString());
    for (const CallCandidate &candidate : partner->candidates()) {
        QCOMPARE(candidate.type, QStringLiteral("relay"));
        QVERIFY2(!own.contains(candidate.address), qPrintable(candidate.toSdp()));
        QVERIFY2(QHostAddress(candidate.relatedAddress).isNull() == false
                     && (candidate.relatedAddress == QLatin1String("0.0.0.0") || candidate.relatedAddress == QLatin1String("::"))
                     && candidate.relatedPort == 0,
                 qPrintable(candidate.toSdp()));
    }
    // Nor does the member's router learn of it: no search for one (UPnP) went out.
    QVERIFY2(ssdp.ownSearches().isEmpty(), qPrintable(QStringLiteral("%1 of %2 searches heard were this program's, from %3")
                                                          .arg(ssdp.ownSearches().size())
                                                          .arg(ssdp.heard())
                                                          .arg(ssdp.ownSearches().value(0).toString())));
    (*member)->endCall(sessionId, CallReason::Hangup);
    QVERIFY(XmppFixture::waitUntil([&] { return member->has(CallStatus::Disconnected); }));
}

void TstXmppCalls::callsThatNeverConnectEndOnBothSides_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("callerReason");
    QTest::addColumn<int>("calleeReason");
    // The reasons the call screens write their records by: rejected, in another call, cancelled,
    // and any other reason before connection.
    QTest::newRow("rejected") << "reject" << int(CallReason::Rejected) << int(CallReason::Rejected);
    QTest::newRow("callee busy") << "busy" << int(CallReason::Busy) << -1;
    QTest::newRow("nobody answers") << "timeout" << int(CallReason::NoAnswer) << int(CallReason::NoAnswer);
    QTest::newRow("caller cancels") << "cancel" << int(CallReason::Hangup) << int(CallReason::Hangup);
    QTest::newRow("callee offline") << "offline" << -1 << -1;
}

void TstXmppCalls::callsThatNeverConnectEndOnBothSides()
{
    QFETCH(QString, how);
    QFETCH(int, callerReason);
    QFETCH(int, calleeReason);
    Member *a = m_ann.get();
    Member *b = m_ben.get();
    if (how == QLatin1String("offline")) {
        // A member of its own, who signs out.
        auto leaving = member(QStringLiteral("hal"), 880);
        QVERIFY(leaving);
        QVERIFY(XmppFixture::befriend(*a->client, *leaving->client));
        QVERIFY(!XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { (*leaving)->logoff(false, c, d); }));
        // Once the caller's device has heard the callee leave, the call does not start: no
        // ringing into the void. (A call started before that is hung up again.)
        MessagingStatus refusal;
        QObject context;
        std::function<void()> attempt = [&] {
            (*a)->startCall(leaving->name, CallType::Voice, 50, &context, [&](const MessagingResult<CallSession> &started) {
                refusal = started.error;
                if (started.ok()) {
                    (*a)->endCall(started.value.sessionId, CallReason::Hangup);
                    QTimer::singleShot(50, &context, attempt);
                }
            });
        };
        attempt();
        QVERIFY(XmppFixture::waitUntil([&] { return refusal.has_value(); }));
        QCOMPARE(refusal->code, MessagingErrorCode::Network);
        return;
    }
    Member *c = m_ida.get();
    CallSession busyWith;
    if (how == QLatin1String("busy")) {
        busyWith = call(*c, *b, CallType::Voice);
        QVERIFY(!busyWith.sessionId.isEmpty());
        b->reports.clear();
    }
    const CallSession ringing = call(*a, *b, CallType::Voice, false, how == QLatin1String("timeout") ? 2 : 50);
    if (how == QLatin1String("busy")) {
        QVERIFY(ringing.sessionId.isEmpty());
        QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
        QCOMPARE(int(a->last(CallStatus::Disconnected)->reason), callerReason);
        // The call in progress goes on.
        QVERIFY(b->reports.isEmpty());
        QVERIFY((*c)->callMedia(busyWith.sessionId));
        QVERIFY(!(*c)->endCall(busyWith.sessionId, CallReason::Hangup));
        QVERIFY(XmppFixture::waitUntil([&] { return c->has(CallStatus::Disconnected) && b->has(CallStatus::Disconnected); }));
        return;
    }
    QVERIFY(!ringing.sessionId.isEmpty());
    QCOMPARE(ringing.status, CallStatus::Incoming);
    if (how == QLatin1String("reject"))
        QVERIFY(!(*b)->endCall(ringing.sessionId, CallReason::Rejected));
    else if (how == QLatin1String("cancel"))
        QVERIFY(!(*a)->endCall(ringing.sessionId, CallReason::Hangup));
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected) && b->has(CallStatus::Disconnected); }));
    QCOMPARE(int(a->last(CallStatus::Disconnected)->reason), callerReason);
    QCOMPARE(int(b->last(CallStatus::Disconnected)->reason), calleeReason);
    QVERIFY(!a->has(CallStatus::Accepted));
    QVERIFY(!b->has(CallStatus::Accepted));
    QVERIFY(!(*a)->callMedia(ringing.sessionId));
}

void TstXmppCalls::onlyThePartnersDeviceChangesTheCall()
{
    Member *a = m_ann.get();
    Member *b = m_ben.get();
    const CallSession session = call(*a, *b, CallType::Voice);
    QVERIFY(!session.sessionId.isEmpty());

    // Another device of the partner's own account, and a stranger: neither ends the call.
    const QString stranger = XmppFixture::member(QStringLiteral("eve"));
    auto provisioner = m_fixture->makeClient(stranger);
    QVERIFY(XmppFixture::provision(*provisioner, stranger));
    XmppConnection otherDevice;
    QVERIFY(XmppFixture::open(otherDevice, m_server->settings(), b->name, QStringLiteral("tablet")));
    XmppConnection strangerDevice;
    QVERIFY(XmppFixture::open(strangerDevice, m_server->settings(), stranger, QStringLiteral("raw")));
    const QString callerJid = a->name + QStringLiteral("@localhost/") + XmppClient::resource();
    const QString calleeJid = b->name + QStringLiteral("@localhost/") + XmppClient::resource();
    int refused = 0;
    for (XmppConnection *forger : {&otherDevice, &strangerDevice}) {
        for (const QString &target : {callerJid, calleeJid}) {
            XmppStanza terminate = XmppStanza::fromXml(
                QStringLiteral("<iq type='set' to='%1'><jingle xmlns='%2' action='session-terminate' sid='%3'>"
                               "<reason><success/></reason></jingle></iq>")
                    .arg(target, XmppNs::Jingle, session.sessionId)
                    .toUtf8());
            forger->request(terminate, this, [&refused](const XmppStanza &, const MessagingStatus &error) {
                if (error)
                    ++refused;
            });
            CallSignal retract;
            retract.sessionId = session.sessionId;
            retract.action = CallSignal::Action::Finish;
            retract.reason = QStringLiteral("success");
            forger->send(XmppMessageCodec::encodeCall(Jid::bare(target), retract));
        }
    }
    QVERIFY(XmppFixture::waitUntil([&] { return refused == 4; }));
    // Whatever else they sent has arrived by now.
    QTest::qWait(300);
    QVERIFY(!a->has(CallStatus::Disconnected));
    QVERIFY(!b->has(CallStatus::Disconnected));
    QVERIFY(b->hears.hears(440, 200));

    QVERIFY(!(*b)->endCall(session.sessionId, CallReason::Hangup));
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
    QCOMPARE(a->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
}

void TstXmppCalls::aMemberWhoseDeviceIsMissingOrFailsCannotCall_data()
{
    QTest::addColumn<bool>("callerLacks");
    QTest::addColumn<QStringList>("microphones"); // the machine's devices
    QTest::addColumn<QStringList>("speakers");
    QTest::addColumn<QString>("why"); // what the member without a working one reads
    const QStringList none;
    const QStringList microphone{QStringLiteral("audiotestsrc")};
    const QStringList output{QStringLiteral("fakesink")};
    // It opens, and fails as it starts ("no file name"), as a device held by another program.
    const QStringList failing{QStringLiteral("filesrc")};
    QTest::newRow("caller without microphone") << true << none << output << "call.noMicrophone";
    QTest::newRow("callee without microphone") << false << none << output << "call.noMicrophone";
    QTest::newRow("callee without sound output") << false << microphone << none << "call.noSpeaker";
    QTest::newRow("caller's microphone fails") << true << failing << output << "call.deviceFailed";
    QTest::newRow("callee's microphone fails") << false << failing << output << "call.deviceFailed";
}

// No call connects in silence: the member without the device learns why (the call screen's
// error path), the partner that the call failed.
void TstXmppCalls::aMemberWhoseDeviceIsMissingOrFailsCannotCall()
{
    QFETCH(bool, callerLacks);
    QFETCH(QStringList, microphones);
    QFETCH(QStringList, speakers);
    QFETCH(QString, why);
    const auto lacking = [&](CallMediaSettings &media) {
        media.testAudio = false;
        media.microphones = microphones;
        media.speakers = speakers;
    };
    auto lacks = member(QStringLiteral("liz"), 440, false, lacking);
    QVERIFY(lacks);
    Member *a = callerLacks ? lacks.get() : m_ann.get();
    Member *b = callerLacks ? m_ben.get() : lacks.get();
    QVERIFY(XmppFixture::befriend(*a->client, *b->client));
    why = Localization::text(why);
    const MessagingResult<CallSession> started =
        XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
            (*a)->startCall(b->name, CallType::Voice, 50, c, d);
        });
    if (callerLacks) {
        QVERIFY(!started.ok());
        QCOMPARE(started.error->description, why);
        QTest::qWait(300);
        QVERIFY(b->reports.isEmpty());
        return;
    }
    QVERIFY(started.ok());
    QVERIFY(XmppFixture::waitUntil([&] { return b->has(CallStatus::Incoming); }));
    (*b)->answerCall(started.value.sessionId);
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected) && b->has(CallStatus::Disconnected); }));
    const Report callee = *b->last(CallStatus::Disconnected);
    QCOMPARE(callee.reason, CallReason::Failed);
    QVERIFY(callee.error);
    QCOMPARE(callee.error->description, why);
    const Report caller = *a->last(CallStatus::Disconnected);
    QCOMPARE(caller.reason, CallReason::Failed);
    QVERIFY(caller.error);
    QCOMPARE(caller.error->description, Localization::text("call.partnerFailed"));
    QVERIFY(!a->has(CallStatus::Accepted) && !b->has(CallStatus::Accepted));
}

QString TstXmppCalls::absentBuddyOf(Member &member, const QString &prefix, const ProsodyServer *server)
{
    const QString name = XmppFixture::member(prefix);
    auto client = m_fixture->makeClient(name + QStringLiteral("-once"), (server ? server : m_server.get())->settings());
    if (!XmppFixture::signIn(*client, name) || !XmppFixture::befriend(*member.client, *client)
        || XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { client->logoff(false, c, d); }))
        return {};
    // Gone for the member too: a device signing in as the buddy next is then the only one the
    // member sees, and this one's going, which the server may pass on late, ends no call of it.
    client.reset();
    if (!XmppFixture::waitUntil([&] { return !member->isAvailable(name); }))
        return {};
    return name;
}

std::unique_ptr<HandPartner> TstXmppCalls::handPartnerOf(Member &member, const XmppSettings &settings)
{
    const QString name = absentBuddyOf(member, QStringLiteral("hand"));
    auto partner = std::make_unique<HandPartner>(settings, 660);
    if (name.isEmpty() || !partner->signIn(name, QLatin1String(XmppFixture::Password))
        || !XmppFixture::waitUntil([&] { return member->isAvailable(name); }))
        return nullptr;
    return partner;
}

QString TstXmppCalls::callWith(Member &member, HandPartner &partner, bool memberCalls, bool video)
{
    QString sessionId;
    if (memberCalls) {
        const MessagingResult<CallSession> started =
            XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
                member->startCall(Jid::node(partner.jid()), video ? CallType::Video : CallType::Voice, 50, c, d);
            });
        sessionId = started.value.sessionId;
    } else {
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

void TstXmppCalls::aPartnerWhoIsGoneEndsTheCall_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("reads"); // what the member reads of it; empty: the call is over
    // The process dies: the server sees its connection go and tells the member at once.
    QTest::newRow("killed") << "kill" << int(CallReason::Failed) << int(CallFailure::PartnerGone)
                            << QStringLiteral("对方已离线，通话已中断");
    // The app quits or signs out: its session-terminate comes before its stream closes. It hung
    // up, and its own side keeps the call's record.
    QTest::newRow("quits") << "quit" << int(CallReason::Hangup) << int(CallFailure::None) << QString();
    QTest::newRow("signs out") << "logoff" << int(CallReason::Hangup) << int(CallFailure::None) << QString();
    // The process stops (or its network does) and the server has not noticed yet: nothing of
    // the partner's media or reports arrives any more, though its device is still online.
    QTest::newRow("frozen") << "freeze" << int(CallReason::Failed) << int(CallFailure::Media)
                            << QStringLiteral("通话的声音和画面无法连通");
}

// Each way a connected partner can go ends the call on the member's side, with what happened,
// and the member can be called again at once.
void TstXmppCalls::aPartnerWhoIsGoneEndsTheCall()
{
    QFETCH(QString, how);
    QFETCH(int, reason);
    QFETCH(int, failure);
    QFETCH(QString, reads);
    Member *a = m_ann.get();
    const QString name = absentBuddyOf(*a, QStringLiteral("far"));
    QVERIFY(!name.isEmpty());
    QTemporaryDir store;
    PartnerProcess partner;
    QVERIFY(partner.start(*m_server, name, store.path()));
    QVERIFY(XmppFixture::waitUntil([&] { return (*a)->isAvailable(name); }));
    const MessagingResult<CallSession> started =
        XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
            (*a)->startCall(name, CallType::Video, 50, c, d);
        });
    QVERIFY(started.ok());
    a->listen(started.value.sessionId);
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Accepted); }));
    QVERIFY(partner.waitFor(QStringLiteral("accepted")));
    QVERIFY(XmppFixture::waitUntil([&] { return a->hears.hears(440, 200); }));

    QElapsedTimer clock;
    clock.start();
    if (how == QLatin1String("kill"))
        partner.signal(SIGKILL);
    else if (how == QLatin1String("freeze"))
        partner.signal(SIGSTOP);
    else
        partner.tell(how);
    QVERIFY2(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); },
                                    CallMediaSettings().silenceMs + XmppFixture::WaitMs),
             "the call goes on with a partner who is gone");
    qInfo() << how << "ended the member's side after" << clock.elapsed() << "ms";
    const Report ended = *a->last(CallStatus::Disconnected);
    QCOMPARE(int(ended.reason), reason);
    QCOMPARE(int(ended.session.failure), failure);
    QCOMPARE(ended.error.has_value(), !reads.isEmpty());
    if (ended.error)
        QCOMPARE(ended.error->description, reads);
    QVERIFY(!(*a)->callMedia(started.value.sessionId));
    if (how == QLatin1String("quit") || how == QLatin1String("logoff")) {
        // The side that went wrote the call down as hung up before its stream closed.
        const std::optional<QString> record = partner.waitFor(QStringLiteral("ended "));
        QVERIFY(record);
        QCOMPARE(record->section(QLatin1Char(' '), 2), QStringLiteral("%1 0").arg(int(CallReason::Hangup)));
    }

    // Not busy any more: another member's call rings.
    Member *c = m_ida.get();
    const MessagingResult<CallSession> next =
        XmppFixture::await<CallSession>([&](QObject *context, MessagingClient::Then<CallSession> d) {
            (*c)->startCall(a->name, CallType::Voice, 50, context, d);
        });
    QVERIFY(next.ok());
    QVERIFY(XmppFixture::waitUntil([&] { return a->last(CallStatus::Incoming).has_value(); }));
    QVERIFY(!(*c)->endCall(next.value.sessionId, CallReason::Hangup));
}

void TstXmppCalls::aDeadCallerStopsRinging_data()
{
    QTest::addColumn<bool>("answer");
    // The caller's process dies while the member's device rings.
    QTest::newRow("unanswered") << false;
    // The member answers a caller that froze: the session never comes.
    QTest::newRow("answered") << true;
}

void TstXmppCalls::aDeadCallerStopsRinging()
{
    QFETCH(bool, answer);
    Member *b = m_ben.get();
    const QString name = absentBuddyOf(*b, QStringLiteral("gone"));
    QVERIFY(!name.isEmpty());
    QTemporaryDir store;
    PartnerProcess caller;
    QVERIFY(caller.start(*m_server, name, store.path()));
    QVERIFY(XmppFixture::waitUntil([&] { return (*b)->isAvailable(name); }));
    caller.tell(QStringLiteral("call ") + b->name + QStringLiteral(" voice"));
    QVERIFY(XmppFixture::waitUntil([&] { return b->has(CallStatus::Incoming); }));
    const CallSession ringing = b->last(CallStatus::Incoming)->session;
    QElapsedTimer clock;
    clock.start();
    if (!answer) {
        caller.signal(SIGKILL);
        QVERIFY(XmppFixture::waitUntil([&] { return b->has(CallStatus::Disconnected); }));
        qInfo() << "stopped ringing after" << clock.elapsed() << "ms";
        // As a caller who cancelled: nothing to tell the member of a failure.
        QCOMPARE(b->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
        QVERIFY(!b->last(CallStatus::Disconnected)->error);
        return;
    }
    caller.signal(SIGSTOP);
    (*b)->answerCall(ringing.sessionId);
    QVERIFY(XmppFixture::waitUntil([&] { return b->has(CallStatus::Disconnected); },
                                   XmppCalls::AcceptedMs + XmppFixture::WaitMs));
    qInfo() << "answering failed after" << clock.elapsed() << "ms";
    QCOMPARE(b->last(CallStatus::Disconnected)->reason, CallReason::Failed);
    QCOMPARE(b->last(CallStatus::Disconnected)->session.failure, CallFailure::PartnerGone);
    QVERIFY(!b->has(CallStatus::Accepted));
}

// A friend calls from a device that never said it is online, while another of his devices
// is: its going tells the member nothing, so it is asked whether it is still there, as a
// stranger's device is, and stops ringing when it no longer answers.
void TstXmppCalls::anUnseenDeviceStopsRingingWhenItGoes()
{
    Member *b = m_ben.get();
    const QString name = absentBuddyOf(*b, QStringLiteral("two"));
    QVERIFY(!name.isEmpty());
    const XmppSettings settings = m_server->settings();
    RawXmppStream seen;
    QVERIFY2(seen.open(settings.port, settings.domain, name, QLatin1String(XmppFixture::Password), QStringLiteral("phone")),
             qPrintable(seen.error()));
    seen.sendRaw(QByteArrayLiteral("<presence/>"));
    QVERIFY(XmppFixture::waitUntil([&] { return (*b)->isAvailable(name); }));
    RawXmppStream unseen;
    QVERIFY2(unseen.open(settings.port, settings.domain, name, QLatin1String(XmppFixture::Password), QStringLiteral("tablet")),
             qPrintable(unseen.error()));
    CallSignal propose;
    propose.sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    propose.type = CallType::Voice;
    unseen.sendRaw(XmppMessageCodec::encodeCall(Jid::make(b->name, settings.domain), propose).toXml());
    QVERIFY(XmppFixture::waitUntil([&] { return b->has(CallStatus::Incoming); }));
    QVERIFY(!(*b)->isDeviceAvailable(unseen.jid()));
    QElapsedTimer clock;
    clock.start();
    unseen.close();
    QVERIFY2(XmppFixture::waitUntil([&] { return b->has(CallStatus::Disconnected); }), "it rings on for a device gone");
    qInfo() << "stopped ringing" << clock.elapsed() << "ms after the device went";
    QCOMPARE(b->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
    QVERIFY((*b)->isAvailable(name));
}

void TstXmppCalls::onlyThePartnersOwnKeyCarriesMedia_data()
{
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QString>("fingerprint"); // empty: the real one
    QTest::addColumn<bool>("memberCalls");
    const auto hex = [](const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(':').toUpper()); };
    QByteArray random(32, 0);
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char(0x11 * (i % 15) + 3);
    QFile ca(m_server->settings().caFile);
    const QList<QSslCertificate> other = ca.open(QIODevice::ReadOnly) ? QSslCertificate::fromData(ca.readAll())
                                                                       : QList<QSslCertificate>();
    QVERIFY(!other.isEmpty());
    QTest::newRow("a made-up fingerprint") << "sha-256" << hex(random) << false;
    QTest::newRow("another certificate's") << "sha-256" << hex(other.first().digest(QCryptographicHash::Sha256)) << false;
    QTest::newRow("another certificate's, in the answer")
        << "sha-256" << hex(other.first().digest(QCryptographicHash::Sha256)) << true;
    QTest::newRow("SHA-1") << "sha-1" << hex(other.first().digest(QCryptographicHash::Sha1)) << false;
    QTest::newRow("the real digest under another hash's name") << "sha-512" << QString() << false;
}

// The member's media play only what comes with the key the partner's signalling named: any
// other key ends the call before a sound of it is heard, and the partner is told why.
void TstXmppCalls::onlyThePartnersOwnKeyCarriesMedia()
{
    QFETCH(QString, hash);
    QFETCH(QString, fingerprint);
    QFETCH(bool, memberCalls);
    Member *a = m_ann.get();
    auto partner = handPartnerOf(*a, m_server->settings());
    QVERIFY(partner);
    partner->alter = [&](CallDescription &description) {
        for (CallDescription::Content &content : description.contents) {
            content.hash = hash;
            if (!fingerprint.isEmpty())
                content.fingerprint = fingerprint;
        }
    };
    const QString sessionId = callWith(*a, *partner, memberCalls, false);
    QVERIFY(!sessionId.isEmpty());
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
    const Report ended = *a->last(CallStatus::Disconnected);
    QCOMPARE(ended.reason, CallReason::Failed);
    QCOMPARE(ended.session.failure, CallFailure::PartnerKey);
    QVERIFY(!a->has(CallStatus::Accepted));
    QCOMPARE(a->hears.heard(), qint64(0));
    QVERIFY(XmppFixture::waitUntil(
        [&] { return partner->received().contains(QStringLiteral("session-terminate security-error")); }));
}

void TstXmppCalls::aCallWithoutACommonCodecNeverConnects_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("media");
    QTest::addColumn<QStringList>("codecs"); // each payload type offered: "id name/clock rate"
    QTest::newRow("voice in PCMU and G722") << false << "audio" << QStringList{"0 PCMU/8000", "9 G722/8000"};
    QTest::newRow("video in H.264") << true << "video" << QStringList{"102 H264/90000"};
}

void TstXmppCalls::aCallWithoutACommonCodecNeverConnects()
{
    QFETCH(bool, video);
    QFETCH(QString, media);
    QFETCH(QStringList, codecs);
    Member *a = m_ann.get();
    auto partner = handPartnerOf(*a, m_server->settings());
    QVERIFY(partner);
    partner->alter = [&](CallDescription &description) {
        for (CallDescription::Content &content : description.contents) {
            if (content.media != media)
                continue;
            content.payloads.clear();
            for (const QString &codec : std::as_const(codecs)) {
                const QString map = codec.section(QLatin1Char(' '), 1);
                content.payloads.append({codec.section(QLatin1Char(' '), 0, 0).toInt(), map.section(QLatin1Char('/'), 0, 0),
                                         map.section(QLatin1Char('/'), 1).toInt(), 0, {}, {}});
            }
        }
    };
    QVERIFY(!callWith(*a, *partner, false, video).isEmpty());
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
    const Report ended = *a->last(CallStatus::Disconnected);
    QCOMPARE(ended.reason, CallReason::Failed);
    QCOMPARE(ended.session.failure, CallFailure::NoCommonCodec);
    QVERIFY(!a->has(CallStatus::Accepted));
    // The offer was taken, then the session ended with Jingle's reason.
    QVERIFY(XmppFixture::waitUntil(
        [&] { return partner->received().contains(QStringLiteral("session-terminate failed-application")); }));
    QVERIFY(!partner->received().contains(QStringLiteral("session-accept")));
}

void TstXmppCalls::picturesGoBothWaysWithoutBundle_data()
{
    QTest::addColumn<bool>("memberCalls");
    QTest::newRow("the partner's offer has no BUNDLE group") << false;
    QTest::newRow("the partner's answer has no BUNDLE group") << true;
}

// Clients that give each content a transport of its own (Dino among them) call and are called.
void TstXmppCalls::picturesGoBothWaysWithoutBundle()
{
    QFETCH(bool, memberCalls);
    Member *a = m_ann.get();
    auto partner = handPartnerOf(*a, m_server->settings());
    QVERIFY(partner);
    partner->alter = [](CallDescription &description) { description.bundle.clear(); };
    const QString sessionId = callWith(*a, *partner, memberCalls, true);
    QVERIFY(!sessionId.isEmpty());
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Accepted); }));
    QVERIFY(XmppFixture::waitUntil([&] { return a->sink.videoFrame().isValid() && partner->sees.videoFrame().isValid(); }));
    QCOMPARE(a->sink.videoFrame().size(), QSize(352, 288));
    QCOMPARE(partner->sees.videoFrame().size(), QSize(352, 288));
    QVERIFY(XmppFixture::waitUntil([&] { return a->hears.hears(660, 200) && partner->hears.hears(440, 200); }));
    // A transport for each content, both ways.
    QCOMPARE(partner->descriptions().size(), 1);
    QVERIFY(partner->descriptions().first().bundle.isEmpty());
    QCOMPARE(partner->descriptions().first().contents.size(), 2);
    QVERIFY(partner->descriptions().first().contents.at(0).ufrag != partner->descriptions().first().contents.at(1).ufrag);
    QVERIFY(!(*a)->endCall(sessionId, CallReason::Hangup));
    QVERIFY(XmppFixture::waitUntil(
        [&] { return partner->received().contains(QStringLiteral("session-terminate success")); }));
}

// Another client numbers and names the codecs its own way (Dino sends VP8 as 98, and opus in
// lower case with parameters and feedback of its own): the member answers with each payload
// type as the offer wrote it (Dino takes no other for its own) and sends on its numbers, where an
// answer made before the member's streams took them was receive-only. Both hear and see each
// other.
void TstXmppCalls::anOfferUnderOtherPayloadNumbersIsAnsweredOnThem()
{
    Member *a = m_ann.get();
    auto partner = handPartnerOf(*a, m_server->settings());
    QVERIFY(partner);
    const QHash<QString, CallDescription::Payload> offered{
        {QStringLiteral("audio"),
         {101, QStringLiteral("opus"), 48000, 2, {{"useinbandfec", "1"}, {"minptime", "10"}}, {{"transport-cc", ""}}}},
        {QStringLiteral("video"),
         {98, QStringLiteral("VP8"), 90000, 0, {}, {{"goog-remb", ""}, {"ccm", "fir"}, {"nack", ""}, {"nack", "pli"}}}}};
    partner->alter = [&](CallDescription &description) {
        description.bundle.clear();
        for (CallDescription::Content &content : description.contents)
            content.payloads = {offered.value(content.media)};
    };
    const QString sessionId = callWith(*a, *partner, false, true);
    QVERIFY(!sessionId.isEmpty());
    QVERIFY(XmppFixture::waitUntil([&] { return !partner->descriptions().isEmpty(); }));
    const CallDescription answer = partner->descriptions().first();
    QCOMPARE(answer.contents.size(), 2);
    for (const CallDescription::Content &content : answer.contents) {
        QCOMPARE(content.direction, QStringLiteral("sendrecv"));
        QCOMPARE(content.payloads, QList<CallDescription::Payload>{offered.value(content.media)});
    }
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Accepted); }));
    QVERIFY2(XmppFixture::waitUntil([&] { return a->hears.hears(660, 200) && partner->hears.hears(440, 200); }),
             qPrintable(QStringLiteral("the member hears 660 Hz: %1, the partner 440 Hz: %2")
                            .arg(a->hears.share(660, 200))
                            .arg(partner->hears.share(440, 200))));
    QVERIFY(XmppFixture::waitUntil([&] { return a->sink.videoFrame().isValid() && partner->sees.videoFrame().isValid(); }));
    QVERIFY(!(*a)->endCall(sessionId, CallReason::Hangup));
}

void TstXmppCalls::candidatesWhereNoPeerCanBeAreNeverTried_data()
{
    QTest::addColumn<bool>("trialServer");
    // A server elsewhere: the partner's word does not point the device at its own loopback.
    QTest::newRow("a server elsewhere") << false;
    // The check itself: with the local trial server, the same candidate is tried.
    QTest::newRow("a local trial server") << true;
}

void TstXmppCalls::candidatesWhereNoPeerCanBeAreNeverTried()
{
    QFETCH(bool, trialServer);
    QUdpSocket listener;
    QVERIFY(listener.bind(QHostAddress::LocalHost, 0));
    int datagrams = 0;
    connect(&listener, &QUdpSocket::readyRead, &listener, [&] {
        while (listener.hasPendingDatagrams()) {
            listener.receiveDatagram();
            ++datagrams;
        }
    });
    // The server is still reached over checked TLS on this machine.
    auto member = this->member(QStringLiteral("kim"), 440, false, {}, trialServer);
    QVERIFY(member);
    auto partner = handPartnerOf(*member, m_server->settings());
    QVERIFY(partner);
    const quint16 port = listener.localPort();
    partner->alter = [port](CallDescription &description) {
        for (const char *address : {"127.0.0.1", "0.0.0.0", "224.0.0.1", "255.255.255.255", "169.254.3.4"}) {
            CallCandidate candidate;
            candidate.foundation = QStringLiteral("9");
            candidate.priority = 2130706431;
            candidate.address = QLatin1String(address);
            candidate.port = port;
            candidate.type = QStringLiteral("host");
            description.contents.first().candidates.prepend(candidate);
        }
    };
    const QString sessionId = callWith(*member, *partner, false, false);
    QVERIFY(!sessionId.isEmpty());
    // ICE checks every pair it has within its first seconds.
    QVERIFY(XmppFixture::waitUntil([&] { return datagrams > 0; }, trialServer ? XmppFixture::WaitMs : 5000) == trialServer);
    if (!trialServer)
        QCOMPARE(datagrams, 0);
    (*member)->endCall(sessionId, CallReason::Hangup);
    QVERIFY(XmppFixture::waitUntil([&] { return member->has(CallStatus::Disconnected); }));
}

// A proposal the callee's account returns (its server does for a member who blocked the caller):
// the call ends at once as refused, instead of ringing into nothing. Returned by anyone else, it
// is no one's word on the call.
void TstXmppCalls::aProposalTheServerRefusesEndsTheCall()
{
    Member *a = m_ann.get();
    auto partner = handPartnerOf(*a, m_server->settings());
    QVERIFY(partner);
    partner->refuse = QStringLiteral("service-unavailable");
    QElapsedTimer clock;
    clock.start();
    const MessagingResult<CallSession> started =
        XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
            (*a)->startCall(Jid::node(partner->jid()), CallType::Voice, 50, c, d);
        });
    QVERIFY(started.ok());
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
    qInfo() << "refused after" << clock.elapsed() << "ms";
    const Report ended = *a->last(CallStatus::Disconnected);
    QCOMPARE(ended.reason, CallReason::Failed);
    QCOMPARE(ended.session.failure, CallFailure::Refused);
    QVERIFY(!(*a)->callMedia(started.value.sessionId));
}

void TstXmppCalls::theProtocolsEdges_data()
{
    QTest::addColumn<QString>("how");
    // The calling device is gone when the member's device rings: its <ringing/> comes back,
    // and the call ends as one the caller cancelled (no failure to tell).
    QTest::newRow("a bounced ringing") << "bounced ringing";
    // One of the callee's two devices quits while the other rings: the call rings on there.
    QTest::newRow("one device of two quits") << "one quits";
    // The member answered and hangs up before the caller's offer came: the call ends with
    // Jingle Message Initiation, no session-terminate for a session no one started.
    QTest::newRow("hung up before the session") << "before session";
    // The partner's answer lists the contents in another order than the offer.
    QTest::newRow("an answer in its own order") << "reordered";
    // The partner's answer names a content the offer did not.
    QTest::newRow("an answer naming another content") << "unknown content";
    // A caller whose presence the member does not see (no buddy): its device is asked while it
    // rings, and the proposal stops once the device no longer answers.
    QTest::newRow("a stranger who goes") << "stranger";
}

void TstXmppCalls::theProtocolsEdges()
{
    QFETCH(QString, how);
    Member *a = m_ann.get();
    const QString memberJid = Jid::make(a->name, QStringLiteral("localhost"));
    std::unique_ptr<HandPartner> partner;
    if (how == QLatin1String("stranger")) {
        const QString stranger = XmppFixture::member(QStringLiteral("sam"));
        auto provisioner = m_fixture->makeClient(stranger);
        QVERIFY(XmppFixture::provision(*provisioner, stranger));
        partner = std::make_unique<HandPartner>(m_server->settings(), 660);
        QVERIFY(partner->signIn(stranger, QLatin1String(XmppFixture::Password)));
        partner->call(memberJid, false);
        QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Incoming); }));
        QVERIFY(!(*a)->isAvailable(stranger));
        // Its device answers: the proposal rings on past the first asks.
        QTest::qWait(5000);
        QVERIFY(!a->has(CallStatus::Disconnected));
        QElapsedTimer clock;
        clock.start();
        partner.reset();
        QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
        qInfo() << "a stranger's proposal stopped ringing" << clock.elapsed() << "ms after its device went";
        QCOMPARE(a->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
        QVERIFY(!a->last(CallStatus::Disconnected)->error);
        return;
    }
    partner = handPartnerOf(*a, m_server->settings());
    QVERIFY(partner);
    if (how == QLatin1String("bounced ringing")) {
        partner->refuseRinging = QStringLiteral("recipient-unavailable");
        partner->call(memberJid, false);
        QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
        QCOMPARE(a->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
        QVERIFY(!a->last(CallStatus::Disconnected)->error);
        return;
    }
    if (how == QLatin1String("one quits")) {
        partner->waits = true;
        // The partner's second device: it sees the proposal and quits.
        XmppConnection tablet;
        QVERIFY(XmppFixture::open(tablet, m_server->settings(), Jid::node(partner->jid()), QStringLiteral("tablet")));
        connect(&tablet, &XmppConnection::received, &tablet, [&tablet](const XmppStanza &stanza) {
            const std::optional<CallSignal> proposal = XmppMessageCodec::decodeCall(stanza);
            if (!proposal || proposal->action != CallSignal::Action::Propose)
                return;
            CallSignal gone;
            gone.sessionId = proposal->sessionId;
            gone.action = CallSignal::Action::Reject;
            gone.reason = QStringLiteral("gone");
            tablet.send(XmppMessageCodec::encodeCall(stanza.from(), gone));
            // As a quitting app does: what it said goes before its stream closes.
            QTimer::singleShot(0, &tablet, [&tablet] {
                tablet.drain(XmppFixture::WaitMs);
                tablet.close();
            });
        });
        tablet.send(XmppStanza(QStringLiteral("presence")));
        QVERIFY(XmppFixture::waitUntil([&] { return (*a)->isAvailableBesides(partner->jid()); }));
        const QString sessionId = callWith(*a, *partner, true, false);
        QVERIFY(!sessionId.isEmpty());
        QVERIFY(XmppFixture::waitUntil([&] { return !tablet.isOnline(); }));
        QTest::qWait(500);
        QVERIFY(!a->has(CallStatus::Disconnected));
        partner->proceed();
        QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Accepted); }));
        QVERIFY(XmppFixture::waitUntil([&] { return a->hears.hears(660, 200); }));
        QVERIFY(!(*a)->endCall(sessionId, CallReason::Hangup));
        QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
        return;
    }
    if (how == QLatin1String("before session")) {
        partner->offers = false;
        const QString sessionId = callWith(*a, *partner, false, false);
        QVERIFY(!sessionId.isEmpty());
        QVERIFY(XmppFixture::waitUntil([&] { return partner->rang().contains(QStringLiteral("proceed")); }));
        QVERIFY(!(*a)->endCall(sessionId, CallReason::Hangup));
        QVERIFY(XmppFixture::waitUntil([&] { return partner->rang().contains(QStringLiteral("reject cancel")); }));
        QVERIFY(a->has(CallStatus::Disconnected));
        QCOMPARE(a->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
        QTest::qWait(300);
        QVERIFY2(partner->received().isEmpty(), qPrintable(partner->received().join(QLatin1Char(','))));
        return;
    }
    const bool reordered = how == QLatin1String("reordered");
    partner->alter = [reordered](CallDescription &description) {
        if (reordered)
            std::reverse(description.contents.begin(), description.contents.end());
        else
            description.contents.last().name = QStringLiteral("screen");
    };
    const QString sessionId = callWith(*a, *partner, true, reordered);
    QVERIFY(!sessionId.isEmpty());
    if (reordered) {
        // Each stream goes by its content's name: sound and pictures both ways.
        QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Accepted); }));
        QVERIFY(XmppFixture::waitUntil([&] { return a->sink.videoFrame().isValid() && partner->sees.videoFrame().isValid(); }));
        QVERIFY(XmppFixture::waitUntil([&] { return a->hears.hears(660, 200) && partner->hears.hears(440, 200); }));
        QVERIFY(!(*a)->endCall(sessionId, CallReason::Hangup));
        QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
        return;
    }
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
    QCOMPARE(a->last(CallStatus::Disconnected)->session.failure, CallFailure::PartnerFailed);
    QVERIFY(!a->has(CallStatus::Accepted));
    QVERIFY(XmppFixture::waitUntil(
        [&] { return partner->received().contains(QStringLiteral("session-terminate incompatible-parameters")); }));
}

QTEST_MAIN(TstXmppCalls)
#include "tst_xmppcalls.moc"
