#include "tests/support/ProcessResources.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace {
// Every UDP socket on the machine (IPv4 and IPv6): its inode (the tenth field of each row) and
// its local port (the hexadecimal one after the second field's colon).
QHash<quint64, quint16> udpSocketsOfTheMachine()
{
    QHash<quint64, quint16> sockets;
    for (const char *table : {"/proc/net/udp", "/proc/net/udp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Read to its end: the file's size reads 0.
        const QList<QByteArray> rows = file.readAll().split('\n');
        for (const QByteArray &row : rows.mid(1)) {
            const QList<QByteArray> fields = row.simplified().split(' ');
            if (fields.size() >= 10)
                sockets.insert(fields.at(9).toULongLong(), quint16(fields.at(1).split(':').value(1).toUInt(nullptr, 16)));
        }
    }
    return sockets;
}

// The inodes of this process's sockets; `fds` counts its descriptors.
QSet<quint64> ownSockets(int *fds = nullptr)
{
    const QDir directory(QStringLiteral("/proc/self/fd"));
    const QStringList entries = directory.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    QSet<quint64> sockets;
    for (const QString &fd : entries) {
        // Each open socket is a link "socket:[inode]".
        const QString link = QFile::symLinkTarget(directory.filePath(fd));
        if (link.contains(QLatin1String("socket:[")))
            sockets.insert(link.section(u'[', 1).chopped(1).toULongLong());
    }
    // The directory read itself held one more.
    if (fds)
        *fds = int(entries.size()) - 1;
    return sockets;
}
} // namespace

ProcessResources ProcessResources::now()
{
    ProcessResources resources;
    const QSet<quint64> sockets = ownSockets(&resources.fds);
    const QHash<quint64, quint16> udp = udpSocketsOfTheMachine();
    for (const quint64 inode : sockets)
        resources.udpSockets += udp.contains(inode) ? 1 : 0;
    resources.threads = int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    return resources;
}

QHash<quint64, quint16> ProcessResources::udpPorts()
{
    const QSet<quint64> sockets = ownSockets();
    QHash<quint64, quint16> ports = udpSocketsOfTheMachine();
    ports.removeIf([&sockets](const QHash<quint64, quint16>::iterator it) { return !sockets.contains(it.key()); });
    return ports;
}

bool ProcessResources::noMoreThan(const ProcessResources &before) const
{
    return fds <= before.fds && threads <= before.threads && udpSockets <= before.udpSockets;
}

QString ProcessResources::toString() const
{
    return QStringLiteral("fds %1, threads %2, UDP sockets %3").arg(fds).arg(threads).arg(udpSockets);
}
