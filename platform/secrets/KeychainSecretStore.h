#pragma once

#include "platform/secrets/SecretStore.h"

// The desktop's secret store through QtKeychain: the Secret Service (GNOME Keyring, KeePassXC)
// or KWallet, under the service name "Velmora". Never falls back to a file: where no secret
// service answers, every operation is Unavailable.
class KeychainSecretStore : public SecretStore {
    Q_OBJECT
public:
    using SecretStore::SecretStore;

    void read(const QString &key, QObject *context, Then then) override;
    void write(const QString &key, const QString &secret, QObject *context, Then then) override;
    void remove(const QString &key, QObject *context, Then then) override;
};
