#include "tests/support/ListeningSockets.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtEndian>

#include <array>

namespace {
// Whether `text` is an endpoint on `port`, and its address: "0100007F:1F90" (IPv4, as the
// kernel writes it on a little-endian machine) or the 32 hex digits of an IPv6 address, and the
// port. Other ports are passed over before the address is read.
bool parseEndpoint(QByteArrayView text, int port, QHostAddress *address)
{
    const qsizetype colon = text.indexOf(':');
    if (colon < 0)
        return false;
    bool ok = false;
    if (text.sliced(colon + 1).toInt(&ok, 16) != port || !ok)
        return false;
    // Each 32-bit word is the address's bytes, in their network order, read as a number of
    // this machine's byte order.
    const QByteArrayView hex = text.first(colon);
    if (hex.size() != 8 && hex.size() != 32)
        return false;
    Q_IPV6ADDR bytes;
    for (int word = 0; word < hex.size() / 8; ++word) {
        qToUnaligned(quint32(hex.sliced(word * 8, 8).toUInt(&ok, 16)), bytes.c + 4 * word);
        if (!ok)
            return false;
    }
    *address = hex.size() == 8 ? QHostAddress(qFromBigEndian<quint32>(bytes.c)) : QHostAddress(bytes);
    return true;
}

// Whether a socket bound to `bound` keeps others from `address` on the same port.
bool blocks(const QHostAddress &bound, const QHostAddress &address)
{
    if (bound == QHostAddress(QHostAddress::AnyIPv4) || bound == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    bool mapped = false;
    const quint32 v4 = bound.toIPv4Address(&mapped);
    return bound == address || (mapped && QHostAddress(v4) == address);
}

// The inodes of the sockets on `port` that keep `address` from being bound, from one reading of
// the tables.
QSet<quint64> readSocketsOn(ListeningSockets::Protocol protocol, const QHostAddress &address, int port)
{
    constexpr int kListen = 0x0A;
    const bool tcp = protocol == ListeningSockets::Protocol::Tcp;
    QSet<quint64> inodes;
    for (const char *table : {tcp ? "/proc/net/tcp" : "/proc/net/udp", tcp ? "/proc/net/tcp6" : "/proc/net/udp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Read to its end: the file's size reads 0, so atEnd() cannot tell. A busy machine has
        // thousands of rows, read again and again while a server starts: they are taken apart
        // in place, without a string for each.
        const QByteArray content = file.readAll();
        const QByteArrayView all(content);
        for (qsizetype at = all.indexOf('\n') + 1; at > 0 && at < all.size();) { // after the heading
            qsizetype end = all.indexOf('\n', at);
            if (end < 0)
                end = all.size();
            const QByteArrayView row = all.sliced(at, end - at);
            at = end + 1;
            // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout
            // inode ...": the first ten fields.
            std::array<QByteArrayView, 10> fields;
            qsizetype count = 0;
            for (qsizetype i = 0; i < row.size() && count < qsizetype(fields.size());) {
                while (i < row.size() && row.at(i) == ' ')
                    ++i;
                const qsizetype begin = i;
                while (i < row.size() && row.at(i) != ' ')
                    ++i;
                if (i > begin)
                    fields[size_t(count++)] = row.sliced(begin, i - begin);
            }
            if (count < qsizetype(fields.size()))
                continue;
            QHostAddress bound;
            if (!parseEndpoint(fields[1], port, &bound) || !blocks(bound, address))
                continue;
            if (tcp && fields[3].toInt(nullptr, 16) != kListen)
                continue;
            inodes.insert(fields[9].toULongLong());
        }
    }
    return inodes;
}

// The same, read again when none was found: the kernel writes a table a page per read and
// resumes by position, so while other programs close sockets a row may be skipped once.
QSet<quint64> socketsOn(ListeningSockets::Protocol protocol, const QHostAddress &address, int port)
{
    constexpr int kReadings = 3;
    QSet<quint64> inodes;
    for (int reading = 0; reading < kReadings && inodes.isEmpty(); ++reading)
        inodes = readSocketsOn(protocol, address, port);
    return inodes;
}
} // namespace

QSet<quint64> ListeningSockets::socketsOf(qint64 pid)
{
    // No process (one that ended): none of its own; 0 would take in the whole machine.
    if (pid <= 0)
        return {};
    // Every process's parent, to find those below `pid`.
    QHash<qint64, qint64> parents;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &name : processes) {
        bool number = false;
        const qint64 each = name.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1)
            parents.insert(each, after.at(1).toLongLong());
    }
    QSet<qint64> tree{pid};
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
            if (!tree.contains(it.key()) && tree.contains(it.value())) {
                tree.insert(it.key());
                grew = true;
            }
        }
    }
    QSet<quint64> inodes;
    for (const qint64 each : std::as_const(tree)) {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(each));
        // Each open socket is a link "socket:[inode]".
        for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            const QString link = QFile::symLinkTarget(fds.filePath(fd));
            if (link.contains(QLatin1String("socket:[")))
                inodes.insert(link.section(u'[', 1).chopped(1).toULongLong());
        }
    }
    return inodes;
}

ListeningSockets::Holder ListeningSockets::holderOf(Protocol protocol, const QHostAddress &address, int port, qint64 pid)
{
    const QSet<quint64> holding = socketsOn(protocol, address, port);
    if (holding.isEmpty())
        return Holder::Nobody;
    if (holding.intersects(socketsOf(pid)))
        return Holder::Process;
    // The processes' files are read well after the table on a busy machine: a socket `pid`
    // closed in between (an ejabberd node joining a cluster stops its listeners) is in the first
    // reading only, and no longer anyone's.
    return socketsOn(protocol, address, port).intersects(holding) ? Holder::Other : Holder::Nobody;
}

ListeningSockets::Holder ListeningSockets::holderOf(const QList<Socket> &sockets, qint64 pid)
{
    qsizetype held = 0;
    for (const Socket &socket : sockets) {
        const Holder holder = holderOf(socket.protocol, socket.address, socket.port, pid);
        if (holder == Holder::Other)
            return Holder::Other;
        held += holder == Holder::Process;
    }
    return held == sockets.size() ? Holder::Process : Holder::Nobody;
}

bool ListeningSockets::takesConnections(const QHostAddress &address, int port)
{
    // Blocking: on loopback a connect is taken or refused at once, unless the listener's queue
    // is full.
    QTcpSocket socket;
    socket.connectToHost(address, quint16(port));
    return socket.waitForConnected(1000);
}

int ListeningSockets::freePort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::LocalHost, 0))
            continue;
        QUdpSocket udp;
        if (udp.bind(QHostAddress::LocalHost, tcp.serverPort()))
            return tcp.serverPort();
    }
    return 0;
}
