// Two members on the two nodes of an ejabberd cluster on loopback: they chat, share a group, and
// a node killed in the middle of a burst loses nothing the sender saw confirmed.
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"

#include <QHash>
#include <QSet>

#include <limits>

namespace {
Message text(const QString &to, const QString &body, ChatType type = ChatType::Single)
{
    return Message::make(to, type, MessageBody::forText(body));
}
} // namespace

class TstXmppCluster : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void membersOnTwoNodesChat();
    void groupSpansBothNodes();
    void nodeKilledInABurst_data();
    void nodeKilledInABurst();

private:
    struct Member {
        QString name;
        std::unique_ptr<XmppClient> client;
        std::unique_ptr<EventLog> log;
    };
    // A member signed in on `node`.
    Member signedIn(const QString &prefix, const ProsodyServer &node);
    static bool received(const Member &member, const QString &messageId);

    std::unique_ptr<ProsodyServer> m_first;
    std::unique_ptr<ProsodyServer> m_second;
    std::unique_ptr<XmppFixture> m_fixture;
};

void TstXmppCluster::initTestCase()
{
    // One distribution port for both nodes, the first node's, each on a loopback address of its own.
    m_first = std::make_unique<ProsodyServer>();
    m_first->setClusterNode(QStringLiteral("velmora1@127.0.0.1"));
    QVERIFY2(m_first->start(), qPrintable(m_first->output()));
    m_second = std::make_unique<ProsodyServer>();
    m_second->setClusterNode(QStringLiteral("velmora2@127.0.0.2"), m_first.get());
    QVERIFY2(m_second->start(), qPrintable(m_second->output()));
    m_fixture = std::make_unique<XmppFixture>(*m_first);
}

void TstXmppCluster::cleanupTestCase()
{
    m_fixture.reset();
    m_second.reset();
    m_first.reset();
}

TstXmppCluster::Member TstXmppCluster::signedIn(const QString &prefix, const ProsodyServer &node)
{
    Member member;
    member.name = XmppFixture::member(prefix);
    member.client = m_fixture->makeClient(member.name, node.settings());
    member.log = std::make_unique<EventLog>(member.client.get());
    if (!XmppFixture::signIn(*member.client, member.name))
        qWarning() << "sign-in failed for" << member.name;
    return member;
}

bool TstXmppCluster::received(const Member &member, const QString &messageId)
{
    for (const Message &message : member.log->received + member.log->offline) {
        if (message.messageId == messageId)
            return true;
    }
    return false;
}

void TstXmppCluster::membersOnTwoNodesChat()
{
    Member a = signedIn(QStringLiteral("north"), *m_first);
    Member b = signedIn(QStringLiteral("south"), *m_second);
    QVERIFY(XmppFixture::befriend(*a.client, *b.client));
    const Message hello = a.client->send(text(b.name, QStringLiteral("你好")));
    QVERIFY(XmppFixture::waitUntil([&] { return received(b, hello.messageId); }));
    const Message answer = b.client->send(text(a.name, QStringLiteral("来打牌")));
    QVERIFY(XmppFixture::waitUntil([&] { return received(a, answer.messageId); }));
    QCOMPARE(a.log->received.last().bodies.value(0).text, QStringLiteral("来打牌"));
}

void TstXmppCluster::groupSpansBothNodes()
{
    Member owner = signedIn(QStringLiteral("host"), *m_first);
    Member guest = signedIn(QStringLiteral("guest"), *m_second);
    GroupDraft draft;
    draft.subject = QStringLiteral("跨节点");
    draft.invitees = {guest.name};
    draft.style = GroupStyle::PrivateOnlyOwnerInvite;
    draft.maxUsers = 50;
    const MessagingResult<MessagingGroup> created = XmppFixture::await<MessagingGroup>(
        [&](QObject *c, MessagingClient::Then<MessagingGroup> d) { owner.client->createGroup(draft, c, d); });
    QVERIFY2(created.ok(), created.error ? qPrintable(created.error->description) : "");
    const QString groupId = created.value.groupId;
    QVERIFY(XmppFixture::waitUntil([&] { return guest.log->count(QStringLiteral("joinedGroupByInvitation")) == 1; }));

    const Message opening = owner.client->send(text(groupId, QStringLiteral("开局"), ChatType::Group));
    QVERIFY(XmppFixture::waitUntil([&] { return received(guest, opening.messageId); }));
    const Message reply = guest.client->send(text(groupId, QStringLiteral("到"), ChatType::Group));
    QVERIFY(XmppFixture::waitUntil([&] { return received(owner, reply.messageId); }));
    QCOMPARE(owner.log->received.last().from, guest.name);
}

void TstXmppCluster::nodeKilledInABurst_data()
{
    QTest::addColumn<bool>("sendersNode"); // the sender's node dies, else the receiver's
    // The burst is written while the sender's stream is down and goes as it comes back, before
    // the stream has brought the receiver's presence.
    QTest::addColumn<bool>("written");
    QTest::newRow("sender's node") << true << false;
    QTest::newRow("receiver's node") << false << false;
    QTest::newRow("receiver's node, written while the sender's stream was down") << false << true;
}

void TstXmppCluster::nodeKilledInABurst()
{
    QFETCH(bool, sendersNode);
    QFETCH(bool, written);
    Member a = signedIn(QStringLiteral("burst"), *m_first);
    Member b = signedIn(QStringLiteral("catch"), *m_second);
    QVERIFY(XmppFixture::befriend(*a.client, *b.client));
    ProsodyServer &victim = sendersNode ? *m_first : *m_second;
    if (written) {
        XmppFixture::cutStreams(m_first->settings().port);
        QVERIFY(XmppFixture::waitUntil([&] { return a.client->connectionState() != ConnectionState::Connected; }));
    }

    QStringList ids;
    for (int i = 0; i < 200; ++i)
        ids.append(a.client->send(text(b.name, QStringLiteral("burst %1").arg(i))).messageId);
    XmppFixture::waitUntil([&] { return a.log->sent.size() >= 40; }, written ? 40000 : 10000);
    victim.kill();
    // What the sender saw confirmed before the node died.
    QSet<QString> confirmed;
    for (const auto &[message, error] : std::as_const(a.log->sent)) {
        if (!error)
            confirmed.insert(message.messageId);
    }
    QVERIFY(!confirmed.isEmpty());
    // The node's own last words: its output from the first start on is more than a failure shows.
    QVERIFY2(victim.start(), qPrintable(victim.output().right(900)));

    // Each client comes back to its own node; everything goes out again and arrives once.
    const auto sentReport = [&] {
        int failed = 0;
        for (const auto &[message, error] : std::as_const(a.log->sent))
            failed += error ? 1 : 0;
        return QStringLiteral("%1 of 200 sends answered, %2 failed (%3 confirmed before the kill)")
            .arg(a.log->sent.size()).arg(failed).arg(confirmed.size());
    };
    QVERIFY2(XmppFixture::waitUntil([&] { return a.log->sent.size() >= 200; }, 120000), qPrintable(sentReport()));
    for (const auto &[message, error] : std::as_const(a.log->sent))
        QVERIFY2(!error, qPrintable(sentReport()));
    // How many of the 200 arrived, how many twice, and which are missing (by their index in the
    // burst, those confirmed before the kill marked with *).
    const auto arrivals = [&] {
        QHash<QString, int> times;
        for (const Message &message : std::as_const(b.log->received) + b.log->offline)
            ++times[message.messageId];
        int twice = 0;
        for (const int n : std::as_const(times))
            twice += n > 1 ? 1 : 0;
        QStringList missing;
        for (int i = 0; i < ids.size(); ++i) {
            if (!times.contains(ids.at(i)))
                missing.append(QString::number(i) + (confirmed.contains(ids.at(i)) ? QStringLiteral("*") : QString()));
        }
        return QStringLiteral("%1 of 200 arrived (%2 live, %3 caught up), %4 more than once; missing: %5")
            .arg(times.size()).arg(b.log->received.size()).arg(b.log->offline.size()).arg(twice)
            .arg(missing.isEmpty() ? QStringLiteral("none") : missing.join(QLatin1Char(' ')));
    };
    QVERIFY2(XmppFixture::waitUntil([&] { return b.log->received.size() + b.log->offline.size() >= 200; }, 120000),
             qPrintable(arrivals()));
    QTest::qWait(500);
    QSet<QString> delivered;
    for (const Message &message : std::as_const(b.log->received) + b.log->offline)
        delivered.insert(message.messageId);
    QVERIFY2(delivered.contains(confirmed), qPrintable(arrivals()));
    QVERIFY2(delivered == QSet<QString>(ids.cbegin(), ids.cend()), qPrintable(arrivals()));
    QVERIFY2(b.log->received.size() + b.log->offline.size() == 200, qPrintable(arrivals()));
    QCOMPARE(b.client->messagesBefore(a.name, std::numeric_limits<qint64>::max(), 1000).size(), 200);
}

QTEST_GUILESS_MAIN(TstXmppCluster)
#include "tst_xmppcluster.moc"
