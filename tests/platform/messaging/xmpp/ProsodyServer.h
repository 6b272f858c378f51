#pragma once

#include "platform/messaging/xmpp/XmppSettings.h"
#include "tests/support/ListeningSockets.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real XMPP server for one test program: tools/xmpp-server/start-prosody, or start-ejabberd
// (named by the environment variable VELMORA_XMPP_SERVER_SCRIPT, which ctest sets), run as an
// ordinary process on free loopback ports, with its archives, files and throwaway certificates
// in a temporary folder. Its members are those of the app server it asks: the program's
// OperatorAccounts, or the one at `appServerUrl`. Stopped, or killed, by the test.
//
// The ports are chosen free and bound by the server a moment later, so another program may
// take one in between: a start counts once the server itself listens on every port and serves
// a stream (ejabberd takes connections well before it answers them: at a load of 20, longer
// than a client waits for the stream's features), and a first start that finds a port taken
// starts again on others.
class ProsodyServer {
public:
    explicit ProsodyServer(const QString &appServerUrl = {});
    ~ProsodyServer();

    // Makes it a node of an ejabberd cluster, before its first start: `node` ("NAME@127.0.0.N")
    // speaks to the other nodes on the distribution port of `first` (started), keeps its files
    // beside those of `first` and at its first start joins `first`'s cluster; the first node
    // (no `first`) chooses the port and keeps its files in its own folder.
    void setClusterNode(const QString &node, const ProsodyServer *first = nullptr);
    QString node() const { return m_node; }
    // Whether the script is start-ejabberd.
    static bool isEjabberd();

    // Starts it (again, on the same ports and data) and waits until it serves streams (and has
    // joined its cluster).
    bool start();
    // Before start(): the server names a TURN server on loopback `port` with `secret`.
    void useTurn(int port, const QString &secret);
    // SIGKILL, as a crash would.
    void kill();
    void stop();
    // SIGSTOP: a stalled server, its connections open and answering nothing, until resume()
    // (SIGCONT), when it handles what came meanwhile.
    void suspend();
    void resume();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // Where clients connect: the domain "localhost" on 127.0.0.1, checking the server's
    // certificate against the throwaway authority; calls use test sources.
    XmppSettings settings() const;
    QString dataPath() const { return m_dataPath.isEmpty() ? m_data.path() : m_dataPath; }
    // Gives `username`, signed out, a roster of mutual subscriptions with `buddies` as the server
    // keeps it: Prosody's roster file, or through ejabberd's administration API; true when written.
    bool writeRoster(const QString &username, const QStringList &buddies) const;
    // What the server printed, for a failing test's message.
    QString output() const { return m_output; }

private:
    enum class Start { Listening, PortTaken, Failed };
    // How long a start may take, and how long one probe waits for the server's greeting.
    static constexpr int kStartMs = 300000;
    static constexpr int kGreetingMs = 10000;
    // One start on the ports chosen now.
    Start startOnce();
    // Whether the client port answers a stream's header with the stream's features.
    bool greets() const;
    // Where it listens: the client and HTTPS ports, and a node's distribution port.
    QList<ListeningSockets::Socket> sockets() const;

    QTemporaryDir m_data;
    QProcess m_process;
    int m_port = 0;
    int m_httpsPort = 0;
    QString m_appServerUrl;
    QString m_output;
    QString m_node;
    int m_distPort = 0;
    QString m_dataPath; // another node's, or empty: m_data
    QString m_join; // until the first start
    bool m_started = false; // once it has listened: its clients know its ports
    bool m_suspended = false;
};
