/*
 * Checks how the signed-in member's embedded client sends, receives, stores and acknowledges
 * messages of every body kind, with the friend as the usual other side. init builds a fresh
 * harness with three accounts and makes the member and the friend friends. It then signs in,
 * attaches an EventLog, and writes a picture, voice, video and text file into the harness
 * directory. body maps a kind name to a MessageBody, and bodyKinds supplies the shared rows, so
 * the send and receive tests cover the same seven kinds. Results are read only after settle, and
 * cleanup releases log, client and harness in that order.
 */
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TestMembers.h"

#include <QFile>
#include <QImage>
#include <QTest>

#include <limits>

namespace {
using TestMembers::kMember;
using TestMembers::kFriend;
using TestMembers::kOther;

// A file that cannot be opened yields an empty array instead of an error.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY here returns only from this helper, so a failed open marks the test failed while init
// goes on.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}
} // namespace

class TstMessagingMessages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void sendEveryBodyKind_data();
    void sendEveryBodyKind();
    void receiveEveryBodyKind_data();
    void receiveEveryBodyKind();
    void deliveryStates_data();
    void deliveryStates();
    void resendReachesPeerOnce();
    void readReceipts();
    void unreadCounts_data();
    void unreadCounts();
    void eventsOfOneConversationInOrder();
    void localEditsStayLocal();
    void aMemberWhoAnswersBySelfKeepsNothing();

private:
    void bodyKinds();
    MessageBody body(const QString &kind) const;

    std::unique_ptr<MessagingHarness> m_harness;
    std::unique_ptr<EmbeddedClient> m_client;
    std::unique_ptr<EventLog> m_log;
};

void TstMessagingMessages::init()
{
    m_harness = std::make_unique<MessagingHarness>();
    m_harness->addAccounts({kMember, kFriend, kOther});
    m_harness->server().makeFriends(kMember, kFriend);
    m_client = m_harness->makeClient(QStringLiteral("phone"));
    QVERIFY(MessagingHarness::signIn(*m_client, kMember));
    m_log = std::make_unique<EventLog>(m_client.get());

    // A 640 by 480 picture whose size is checked again after the service re-encodes it.
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QVERIFY(picture.save(m_harness->path(QStringLiteral("picture.png"))));
    // The voice file starts with the AMR header followed by filler bytes. The video and text file
    // contents matter only for byte-for-byte comparison.
    writeFile(m_harness->path(QStringLiteral("voice.amr")), QByteArray("#!AMR\n") + QByteArray(320, '\x3c'));
    writeFile(m_harness->path(QStringLiteral("clip.mp4")), QByteArray(2048, 'v'));
    writeFile(m_harness->path(QStringLiteral("notes.txt")), "card rules");
}

void TstMessagingMessages::cleanup()
{
    m_log.reset();
    m_client.reset();
    m_harness.reset();
}

// Any kind not listed, command included, falls through to a command body.
MessageBody TstMessagingMessages::body(const QString &kind) const
{
    if (kind == QLatin1String("text"))
        return MessageBody::forText(QStringLiteral("你好[:D]"));
    if (kind == QLatin1String("image"))
        return MessageBody::forImage(m_harness->path(QStringLiteral("picture.png")));
    if (kind == QLatin1String("voice"))
        return MessageBody::forVoice(m_harness->path(QStringLiteral("voice.amr")), 3);
    if (kind == QLatin1String("video"))
        return MessageBody::forVideo(m_harness->path(QStringLiteral("clip.mp4")));
    if (kind == QLatin1String("location"))
        return MessageBody::forLocation(39.9, 116.4, QStringLiteral("北京"));
    if (kind == QLatin1String("file"))
        return MessageBody::forFile(m_harness->path(QStringLiteral("notes.txt")));
    return MessageBody::forCommand(QStringLiteral("refresh"));
}

// Shared by both _data functions; each kind name feeds body() and is paired with the BodyKind the
// arriving message must report.
void TstMessagingMessages::bodyKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<BodyKind>("expected");
    QTest::newRow("text") << "text" << BodyKind::Text;
    QTest::newRow("image") << "image" << BodyKind::Image;
    QTest::newRow("voice") << "voice" << BodyKind::Voice;
    QTest::newRow("video") << "video" << BodyKind::Video;
    QTest::newRow("location") << "location" << BodyKind::Location;
    QTest::newRow("file") << "file" << BodyKind::File;
    QTest::newRow("command") << "command" << BodyKind::Command;
}

void TstMessagingMessages::sendEveryBodyKind_data()
{
    bodyKinds();
}

void TstMessagingMessages::sendEveryBodyKind()
{
    QFETCH(QString, kind);
    QFETCH(BodyKind, expected);
    RemotePeer peer = m_harness->peer(kFriend);
    const MessageBody original = body(kind);

    // send returns at once with Delivering and the sender filled in. The final state comes with
    // the sent signal after settle.
    const Message sent = m_client->send(Message::make(kFriend, ChatType::Single, original));
    QCOMPARE(sent.deliveryState, DeliveryState::Delivering);
    QCOMPARE(sent.from, kMember);
    MessagingHarness::settle();

    // sent holds pairs of message and error. No error plus Delivered means the service accepted
    // the message, and the stored copy matches.
    QCOMPARE(m_log->sent.size(), 1);
    QVERIFY(!m_log->sent.first().second);
    QCOMPARE(m_log->sent.first().first.deliveryState, DeliveryState::Delivered);
    QCOMPARE(m_client->message(sent.messageId)->deliveryState, DeliveryState::Delivered);

    const QList<Message> arrived = peer.receivedMessages();
    QCOMPARE(arrived.size(), 1);
    const Message &message = arrived.first();
    QCOMPARE(message.messageId, sent.messageId);
    QCOMPARE(message.from, kMember);
    QCOMPARE(message.kind(), expected);
    const MessageBody &got = message.bodies.first();
    QCOMPARE(got.text, original.text);
    QCOMPARE(got.latitude, original.latitude);
    QCOMPARE(got.address, original.address);
    QCOMPARE(got.duration, original.duration);
    // The receiver never gets the sender's local path. File kinds are compared through the blob
    // stored under remotePath.
    QVERIFY(got.localPath.isEmpty());
    if (expected == BodyKind::Voice || expected == BodyKind::Video || expected == BodyKind::File)
        QCOMPARE(m_harness->server().blob(got.remotePath), contents(original.localPath));
    if (expected == BodyKind::Image) {
        // Re-encoded at the compression quality, with a thumbnail the service made.
        QImage image;
        QVERIFY(image.loadFromData(*m_harness->server().blob(got.remotePath)));
        QCOMPARE(image.size(), QSize(640, 480));
        QCOMPARE(got.size, QSize(640, 480));
        // The thumbnail must fit within 200 on each side.
        QVERIFY(got.thumbnailSize.width() <= 200 && got.thumbnailSize.height() <= 200);
    }
    if (expected == BodyKind::Image || expected == BodyKind::Video)
        QVERIFY(m_harness->server().blob(got.thumbnailRemotePath));
}

void TstMessagingMessages::receiveEveryBodyKind_data()
{
    bodyKinds();
}

void TstMessagingMessages::receiveEveryBodyKind()
{
    QFETCH(QString, kind);
    QFETCH(BodyKind, expected);
    RemotePeer peer = m_harness->peer(kFriend);
    const MessageBody original = body(kind);
    const QString id = peer.send(kMember, ChatType::Single, original);
    QVERIFY(!id.isEmpty());
    MessagingHarness::settle();

    if (expected == BodyKind::Command) {
        // Commands are reported and never stored.
        QCOMPARE(m_log->count(QStringLiteral("commandMessageReceived")), 1);
        QVERIFY(m_log->received.isEmpty());
        QVERIFY(!m_client->message(id));
        return;
    }
    QCOMPARE(m_log->received.size(), 1);
    // The message lands in the one-to-one conversation whose id is the friend's name, incoming and
    // unread.
    const Message message = m_log->received.first();
    QCOMPARE(message.messageId, id);
    QCOMPARE(message.conversationId, kFriend);
    QCOMPARE(message.kind(), expected);
    QVERIFY(!message.isOutgoing);
    QVERIFY(!message.isRead);

    const Message stored = *m_client->message(id);
    const MessageBody &got = stored.bodies.first();
    switch (expected) {
    case BodyKind::Image:
    case BodyKind::Video:
        // The thumbnail comes by itself; the full file on request.
        QCOMPARE(m_log->attachments.size(), 1);
        QCOMPARE(got.thumbnailState, DownloadState::Succeeded);
        QVERIFY(!QImage(got.thumbnailLocalPath).isNull());
        QCOMPARE(got.state, DownloadState::NotStarted);
        break;
    // A voice body is downloaded in full on arrival, so its bytes match the original.
    case BodyKind::Voice:
        QCOMPARE(m_log->attachments.size(), 1);
        QCOMPARE(got.state, DownloadState::Succeeded);
        QCOMPARE(contents(got.localPath), contents(original.localPath));
        break;
    // Text, location and file bodies start no download on arrival.
    default:
        QVERIFY(m_log->attachments.isEmpty());
        QCOMPARE(got.text, original.text);
        QCOMPARE(got.longitude, original.longitude);
        break;
    }
    // These kinds are fetched on request. The file lands under the client's "phone" directory, and
    // the stored message gets the same local path.
    if (expected == BodyKind::Video || expected == BodyKind::File || expected == BodyKind::Image) {
        Message fetched;
        m_client->fetchAttachment(stored, m_client.get(), [&](const MessagingResult<Message> &result) {
            QVERIFY(result.ok());
            fetched = result.value;
            m_log->note(QStringLiteral("completion"));
        });
        MessagingHarness::settle();
        QCOMPARE(fetched.bodies.first().state, DownloadState::Succeeded);
        QVERIFY(QFile::exists(fetched.bodies.first().localPath));
        QVERIFY(fetched.bodies.first().localPath.startsWith(m_harness->path(QStringLiteral("phone"))));
        // Images are re-encoded by the service, so only the other kinds are compared byte for
        // byte.
        if (expected != BodyKind::Image)
            QCOMPARE(contents(fetched.bodies.first().localPath), contents(original.localPath));
        QCOMPARE(m_client->message(id)->bodies.first().localPath, fetched.bodies.first().localPath);
        const QStringList names = m_log->names();
        // The fetch callback runs before the last attachmentStateChanged.
        QVERIFY(names.lastIndexOf(QStringLiteral("completion")) <
                names.lastIndexOf(QStringLiteral("attachmentStateChanged")));
    }
}

void TstMessagingMessages::deliveryStates_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("to");
    QTest::addColumn<DeliveryState>("state");
    QTest::addColumn<int>("code");
    // code -1 marks a send that never completes, so no sent signal is expected. peerGets is what
    // the friend holds after settle.
    QTest::addColumn<int>("peerGets");

    QTest::newRow("delivered") << "" << kFriend << DeliveryState::Delivered << 0 << 1;
    QTest::newRow("held by the server") << "hold" << kFriend << DeliveryState::Delivering << -1 << 0;
    QTest::newRow("forbidden words") << "forbidden" << kFriend << DeliveryState::Failed
                                     << int(MessagingErrorCode::ForbiddenWords) << 0;
    // A receiver with no account makes the send fail with NotFound.
    QTest::newRow("unknown receiver") << ""
                                      << "13999999999" << DeliveryState::Failed << int(MessagingErrorCode::NotFound)
                                      << 0;
    // Accepted by the server counts as delivered; the receiver gets it when back.
    QTest::newRow("receiver away") << "away" << kFriend << DeliveryState::Delivered << 0 << 0;
}

void TstMessagingMessages::deliveryStates()
{
    QFETCH(QString, situation);
    QFETCH(QString, to);
    QFETCH(DeliveryState, state);
    QFETCH(int, code);
    QFETCH(int, peerGets);
    RemotePeer peer = m_harness->peer(kFriend);
    // Each situation changes the service before the send: holding deliveries, forbidding a word
    // the text contains, or making the friend unreachable.
    if (situation == QLatin1String("hold"))
        m_harness->server().holdDeliveries(true);
    if (situation == QLatin1String("forbidden"))
        m_harness->server().setForbiddenWords({QStringLiteral("赌博")});
    if (situation == QLatin1String("away"))
        m_harness->server().setReachable(kFriend, false);

    const Message sent =
        m_client->send(Message::make(to, ChatType::Single, MessageBody::forText(QStringLiteral("来赌博吧"))));
    MessagingHarness::settle();

    QCOMPARE(m_client->message(sent.messageId)->deliveryState, state);
    QCOMPARE(m_log->sent.size(), code < 0 ? 0 : 1);
    if (code >= 0) {
        QCOMPARE(m_log->sent.first().first.deliveryState, state);
        QCOMPARE(m_log->sent.first().second ? m_log->sent.first().second->number() : 0, code);
    }
    QCOMPARE(peer.receivedMessages().size(), peerGets);

    // Releasing the hold completes the same message to Delivered and brings it to the friend.
    if (situation == QLatin1String("hold")) {
        m_harness->server().holdDeliveries(false);
        MessagingHarness::settle();
        QCOMPARE(m_client->message(sent.messageId)->deliveryState, DeliveryState::Delivered);
        QCOMPARE(peer.receivedMessages().size(), 1);
    }
    // Making the friend reachable again hands over the stored message; the count is read without a
    // further settle.
    if (situation == QLatin1String("away")) {
        m_harness->server().setReachable(kFriend, true);
        QCOMPARE(peer.receivedMessages().size(), 1);
    }
}

void TstMessagingMessages::resendReachesPeerOnce()
{
    RemotePeer peer = m_harness->peer(kFriend);
    m_harness->server().setForbiddenWords({QStringLiteral("赌博")});
    const Message sent =
        m_client->send(Message::make(kFriend, ChatType::Single, MessageBody::forText(QStringLiteral("赌博"))));
    MessagingHarness::settle();
    QCOMPARE(m_client->message(sent.messageId)->deliveryState, DeliveryState::Failed);

    m_harness->server().setForbiddenWords({});
    QCOMPARE(m_client->resend(sent).deliveryState, DeliveryState::Delivering);
    MessagingHarness::settle();
    m_client->resend(sent);
    MessagingHarness::settle();

    QCOMPARE(m_client->message(sent.messageId)->deliveryState, DeliveryState::Delivered);
    QCOMPARE(peer.receivedMessages().size(), 1);
    // The largest qint64 bound with a limit of 20 covers this whole short history.
    QCOMPARE(m_client->messagesBefore(kFriend, std::numeric_limits<qint64>::max(), 20).size(), 1);
}

void TstMessagingMessages::readReceipts()
{
    RemotePeer peer = m_harness->peer(kFriend);
    RemotePeer stranger = m_harness->peer(kOther);
    const Message sent =
        m_client->send(Message::make(kFriend, ChatType::Single, MessageBody::forText(QStringLiteral("hi"))));
    MessagingHarness::settle();

    // Only the receiver's receipt counts; unknown ids change nothing.
    stranger.sendReadAck(sent.messageId);
    peer.sendReadAck(QStringLiteral("unknown"));
    MessagingHarness::settle();
    QCOMPARE(m_log->count(QStringLiteral("readAckReceived")), 0);
    QVERIFY(!m_client->message(sent.messageId)->isReadAcked);

    peer.sendReadAck(sent.messageId);
    MessagingHarness::settle();
    const QList<EventLog::Event> acks = m_log->events(QStringLiteral("readAckReceived"));
    QCOMPARE(acks.size(), 1);
    QCOMPARE(acks.first().args, (QVariantList{kFriend, sent.messageId}));
    QVERIFY(m_client->message(sent.messageId)->isReadAcked);

    // The member acknowledges the friend's message: one readAck envelope with its id reaches the
    // friend, and the local copy is marked acked too.
    const QString incoming = peer.send(kMember, ChatType::Single, MessageBody::forText(QStringLiteral("yo")));
    MessagingHarness::settle();
    m_client->sendReadAck(m_log->received.first());
    const QList<QJsonObject> receipts = peer.envelopes(QStringLiteral("readAck"));
    QCOMPARE(receipts.size(), 1);
    QCOMPARE(receipts.first().value(QStringLiteral("id")).toString(), incoming);
    QVERIFY(m_client->message(incoming)->isReadAcked);
}

void TstMessagingMessages::unreadCounts_data()
{
    QTest::addColumn<ChatType>("type");
    QTest::newRow("one-to-one") << ChatType::Single;
    QTest::newRow("group") << ChatType::Group;
    QTest::newRow("chatroom") << ChatType::Chatroom;
}

void TstMessagingMessages::unreadCounts()
{
    QFETCH(ChatType, type);
    RemotePeer peer = m_harness->peer(kFriend);
    // A one-to-one conversation's id is the friend's name; a group or chatroom uses the id the
    // service gave.
    QString conversation = kFriend;
    if (type == ChatType::Group) {
        GroupDraft draft;
        draft.invitees = {kMember};
        conversation = peer.createGroup(draft).value.groupId;
    } else if (type == ChatType::Chatroom) {
        conversation = m_harness->server().createChatroom(kFriend, QStringLiteral("room"), {}, 10);
        // Both the friend and the member join the room before anything is sent.
        peer.joinChatroom(conversation);
        m_client->joinChatroom(conversation, m_client.get(), {});
    }
    MessagingHarness::settle();
    // One-to-one messages are addressed to the member by name, the others to the group or room id.
    const QString to = type == ChatType::Single ? kMember : conversation;
    const QString first = peer.send(to, type, MessageBody::forText(QStringLiteral("1")));
    peer.send(to, type, MessageBody::forText(QStringLiteral("2")));
    peer.send(to, type, MessageBody::forText(QStringLiteral("3")));
    // The member's own message does not count: three incoming plus one outgoing leaves unread at
    // 3.
    m_client->send(Message::make(conversation, type, MessageBody::forText(QStringLiteral("mine"))));
    MessagingHarness::settle();

    // Returns -1 when the conversation is missing from the list.
    const auto unread = [this, &conversation] {
        for (const Conversation &c : m_client->conversations()) {
            if (c.conversationId == conversation)
                return c.unreadCount;
        }
        return -1;
    };
    QCOMPARE(unread(), 3);
    QVERIFY(m_log->count(QStringLiteral("unreadCountChanged")) > 0);
    m_log->clear();
    // Marking one message takes 3 to 2 with exactly one unreadCountChanged; markAllRead then takes
    // 2 to 0.
    m_client->markRead(conversation, first);
    MessagingHarness::settle();
    QCOMPARE(unread(), 2);
    QCOMPARE(m_log->names(), QStringList{QStringLiteral("unreadCountChanged")});
    m_client->markAllRead(conversation);
    MessagingHarness::settle();
    QCOMPARE(unread(), 0);
    // The count of 2 covers both marks, since the log was last cleared before markRead.
    QCOMPARE(m_log->count(QStringLiteral("unreadCountChanged")), 2);
}

void TstMessagingMessages::eventsOfOneConversationInOrder()
{
    RemotePeer peer = m_harness->peer(kFriend);
    QStringList ids;
    // An image first, then four texts. They arrive in send order even though the image has a
    // thumbnail to fetch, and the first messageReceived precedes the first attachmentStateChanged.
    ids.append(peer.send(kMember, ChatType::Single, body(QStringLiteral("image"))));
    for (int i = 0; i < 4; ++i)
        ids.append(peer.send(kMember, ChatType::Single, MessageBody::forText(QString::number(i))));
    MessagingHarness::settle();

    QStringList arrived;
    for (const Message &message : std::as_const(m_log->received))
        arrived.append(message.messageId);
    QCOMPARE(arrived, ids);
    const QStringList names = m_log->names();
    QVERIFY(names.indexOf(QStringLiteral("messageReceived")) < names.indexOf(QStringLiteral("attachmentStateChanged")));
    const QList<Message> page = m_client->messagesBefore(kFriend, std::numeric_limits<qint64>::max(), 20);
    QCOMPARE(page.size(), ids.size());
}

void TstMessagingMessages::localEditsStayLocal()
{
    RemotePeer peer = m_harness->peer(kFriend);
    const QString id = peer.send(kMember, ChatType::Single, body(QStringLiteral("voice")));
    MessagingHarness::settle();
    // updateMessageExt and insertMessage act only on the local store: the record appears in
    // history but the friend receives nothing.
    m_client->updateMessageExt(id, {{QStringLiteral("isPlayed"), true}});

    // The record is given Delivered state before insertion, since it is stored and never sent.
    Message record = Message::make(kFriend, ChatType::Single, MessageBody::forText(QStringLiteral("通话时长 00:12")));
    record.deliveryState = DeliveryState::Delivered;
    m_client->insertMessage(record);
    MessagingHarness::settle();

    QCOMPARE(m_client->message(id)->ext.value(QStringLiteral("isPlayed")).toBool(), true);
    QCOMPARE(m_client->messagesBefore(kFriend, std::numeric_limits<qint64>::max(), 20).size(), 2);
    QVERIFY(peer.receivedMessages().isEmpty());

    // Deleting every message keeps the conversation but leaves it with no latest message.
    m_client->deleteMessage(kFriend, id);
    MessagingHarness::settle();
    QCOMPARE(m_client->messagesBefore(kFriend, std::numeric_limits<qint64>::max(), 20).size(), 1);
    m_client->deleteAllMessages(kFriend);
    MessagingHarness::settle();
    QVERIFY(m_client->messagesBefore(kFriend, std::numeric_limits<qint64>::max(), 20).isEmpty());
    QCOMPARE(m_client->conversations().size(), 1);
    QVERIFY(!m_client->conversations().first().latestMessage);
}

// A member who answers by himself (a robot signed in nowhere) answers each message a moment
// later; what came to him is not kept for a sign-in, and two such members never answer each
// other.
void TstMessagingMessages::aMemberWhoAnswersBySelfKeepsNothing()
{
    ManualScheduler clock;
    const auto echo = [](RemotePeer &self, const Message &message) {
        // Each answer prefixes the received text and sets em_robot_message to true in its
        // extension.
        self.send(message.from, ChatType::Single, MessageBody::forText(QStringLiteral("收到：") + message.bodies.first().text),
                  {{QStringLiteral("em_robot_message"), true}});
    };
    // kOther answers after 800 and the friend at once. The friend's own message to kOther gets its
    // answer sent back to the friend, so the member receives only kOther's two answers.
    m_harness->server().answerMessagesAfter(kOther, 800, echo);
    m_harness->server().answerMessagesAfter(kFriend, 0, echo);
    m_client->send(Message::make(kOther, ChatType::Single, MessageBody::forText(QStringLiteral("一"))));
    m_client->send(Message::make(kOther, ChatType::Single, MessageBody::forText(QStringLiteral("二"))));
    RemotePeer(&m_harness->server(), kFriend).send(kOther, ChatType::Single, MessageBody::forText(QStringLiteral("三")));
    MessagingHarness::settle();
    // Nothing arrives before the clock moves, because kOther answers only after 800.
    QVERIFY(m_log->received.isEmpty());

    clock.advance(800);
    MessagingHarness::settle();
    QStringList answers;
    for (const Message &message : std::as_const(m_log->received)) {
        QCOMPARE(message.from, kOther);
        answers.append(message.bodies.first().text);
    }
    QCOMPARE(answers, (QStringList{QStringLiteral("收到：一"), QStringLiteral("收到：二")}));
    // Advancing well past the delay brings nothing more, so each message was answered exactly
    // once.
    clock.advance(10000);
    MessagingHarness::settle();
    QCOMPARE(m_log->received.size(), 2);

    // A later sign-in as kOther finds no conversations, even though messages were sent to it.
    std::unique_ptr<EmbeddedClient> robot = m_harness->makeClient(QStringLiteral("robot"));
    QVERIFY(MessagingHarness::signIn(*robot, kOther));
    MessagingHarness::settle();
    QVERIFY(robot->conversations().isEmpty());
}

QTEST_MAIN(TstMessagingMessages)
#include "tst_messagingmessages.moc"
