#pragma once

#include <QString>

// A STUN or TURN server a call's ICE may use, as the signalling names it.
struct CallIceServer {
    enum class Kind { Stun, Turn };
    enum class Transport { Udp, Tcp };

    Kind kind = Kind::Stun;
    QString host; // a name or an address (an IPv6 one without brackets)
    int port = 3478;
    Transport transport = Transport::Udp;
    QString username; // TURN only
    QString password;

    bool operator==(const CallIceServer &other) const = default;
};
