#pragma once

#include <QCache>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <functional>

class QLabel;

// Pictures from URLs for image views (labels showing a pixmap, scaled to fill): the view shows
// its placeholder at once and the picture once it is in, from memory, from the disk cache or
// downloaded. Files are read, decoded and written off the UI thread, and a picture is scaled
// there to a view placed by hand; the picture is put in place on the main thread, only while the
// view exists and still asks for that URL. One fetch serves every view waiting for the same URL.
class RemoteImageCache : public QObject {
    Q_OBJECT
public:
    RemoteImageCache();

    static RemoteImageCache *shared();

    // A failed download or a body that is no picture leaves the placeholder, as does an empty URL.
    void setImageWithURL(QLabel *view, const QUrl &url, const QPixmap &placeholder);  // setImageWithURL:placeholderImage:
    // The URL `view` was last given; empty when none.
    static QUrl imageURL(const QLabel *view);

    // True while the picture of `url` is being read or downloaded for some view.
    bool isFetching(const QUrl &url) const;
    // The picture held in memory for `url`; null when none.
    QImage memoryImage(const QUrl &url) const;
    void clearMemory();
    // The file that keeps the picture of `url`: named by a hash of the URL, so no URL can name
    // a file outside the cache folder.
    static QString diskPath(const QUrl &url);

    // A picture as read, and scaled to the size of the view that asked for it when that size
    // is fixed (null otherwise).
    struct Picture {
        QImage image;
        QImage scaled;
    };

private:
    void fetch(const QUrl &url, const QSize &size);
    void download(const QUrl &url, const QSize &size);
    void deliver(const QUrl &url, const Picture &picture);
    // Runs `then` on the main thread with the result of `future`, unless the cache is gone.
    void whenDone(const QFuture<Picture> &future, std::function<void(const Picture &)> then);

    QCache<QString, QImage> m_memory;
    QHash<QString, QList<QPointer<QLabel>>> m_waiting;
    // Reads and decodes on threads of its own: a screenful of pictures must not take every
    // thread of the global pool, which Qt's own image scaling waits for while a frame is painted.
    QThreadPool m_workers;
};
