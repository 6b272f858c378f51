#include "tests/support/ProcessResources.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace {
// The inodes of every UDP socket on the machine (IPv4 and IPv6): the tenth field of each row.
QSet<quint64> udpInodes()
{
    QSet<quint64> inodes;
    for (const char *table : {"/proc/net/udp", "/proc/net/udp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Read to its end: the file's size reads 0.
        const QList<QByteArray> rows = file.readAll().split('\n');
        for (const QByteArray &row : rows.mid(1)) {
            const QList<QByteArray> fields = row.simplified().split(' ');
            if (fields.size() >= 10)
                inodes.insert(fields.at(9).toULongLong());
        }
    }
    return inodes;
}
} // namespace

ProcessResources ProcessResources::now()
{
    ProcessResources resources;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    const QStringList entries = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    QSet<quint64> sockets;
    for (const QString &fd : entries) {
        // Each open socket is a link "socket:[inode]".
        const QString link = QFile::symLinkTarget(fds.filePath(fd));
        if (link.contains(QLatin1String("socket:[")))
            sockets.insert(link.section(u'[', 1).chopped(1).toULongLong());
    }
    // The directory read itself held one more.
    resources.fds = int(entries.size()) - 1;
    resources.udpSockets = int(sockets.intersect(udpInodes()).size());
    resources.threads = int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    return resources;
}

bool ProcessResources::noMoreThan(const ProcessResources &before) const
{
    return fds <= before.fds && threads <= before.threads && udpSockets <= before.udpSockets;
}

QString ProcessResources::toString() const
{
    return QStringLiteral("fds %1, threads %2, UDP sockets %3").arg(fds).arg(threads).arg(udpSockets);
}
