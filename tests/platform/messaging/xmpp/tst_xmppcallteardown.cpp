// A call ended at any moment, by either side, and an app that quits in a relayed call leave
// nothing behind: no socket, descriptor or thread, and every TURN allocation given back.
#include "tests/platform/messaging/xmpp/CallTestCase.h"
#include "tests/platform/messaging/xmpp/PartnerProcess.h"
#include "tests/support/ProcessResources.h"

#include <QElapsedTimer>
#include <QRegularExpression>

class TstXmppCallTeardown : public CallTestCase {
    Q_OBJECT
private Q_SLOTS:
    void cleanupTestCase();

    void aCallEndedAtAnyMomentLeavesNothingBehind_data();
    void aCallEndedAtAnyMomentLeavesNothingBehind();
    void aQuittingAppGivesItsRelayBack();
    void aQuitDuringATeardownEndsCleanly();

private:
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

void TstXmppCallTeardown::cleanupTestCase()
{
    m_relayed.reset();
    stopPool();
}

void TstXmppCallTeardown::aCallEndedAtAnyMomentLeavesNothingBehind_data()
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
void TstXmppCallTeardown::aCallEndedAtAnyMomentLeavesNothingBehind()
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
        connect(callerMedia, &CallMedia::localCandidate, this, [&relayFound](int, const CallCandidate &candidate) {
            relayFound = relayFound || candidate.type == u"relay";
        });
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
            connect(calleeMedia, &CallMedia::localCandidate, this, [&](int, const CallCandidate &candidate) {
                if (candidate.type == u"relay" && !b.has(CallStatus::Accepted))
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
void TstXmppCallTeardown::aQuittingAppGivesItsRelayBack()
{
    if (!m_turn)
        QSKIP("the server names no TURN server");
    Servers own;
    const QString failed = own.start();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    auto a = member(QStringLiteral("qua"), 440, false, {}, true, &own.server);
    QVERIFY(a);
    const QString name = absentBuddyOf(*a, QStringLiteral("quy"), &own.server);
    QVERIFY(!name.isEmpty());
    QTemporaryDir store;
    PartnerProcess partner;
    QVERIFY(partner.start(own.server, name, store.path(), PartnerProcess::RelayOnly | PartnerProcess::QtEventDispatcher));
    QVERIFY(XmppFixture::waitUntil([&] { return (*a)->isAvailable(name); }));
    const MessagingResult<CallSession> started =
        XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
            (*a)->startCall(name, CallType::Voice, 50, c, d);
        });
    QVERIFY(started.ok());
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Accepted); }));
    QCOMPARE(a->last(CallStatus::Accepted)->session.connectType, CallConnectType::Relayed);
    QVERIFY(own.logged(": new, realm=") > 0);
    QElapsedTimer clock;
    clock.start();
    partner.tell(QStringLiteral("quit"));
    QVERIFY(partner.waitForExit());
    const qint64 exited = clock.elapsed();
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
    QCOMPARE(a->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
    // Both sides' allocations are deleted, the quitting partner's among them, long before
    // their lifetime (ten minutes) would end them.
    QVERIFY2(XmppFixture::waitUntil([&] { return own.logged(": delete: realm=") >= own.logged(": new, realm="); }),
             qPrintable(own.sessions()));
    qInfo() << "the partner's app quit in" << exited << "ms; every allocation deleted" << clock.elapsed()
            << "ms after it was told to quit";
}

// A member's stream breaks while the relays of the video call he places are still being
// allocated (one made, the other stream's on its way), and the app quits at once: the call's
// teardown, under way, ends before the process does, every allocation is given back, and
// nothing of it runs or writes once the application object has gone (the sanitizers' report at
// exit included).
void TstXmppCallTeardown::aQuitDuringATeardownEndsCleanly()
{
    if (!m_turn)
        QSKIP("the server names no TURN server");
    Servers own;
    const QString failed = own.start();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    auto a = member(QStringLiteral("qia"), 440, false, {}, true, &own.server);
    QVERIFY(a);
    const QString name = absentBuddyOf(*a, QStringLiteral("qiz"), &own.server);
    QVERIFY(!name.isEmpty());
    QTemporaryDir store;
    PartnerProcess partner;
    QVERIFY(partner.start(own.server, name, store.path(), PartnerProcess::RelayOnly | PartnerProcess::ErrorsKept));
    QVERIFY(XmppFixture::waitUntil([&] { return (*a)->isAvailable(name); }));
    QElapsedTimer clock;
    clock.start();
    partner.tell(QStringLiteral("call %1 video cut").arg(a->name));
    QVERIFY2(partner.waitForExit(), qPrintable(partner.errors().right(4000)));
    const qint64 exited = clock.elapsed();
    // Its call ended with the stream, not with the quit.
    const std::optional<QString> ended = partner.waitFor(QStringLiteral("ended "), 0);
    QVERIFY(ended);
    QCOMPARE(ended->section(QLatin1Char(' '), 3).toInt(), int(CallFailure::ConnectionLost));
    QVERIFY2(own.logged(": new, realm=") > 0, qPrintable(own.sessions()));
    QVERIFY2(XmppFixture::waitUntil([&] { return own.logged(": delete: realm=") >= own.logged(": new, realm="); }),
             qPrintable(own.sessions()));
    const QString errors = partner.errors();
    const QString gone = QStringLiteral("the application object is gone\n");
    QVERIFY2(errors.endsWith(gone), qPrintable(errors.mid(errors.indexOf(gone))));
    static const QRegularExpression reported(QStringLiteral("Sanitizer|runtime error"));
    QVERIFY2(!errors.contains(reported), qPrintable(errors.right(4000)));
    qInfo() << "the partner's app quit" << exited << "ms after it was told to call;" << own.logged(": new, realm=")
            << "allocations made, every one deleted" << clock.elapsed() << "ms after";
}

QTEST_MAIN(TstXmppCallTeardown)
#include "tst_xmppcallteardown.moc"
