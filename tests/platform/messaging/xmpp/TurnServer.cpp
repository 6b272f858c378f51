#include "tests/platform/messaging/xmpp/TurnServer.h"

#include "tests/support/ListeningSockets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTest>
#include <QUuid>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

TurnServer::TurnServer(Config config, int relayPorts)
    : m_port(ListeningSockets::freePort())
    , m_config(config)
    , m_relayPorts(relayPorts)
    , m_secret(QUuid::createUuid().toString(QUuid::Id128))
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_LINUX
    // A test that crashes takes its server with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += QString::fromUtf8(m_process.readAll()); });
}

TurnServer::~TurnServer()
{
    stop();
}

bool TurnServer::start()
{
    if (qEnvironmentVariable("VELMORA_TURN_SERVER_SCRIPT").isEmpty()) {
        m_output = QStringLiteral("VELMORA_TURN_SERVER_SCRIPT is not set");
        return false;
    }
    // The coturns of programs that run beside one another start one at a time (two starting at
    // the same moment have taken a minute to listen); one that waited long enough starts anyway.
    QLockFile starting(QDir::temp().filePath(QStringLiteral("velmora-coturn-start.lock")));
    starting.tryLock(120000);
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        const Start outcome = startOnce();
        if (outcome != Start::PortTaken || attempt == kAttempts)
            return outcome == Start::Listening;
        m_output += QStringLiteral("\n(the port was taken by another program: starting on another)\n");
        m_port = ListeningSockets::freePort();
    }
}

TurnServer::Start TurnServer::startOnce()
{
    const QString script = qEnvironmentVariable("VELMORA_TURN_SERVER_SCRIPT");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_TURN_SECRET"), m_secret);
    environment.remove(QStringLiteral("VELMORA_TURN_CONFIG"));
    // Relay ports of a range of their own, apart from other programs' servers.
    m_firstRelayPort = 50000 + int(QRandomGenerator::global()->bounded(250)) * 40;
    const QStringList ports{QString::number(m_port), QString::number(relayPorts().first),
                            QString::number(relayPorts().second)};
    QStringList arguments{m_data.path()};
    if (m_config != Config::PortsInTheCopy)
        arguments += ports;
    if (m_config != Config::AsTheReadme) {
        // The repo's configuration, given as an operator's edited copy is.
        QFile base(QFileInfo(script).dir().filePath(QStringLiteral("turnserver.conf")));
        QFile config(m_data.filePath(QStringLiteral("operators-turnserver.conf")));
        if (!base.open(QIODevice::ReadOnly) || !config.open(QIODevice::WriteOnly))
            return Start::Failed;
        config.write(base.readAll() + "verbose\n");
        if (m_config == Config::PortsInTheCopy)
            config.write(QStringLiteral("listening-port=%1\nmin-port=%2\nmax-port=%3\n")
                             .arg(ports.at(0), ports.at(1), ports.at(2))
                             .toUtf8());
        environment.insert(QStringLiteral("VELMORA_TURN_CONFIG"), config.fileName());
    }
    m_process.setProcessEnvironment(environment);
    // coturn takes its port for both.
    const QHostAddress local(QHostAddress::LocalHost);
    const QList<ListeningSockets::Socket> sockets{{ListeningSockets::Protocol::Tcp, local, m_port},
                                                  {ListeningSockets::Protocol::Udp, local, m_port}};
    // Taken already: no start to stop.
    if (ListeningSockets::holderOf(sockets, 0) != ListeningSockets::Holder::Nobody)
        return Start::PortTaken;
    m_process.start(script, arguments);
    if (!m_process.waitForStarted(10000))
        return Start::Failed;
    QElapsedTimer clock;
    clock.start();
    // Several coturns starting at once may take many seconds to listen.
    while (clock.elapsed() < 60000) {
        const bool running = m_process.state() != QProcess::NotRunning;
        const ListeningSockets::Holder holder = ListeningSockets::holderOf(sockets, running ? m_process.processId() : 0);
        if (holder == ListeningSockets::Holder::Other) {
            stop();
            return Start::PortTaken;
        }
        if (!running)
            return Start::Failed;
        if (holder == ListeningSockets::Holder::Process)
            return Start::Listening;
        QTest::qWait(50);
    }
    return Start::Failed;
}

void TurnServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
