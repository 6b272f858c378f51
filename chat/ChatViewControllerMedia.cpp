// The chat screen's opening of what a row shows: links, profiles, places, pictures, movies, voice
// notes, files.

#include "chat/ChatViewController.h"

#include "chat/ChatRouterEvents.h"
#include "chat/EMCDDeviceManager.h"
#include "chat/LocationViewController.h"
#include "chat/MessageReadManager.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/kits/UrlOpener.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/video/MoviePlayerViewController.h"

#include <QDebug>
#include <QFileInfo>
#include <QGeoCoordinate>

namespace {
// The userInfo key holding the text of a tapped robot menu item.
const QString kRobotMenuTapText = QStringLiteral("text");

// Prefers the first body's local path whenever the message has a body, even an empty path; the
// model's own path is used only for a message without bodies.
QString localPathOf(const MessageModelPtr &model)
{
    const Message &message = model->message();
    if (!message.bodies.isEmpty())
        return message.bodies.first().localPath;
    return model->localPath;
}
} // namespace

// --- opening media

bool ChatViewController::routerEventWithName(const QString &name, const QVariantMap &userInfo)
{
    // The model is read up front. Links, resends and menu taps are handled before the null check
    // because they do not need one.
    const MessageModelPtr model = userInfo.value(QStringLiteral("message")).value<MessageModelPtr>();
    // Names are compared as Latin-1 bytes against the router's event constants.
    const QByteArray event = name.toLatin1();
    if (event == kRouterEventTextURLTapEventName) {
        chatTextCellUrlPressed(userInfo.value(QStringLiteral("url")).toUrl());
    } else if (event == kResendButtonTapEventName) {
        resend(userInfo.value(QString::fromLatin1(kShouldResendCell)).value<QObject *>());
    } else if (event == kRouterEventMenuTapEventName) {
        // A menu item without text sends nothing, though the event still counts as handled.
        const QString text = userInfo.value(kRobotMenuTapText).toString();
        if (!text.isEmpty())
            sendTextMessage(text);
    } else if (!model) {
        // Events that need a model but arrive without one return false, as do unknown names, so
        // the caller knows they were not handled.
        return false;
    } else if (event == kRouterEventAudioBubbleTapEventName) {
        chatAudioCellBubblePressed(model);
    } else if (event == kRouterEventImageBubbleTapEventName) {
        chatImageCellBubblePressed(model);
    } else if (event == kRouterEventLocationBubbleTapEventName) {
        chatLocationCellBubblePressed(model);
    } else if (event == kRouterEventFileBubbleTapEventName) {
        chatFileCellBubblePressed(model);
    } else if (event == kRouterEventChatCellVideoTapEventName) {
        chatVideoCellPressed(model);
    } else if (event == kRouterEventChatHeadImageTapEventName) {
        chatHeadImagePressed(model);
    } else {
        return false;
    }
    return true;
}

void ChatViewController::chatTextCellUrlPressed(const QUrl &url)
{
    // Links in messages come from anybody: web pages only, never files or other apps.
    const QString scheme = url.scheme().toLower();
    // Invalid links and those of any other scheme are dropped without a hint.
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        UrlOpener::shared()->openURL(url);
}

void ChatViewController::chatHeadImagePressed(const MessageModelPtr &model)
{
    // Opens the profile of the row's sender.
    ScreenDirectory::push(navigationController(), Screen::ProfileOf{model->username});
}

void ChatViewController::chatLocationCellBubblePressed(const MessageModelPtr &model)
{
    // Like the picture, file and movie openings, this clears m_isScrollToBottom before another
    // screen appears.
    m_isScrollToBottom = false;
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(new LocationViewController(QGeoCoordinate(model->latitude, model->longitude)), true);
}

void ChatViewController::ackOpened(const Message &message)
{
    // Passes read true, so pictures, movies and voice notes are acknowledged on opening. Group
    // chats, own messages, already acknowledged ones and a hidden screen still get no receipt.
    if (shouldAckMessage(message, true))
        sendHasReadResponseForMessages({message});
}

void ChatViewController::fetchThumbnail(const Message &message)
{
    // The screen is the callback's context. A failure shows a hint; a success reloads the rows
    // showing that message.
    MessagingClient::shared()->fetchThumbnail(message, this, [this](const MessagingResult<Message> &result) {
        if (!result.ok())
            showHint(Localization::text("message.thumImageFail"));
        else
            reloadTableViewDataWithMessage(result.value);
    });
}

void ChatViewController::showImage(const Message &message, const QString &path)
{
    // The receipt goes out before the file is read, so an unreadable picture still counts as
    // opened.
    ackOpened(message);
    const QImage image(path);
    // A file that does not decode is logged, and no browser opens.
    if (image.isNull()) {
        qWarning().noquote() << Format::string(QStringLiteral("Read %@ failed!"), path);
        return;
    }
    m_isScrollToBottom = false;
    MessageReadManager::defaultManager()->showBrowserWithImages({image});
}

void ChatViewController::chatImageCellBubblePressed(const MessageModelPtr &model)
{
    const Message message = model->message();
    // QList::value gives a default body for a message without bodies, so the checks below never
    // index out of range.
    const MessageBody body = message.bodies.value(0);
    // The full picture is opened only once its thumbnail is in. It is shown at once when already
    // downloaded with a known path, and is fetched first otherwise.
    if (body.kind == BodyKind::Image && body.thumbnailState == DownloadState::Succeeded) {
        const QString path = localPathOf(model);
        if (body.state == DownloadState::Succeeded && !path.isEmpty()) {
            showImage(message, path);
            return;
        }
        showHudInView(view(), Localization::text("message.downloadingImage"));
        MessagingClient::shared()->fetchAttachment(message, this, [this, model](const MessagingResult<Message> &result) {
            hideHud();
            // The fetched message's path is preferred; the model's path is the fallback when the
            // result has no bodies.
            const QString path = result.ok() && !result.value.bodies.isEmpty() ? result.value.bodies.first().localPath
                                                                                : model->localPath;
            if (!result.ok() || path.isEmpty()) {
                showHint(Localization::text("message.imageFail"));
                return;
            }
            showImage(result.value, path);
        });
    } else if ((body.kind == BodyKind::Image || body.kind == BodyKind::Video)
               && body.thumbnailState != DownloadState::Succeeded) {
        fetchThumbnail(message);
    }
}

void ChatViewController::chatVideoCellPressed(const MessageModelPtr &model)
{
    const Message message = model->message();
    const MessageBody body = message.bodies.value(0);
    const QString path = localPathOf(model);
    // A movie is played straight away only when its download succeeded and a path is known;
    // otherwise it is fetched first.
    if (body.state == DownloadState::Succeeded && !path.isEmpty()) {
        ackOpened(message);
        playVideoWithVideoPath(path);
        return;
    }
    showHudInView(view(), Localization::text("message.downloadingVideo"));
    MessagingClient::shared()->fetchAttachment(message, this, [this, model](const MessagingResult<Message> &result) {
        hideHud();
        if (!result.ok()) {
            showHint(Localization::text("message.videoFail"));
            return;
        }
        // The receipt goes out once the fetch succeeds, before the path is checked, so an empty
        // path plays nothing and shows no hint.
        ackOpened(result.value);
        const QString path = !result.value.bodies.isEmpty() ? result.value.bodies.first().localPath : model->localPath;
        if (!path.isEmpty())
            playVideoWithVideoPath(path);
    });
}

void ChatViewController::chatFileCellBubblePressed(const MessageModelPtr &model)
{
    const Message message = model->message();
    const QString path = localPathOf(model);
    // The file must also still be on disk, so a downloaded file that has since been deleted is
    // fetched again.
    if (message.bodies.value(0).state == DownloadState::Succeeded && QFileInfo::exists(path)) {
        ackOpened(message);
        openFile(path);
        return;
    }
    showHudInView(view(), Localization::text("message.downloadingFile"));
    MessagingClient::shared()->fetchAttachment(message, this, [this](const MessagingResult<Message> &result) {
        hideHud();
        // A failed fetch and an empty path both end in the same hint.
        const QString fetched = result.ok() ? result.value.bodies.value(0).localPath : QString();
        if (fetched.isEmpty()) {
            showHint(Localization::text("message.fileFail"));
            return;
        }
        ackOpened(result.value);
        openFile(fetched);
    });
}

// A file comes from anybody: the desktop opens it with its app only where its kind opens as a
// document, a picture or a recording; anything else (a program, a script, a launcher, a web
// page) is shown in its folder, never run.
void ChatViewController::openFile(const QString &path)
{
    // Lower-case suffixes compared against the file's lower-cased suffix.
    static const QStringList documents = {
        QStringLiteral("pdf"),  QStringLiteral("txt"),  QStringLiteral("md"),   QStringLiteral("csv"),
        QStringLiteral("rtf"),  QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("odt"),
        QStringLiteral("xls"),  QStringLiteral("xlsx"), QStringLiteral("ods"),  QStringLiteral("ppt"),
        QStringLiteral("pptx"), QStringLiteral("odp"),  QStringLiteral("epub"), QStringLiteral("zip"),
        QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("bmp"),  QStringLiteral("mp3"),  QStringLiteral("ogg"),
        QStringLiteral("oga"),  QStringLiteral("opus"), QStringLiteral("m4a"),  QStringLiteral("aac"),
        QStringLiteral("flac"), QStringLiteral("wav"),  QStringLiteral("mp4"),  QStringLiteral("webm"),
        QStringLiteral("mkv"),  QStringLiteral("mov"),
    };
    // Cleared before the desktop opens anything.
    m_isScrollToBottom = false;
    const QFileInfo file(path);
    // A desktop without an app for it says nothing: the member learns it here.
    if (!UrlOpener::shared()->openURL(QUrl::fromLocalFile(
            documents.contains(file.suffix().toLower()) ? file.absoluteFilePath() : file.absolutePath())))
        showHint(Localization::text("message.fileOpenFail"));
}

void ChatViewController::playVideoWithVideoPath(const QString &path)
{
    m_isScrollToBottom = false;
    // The player is presented over the chat rather than pushed.
    presentViewController(new MoviePlayerViewController(QUrl::fromLocalFile(path)), true);
}

void ChatViewController::chatAudioCellBubblePressed(const MessageModelPtr &model)
{
    const Message message = model->message();
    const DownloadState state = message.bodies.value(0).state;
    // A failed voice download is restarted with no context or callback, and this tap plays
    // nothing.
    if (state == DownloadState::Failed) {
        showHint(Localization::text("message.downloadingAudio"));
        MessagingClient::shared()->fetchAttachment(message, nullptr, {});
        return;
    }
    // A download in progress only repeats the hint.
    if (state == DownloadState::Downloading) {
        showHint(Localization::text("message.downloadingAudio"));
        return;
    }
    // Only voice-note models go on to playback.
    if (model->type != int(BodyKind::Voice))
        return;
    EMCDDeviceManager *device = EMCDDeviceManager::sharedInstance();
    // Read before the read manager prepares the note, so a failed playback restores the unplayed
    // state only for notes that were unplayed before the tap.
    const bool playedBefore = model->isPlayed;
    // The manager decides whether this tap plays or stops. Its callback copies the current note's
    // ext into the loaded copy and reloads whenever either the previous or the current note
    // changed.
    const bool play = MessageReadManager::defaultManager()->prepareMessageAudioModel(
        model, [this](const MessageModelPtr &previous, const MessageModelPtr &current) {
            if (current) {
                const QVariantMap ext = current->message().ext;
                updateLoaded(current->messageId(), [&ext](Message &loaded) { loaded.ext = ext; });
            }
            if (previous || current)
                m_tableView->reloadData();
        });
    if (!play) {
        // A tap on the note playing stops it, and the sensor with it.
        m_isPlayingAudio = false;
        device->stopPlaying();
        device->disableProximitySensor();
        return;
    }
    m_isPlayingAudio = true;
    // The proximity sensor is on before playback starts and is turned off in the completion.
    device->enableProximitySensor();
    // Acknowledged once it really plays; a note that cannot be played says why and stays unplayed.
    device->asyncPlayingWithPath(
        model->chatVoice.localPath.isEmpty() ? model->localPath : model->chatVoice.localPath, this,
        [this, model, playedBefore](std::optional<VoiceError> error) {
            // Runs whether playback ended normally or failed: the manager's note is stopped, the
            // table is reloaded, and the flag and sensor are turned off.
            MessageReadManager::defaultManager()->stopMessageAudioModel();
            if (error) {
                if (!playedBefore)
                    markUnplayed(model);
                qWarning().noquote() << "voice note not played:" << error->code << error->domain;
                showHint(Localization::text("message.audioPlayFail"));
            }
            m_tableView->reloadData();
            m_isPlayingAudio = false;
            EMCDDeviceManager::sharedInstance()->disableProximitySensor();
        },
        [this, message] { ackOpened(message); });
}

void ChatViewController::markUnplayed(const MessageModelPtr &model)
{
    // The model's flag is always cleared. The ext is rewritten only when it records the note as
    // played.
    model->isPlayed = false;
    QVariantMap ext = model->message().ext;
    if (!ext.value(QStringLiteral("isPlayed")).toBool())
        return;
    ext.insert(QStringLiteral("isPlayed"), false);
    // The change goes to three places in turn: the loaded copy, the model's message and the
    // service's stored ext.
    updateLoaded(model->messageId(), [&ext](Message &loaded) { loaded.ext = ext; });
    Message shown = model->message();
    shown.ext = ext;
    model->setMessage(shown);
    MessagingClient::shared()->updateMessageExt(model->messageId(), ext);
}

void ChatViewController::stopAudioPlaying()
{
    EMCDDeviceManager *device = EMCDDeviceManager::sharedInstance();
    device->stopPlaying();
    device->disableProximitySensor();
    m_isPlayingAudio = false;
    // Only the note the manager stopped is redrawn, and only if it still has a row.
    if (const MessageModelPtr stopped = MessageReadManager::defaultManager()->stopMessageAudioModel()) {
        const int row = rowOfMessage(stopped->messageId());
        if (row >= 0)
            m_tableView->reloadRows({row});
    }
}

void ChatViewController::proximitySensorChanged(bool isCloseToUser)
{
    EMCDDeviceManager *device = EMCDDeviceManager::sharedInstance();
    // Each position of the phone selects its own audio session category.
    if (isCloseToUser) {
        device->setupAudioSessionCategory(2, true);
    } else {
        device->setupAudioSessionCategory(1, true);
        // Moving away while nothing plays also switches the sensor off.
        if (!m_isPlayingAudio)
            device->disableProximitySensor();
    }
}

void ChatViewController::downloadMessageAttachments(const Message &message)
{
    const MessageBody body = message.bodies.value(0);
    // Thumbnails are fetched for pictures and movies, and files for voice notes, only when their
    // state's numeric value is at least 2. Voice files are fetched without a callback.
    if ((body.kind == BodyKind::Image || body.kind == BodyKind::Video) && int(body.thumbnailState) >= 2)
        fetchThumbnail(message);
    else if (body.kind == BodyKind::Voice && int(body.state) >= 2)
        MessagingClient::shared()->fetchAttachment(message, nullptr, {});
}
