#include "tests/platform/messaging/xmpp/TurnServer.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <QUuid>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {
// A port free for both TCP and UDP on loopback: coturn listens on both.
int freePort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::LocalHost, 0))
            continue;
        QUdpSocket udp;
        if (udp.bind(QHostAddress::LocalHost, tcp.serverPort()))
            return tcp.serverPort();
    }
    return 0;
}
} // namespace

TurnServer::TurnServer()
    : m_port(freePort())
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
    const QString script = qEnvironmentVariable("VELMORA_TURN_SERVER_SCRIPT");
    if (script.isEmpty()) {
        m_output = QStringLiteral("VELMORA_TURN_SERVER_SCRIPT is not set");
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_TURN_SECRET"), m_secret);
    m_process.setProcessEnvironment(environment);
    // Relay ports of a range of their own, apart from other programs' servers.
    const int first = 50000 + int(QRandomGenerator::global()->bounded(250)) * 40;
    m_process.start(script, {m_data.path(), QString::number(m_port), QString::number(first),
                             QString::number(first + 39)});
    if (!m_process.waitForStarted(10000))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        if (socket.waitForConnected(200))
            return true;
        QTest::qWait(50);
    }
    return false;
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
