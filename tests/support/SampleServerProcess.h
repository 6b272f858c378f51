#pragma once

#include <QStringList>

class QProcess;

// The sample server as a test runs it: on a port it binds itself ("--port 0") and prints, so no
// other program can take the port between its choice and the bind.
class SampleServerProcess {
public:
    SampleServerProcess() = delete;

    // Starts `process` as the sample server with `arguments` (the root, ...) and returns the
    // port it listens on, read from what it prints; 0 when it never says. What it printed up to
    // then is read.
    static quint16 start(QProcess &process, const QStringList &arguments);
};
