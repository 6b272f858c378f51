#include "platform/kits/SchemeHandlers.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>

namespace {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
// An XDG base directory list: the variable's entries, or the standard default when it is unset or
// empty.
QStringList directories(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    QStringList list = (value.isEmpty() ? fallback : value).split(u':', Qt::SkipEmptyParts);
    list.removeIf([](const QString &path) { return !QDir::isAbsolutePath(path); });
    return list;
}

// The desktop files `file` names for `mime`, by section ("Default Applications" ...).
QHash<QString, QStringList> associations(const QString &file, const QString &mime)
{
    QHash<QString, QStringList> found;
    QFile list(file);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return found;
    QString section;
    // Association files are a few kilobytes; a runaway one is read no further than this.
    for (int lines = 0; !list.atEnd() && lines < 100000; ++lines) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0 || line.left(equals).trimmed() != mime)
            continue;
        found[section] += line.mid(equals + 1).split(u';', Qt::SkipEmptyParts);
    }
    return found;
}
#endif
} // namespace

bool SchemeHandlers::desktopHandles(const QString &scheme)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    if (scheme.isEmpty())
        return false;
    const QString mime = QStringLiteral("x-scheme-handler/") + scheme.toLower();
    const QString home = QDir::homePath();
    QStringList listDirs = directories("XDG_CONFIG_HOME", home + QStringLiteral("/.config"))
                           + directories("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    QStringList applicationDirs;
    for (const QString &data : directories("XDG_DATA_HOME", home + QStringLiteral("/.local/share"))
                                   + directories("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        applicationDirs << data + QStringLiteral("/applications");
    listDirs += applicationDirs;

    // Earlier directories win: an association one of them removes is gone for the later ones.
    QSet<QString> removed;
    for (const QString &dir : std::as_const(listDirs)) {
        const QHash<QString, QStringList> found = associations(dir + QStringLiteral("/mimeapps.list"), mime);
        for (const QString &section : {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")}) {
            for (const QString &desktop : found.value(section)) {
                if (!removed.contains(desktop.trimmed()))
                    return true;
            }
        }
        for (const QString &desktop : found.value(QStringLiteral("Removed Associations")))
            removed.insert(desktop.trimmed());
    }
    // The applications that say they take the scheme, as the desktop's cache lists them.
    for (const QString &dir : std::as_const(applicationDirs)) {
        for (const QString &desktop : associations(dir + QStringLiteral("/mimeinfo.cache"), mime).value(QStringLiteral("MIME Cache"))) {
            if (!removed.contains(desktop.trimmed()))
                return true;
        }
    }
    return false;
#else
    Q_UNUSED(scheme)
    return true;
#endif
}
