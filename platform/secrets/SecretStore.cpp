#include "platform/secrets/SecretStore.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/secrets/KeychainSecretStore.h"

#include <QPointer>

namespace {
// The holder owns the store; `current` only reads it back (the holder of an abstract
// interface cannot make one itself).
QPointer<SecretStore> &current()
{
    static QPointer<SecretStore> store;
    return store;
}
} // namespace

SecretStore *SecretStore::shared()
{
    if (!SharedInstance<SecretStore>::holder().exists() || !current())
        setShared(new KeychainSecretStore());
    return current();
}

void SecretStore::setShared(SecretStore *store)
{
    SharedInstance<SecretStore>::holder().replace(store);
    current() = store;
}
