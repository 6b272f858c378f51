#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>

class PhotoBrowser;

// One photo of the browser: a picture in hand, or one loaded from `url` through the remote
// image cache; `caption` is shown under it when not empty.
struct BrowserPhoto {
    QImage image;
    QUrl url;
    QString caption;

    static BrowserPhoto fromImage(const QImage &image, const QString &caption = {}) { return {image, {}, caption}; }
    static BrowserPhoto fromURL(const QUrl &url, const QString &caption = {}) { return {{}, url, caption}; }
};

// Who feeds the photo browser and hears its buttons.
class PhotoBrowserDelegate {
public:
    virtual ~PhotoBrowserDelegate() = default;
    virtual int numberOfPhotosInPhotoBrowser(PhotoBrowser *browser) = 0;
    // None for an index out of range.
    virtual std::optional<BrowserPhoto> photoBrowserPhotoAtIndex(PhotoBrowser *browser, int index) = 0;
    // The delete button on the photo at `index`; the delegate drops it and reloads (or closes)
    // the browser.
    virtual void photoBrowserDidDeletePhotoAtIndex(PhotoBrowser *browser, int index)
    {
        Q_UNUSED(browser) Q_UNUSED(index)
    }
    // By default the browser offers to save or copy the photo (PhotoBrowser::showPhotoActions).
    virtual void photoBrowserActionButtonPressedForPhotoAtIndex(PhotoBrowser *browser, int index);
};
