#include "platform/ui/ImageLibrary.h"

#include "platform/foundation/SharedInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QtConcurrent>

namespace {
const QString kFolder = QStringLiteral(":/resources/images/");
const char *const kForms[] = {".png", ".jpg", ".svg"};

QString pathFor(const QString &name)
{
    if (name.isEmpty())
        return {};
    // A name given with its extension ("tc4_4@2x.jpg") is the file itself.
    const QString exact = kFolder + name;
    if (QFileInfo(exact).isFile())
        return exact;
    // Otherwise the image of that name in whatever form the app has it: a screen asking for
    // "callBg.png" gets "callBg.svg".
    QString base = name;
    const QString asked = QFileInfo(name).suffix().toLower();
    for (const char *form : kForms) {
        if (!asked.isEmpty() && asked == QLatin1String(form + 1)) {
            base.chop(asked.size() + 1);
            break;
        }
    }
    for (const char *form : kForms) {
        const QString path = kFolder + base + QLatin1String(form);
        if (QFile::exists(path))
            return path;
    }
    return {};
}

// The bundled images never change while the app runs, so a name is looked up once.
QString cachedPathFor(const QString &name)
{
    static QMutex mutex;
    static QHash<QString, QString> paths;
    const QMutexLocker lock(&mutex);
    if (const auto known = paths.constFind(name); known != paths.cend())
        return *known;
    if (paths.size() >= 4096) // names made at run time stay few; never let them grow without end
        paths.clear();
    return *paths.insert(name, pathFor(name));
}

// Vector images are drawn here rather than through Qt's image and icon plugins: finding and
// loading those plugins cost a start more than drawing every image its first frame shows.
QImage drawVector(const QString &path, const QSize &asked, qreal ratio)
{
    QSvgRenderer svg(path);
    if (!svg.isValid())
        return {};
    QSize size = svg.defaultSize();
    if (asked.isValid() && !size.isEmpty())
        size.scale(asked, Qt::KeepAspectRatio);
    if (size.isEmpty())
        return {};
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    painter.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

bool isVector(const QString &path)
{
    return path.endsWith(QLatin1String(".svg"));
}

// Kept by name: QPixmap's own cache asks the resource for its file time on every load.
QString cacheKey(const QString &name)
{
    return QStringLiteral("velmora.image:") + name;
}

// Any thread. A size is asked of vector images only.
QImage decode(const QString &name, const QSize &size, qreal ratio)
{
    const QString path = cachedPathFor(name);
    if (path.isEmpty())
        return {};
    return isVector(path) ? drawVector(path, size, ratio) : QImage(path);
}

// A picture preloaded at a size is another picture than the one at its own size.
QString preloadKey(const QString &name, const QSize &size)
{
    return size.isValid() ? name + QStringLiteral("@%1x%2").arg(size.width()).arg(size.height()) : name;
}

// Pictures being decoded ahead, by name, until named() takes them. One thread decodes them in
// the order asked: more threads starting at once slow the UI thread more than they gain.
struct Preloads {
    Preloads() { decoder.setMaxThreadCount(1); }
    // Drawing needs the application: what is left undone is dropped before it ends.
    void stop()
    {
        {
            const QMutexLocker lock(&mutex);
            pending.clear();
        }
        decoder.clear();
        decoder.waitForDone();
    }

    QMutex mutex;
    QHash<QString, QFuture<QImage>> pending;
    QThreadPool decoder;
};

Preloads &preloads()
{
    static Preloads all;
    [[maybe_unused]] static const bool registered = [] {
        SharedInstanceRegistry::add([] {
            const QMutexLocker lock(&all.mutex);
            all.pending.clear();
        });
        qAddPostRoutine([] { all.stop(); });
        return true;
    }();
    return all;
}

QFuture<QImage> takePreload(const QString &key)
{
    Preloads &all = preloads();
    const QMutexLocker lock(&all.mutex);
    return all.pending.take(key);
}
} // namespace

QPixmap ImageLibrary::named(const QString &name)
{
    const QString key = cacheKey(name);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // A picture being preloaded is waited for rather than decoded a second time.
    const QFuture<QImage> preload = takePreload(name);
    const QImage image = preload.isValid() ? preload.result() : decode(name, {}, 1);
    if (image.isNull())
        return {};
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap ImageLibrary::named(const QString &name, const QSize &size)
{
    const QString path = cachedPathFor(name);
    if (path.isEmpty())
        return {};
    if (isVector(path)) {
        const QFuture<QImage> preload = takePreload(preloadKey(name, size));
        return QPixmap::fromImage(preload.isValid() ? preload.result()
                                                    : drawVector(path, size, qApp->devicePixelRatio()));
    }
    return QIcon(path).pixmap(size);
}

void ImageLibrary::preload(const QStringList &names, const QSize &size)
{
    const qreal ratio = size.isValid() ? qApp->devicePixelRatio() : 1;
    Preloads &all = preloads();
    const QMutexLocker lock(&all.mutex);
    for (const QString &name : names) {
        const QString key = preloadKey(name, size);
        if (all.pending.contains(key))
            continue;
        // At a size, named() draws vector images only (and keeps none); at their own, any kept
        // picture is taken as it is.
        if (size.isValid() ? !isVector(cachedPathFor(name)) : QPixmapCache::find(cacheKey(name), nullptr))
            continue;
        all.pending.insert(key, QtConcurrent::run(&all.decoder, decode, name, size, ratio));
    }
}
