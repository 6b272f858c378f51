#include "tests/support/ProcessResources.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_ASAN 1
#endif
#endif
#ifdef VELMORA_ASAN
#include <sanitizer/allocator_interface.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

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

// The bytes allocated and not yet freed: the sanitizer's allocator replaces the C library's.
qint64 allocatedBytes()
{
#ifdef VELMORA_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    // In every arena, and the large blocks mapped on their own.
    const struct mallinfo2 heap = mallinfo2();
    return qint64(heap.uordblks + heap.hblkhd);
#else
    return 0;
#endif
}

// The pages resident: the second figure of /proc/self/statm.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().simplified().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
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
    resources.heapInUse = allocatedBytes();
    resources.resident = residentBytes();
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

QString ProcessResources::memoryToString() const
{
    constexpr double megabyte = 1024 * 1024;
    return QStringLiteral("heap in use %1 MB, resident %2 MB")
        .arg(double(heapInUse) / megabyte, 0, 'f', 1)
        .arg(double(resident) / megabyte, 0, 'f', 1);
}
