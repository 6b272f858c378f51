#pragma once

#include <QHash>
#include <QString>

// What this process holds of the system, read from /proc: its open file descriptors, its
// threads and its UDP sockets (its descriptors' socket inodes found in /proc/net/udp and udp6).
// A session that frees all it opened leaves them as they were before it. And its memory: the
// bytes its heap holds allocated, and the bytes resident, which also count what the heap keeps
// free and what libraries mapped.
struct ProcessResources {
    int fds = 0;
    int threads = 0;
    int udpSockets = 0;
    // Under the sanitizers their allocator's count, which stands in for the C library's heap.
    qint64 heapInUse = 0;
    qint64 resident = 0;

    static ProcessResources now();
    // This process's UDP sockets now: each one's inode and local port.
    static QHash<quint64, quint16> udpPorts();
    // Whether each of the descriptors, threads and sockets is at most `before`'s (memory
    // figures wander by what caches hold).
    bool noMoreThan(const ProcessResources &before) const;
    // "fds 41, threads 12, UDP sockets 3", for a failing test's message.
    QString toString() const;
    // "heap in use 6.6 MB, resident 91.3 MB".
    QString memoryToString() const;
};
