/*
 * Tests how MessageModelManager turns stored messages into row models and what ChatSendHelper
 * sends reach other members, using a MessagingHarness with three accounts. Each test function gets
 * a fresh harness from init: the local client signs in as kMe, and kFriend creates a group holding
 * kMe and kStranger. cleanup settles and then tears everything down, so no store or inbox carries
 * into the next test. Received messages come from delivered(), where a remote peer sends and the
 * local store's copy is read back. Sends are checked by settling and reading the receiving peer's
 * inbox.
 */
#include "chat/ChatSendHelper.h"
#include "chat/MessageModelManager.h"
#include "core/UserProfileEntity.h"
#include "platform/messaging/MessagingClient.h"
#include "tests/platform/messaging/MessagingHarness.h"

#include <QImage>
#include <QTest>

#include <memory>

namespace {
// kMe is the signed-in account, kFriend is the one-to-one partner and the group's creator, and
// kStranger is reached only through the group.
const QString kMe = QStringLiteral("me");
const QString kFriend = QStringLiteral("friend");
const QString kStranger = QStringLiteral("other");

// Builds a one-code-point string, so a character outside the BMP such as 0x1F44D, which takes two
// UTF-16 units, can be written by value.
QString oneChar(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}
} // namespace

// The row model built from what the messaging service delivers, and the messages the chat sends
// as another member receives them.
class TestChatMessages : public QObject {
    Q_OBJECT

private:
    // Created anew by init and reset by cleanup, so each test function starts with empty stores
    // and inboxes.
    std::unique_ptr<MessagingHarness> m_harness;
    // Non-owning: the client's ownership passes to MessagingClient::setShared in init, and this
    // pointer is nulled in cleanup before the harness is destroyed.
    EmbeddedClient *m_client = nullptr;
    QString m_groupId;

    // The message `from` sent, as this member's store has it.
    Message delivered(const QString &from, const QString &to, ChatType chatType, const MessageBody &body,
                      const QVariantMap &ext = {})
    {
        // The settle after send lets the local client receive and store the message before it is
        // looked up; if it is absent, a default Message is returned, so the later checks fail
        // instead of crashing.
        RemotePeer peer = m_harness->peer(from);
        const QString id = peer.send(to, chatType, body, ext);
        MessagingHarness::settle();
        const std::optional<Message> stored = m_client->message(id);
        return stored.value_or(Message());
    }

    // Returns an empty path when the file cannot be opened, so the caller's body then carries no
    // path.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_harness->path(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return path;
    }

    // Writes a real PNG so an image body can report its dimensions; a 240x120 picture is expected
    // to give the model a size of 240x120.
    QString writePicture(const QString &name, const QSize &size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_harness->path(name);
        return image.save(path, "PNG") ? path : QString();
    }

    // Reads everything the member's peer has received so far without clearing it; the settle first
    // lets sends made just before arrive.
    QList<Message> inbox(const QString &member)
    {
        MessagingHarness::settle();
        return m_harness->peer(member).receivedMessages();
    }

private Q_SLOTS:
    // Order matters: the accounts exist before sign-in, the client is shared before any
    // ChatSendHelper call, and the settle after creating the group lets the local client know the
    // group before a test addresses it.
    void init()
    {
        m_harness = std::make_unique<MessagingHarness>();
        m_harness->addAccounts({kMe, kFriend, kStranger});
        auto client = m_harness->makeClient(QStringLiteral("phone"));
        m_client = client.get();
        MessagingClient::setShared(client.release());
        QVERIFY(MessagingHarness::signIn(*m_client, kMe));
        GroupDraft draft;
        draft.subject = QStringLiteral("牌友");
        draft.invitees = {kMe, kStranger};
        m_groupId = m_harness->peer(kFriend).createGroup(draft).value.groupId;
        MessagingHarness::settle();
        QVERIFY(!m_groupId.isEmpty());
    }

    // Settling first lets pending deliveries finish before the shared client is reset and the
    // harness destroyed.
    void cleanup()
    {
        MessagingHarness::settle();
        MessagingClient::resetShared();
        m_client = nullptr;
        m_harness.reset();
    }

    void kindsAndSenders_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("own");
        QTest::newRow("one-to-one received") << false << false;
        QTest::newRow("one-to-one own") << false << true;
        QTest::newRow("group received") << true << false;
        QTest::newRow("group own") << true << true;
    }

    // Every kind, from the partner or from this member, in a one-to-one chat or a group: the
    // group's own messages count as sent by their group sender, not by "from".
    void kindsAndSenders()
    {
        QFETCH(bool, group);
        QFETCH(bool, own);
        const ChatType chatType = group ? ChatType::Group : ChatType::Single;
        // A group row addresses the group id; a one-to-one own send goes to kFriend, while a
        // received one is sent by kFriend to kMe.
        const QString to = group ? m_groupId : (own ? kFriend : kMe);
        const QString sender = own ? kMe : kFriend;
        const auto build = [&](const MessageBody &body) {
            Message message;
            if (own) {
                // The helper's returned copy is replaced by the stored one after settling, so the
                // model sees the message as the store keeps it; value_or keeps the returned copy
                // if the store has none.
                message = ChatSendHelper::sendMessage(to, body, chatType, false);
                MessagingHarness::settle();
                message = m_client->message(message.messageId).value_or(message);
            } else {
                message = delivered(kFriend, to, chatType, body);
            }
            return MessageModelManager::modelWithMessage(message);
        };

        const MessageModelPtr text = build(MessageBody::forText(QStringLiteral("好牌 [(D)]")));
        QCOMPARE(text->type, int(BodyKind::Text));
        QCOMPARE(text->isSender, own);
        QCOMPARE(text->username, sender);
        QCOMPARE(text->messageType, int(chatType));
        // The "[(D)]" marker in the sent text is expected to show as the single code point U+1F44D
        // in the model's content.
        QCOMPARE(text->content, QStringLiteral("好牌 ") + oneChar(0x1F44D));
        QVERIFY(!text->messageId().isEmpty());

        const MessageModelPtr image = build(MessageBody::forImage(writePicture("p.png", QSize(240, 120))));
        QCOMPARE(image->type, int(BodyKind::Image));
        QCOMPARE(image->size, QSizeF(240, 120));
        QVERIFY(!image->thumbnailSize.isEmpty());
        // Only a received image has a remote URL; one this member sent has none.
        QCOMPARE(image->imageRemoteURL.isEmpty(), own);
        // A received image's image() is null; for an own send it is null exactly when the
        // thumbnail is null.
        QCOMPARE(image->image().isNull(), !own || image->thumbnailImage().isNull());

        const MessageModelPtr location = build(MessageBody::forLocation(31.23, 121.47, QStringLiteral("人民广场")));
        QCOMPARE(location->type, int(BodyKind::Location));
        QCOMPARE(location->address, QStringLiteral("人民广场"));
        QCOMPARE(location->latitude, 31.23);
        QCOMPARE(location->longitude, 121.47);

        // The file holds an AMR-style header plus 64 bytes of padding; the duration 7 passed in is
        // expected back as the model's time.
        const MessageModelPtr voice = build(MessageBody::forVoice(writeFile("v.amr", "#!AMR\n" + QByteArray(64, 'x')), 7));
        QCOMPARE(voice->type, int(BodyKind::Voice));
        QCOMPARE(voice->time, 7);
        QCOMPARE(voice->chatVoice.kind, BodyKind::Voice);
        QVERIFY(!voice->localPath.isEmpty() || !voice->remotePath.isEmpty());
        QVERIFY(!voice->isPlaying);
        QVERIFY(!voice->isPlayed);

        const MessageModelPtr file = build(MessageBody::forFile(writeFile("rules.txt", "no cheating")));
        QCOMPARE(file->type, int(BodyKind::File));
        // A file body leaves path, content and size empty in the model.
        QVERIFY(file->localPath.isEmpty() && file->content.isEmpty() && file->size.isEmpty());
    }

    void videoFieldsComeFromTheBody()
    {
        const MessageBody video = MessageBody::forVideo(writeFile("clip.mp4", QByteArray(256, 'v')),
                                                        writePicture("clip.png", QSize(64, 48)));
        const MessageModelPtr model = MessageModelManager::modelWithMessage(delivered(kFriend, kMe, ChatType::Single, video));
        QCOMPARE(model->type, int(BodyKind::Video));
        // For video the model takes its size from the thumbnail and its local path from the body's
        // thumbnail path, not from the clip.
        QCOMPARE(model->thumbnailSize, model->size);
        QCOMPARE(model->localPath, model->messageBody.thumbnailLocalPath);
    }

    // A received voice message is marked not played in the store once; a later build reads it,
    // and a build from a copy older than the mark never takes it back.
    void voicePlayedMarkIsStoredOnce()
    {
        const MessageBody voice = MessageBody::forVoice(writeFile("v.amr", "#!AMR\n" + QByteArray(64, 'x')), 3);
        const Message message = delivered(kFriend, kMe, ChatType::Single, voice);
        // The message arrives with no ext, so the first build is the one that writes the mark.
        QVERIFY(message.ext.isEmpty());

        MessageModelPtr first = MessageModelManager::modelWithMessage(message);
        QVERIFY(!first->isPlayed);
        // The build writes isPlayed false into the model's own message copy and, after a settle,
        // into the store.
        QCOMPARE(first->message().ext, (QVariantMap{{QStringLiteral("isPlayed"), false}}));
        MessagingHarness::settle();
        const Message stored = m_client->message(message.messageId).value();
        QCOMPARE(stored.ext, (QVariantMap{{QStringLiteral("isPlayed"), false}}));

        QVariantMap played = stored.ext;
        played.insert(QStringLiteral("isPlayed"), true);
        // Marks the note played in the store only; the next build from the reloaded copy must read
        // true.
        m_client->updateMessageExt(message.messageId, played);
        QVERIFY(MessageModelManager::modelWithMessage(m_client->message(message.messageId).value())->isPlayed);
        // A row built again from a copy loaded before the note was played leaves the store's mark.
        QVERIFY(!MessageModelManager::modelWithMessage(message)->isPlayed);
        MessagingHarness::settle();
        // The stale build gave false for the model but left the stored ext as played.
        QCOMPARE(m_client->message(message.messageId)->ext, played);
        QVERIFY(inbox(kMe).isEmpty()); // the mark is local: nothing went to anyone
        QVERIFY(m_harness->peer(kFriend).receivedMessages().isEmpty());
    }

    // A robot chat's voice keeps its ext as it came.
    void robotVoiceExtIsLeftAlone()
    {
        // With this key in ext, the build reports not played but adds no isPlayed key to the
        // stored ext.
        const QVariantMap robotExt{{QStringLiteral("em_robot_message"), true}};
        const MessageBody voice = MessageBody::forVoice(writeFile("v.amr", "#!AMR\n" + QByteArray(64, 'x')), 3);
        const Message message = delivered(kFriend, kMe, ChatType::Single, voice, robotExt);
        const MessageModelPtr model = MessageModelManager::modelWithMessage(message);
        QVERIFY(!model->isPlayed);
        MessagingHarness::settle();
        QCOMPARE(m_client->message(message.messageId)->ext, robotExt);
    }

    void bodilessAndSignedOut()
    {
        Message empty;
        empty.from = kMe;
        empty.messageId = QStringLiteral("m1");
        // With no body the type is 0, and isSender is true because from equals the signed-in user.
        const MessageModelPtr model = MessageModelManager::modelWithMessage(empty);
        QCOMPARE(model->type, 0);
        QVERIFY(model->isSender);

        // After logoff there is no current user, so the same message no longer counts as sent by
        // this member; the callback ignores the status.
        m_client->logoff(false, m_client, [](const MessagingStatus &) {});
        MessagingHarness::settle();
        QVERIFY(!MessageModelManager::modelWithMessage(empty)->isSender);
    }

    // Status and id follow the message as the service reports it, without a rebuild.
    void statusFollowsTheMessage()
    {
        const MessageModelPtr model = MessageModelManager::modelWithMessage(
            ChatSendHelper::sendImageMessageWithImage(QImage(), kFriend, ChatType::Single, false));
        QCOMPARE(model->status(), int(DeliveryState::Failed));
        Message later = model->message();
        later.deliveryState = DeliveryState::Delivered;
        model->setMessage(later);
        QCOMPARE(model->status(), int(DeliveryState::Delivered));
        QCOMPARE(model->messageId(), later.messageId);
    }

    void namingRule_data()
    {
        QTest::addColumn<QVariant>("delegateName");
        QTest::addColumn<QVariant>("delegateAvatar");
        QTest::addColumn<QVariant>("profileName");
        QTest::addColumn<QVariant>("profileImage");
        QTest::addColumn<QString>("nickName");
        QTest::addColumn<QString>("avatar");

        // An invalid QVariant stands for a value that is not given at all, as distinct from an
        // empty string.
        const QVariant none;
        // With no names given, the nickname falls back to the sender's username and the avatar
        // stays empty.
        QTest::newRow("nothing") << none << none << none << none << "friend" << "";
        QTest::newRow("delegate") << QVariant("老王") << QVariant("http://a/1.png") << none << none << "老王"
                                  << "http://a/1.png";
        QTest::newRow("profile wins") << QVariant("老王") << QVariant("http://a/1.png") << QVariant("王牌")
                                      << QVariant("http://b/2.png") << "王牌" << "http://b/2.png";
        QTest::newRow("empty profile fields keep the delegate's")
            << QVariant("老王") << QVariant("http://a/1.png") << QVariant("") << QVariant("") << "老王"
            << "http://a/1.png";
        QTest::newRow("profile alone") << none << none << QVariant("王牌") << QVariant("") << "王牌" << "";
    }

    void namingRule()
    {
        QFETCH(QVariant, delegateName);
        QFETCH(QVariant, delegateAvatar);
        QFETCH(QVariant, profileName);
        QFETCH(QVariant, profileImage);
        QFETCH(QString, nickName);
        QFETCH(QString, avatar);

        // Maps an invalid QVariant to nullopt and any other value to its string.
        const auto optional = [](const QVariant &value) {
            return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
        };
        std::optional<UserProfileEntity> profile;
        // A profile exists only when a profile name is given; an invalid profileImage then becomes
        // an empty imageUrl through toString.
        if (profileName.isValid()) {
            profile = UserProfileEntity();
            profile->username = kFriend;
            profile->nickname = profileName.toString();
            profile->imageUrl = profileImage.toString();
        }
        const MessageModelPtr model =
            MessageModelManager::modelWithMessage(delivered(kFriend, kMe, ChatType::Single, MessageBody::forText("hi")));
        MessageModelManager::applyNamingRule(*model, optional(delegateName), optional(delegateAvatar), profile);
        QCOMPARE(model->nickName, nickName);
        QCOMPARE(model->headImageURL.toString(), avatar);
    }

    // What the partner's inbox holds after each send.
    void sendsArriveAsGiven()
    {
        const QVariantMap robot{{QStringLiteral("em_robot_message"), true}};
        // The sent U+1F44D is expected to arrive as the "[(D)]" marker; the true argument sets
        // requireEncryption and the robot ext arrives unchanged.
        ChatSendHelper::sendTextMessageWithString(QStringLiteral("赞") + oneChar(0x1F44D), kFriend, ChatType::Single, true, robot);
        const QList<Message> texts = inbox(kFriend);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts[0].bodies.value(0).text, QStringLiteral("赞[(D)]"));
        QCOMPARE(texts[0].chatType, ChatType::Single);
        QVERIFY(texts[0].requireEncryption);
        QCOMPARE(texts[0].ext, robot);
        // Clearing lets the next inbox count of 1 refer to the image alone.
        m_harness->peer(kFriend).clearInbox();

        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const Message image = ChatSendHelper::sendImageMessageWithImage(picture, kFriend, false, false);
        // The returned copy already reports Delivering, with compression quality 0.6 and display
        // name "image" set on its body.
        QCOMPARE(image.deliveryState, DeliveryState::Delivering);
        QCOMPARE(image.bodies.value(0).compressionQuality, 0.6);
        QCOMPARE(image.bodies.value(0).displayName, QStringLiteral("image"));
        const QList<Message> images = inbox(kFriend);
        QCOMPARE(images.size(), 1);
        QCOMPARE(images[0].bodies.value(0).kind, BodyKind::Image);
        QCOMPARE(images[0].bodies.value(0).displayName, QStringLiteral("image"));
        // The receiver sees the source picture's 300x200 size, and no ext is added.
        QCOMPARE(images[0].bodies.value(0).size, QSize(300, 200));
        QVERIFY(images[0].ext.isEmpty());

        ChatSendHelper::sendLocationLatitude(31.2, 121.5, QStringLiteral("外滩"), m_groupId, true, false);
        // kStranger gets the location only as a group member, so chatType arrives as Group.
        const QList<Message> locations = inbox(kStranger);
        QCOMPARE(locations.size(), 1);
        QCOMPARE(locations[0].chatType, ChatType::Group);
        QCOMPARE(locations[0].bodies.value(0).address, QStringLiteral("外滩"));
    }

    // The boolean form knows groups only: YES addresses even a chatroom id as a group.
    void booleanFormYesIsGroup()
    {
        // true is expected to address room-1 as a group; false in the voice send gives Single.
        const Message message = ChatSendHelper::sendTextMessageWithString(QStringLiteral("hi"), QStringLiteral("room-1"),
                                                                          true, false);
        QCOMPARE(message.chatType, ChatType::Group);
        QCOMPARE(ChatSendHelper::sendVoice(MessageBody::forVoice({}, 1), kFriend, false, false).chatType,
                 ChatType::Single);
    }

    // A file that is not there fails the message; nothing crashes and nothing arrives.
    void missingFilesFail()
    {
        // A path to a file that was never written, an empty QImage and an empty file path each
        // give a Failed message, and the partner's inbox stays empty.
        QCOMPARE(ChatSendHelper::sendVoice(MessageBody::forVoice(m_harness->path("gone.amr"), 2), kFriend,
                                           ChatType::Single, false)
                     .deliveryState,
                 DeliveryState::Failed);
        QCOMPARE(ChatSendHelper::sendImageMessageWithImage(QImage(), kFriend, ChatType::Single, false).deliveryState,
                 DeliveryState::Failed);
        QCOMPARE(ChatSendHelper::sendFile(MessageBody::forFile(QString()), kFriend, ChatType::Single, false).deliveryState,
                 DeliveryState::Failed);
        QVERIFY(inbox(kFriend).isEmpty());
    }
};

// QTEST_MAIN supplies main and runs the private slots; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestChatMessages)
#include "tst_chatmessages.moc"
