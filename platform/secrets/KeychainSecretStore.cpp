/*
 * Implements SecretStore over QtKeychain jobs. Each operation builds a job for the fixed service
 * name and hands it to run(). run() connects the job's finished signal to a translation of
 * QtKeychain errors into Outcome, then starts the job, which frees itself afterwards. The answer
 * is dropped when a non-null context was destroyed in the meantime.
 */
#include "platform/secrets/KeychainSecretStore.h"

#include <QLoggingCategory>
#include <QPointer>

#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcSecrets, "velmora.secrets")

namespace {
const QString kService = QStringLiteral("Velmora");

// Starts `job` for `key`; `then` gets its outcome, the text read when `read`.
void run(QKeychain::Job *job, const QString &key, QObject *context, SecretStore::Then then, bool read)
{
    // Auto-delete frees the job once finished has been emitted.
    job->setAutoDelete(true);
    // There is no plain-text fallback: without a secret service the job fails and maps to
    // Unavailable.
    job->setInsecureFallback(false);
    job->setKey(key);
    const QPointer<QObject> guard(context);
    // A null context has nothing to outlive, so the answer is always given. Otherwise the QPointer
    // turns null once the context is destroyed.
    const bool tied = context != nullptr;
    QObject::connect(job, &QKeychain::Job::finished, job, [guard, tied, then, read](QKeychain::Job *finished) {
        SecretStore::Result result;
        switch (finished->error()) {
        case QKeychain::NoError:
            result.outcome = SecretStore::Outcome::Done;
            if (read)
                result.secret = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
            break;
        case QKeychain::EntryNotFound:
            // A missing entry on a write or a removal counts as Done, so removing an absent key
            // succeeds.
            result.outcome = read ? SecretStore::Outcome::NotFound : SecretStore::Outcome::Done;
            break;
        default:
            // The service's wording only: it never carries the secret.
            qCInfo(lcSecrets).noquote() << "the secret store did not serve:" << finished->errorString();
            result.outcome = SecretStore::Outcome::Unavailable;
        }
        if (then && (!tied || guard))
            then(result);
    });
    job->start();
}
} // namespace

void KeychainSecretStore::read(const QString &key, QObject *context, Then then)
{
    // The store is also the job's parent, so jobs are destroyed together with the store.
    run(new QKeychain::ReadPasswordJob(kService, this), key, context, std::move(then), true);
}

void KeychainSecretStore::write(const QString &key, const QString &secret, QObject *context, Then then)
{
    auto *job = new QKeychain::WritePasswordJob(kService, this);
    job->setTextData(secret);
    run(job, key, context, std::move(then), false);
}

void KeychainSecretStore::remove(const QString &key, QObject *context, Then then)
{
    run(new QKeychain::DeletePasswordJob(kService, this), key, context, std::move(then), false);
}
