// Twenty calls in a row, direct and through the relay alone, leave nothing behind: every
// call's sockets, descriptors and threads go with it, and every TURN allocation is given back.
#include "tests/platform/messaging/xmpp/CallTestCase.h"
#include "tests/support/ProcessResources.h"

#include <QElapsedTimer>

class TstXmppCallRelays : public CallTestCase {
    Q_OBJECT
private Q_SLOTS:
    void twentyCallsInARowLeaveNothingBehind();
};

// Calls one after another, direct and through the relay alone, each connecting: every call's
// sockets, descriptors and threads go with it, and its TURN allocations are given back (a
// Refresh of lifetime 0) rather than left to expire, so the relay's ten ports never run out.
// Its servers are its own: partners that other cases kill hold their allocations until they
// expire.
void TstXmppCallRelays::twentyCallsInARowLeaveNothingBehind()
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

QTEST_MAIN(TstXmppCallRelays)
#include "tst_xmppcallrelays.moc"
