#include "tests/platform/messaging/xmpp/ProsodyServer.h"

#include "tests/platform/messaging/xmpp/OperatorAccounts.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {
int freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool accepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}
} // namespace

ProsodyServer::ProsodyServer(const QString &appServerUrl)
    : m_port(freePort())
    , m_httpsPort(freePort())
    , m_appServerUrl(appServerUrl)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_LINUX
    // A test that crashes takes its server with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += QString::fromUtf8(m_process.readAll()); });
}

ProsodyServer::~ProsodyServer()
{
    stop();
    // VELMORA_XMPP_LOG (a Prosody log level) also shows what the server said.
    if (qEnvironmentVariableIsSet("VELMORA_XMPP_LOG"))
        qInfo().noquote() << m_output;
}

bool ProsodyServer::start()
{
    const QString script = qEnvironmentVariable("VELMORA_XMPP_SERVER_SCRIPT");
    if (script.isEmpty()) {
        m_output = QStringLiteral("VELMORA_XMPP_SERVER_SCRIPT is not set");
        return false;
    }
    m_process.start(script, {m_data.path(), QString::number(m_port), QString::number(m_httpsPort),
                             m_appServerUrl.isEmpty() ? OperatorAccounts::shared().url() : m_appServerUrl});
    if (!m_process.waitForStarted(10000))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        if (accepts(m_port) && accepts(m_httpsPort))
            return true;
        QTest::qWait(50);
    }
    return false;
}

void ProsodyServer::kill()
{
    if (!isRunning())
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

void ProsodyServer::stop()
{
    if (!isRunning())
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

XmppSettings ProsodyServer::settings() const
{
    XmppSettings settings;
    settings.domain = QStringLiteral("localhost");
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = m_port;
    settings.caFile = m_data.path() + QStringLiteral("/certs/ca.crt");
    return settings;
}
