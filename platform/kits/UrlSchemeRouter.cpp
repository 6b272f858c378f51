/*
 * Collects incoming URLs in m_pending and hands them to one receiver on a later turn of the event
 * loop. They arrive from openURL() for the app's schemes, from start-up arguments, or from a later
 * instance that reaches this one's local server and writes them one per line. receive() queues at
 * most one deliverPending() at a time, and only once a context is set. Delivery drops URLs whose
 * scheme was never added. The static helpers parse URL text, read a host and carry a JSON object
 * in a query.
 */
#include "platform/kits/UrlSchemeRouter.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/kits/SandboxWallet.h"
#include "platform/ui/Application.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>

namespace {
// A hand-off is a few URLs; anything larger is not one.
constexpr qsizetype kMaxHandOffBytes = 64 * 1024;
// How long a later instance waits to reach the running one and for its hand-off to close, in
// milliseconds.
constexpr int kHandOffWaitMs = 1000;
} // namespace

UrlSchemeRouter *UrlSchemeRouter::shared()
{
    return SharedInstance<UrlSchemeRouter>::holder().get();
}

void UrlSchemeRouter::addScheme(const QString &scheme)
{
    // Schemes are stored in lower case and once each, which is what lets isAppScheme() match
    // case-insensitively.
    const QString lower = scheme.toLower();
    if (!lower.isEmpty() && !m_schemes.contains(lower))
        m_schemes.append(lower);
}

bool UrlSchemeRouter::isAppScheme(const QUrl &url) const
{
    return url.isValid() && m_schemes.contains(url.scheme().toLower());
}

void UrlSchemeRouter::setReceiver(QObject *context, Receiver receiver)
{
    m_context = context;
    m_receiver = std::move(receiver);
    // URLs that came before any receiver are delivered now; receive({}) adds nothing but queues a
    // delivery.
    if (!m_pending.isEmpty())
        receive({});
}

bool UrlSchemeRouter::openURL(const QUrl &url)
{
    if (isAppScheme(url)) {
        receive(url);
        return true;
    }
    if (SandboxWallet::handles(url))
        return SandboxWallet::shared()->open(url);
    return false;
}

bool UrlSchemeRouter::canOpenURL(const QUrl &url) const
{
    return isAppScheme(url) || SandboxWallet::handles(url);
}

void UrlSchemeRouter::receive(const QUrl &url)
{
    if (!url.isEmpty())
        m_pending.append(url);
    // Without a context the URLs only wait until setReceiver() triggers delivery. m_deliveryQueued
    // makes all URLs of one turn share a single delivery.
    if (m_deliveryQueued || !m_context)
        return;
    // As when the system hands a URL back: the app takes it after what it is doing now.
    m_deliveryQueued = true;
    QMetaObject::invokeMethod(this, &UrlSchemeRouter::deliverPending, Qt::QueuedConnection);
}

void UrlSchemeRouter::deliverPending()
{
    m_deliveryQueued = false;
    if (!m_context || !m_receiver)
        return;
    // The list is taken first, so URLs the receiver opens land in a fresh m_pending, and a new
    // delivery is queued for them because the flag is already clear.
    const QList<QUrl> urls = std::exchange(m_pending, {});
    for (const QUrl &url : urls) {
        // Kits add their schemes as they start; a URL of none of them is not the app's.
        if (!isAppScheme(url)) {
            qWarning().noquote() << QStringLiteral("URL of no scheme of the app dropped:") << url.scheme();
            continue;
        }
        // The receiver may destroy its context; the URLs still in this batch are then dropped.
        if (!m_context)
            return;
        m_receiver(url);
    }
}

bool UrlSchemeRouter::startInstance(const QStringList &arguments, const QString &serverName)
{
    const QList<QUrl> urls = urlsInArguments(arguments);
    QLocalSocket running;
    running.connectToServer(serverName);
    // A server that answers means another instance is running. The URLs are written one per line,
    // even as an empty message, and that instance still emits activationRequested() when the
    // socket closes.
    if (running.waitForConnected(kHandOffWaitMs)) {
        QByteArray message;
        for (const QUrl &url : urls)
            message += url.toEncoded() + '\n';
        running.write(message);
        running.flush();
        running.disconnectFromServer();
        // Disconnecting can finish at once; waiting only while still connected gives the written
        // bytes time to leave.
        if (running.state() != QLocalSocket::UnconnectedState)
            running.waitForDisconnected(kHandOffWaitMs);
        return false;
    }

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            readHandOff(socket);
    });
    if (!m_server->listen(serverName)) {
        // Nobody answered on it: a socket left behind by an instance that did not close it.
        QLocalServer::removeServer(serverName);
        if (!m_server->listen(serverName))
            qWarning().noquote() << QStringLiteral("No single-instance socket:") << m_server->errorString();
    }
    // Start-up URLs wait for the receiver like any others; if a context is already set, they go on
    // the next turn.
    for (const QUrl &url : urls)
        m_pending.append(url);
    if (!m_pending.isEmpty())
        receive({});
    return true;
}

void UrlSchemeRouter::readHandOff(QLocalSocket *socket)
{
    // Shared by both handlers, so the bytes gathered on readyRead are still there at disconnect.
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [socket, received] {
        *received += socket->readAll();
        // Beyond 64 KiB the peer is cut off, and at disconnect the whole message is discarded.
        if (received->size() > kMaxHandOffBytes)
            socket->abort();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, received] {
        *received += socket->readAll();
        socket->deleteLater();
        if (received->size() > kMaxHandOffBytes)
            return;
        // Each line is one URL. Blank lines, invalid ones and ones without a scheme are skipped,
        // and whether the scheme is the app's is checked only at delivery.
        for (const QByteArray &line : received->split('\n')) {
            const QUrl url = urlFromText(QString::fromUtf8(line.trimmed()));
            if (url.isValid() && !url.scheme().isEmpty())
                m_pending.append(url);
        }
        if (!m_pending.isEmpty())
            receive({});
        Q_EMIT activationRequested();
    });
}

QString UrlSchemeRouter::defaultServerName()
{
    const QString name = QStringLiteral("velmora-%1.socket").arg(Application::sharedApplication()->bundleIdentifier());
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder, the bare name is given to QLocalServer as is.
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

QList<QUrl> UrlSchemeRouter::urlsInArguments(const QStringList &arguments)
{
    QList<QUrl> urls;
    // Index 0 is the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Options and text without "://" are skipped, so an argument such as "mailto:a" is never
        // taken as a URL.
        if (argument.startsWith(QLatin1Char('-')) || !argument.contains(QStringLiteral("://")))
            continue;
        const QUrl url = urlFromText(argument);
        if (url.isValid() && !url.scheme().isEmpty())
            urls.append(url);
    }
    return urls;
}

QUrl UrlSchemeRouter::urlFromText(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid())
        return url;
    static const QRegularExpression withAuthority(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://([^/?#]+)(.*)$"));
    const QRegularExpressionMatch match = withAuthority.match(text);
    if (!match.hasMatch())
        return url;
    return QUrl(match.captured(1) + QLatin1Char(':') + match.captured(2) + match.captured(3), QUrl::StrictMode);
}

QString UrlSchemeRouter::hostOf(const QUrl &url)
{
    // A URL with a host or an absolute path gives its host, possibly empty. Otherwise the first
    // path segment stands in: "wx1:platformId=wechat/x" gives "platformid=wechat".
    if (!url.host().isEmpty() || url.path().startsWith(QLatin1Char('/')))
        return url.host().toLower();
    return url.path().section(QLatin1Char('/'), 0, 0).toLower();
}

QUrl UrlSchemeRouter::urlWithJson(const QString &scheme, const QString &host, const QVariantMap &json)
{
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(json)).toJson(QJsonDocument::Compact);
    // The compact JSON is percent-encoded whole after "/?": {"a":1} becomes the query
    // %7B%22a%22%3A1%7D, which jsonInUrl() reads back.
    return QUrl::fromEncoded(scheme.toUtf8() + "://" + host.toUtf8() + "/?" + QUrl::toPercentEncoding(QString::fromUtf8(text)),
                             QUrl::StrictMode);
}

QVariantMap UrlSchemeRouter::jsonInUrl(const QUrl &url)
{
    // This undoes that encoding; a query that is not a JSON object gives an empty map.
    const QString text = QUrl::fromPercentEncoding(url.query(QUrl::FullyEncoded).toLatin1());
    return QJsonDocument::fromJson(text.toUtf8()).object().toVariantMap();
}
