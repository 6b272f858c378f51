/*
 * Builds each outgoing message from one piece of content and funnels every overload into
 * sendMessage, which creates the message, sets its encryption flag and hands it to the messaging
 * service. The boolean overloads turn "is a group" into Group or Single through groupOrSingle and
 * forward to the ChatType forms. Image sends first write the picture as a PNG in the staging
 * folder and send a body naming that file. discardStagedFile then deletes the file unless the
 * returned message still names it. clearStagedFiles wipes the staging folder together with the
 * movie-export, voice and capture folders.
 */
#include "chat/ChatSendHelper.h"

#include "chat/ChatImageOptions.h"
#include "chat/ConvertToCommonEmoticonsHelper.h"
#include "chat/EMCDDeviceManager.h"
#include "core/ImagePicker.h"
#include "platform/foundation/AppPaths.h"
#include "platform/media/Mp4Exporter.h"
#include "platform/messaging/MessagingClient.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace {
ChatType groupOrSingle(bool isChatGroup)
{
    return isChatGroup ? ChatType::Group : ChatType::Single;
}

// "" when the picture cannot be written; the send then fails like any missing file.
QString writeOutgoingPicture(const QImage &image)
{
    // A null image produces no file, and the empty path then goes into the image body unchanged.
    if (image.isNull())
        return {};
    const QString folder = ChatSendHelper::stagingFolder();
    // mkpath also returns true when the folder already exists, so this only gives up when the
    // folder cannot be created.
    if (!QDir().mkpath(folder))
        return {};
    // A fresh UUID for each picture keeps two quick sends from writing to the same file in the
    // shared folder.
    const QString path =
        folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
    // A failed save returns the empty path rather than the path of a file that was never written.
    return image.save(path, "PNG") ? path : QString();
}
} // namespace

Message ChatSendHelper::sendTextMessageWithString(const QString &text, const QString &toUsername,
                                                  ChatType messageType, bool requireEncryption, const QVariantMap &ext)
{
    // Emoticons are converted before the body is built, so the stored and sent text is the
    // converted form, not what was typed.
    const QString coded = ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(text);
    return sendMessage(toUsername, MessageBody::forText(coded), messageType, requireEncryption, ext);
}

Message ChatSendHelper::sendTextMessageWithString(const QString &text, const QString &toUsername, bool isChatGroup,
                                                  bool requireEncryption, const QVariantMap &ext)
{
    return sendTextMessageWithString(text, toUsername, groupOrSingle(isChatGroup), requireEncryption, ext);
}

Message ChatSendHelper::sendImageMessageWithImage(const QImage &image, const QString &toUsername,
                                                  ChatType messageType, bool requireEncryption, const QVariantMap &ext)
{
    // Default-constructed options supply the quality the service compresses the lossless staged
    // file with.
    const ChatImageOptions options;
    const QString staged = writeOutgoingPicture(image);
    // The message is sent even when staging failed; the empty path is then the image body's file.
    const Message sent = sendMessage(toUsername, MessageBody::forImage(staged, options.compressionQuality), messageType,
                                     requireEncryption, ext);
    // Cleanup runs only after send has returned, so it can check whether the stored message still
    // refers to the staged file.
    discardStagedFile(sent, staged);
    return sent;
}

Message ChatSendHelper::sendImageMessageWithImage(const QImage &image, const QString &toUsername, bool isChatGroup,
                                                  bool requireEncryption, const QVariantMap &ext)
{
    return sendImageMessageWithImage(image, toUsername, groupOrSingle(isChatGroup), requireEncryption, ext);
}

Message ChatSendHelper::sendVoice(const MessageBody &voice, const QString &toUsername, ChatType messageType,
                                  bool requireEncryption, const QVariantMap &ext)
{
    return sendMessage(toUsername, voice, messageType, requireEncryption, ext);
}

Message ChatSendHelper::sendVoice(const MessageBody &voice, const QString &toUsername, bool isChatGroup,
                                  bool requireEncryption, const QVariantMap &ext)
{
    return sendVoice(voice, toUsername, groupOrSingle(isChatGroup), requireEncryption, ext);
}

Message ChatSendHelper::sendVideo(const MessageBody &video, const QString &toUsername, ChatType messageType,
                                  bool requireEncryption, const QVariantMap &ext)
{
    return sendMessage(toUsername, video, messageType, requireEncryption, ext);
}

Message ChatSendHelper::sendVideo(const MessageBody &video, const QString &toUsername, bool isChatGroup,
                                  bool requireEncryption, const QVariantMap &ext)
{
    return sendVideo(video, toUsername, groupOrSingle(isChatGroup), requireEncryption, ext);
}

Message ChatSendHelper::sendFile(const MessageBody &file, const QString &toUsername, ChatType messageType,
                                 bool requireEncryption, const QVariantMap &ext)
{
    return sendMessage(toUsername, file, messageType, requireEncryption, ext);
}

Message ChatSendHelper::sendLocationLatitude(double latitude, double longitude, const QString &address,
                                             const QString &toUsername, ChatType messageType, bool requireEncryption,
                                             const QVariantMap &ext)
{
    return sendMessage(toUsername, MessageBody::forLocation(latitude, longitude, address), messageType,
                       requireEncryption, ext);
}

Message ChatSendHelper::sendLocationLatitude(double latitude, double longitude, const QString &address,
                                             const QString &toUsername, bool isChatGroup, bool requireEncryption,
                                             const QVariantMap &ext)
{
    return sendLocationLatitude(latitude, longitude, address, toUsername, groupOrSingle(isChatGroup),
                                requireEncryption, ext);
}

Message ChatSendHelper::sendMessage(const QString &toUsername, const MessageBody &body, ChatType messageType,
                                    bool requireEncryption, const QVariantMap &ext)
{
    Message message = Message::make(toUsername, messageType, body, ext);
    // The flag is set after make, so every overload passes encryption through this one place.
    message.requireEncryption = requireEncryption;
    // The service's returned message is handed back, not the local one, so callers see the state
    // the service stored.
    return MessagingClient::shared()->send(message);
}

QString ChatSendHelper::stagingFolder()
{
    // A folder of its own under the caches path, so clearing it at start-up removes only pictures
    // staged here.
    return AppPaths::cachesPath() + QStringLiteral("/chat-outgoing");
}

void ChatSendHelper::discardStagedFile(const Message &sent, const QString &stagedPath)
{
    // An empty path means nothing was staged, and there is no file to remove.
    if (stagedPath.isEmpty())
        return;
    for (const MessageBody &body : sent.bodies) {
        // A match on either the main path or the thumbnail path keeps the file, because the
        // message still reads it from there.
        if (body.localPath == stagedPath || body.thumbnailLocalPath == stagedPath)
            return;
    }
    QFile::remove(stagedPath);
}

void ChatSendHelper::clearStagedFiles()
{
    // Each folder is removed with everything in it; writeOutgoingPicture recreates the staging
    // folder with mkpath on its next picture.
    for (const QString &folder : {stagingFolder(), Mp4Exporter::outputFolder(), EMCDDeviceManager::voiceFolder(),
                                  ImagePicker::capturesFolder()})
        QDir(folder).removeRecursively();
}
