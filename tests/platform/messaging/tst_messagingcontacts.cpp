/*
 * Tests how the messaging client handles contacts: incoming and outgoing buddy requests and their
 * answers, refused additions, removals from either side, buddyListChanged on fetches and restarts,
 * and the block list. Before each test, init() makes a harness with three accounts in which
 * kMember and kFriend are already friends. It signs kMember in on a phone client, then attaches
 * the EventLog, so sign-in events are not in it. The remote sides are driven through RemotePeer,
 * whose envelopes() show what the client sent them, and settle() lets pushes arrive before the
 * assertions.
 */
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/support/TestMembers.h"

#include <QTest>

namespace {
using TestMembers::kMember;
using TestMembers::kFriend;
// kStranger starts as no friend of kMember, so the tests use it for fresh requests.
const QString kStranger = QStringLiteral("13800000002");

// Keeps only entries with isFriend(), so a pending request that sits in the buddy list is left
// out; order follows the client's list.
QStringList friendsOf(const QList<Buddy> &buddies)
{
    QStringList names;
    for (const Buddy &buddy : buddies) {
        if (buddy.isFriend())
            names.append(buddy.username);
    }
    return names;
}
} // namespace

class TstMessagingContacts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void requestMessageMissingOrEmpty_data();
    void requestMessageMissingOrEmpty();
    void answerRequest_data();
    void answerRequest();
    void ownRequestAnswered_data();
    void ownRequestAnswered();
    void addBuddyRefused_data();
    void addBuddyRefused();
    void removeBuddy_data();
    void removeBuddy();
    void additionOnlyWhenAdded();
    void blockList();

private:

    // Created in init and released by cleanup in reverse order: the log first, since it watches
    // the client, then the client, then the harness that made it.
    std::unique_ptr<MessagingHarness> m_harness;
    std::unique_ptr<EmbeddedClient> m_client;
    std::unique_ptr<EventLog> m_log;
};

void TstMessagingContacts::init()
{
    m_harness = std::make_unique<MessagingHarness>();
    m_harness->addAccounts({kMember, kFriend, kStranger});
    m_harness->server().makeFriends(kMember, kFriend);
    m_client = m_harness->makeClient(QStringLiteral("phone"));
    QVERIFY(MessagingHarness::signIn(*m_client, kMember));
    m_log = std::make_unique<EventLog>(m_client.get());
}

void TstMessagingContacts::cleanup()
{
    m_log.reset();
    m_client.reset();
    m_harness.reset();
}

void TstMessagingContacts::requestMessageMissingOrEmpty_data()
{
    // std::optional separates a request with no message from one with an empty message, and the
    // client must keep that difference in buddyRequestReceived.
    QTest::addColumn<std::optional<QString>>("message");
    QTest::newRow("missing") << std::optional<QString>();
    QTest::newRow("empty") << std::optional<QString>(QString(QLatin1String("")));
    QTest::newRow("text") << std::optional<QString>(QStringLiteral("加个好友呗"));
}

void TstMessagingContacts::requestMessageMissingOrEmpty()
{
    QFETCH(std::optional<QString>, message);
    // The outer optional records whether the signal fired; the inner one is the text it carried.
    std::optional<std::optional<QString>> got;
    connect(m_client.get(), &MessagingClient::buddyRequestReceived, this,
            [&got](const QString &from, const std::optional<QString> &text) {
                QCOMPARE(from, kStranger);
                got = text;
            });
    // requestBuddy returns an error status, so the negation asserts it succeeded.
    QVERIFY(!m_harness->peer(kStranger).requestBuddy(kMember, message));
    MessagingHarness::settle();
    QVERIFY(got);
    QCOMPARE(got->has_value(), message.has_value());
    if (message)
        QCOMPARE(**got, *message);
}

void TstMessagingContacts::answerRequest_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("events");
    // Accepting emits buddyListChanged after the completion; refusing gives the completion alone.
    QTest::newRow("accept") << true << QStringList{QStringLiteral("completion"), QStringLiteral("buddyListChanged")};
    QTest::newRow("refuse") << false << QStringList{QStringLiteral("completion")};
}

void TstMessagingContacts::answerRequest()
{
    QFETCH(bool, accept);
    QFETCH(QStringList, events);
    RemotePeer stranger = m_harness->peer(kStranger);
    QVERIFY(!stranger.requestBuddy(kMember, QStringLiteral("hi")));
    MessagingHarness::settle();
    // Events from the incoming request are cleared so that only those from the answer are
    // compared.
    m_log->clear();

    QVERIFY(!m_log->awaitDone([this, accept](QObject *context, MessagingClient::Done done) {
        m_client->answerBuddyRequest(kStranger, accept, context, done);
    }));

    QCOMPARE(m_log->names(), events);
    QCOMPARE(friendsOf(m_client->buddies()).contains(kStranger), accept);
    if (accept)
        QCOMPARE(m_log->events(QStringLiteral("buddyListChanged")).first().args,
                 (QVariantList{QStringList{kStranger}, true}));
    // The stranger must get exactly one answer carrying the chosen outcome.
    const QList<QJsonObject> answers = stranger.envelopes(QStringLiteral("buddyAnswer"));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().value(QStringLiteral("accepted")).toBool(), accept);
    // The request is used up.
    QVERIFY(m_log->awaitDone([this](QObject *context, MessagingClient::Done done) {
        m_client->answerBuddyRequest(kStranger, true, context, done);
    }));
}

void TstMessagingContacts::ownRequestAnswered_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("accepted") << true
                              << QStringList{QStringLiteral("buddyRequestAnswered"),
                                             QStringLiteral("buddyListChanged")};
    QTest::newRow("refused") << false << QStringList{QStringLiteral("buddyRequestAnswered")};
}

void TstMessagingContacts::ownRequestAnswered()
{
    QFETCH(bool, accept);
    QFETCH(QStringList, events);
    RemotePeer stranger = m_harness->peer(kStranger);
    QVERIFY(!m_log->awaitDone([this](QObject *context, MessagingClient::Done done) {
        m_client->addBuddy(kStranger, QStringLiteral("加个好友呗"), context, done);
    }));
    // Waiting for an answer: listed, but not yet a buddy, and no list event.
    QCOMPARE(m_log->names(), QStringList{QStringLiteral("completion")});
    // A pending outgoing request shows up in the list as NotFollowed with the third field true.
    QVERIFY(m_client->buddies().contains((Buddy{kStranger, Buddy::NotFollowed, true})));
    const QList<QJsonObject> requests = stranger.envelopes(QStringLiteral("buddyRequest"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().value(QStringLiteral("message")).toString(), QStringLiteral("加个好友呗"));
    m_log->clear();

    // The stranger answers from its side; the client learns of it by a push carrying the name and
    // the outcome.
    QVERIFY(!stranger.answerBuddyRequest(kMember, accept));
    MessagingHarness::settle();

    QCOMPARE(m_log->names(), events);
    QCOMPARE(m_log->events(QStringLiteral("buddyRequestAnswered")).first().args, (QVariantList{kStranger, accept}));
    QCOMPARE(friendsOf(m_client->buddies()), accept ? (QStringList{kFriend, kStranger}) : QStringList{kFriend});
    QCOMPARE(m_client->buddies().size(), accept ? 2 : 1);
}

void TstMessagingContacts::addBuddyRefused_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<int>("code");
    // Each refusal has its own code, and none of them changes the single existing buddy.
    QTest::newRow("self") << kMember << int(MessagingErrorCode::InvalidArgument);
    QTest::newRow("unknown") << "13999999999" << int(MessagingErrorCode::NotFound);
    QTest::newRow("already a buddy") << kFriend << int(MessagingErrorCode::AlreadyExists);
}

void TstMessagingContacts::addBuddyRefused()
{
    QFETCH(QString, username);
    QFETCH(int, code);
    const MessagingStatus error = m_log->awaitDone([this, username](QObject *context, MessagingClient::Done done) {
        m_client->addBuddy(username, QString(), context, done);
    });
    QVERIFY(error);
    QCOMPARE(error->number(), code);
    QCOMPARE(m_client->buddies().size(), 1);
}

void TstMessagingContacts::removeBuddy_data()
{
    QTest::addColumn<bool>("byMember");
    QTest::addColumn<QStringList>("events");
    // A local removal ends in a completion and a remote one in removedByBuddy; both are followed
    // by buddyListChanged.
    QTest::newRow("by the member") << true
                                   << QStringList{QStringLiteral("completion"), QStringLiteral("buddyListChanged")};
    QTest::newRow("by the buddy") << false
                                  << QStringList{QStringLiteral("removedByBuddy"), QStringLiteral("buddyListChanged")};
}

void TstMessagingContacts::removeBuddy()
{
    QFETCH(bool, byMember);
    QFETCH(QStringList, events);
    RemotePeer buddy = m_harness->peer(kFriend);
    if (byMember) {
        QVERIFY(!m_log->awaitDone(
            [this](QObject *context, MessagingClient::Done done) { m_client->removeBuddy(kFriend, context, done); }));
        // Removing locally also sends the former buddy one notice.
        QCOMPARE(buddy.envelopes(QStringLiteral("buddyRemoved")).size(), 1);
    } else {
        QVERIFY(!buddy.removeBuddy(kMember));
        MessagingHarness::settle();
    }
    QCOMPARE(m_log->names(), events);
    // Either way the change reports kFriend with false and leaves the list empty.
    QCOMPARE(m_log->events(QStringLiteral("buddyListChanged")).first().args,
             (QVariantList{QStringList{kFriend}, false}));
    QVERIFY(m_client->buddies().isEmpty());
}

void TstMessagingContacts::additionOnlyWhenAdded()
{
    // Sign-in fetched the list already; unchanged fetches report nothing.
    const auto fetch = [this] {
        // Each fetch notes completion in the log so the test can see whether buddyListChanged came
        // with it.
        m_client->fetchBuddies(m_client.get(), [this](const MessagingResult<QList<Buddy>> &) {
            m_log->note(QStringLiteral("completion"));
        });
        MessagingHarness::settle();
    };
    fetch();
    QCOMPARE(m_log->names(), QStringList{QStringLiteral("completion")});

    m_log->clear();
    // The friendship is made on the server directly, so only the next fetch can reveal it and
    // report it as an addition.
    m_harness->server().makeFriends(kMember, kStranger);
    fetch();
    QCOMPARE(m_log->names(), (QStringList{QStringLiteral("completion"), QStringLiteral("buddyListChanged")}));
    QCOMPARE(m_log->events(QStringLiteral("buddyListChanged")).first().args,
             (QVariantList{QStringList{kStranger}, true}));

    m_log->clear();
    fetch();
    QCOMPARE(m_log->names(), QStringList{QStringLiteral("completion")});

    // A restart with the same friends finds them in its store and reports nothing either.
    m_log.reset();
    m_client.reset();
    m_client = m_harness->makeClient(QStringLiteral("phone"));
    // A new log is attached before signIn so any list report during the restarted sign-in would be
    // caught.
    m_log = std::make_unique<EventLog>(m_client.get());
    QVERIFY(MessagingHarness::signIn(*m_client, kMember));
    QCOMPARE(m_log->count(QStringLiteral("buddyListChanged")), 0);
    QCOMPARE(friendsOf(m_client->buddies()), (QStringList{kFriend, kStranger}));
}

void TstMessagingContacts::blockList()
{
    RemotePeer buddy = m_harness->peer(kFriend);
    QVERIFY(!m_log->awaitDone(
        [this](QObject *context, MessagingClient::Done done) { m_client->setBlocked(kFriend, true, context, done); }));
    // Blocking emits blockListChanged after its completion.
    QCOMPARE(m_log->names(), (QStringList{QStringLiteral("completion"), QStringLiteral("blockListChanged")}));
    QCOMPARE(m_client->blockedUsers(), QStringList{kFriend});

    // A blocked member's messages do not arrive.
    buddy.send(kMember, ChatType::Single, MessageBody::forText(QStringLiteral("hello?")));
    MessagingHarness::settle();
    QVERIFY(m_log->received.isEmpty());

    m_log->clear();
    // The fetched list must match what the client already holds and must not emit another
    // blockListChanged.
    m_client->fetchBlockedUsers(m_client.get(), [this](const MessagingResult<QStringList> &result) {
        QCOMPARE(result.value, QStringList{kFriend});
        m_log->note(QStringLiteral("completion"));
    });
    MessagingHarness::settle();
    QCOMPARE(m_log->names(), QStringList{QStringLiteral("completion")});

    QVERIFY(!m_log->awaitDone(
        [this](QObject *context, MessagingClient::Done done) { m_client->setBlocked(kFriend, false, context, done); }));
    // Unblocking reports an empty list.
    QCOMPARE(m_log->events(QStringLiteral("blockListChanged")).last().args, (QVariantList{QStringList()}));
    QVERIFY(m_client->blockedUsers().isEmpty());
    // Blocking keeps the buddy.
    QCOMPARE(friendsOf(m_client->buddies()), QStringList{kFriend});
}

// QTEST_MAIN supplies main() for this file's own test executable.
QTEST_MAIN(TstMessagingContacts)
#include "tst_messagingcontacts.moc"
