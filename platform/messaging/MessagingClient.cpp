#include "platform/messaging/MessagingClient.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/messaging/EmbeddedClient.h"

#include <QPointer>

namespace {
// The holder owns the client; `current` only reads it back (the holder of an abstract
// interface cannot make one itself).
SharedInstance<MessagingClient> &holder()
{
    static SharedInstance<MessagingClient> instance;
    return instance;
}

QPointer<MessagingClient> &current()
{
    static QPointer<MessagingClient> client;
    return client;
}
} // namespace

MessagingClient *MessagingClient::shared()
{
    if (!holder().exists() || !current())
        setShared(new EmbeddedClient());
    return current();
}

void MessagingClient::setShared(MessagingClient *client)
{
    holder().replace(client);
    current() = client;
}

void MessagingClient::resetShared()
{
    holder().reset();
    current() = nullptr;
}
