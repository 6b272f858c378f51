#pragma once

#include <QTcpSocket>

// A loopback port nobody listens on for as long as this lives: a socket holds it bound without
// listening, so connections to it are refused, and no other program can take it meanwhile (as
// it could a port found free and let go).
class RefusingPort {
public:
    RefusingPort();

    // 0 when no port could be held.
    quint16 port() const { return m_socket.localPort(); }

private:
    QTcpSocket m_socket;
};
