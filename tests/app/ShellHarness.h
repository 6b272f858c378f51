#pragma once

#include "platform/messaging/RemotePeer.h"
#include "tests/support/TestEnvironment.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

class AppDelegate;
class MainController;
class MessagingClient;
class NavigationController;
class ViewController;
class Window;

// The app as a signed-in member sees it, for the main tab bar's tests: a clean environment,
// the member's messaging account on the shared embedded server, the app launched past the
// guide, and other members acted through remote peers. Addresses the app hands to the system
// and the "loginStateChange" values it posts are recorded.
class ShellHarness {
public:
    static const QString kMember;
    static const QString kPassword;

    ShellHarness();
    ~ShellHarness();

    TestEnvironment &env() { return *m_env; }
    AppDelegate &app() { return *m_app; }
    Window *window() const;
    MessagingClient *client() const;
    // The current tab bar, or null when signed out.
    MainController *main() const;
    NavigationController *navigation() const;
    ViewController *top() const;

    // Launches the app, signs the member in to the messaging service (auto-login as given) and
    // posts "loginStateChange" YES, as the login screen does.
    void signIn(bool autoLogin = false);
    // Launches (again) with whatever the messaging service holds.
    void launch();
    void postLoginStateChange(bool signedIn);

    // A member with an account, reachable; `friends` makes them the member's buddy, which the
    // member's buddy list shows from the next sign-in.
    RemotePeer peer(const QString &username, bool friends = true);

    // Delivers everything queued, including what the deliveries queue in turn (deferred
    // deletions excepted, as a screen released meanwhile may live on).
    static void settle();
    // Moves the app's clock (sound window, toasts, call time-outs).
    void advance(qint64 ms);

    QList<QUrl> openedUrls;
    QVariantList postedLoginStates;

private:
    QObject m_recorder;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<AppDelegate> m_app;
};
