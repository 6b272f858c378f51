#pragma once

#include "platform/secrets/SecretStore.h"

#include <QHash>

// A secret store the tests drive: secrets in memory, answered on the next pass of the event
// loop; switched off, it answers every operation Unavailable, as a desktop without a secret
// service does.
class FakeSecretStore : public SecretStore {
    Q_OBJECT
public:
    using SecretStore::SecretStore;

    // Puts a new fake in place as the app's store and returns it.
    static FakeSecretStore *install();

    void setAvailable(bool available) { m_available = available; }
    QHash<QString, QString> secrets() const { return m_secrets; }

    void read(const QString &key, QObject *context, Then then) override;
    void write(const QString &key, const QString &secret, QObject *context, Then then) override;
    void remove(const QString &key, QObject *context, Then then) override;

private:
    void answer(QObject *context, Then then, const Result &result);

    QHash<QString, QString> m_secrets;
    bool m_available = true;
};
