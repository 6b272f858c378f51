#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Where secrets are kept between runs: the desktop's secret store, never a file of ours. Every
// operation answers once, later, on the main thread, and only while `context` lives.
class SecretStore : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Done,
        NotFound, // nothing is kept under the key (a removal of nothing is Done)
        Unavailable, // no secret service answered, or it refused
    };
    struct Result {
        Outcome outcome = Outcome::Unavailable;
        QString secret; // what was read
    };
    using Then = std::function<void(const Result &)>;

    using QObject::QObject;

    // The app's store, made on first use (the desktop's, KeychainSecretStore).
    static SecretStore *shared();
    // Puts `store` in place (the holder owns it); nullptr goes back to the default.
    static void setShared(SecretStore *store);

    virtual void read(const QString &key, QObject *context, Then then) = 0;
    virtual void write(const QString &key, const QString &secret, QObject *context, Then then) = 0;
    virtual void remove(const QString &key, QObject *context, Then then) = 0;
};
