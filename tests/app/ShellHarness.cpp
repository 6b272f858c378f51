/*
 * Sets up and tears down the app as a signed-in member sees it, for the shell tests. The
 * constructor builds a fresh TestEnvironment, installs translations, sets the messaging app key,
 * creates the member's account on the shared embedded server and marks the guide as seen. It also
 * records opened URLs and each loginStateChange object. signIn calls launch, then a messaging
 * login, then the login-state post, in that order. settle and advance drive queued events and the
 * environment's clock.
 */
#include "tests/app/ShellHarness.h"

#include "app/AppDelegate.h"
#include "app/MainController.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/UrlOpener.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QTest>

const QString ShellHarness::kMember = QStringLiteral("13800000000");
const QString ShellHarness::kPassword = QStringLiteral("123456");

ShellHarness::ShellHarness()
    : m_env(std::make_unique<TestEnvironment>())
{
    Localization::install();
    BuildSettings::setValue(QStringLiteral("MessagingAppKey"), QStringLiteral("velmora#cardplay"));
    EmbeddedServer::shared()->createAccount(kMember, kPassword);
    UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("firstLaunch"));
    // The handler reports every URL as opened and keeps it in openedUrls, so the system is never
    // asked.
    UrlOpener::shared()->setHandler([this](const QUrl &url) {
        openedUrls.append(url);
        return true;
    });
    // The member m_recorder is the observer, so the observation lasts as long as the harness does.
    NotificationCenter::defaultCenter()->addObserver(&m_recorder, QStringLiteral("loginStateChange"),
                                                     [this](const Notification &n) { postedLoginStates.append(n.object); });
}

// The release order is explicit: the app goes before the environment it was launched in.
ShellHarness::~ShellHarness()
{
    m_app.reset();
    m_env.reset();
}

Window *ShellHarness::window() const
{
    return m_app ? m_app->window() : nullptr;
}

MessagingClient *ShellHarness::client() const
{
    return MessagingClient::shared();
}

MainController *ShellHarness::main() const
{
    return m_app ? m_app->mainController() : nullptr;
}

NavigationController *ShellHarness::navigation() const
{
    // Returns null before launch, and also when the root view controller is not a
    // NavigationController.
    return m_app ? qobject_cast<NavigationController *>(m_app->window()->rootViewController()) : nullptr;
}

ViewController *ShellHarness::top() const
{
    NavigationController *stack = navigation();
    return stack ? stack->topViewController() : nullptr;
}

void ShellHarness::signIn(bool autoLogin)
{
    launch();
    bool done = false;
    QObject context;
    // The callback only flips the local done flag. settle must deliver it before this frame
    // returns. The local context is the callback's receiver.
    client()->login(kMember, kPassword, &context, [&done](const MessagingResult<LoginInfo> &) { done = true; });
    settle();
    // A failed QVERIFY returns from signIn at once, leaving the remaining steps undone.
    QVERIFY(done);
    client()->setAutoLoginEnabled(autoLogin);
    postLoginStateChange(true);
    QVERIFY(main());
    settle();
}

void ShellHarness::launch()
{
    // Resetting first destroys any earlier delegate before the new one is built, so two delegates
    // never exist at once.
    m_app.reset();
    m_app = std::make_unique<AppDelegate>();
    QVERIFY(m_app->applicationDidFinishLaunchingWithOptions({}));
}

void ShellHarness::postLoginStateChange(bool signedIn)
{
    NotificationCenter::defaultCenter()->postNotification(QStringLiteral("loginStateChange"), signedIn);
}

RemotePeer ShellHarness::peer(const QString &username, bool friends)
{
    EmbeddedServer *server = EmbeddedServer::shared();
    if (!server->hasAccount(username))
        server->createAccount(username, kPassword);
    if (friends)
        server->makeFriends(kMember, username);
    return server->peer(username);
}

void ShellHarness::settle()
{
    // Runs up to fifty rounds, each delivering what the previous round posted. A chain of posts
    // deeper than that is left queued.
    for (int round = 0; round < 50; ++round)
        QCoreApplication::sendPostedEvents();
}

void ShellHarness::advance(qint64 ms)
{
    // The environment's clock moves first, then settle delivers whatever the timers that fired
    // have posted.
    m_env->clock().advance(ms);
    settle();
}
