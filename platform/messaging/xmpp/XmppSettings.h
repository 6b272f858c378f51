#pragma once

#include "platform/call/CallMediaSettings.h"

#include <QString>

struct ServerConfig;

// Where the XMPP back end connects and how it protects the connection.
struct XmppSettings {
    QString domain; // the accounts' domain: members are "<user name>@<domain>"
    QString host; // where to connect; empty: the domain
    int port = 5222;
    QString groupDomain; // the multi-user chat service of groups; empty: "groups.<domain>"
    QString chatDomain; // the one of chatrooms; empty: "rooms.<domain>"
    // A certificate authority trusted besides the system's (a private server's own).
    QString caFile;
    // On a loopback host without `caFile` (a local trial server) the stream stays in the clear;
    // everywhere else STARTTLS is required and the certificate checked.
    bool trustLoopback = true;
    // How calls make their media.
    CallMediaSettings media;
    // The operator's account service (the app server), which the messaging server asks for
    // passwords: asked whether it is up when a password is refused. Empty: never asked.
    QString accountService;

    bool isValid() const { return !domain.isEmpty() && port > 0 && port < 65536; }
    QString connectHost() const { return host.isEmpty() ? domain : host; }
    QString groups() const;
    QString chatrooms() const;
    bool isLoopback() const;
    // A local trial server: a server on loopback the settings trust. Only there may a peer's
    // word point the member's device at its own loopback (a file's link, a call's candidate).
    bool isTrialServer() const { return trustLoopback && isLoopback(); }
    bool requiresCheckedTls() const { return !trustLoopback || !caFile.isEmpty() || !isLoopback(); }

    // The settings "XmppDomain", "XmppHost", "XmppPort", "XmppCaFile", "MessagingGroupDomain" and
    // "MessagingChatDomain"; not valid when "XmppDomain" is not set.
    static XmppSettings fromBuildSettings();
    // `config`'s messaging host, port and domains where it names them (a private server).
    XmppSettings appliedTo(const ServerConfig &config) const;

    bool operator==(const XmppSettings &other) const = default;
};
