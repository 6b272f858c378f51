#pragma once

#include <QHostAddress>
#include <QList>
#include <QUdpSocket>

// The UPnP searches this process sends: SSDP datagrams to 239.255.255.250:1900, heard on every
// interface that carries multicast. Other programs on the machine search too: a datagram is this
// process's when it comes from one of the machine's addresses and from the port of one of this
// process's own UDP sockets.
class SsdpWatch {
public:
    SsdpWatch();

    // Listening; false when it cannot (the port is held without sharing, no group to join).
    bool listen();
    // The senders of this process's searches heard so far.
    QList<QHostAddress> ownSearches() const { return m_own; }
    // Every search heard, this process's or not.
    int heard() const { return m_heard; }

private:
    void read();

    QUdpSocket m_socket;
    quint64 m_inode = 0;
    QList<QHostAddress> m_machine;
    QList<QHostAddress> m_own;
    int m_heard = 0;
};
