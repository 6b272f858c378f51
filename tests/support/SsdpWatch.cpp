/*
 * Counts SSDP multicast datagrams and picks out the ones this process sent. listen() binds the
 * shared port and joins the group on each up, multicast-capable interface. Each readyRead then
 * runs read(), which checks every sender against the machine's addresses taken at construction and
 * against this process's UDP ports looked up at that moment.
 */
#include "tests/support/SsdpWatch.h"

#include "tests/support/ProcessResources.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>

#include <sys/stat.h>

namespace {
const QHostAddress kGroup(QStringLiteral("239.255.255.250"));
constexpr quint16 kPort = 1900;
} // namespace

SsdpWatch::SsdpWatch()
    : m_machine(QNetworkInterface::allAddresses())
{
    QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] { read(); });
}

bool SsdpWatch::listen()
{
    if (!m_socket.bind(QHostAddress::AnyIPv4, kPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        return false;
    // Its own socket, on the same port, is no sender of this process's.
    struct stat status {};
    // The socket's inode is the key under which read() finds and drops its own entry, so the
    // watch's own port 1900 never marks a sender as this process's.
    if (::fstat(int(m_socket.socketDescriptor()), &status) == 0)
        m_inode = status.st_ino;
    bool joined = false;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags().testFlags(QNetworkInterface::IsUp | QNetworkInterface::CanMulticast))
            joined = m_socket.joinMulticastGroup(kGroup, interface) || joined;
    }
    return joined;
}

void SsdpWatch::read()
{
    // Read while the sender's socket is still open: its port is known only then.
    QHash<quint64, quint16> own = ProcessResources::udpPorts();
    own.remove(m_inode);
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        ++m_heard;
        const QHostAddress sender = datagram.senderAddress();
        if (m_machine.contains(sender) && own.values().contains(quint16(datagram.senderPort())))
            m_own.append(sender);
    }
}
