#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

// Where a call's ICE makes its own candidates. libnice makes them on every interface that is up
// but loopback, each socket pinned to its interface: a STUN or TURN server, or a partner behind
// a messaging server, on this machine's loopback is out of their reach (a request to 127.0.0.1
// leaves by the LAN interface and is lost), and a machine with loopback alone has none at all.
// Loopback then becomes one of the call's addresses, beside the machine's others.
class CallLocalAddresses {
public:
    CallLocalAddresses() = delete;

    // The addresses the call gathers on; empty for libnice's own choice. `configured` (the
    // setting "CallLocalAddresses") holds when given. Else loopback joins `machine` (the
    // addresses of the interfaces that are up, loopback's left out) where one of `serverHosts`
    // (the messaging server, the STUN and TURN servers) is on loopback, and stands alone where
    // `machine` is empty.
    static QStringList choose(const QStringList &configured, const QStringList &serverHosts,
                              const QList<QHostAddress> &machine);
    // This machine's addresses on interfaces that are up and running, but for loopback and
    // link-local ones, which no partner reaches.
    static QList<QHostAddress> machine();
    // An address on loopback, or the name "localhost".
    static bool isLoopback(const QString &host);
};
