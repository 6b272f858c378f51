#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real coturn for one test program: tools/xmpp-server/start-coturn (named by the environment
// variable VELMORA_TURN_SERVER_SCRIPT, which ctest sets) run as an ordinary process on a free
// loopback port, with a fresh shared secret that the program's Prosody is given too.
class TurnServer {
public:
    TurnServer();
    ~TurnServer();

    // Starts it and waits until it takes connections.
    bool start();
    void stop();

    int port() const { return m_port; }
    QString secret() const { return m_secret; }
    QString output() const { return m_output; }

private:
    QTemporaryDir m_data;
    QProcess m_process;
    int m_port = 0;
    QString m_secret;
    QString m_output;
};
