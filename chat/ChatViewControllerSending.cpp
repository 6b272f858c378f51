// The chat screen's sending (texts, pictures, voice notes, movies, places), read receipts, pickers and recorder.

#include "chat/ChatViewController.h"

#include "chat/ChatSendHelper.h"
#include "chat/ChatViewControllerParts.h"
#include "chat/DXMessageToolBar.h"
#include "chat/EMCDDeviceManager.h"
#include "chat/LocationViewController.h"
#include "core/ImagePicker.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/MediaPermissions.h"
#include "platform/media/Mp4Exporter.h"
#include "platform/media/VideoFirstFrame.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/ControlButton.h"
#include "platform/ui/NavigationController.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {
// The long side of a sent movie's first frame, kept as its thumbnail.
constexpr int kVideoThumbnailSide = 400;
} // namespace

// --- sending

void ChatViewController::didSendText(const QString &text)
{
    // Empty text is never sent. sendTextMessage itself does not check, so its other callers check
    // first.
    if (!text.isEmpty())
        sendTextMessage(text);
}

void ChatViewController::sendTextMessage(const QString &text)
{
    // Each send goes through the helper with this chat's id, type and outgoing ext, and the
    // returned message is added as a row.
    addMessage(ChatSendHelper::sendTextMessageWithString(text, chatter(), messageType(), false, outgoingExt()));
}

void ChatViewController::sendImageMessage(const QImage &image)
{
    addMessage(ChatSendHelper::sendImageMessageWithImage(image, chatter(), messageType(), false, outgoingExt()));
}

Message ChatViewController::sendAudioMessage(const MessageBody &voice)
{
    // The sent message is returned so the caller can hand its staged file on.
    const Message sent = ChatSendHelper::sendVoice(voice, chatter(), messageType(), false, outgoingExt());
    addMessage(sent);
    return sent;
}

Message ChatViewController::sendVideoMessage(const MessageBody &video)
{
    const Message sent = ChatSendHelper::sendVideo(video, chatter(), messageType(), false, outgoingExt());
    addMessage(sent);
    return sent;
}

void ChatViewController::sendLocationLatitude(double latitude, double longitude, const QString &address)
{
    addMessage(ChatSendHelper::sendLocationLatitude(latitude, longitude, address, chatter(), messageType(), false,
                                                    outgoingExt()));
}

// --- read acknowledgements

bool ChatViewController::shouldAckMessage(const Message &message, bool read) const
{
    // Receipts go only to single chats, for messages not yet acknowledged and not sent by this
    // login.
    if (message.chatType != ChatType::Single || message.isReadAcked || message.from == loginName())
        return false;
    // No receipts while the app is in the background or the screen is marked invisible, for
    // example while a picker covers it.
    if (Application::sharedApplication()->applicationState() == Application::State::Background || m_invisible)
        return false;
    const BodyKind kind = message.kind();
    // For pictures, movies and voice notes the answer is the caller's read flag: false on arrival,
    // true on opening.
    if (kind == BodyKind::Image || kind == BodyKind::Video || kind == BodyKind::Voice)
        return read;
    return true;
}

bool ChatViewController::shouldMarkMessageAsRead() const
{
    // The same visibility test as for receipts, without the rules about kind or sender.
    return Application::sharedApplication()->applicationState() != Application::State::Background && !m_invisible;
}

void ChatViewController::sendHasReadResponseForMessages(const QList<Message> &messages)
{
    // Acknowledged once: the loaded copies and their rows remember it.
    for (const Message &message : messages) {
        // No check is made here; its caller in these files checks with shouldAckMessage first.
        MessagingClient::shared()->sendReadAck(message);
        updateLoaded(message.messageId, [](Message &loaded) { loaded.isReadAcked = true; });
    }
}

void ChatViewController::markMessagesAsRead(const QList<Message> &messages)
{
    // Each message is marked read by id within this conversation.
    for (const Message &message : messages)
        MessagingClient::shared()->markRead(chatter(), message.messageId);
}


// --- composing

void ChatViewController::presentPicker(int source, int mediaTypes)
{
    // The camera only where the machine has one; the member is told when there is none.
    if (!ImagePicker::isSourceTypeAvailable(ImagePicker::Source(source))) {
        // An unavailable library or album returns silently; only a missing camera tells the
        // member.
        if (ImagePicker::Source(source) == ImagePicker::Source::Camera)
            showHint(Localization::text("message.noCamera"));
        return;
    }
    // The flag stays true while a picker is open; pickerClosed clears it.
    UserDefaults::standardUserDefaults()->setBool(true, kIsShowPicker);
    keyBoardHidden();
    auto *picker = new ImagePicker(ImagePicker::Source(source));
    picker->setMediaTypes(ImagePicker::MediaTypes(mediaTypes));
    picker->setDelegate(this);
    m_imagePicker = picker;
    presentViewController(picker, true);
    // Marking the screen invisible stops receipts and read marks while the picker covers it.
    setIsInvisible(true);
}

void ChatViewController::moreViewPhotoAction(DXChatBarMoreView *)
{
    presentPicker(int(ImagePicker::Source::PhotoLibrary), ImagePicker::Images);
}

void ChatViewController::moreViewTakePicAction(DXChatBarMoreView *)
{
    // The camera may hand back either a photo or a movie.
    presentPicker(int(ImagePicker::Source::Camera), ImagePicker::Images | ImagePicker::Movies);
}

void ChatViewController::moreViewVideoAction(DXChatBarMoreView *)
{
    presentPicker(int(ImagePicker::Source::SavedPhotosAlbum), ImagePicker::Movies);
}

void ChatViewController::pickerClosed()
{
    UserDefaults::standardUserDefaults()->setBool(false, kIsShowPicker);
    // Both finishing and cancelling come through here, so the flag, the picker and visibility are
    // always restored.
    m_imagePicker = nullptr;
    setIsInvisible(false);
}

void ChatViewController::imagePickerDidFinishPicking(ImagePicker *picker, const QList<ImagePickerItem> &items)
{
    // Only what the camera captured for this message is ours to delete, never a library file.
    const bool captured = picker && picker->source() == ImagePicker::Source::Camera;
    pickerClosed();
    const ImagePickerItem item = items.value(0);
    if (item.kind == ImagePickerItem::Kind::Photo) {
        // A photo that did not load sends nothing.
        if (!item.originalImage.isNull())
            sendImageMessage(item.originalImage);
        return;
    }
    const QString movie = item.filePath;
    // Deletes the camera's movie, never a library file. It runs after a failed export and after
    // the thumbnail step.
    const auto removeCapture = [movie, captured] {
        if (captured && QFile::exists(movie) && !QFile::remove(movie))
            qWarning().noquote() << Format::string(QStringLiteral("failed to remove file, error:%@."), movie);
    };
    // An empty MP4 path means the export failed.
    Mp4Exporter::shared()->exportToMp4(movie, this, [this, movie, removeCapture](const QString &mp4) {
        if (mp4.isEmpty()) {
            removeCapture();
            showHint(Localization::text("message.videoExportFail"));
            return;
        }
        // The thumbnail is the clip's first frame, decoded off the UI thread: the MP4's, or the
        // picked movie's where the MP4's codec cannot be decoded here.
        VideoFirstFrame::readLater({mp4, movie}, kVideoThumbnailSide, this, [this, mp4, removeCapture](const QImage &frame) {
            removeCapture();
            // The JPEG sits next to the MP4 under the same base name: /tmp/clip.v2.mp4 gives
            // /tmp/clip.v2.jpg.
            const QString thumbnail = QFileInfo(mp4).path() + QLatin1Char('/') + QFileInfo(mp4).completeBaseName() + QStringLiteral(".jpg");
            // Saved at quality 85. A null frame or a failed save sends the movie without a
            // thumbnail.
            const bool saved = !frame.isNull() && frame.save(thumbnail, "JPEG", 85);
            MessageBody video = MessageBody::forVideo(mp4, saved ? thumbnail : QString());
            video.displayName = QStringLiteral("video.mp4");
            const Message sent = sendVideoMessage(video);
            // The staged MP4, and the thumbnail when one was saved, go to discardStagedFile
            // together with the sent message.
            ChatSendHelper::discardStagedFile(sent, mp4);
            if (saved)
                ChatSendHelper::discardStagedFile(sent, thumbnail);
        });
    });
}

void ChatViewController::imagePickerDidCancel(ImagePicker *)
{
    pickerClosed();
}

void ChatViewController::moreViewLocationAction(DXChatBarMoreView *)
{
    keyBoardHidden();
    auto *location = new LocationViewController;
    location->setDelegate(this);
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(location, true);
}

void ChatViewController::moreViewAudioCallAction(DXChatBarMoreView *)
{
    keyBoardHidden();
    // The call request names the chatter and a type: 0 here for a voice call, 1 below for a video
    // call.
    NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("callOutWithChatter"), QVariantMap{{QStringLiteral("chatter"), chatter()}, {QStringLiteral("type"), 0}});
}

void ChatViewController::moreViewVideoCallAction(DXChatBarMoreView *)
{
    keyBoardHidden();
    NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("callOutWithChatter"), QVariantMap{{QStringLiteral("chatter"), chatter()}, {QStringLiteral("type"), 1}});
}

void ChatViewController::moreViewFileAction(DXChatBarMoreView *)
{
}

void ChatViewController::didStartRecordingVoiceAction(QWidget *recordView)
{
    // Reset on every press, so a failure on an earlier press does not affect this one.
    m_recordStartFailed = false;
    // With the microphone denied, the overlay is never shown and nothing records.
    if (MediaPermissions::shared()->microphone() == MediaPermissions::Permission::Denied)
        return;
    recordView->setParent(view());
    recordView->show();
    recordView->raise();
    // The file name is the seconds count followed by a random number below 100000; for example,
    // 123 and 45 give "12345".
    const QString fileName = QStringLiteral("%1%2").arg(QDateTime::currentSecsSinceEpoch()).arg(
        QRandomGenerator::global()->generate() % 100000);
    // Without a microphone nothing records: the member learns so at once rather than holding a
    // finger on an overlay that says it does.
    EMCDDeviceManager::sharedInstance()->asyncStartRecordingWithFileName(
        fileName, [this, overlay = QPointer<QWidget>(recordView)](std::optional<VoiceError> error) {
            // A successful start needs nothing more.
            if (!error)
                return;
            qWarning().noquote() << Localization::text("message.startRecordFail");
            // The flag tells cancel and finish that the progress indicator shows the start
            // failure.
            m_recordStartFailed = true;
            if (overlay)
                overlay->hide();
            showHudInView(view(), Localization::text("message.startRecordFail"));
        });
}

void ChatViewController::didCancelRecordingVoiceAction(QWidget *)
{
    EMCDDeviceManager::sharedInstance()->cancelCurrentRecording();
    // The indicator is hidden only when it was put up by a failed start.
    if (m_recordStartFailed)
        hideHud();
}

void ChatViewController::didFinishRecoingVoiceAction(QWidget *)
{
    EMCDDeviceManager::sharedInstance()->asyncStopRecordingWithCompletion(
        this, [this](const QString &path, int duration, std::optional<VoiceError> error) {
            if (!error) {
                // On success the note is sent as a voice body and its staged file is handed on.
                MessageBody voice = MessageBody::forVoice(path, duration);
                voice.displayName = QStringLiteral("audio");
                ChatSendHelper::discardStagedFile(sendAudioMessage(voice), path);
                return;
            }
            // Too short is the common case; a microphone that would not start is named as at the
            // press; any other failure says what it was.
            showHudInView(view(), error->code == VoiceError::RecordTooShort ? Localization::text("media.timeShort")
                                  : m_recordStartFailed                      ? Localization::text("message.startRecordFail")
                                                                             : error->domain);
            // After a failure the record button is disabled for one second while the hint shows,
            // then the hint is hidden and the button enabled again.
            m_chatToolBar->recordButton()->setEnabled(false);
            Timer::singleShot(1000, this, [this] {
                hideHud();
                m_chatToolBar->recordButton()->setEnabled(true);
            });
        });
}
