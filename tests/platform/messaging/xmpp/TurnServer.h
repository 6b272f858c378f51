#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <utility>

// A real coturn for one test program: tools/xmpp-server/start-coturn (named by the environment
// variable VELMORA_TURN_SERVER_SCRIPT, which ctest sets) run as an ordinary process on a free
// loopback port, with a fresh shared secret that the program's Prosody is given too. A start
// counts once coturn itself listens on the port (TCP and UDP); one that finds the port taken by
// another program between its choice and coturn's bind starts again on another.
class TurnServer {
public:
    // How it is configured: the repo's tools/xmpp-server/turnserver.conf as it stands, as the
    // README runs it on one machine, or an operator's edited copy (VELMORA_TURN_CONFIG) that also
    // logs each session, for what a test reads in its log; with PortsInTheCopy that copy names
    // the port and the relay ports itself, and start-coturn is given none.
    enum class Config { AsTheReadme, LoggingSessions, PortsInTheCopy };

    // Relaying on `relayPorts` ports of its own (at most 40).
    explicit TurnServer(Config config = Config::AsTheReadme, int relayPorts = 40);
    ~TurnServer();

    // Starts it and waits until it takes connections; port() is its port from then on.
    bool start();
    void stop();

    int port() const { return m_port; }
    // The ports it relays from, from the first to the last.
    std::pair<int, int> relayPorts() const { return {m_firstRelayPort, m_firstRelayPort + m_relayPorts - 1}; }
    QString secret() const { return m_secret; }
    // What it logged (each session too when it logs them).
    QString output() const { return m_output; }

private:
    enum class Start { Listening, PortTaken, Failed };
    Start startOnce();

    QTemporaryDir m_data;
    QProcess m_process;
    int m_port = 0;
    Config m_config;
    int m_relayPorts;
    int m_firstRelayPort = 0;
    QString m_secret;
    QString m_output;
};
