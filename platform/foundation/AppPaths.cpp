#include "platform/foundation/AppPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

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

constexpr QFile::Permissions kOwner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
    | QFile::WriteOther | QFile::ExeOther;

// Group and others lose every right; the owner keeps the mode it had. (The "User" flags tell
// what the current user may do, not the mode, and are left out.)
void restrict(const QFileInfo &entry)
{
    const QFile::Permissions mode = entry.permissions();
    if (mode & kOthers)
        QFile::setPermissions(entry.filePath(), mode & kOwner);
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

void AppPaths::makePrivate()
{
#ifdef Q_OS_UNIX
    umask(S_IRWXG | S_IRWXO);
#endif
    const QString top = ensured(root());
    QFile::setPermissions(top, kOwner);
    // With the root closed nobody else reaches what lies below; its own modes follow.
    QThreadPool::globalInstance()->start([top] { tighten(top); });
}

void AppPaths::tighten(const QString &path)
{
    const QFileInfo top(path);
    if (top.isSymLink() || !top.exists())
        return;
    restrict(top);
    if (!top.isDir())
        return;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        restrict(it.fileInfo());
    }
}

QString AppPaths::resourcePath(const QString &name, const QString &type)
{
    return QStringLiteral(":/resources/") + name + (type.isEmpty() ? QString() : QLatin1Char('.') + type);
}
