/*
 * Builds a signed-in messaging app for one test and tears it down again. The constructor seeds an
 * in-memory embedded server and signs the shared client in against it, with the client's store
 * under the environment's root. It then asks the environment for the root navigation stack, which
 * push(), top() and peer() work on. Teardown keeps a fixed order: the environment first, then the
 * posted events, then the shared client is reset, then the server goes.
 */
#include "tests/support/MessagingFixture.h"

#include "platform/ui/ViewController.h"
#include "tests/support/EventLoopWait.h"

#include <QCoreApplication>
#include <QTest>

MessagingFixture::MessagingFixture(const Seed &seed, const QString &password)
    : m_env(std::make_unique<TestEnvironment>())
    , m_server(std::make_unique<EmbeddedServer>(QStringLiteral(":memory:")))
{
    // A given seed replaces the default account, so when a test wants the member signed in, the
    // seed must create kMember itself.
    if (seed)
        seed(*m_server);
    else
        m_server->createAccount(kMember, kPassword);
    m_client = signIn(m_server.get(), m_env->root() + QStringLiteral("/messaging"), kMember, password);
    // A failed sign-in only warns, so a test can pass a wrong `password` and check the empty login
    // info.
    if (m_client->loginInfo().isEmpty())
        qWarning("the member could not sign in");
    m_env->navigation(QString());
}

MessagingFixture::~MessagingFixture()
{
    // Screens go while the service they talk to is still there.
    m_env.reset();
    // Runs the events the destroyed screens posted while the shared client and the server still
    // exist.
    settle();
    MessagingClient::resetShared();
    m_server.reset();
}

NavigationController *MessagingFixture::navigation() const
{
    return m_env->navigation(QString());
}

RemotePeer MessagingFixture::peer(const QString &username)
{
    if (!m_server->hasAccount(username))
        m_server->createAccount(username, kPassword);
    return m_server->peer(username);
}

void MessagingFixture::push(ViewController *screen)
{
    navigation()->pushViewController(screen, false);
    settle();
}

ViewController *MessagingFixture::top() const
{
    return navigation()->topViewController();
}

void MessagingFixture::settle()
{
    // Fifty fixed rounds, so events posted while others are being handled get run too; this does
    // not wait for any condition.
    for (int round = 0; round < 50; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

EmbeddedClient *MessagingFixture::signIn(EmbeddedServer *server, const QString &storeFolder, const QString &username,
                                         const QString &password)
{
    auto *client = new EmbeddedClient(server, storeFolder);
    // The app's code reaches the same client that this function returns to the test.
    MessagingClient::setShared(client);
    bool answered = false;
    client->login(username, password, client, [&answered](const MessagingResult<LoginInfo> &) { answered = true; });
    // Usually answered within a settle; a busy event loop (web engine) may take longer.
    if (!EventLoopWait::until([&answered] { return answered; }, 5000))
        qWarning("the sign-in was not answered");
    settle();
    return client;
}
