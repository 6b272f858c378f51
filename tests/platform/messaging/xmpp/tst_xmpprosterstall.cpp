// The member's changes to buddies and the block list over a real Prosody that stalls past the
// requests' time-out (SIGSTOP, then SIGCONT): each lands once, and its asker hears of it only
// once the server has taken it. A program of its own: it waits out the time-out.
#include "tests/platform/messaging/xmpp/RosterChangeCase.h"

#include <QTest>

namespace {
using Asked = RosterChangeCase::Asked;
using Prepare = RosterChangeCase::Prepare;
using Change = RosterChangeCase::Change;
using Landed = RosterChangeCase::Landed;
const auto lists = &RosterChangeCase::lists;
} // namespace

class TstXmppRosterStall : public QObject {
    Q_OBJECT

    std::unique_ptr<ProsodyServer> m_server;
    std::unique_ptr<XmppFixture> m_fixture;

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

    void cleanup() { m_server->resume(); }

    // The server stalls past the requests' time-out while the changes are on their way (one
    // stall for all of them: each waits it out): nothing is answered while it stalls, and once
    // it goes on each change lands once and its open screen hears it is done.
    void changesOutlastAStall()
    {
        struct Case {
            const char *kind;
            Prepare prepare;
            Change change;
            Landed landed;
            std::vector<Asked> asked;
        };
        const Prepare friends = [](XmppFixture::Pair &pair) {
            return XmppFixture::befriend(*pair.clientA, *pair.clientB);
        };
        Case cases[] = {
            {"friend request", Prepare(), RosterChangeCase::friendRequest(),
             RosterChangeCase::requestArrived(), {}},
            {"request answered",
             [](XmppFixture::Pair &pair) {
                 return !XmppFixture::awaitDone(
                     [&](QObject *c, MessagingClient::Done d) { pair.clientB->addBuddy(pair.a, {}, c, d); });
             },
             [](XmppFixture::Pair &pair, QObject *c, MessagingClient::Done d) {
                 pair.clientA->answerBuddyRequest(pair.b, true, c, d);
             },
             [](XmppFixture::Pair &pair, const EventLog &) {
                 return lists(*pair.clientA, pair.b, true) && lists(*pair.clientB, pair.a, true);
             },
             {}},
            {"buddy removed", friends,
             [](XmppFixture::Pair &pair, QObject *c, MessagingClient::Done d) { pair.clientA->removeBuddy(pair.b, c, d); },
             [](XmppFixture::Pair &pair, const EventLog &) {
                 return !lists(*pair.clientA, pair.b, false) && !lists(*pair.clientB, pair.a, false);
             },
             {}},
            {"blocked", Prepare(),
             [](XmppFixture::Pair &pair, QObject *c, MessagingClient::Done d) { pair.clientA->setBlocked(pair.b, true, c, d); },
             [](XmppFixture::Pair &pair, const EventLog &) {
                 const MessagingResult<QStringList> onServer = XmppFixture::await<QStringList>(
                     [&](QObject *c, MessagingClient::Then<QStringList> d) { pair.clientA->fetchBlockedUsers(c, d); });
                 return onServer.ok() && onServer.value == QStringList{pair.b} &&
                     pair.clientA->blockedUsers() == QStringList{pair.b};
             },
             {}},
        };
        for (Case &one : cases)
            QVERIFY2(RosterChangeCase::prepareBoth(*m_fixture, one.asked, one.prepare), one.kind);
        m_server->suspend();
        for (Case &one : cases) {
            for (Asked &pair : one.asked)
                RosterChangeCase::ask(pair, one.change);
        }
        QTest::qWait(XmppConnection::RequestTimeoutMs + 3000);
        for (const Case &one : cases) {
            for (const Asked &pair : one.asked)
                QVERIFY2(pair.answers.isEmpty(), one.kind);
        }
        m_server->resume();
        for (Case &one : cases)
            QVERIFY2(RosterChangeCase::landedOnce(one.asked, one.landed), one.kind);
    }
};

QTEST_MAIN(TstXmppRosterStall)
#include "tst_xmpprosterstall.moc"
