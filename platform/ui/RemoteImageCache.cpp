#include "platform/ui/RemoteImageCache.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/net/HttpClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFutureWatcher>
#include <QLabel>
#include <QLayout>
#include <QSaveFile>
#include <QtConcurrent>

namespace {
const char kUrlProperty[] = "velmoraImageURL";
// In kilobytes: room for a few screens of pictures.
constexpr int kMemoryKilobytes = 64 * 1024;
constexpr int kWorkerThreads = 2;

QString keyFor(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

int costOf(const QImage &image)
{
    return int(qMax<qsizetype>(1, image.sizeInBytes() / 1024));
}

// The size in pixels a view scales its picture to, when that size stays as it is: a view that
// scales its contents and that no layout resizes. Invalid otherwise.
QSize fixedScaledSize(const QLabel *view)
{
    if (!view->hasScaledContents() || view->contentsRect().isEmpty())
        return {};
    const QWidget *parent = view->parentWidget();
    if (parent && parent->layout() && parent->layout()->indexOf(view) >= 0)
        return {};
    return view->contentsRect().size() * view->devicePixelRatio();
}

// Worker thread: the picture, and a copy scaled as the view will draw it, so that the view's
// first paint does not scale it on the UI thread.
RemoteImageCache::Picture fitted(const QImage &image, const QSize &size)
{
    if (image.isNull() || !size.isValid())
        return {image, {}};
    return {image, image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)};
}

// Worker thread: the bytes are kept as they came, once they decode to a picture.
RemoteImageCache::Picture decodeAndKeep(const QByteArray &bytes, const QString &path, const QSize &size)
{
    const QImage image = QImage::fromData(bytes);
    if (!image.isNull()) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            file.commit();
    }
    return fitted(image, size);
}
} // namespace

RemoteImageCache::RemoteImageCache()
{
    m_memory.setMaxCost(kMemoryKilobytes);
    m_workers.setMaxThreadCount(kWorkerThreads);
}

RemoteImageCache *RemoteImageCache::shared()
{
    return SharedInstance<RemoteImageCache>::holder().get();
}

QUrl RemoteImageCache::imageURL(const QLabel *view)
{
    return view->property(kUrlProperty).toUrl();
}

QString RemoteImageCache::diskPath(const QUrl &url)
{
    const QString folder = AppPaths::cachesPath() + QStringLiteral("/images");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/')
        + QString::fromLatin1(QCryptographicHash::hash(keyFor(url).toUtf8(), QCryptographicHash::Sha1).toHex());
}

bool RemoteImageCache::isFetching(const QUrl &url) const
{
    return m_waiting.contains(keyFor(url));
}

QImage RemoteImageCache::memoryImage(const QUrl &url) const
{
    const QImage *image = m_memory.object(keyFor(url));
    return image ? *image : QImage();
}

void RemoteImageCache::clearMemory()
{
    m_memory.clear();
}

void RemoteImageCache::setImageWithURL(QLabel *view, const QUrl &url, const QPixmap &placeholder)
{
    view->setProperty(kUrlProperty, url);
    view->setPixmap(placeholder);
    if (!url.isValid() || url.isEmpty())
        return;
    const QString key = keyFor(url);
    if (const QImage *image = m_memory.object(key)) {
        view->setPixmap(QPixmap::fromImage(*image));
        return;
    }
    QList<QPointer<QLabel>> &waiting = m_waiting[key];
    waiting.append(view);
    if (waiting.size() == 1)
        fetch(url, fixedScaledSize(view));
}

void RemoteImageCache::fetch(const QUrl &url, const QSize &size)
{
    const QString path = diskPath(url);
    whenDone(QtConcurrent::run(&m_workers, [path, size] { return fitted(QImage(path), size); }),
             [this, url, size](const Picture &picture) {
                 if (picture.image.isNull())
                     download(url, size);
                 else
                     deliver(url, picture);
             });
}

void RemoteImageCache::download(const QUrl &url, const QSize &size)
{
    const QString path = diskPath(url);
    HttpClient::shared()->get(
        url, this,
        [this, url, path, size](const QByteArray &body) {
            whenDone(QtConcurrent::run(&m_workers, decodeAndKeep, body, path, size),
                     [this, url](const Picture &picture) { deliver(url, picture); });
        },
        [this, url](const HttpError &) { deliver(url, {}); });
}

void RemoteImageCache::deliver(const QUrl &url, const Picture &picture)
{
    const QString key = keyFor(url);
    const QList<QPointer<QLabel>> waiting = m_waiting.take(key);
    if (picture.image.isNull())
        return;
    m_memory.insert(key, new QImage(picture.image), costOf(picture.image));
    const QPixmap pixmap = QPixmap::fromImage(picture.image);
    const QPixmap scaled = picture.scaled.isNull() ? QPixmap() : QPixmap::fromImage(picture.scaled);
    for (const QPointer<QLabel> &view : waiting) {
        // A view given another URL meanwhile keeps that one.
        if (!view || imageURL(view) != url)
            continue;
        const bool fits = !scaled.isNull() && fixedScaledSize(view) == scaled.size();
        view->setPixmap(fits ? scaled : pixmap);
    }
}

void RemoteImageCache::whenDone(const QFuture<Picture> &future, std::function<void(const Picture &)> then)
{
    // The watcher dies with the cache, and with it the way back: a late result reaches nothing.
    auto *watcher = new QFutureWatcher<Picture>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, then = std::move(then)] {
        watcher->deleteLater();
        then(watcher->result());
    });
    watcher->setFuture(future);
}
