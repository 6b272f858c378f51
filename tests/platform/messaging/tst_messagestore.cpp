#include "platform/messaging/MessageStore.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

namespace {
Message stored(const QString &id, const QString &conversation, ChatType type, qint64 timestamp, bool outgoing)
{
    Message message;
    message.messageId = id;
    message.conversationId = conversation;
    message.chatType = type;
    message.from = outgoing ? QStringLiteral("me") : conversation;
    message.to = outgoing ? conversation : QStringLiteral("me");
    message.isOutgoing = outgoing;
    message.isRead = outgoing;
    message.timestamp = timestamp;
    message.deliveryState = DeliveryState::Delivered;
    message.bodies = {MessageBody::forText(id)};
    return message;
}

QStringList idsOf(const QList<Message> &messages)
{
    QStringList ids;
    for (const Message &message : messages)
        ids.append(message.messageId);
    return ids;
}
} // namespace

class TstMessageStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void historyPaging_data();
    void historyPaging();
    void unreadCounts();
    void readMarkAcknowledgesEarlierMessages();
    void conversationSummaries_data();
    void conversationSummaries();
    void removeConversations_data();
    void removeConversations();
    void survivesReopening();
    void arrivalsAreTheirSendersIdInTheirConversation_data();
    void arrivalsAreTheirSendersIdInTheirConversation();
    void storeOfTheFirstVersionKeepsEveryMessage();
    void handledNoticesKeptByKindAndSender();
    void keptConversationsFollowChanges_data();
    void keptConversationsFollowChanges();

private:
    void reopen();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MessageStore> m_store;
};

void TstMessageStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    reopen();
}

void TstMessageStore::cleanup()
{
    m_store.reset();
    m_dir.reset();
}

void TstMessageStore::reopen()
{
    m_store.reset();
    m_store = std::make_unique<MessageStore>(m_dir->filePath(QStringLiteral("member.sqlite")),
                                             m_dir->filePath(QStringLiteral("member/files")));
    QVERIFY(m_store->isOpen());
}

void TstMessageStore::historyPaging_data()
{
    QTest::addColumn<QList<qint64>>("timestamps");
    QTest::addColumn<QList<int>>("pageSizes");

    QList<qint64> distinct;
    for (int i = 0; i < 45; ++i)
        distinct.append(1000 + i * 1000);
    QTest::newRow("45 messages") << distinct << QList<int>{20, 20, 5};

    // The first page takes the last 20; messages 3 to 7 share one millisecond across the seam.
    QList<qint64> seam;
    for (int i = 0; i < 25; ++i)
        seam.append(i >= 3 && i <= 7 ? 5000 : 1000 + i * 1000);
    std::sort(seam.begin(), seam.end());
    QTest::newRow("equal timestamps across the seam") << seam << QList<int>{20, 5};

    QTest::newRow("all equal") << QList<qint64>(30, 7000) << QList<int>{20, 10};
    QTest::newRow("empty") << QList<qint64>() << QList<int>();
}

void TstMessageStore::historyPaging()
{
    QFETCH(QList<qint64>, timestamps);
    QFETCH(QList<int>, pageSizes);
    const QString chat = QStringLiteral("13800000001");
    QStringList all;
    QList<Message> messages;
    for (int i = 0; i < timestamps.size(); ++i) {
        const QString id = QStringLiteral("m%1").arg(i);
        all.append(id);
        messages.append(stored(id, chat, ChatType::Single, timestamps.at(i), i % 2));
    }
    QCOMPARE(m_store->insertMessages(messages), timestamps.size());
    m_store->ensureConversation(chat, ChatType::Single);

    // The chat asks for "now + 1" first, then before its oldest loaded message.
    QList<int> sizes;
    QStringList loaded;
    QList<Message> page = m_store->messagesBefore(chat, 1000000, 20);
    while (!page.isEmpty()) {
        sizes.append(int(page.size()));
        for (int i = 1; i < page.size(); ++i)
            QVERIFY(page.at(i - 1).timestamp <= page.at(i).timestamp);
        loaded = idsOf(page) + loaded;
        const Message &oldest = page.first();
        page = m_store->messagesBefore(chat, oldest.timestamp, 20, oldest.messageId);
    }
    QCOMPARE(sizes, pageSizes);
    QCOMPARE(loaded, all);
}

void TstMessageStore::unreadCounts()
{
    const QString friendName = QStringLiteral("13800000001");
    const QString group = QStringLiteral("100000000001");
    m_store->insertMessages({stored(QStringLiteral("a"), friendName, ChatType::Single, 1, false),
                             stored(QStringLiteral("b"), friendName, ChatType::Single, 2, false),
                             stored(QStringLiteral("c"), friendName, ChatType::Single, 3, true),
                             stored(QStringLiteral("d"), group, ChatType::Group, 4, false)});
    QCOMPARE(m_store->unreadCount(friendName), 2);
    QVERIFY(m_store->markRead(friendName, QStringLiteral("a")));
    QVERIFY(!m_store->markRead(friendName, QStringLiteral("a")));
    QVERIFY(!m_store->markRead(group, QStringLiteral("b")));
    QCOMPARE(m_store->unreadCount(friendName), 1);
    QVERIFY(m_store->markAllRead(group));
    QVERIFY(!m_store->markAllRead(group));
    QCOMPARE(m_store->unreadCount(group), 0);
    QCOMPARE(m_store->unreadCount(friendName), 1);
}

// A partner's read mark for one of the member's messages acknowledges the earlier ones it
// has not yet, never one that failed to go, nor another conversation's or a later one.
void TstMessageStore::readMarkAcknowledgesEarlierMessages()
{
    const QString friendName = QStringLiteral("13800000001");
    Message failed = stored(QStringLiteral("failed"), friendName, ChatType::Single, 2, true);
    failed.deliveryState = DeliveryState::Failed;
    Message acked = stored(QStringLiteral("acked"), friendName, ChatType::Single, 3, true);
    acked.isReadAcked = true;
    Message going = stored(QStringLiteral("going"), friendName, ChatType::Single, 5, true);
    going.deliveryState = DeliveryState::Delivering;
    m_store->insertMessages({stored(QStringLiteral("first"), friendName, ChatType::Single, 1, true), failed, acked,
                             stored(QStringLiteral("theirs"), friendName, ChatType::Single, 4, false), going,
                             stored(QStringLiteral("marked"), friendName, ChatType::Single, 6, true),
                             stored(QStringLiteral("later"), friendName, ChatType::Single, 7, true),
                             stored(QStringLiteral("other"), QStringLiteral("13800000002"), ChatType::Single, 1, true)});
    QCOMPARE(idsOf(m_store->unacknowledgedUpTo(friendName, QStringLiteral("marked"))),
             (QStringList{QStringLiteral("first"), QStringLiteral("going"), QStringLiteral("marked")}));
    QVERIFY(m_store->unacknowledgedUpTo(friendName, QStringLiteral("other")).isEmpty());
    QVERIFY(m_store->unacknowledgedUpTo(friendName, QStringLiteral("unknown")).isEmpty());
}

void TstMessageStore::conversationSummaries_data()
{
    // Each message is "id time direction", in arrival order; "in" is unread, "seen" read, "out" sent.
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<int>("unread");
    QTest::newRow("no messages") << QStringList() << QString() << 0;
    QTest::newRow("newest time") << QStringList{"a 1 in", "b 3 out", "c 2 seen"} << "b" << 1;
    QTest::newRow("equal times: the later arrival")
        << QStringList{"a 5 in", "b 5 in", "c 4 in"} << "b" << 3;
    QTest::newRow("older one arriving late") << QStringList{"a 9 seen", "b 2 in"} << "a" << 1;
    QTest::newRow("only sent") << QStringList{"a 1 out", "b 2 out"} << "b" << 0;
}

void TstMessageStore::conversationSummaries()
{
    QFETCH(QStringList, messages);
    QFETCH(QString, latest);
    QFETCH(int, unread);
    const QString chat = QStringLiteral("13800000001");
    const QString neighbour = QStringLiteral("13800000002");
    m_store->ensureConversation(chat, ChatType::Single);
    // A newer, unread message elsewhere must not leak into this conversation.
    m_store->insertMessage(stored(QStringLiteral("elsewhere"), neighbour, ChatType::Single, 100, false));
    for (const QString &entry : std::as_const(messages)) {
        const QStringList parts = entry.split(QLatin1Char(' '));
        Message message = stored(parts.at(0), chat, ChatType::Single, parts.at(1).toLongLong(), parts.at(2) == "out");
        message.isRead = parts.at(2) != "in";
        QVERIFY(m_store->insertMessage(message));
    }

    const QList<Conversation> all = m_store->conversations();
    QCOMPARE(all.size(), 2);
    const Conversation &summary = all.first();
    QCOMPARE(summary.conversationId, chat);
    QCOMPARE(summary.unreadCount, unread);
    QCOMPARE(summary.latestMessage.has_value(), !latest.isEmpty());
    if (summary.latestMessage) {
        QCOMPARE(summary.latestMessage->messageId, latest);
        // The same message the chat shows last on its first page.
        QCOMPARE(*summary.latestMessage, m_store->messagesBefore(chat, std::numeric_limits<qint64>::max(), 1).first());
    }
    QCOMPARE(all.last().latestMessage->messageId, QStringLiteral("elsewhere"));
    QCOMPARE(all.last().unreadCount, 1);
    QCOMPARE(m_store->conversation(chat), std::optional<Conversation>(summary));
    QCOMPARE(m_store->conversation(neighbour), std::optional<Conversation>(all.last()));
    QVERIFY(!m_store->conversation(QStringLiteral("13800000009")));
    QVERIFY(!m_store->conversation(QString()));
}

void TstMessageStore::removeConversations_data()
{
    QTest::addColumn<bool>("deleteMessages");
    QTest::newRow("keeping messages") << false;
    QTest::newRow("with messages") << true;
}

void TstMessageStore::removeConversations()
{
    QFETCH(bool, deleteMessages);
    const QString chat = QStringLiteral("13800000001");
    m_store->insertMessage(stored(QStringLiteral("a"), chat, ChatType::Single, 1, false));
    m_store->ensureConversation(QStringLiteral("13800000002"), ChatType::Single);
    m_store->removeConversations({chat}, deleteMessages);

    QCOMPARE(m_store->conversations().size(), 1);
    QCOMPARE(m_store->message(QStringLiteral("a")).has_value(), !deleteMessages);
    // Opening it again shows whatever messages stayed.
    m_store->ensureConversation(chat, ChatType::Single);
    QCOMPARE(m_store->messagesBefore(chat, 10, 20).size(), deleteMessages ? 0 : 1);
}

void TstMessageStore::survivesReopening()
{
    m_store->insertMessages(
        {stored(QStringLiteral("a"), QStringLiteral("13800000001"), ChatType::Single, 1, false),
         stored(QStringLiteral("b"), QStringLiteral("13800000001"), ChatType::Single, 2, true),
         stored(QStringLiteral("c"), QStringLiteral("100000000001"), ChatType::Group, 3, false),
         stored(QStringLiteral("d"), QStringLiteral("100000000002"), ChatType::Chatroom, 4, false)});
    m_store->ensureConversation(QStringLiteral("13800000003"), ChatType::Single);
    m_store->setConversationExt(
        QStringLiteral("100000000001"),
        {{QStringLiteral("groupSubject"), QStringLiteral("牌友")}, {QStringLiteral("isPublic"), true}});
    m_store->markRead(QStringLiteral("100000000001"), QStringLiteral("c"));
    m_store->setBuddies({Buddy{QStringLiteral("13800000001"), Buddy::FollowedBoth, false},
                         Buddy{QStringLiteral("13800000004"), Buddy::NotFollowed, true}});
    m_store->setBlockedUsers({QStringLiteral("13800000009")});
    MessagingGroup group = MessagingGroup::withId(QStringLiteral("100000000001"));
    group.subject = QStringLiteral("牌友");
    group.occupants = {QStringLiteral("me"), QStringLiteral("13800000001")};
    m_store->setGroups({group});
    m_store->setRobots({MessagingRobot{QStringLiteral("robot"), QString()}});
    m_store->setSetting(QStringLiteral("flag"), true);

    const QList<Conversation> conversations = m_store->conversations();
    const QList<Message> page = m_store->messagesBefore(QStringLiteral("13800000001"), 100, 20);
    const QList<Buddy> buddies = m_store->buddies();
    reopen();

    QCOMPARE(m_store->conversations(), conversations);
    QCOMPARE(conversations.size(), 4);
    QCOMPARE(m_store->messagesBefore(QStringLiteral("13800000001"), 100, 20), page);
    QCOMPARE(m_store->buddies(), buddies);
    QCOMPARE(m_store->blockedUsers(), QStringList{QStringLiteral("13800000009")});
    QCOMPARE(m_store->groups(), QList<MessagingGroup>{group});
    QCOMPARE(m_store->robots().size(), 1);
    QCOMPARE(m_store->setting(QStringLiteral("flag")), QJsonValue(true));
}

void TstMessageStore::arrivalsAreTheirSendersIdInTheirConversation_data()
{
    QTest::addColumn<QList<Message>>("arrivals");
    QTest::addColumn<int>("kept");

    const QString friendName = QStringLiteral("13800000001");
    const QString stranger = QStringLiteral("13800000666");
    const QString group = QStringLiteral("100000000001");
    const Message fromFriend = stored(QStringLiteral("x"), friendName, ChatType::Single, 1, false);
    Message inGroup = stored(QStringLiteral("x"), group, ChatType::Group, 2, false);
    inGroup.from = friendName;
    inGroup.groupSender = friendName;
    Message strangerInGroup = inGroup;
    strangerInGroup.from = stranger;
    strangerInGroup.groupSender = stranger;
    QTest::newRow("the same message twice") << QList<Message>{fromFriend, fromFriend} << 1;
    QTest::newRow("another sender's with a taken id")
        << QList<Message>{stored(QStringLiteral("x"), stranger, ChatType::Single, 1, false), fromFriend} << 2;
    QTest::newRow("the same sender's in a group") << QList<Message>{fromFriend, inGroup} << 2;
    QTest::newRow("two senders' in one group") << QList<Message>{strangerInGroup, inGroup, inGroup} << 2;
}

void TstMessageStore::arrivalsAreTheirSendersIdInTheirConversation()
{
    QFETCH(QList<Message>, arrivals);
    QFETCH(int, kept);
    QList<Message> added;
    // One at a time and in one batch alike.
    for (const Message &message : std::as_const(arrivals))
        added += m_store->insertArrivals({message});
    QCOMPARE(added.size(), kept);
    QCOMPARE(m_store->insertArrivals(arrivals).size(), 0);
    QSet<QString> ids;
    for (const Message &message : std::as_const(arrivals)) {
        const std::optional<Message> found = m_store->arrival(message.conversationId, message.from, message.messageId);
        QVERIFY(found);
        QCOMPARE(found->bodies, message.bodies);
        QCOMPARE(m_store->remoteId(found->messageId), message.messageId);
        QCOMPARE(*m_store->message(found->messageId), *found);
        ids.insert(found->messageId);
    }
    QCOMPARE(ids.size(), kept);
}

// A store as the first version wrote it: one message per id, whoever sent it.
// One sender's flood of a kind pushes out only his own older notices; a kind's, none of another
// kind's; what is kept stays kept across a reopening.
void TstMessageStore::handledNoticesKeptByKindAndSender()
{
    using Notice = MessageStore::HandledNotice;
    const auto notice = [](int kind, const QString &sender, int i) { return Notice{kind, sender, QString::number(i)}; };
    const QString room = QStringLiteral("g1@groups.example");
    const QString stranger = QStringLiteral("13800000666");
    QSet<std::pair<int, QString>> senders{{0, room}, {1, stranger}};
    const auto keep = [&](const QList<Notice> &notices, qint64 at) {
        m_store->keepHandledNotices(notices, at);
        m_store->boundHandledNotices(senders, 100, 150);
    };
    keep({notice(0, room, 1), notice(0, room, 2)}, 1000);
    for (int batch = 0; batch < 6; ++batch) {
        QList<Notice> flood;
        for (int i = 0; i < 100; ++i)
            flood.append(notice(1, stranger, batch * 100 + i));
        keep(flood, 2000 + batch);
    }
    // Each other sender of the kind brings the kind over its bound of 150.
    for (int sender = 0; sender < 80; ++sender) {
        const QString other = QStringLiteral("1390000%1").arg(sender, 4, 10, QLatin1Char('0'));
        senders.insert({1, other});
        keep({notice(1, other, 0)}, 3000);
    }
    m_store->forgetHandledNotice(notice(0, room, 2));
    reopen();

    QVERIFY(m_store->isNoticeHandled(notice(0, room, 1)));
    QVERIFY(!m_store->isNoticeHandled(notice(0, room, 2)));
    QVERIFY(!m_store->isNoticeHandled(notice(1, room, 1)));
    // The stranger's newest 100, less the oldest of them the kind's bound then pushed out.
    QVERIFY(!m_store->isNoticeHandled(notice(1, stranger, 499)));
    QVERIFY(!m_store->isNoticeHandled(notice(1, stranger, 529)));
    QVERIFY(m_store->isNoticeHandled(notice(1, stranger, 530)));
    QVERIFY(m_store->isNoticeHandled(notice(1, stranger, 599)));
    QVERIFY(m_store->isNoticeHandled(notice(1, QStringLiteral("13900000079"), 0)));
}

void TstMessageStore::storeOfTheFirstVersionKeepsEveryMessage()
{
    m_store.reset();
    const QString path = m_dir->filePath(QStringLiteral("old.sqlite"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-store"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral(
            "CREATE TABLE message(seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, conversation_id TEXT NOT NULL, "
            "chat_type INTEGER NOT NULL, sender TEXT, receiver TEXT, group_sender TEXT, outgoing INTEGER NOT NULL, "
            "ts INTEGER NOT NULL, is_read INTEGER NOT NULL, is_read_acked INTEGER NOT NULL, encrypted INTEGER NOT "
            "NULL, delivery INTEGER NOT NULL, bodies TEXT NOT NULL, ext TEXT NOT NULL)")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE conversation(id TEXT PRIMARY KEY, type INTEGER NOT NULL, ext TEXT "
                                      "NOT NULL)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO conversation VALUES('13800000001', 0, '{}'), ('100000000001', 1, "
                                      "'{}')")));
        for (int i = 0; i < 30; ++i) {
            const bool inGroup = i % 3 == 0;
            const bool outgoing = i % 2 == 0;
            QVERIFY(q.exec(QStringLiteral("INSERT INTO message VALUES(NULL, 'm%1', '%2', %3, '%4', '%5', '%6', %7, %8, "
                                          "1, 0, 0, 2, '[{\"kind\":1,\"text\":\"第 %1 手\"}]', '{}')")
                               .arg(i)
                               .arg(inGroup ? QStringLiteral("100000000001") : QStringLiteral("13800000001"))
                               .arg(inGroup ? 1 : 0)
                               .arg(outgoing ? QStringLiteral("me") : QStringLiteral("13800000001"))
                               .arg(outgoing ? QStringLiteral("13800000001") : QStringLiteral("me"))
                               .arg(inGroup ? QStringLiteral("13800000001") : QString())
                               .arg(outgoing ? 1 : 0)
                               .arg(1000 + i)));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old-store"));

    m_store = std::make_unique<MessageStore>(path, m_dir->filePath(QStringLiteral("old/files")));
    QVERIFY(m_store->isOpen());
    const QList<Message> single = m_store->messagesBefore(QStringLiteral("13800000001"), 1'000'000, 100);
    const QList<Message> grouped = m_store->messagesBefore(QStringLiteral("100000000001"), 1'000'000, 100);
    QCOMPARE(single.size() + grouped.size(), 30);
    for (int i = 0; i < 30; ++i) {
        const std::optional<Message> message = m_store->message(QStringLiteral("m%1").arg(i));
        QVERIFY(message);
        QCOMPARE(message->bodies.first().text, QStringLiteral("第 %1 手").arg(i));
        QCOMPARE(m_store->remoteId(message->messageId), message->messageId);
        QCOMPARE(m_store->arrival(message->conversationId, message->from, message->messageId), message);
    }
    // A stranger's message with a taken id is one of its own.
    Message stranger = stored(QStringLiteral("m1"), QStringLiteral("13800000666"), ChatType::Single, 5000, false);
    const QList<Message> added = m_store->insertArrivals({stranger});
    QCOMPARE(added.size(), 1);
    QVERIFY(added.first().messageId != QStringLiteral("m1"));
    QCOMPARE(m_store->message(QStringLiteral("m1"))->conversationId, QStringLiteral("13800000001"));
    // And the store opens again as it now is.
    m_store.reset();
    m_store = std::make_unique<MessageStore>(path, m_dir->filePath(QStringLiteral("old/files")));
    QVERIFY(m_store->message(added.first().messageId));
    QCOMPARE(m_store->remoteId(added.first().messageId), QStringLiteral("m1"));
}

void TstMessageStore::keptConversationsFollowChanges_data()
{
    QTest::addColumn<QString>("change");
    for (const char *change : {"arrival", "update", "markRead", "markAllRead", "deleteMessage", "deleteAll", "ext",
                               "newConversation", "removeConversation", "arrivalInNewConversation"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

// The list is kept between reads; after any change it reads as a fresh store reads the file.
void TstMessageStore::keptConversationsFollowChanges()
{
    QFETCH(QString, change);
    const QString alice = QStringLiteral("13800000001");
    const QString bob = QStringLiteral("13800000002");
    const QString group = QStringLiteral("100000000001");
    m_store->insertMessages({stored(QStringLiteral("a1"), alice, ChatType::Single, 1, false),
                             stored(QStringLiteral("a2"), alice, ChatType::Single, 2, false),
                             stored(QStringLiteral("b1"), bob, ChatType::Single, 3, true),
                             stored(QStringLiteral("g1"), group, ChatType::Group, 4, false)});
    const QList<Conversation> before = m_store->conversations();
    QCOMPARE(before.size(), 3);

    if (change == QLatin1String("arrival")) {
        m_store->insertMessage(stored(QStringLiteral("a3"), alice, ChatType::Single, 9, false));
    } else if (change == QLatin1String("update")) {
        Message message = *m_store->message(QStringLiteral("a2"));
        message.ext = {{QStringLiteral("isPlayed"), true}};
        message.deliveryState = DeliveryState::Failed;
        message.conversationId.clear(); // the stored message's conversation counts, not the copy's
        QVERIFY(m_store->updateMessage(message));
    } else if (change == QLatin1String("markRead")) {
        QVERIFY(m_store->markRead(alice, QStringLiteral("a2")));
    } else if (change == QLatin1String("markAllRead")) {
        QVERIFY(m_store->markAllRead(group));
    } else if (change == QLatin1String("deleteMessage")) {
        QVERIFY(m_store->deleteMessage(alice, QStringLiteral("a2")));
    } else if (change == QLatin1String("deleteAll")) {
        m_store->deleteAllMessages(bob);
    } else if (change == QLatin1String("ext")) {
        m_store->setConversationExt(group, {{QStringLiteral("groupSubject"), QStringLiteral("牌友")}});
    } else if (change == QLatin1String("newConversation")) {
        QVERIFY(m_store->ensureConversation(QStringLiteral("13800000003"), ChatType::Single));
    } else if (change == QLatin1String("removeConversation")) {
        m_store->removeConversations({bob}, true);
    } else {
        m_store->insertMessage(stored(QStringLiteral("c1"), QStringLiteral("13800000003"), ChatType::Single, 5, false));
    }

    const QList<Conversation> kept = m_store->conversations();
    QVERIFY(kept != before);
    MessageStore fresh(m_dir->filePath(QStringLiteral("member.sqlite")), m_dir->filePath(QStringLiteral("member/files")));
    QCOMPARE(kept, fresh.conversations());
    // Read again without a change: the same.
    QCOMPARE(m_store->conversations(), kept);
}

QTEST_MAIN(TstMessageStore)
#include "tst_messagestore.moc"
