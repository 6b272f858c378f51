#pragma once

#include "chat/MessageModel.h"
#include "platform/ui/PhotoBrowserDelegate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>

class NavigationController;
class PhotoBrowser;

// The chat's helper for media: pictures full screen in the photo browser, and which voice
// note is playing, so that starting another stops the first, a tap on the playing one stops
// it, and a received note becomes played (in its row and in the stored ext).
class MessageReadManager : public QObject, public PhotoBrowserDelegate {
    Q_OBJECT
public:
    explicit MessageReadManager(QObject *parent = nullptr);

    // The shared instance; the first call may come from any thread.
    static MessageReadManager *defaultManager();

    // Shows the pictures (QImage) and picture URLs (QUrl) of `images` in the browser, presented
    // over the key window's root screen; other elements are skipped. A list with nothing to
    // show shows nothing, rather than the last pictures shown (maybe another chat's).
    void showBrowserWithImages(const QVariantList &images);
    // Made on first use, and anew after the member closed it.
    PhotoBrowser *photoBrowser();
    NavigationController *photoNavigationController();
    QList<BrowserPhoto> photos() const { return m_photos; }

    // (the note that was playing, the note now playing); either may be null.
    using UpdateViewCompletion = std::function<void(const MessageModelPtr &previous, const MessageModelPtr &current)>;
    // True when the chat is to start playing `model`'s file. A voice note that is playing is
    // stopped instead (false, completion (it, none)); another one becomes the playing one and
    // the last one stops showing as playing (true, completion (last, it)). Not a voice note:
    // false, no completion, no change.
    bool prepareMessageAudioModel(const MessageModelPtr &model, const UpdateViewCompletion &updateViewCompletion);
    // Playback ended: the note that was playing, or null.
    MessageModelPtr stopMessageAudioModel();
    MessageModelPtr audioMessageModel() const { return m_audioMessageModel; }

    int numberOfPhotosInPhotoBrowser(PhotoBrowser *browser) override;
    std::optional<BrowserPhoto> photoBrowserPhotoAtIndex(PhotoBrowser *browser, int index) override;

private:
    QPointer<PhotoBrowser> m_photoBrowser;
    QPointer<NavigationController> m_photoNavigationController;
    QList<BrowserPhoto> m_photos;
    MessageModelPtr m_audioMessageModel;
};
