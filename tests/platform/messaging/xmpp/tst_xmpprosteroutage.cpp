// A friend request on its way when the XMPP server goes down (stopped, then killed): it goes
// again on the stream that comes back and lands once; when none comes back in time, or the
// member signs out, its asker hears once that it failed and it never goes. A program of its
// own: it waits out how long a change waits for the stream's return.
#include "tests/platform/messaging/xmpp/RosterChangeCase.h"

#include "platform/messaging/xmpp/XmppRoster.h"

#include <QTest>

class TstXmppRosterOutage : public QObject {
    Q_OBJECT

    // A client's longest wait between two tries to connect (30 s and a quarter more), and then some.
    static constexpr int kReconnectMs = 40000 + XmppFixture::WaitMs;

    std::unique_ptr<ProsodyServer> m_server;
    std::unique_ptr<XmppFixture> m_fixture;

    // Asks from each of `asked` while the server stalls, then kills it: the request is on its
    // way, its fate unknown, when the stream breaks.
    void askThenBreak(std::vector<RosterChangeCase::Asked> &asked)
    {
        m_server->suspend();
        for (RosterChangeCase::Asked &one : asked)
            RosterChangeCase::ask(one, RosterChangeCase::friendRequest());
        QTest::qWait(500);
        m_server->kill();
    }

    // Each open screen hears once that its request failed, and none reaches its member once
    // the server is back and the asking member online again (signed in again after a sign-out).
    bool failedOnceAndNeverWent(std::vector<RosterChangeCase::Asked> &asked)
    {
        for (RosterChangeCase::Asked &one : asked) {
            if (one.asker &&
                !XmppFixture::waitUntil([&] { return !one.answers.isEmpty(); }, XmppRoster::kReturnMs + XmppFixture::WaitMs))
                return false;
        }
        if (!m_server->start()) {
            qWarning().noquote() << m_server->output();
            return false;
        }
        for (RosterChangeCase::Asked &one : asked) {
            XmppClient &a = *one.pair.clientA;
            if (a.loginInfo().isEmpty() ? !XmppFixture::signIn(a, one.pair.a)
                                        : !XmppFixture::waitUntil(
                                              [&] { return a.connectionState() == ConnectionState::Connected; }, kReconnectMs))
                return false;
            if (!XmppFixture::waitUntil(
                    [&] { return one.pair.clientB->connectionState() == ConnectionState::Connected; }, kReconnectMs))
                return false;
            XmppFixture::settle(*one.pair.clientA);
            XmppFixture::settle(*one.pair.clientB);
            const int requests = one.logB->count(QStringLiteral("buddyRequestReceived"));
            if (one.answers.size() != (one.asker ? 1 : 0) || (one.asker && !one.answers.first()) || requests != 0) {
                qWarning() << "answers:" << one.answers.size() << "requests received:" << requests;
                return false;
            }
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<ProsodyServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->output()));
        m_fixture = std::make_unique<XmppFixture>(*m_server);
    }

    void cleanupTestCase()
    {
        m_fixture.reset();
        m_server.reset();
    }

    void cleanup()
    {
        if (!m_server->isRunning())
            QVERIFY2(m_server->start(), qPrintable(m_server->output()));
        m_server->resume();
    }

    // Back within the wait: the request goes on the new stream.
    void aRequestWaitsForTheStreamsReturn()
    {
        std::vector<RosterChangeCase::Asked> asked;
        QVERIFY(RosterChangeCase::prepareBoth(*m_fixture, asked));
        askThenBreak(asked);
        QVERIFY2(m_server->start(), qPrintable(m_server->output()));
        QVERIFY(RosterChangeCase::landedOnce(asked, RosterChangeCase::requestArrived()));
    }

    // Not back within the wait: the request fails, and does not go on the stream that comes later.
    void aRequestWaitsForTheStreamOnlySoLong()
    {
        std::vector<RosterChangeCase::Asked> asked;
        QVERIFY(RosterChangeCase::prepareBoth(*m_fixture, asked));
        askThenBreak(asked);
        QTest::qWait(XmppRoster::kReturnMs / 2);
        QVERIFY(asked.front().answers.isEmpty());
        QVERIFY(failedOnceAndNeverWent(asked));
    }

    // Signed out while it waits: the request fails at once, and does not go at the next sign-in.
    void aSignOutFailsWhatWaits()
    {
        std::vector<RosterChangeCase::Asked> asked;
        QVERIFY(RosterChangeCase::prepareBoth(*m_fixture, asked));
        askThenBreak(asked);
        for (RosterChangeCase::Asked &one : asked) {
            QVERIFY(XmppFixture::waitUntil(
                [&] { return one.pair.clientA->connectionState() == ConnectionState::Disconnected; }));
            QVERIFY(one.answers.isEmpty());
            QVERIFY(!XmppFixture::awaitDone(
                [&](QObject *c, MessagingClient::Done d) { one.pair.clientA->logoff(false, c, d); }));
        }
        QVERIFY(failedOnceAndNeverWent(asked));
    }
};

QTEST_MAIN(TstXmppRosterOutage)
#include "tst_xmpprosteroutage.moc"
