#pragma once

#include "core/SetCityControllerDelegate.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class ButtonOverlay;
class ChatListViewController;
class Main_CardFriendsController;
class QAbstractButton;
class QLabel;
class QStackedLayout;
class QToolButton;
struct LocalNotification;
struct Notification;

// The signed-in app's root screen: four tabs (Home, Messages, Discover, Mine) on a bar of its
// own, the city button and the card-friends button with the untreated-request badge in the
// navigation bar, and the unread badge on Messages.
//
// It is also the app's listener for the messaging service while a member is signed in: new
// messages ring (at most once every 3 s) or become local notifications in the background,
// friend, group and chatroom events refresh screens and show alerts and toasts, a login
// elsewhere or a removed account signs the member out, and calls are put on screen after the
// microphone and camera checks. Each build runs the version check once.
//
// Every registration ends with this object, and already when it is closed (didClose), since a
// closed screen may live on a moment.
class MainController : public ViewController, public SetCityControllerDelegate {
    Q_OBJECT
public:
    static constexpr int kCardFriendsButtonTag = 10000;
    static constexpr int kApplyBadgeTag = 10001;
    static constexpr int kTabButtonTag = 11000; // + the tab's index
    static constexpr int kUnreadBadgeTag = 11005;
    static constexpr int kReconnectAlertTag = 99;
    static constexpr int kLoginElsewhereAlertTag = 100;
    static constexpr int kRemovedAlertTag = 101;
    static constexpr int kVersionAlertTag = 103;
    // Seconds a placed call rings before the service gives up.
    static constexpr int kCallTimeout = 50;
    static constexpr qint64 kSoundInterval = 3000;

    explicit MainController(QObject *parent = nullptr);

    // --- tabs and badges
    QList<ViewController *> viewControllers() const;
    int selectedIndex() const { return m_selectedIndex; }
    ChatListViewController *chatListVC() const;
    Main_CardFriendsController *contactsVC() const;
    QWidget *tabBarView() const { return m_tabBarView; }
    QAbstractButton *cityButton() const;
    QWidget *cardFriendsView() const { return m_cardFriendsView; }

    void createNavBarUI();
    void createTabBarUI();
    void tabbarButtonClick(QAbstractButton *button);
    void toSetCity();
    void SetCityCallBackGetCity(const QVariantMap &city, const QVariantMap &province) override;
    void toCardFriendsPage();
    void setupUnreadMessageCount();
    // Writes the unread count the next start shows before it reads the conversations.
    void keepUnreadCount();
    void setupUntreatedApplyCount();

    // --- messaging events
    void registerNotifications();
    void unregisterNotifications();
    // The member signed out: no more messaging, call or notification handling, ever.
    void endListening();
    void didClose() override { endListening(); }
    // The messaging service's connection state (0 connected, 1 disconnected).
    void networkChanged(ConnectionState state);
    ConnectionState connectionState() const { return m_connectionState; }
    void jumpToChatList();
    void didReceiveLocalNotification(const LocalNotification &notification);
    bool needShowNotification(const QString &conversationId) const;
    void playSoundAndVibration();
    void showNotificationWithMessage(const Message &message);
    void _removeBuddies(const QStringList &usernames);
    static int conversationTypeFromMessageType(int type);
    void alertView(ButtonOverlay *alertView, int clickedButtonAtIndex);

    // --- calls
    void callOutWithChatter(const Notification &notification);
    void callControllerClose(const Notification &notification);
    bool canRecord();
    bool listensToCalls() const { return bool(m_callListening); }

    // --- version check
    void aboutCheck();
    QString updateAppURL() const { return m_updateAppURL; }
    QString versionNum() const { return m_versionNum; }

protected:
    void viewDidLoad() override;
    ViewController *childForAppearance() const override;
    QSize sizeForChild(const ViewController *child) const override;

private:
    void setSelectedIndex(int index);
    void selectMessagesTab();
    void layoutCityButton(const QString &city);
    void layoutTabBar();
    void showAlert(int tag, const QString &title, const QString &message, const QString &cancel,
                   const QStringList &others);
    void showRequestNotification(const QString &username);
    // Plays the sound when the 3 s window allows it; logs the skip otherwise.
    bool takeSoundWindow();
    void logOffThenAlert(int tag, const char *message);
    void openChat(const QString &chatter, int messageType);

    void startListeningToCalls();
    void stopListeningToCalls();
    void callStatusChanged(const CallSession &session);
    // Restores and raises the window over the others, for a call screen just presented.
    void bringWindowToFront();
    void versionAnswered(const QByteArray &body, const QString &installed);

    // Listener roles.
    void conversationListChanged();
    void messageReceived(const Message &message);
    void loginFinished(const MessagingStatus &error);
    void buddyRequestReceived(const QString &username);
    void buddyListChanged(const QList<Buddy> &buddies, const QStringList &changed, bool added);
    void buddyRequestAnswered(const QString &username, bool accepted);
    void joinApplicationReceived(const MessagingStatus &error);
    void reconnected(bool finished, const MessagingStatus &error);

    QList<QPointer<ViewController>> m_tabs;
    QPointer<ChatListViewController> _chatListVC;
    QPointer<Main_CardFriendsController> _contactsVC;
    // Keeps the card-friends screen, popped or not, for the next opening.
    std::shared_ptr<void> m_contactsHold;
    int m_selectedIndex = -1;
    QPointer<QWidget> m_tabBarView;
    QWidget *m_tabBarLine = nullptr;
    int m_messagesIconWidth = 0;
    QStackedLayout *m_tabContent = nullptr;
    QPointer<QToolButton> m_cityButton;
    QPointer<QWidget> m_cardFriendsView;

    ConnectionState m_connectionState = ConnectionState::Connected;
    std::optional<qint64> lastPlaySoundDate;
    QList<QMetaObject::Connection> m_listening;
    QMetaObject::Connection m_callListening;
    bool m_ended = false;
    bool m_unreadCountToKeep = false; // the count set since keepUnreadCount() last wrote it

    QString m_updateAppURL;
    QString m_versionNum;
};
