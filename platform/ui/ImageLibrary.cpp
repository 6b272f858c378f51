#include "platform/ui/ImageLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>

namespace {
QString pathFor(const QString &name)
{
    // A name given with its extension ("tc4_4@2x.jpg") is the file itself.
    const QString exact = QStringLiteral(":/resources/images/") + name;
    if (!name.isEmpty() && QFileInfo(exact).isFile())
        return exact;
    for (const char *suffix : {".png", ".jpg", ".svg"}) {
        const QString path = QStringLiteral(":/resources/images/") + name + QLatin1String(suffix);
        if (QFile::exists(path))
            return path;
    }
    return {};
}
} // namespace

QPixmap ImageLibrary::named(const QString &name)
{
    const QString path = pathFor(name);
    return path.isEmpty() ? QPixmap() : QPixmap(path);
}

QPixmap ImageLibrary::named(const QString &name, const QSize &size)
{
    const QString path = pathFor(name);
    return path.isEmpty() ? QPixmap() : QIcon(path).pixmap(size);
}
