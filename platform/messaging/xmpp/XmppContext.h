#pragma once

#include "platform/messaging/xmpp/XmppSettings.h"

#include <functional>

class XmppConnection;

// What a protocol unit of the client speaks through: the member's stream, and the settings in
// force (read when they are needed: a private server's configuration may change them).
struct XmppContext {
    XmppConnection *connection = nullptr;
    std::function<XmppSettings()> settings;
};
