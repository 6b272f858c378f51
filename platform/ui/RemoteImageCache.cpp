#include "platform/ui/RemoteImageCache.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/net/HttpClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFutureWatcher>
#include <QLabel>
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

// Worker thread: the bytes are kept as they came, once they decode to a picture.
QImage decodeAndKeep(const QByteArray &bytes, const QString &path)
{
    const QImage image = QImage::fromData(bytes);
    if (!image.isNull()) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            file.commit();
    }
    return image;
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
        fetch(url);
}

void RemoteImageCache::fetch(const QUrl &url)
{
    const QString path = diskPath(url);
    whenDone(QtConcurrent::run(&m_workers, [path] { return QImage(path); }), [this, url](const QImage &image) {
        if (image.isNull())
            download(url);
        else
            deliver(url, image);
    });
}

void RemoteImageCache::download(const QUrl &url)
{
    const QString path = diskPath(url);
    HttpClient::shared()->get(
        url, this,
        [this, url, path](const QByteArray &body) {
            whenDone(QtConcurrent::run(&m_workers, decodeAndKeep, body, path), [this, url](const QImage &image) { deliver(url, image); });
        },
        [this, url](const HttpError &) { deliver(url, QImage()); });
}

void RemoteImageCache::deliver(const QUrl &url, const QImage &image)
{
    const QString key = keyFor(url);
    const QList<QPointer<QLabel>> waiting = m_waiting.take(key);
    if (image.isNull())
        return;
    m_memory.insert(key, new QImage(image), costOf(image));
    const QPixmap pixmap = QPixmap::fromImage(image);
    for (const QPointer<QLabel> &view : waiting) {
        // A view given another URL meanwhile keeps that one.
        if (view && imageURL(view) == url)
            view->setPixmap(pixmap);
    }
}

void RemoteImageCache::whenDone(const QFuture<QImage> &future, std::function<void(const QImage &)> then)
{
    // The watcher dies with the cache, and with it the way back: a late result reaches nothing.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, then = std::move(then)] {
        watcher->deleteLater();
        then(watcher->result());
    });
    watcher->setFuture(future);
}
