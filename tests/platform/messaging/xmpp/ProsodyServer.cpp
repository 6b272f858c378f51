#include "tests/platform/messaging/xmpp/ProsodyServer.h"

#include "tests/platform/messaging/xmpp/OperatorAccounts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QProcessEnvironment>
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
    QStringList arguments{dataPath(), QString::number(m_port), QString::number(m_httpsPort),
                          m_appServerUrl.isEmpty() ? OperatorAccounts::shared().url() : m_appServerUrl};
    if (!m_node.isEmpty())
        arguments << m_node << QString::number(m_distPort);
    // Only the first start joins: the node's database knows its cluster from then on.
    const bool joining = !m_join.isEmpty() && !m_started;
    if (joining)
        arguments << m_join;
    const qsizetype printedBefore = m_output.size();
    m_process.start(script, arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    m_started = true;
    QElapsedTimer clock;
    clock.start();
    // ejabberd takes far longer than Prosody to make its database on a busy machine.
    while (clock.elapsed() < 120000) {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        if (accepts(m_port) && accepts(m_httpsPort) && (!joining || m_output.indexOf(QLatin1String("joined"), printedBefore) >= 0))
            return true;
        QTest::qWait(50);
    }
    return false;
}

bool ProsodyServer::isEjabberd()
{
    return qEnvironmentVariable("VELMORA_XMPP_SERVER_SCRIPT").endsWith(QLatin1String("start-ejabberd"));
}

void ProsodyServer::setClusterNode(const QString &node, int distPort, const ProsodyServer *first)
{
    m_node = node;
    m_distPort = distPort;
    if (first) {
        m_dataPath = first->dataPath();
        m_join = first->node();
    }
}

void ProsodyServer::useTurn(int port, const QString &secret)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_TURN_PORT"), QString::number(port));
    environment.insert(QStringLiteral("VELMORA_TURN_SECRET"), secret);
    m_process.setProcessEnvironment(environment);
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
    settings.caFile = dataPath() + QStringLiteral("/certs/ca.crt");
    settings.accountService = m_appServerUrl.isEmpty() ? OperatorAccounts::shared().url() : m_appServerUrl;
    // Calls sound a tone and hear it in place of the devices, and stay on this machine.
    settings.media.testAudio = true;
    settings.media.testVideo = true;
    settings.media.localAddresses = {QStringLiteral("127.0.0.1")};
    return settings;
}

bool ProsodyServer::writeRoster(const QString &username, const QStringList &buddies) const
{
    if (!isEjabberd()) {
        QString roster = QStringLiteral("return {\n[false] = { [\"version\"] = 1; [\"pending\"] = {}; };\n");
        for (const QString &buddy : buddies)
            roster += QStringLiteral("[\"%1@localhost\"] = { [\"subscription\"] = \"both\"; [\"groups\"] = {}; };\n")
                          .arg(buddy);
        roster += QStringLiteral("};\n");
        QDir().mkpath(dataPath() + QStringLiteral("/localhost/roster"));
        QFile file(dataPath() + QStringLiteral("/localhost/roster/") + username + QStringLiteral(".dat"));
        return file.open(QIODevice::WriteOnly) && file.write(roster.toUtf8()) > 0;
    }
    // ejabberd keeps rosters in its database: one "add_rosteritem" a buddy.
    QNetworkAccessManager network;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(dataPath() + QStringLiteral("/certs/ca.crt")));
    int pending = 0;
    bool written = true;
    for (const QString &buddy : buddies) {
        QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1/api/add_rosteritem").arg(m_httpsPort)));
        request.setSslConfiguration(tls);
        request.setPeerVerifyName(QStringLiteral("localhost"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject item{{QStringLiteral("localuser"), username}, {QStringLiteral("localhost"), QStringLiteral("localhost")},
                               {QStringLiteral("user"), buddy},       {QStringLiteral("host"), QStringLiteral("localhost")},
                               {QStringLiteral("nick"), QString()},   {QStringLiteral("group"), QString()},
                               {QStringLiteral("subs"), QStringLiteral("both")}};
        QNetworkReply *reply = network.post(request, QJsonDocument(item).toJson(QJsonDocument::Compact));
        ++pending;
        QObject::connect(reply, &QNetworkReply::finished, [reply, &pending, &written] {
            if (reply->error() != QNetworkReply::NoError) {
                if (written)
                    qWarning().noquote() << "add_rosteritem failed:" << reply->errorString() << reply->readAll();
                written = false;
            }
            reply->deleteLater();
            --pending;
        });
    }
    QElapsedTimer clock;
    clock.start();
    while (pending > 0 && clock.elapsed() < 120000)
        QTest::qWait(20);
    return written && pending == 0;
}
