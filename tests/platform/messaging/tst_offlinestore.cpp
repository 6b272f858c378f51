// What the embedded server keeps for a member signed in nowhere: kept until the member's client
// has stored it, whatever stops on the way, and bounded.
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/support/TestMembers.h"

#include <QRegularExpression>
#include <QTest>

#include <limits>

namespace {
using TestMembers::kMember;
using TestMembers::kFriend;

// Keeps the ids in list order, so comparing them with what was sent also checks order and that
// nothing came twice.
QStringList messageIds(const QList<Message> &messages)
{
    QStringList ids;
    for (const Message &message : messages)
        ids.append(message.messageId);
    return ids;
}
} // namespace

class TstOfflineStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void waitingSurvivesAStop_data();
    void waitingSurvivesAStop();
    void waitingIsBounded();

private:
    // init makes a new harness for each case and cleanup drops it, so no server, client or file is
    // shared between cases.
    std::unique_ptr<MessagingHarness> m_harness;
};

void TstOfflineStore::init()
{
    m_harness = std::make_unique<MessagingHarness>();
}

void TstOfflineStore::cleanup()
{
    m_harness.reset();
}

void TstOfflineStore::waitingSurvivesAStop_data()
{
    // kept picks where the first run stops: false starts a login and goes on without waiting, true
    // lets the client store the offline messages while the server's "takeWaiting" answers are
    // held.
    QTest::addColumn<bool>("kept");
    QTest::newRow("the app stops before its client keeps them") << false;
    QTest::newRow("the app stops after its client kept them, before the server forgot them") << true;
}

// An app that stops on the way (nothing runs after it: the server goes first) gets what waited
// again at its next start, each message once.
void TstOfflineStore::waitingSurvivesAStop()
{
    QFETCH(bool, kept);
    const QString serverPath = m_harness->path(QStringLiteral("server.sqlite"));
    const QString phone = m_harness->path(QStringLiteral("phone"));
    const QLatin1String password(MessagingHarness::Password);
    // The second server below opens this same database path, so what is still waiting there has to
    // come from disk.
    auto server = std::make_unique<EmbeddedServer>(serverPath);
    server->createAccount(kMember, password);
    server->createAccount(kFriend, password);
    QStringList sent;
    // The friend sends three messages while the member has no client, so all three wait at the
    // server; their ids, in order, are what every check below expects.
    for (const QString &text : {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")})
        sent.append(RemotePeer(server.get(), kFriend).send(kMember, ChatType::Single, MessageBody::forText(text)));

    auto client = std::make_unique<EmbeddedClient>(server.get(), phone);
    if (kept) {
        server->holdAnswers(QStringLiteral("takeWaiting"), true);
        EventLog log(client.get());
        QVERIFY(MessagingHarness::signIn(*client, kMember));
        QCOMPARE(messageIds(log.offline), sent);
    } else {
        client->login(kMember, password, nullptr, {});
    }
    // The server is reset before the client, so nothing the client does can reach it after the
    // stop.
    server.reset();
    client.reset();

    server = std::make_unique<EmbeddedServer>(serverPath);
    client = std::make_unique<EmbeddedClient>(server.get(), phone);
    EventLog log(client.get());
    QVERIFY(MessagingHarness::signIn(*client, kMember));
    // Whichever row ran, the history holds each message exactly once: reading back from the
    // largest timestamp, at most 20.
    QCOMPARE(messageIds(client->messagesBefore(kFriend, std::numeric_limits<qint64>::max(), 20)), sent);
    // The messages arrive as offline again only if the first client never stored them.
    QCOMPARE(messageIds(log.offline), kept ? QStringList() : sent);
    QCOMPARE(client->conversations().first().unreadCount, 3);
    // Kept now, and so forgotten: another device of the member finds nothing waiting.
    auto tablet = std::make_unique<EmbeddedClient>(server.get(), m_harness->path(QStringLiteral("tablet")));
    EventLog tabletLog(tablet.get());
    QVERIFY(MessagingHarness::signIn(*tablet, kMember));
    QVERIFY(tabletLog.offline.isEmpty());
}

void TstOfflineStore::waitingIsBounded()
{
    m_harness->addAccounts({kMember, kFriend});
    RemotePeer peer = m_harness->peer(kFriend);
    // ignoreMessage accepts this one warning once, and failOnWarning fails the case on any other
    // "dropped the oldest" warning, such as a second drop.
    const QString dropped = QStringLiteral("embedded messaging server: dropped the oldest 1 of what waited for %1, "
                                           "signed in nowhere (at most %2 are kept)")
                                .arg(kMember)
                                .arg(EmbeddedServer::kWaitingLimit);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(dropped));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("dropped the oldest")));
    QStringList sent;
    // i runs from 0 up to kWaitingLimit inclusive, so one message more than the limit is sent, and
    // exactly one has to be dropped.
    for (int i = 0; i <= EmbeddedServer::kWaitingLimit; ++i)
        sent.append(peer.send(kMember, ChatType::Single, MessageBody::forText(QString::number(i))));

    auto client = m_harness->makeClient(QStringLiteral("phone"));
    EventLog log(client.get());
    QVERIFY(MessagingHarness::signIn(*client, kMember));
    // Exactly the limit arrives; the dropped message is sent[0], so the first one kept is sent[1]
    // and the newest comes last.
    QCOMPARE(log.offline.size(), EmbeddedServer::kWaitingLimit);
    QCOMPARE(log.offline.first().messageId, sent.at(1));
    QCOMPARE(log.offline.last().messageId, sent.last());
}

QTEST_MAIN(TstOfflineStore)
#include "tst_offlinestore.moc"
