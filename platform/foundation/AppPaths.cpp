#include "platform/foundation/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString &rootOverride()
{
    static QString root;
    return root;
}

QString ensured(const QString &path)
{
    QDir().mkpath(path);
    return path;
}
} // namespace

QString AppPaths::root()
{
    if (!rootOverride().isEmpty())
        return rootOverride();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void AppPaths::setRoot(const QString &path)
{
    rootOverride() = path;
}

QString AppPaths::documentsPath()
{
    return ensured(root() + QStringLiteral("/Documents"));
}

QString AppPaths::libraryPath()
{
    return ensured(root() + QStringLiteral("/Library"));
}

QString AppPaths::cachesPath()
{
    return ensured(root() + QStringLiteral("/Library/Caches"));
}

QString AppPaths::resourcePath(const QString &name, const QString &type)
{
    return QStringLiteral(":/resources/") + name + (type.isEmpty() ? QString() : QLatin1Char('.') + type);
}
