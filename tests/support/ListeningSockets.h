#pragma once

#include <QHostAddress>
#include <QList>
#include <QSet>

// Who holds a loopback port, read from Linux's socket tables (/proc/net) and the processes'
// open files: a server a test starts on a port it was told is known to have bound it itself,
// not to have lost it to another program that took the port after it was chosen.
class ListeningSockets {
public:
    ListeningSockets() = delete;

    enum class Protocol { Tcp, Udp };
    enum class Holder { Nobody, Process, Other };

    struct Socket {
        Protocol protocol;
        QHostAddress address;
        int port;
    };

    // Who listens on `port` (TCP) or is bound to it (UDP) at `address` or at every address:
    // `pid` or a process it started, another process, or nobody (`pid` 0: no process of ours).
    static Holder holderOf(Protocol protocol, const QHostAddress &address, int port, qint64 pid);
    // A server's sockets together: another process when it holds any of them, `pid` when it
    // holds them all, else nobody (yet).
    static Holder holderOf(const QList<Socket> &sockets, qint64 pid);
    // Whether something takes TCP connections on `port` at `address` now, whoever it is: a
    // connect, where holderOf walks the kernel's every connection, to wait on before asking who.
    static bool takesConnections(const QHostAddress &address, int port);
    // A port free on 127.0.0.1 for both TCP and UDP now; a server told it may still find it
    // taken, and is started again on another.
    static int freePort();

private:
    // The socket inodes of `pid` and of every process below it.
    static QSet<quint64> socketsOf(qint64 pid);
};
