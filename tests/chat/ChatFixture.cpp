/*
 * Builds the chat tests' bench on top of MessagingFixture. The constructor seeds the embedded
 * messaging service and registers the fake app server's profile answer for the partner. store and
 * storeTexts write messages straight into the signed-in client's store, bypassing the service.
 * open pushes a chat screen onto the fixture's navigation and returns only after settle has let
 * every chat queue go idle. rowKinds and messageIds reduce screen rows and stored messages to id
 * lists that tests compare with QCOMPARE.
 */
#include "tests/chat/ChatFixture.h"

#include "chat/ChatViewController.h"
#include "tests/chat/ChatQueueWait.h"
#include "tests/support/ServerAnswer.h"

// An empty `seed` falls back to one that creates both fixed accounts with kPassword and befriends
// them. `password` goes to MessagingFixture unchanged, so a custom seed and password must agree.
ChatFixture::ChatFixture(const Seed &seed, const QString &password)
    : MessagingFixture(seed ? seed
                            : [](EmbeddedServer &server) {
                                  server.createAccount(kMember, kPassword);
                                  server.createAccount(kPartner, kPassword);
                                  server.makeFriends(kMember, kPartner);
                              },
                       password)
{
    // The partner's profile, as a one-to-one chat asks for it.
    env().server().reply(QStringLiteral("shop/member/memberByLoginNames.ajax"),
                         serverAnswer(QVariantList{QVariantMap{{QStringLiteral("id"), 1},
                                                               {QStringLiteral("loginName"), kPartner},
                                                               {QStringLiteral("memberName"), QStringLiteral("牌友小王")},
                                                               {QStringLiteral("head"), QString()}}}));
}

// Fills every field itself and returns the inserted message, so callers can compare ids.
Message ChatFixture::store(qint64 timestamp, const MessageBody &body, bool own, const QString &chatter, ChatType type)
{
    Message message;
    message.messageId = Message::makeId();
    message.conversationId = chatter;
    message.chatType = type;
    message.isOutgoing = own;
    // In a single chat `chatter` is the other side, while in a group chat it is the group and
    // incoming messages come from kPartner. For example, store(t, body) gives from kPartner to
    // kMember with an empty groupSender; store(t, body, false, "g1", ChatType::Group) gives from
    // kPartner to "g1" with groupSender kPartner.
    message.from = own ? kMember : (type == ChatType::Single ? chatter : kPartner);
    message.to = own ? chatter : (type == ChatType::Single ? kMember : chatter);
    message.groupSender = type == ChatType::Single ? QString() : message.from;
    message.timestamp = timestamp;
    // Stored as already delivered, so the screen shows no sending state for it.
    message.deliveryState = DeliveryState::Delivered;
    message.bodies = {body};
    client()->insertMessage(message);
    return message;
}

// Timestamps count back from `last`, and the list runs oldest first. For example, count 3 and last
// 10000 give 8000, 9000 and 10000 with texts 第1条, 第2条 and 第3条. All are incoming single-chat
// messages from `chatter`.
QList<Message> ChatFixture::storeTexts(int count, qint64 last, const QString &chatter)
{
    QList<Message> stored;
    for (int i = 0; i < count; ++i)
        stored << store(last - (count - 1 - i) * 1000, MessageBody::forText(QStringLiteral("第%1条").arg(i + 1)), false, chatter);
    return stored;
}

ChatViewController *ChatFixture::open(ChatViewController *chat)
{
    // Pushed without animation, then settled, so the screen's first load has been handled by the
    // time the caller gets it back.
    navigation()->pushViewController(chat, false);
    settle();
    return chat;
}

ChatViewController *ChatFixture::open(const QString &chatter, ChatType type)
{
    return open(new ChatViewController(chatter, type));
}

void ChatFixture::settle()
{
    waitForChatQueues(navigation());
}

QStringList ChatFixture::rowKinds(const ChatViewController *chat)
{
    QStringList kinds;
    // Any row whose QVariant holds no MessageModelPtr counts as a time row.
    for (const QVariant &row : chat->dataSource()) {
        const MessageModelPtr model = row.value<MessageModelPtr>();
        kinds << (model ? model->messageId() : QStringLiteral("T"));
    }
    return kinds;
}

QStringList ChatFixture::messageIds(const QList<Message> &messages)
{
    QStringList ids;
    for (const Message &message : messages)
        ids << message.messageId;
    return ids;
}
