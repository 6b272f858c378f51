#pragma once

#include <QString>

#include <optional>

// One ICE candidate of a call's media, as SDP writes it ("candidate:..."). Only UDP candidates
// are read: the partner is told of ICE-UDP alone.
struct CallCandidate {
    QString foundation;
    int component = 1;
    quint32 priority = 0;
    QString address;
    int port = 0;
    QString type; // host, srflx, prflx, relay
    QString relatedAddress; // empty when the candidate names none
    int relatedPort = -1;
    int generation = 0;

    // A candidate's fields as a peer writes them, each one word.
    struct Fields {
        QString foundation;
        QString component;
        QString priority;
        QString address;
        QString port;
        QString type;
        QString relatedAddress; // empty: none named
        QString relatedPort; // empty: none named
        QString generation; // empty: 0
    };
    // Nothing when a field does not hold what it may (a related address goes with its port).
    static std::optional<CallCandidate> fromFields(const Fields &fields);
    // Nothing for another transport or a malformed line; "a=" before it is allowed.
    static std::optional<CallCandidate> fromSdp(const QString &line);
    QString toSdp() const;
    // Whether a checked candidate may be tried: not the device's own loopback, not an
    // unspecified, multicast, broadcast or link-local address. A trial server on loopback
    // (`loopbackAllowed`) puts its members' candidates there.
    bool isReachable(bool loopbackAllowed) const;

    bool operator==(const CallCandidate &other) const = default;
};
