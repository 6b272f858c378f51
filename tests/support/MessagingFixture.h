#pragma once

#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/RemotePeer.h"
#include "platform/ui/NavigationController.h"
#include "tests/support/TestEnvironment.h"

#include <QString>

#include <functional>
#include <memory>

class ViewController;

// One test case's app signed in to an embedded messaging service: a clean environment, the
// server in memory, the app's shared client signed in as the member, and a navigation stack as
// the window's root. Other members act through peers.
class MessagingFixture {
public:
    static inline const QString kMember = QStringLiteral("13800000000");
    static inline const QString kPassword = QStringLiteral("secret");
    using Seed = std::function<void(EmbeddedServer &server)>;

    // The server holds what `seed` puts in it (by default the member's account alone) before
    // the member signs in with `password`.
    explicit MessagingFixture(const Seed &seed = {}, const QString &password = kPassword);
    ~MessagingFixture();
    MessagingFixture(const MessagingFixture &) = delete;
    MessagingFixture &operator=(const MessagingFixture &) = delete;

    TestEnvironment &env() { return *m_env; }
    EmbeddedServer &server() { return *m_server; }
    EmbeddedClient *client() const { return m_client; }
    NavigationController *navigation() const;
    // An account acting through a peer; the account is made on first use.
    RemotePeer peer(const QString &username);

    // Pushes without animation and lets the screen load.
    void push(ViewController *screen);
    ViewController *top() const;

    // Runs queued answers and posted events.
    static void settle();
    // Makes the app's shared client on `server`, its store in `storeFolder`, and signs it in;
    // its login info stays empty when the sign-in failed.
    static EmbeddedClient *signIn(EmbeddedServer *server, const QString &storeFolder,
                                  const QString &username = kMember, const QString &password = kPassword);

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<EmbeddedServer> m_server;
    EmbeddedClient *m_client = nullptr;
};
