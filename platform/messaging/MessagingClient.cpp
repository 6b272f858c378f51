#include "platform/messaging/MessagingClient.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/messaging/EmbeddedClient.h"

#include <QPointer>

namespace {
// The holder owns the client; `current` only reads it back (the holder of an abstract
// interface cannot make one itself).
QPointer<MessagingClient> &current()
{
    static QPointer<MessagingClient> client;
    return client;
}
} // namespace

MessagingClient *MessagingClient::shared()
{
    if (!SharedInstance<MessagingClient>::holder().exists() || !current())
        setShared(new EmbeddedClient());
    return current();
}

void MessagingClient::setShared(MessagingClient *client)
{
    SharedInstance<MessagingClient>::holder().replace(client);
    current() = client;
}

void MessagingClient::resetShared()
{
    SharedInstance<MessagingClient>::holder().reset();
    current() = nullptr;
}
