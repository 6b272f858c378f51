/*
 * Answers every operation through answer(), which posts the result to the event loop, so a
 * callback never runs inside the call that asked for it.
 */
#include "tests/support/FakeSecretStore.h"

#include <QPointer>
#include <QTimer>

FakeSecretStore *FakeSecretStore::install()
{
    auto *store = new FakeSecretStore;
    SecretStore::setShared(store);
    return store;
}

void FakeSecretStore::answer(QObject *context, Then then, const Result &result)
{
    const QPointer<QObject> guard(context);
    const bool tied = context != nullptr;
    // A zero-delay single shot runs on a later pass of the event loop and is dropped if the store
    // is deleted first. With a null context the callback always runs; otherwise it runs only while
    // the context still exists.
    QTimer::singleShot(0, this, [guard, tied, then, result] {
        if (then && (!tied || guard))
            then(result);
    });
}

void FakeSecretStore::read(const QString &key, QObject *context, Then then)
{
    if (!m_available)
        answer(context, std::move(then), {Outcome::Unavailable, {}});
    else if (!m_secrets.contains(key))
        answer(context, std::move(then), {Outcome::NotFound, {}});
    else
        answer(context, std::move(then), {Outcome::Done, m_secrets.value(key)});
}

void FakeSecretStore::write(const QString &key, const QString &secret, QObject *context, Then then)
{
    if (m_available)
        m_secrets.insert(key, secret);
    // When unavailable, the secrets are left untouched.
    answer(context, std::move(then), {m_available ? Outcome::Done : Outcome::Unavailable, {}});
}

void FakeSecretStore::remove(const QString &key, QObject *context, Then then)
{
    if (m_available)
        m_secrets.remove(key);
    // Removing a key that was never stored still answers Done.
    answer(context, std::move(then), {m_available ? Outcome::Done : Outcome::Unavailable, {}});
}
