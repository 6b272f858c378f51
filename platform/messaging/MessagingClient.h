#pragma once

#include "platform/messaging/Buddy.h"
#include "platform/messaging/CallSession.h"
#include "platform/messaging/Conversation.h"
#include "platform/messaging/Message.h"
#include "platform/messaging/MessagingChatroom.h"
#include "platform/messaging/MessagingError.h"
#include "platform/messaging/MessagingGroup.h"
#include "platform/messaging/MessagingRobot.h"
#include "platform/messaging/PushOptions.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QVideoSink;

// The signed-in account; empty when signed out.
struct LoginInfo {
    QString username;

    bool isEmpty() const { return username.isEmpty(); }
    bool operator==(const LoginInfo &other) const = default;
};

enum class ConnectionState : int { Connected = 0, Disconnected = 1 };
// Why the member is out of a group or a chatroom.
enum class LeaveReason : int { Voluntary = 0, Removed = 1, Destroyed = 2 };

// Where and how the service connects; a network back end reads its hosts and domains here.
struct ServerConfig {
    QString appKey;
    QString pushCertificateName;
    QString restHost;
    QString imHost;
    QString groupDomain;
    QString chatDomain;
    int imPort = 0;
    bool consoleLogging = false;
    bool autoFetchBuddyList = true; // at every sign-in

    bool operator==(const ServerConfig &other) const = default;
};

// The instant-messaging client service.
//
// Everything is called and answered on the main thread. Local reads answer at once. Remote
// requests answer once through their completion, later (queued), and only while `context` is
// alive; the completion arrives before any signal the same request causes. Signals of one
// conversation arrive in the order the service saw the changes. Listeners connect to the
// signals with themselves as context, so a destroyed listener is never called.
//
// The list reads (loginInfo, buddies, blockedUsers, groups, robots) may also be called from a
// background thread, for example by a search queue.
class MessagingClient : public QObject {
    Q_OBJECT
public:
    template<typename T>
    using Then = std::function<void(const MessagingResult<T> &)>;
    using Done = std::function<void(const MessagingStatus &)>;
    enum class OccupantChange { Add, Remove, Ban, Unban };

    using QObject::QObject;

    // The app's client, made on first use (the embedded client on the shared embedded server).
    static MessagingClient *shared();
    // Puts `client` in place (the holder owns it); nullptr goes back to the default.
    static void setShared(MessagingClient *client);
    static void resetShared();

    // --- account and connection
    virtual void configure(const ServerConfig &config) = 0;
    virtual ServerConfig configuration() const = 0;
    // What the operator's app server does for a member it accepted: afterwards the service holds
    // the account `username` with `password`, made now or its password set. Needs no sign-in;
    // called only with a name and password the app server accepted. (A service whose accounts
    // are the app server's own has nothing left to do.)
    virtual void provisionAccount(const QString &username, const QString &password, QObject *context,
                                  Done completion) = 0;
    // The signed-in member's password changed on the app server: the session's later sign-ins
    // (reconnections, the next start's) use `password`. Nothing is sent.
    virtual void updatePassword(const QString &password) = 0;
    virtual void login(const QString &username, const QString &password, QObject *context,
                       Then<LoginInfo> completion) = 0;
    // Signs out and leaves auto-login off. Answers NotLoggedIn when nobody is signed in.
    virtual void logoff(bool unbindPushDevice, QObject *context, Done completion) = 0;
    virtual LoginInfo loginInfo() const = 0;
    virtual bool isAutoLoginEnabled() const = 0;
    // The member resumeSession() would sign in again, known before it runs; empty when
    // auto-login is off.
    virtual QString resumingUsername() const = 0;
    virtual void setAutoLoginEnabled(bool enabled) = 0;
    // At start-up: signs in again with the stored session when auto-login is on; reports
    // through autoLoginStarted (local data loaded) and autoLoginFinished. With nothing to resume
    // from (no kept credential, no secret store), autoLoginFinished alone comes, with
    // NotLoggedIn, and auto-login is off.
    virtual void resumeSession() = 0;
    virtual ConnectionState connectionState() const = 0;
    virtual void setApplicationActive(bool active) = 0;
    virtual void setPushDeviceToken(const QByteArray &token) = 0;
    virtual bool useIp() const = 0;
    virtual void setUseIp(bool useIp) = 0;
    virtual bool deletesConversationOnGroupLeave() const = 0;
    virtual void setDeletesConversationOnGroupLeave(bool deletes) = 0;
    virtual QString version() const = 0;

    // --- push options
    virtual PushOptions pushOptions() const = 0;
    // The nickname alone is set by updating the options with a new nickname.
    virtual void updatePushOptions(const PushOptions &options, QObject *context = nullptr, Done completion = {}) = 0;
    virtual QStringList ignoredGroupIds() const = 0;
    virtual void setGroupPushIgnored(const QString &groupId, bool ignored, QObject *context, Done completion) = 0;

    // --- conversations and the local store (signed in only; empty answers otherwise)
    virtual QList<Conversation> conversations() const = 0;
    // The conversation with `conversationId`, made when it does not exist yet.
    virtual Conversation openConversation(const QString &conversationId, ChatType type) = 0;
    virtual void removeConversations(const QStringList &conversationIds, bool deleteMessages) = 0;
    virtual void setConversationExt(const QString &conversationId, const QVariantMap &ext) = 0;
    // Up to `count` messages older than `beforeMessageId` (ties on equal timestamps kept in
    // arrival order), or when it is empty or unknown older than `beforeTimestamp`; oldest first.
    virtual QList<Message> messagesBefore(const QString &conversationId, qint64 beforeTimestamp, int count,
                                          const QString &beforeMessageId = {}) const = 0;
    virtual std::optional<Message> message(const QString &messageId) const = 0;
    virtual void markAllRead(const QString &conversationId) = 0;
    virtual void markRead(const QString &conversationId, const QString &messageId) = 0;
    virtual void deleteMessage(const QString &conversationId, const QString &messageId) = 0;
    virtual void deleteAllMessages(const QString &conversationId) = 0;
    // Stores a locally made message (a call record) in its conversation; nothing is sent.
    virtual void insertMessage(const Message &message) = 0;
    // Rewrites a stored message's ext; nothing is sent.
    virtual void updateMessageExt(const QString &messageId, const QVariantMap &ext) = 0;

    // --- messages
    // Stores and sends; returns the message as stored (Delivering, or Failed when it cannot
    // leave). The outcome comes with messageSent.
    virtual Message send(const Message &message) = 0;
    // Sends again a failed or pending message; also takes a message that was never stored.
    virtual Message resend(const Message &message) = 0;
    virtual void sendReadAck(const Message &message) = 0;
    virtual void fetchThumbnail(const Message &message, QObject *context, Then<Message> completion) = 0;
    virtual void fetchAttachment(const Message &message, QObject *context, Then<Message> completion) = 0;

    // --- buddies, block list, robots
    virtual QList<Buddy> buddies() const = 0;
    virtual QStringList blockedUsers() const = 0;
    virtual void fetchBuddies(QObject *context, Then<QList<Buddy>> completion) = 0;
    virtual void fetchBlockedUsers(QObject *context, Then<QStringList> completion) = 0;
    virtual void addBuddy(const QString &username, const QString &message, QObject *context, Done completion) = 0;
    // Also on the server: the other side loses the member too.
    virtual void removeBuddy(const QString &username, QObject *context, Done completion) = 0;
    virtual void answerBuddyRequest(const QString &username, bool accept, QObject *context, Done completion) = 0;
    virtual void setBlocked(const QString &username, bool blocked, QObject *context, Done completion) = 0;
    virtual QList<MessagingRobot> robots() const = 0;
    virtual void fetchRobots(QObject *context, Then<QList<MessagingRobot>> completion) = 0;
    // The name the member's own buddy list on the service gives `username` (an XMPP roster
    // item's, which any client of the member's may set); empty when it gives none. Main thread.
    virtual QString buddyName(const QString &username) const
    {
        Q_UNUSED(username)
        return {};
    }

    // --- what the app keeps with the signed-in account's local data (main thread)
    // The value kept under `key`; null when signed out or never kept.
    virtual QJsonValue keptValue(const QString &key) const = 0;
    // Nothing is kept while signed out.
    virtual void keepValue(const QString &key, const QJsonValue &value) = 0;

    // --- groups
    virtual QList<MessagingGroup> groups() const = 0;
    virtual void fetchMyGroups(QObject *context, Then<QList<MessagingGroup>> completion) = 0;
    virtual void fetchGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion) = 0;
    virtual void createGroup(const GroupDraft &draft, QObject *context, Then<MessagingGroup> completion) = 0;
    // `welcomeMessage` goes with Add only.
    virtual void changeOccupants(const QString &groupId, OccupantChange change, const QStringList &usernames,
                                 const QString &welcomeMessage, QObject *context, Then<MessagingGroup> completion) = 0;
    virtual void fetchGroupBans(const QString &groupId, QObject *context, Then<MessagingGroup> completion) = 0;
    // The owner's only; the completion, when given, has the group as it now stands or the refusal.
    virtual void setGroupSubject(const QString &groupId, const QString &subject, QObject *context = nullptr,
                                 Then<MessagingGroup> completion = {}) = 0;
    // `destroy` dissolves a group the member owns; otherwise the member leaves it.
    virtual void leaveGroup(const QString &groupId, bool destroy, QObject *context, Done completion) = 0;
    virtual void setGroupBlocked(const QString &groupId, bool blocked, QObject *context, Done completion) = 0;
    virtual void answerJoinApplication(const QString &groupId, const QString &applicant, bool accept,
                                       const QString &reason, QObject *context, Done completion) = 0;
    virtual void declineGroupInvitation(const QString &groupId, const QString &inviter, const QString &reason,
                                        QObject *context, Done completion) = 0;
    virtual void fetchPublicGroups(const QString &cursor, int pageSize, QObject *context,
                                   Then<GroupPage> completion) = 0;
    virtual void findPublicGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion) = 0;
    virtual void joinPublicGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion) = 0;
    virtual void applyToGroup(const QString &groupId, const QString &message, QObject *context, Done completion) = 0;

    // --- chatrooms (membership is not kept across sign-ins)
    virtual void fetchChatrooms(QObject *context, Then<QList<MessagingChatroom>> completion) = 0;
    // The room with its occupants.
    virtual void fetchChatroom(const QString &chatroomId, QObject *context, Then<MessagingChatroom> completion) = 0;
    // AlreadyInChatroom (with the room as value) when the member is in it already.
    virtual void joinChatroom(const QString &chatroomId, QObject *context, Then<MessagingChatroom> completion) = 0;
    virtual void leaveChatroom(const QString &chatroomId, QObject *context, Done completion) = 0;

    // --- calls (signalling; media comes from the back end)
    virtual void startCall(const QString &username, CallType type, int timeoutSeconds, QObject *context,
                           Then<CallSession> completion) = 0;
    virtual void answerCall(const QString &sessionId) = 0;
    // An error when the session is unknown (an empty id included).
    virtual MessagingStatus endCall(const QString &sessionId, CallReason reason) = 0;
    virtual void setCallMuted(const QString &sessionId, bool muted) = 0;
    // Where the partner's pictures go, made to fill `size` in pixels (their proportions kept,
    // what overflows cut off), or at their own size when it is empty; set again when the view's
    // size changes.
    virtual void setRemoteVideoSink(const QString &sessionId, QVideoSink *sink, QSize size) = 0;
    // Where the member's own picture goes when the back end makes it itself (a test source in
    // place of the camera), likewise; true then, and the call needs no camera.
    virtual bool setLocalVideoSink(const QString &sessionId, QVideoSink *sink, QSize size) = 0;
    // One camera frame in I420; width and height as captured, before any turn.
    virtual void pushLocalVideoFrame(const QString &sessionId, const QByteArray &i420, int width, int height) = 0;
    virtual CallStats callStats(const QString &sessionId) const = 0;

Q_SIGNALS:
    // account and connection
    void autoLoginStarted(const LoginInfo &info, const MessagingStatus &error);
    void autoLoginFinished(const LoginInfo &info, const MessagingStatus &error);
    void loginFinished(const LoginInfo &info, const MessagingStatus &error);
    void connectionStateChanged(ConnectionState state);
    void reconnecting();
    void reconnected(const MessagingStatus &error);
    void loggedInElsewhere();
    void removedFromServer();
    void serviceConfigurationChanged();
    void pushBindingFinished(const MessagingStatus &error);

    // conversations and messages
    void conversationListChanged();
    void unreadCountChanged();
    // Messages that waited while the member was away, in one batch (a network back end: one
    // per page of its archive); they are not reported again through messageReceived. Command
    // messages are left out.
    void offlineMessagesReceived(const QList<Message> &messages);
    void messageReceived(const Message &message);
    // Command messages are reported only, never stored.
    void commandMessageReceived(const Message &message);
    // A send finished; on error the message is Failed.
    void messageSent(const Message &message, const MessagingStatus &error);
    void readAckReceived(const QString &conversationId, const QString &messageId);
    void attachmentStateChanged(const Message &message, const MessagingStatus &error);

    // buddies; `message` is absent when the request carried none (an empty one is kept)
    void buddyRequestReceived(const QString &from, const std::optional<QString> &message);
    // Only when real buddies came or went: `added` with the new names, else with the gone ones.
    void buddyListChanged(const QList<Buddy> &buddies, const QStringList &changed, bool added);
    void removedByBuddy(const QString &username);
    void buddyRequestAnswered(const QString &username, bool accepted);
    void blockListChanged(const QStringList &blocked);
    // The robots the service knows changed (found at sign-in, or a contact turned out to be one).
    void robotListChanged(const QList<MessagingRobot> &robots);
    // Names buddyName gives came, changed or went.
    void buddyNamesChanged();

    // groups
    void groupInvitationReceived(const QString &groupId, const QString &inviter, const QString &message);
    // Invitations are accepted by the service itself.
    void joinedGroupByInvitation(const MessagingGroup &group, const MessagingStatus &error);
    void groupInvitationDeclined(const MessagingGroup &group, const QString &invitee, const QString &reason);
    void joinApplicationReceived(const QString &groupId, const QString &groupName, const QString &applicant,
                                 const QString &reason, const MessagingStatus &error);
    void joinApplicationAnswered(const QString &groupId, const QString &groupName, bool accepted,
                                 const QString &reason);
    void leftGroup(const MessagingGroup &group, LeaveReason reason, const MessagingStatus &error);
    void groupUpdated(const MessagingGroup &group, const MessagingStatus &error);
    void groupListChanged(const QList<MessagingGroup> &groups, const MessagingStatus &error);
    void ignoredGroupsChanged(const QStringList &groupIds);

    // chatrooms
    void chatroomInvitationReceived(const QString &chatroomId, const QString &inviter, const QString &message);
    // Left without asking: Removed or Destroyed.
    void leftChatroom(const MessagingChatroom &chatroom, LeaveReason reason);
    void chatroomMemberJoined(const MessagingChatroom &chatroom, const QString &username);
    void chatroomMemberLeft(const MessagingChatroom &chatroom, const QString &username);

    // calls
    void callStatusChanged(const CallSession &session, CallReason reason, const MessagingStatus &error);
};
