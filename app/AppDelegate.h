#pragma once

#include "core/CustomWechatPayDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/WeChatResponseDelegate.h"
#include "platform/messaging/MessagingClient.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class MainController;
class NavigationController;
class StartController;
class Window;
struct LocalNotification;

// The application delegate: brings the app up (window, bar look, remote services, life-cycle
// forwarding), shows the first-launch guide or the root the root switch chooses, and later
// receives the root-switch notification. For the whole run it listens to the messaging service
// for what concerns the app as a whole: the automatic login, the connection state, friend
// requests and applications to join the member's groups (filed in the request list), group
// events that only need a message, and push-binding failures.
class AppDelegate : public QObject, public WeChatResponseDelegate {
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

    // A push message reached the running app; a local notification was opened by the member.
    void applicationDidReceiveRemoteNotification(const QVariantMap &userInfo);
    void applicationDidReceiveLocalNotification(const LocalNotification &notification);
    void callBackReloadMainController(const LocalNotification &notification);

    void setupMetrix();

    // Payment and sharing returns through the app's URL schemes: each goes to its kit, by host.
    bool applicationOpenURL(const QUrl &url, const QString &sourceApplication, const QVariant &annotation);  // application:openURL:sourceApplication:annotation:
    bool applicationHandleOpenURL(const QUrl &url);  // application:handleOpenURL:
    // The WeChat kit's responses: a pay result goes to the custom WeChat Pay delegate that sent
    // the request it answers.
    void onResp(const WeChatResponse &response) override;
    // The screen waiting for the result of the pay request `requestId`; kept, a screen even
    // after it closed, until its result came or another one replaces it.
    void setCustomWechatPayDelegate(CustomWechatPayDelegate *delegate, const QString &requestId);
    CustomWechatPayDelegate *customWechatPayDelegate() const;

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
    void resumeSessionAfterFirstFrame();
    // The member signed in to the messaging service, or the one its stored session resumes.
    static QString memberName();

    // Messaging events.
    void autoLoginStarted(const MessagingStatus &error);
    void autoLoginFinished(const MessagingStatus &error);
    void autoLoginFailed();
    void connectionStateChanged(ConnectionState state);
    void buddyRequestReceived(const QString &username, const std::optional<QString> &message);
    void joinApplicationReceived(const QString &groupId, const QString &groupName, const QString &applicant,
                                 const QString &reason, const MessagingStatus &error);
    void joinApplicationAnswered(const QString &groupId, const QString &groupName, bool accepted, const QString &reason);
    void joinedGroupByInvitation(const MessagingGroup &group, const MessagingStatus &error);
    void leftGroup(const MessagingGroup &group, LeaveReason reason);
    void pushBindingFinished(const MessagingStatus &error);
    void fileRequest(const QVariantMap &applyInfo);

    std::unique_ptr<Window> m_window;
    QPointer<MainController> m_mainController;
    QPointer<StartController> _startController;
    QPointer<NavigationController> m_root;
    ConnectionState _connectionState = ConnectionState::Connected;
    bool m_specifiedServer = false;
    bool m_sessionResumeStarted = false;
};
