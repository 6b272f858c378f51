/*
 * Turns a service Message into a MessageModel row and picks the name and avatar shown for it.
 * modelWithMessage copies what each body kind needs from the first body. For a voice message
 * without ext it adds an isPlayed flag to its copy and asks the store, on the main thread, to
 * record it. applyNamingRule layers the delegate's answers and then the profile cache onto an
 * already built model.
 */
#include "chat/MessageModelManager.h"

#include "chat/ConvertToCommonEmoticonsHelper.h"
#include "core/UserProfileEntity.h"
#include "platform/messaging/MessagingClient.h"

#include <QMetaObject>

namespace {
// The ext key recording whether a voice message was played.
const QString kIsPlayed = QStringLiteral("isPlayed");

// The store is the service's: its writes go to the main thread, whichever thread builds rows.
// Only a message the store still keeps without ext gets it: a copy of the message older than
// the store's never overwrites what was stored since (a note played meanwhile stays played).
void storeFirstExt(const QString &messageId, const QVariantMap &ext)
{
    MessagingClient *client = MessagingClient::shared();
    // Runs in the client's thread: queued when called from another thread, at once on the same
    // one; messageId and ext are captured by value.
    QMetaObject::invokeMethod(client, [client, messageId, ext] {
        const std::optional<Message> stored = client->message(messageId);
        // A message the store no longer has, or one that already has ext, is left untouched.
        if (stored && stored->ext.isEmpty())
            client->updateMessageExt(messageId, ext);
    });
}
} // namespace

MessageModelPtr MessageModelManager::modelWithMessage(const Message &source)
{
    // Works on a copy so the voice ext can be added without touching the caller's message.
    Message message = source;
    // A message without bodies is built from a default-constructed body.
    const MessageBody body = message.bodies.isEmpty() ? MessageBody() : message.bodies.first();
    const QString login = MessagingClient::shared()->loginInfo().username;
    // In a single chat the sender is from; in any other chat type it is groupSender.
    const QString sender = message.chatType == ChatType::Single ? message.from : message.groupSender;

    auto model = std::make_shared<MessageModel>();
    model->isRead = message.isRead;
    model->messageBody = body;
    model->type = int(body.kind);
    // An empty login never matches, so with nobody logged in no row counts as own.
    model->isSender = !login.isEmpty() && login == sender;
    model->isPlaying = false;
    model->messageType = int(message.chatType);
    model->username = sender;

    switch (body.kind) {
    case BodyKind::Text:
        model->content = ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(body.text);
        break;
    case BodyKind::Image:
        model->thumbnailSize = body.thumbnailSize;
        model->size = body.size;
        model->localPath = body.localPath;
        model->m_thumbnailFile = body.thumbnailLocalPath;
        // Only own images show the local thumbnail; others get imageRemoteURL instead, when the
        // body has a remote path.
        model->m_hasImage = model->isSender;
        if (!model->isSender && !body.remotePath.isEmpty())
            model->imageRemoteURL = QUrl(body.remotePath);
        break;
    case BodyKind::Video:
        // A video's thumbnail box takes the body's size, and localPath points at the thumbnail
        // rather than the video file.
        model->thumbnailSize = body.size;
        model->size = body.size;
        model->localPath = body.thumbnailLocalPath;
        model->m_thumbnailFile = body.thumbnailLocalPath;
        model->m_hasImage = true;
        break;
    case BodyKind::Location:
        model->address = body.address;
        model->latitude = body.latitude;
        model->longitude = body.longitude;
        break;
    case BodyKind::Voice:
        model->time = body.duration;
        model->chatVoice = body;
        // An existing ext is read as it is; a missing key reads as false.
        if (!message.ext.isEmpty()) {
            model->isPlayed = message.ext.value(kIsPlayed).toBool();
        } else {
            // The flag goes on the copy too, so the model's message has it without waiting for the
            // store.
            message.ext = {{kIsPlayed, false}};
            storeFirstExt(message.messageId, message.ext);
        }
        model->localPath = body.localPath;
        model->remotePath = body.remotePath;
        break;
    default:
        break;
    }
    // Stored last, so the model holds the copy with any added ext.
    model->m_message = message;
    return model;
}

void MessageModelManager::applyNamingRule(MessageModel &model, const std::optional<QString> &delegateNickName,
                                          const std::optional<QString> &delegateAvatar,
                                          const std::optional<UserProfileEntity> &profile)
{
    // Without a delegate name the username is shown.
    model.nickName = delegateNickName.value_or(model.username);
    if (delegateAvatar)
        model.headImageURL = QUrl(*delegateAvatar);
    if (!profile)
        return;
    // Empty profile fields keep the earlier choice: a profile with an imageUrl and an empty
    // nickname, over a delegate name, gives the profile's avatar and the delegate's name.
    if (!profile->imageUrl.isEmpty())
        model.headImageURL = QUrl(profile->imageUrl);
    if (!profile->nickname.isEmpty())
        model.nickName = profile->nickname;
}
