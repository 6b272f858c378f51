/*
 * Holds app-wide state for reading messages: one photo browser presented from the key window's
 * root, and the voice row currently playing. showBrowserWithImages turns images and URLs into
 * m_photos, which the browser reads back through numberOfPhotosInPhotoBrowser and
 * photoBrowserPhotoAtIndex. prepareMessageAudioModel toggles the playing state of rows and marks a
 * voice message played in the store, and stopMessageAudioModel clears the current row. The browser
 * and its navigation stack are created on first use and rebuilt after the member closes them.
 */
#include "chat/MessageReadManager.h"

#include "chat/EMCDDeviceManager.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoBrowser.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QImage>
#include <QMutex>
#include <QThread>
#include <QUrl>

namespace {
const QString kIsPlayedKey = QStringLiteral("isPlayed");
}

MessageReadManager::MessageReadManager(QObject *parent)
    : QObject(parent)
{
}

MessageReadManager *MessageReadManager::defaultManager()
{
    // Calls are serialised, so concurrent first callers cannot both move the instance.
    static QMutex first;
    QMutexLocker lock(&first);
    MessageReadManager *manager = SharedInstance<MessageReadManager>::holder().get();
    // Made on another thread, it still lives with the screens it serves.
    if (QCoreApplication::instance() && manager->thread() != QCoreApplication::instance()->thread())
        manager->moveToThread(QCoreApplication::instance()->thread());
    return manager;
}

PhotoBrowser *MessageReadManager::photoBrowser()
{
    // Built once with these settings; showBrowserWithImages drops it when its stack was closed, so
    // the next call builds a fresh one.
    if (!m_photoBrowser) {
        m_photoBrowser = new PhotoBrowser(this);
        m_photoBrowser->setDisplayActionButton(true);
        m_photoBrowser->setDisplayNavArrows(true);
        m_photoBrowser->setAlwaysShowControls(false);
        m_photoBrowser->setZoomPhotosToFill(true);
        // A swipe down closes it too, as a desktop member expects of a full-screen picture.
        m_photoBrowser->setEnableSwipeToDismiss(true);
        m_photoBrowser->setDelegate(this);
        m_photoBrowser->setCurrentPhotoIndex(0);
    }
    return m_photoBrowser;
}

NavigationController *MessageReadManager::photoNavigationController()
{
    // The browser is the stack's root, so asking for the stack also builds the browser.
    if (!m_photoNavigationController)
        m_photoNavigationController = new NavigationController(photoBrowser());
    return m_photoNavigationController;
}

void MessageReadManager::showBrowserWithImages(const QVariantList &images)
{
    QList<BrowserPhoto> photos;
    for (const QVariant &image : images) {
        // Only non-null QImages and valid, non-empty QUrls become photos; anything else in the
        // list is skipped.
        if (image.metaType() == QMetaType::fromType<QImage>() && !image.value<QImage>().isNull())
            photos.append(BrowserPhoto::fromImage(image.value<QImage>()));
        else if (image.metaType() == QMetaType::fromType<QUrl>() && image.toUrl().isValid() && !image.toUrl().isEmpty())
            photos.append(BrowserPhoto::fromURL(image.toUrl()));
    }
    // m_photos is replaced before the empty check, so a list with no usable entry still clears the
    // previous photos.
    m_photos = photos;
    if (m_photos.isEmpty())
        return;
    Window *window = Window::keyWindow();
    ViewController *root = window ? window->rootViewController() : nullptr;
    // Without a key window or a root there is nowhere to present.
    if (!root)
        return;
    // A stack the member closed is on its way out: the browser comes back in a new one.
    if (m_photoNavigationController && !m_photoNavigationController->presentingViewController()) {
        m_photoNavigationController = nullptr;
        m_photoBrowser = nullptr;
    }
    NavigationController *navigation = photoNavigationController();
    // The browser rereads m_photos and starts at the first photo, even while it is already on
    // screen.
    photoBrowser()->reloadData();
    photoBrowser()->setCurrentPhotoIndex(0);
    // A stack already on screen is only reloaded, not presented again.
    if (!navigation->presentingViewController())
        root->presentViewController(navigation, true);
}

int MessageReadManager::numberOfPhotosInPhotoBrowser(PhotoBrowser *)
{
    return int(m_photos.size());
}

std::optional<BrowserPhoto> MessageReadManager::photoBrowserPhotoAtIndex(PhotoBrowser *, int index)
{
    // An index out of range gives no photo.
    if (index < 0 || index >= m_photos.size())
        return std::nullopt;
    return m_photos.at(index);
}

bool MessageReadManager::prepareMessageAudioModel(const MessageModelPtr &model, const UpdateViewCompletion &updateViewCompletion)
{
    // Only voice rows take part; anything else returns false and leaves the current row unchanged.
    if (!model || BodyKind(model->type) != BodyKind::Voice)
        return false;
    // previous and the new current row go to the completion, so the caller can update both rows.
    const MessageModelPtr previous = m_audioMessageModel;
    m_audioMessageModel = model;

    // A tap on a playing row stops it: playback ends, no row is current, the completion gets
    // previous and null, and false means nothing should start.
    if (model->isPlaying) {
        model->isPlaying = false;
        m_audioMessageModel.reset();
        EMCDDeviceManager::sharedInstance()->stopPlaying();
        if (updateViewCompletion)
            updateViewCompletion(previous, nullptr);
        return false;
    }

    model->isPlaying = true;
    // Only one row shows as playing: the earlier one is cleared.
    if (previous && previous != model)
        previous->isPlaying = false;
    // The model's played flag is set even when the store is not written.
    if (!model->isPlayed) {
        model->isPlayed = true;
        Message message = model->message();
        // The store is written only when the message has ext and its flag is still false; the
        // model's message gets the same ext, so later reads agree.
        if (!message.ext.isEmpty() && !message.ext.value(kIsPlayedKey).toBool()) {
            message.ext.insert(kIsPlayedKey, true);
            model->setMessage(message);
            MessagingClient::shared()->updateMessageExt(message.messageId, message.ext);
        }
    }
    if (updateViewCompletion)
        updateViewCompletion(previous, model);
    // True means playback should start; nothing here starts it.
    return true;
}

MessageModelPtr MessageReadManager::stopMessageAudioModel()
{
    // With no current voice row there is nothing to stop.
    if (!m_audioMessageModel || BodyKind(m_audioMessageModel->type) != BodyKind::Voice)
        return nullptr;
    MessageModelPtr model = m_audioMessageModel;
    const bool wasPlaying = model->isPlaying;
    model->isPlaying = false;
    m_audioMessageModel.reset();
    // The row is returned only if it was marked playing; either way no row is current afterwards.
    return wasPlaying ? model : nullptr;
}
