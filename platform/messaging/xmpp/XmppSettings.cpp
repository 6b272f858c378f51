/*
 * Works out where and how the XMPP back end connects. fromBuildSettings reads the defaults from
 * the build settings, and appliedTo lets a server's config override only the host, port and
 * domains it names. groups and chatrooms fall back to subdomains of the accounts' domain.
 * isLoopback decides whether the connect host is this machine, which the header's TLS rules depend
 * on.
 */
#include "platform/messaging/xmpp/XmppSettings.h"

#include "platform/foundation/BuildSettings.h"
#include "platform/messaging/MessagingClient.h"

#include <QHostAddress>

QString XmppSettings::groups() const
{
    // An empty groupDomain falls back to a prefix on the domain: domain "d" gives "groups.d".
    return groupDomain.isEmpty() ? QStringLiteral("groups.") + domain : groupDomain;
}

QString XmppSettings::chatrooms() const
{
    return chatDomain.isEmpty() ? QStringLiteral("rooms.") + domain : chatDomain;
}

bool XmppSettings::isLoopback() const
{
    const QString name = connectHost();
    // "localhost" is matched by name because QHostAddress parses only literal addresses.
    if (name.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

XmppSettings XmppSettings::fromBuildSettings()
{
    XmppSettings settings;
    settings.domain = BuildSettings::value(QStringLiteral("XmppDomain")).trimmed();
    settings.host = BuildSettings::value(QStringLiteral("XmppHost")).trimmed();
    bool ok = false;
    // A missing or non-numeric XmppPort fails toInt and keeps the default 5222.
    const int port = BuildSettings::value(QStringLiteral("XmppPort")).toInt(&ok);
    if (ok)
        settings.port = port;
    settings.caFile = BuildSettings::value(QStringLiteral("XmppCaFile")).trimmed();
    settings.groupDomain = BuildSettings::value(QStringLiteral("MessagingGroupDomain")).trimmed();
    settings.chatDomain = BuildSettings::value(QStringLiteral("MessagingChatDomain")).trimmed();
    settings.media = CallMediaSettings::fromBuildSettings();
    settings.accountService = BuildSettings::appServerRoot();
    return settings;
}

XmppSettings XmppSettings::appliedTo(const ServerConfig &config) const
{
    XmppSettings settings = *this;
    if (!config.imHost.isEmpty())
        settings.host = config.imHost;
    // A port of 0 or below counts as not named, so the build's port stays.
    if (config.imPort > 0)
        settings.port = config.imPort;
    if (!config.groupDomain.isEmpty())
        settings.groupDomain = config.groupDomain;
    if (!config.chatDomain.isEmpty())
        settings.chatDomain = config.chatDomain;
    return settings;
}
