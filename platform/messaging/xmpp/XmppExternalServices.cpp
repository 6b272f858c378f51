/*
 * Asks the member's messaging server which STUN and TURN servers a call may use, and turns the
 * answer into ICE server entries. fetch sends one external-services query to the member's own
 * domain. It hands the reply to read even when the request failed, and read keeps only the entries
 * that pass its checks. A failed or empty answer therefore reaches `done` as an empty list rather
 * than as an error.
 */
#include "platform/messaging/xmpp/XmppExternalServices.h"

#include "platform/messaging/xmpp/XmppConnection.h"

#include <QLoggingCategory>
#include <QRegularExpression>

Q_DECLARE_LOGGING_CATEGORY(lcXmpp)

namespace {
// Five seconds: how long fetch waits for the server before the request ends in an error, which
// then reads as no services.
constexpr int kServicesTimeoutMs = 5000;
constexpr int kMaxServices = 8;

// Accepts 1 to 253 letters, digits, dots, colons and dashes, which covers a host name or a literal
// IPv4 or IPv6 address. Anything with spaces, slashes, an "@" or a port suffix in brackets is
// refused.
bool isServiceHost(const QString &host)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9.:-]{1,253}$"));
    return name.match(host).hasMatch();
}
} // namespace

void XmppExternalServices::fetch(const XmppContext &xmpp, QObject *context,
                                 std::function<void(const QList<CallIceServer> &)> done)
{
    XmppStanza iq(QStringLiteral("iq"));
    iq.setAttribute(QStringLiteral("type"), QStringLiteral("get")).setAttribute(QStringLiteral("to"), xmpp.settings().domain);
    iq.addChild(XmppStanza(QStringLiteral("services"), XmppNs::ExternalServices));
    xmpp.connection->request(
        iq, context,
        [done = std::move(done)](const XmppStanza &reply, const MessagingStatus &error) {
            // The error is only logged. read still runs on the reply, which then has no services
            // child, so `done` gets an empty list.
            if (error)
                qCDebug(lcXmpp) << "no STUN or TURN services:" << error->description;
            done(read(reply));
        },
        kServicesTimeoutMs);
}

QList<CallIceServer> XmppExternalServices::read(const XmppStanza &reply)
{
    QList<CallIceServer> servers;
    const std::vector<XmppStanza> services =
        reply.child(QStringLiteral("services"), XmppNs::ExternalServices).childrenNamed(QStringLiteral("service"));
    for (const XmppStanza &service : services) {
        // The cap counts kept entries, so skipped services do not use up any of the eight places.
        if (servers.size() >= kMaxServices)
            break;
        CallIceServer server;
        const QString type = service.attribute(QStringLiteral("type"));
        server.host = service.attribute(QStringLiteral("host"));
        // Any transport other than exactly "tcp", a missing attribute included, is taken as UDP.
        server.transport = service.attribute(QStringLiteral("transport")) == QLatin1String("tcp")
            ? CallIceServer::Transport::Tcp
            : CallIceServer::Transport::Udp;
        bool ok = false;
        server.port = service.attribute(QStringLiteral("port")).toInt(&ok);
        // A port such as "abc" fails the number conversion. "0" or "70000" falls outside 1 to
        // 65535. Either way the entry is skipped before its type is even looked at.
        if (!isServiceHost(server.host) || !ok || server.port <= 0 || server.port > 65535)
            continue;
        if (type == QLatin1String("stun")) {
            server.kind = CallIceServer::Kind::Stun;
        } else if (type == QLatin1String("turn")) {
            server.kind = CallIceServer::Kind::Turn;
            server.username = service.attribute(QStringLiteral("username"));
            server.password = service.attribute(QStringLiteral("password"));
            // A TURN entry is usable only with both credentials, each at most 512 characters.
            // Otherwise it is dropped rather than kept without them.
            if (server.username.isEmpty() || server.password.isEmpty() || server.username.size() > 512
                || server.password.size() > 512)
                continue;
        } else {
            // Types other than "stun" and "turn" are skipped.
            continue;
        }
        servers.append(server);
    }
    return servers;
}
