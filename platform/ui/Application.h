#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class Window;

// The running app as the platform sees it: its identifier, the icon badge, notification
// registration and the life-cycle events (from the window system's application state and the
// main window).
class Application : public QObject {
    Q_OBJECT
public:
    enum class State { Active, Inactive, Background };
    // Alert, badge and sound.
    enum NotificationType { Badge = 1, Sound = 2, Alert = 4 };

    Application();

    static Application *sharedApplication();

    // "BundleIdentifier" of the build settings.
    QString bundleIdentifier() const;
    // The installed build: "BundleVersion" of the build settings, else the project's version.
    QString bundleVersion() const;
    State applicationState() const { return m_state; }

    int applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(int number);

    void registerUserNotificationSettings(int types);
    int registeredNotificationTypes() const { return m_notificationTypes; }
    // A desktop has no remote-push service: the registration fails, later, through the signal.
    void registerForRemoteNotifications();

    // For the platform layer and tests: a state change as the window system reports it.
    void setApplicationState(State state);
    // Desktops report neither hidden nor suspended apps: the app is in the background too while
    // `window`, its main window, is minimised or hidden.
    void followWindow(Window *window);
    void terminate();

Q_SIGNALS:
    void didEnterBackground();
    void willEnterForeground();
    void didBecomeActive();
    void willResignActive();
    void willTerminate();
    void didReceiveMemoryWarning();
    void iconBadgeNumberChanged(int number);
    void didRegisterForRemoteNotifications(const QByteArray &deviceToken);
    void didFailToRegisterForRemoteNotifications(const QString &error);

private:
    // The state from what the window system reports and what the main window shows.
    void deriveState();
    // Moves to `state`, with the life-cycle events of the change.
    void applyState(State state);

    State m_state = State::Active;
    State m_systemState = State::Active;
    bool m_windowOnScreen = true;
    QMetaObject::Connection m_windowConnection;
    int m_badge = 0;
    int m_notificationTypes = 0;
    bool m_terminated = false;
};
