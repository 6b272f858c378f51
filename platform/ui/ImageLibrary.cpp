#include "platform/ui/ImageLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>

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
