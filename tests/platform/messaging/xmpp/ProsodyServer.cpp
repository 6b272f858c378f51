#include "tests/platform/messaging/xmpp/ProsodyServer.h"

#include "tests/platform/messaging/xmpp/OperatorAccounts.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QProcessEnvironment>
#include <QTest>
#include <QtGlobal>

#include <csignal>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

ProsodyServer::ProsodyServer(const QString &appServerUrl)
    : m_port(ListeningSockets::freePort())
    , m_httpsPort(ListeningSockets::freePort())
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
    if (qEnvironmentVariable("VELMORA_XMPP_SERVER_SCRIPT").isEmpty()) {
        m_output = QStringLiteral("VELMORA_XMPP_SERVER_SCRIPT is not set");
        return false;
    }
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        const Start outcome = startOnce();
        if (outcome == Start::Listening) {
            m_started = true;
            return true;
        }
        // Once it has listened its clients know its ports: it keeps them, and waits a moment for
        // one still held (by what its killed process left, say).
        if (outcome == Start::PortTaken && m_started && attempt < kAttempts) {
            m_output += QStringLiteral("\n(a port was still taken by another program: starting again on it)\n");
            QTest::qWait(1000);
            continue;
        }
        if (outcome != Start::PortTaken || m_started || attempt == kAttempts)
            return false;
        m_output += QStringLiteral("\n(a port was taken by another program: starting on others)\n");
        // What the stopped start left (certificates half made) goes with it; a joining node's
        // folder is its first node's.
        if (m_dataPath.isEmpty()) {
            QDir(m_data.path()).removeRecursively();
            QDir().mkpath(m_data.path());
        }
        m_port = ListeningSockets::freePort();
        m_httpsPort = ListeningSockets::freePort();
        if (!m_node.isEmpty() && m_join.isEmpty())
            m_distPort = ListeningSockets::freePort();
    }
}

QList<ListeningSockets::Socket> ProsodyServer::sockets() const
{
    constexpr auto kTcp = ListeningSockets::Protocol::Tcp;
    const QHostAddress local(QHostAddress::LocalHost);
    QList<ListeningSockets::Socket> all{{kTcp, local, m_port}, {kTcp, local, m_httpsPort}};
    // A node speaks to the others on its own loopback address.
    if (!m_node.isEmpty())
        all.append({kTcp, QHostAddress(m_node.section(u'@', 1)), m_distPort});
    return all;
}

ProsodyServer::Start ProsodyServer::startOnce()
{
    QStringList arguments{dataPath(), QString::number(m_port), QString::number(m_httpsPort),
                          m_appServerUrl.isEmpty() ? OperatorAccounts::shared().url() : m_appServerUrl};
    if (!m_node.isEmpty())
        arguments << m_node << QString::number(m_distPort);
    // Only the first start joins: the node's database knows its cluster from then on.
    const bool joining = !m_join.isEmpty() && !m_started;
    if (joining)
        arguments << m_join;
    // Taken already: no start to stop half-way.
    if (ListeningSockets::holderOf(sockets(), 0) != ListeningSockets::Holder::Nobody)
        return Start::PortTaken;
    const qsizetype printedBefore = m_output.size();
    m_process.start(qEnvironmentVariable("VELMORA_XMPP_SERVER_SCRIPT"), arguments);
    if (!m_process.waitForStarted(10000))
        return Start::Failed;
    QElapsedTimer clock;
    clock.start();
    // ejabberd takes far longer than Prosody to make its database on a busy machine: at a load
    // of 30, two minutes and more.
    while (clock.elapsed() < kStartMs) {
        // Prosody keeps running on the ports it could open: another program's listener on one
        // of them is the only sign.
        const bool running = m_process.state() != QProcess::NotRunning;
        // Who holds the ports is asked once the client port takes connections: each reading of
        // the socket tables walks every connection on the machine, a millisecond and more of
        // the kernel's time, and a server takes seconds to start. A port another program took
        // meanwhile is still found: Prosody listens on the others, and the client port taken
        // takes connections.
        if (running && !ListeningSockets::takesConnections(QHostAddress(QHostAddress::LocalHost), m_port)) {
            QTest::qWait(50);
            continue;
        }
        const ListeningSockets::Holder holder = ListeningSockets::holderOf(sockets(), running ? m_process.processId() : 0);
        if (holder == ListeningSockets::Holder::Other) {
            stop();
            return Start::PortTaken;
        }
        if (!running)
            return Start::Failed;
        if (holder == ListeningSockets::Holder::Process && (!joining || m_output.indexOf(QLatin1String("joined"), printedBefore) >= 0) &&
            greets())
            return Start::Listening;
        QTest::qWait(50);
    }
    m_output += QStringLiteral("\n(no stream served within %1 s of the start)\n").arg(kStartMs / 1000);
    return Start::Failed;
}

bool ProsodyServer::greets() const
{
    // Blocking waits: the probe runs no event loop of its own.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
    if (!socket.waitForConnected(kGreetingMs))
        return false;
    socket.write("<?xml version='1.0'?><stream:stream to='localhost' xmlns='jabber:client' "
                 "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>");
    const QDeadlineTimer deadline(kGreetingMs);
    QByteArray heard;
    while (!heard.contains("</stream:features>") && !deadline.hasExpired() &&
           socket.waitForReadyRead(int(deadline.remainingTime())))
        heard += socket.readAll();
    return heard.contains("</stream:features>");
}

bool ProsodyServer::isEjabberd()
{
    return qEnvironmentVariable("VELMORA_XMPP_SERVER_SCRIPT").endsWith(QLatin1String("start-ejabberd"));
}

void ProsodyServer::setClusterNode(const QString &node, const ProsodyServer *first)
{
    m_node = node;
    m_distPort = first ? first->m_distPort : ListeningSockets::freePort();
    if (first) {
        m_dataPath = first->dataPath();
        m_join = first->node();
    }
}

void ProsodyServer::useTurn(int port, const QString &secret)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // As the README names a TURN server on the same machine.
    environment.insert(QStringLiteral("VELMORA_TURN_HOST"), QStringLiteral("127.0.0.1"));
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
    m_suspended = false;
}

void ProsodyServer::suspend()
{
    if (isRunning() && !m_suspended)
        m_suspended = ::kill(pid_t(m_process.processId()), SIGSTOP) == 0;
}

void ProsodyServer::resume()
{
    if (m_suspended)
        ::kill(pid_t(m_process.processId()), SIGCONT);
    m_suspended = false;
}

void ProsodyServer::stop()
{
    if (!isRunning())
        return;
    resume(); // a stopped process would leave its SIGTERM pending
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
    // Calls sound a tone and hear it in place of the devices.
    settings.media.testAudio = true;
    settings.media.testVideo = true;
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
