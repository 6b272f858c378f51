#include "platform/ui/ImageLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QMutex>
#include <QPixmapCache>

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
} // namespace

QPixmap ImageLibrary::named(const QString &name)
{
    // Kept by name: QPixmap's own cache asks the resource for its file time on every load.
    const QString key = QStringLiteral("velmora.image:") + name;
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    const QString path = cachedPathFor(name);
    if (path.isEmpty())
        return {};
    pixmap = QPixmap::fromImage(QImage(path));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap ImageLibrary::named(const QString &name, const QSize &size)
{
    const QString path = cachedPathFor(name);
    return path.isEmpty() ? QPixmap() : QIcon(path).pixmap(size);
}
