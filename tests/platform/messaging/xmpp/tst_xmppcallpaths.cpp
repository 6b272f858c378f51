// The ways a call's media go: through the TURN server alone (the README's one-machine relay,
// one that dies mid-call, and the partner told no address of the member's), over loopback on a
// machine with nothing else, and coturn started as the README starts it keeps its ports (the
// operator's copy's, another for a port taken).
#include "platform/call/CallLocalAddresses.h"
#include "tests/platform/messaging/xmpp/CallTestCase.h"
#include "tests/support/SsdpWatch.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

namespace {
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
                                    QStringLiteral("sh"), QCoreApplication::applicationFilePath(), QStringLiteral(VELMORA_TEST_NAME),
                                    function, QStringLiteral("-silent")});
    return {};
}
} // namespace

class TstXmppCallPaths : public CallTestCase {
    Q_OBJECT
private Q_SLOTS:
    void aRelayOnlyCallGoesThroughTheTurnServer_data();
    void aRelayOnlyCallGoesThroughTheTurnServer();
    void aRelayOnlyCallTellsThePartnerNothing();
    void aCallConnectsOnAMachineWithOnlyLoopback();
    void aTakenTurnPortIsGivenUp();
    void anOperatorsCopyKeepsItsPorts();
};

void TstXmppCallPaths::aRelayOnlyCallGoesThroughTheTurnServer_data()
{
    QTest::addColumn<bool>("relayDies");
    QTest::newRow("hung up") << false;
    // The TURN server goes away mid-call: the media no longer get through, on both sides,
    // though both members are online, and that is what each reads.
    QTest::newRow("the relay dies") << true;
}

// The README's one-machine relay: the device's own sockets reach coturn on loopback by
// themselves.
void TstXmppCallPaths::aRelayOnlyCallGoesThroughTheTurnServer()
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

// Through the relay alone, the partner learns no address of the member's: every candidate it
// receives is the relay's, naming no socket of the member's as its related address.
void TstXmppCallPaths::aRelayOnlyCallTellsThePartnerNothing()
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

// Two members on a machine whose only interface is loopback, their servers there too: the call
// connects on loopback. The program runs the case again in a network namespace of its own
// (as root, or as the root of a user namespace where users may make one), skipped where it
// cannot make one.
void TstXmppCallPaths::aCallConnectsOnAMachineWithOnlyLoopback()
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

// Another program takes the port chosen for a TURN server before coturn binds it: coturn
// starts on another port, which it holds itself.
void TstXmppCallPaths::aTakenTurnPortIsGivenUp()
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
void TstXmppCallPaths::anOperatorsCopyKeepsItsPorts()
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

QTEST_MAIN(TstXmppCallPaths)
#include "tst_xmppcallpaths.moc"
