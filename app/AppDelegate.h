#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/messaging/MessagingClient.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class MainController;
class NavigationController;
class StartController;
class Window;

// The application delegate: brings the app up (window, bar look, remote services, life-cycle
// forwarding), shows the first-launch guide or the root the root switch chooses, and later
// receives the root-switch notification.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The launch option that carries a push payload when a push message started the app.
    static constexpr const char *kLaunchRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";

    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The app's delegate (the most recent one alive).
    static AppDelegate *current();

    bool applicationDidFinishLaunchingWithOptions(const QVariantMap &launchOptions);

    Window *window() const { return m_window.get(); }
    MainController *mainController() const;
    StartController *startController() const;
    ConnectionState connectionState() const { return _connectionState; }

    // The root switch: login screen or main tab bar. `notification` is null at launch.
    void loginStateChange(const Notification *notification);

    // Messaging service set-up.
    void chatlineApplication(const QVariantMap &launchOptions);
    void registerRemoteNotification();
    void registerChatlineNotification();
    void unRegisterChatlineNotification();
    void setupNotifiers();
    void didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray &deviceToken);
    void didFailToRegisterForRemoteNotificationsWithError(const QString &error);
    // Life-cycle events handed on to the messaging service.
    void appDidEnterBackgroundNotif();
    void appWillEnterForeground();
    void appDidBecomeActiveNotif();
    bool isSpecifyServer();
    void didReceiveRemoteNotification(const QVariantMap &payload);

    void setupMetrix();

    // The user-profile backend.
    void profiloApplication(const QVariantMap &launchOptions);
    void initProfilo();
    void clearProfilo();

    // Life cycle.
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    void saveContext();

private:
    void setRoot(NavigationController *root);

    std::unique_ptr<Window> m_window;
    QPointer<MainController> m_mainController;
    QPointer<StartController> _startController;
    QPointer<NavigationController> m_root;
    ConnectionState _connectionState = ConnectionState::Connected;
    bool m_specifiedServer = false;
};
