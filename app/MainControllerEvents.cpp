// The tab bar's messaging events: arrivals and their notifications, buddy requests, sign-in state, opening a chat.

#include "app/MainController.h"

#include "app/MainControllerParts.h"
#include "chat/ChatListViewController.h"
#include "chat/ChatViewController.h"
#include "chat/EMCDDeviceManager.h"
#include "chat/RobotChatViewController.h"
#include "contacts/CustomServiceListController.h"
#include "contacts/Main_CardFriendsController.h"
#include "core/RobotManager.h"
#include "core/UserProfileManager.h"
#include "core/showAlertWithoutTitle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/LocalNotifications.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

#include <QDebug>

#include <algorithm>

namespace {
// This notification carries the signed-in flag. In this file it is only posted with false, when
// the service configuration changes.
const QString kLoginStateChange = QStringLiteral("loginStateChange");
// This key and kConversationChatter are written by showNotificationWithMessage and read back by
// didReceiveLocalNotification, so both sides must use these same constants.
const QString kMessageType = QStringLiteral("MessageType");
const QString kConversationChatter = QStringLiteral("ConversationChatter");

void postLoginStateChange(bool signedIn)
{
    NotificationCenter::defaultCenter()->postNotification(kLoginStateChange, signedIn);
}

// Text messages give the first body's own text and media kinds give a localized placeholder. None
// and Command give an empty string, which leaves a details-style alert ending right after the
// colon.
QString messageText(const Message &message)
{
    switch (message.kind()) {
    case BodyKind::Text:
        // A Text kind is taken to mean bodies holds at least one entry.
        return message.bodies.constFirst().text;
    case BodyKind::Image:
        return Localization::text("message.image");
    case BodyKind::Video:
        return Localization::text("message.video");
    case BodyKind::Location:
        return Localization::text("message.location");
    case BodyKind::Voice:
        return Localization::text("message.voice");
    case BodyKind::File:
        return Localization::text("message.file");
    case BodyKind::None:
    case BodyKind::Command:
        break;
    }
    return QString();
}
} // namespace

// --- messaging events

void MainController::registerNotifications()
{
    // Disconnecting first makes a repeated call replace the connections rather than add a second
    // set, which would deliver every event twice.
    unregisterNotifications();
    // Once endListening has set m_ended, registration is refused for good, so a closed screen that
    // lives on cannot start listening again.
    if (m_ended)
        return;
    MessagingClient *service = client();
    // Every connection is kept in m_listening so unregisterNotifications can undo exactly this
    // set.
    m_listening = {
        connect(service, &MessagingClient::conversationListChanged, this, &MainController::conversationListChanged),
        // The stored session resumed after the first frame: its conversations are read now.
        connect(service, &MessagingClient::autoLoginStarted, this, &MainController::conversationListChanged),
        connect(service, &MessagingClient::unreadCountChanged, this, &MainController::setupUnreadMessageCount),
        connect(service, &MessagingClient::offlineMessagesReceived, this, &MainController::setupUnreadMessageCount),
        connect(service, &MessagingClient::messageReceived, this, &MainController::messageReceived),
        connect(service, &MessagingClient::commandMessageReceived, this,
                [this] { showHint(Localization::text("receiveCmd")); }),
        connect(service, &MessagingClient::loginFinished, this,
                [this](const LoginInfo &, const MessagingStatus &error) { loginFinished(error); }),
        connect(service, &MessagingClient::buddyRequestReceived, this,
                [this](const QString &username) { buddyRequestReceived(username); }),
        connect(service, &MessagingClient::buddyListChanged, this, &MainController::buddyListChanged),
        // A robot found after the lists were drawn: its rows take its name and open its chat.
        connect(service, &MessagingClient::robotListChanged, this,
                [this](const QList<MessagingRobot> &robots) {
                    RobotManager::sharedInstance()->addRobotsToMemory(robots);
                    conversationListChanged();
                }),
        connect(service, &MessagingClient::removedByBuddy, this,
                [this](const QString &username) {
                    _removeBuddies({username});
                    if (_contactsVC)
                        _contactsVC->reloadDataSource();
                }),
        connect(service, &MessagingClient::buddyRequestAnswered, this, &MainController::buddyRequestAnswered),
        connect(service, &MessagingClient::groupInvitationReceived, this,
                [this] {
                    playSoundAndVibration();
                    if (_contactsVC)
                        _contactsVC->reloadGroupView();
                }),
        connect(service, &MessagingClient::joinApplicationReceived, this,
                [this](const QString &, const QString &, const QString &, const QString &,
                       const MessagingStatus &error) { joinApplicationReceived(error); }),
        connect(service, &MessagingClient::groupInvitationDeclined, this,
                [](const MessagingGroup &, const QString &invitee) {
                    showAlertWithoutTitle(Format::string(Localization::text("friend.beRefusedToAdd"), invitee));
                }),
        connect(service, &MessagingClient::joinApplicationAnswered, this,
                [this](const QString &, const QString &groupName, bool accepted) {
                    if (accepted)
                        showHint(Format::string(Localization::text("group.agreedAndJoined"), groupName));
                }),
        connect(service, &MessagingClient::chatroomInvitationReceived, this,
                [this](const QString &chatroomId, const QString &inviter) {
                    showHint(Format::string(Localization::text("chatroom.somebodyInvite"), inviter, chatroomId));
                }),
        connect(service, &MessagingClient::loggedInElsewhere, this,
                [this] { logOffThenAlert(kLoginElsewhereAlertTag, "loginAtOtherDevice"); }),
        connect(service, &MessagingClient::removedFromServer, this,
                [this] { logOffThenAlert(kRemovedAlertTag, "loginUserRemoveFromServer"); }),
        connect(service, &MessagingClient::serviceConfigurationChanged, this, [] { postLoginStateChange(false); }),
        connect(service, &MessagingClient::reconnecting, this, [this] { reconnected(false, {}); }),
        connect(service, &MessagingClient::reconnected, this,
                [this](const MessagingStatus &error) { reconnected(true, error); }),
    };
    // Call listening starts here and stops in unregisterNotifications, so it follows the same
    // register and unregister pairing as the rest.
    startListeningToCalls();
}

void MainController::unregisterNotifications()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_listening))
        disconnect(connection);
    // Clearing the list keeps old handles from being disconnected a second time on the next call.
    m_listening.clear();
    stopListeningToCalls();
}

void MainController::endListening()
{
    // The flag is set first, so any later registerNotifications returns at once.
    m_ended = true;
    unregisterNotifications();
    // This also drops what this object observes on the shared notification center, which
    // unregisterNotifications leaves alone.
    NotificationCenter::defaultCenter()->removeObserver(this);
}

void MainController::networkChanged(ConnectionState state)
{
    // The state is stored so connectionState() reports the latest value to screens opened later.
    // The chat list, if it is alive, is told directly.
    m_connectionState = state;
    if (_chatListVC)
        _chatListVC->networkChanged(state);
}

void MainController::conversationListChanged()
{
    // The badge is updated before the list is redrawn from the same conversation data.
    setupUnreadMessageCount();
    if (_chatListVC)
        _chatListVC->refreshDataSource();
}

bool MainController::needShowNotification(const QString &conversationId) const
{
    // Returns true unless the id is among the service's ignored groups. messageReceived skips this
    // check for single chats.
    return !client()->ignoredGroupIds().contains(conversationId);
}

void MainController::messageReceived(const Message &message)
{
    // Single chats always alert; group and chatroom messages alert only when their conversation is
    // not ignored.
    if (message.chatType != ChatType::Single && !needShowNotification(message.conversationId))
        return;
    // Only the background state schedules a notification; the active state and any other state
    // ring instead.
    if (Application::sharedApplication()->applicationState() == Application::State::Background)
        showNotificationWithMessage(message);
    else
        playSoundAndVibration();
}

bool MainController::takeSoundWindow()
{
    // Example: the last sound was at 10000 and now is 12000. The gap of 2000 is under 3000, so the
    // skip is logged and the mark stays 10000. At 13000 the window opens and 13000 becomes the new
    // mark. The very first call always passes because lastPlaySoundDate is empty.
    const qint64 now = Scheduler::current()->now();
    if (lastPlaySoundDate && now - *lastPlaySoundDate < kSoundInterval) {
        log(Format::string(QStringLiteral("skip ringing & vibration %@, %@"), now, *lastPlaySoundDate));
        return false;
    }
    // The mark moves only when a sound is allowed, so a burst of skipped arrivals does not push
    // the window further out.
    lastPlaySoundDate = now;
    return true;
}

void MainController::playSoundAndVibration()
{
    if (!takeSoundWindow())
        return;
    EMCDDeviceManager::sharedInstance()->playNewMessageSound();
    EMCDDeviceManager::sharedInstance()->playVibration();
}

void MainController::showNotificationWithMessage(const Message &message)
{
    LocalNotification notification;
    // The Details style shows sender and text. Any other style shows only the generic phrase, so
    // no message content reaches the notification.
    if (client()->pushOptions().displayStyle == PushDisplayStyle::Details) {
        QString name = UserProfileManager::sharedInstance()->getNickNameWithUsername(message.from);
        // In a group the name becomes "sender(subject)" when the group is in the client's list;
        // otherwise it stays the sender's nickname.
        if (message.chatType == ChatType::Group) {
            for (const MessagingGroup &group : client()->groups()) {
                if (group.groupId == message.conversationId) {
                    name = Format::string(QStringLiteral("%@(%@)"), message.groupSender, group.subject);
                    break;
                }
            }
        } else if (message.chatType == ChatType::Chatroom) {
            // Chatroom names come from a map in user defaults keyed per signed-in username. Rooms
            // missing from it keep the nickname.
            const QString key = Format::string(QStringLiteral("OnceJoinedChatrooms_%@"), client()->loginInfo().username);
            const QVariantMap rooms = UserDefaults::standardUserDefaults()->dictionaryForKey(key);
            if (rooms.contains(message.conversationId))
                name = Format::string(QStringLiteral("%@(%@)"), message.groupSender, rooms.value(message.conversationId));
        }
        notification.alertBody = Format::string(QStringLiteral("%@:%@"), name, messageText(message));
    } else {
        notification.alertBody = Localization::text("receiveMessage");
    }
    notification.alertAction = Localization::text("open");
    // This uses the same 3 s window as ringing. A notification within 3 s of the last sound is
    // silent, and a notification that does sound moves the window.
    notification.playsSound = takeSoundWindow();
    // didReceiveLocalNotification reads these back to reopen the conversation. The type is the raw
    // ChatType number, which conversationTypeFromMessageType clamps there.
    notification.userInfo = {{kMessageType, int(message.chatType)}, {kConversationChatter, message.conversationId}};
    LocalNotifications::shared()->scheduleLocalNotification(notification);
}

void MainController::buddyRequestReceived(const QString &username)
{
    // The app rings in every state, but only when the window allows. The notification is added
    // whenever the app is not active.
    playSoundAndVibration();
    if (Application::sharedApplication()->applicationState() != Application::State::Active)
        showRequestNotification(username);
    if (_contactsVC)
        _contactsVC->reloadApplyView();
}

void MainController::showRequestNotification(const QString &username)
{
    // The notification has no userInfo, so tapping it takes the empty-userInfo branch of
    // didReceiveLocalNotification and only selects the Messages tab.
    LocalNotification notification;
    notification.alertBody = Format::string(Localization::text("friend.somebodyAddWithName"), username);
    notification.alertAction = Localization::text("open");
    LocalNotifications::shared()->scheduleLocalNotification(notification);
}

void MainController::buddyListChanged(const QList<Buddy> &, const QStringList &changed, bool added)
{
    // A new buddy costs no conversation: chats with customer service, with members met through
    // an invitation or a profile page, and the open chat all stay. Only the chats of buddies
    // who really left the list go. (The names of new ones the profile cache asks itself.)
    if (!added)
        _removeBuddies(changed);
    if (_contactsVC)
        _contactsVC->reloadDataSource();
}

void MainController::_removeBuddies(const QStringList &usernames)
{
    // Empty names, robots and customer-service accounts are filtered out, so their conversations
    // survive. When nothing is left, nothing is removed and no hint shows.
    QStringList names;
    for (const QString &name : usernames) {
        if (!name.isEmpty() && !RobotManager::sharedInstance()->isRobotWithUsername(name)
            && !CustomServiceListController::isCustomServiceAccount(name))
            names.append(name);
    }
    if (names.isEmpty())
        return;
    client()->removeConversations(names, true);
    if (_chatListVC)
        _chatListVC->refreshDataSource();
    if (NavigationController *navigation = navigationController()) {
        QList<ViewController *> stack = navigation->viewControllers();
        // Only the first chat screen in the stack whose conversation was removed is looked for.
        const auto chat = std::find_if(stack.begin(), stack.end(), [&names](ViewController *screen) {
            auto *chatScreen = qobject_cast<ChatViewController *>(screen);
            return chatScreen && names.contains(chatScreen->conversation().conversationId);
        });
        if (chat != stack.end()) {
            stack.erase(chat);
            // When such a chat is found, the stack is cut down to its bottom screen, so every
            // screen above the root goes, not only the chat. When none matches, navigation is
            // untouched.
            navigation->setViewControllers(stack.isEmpty() ? stack : QList<ViewController *>{stack.first()}, true);
        }
    }
    // The hint names only the first removed buddy, even when several went.
    showHint(Format::string(QStringLiteral("%@ %@"), Localization::text("delete"), names.first()));
}

void MainController::buddyRequestAnswered(const QString &username, bool accepted)
{
    // An accepted request only reloads the contacts list. A refused one shows an untitled alert
    // naming the member.
    if (accepted) {
        if (_contactsVC)
            _contactsVC->reloadDataSource();
        return;
    }
    showAlertWithoutTitle(Format::string(Localization::text("friend.beRefusedToAdd"), username));
}

void MainController::joinApplicationReceived(const MessagingStatus &error)
{
    // A failed application is ignored; a good one rings and reloads the group view.
    if (error)
        return;
    playSoundAndVibration();
    if (_contactsVC)
        _contactsVC->reloadGroupView();
}

void MainController::loginFinished(const MessagingStatus &error)
{
    // A successful login does nothing here. A failed one offers to wait or log out, and its tag
    // tells alertView which alert was answered.
    if (!error)
        return;
    showAlert(kReconnectAlertTag, Localization::text("prompt"), Localization::text("reconnection.retry"),
              Localization::text("reconnection.wait"), {Localization::text("logout")});
    if (_chatListVC)
        _chatListVC->isConnect(false);
}

void MainController::logOffThenAlert(int tag, const char *message)
{
    // The alert is shown from logoff's completion whatever status it reports. The message pointer
    // must outlive the call, which holds for the string literals the two callers pass.
    client()->logoff(false, this, [this, tag, message](const MessagingStatus &) {
        showAlert(tag, Localization::text("prompt"), Localization::text(message), Localization::text("ok"), {});
    });
}

void MainController::reconnected(bool finished, const MessagingStatus &error)
{
    // All reconnection hints depend on this user-default switch; with it off, not even the HUD is
    // hidden.
    if (!UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("identifier_showreconnect_enable")))
        return;
    hideHud();
    if (!finished)
        showHint(Localization::text("reconnection.ongoing"));
    else
        showHint(Localization::text(error ? "reconnection.fail" : "reconnection.success"));
}

void MainController::jumpToChatList()
{
    NavigationController *navigation = navigationController();
    // Nothing happens without a navigation controller or a chat list, or while a chat is on top,
    // so an open conversation is never covered by the tab switch.
    if (!navigation || qobject_cast<ChatViewController *>(navigation->topViewController()) || !_chatListVC)
        return;
    selectMessagesTab();
}

int MainController::conversationTypeFromMessageType(int type)
{
    // Values 0 to 2 pass through unchanged; anything else, such as 5 or -1, opens as type 0.
    return type >= 0 && type <= 2 ? type : 0;
}

void MainController::didReceiveLocalNotification(const LocalNotification &notification)
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    // Notifications without userInfo, such as buddy requests, only select the Messages tab.
    if (notification.userInfo.isEmpty()) {
        if (_chatListVC)
            selectMessagesTab();
        return;
    }
    const QString chatter = notification.userInfo.value(kConversationChatter).toString();
    const int messageType = notification.userInfo.value(kMessageType).toInt();
    // From the top down: screens that are not chats go; the same chat stays; another chat
    // gives way to the new one; reaching this screen opens the chat over it.
    while (ViewController *top = navigation->topViewController()) {
        if (auto *chat = qobject_cast<ChatViewController *>(top)) {
            if (chat->conversation().conversationId == chatter)
                return;
            // Example: with the stack [this, profile, chat B] and a notification for A, chat B is
            // popped and the loop stops. Chat A is then pushed over the profile screen, which
            // stays.
            navigation->popViewControllerAnimated(false);
            break;
        }
        // A pop that fails also ends the loop, so a stack that cannot shrink does not spin
        // forever.
        if (top == this || !navigation->popViewControllerAnimated(false))
            break;
    }
    openChat(chatter, messageType);
}

void MainController::openChat(const QString &chatter, int messageType)
{
    const int type = conversationTypeFromMessageType(messageType);
    // A robot's chat is the robot chat screen, as from the Messages tab.
    ChatViewController *chat = RobotChatViewController::chatFor(chatter, ChatType(type));
    // A group chat takes the subject of the matching group, and other non-robot chats are titled
    // with the chatter id. A robot screen keeps its own title.
    if (type == int(ChatType::Group)) {
        for (const MessagingGroup &group : client()->groups()) {
            if (group.groupId == chatter)
                chat->setTitle(group.subject);
        }
    } else if (!qobject_cast<RobotChatViewController *>(chat)) {
        chat->setTitle(chatter);
    }
    // This needs a navigation controller; didReceiveLocalNotification checks for one before
    // calling.
    navigationController()->pushViewController(chat, false);
}
