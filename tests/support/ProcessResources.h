#pragma once

#include <QHash>
#include <QString>

// What this process holds of the system, read from /proc: its open file descriptors, its
// threads and its UDP sockets (its descriptors' socket inodes found in /proc/net/udp and udp6).
// A session that frees all it opened leaves them as they were before it.
struct ProcessResources {
    int fds = 0;
    int threads = 0;
    int udpSockets = 0;

    static ProcessResources now();
    // This process's UDP sockets now: each one's inode and local port.
    static QHash<quint64, quint16> udpPorts();
    // Whether each figure is at most `before`'s.
    bool noMoreThan(const ProcessResources &before) const;
    // "fds 41, threads 12, UDP sockets 3", for a failing test's message.
    QString toString() const;
};
