// The member's changes to buddies and the block list over a real Prosody that stalls past the
// requests' time-out (SIGSTOP, then SIGCONT) or goes down meanwhile: each lands once, and its
// asker hears of it only once the server has taken it. A program of its own: it waits out the
// time-out.
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"

#include <QTest>

namespace {
using Prepare = std::function<bool(XmppFixture::Pair &)>;
using Change = std::function<void(XmppFixture::Pair &, QObject *, MessagingClient::Done)>;
// Whether the change shows on both sides; `logB` is what B's client reported.
using Landed = std::function<bool(XmppFixture::Pair &, const EventLog &logB)>;

bool lists(const XmppClient &client, const QString &name, bool friendOnly)
{
    const QList<Buddy> buddies = client.buddies();
    return std::any_of(buddies.cbegin(), buddies.cend(), [&](const Buddy &buddy) {
        return buddy.username == name && (!friendOnly || buddy.isFriend());
    });
}

// One member's change: its pair, what B's client reported, and what its asker heard.
struct Asked {
    XmppFixture::Pair pair;
    std::unique_ptr<EventLog> logB;
    std::unique_ptr<QObject> asker; // null for a screen closed at once
    QList<MessagingStatus> answers;
};
} // namespace

class TstXmppRosterStall : public QObject {
    Q_OBJECT

    std::unique_ptr<ProsodyServer> m_server;
    std::unique_ptr<XmppFixture> m_fixture;

    // Two pairs ready for the change: one asked from a screen that stays open, one from a
    // screen closed at once.
    bool prepareBoth(std::vector<Asked> &asked, const Prepare &prepare)
    {
        for (bool open : {true, false}) {
            Asked one;
            one.pair = m_fixture->signedInPair(QStringLiteral("stall"), QStringLiteral("peer"));
            if (!one.pair.ready || (prepare && !prepare(one.pair)))
                return false;
            one.logB = std::make_unique<EventLog>(one.pair.clientB.get());
            if (open)
                one.asker = std::make_unique<QObject>();
            asked.push_back(std::move(one));
        }
        return true;
    }

    static void ask(Asked &one, const Change &change)
    {
        auto *answers = &one.answers;
        auto closed = std::make_unique<QObject>();
        change(one.pair, one.asker ? one.asker.get() : closed.get(),
               [answers](const MessagingStatus &answer) { answers->append(answer); });
    }

    // Each change landed, the open screens heard "done" once, the closed ones nothing, and a
    // friend request reached its member once.
    static bool landedOnce(std::vector<Asked> &asked, const Landed &landed)
    {
        for (Asked &one : asked) {
            if (!XmppFixture::waitUntil([&] { return landed(one.pair, *one.logB); }))
                return false;
            if (one.asker && !XmppFixture::waitUntil([&] { return !one.answers.isEmpty(); }))
                return false;
            XmppFixture::settle(*one.pair.clientA);
            XmppFixture::settle(*one.pair.clientB);
            if (one.answers.size() != (one.asker ? 1 : 0) || (one.asker && one.answers.first())) {
                qWarning().noquote() << "answers:" << one.answers.size()
                                     << (one.answers.isEmpty() ? QString() : XmppFixture::describe(one.answers.first()));
                return false;
            }
            if (one.logB->count(QStringLiteral("buddyRequestReceived")) > 1) {
                qWarning() << "the request reached its member" << one.logB->count(QStringLiteral("buddyRequestReceived"))
                           << "times";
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
        const Prepare friends = [](XmppFixture::Pair &pair) { return XmppFixture::befriend(*pair.clientA, *pair.clientB); };
        Case cases[] = {
            {"friend request", Prepare(),
             [](XmppFixture::Pair &pair, QObject *c, MessagingClient::Done d) {
                 pair.clientA->addBuddy(pair.b, QStringLiteral("一起打牌吧"), c, d);
             },
             [](XmppFixture::Pair &pair, const EventLog &logB) {
                 return logB.count(QStringLiteral("buddyRequestReceived")) == 1 && lists(*pair.clientA, pair.b, false);
             },
             {}},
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
            QVERIFY2(prepareBoth(one.asked, one.prepare), one.kind);
        m_server->suspend();
        for (Case &one : cases) {
            for (Asked &pair : one.asked)
                ask(pair, one.change);
        }
        QTest::qWait(XmppConnection::RequestTimeoutMs + 3000);
        for (const Case &one : cases) {
            for (const Asked &pair : one.asked)
                QVERIFY2(pair.answers.isEmpty(), one.kind);
        }
        m_server->resume();
        for (Case &one : cases)
            QVERIFY2(landedOnce(one.asked, one.landed), one.kind);
    }

    // The server goes down in the stall, the change still on its way: it goes again on the
    // stream that comes back, lands once, and the open screen hears it is done.
    void changesWaitForTheStreamsReturn()
    {
        std::vector<Asked> asked;
        QVERIFY(prepareBoth(asked, {}));
        m_server->suspend();
        for (Asked &one : asked) {
            ask(one, [](XmppFixture::Pair &pair, QObject *c, MessagingClient::Done d) {
                pair.clientA->addBuddy(pair.b, {}, c, d);
            });
        }
        QTest::qWait(500);
        m_server->kill();
        QVERIFY2(m_server->start(), qPrintable(m_server->output()));
        QVERIFY(landedOnce(asked, [](XmppFixture::Pair &pair, const EventLog &logB) {
            return logB.count(QStringLiteral("buddyRequestReceived")) == 1 && lists(*pair.clientA, pair.b, false);
        }));
    }

    // The member signs out while the change waits for a server that went down: the open screen
    // hears once that it failed, and nothing goes on the member's next session.
    void aSignOutFailsWhatWaits()
    {
        std::vector<Asked> asked;
        QVERIFY(prepareBoth(asked, {}));
        Asked &one = asked.front();
        m_server->suspend();
        ask(one, [](XmppFixture::Pair &pair, QObject *c, MessagingClient::Done d) { pair.clientA->addBuddy(pair.b, {}, c, d); });
        QTest::qWait(500);
        m_server->kill();
        QVERIFY(XmppFixture::waitUntil(
            [&] { return one.pair.clientA->connectionState() == ConnectionState::Disconnected; }));
        QVERIFY(one.answers.isEmpty());
        QVERIFY(!XmppFixture::awaitDone(
            [&](QObject *c, MessagingClient::Done d) { one.pair.clientA->logoff(false, c, d); }));
        QVERIFY(XmppFixture::waitUntil([&] { return !one.answers.isEmpty(); }));
        QCOMPARE(one.answers.size(), 1);
        QVERIFY(one.answers.first());
        QVERIFY2(m_server->start(), qPrintable(m_server->output()));
        QVERIFY(XmppFixture::signIn(*one.pair.clientA, one.pair.a));
        XmppFixture::settle(*one.pair.clientA);
        XmppFixture::settle(*one.pair.clientB);
        QCOMPARE(one.logB->count(QStringLiteral("buddyRequestReceived")), 0);
        QCOMPARE(one.answers.size(), 1);
    }
};

QTEST_MAIN(TstXmppRosterStall)
#include "tst_xmpprosterstall.moc"
