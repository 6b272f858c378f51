#pragma once

#include "platform/messaging/Buddy.h"
#include "platform/messaging/CallSession.h"
#include "platform/messaging/Message.h"
#include "platform/messaging/MessagingChatroom.h"
#include "platform/messaging/MessagingError.h"
#include "platform/messaging/MessagingGroup.h"
#include "platform/messaging/MessagingRobot.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class EmbeddedClient;
class QSqlQuery;
class QTemporaryDir;
class RemotePeer;
class Timer;

// An in-process stand-in for the messaging server: accounts, buddies, block lists, groups,
// chatrooms, robots, offline queues, attachments and call signalling, kept in its own SQLite
// file. Several clients and remote peers can use one server in one process.
//
// It talks to its members through envelopes (JSON objects with a "type"). A member signed in
// through an EmbeddedClient gets them queued on the main thread; a member acted by a peer
// made reachable (peer()) finds them in the peer's inbox; anyone else finds them waiting at
// the next sign-in, kept (the newest kWaitingLimit) until the member's client has stored them,
// so a stop on the way loses nothing. The acting member of every request is the one the
// session or peer stands for; what a message claims as its sender is never trusted.
class EmbeddedServer : public QObject {
    Q_OBJECT
public:
    // What waits for a member signed in nowhere: beyond it the oldest is dropped.
    static constexpr int kWaitingLimit = 10000;

    // `databasePath` ":memory:" keeps everything in memory (tests).
    explicit EmbeddedServer(const QString &databasePath = {}, QObject *parent = nullptr);
    ~EmbeddedServer() override;

    // The app's server, made on first use under the library folder.
    static EmbeddedServer *shared();
    static void resetShared();

    // --- provisioning (what the app server would do)
    MessagingStatus createAccount(const QString &username, const QString &password);
    // Creates the account, or gives an existing one `password`; a changed password ends the
    // stored sessions of other devices. Fails only as createAccount does (and by failNext).
    MessagingStatus provisionAccount(const QString &username, const QString &password);
    // A connected member is told it was removed from the server.
    MessagingStatus deleteAccount(const QString &username);
    bool hasAccount(const QString &username) const;
    // Makes `a` and `b` buddies at once.
    MessagingStatus makeFriends(const QString &a, const QString &b);
    void setRobots(const QList<MessagingRobot> &robots);
    QString createChatroom(const QString &owner, const QString &subject, const QString &description, int maxOccupants);
    // Members in the room are told the room is gone.
    void destroyChatroom(const QString &chatroomId);
    // Takes `username` out of a room, telling it so.
    void removeFromChatroom(const QString &chatroomId, const QString &username);

    // --- acting as another member
    RemotePeer peer(const QString &username);
    // `username` picks up every call placed to it after `delayMs` on the app's clock, also
    // while no device of it is signed in; a negative delay stops it. Kept for this run only.
    void answerCallsAfter(const QString &username, int delayMs);
    // `username` answers every one-to-one message sent to it, `delayMs` after it came on the
    // app's clock, by what `answer` sends as `self`, also while no device of it is signed in:
    // then it takes its messages itself and nothing is kept for it. A member who answers so
    // is never answered in turn. Kept for this run only.
    using Answer = std::function<void(RemotePeer &self, const Message &message)>;
    void answerMessagesAfter(const QString &username, int delayMs, Answer answer);

    // --- test controls
    // The member signed in for `username` is told it signed in elsewhere and is cut off.
    void kickAsLoggedInElsewhere(const QString &username);
    // An unreachable member is disconnected; what is sent to it waits until it is back.
    void setReachable(const QString &username, bool reachable);
    // While held, sends are accepted but neither delivered nor confirmed.
    void holdDeliveries(bool hold);
    void deliverPending();
    // Text containing any of these words is refused with ForbiddenWords.
    void setForbiddenWords(const QStringList &words);
    // The next request named `operation` ("login", "provisionAccount", "send", "addBuddy", "fetchGroup",
    // "fetchMyGroups", "fetchPublicGroups", "findPublicGroup", "fetchGroupBans",
    // "setGroupPushIgnored", "setGroupSubject", "fetchChatrooms", "fetchChatroom",
    // "fetchBlockedUsers", "fetchThumbnail", "fetchAttachment", ...) fails
    // with `error`.
    void failNext(const QString &operation, const MessagingError &error);
    // While held, a client's answers to `operation` (named as for failNext) wait; releasing
    // hands them over in the order they were made. "takeWaiting" holds a client's word that it
    // kept what waited for it (takeWaiting).
    void holdAnswers(const QString &operation, bool hold);
    // Hands over only the held answer made `index`-th (from 0) and holds the others on.
    void releaseHeldAnswer(const QString &operation, int index);
    // Keeps `answer` for later when `operation` is held; false (nothing kept) otherwise.
    bool deferAnswer(const QString &operation, std::function<void()> answer);

    // --- requests (the acting member first)
    // A session token on success.
    MessagingResult<QString> login(const QString &username, const QString &password);
    MessagingStatus resume(const QString &username, const QString &token);
    void attach(const QString &username, EmbeddedClient *client);
    void detach(const QString &username, EmbeddedClient *client);
    bool isAttached(const QString &username, const EmbeddedClient *client) const;
    // The member's client has kept what waited for it under `rows` (an envelope's "rows"): they
    // are forgotten. Until then they stay and go again at the member's next sign-in.
    void takeWaiting(const QString &actor, const QList<qint64> &rows);

    // Stores the files of an attachment body and fills its remote paths.
    MessagingStatus upload(MessageBody &body);
    std::optional<QByteArray> blob(const QString &remotePath) const;
    // Takes a message from `actor`; the outcome reaches `actor` as a "sent" envelope.
    void send(const QString &actor, const Message &message);
    void readAck(const QString &actor, const QString &messageId);

    QList<Buddy> roster(const QString &actor) const;
    MessagingStatus requestBuddy(const QString &actor, const QString &username, const std::optional<QString> &message);
    MessagingStatus answerBuddyRequest(const QString &actor, const QString &requester, bool accept);
    MessagingStatus removeBuddy(const QString &actor, const QString &username);
    QStringList blockedUsers(const QString &actor) const;
    MessagingStatus setBlocked(const QString &actor, const QString &username, bool blocked);
    QList<MessagingRobot> robots() const;

    QList<MessagingGroup> groupsOf(const QString &actor) const;
    MessagingResult<MessagingGroup> group(const QString &actor, const QString &groupId) const;
    MessagingResult<MessagingGroup> createGroup(const QString &actor, const GroupDraft &draft);
    MessagingResult<MessagingGroup> addOccupants(const QString &actor, const QString &groupId, const QStringList &users,
                                                 const QString &welcomeMessage);
    MessagingResult<MessagingGroup> removeOccupants(const QString &actor, const QString &groupId,
                                                    const QStringList &users, bool ban);
    MessagingResult<MessagingGroup> unbanOccupants(const QString &actor, const QString &groupId,
                                                   const QStringList &users);
    MessagingResult<MessagingGroup> setGroupSubject(const QString &actor, const QString &groupId,
                                                    const QString &subject);
    MessagingStatus leaveGroup(const QString &actor, const QString &groupId, bool destroy);
    MessagingResult<MessagingGroup> setGroupBlocked(const QString &actor, const QString &groupId, bool blocked);
    MessagingStatus answerJoinApplication(const QString &actor, const QString &groupId, const QString &applicant,
                                          bool accept, const QString &reason);
    MessagingStatus declineGroupInvitation(const QString &actor, const QString &groupId, const QString &inviter,
                                           const QString &reason);
    MessagingResult<GroupPage> publicGroups(const QString &cursor, int pageSize) const;
    MessagingResult<MessagingGroup> joinPublicGroup(const QString &actor, const QString &groupId);
    MessagingStatus applyToGroup(const QString &actor, const QString &groupId, const QString &message);

    QList<MessagingChatroom> chatrooms() const;
    MessagingResult<MessagingChatroom> chatroom(const QString &chatroomId) const;
    MessagingResult<MessagingChatroom> joinChatroom(const QString &actor, const QString &chatroomId);
    MessagingStatus leaveChatroom(const QString &actor, const QString &chatroomId);
    MessagingStatus inviteToChatroom(const QString &actor, const QString &chatroomId, const QString &username,
                                     const QString &message);

    MessagingResult<CallSession> startCall(const QString &actor, const QString &username, CallType type,
                                           int timeoutSeconds);
    MessagingStatus answerCall(const QString &actor, const QString &sessionId);
    MessagingStatus endCall(const QString &actor, const QString &sessionId, CallReason reason);

    // Checks `failNext`; an error when the operation is to fail now.
    MessagingStatus injectedFailure(const QString &operation);
    // Where peers' outgoing attachments are prepared.
    QString scratchPath();

private:
    friend class RemotePeer;

    struct Call {
        QString caller;
        QString callee;
        CallType type = CallType::Voice;
        CallStatus status = CallStatus::Calling;
        QPointer<Timer> timeout;
    };
    struct Held {
        QString actor;
        Message message;
    };

    QSqlDatabase &database() const;
    bool createSchema() const;
    QSqlQuery prepared(const QString &sql) const;
    bool run(QSqlQuery &query) const;
    QString nextId();

    bool isOnline(const QString &username) const;
    // Hands `envelope` to the member now or keeps it for the next sign-in; `transient`
    // envelopes are dropped when the member is away.
    void post(const QString &username, const QJsonObject &envelope, bool transient = false);
    void scheduleDrain();
    void drain();
    void moveOutboxOffline(const QString &username);
    void deliverOffline(const QString &username);
    // Drops the oldest of what waits for `username` beyond kWaitingLimit.
    void boundWaiting(const QString &username);
    void dispatch(const Held &held);

    bool areFriends(const QString &a, const QString &b) const;
    bool isBlockedBy(const QString &owner, const QString &username) const;
    std::optional<QJsonObject> groupRow(const QString &groupId) const;
    QStringList groupMembers(const QString &groupId) const;
    QStringList groupBans(const QString &groupId) const;
    bool isGroupBlockedBy(const QString &groupId, const QString &username) const;
    MessagingGroup groupFor(const QString &groupId, const QString &viewer) const;
    void addGroupMember(const QString &groupId, const QString &username);
    void removeGroupMember(const QString &groupId, const QString &username);
    void notifyGroupUpdated(const QString &groupId, const QStringList &except);
    void leaveAllChatrooms(const QString &username);
    void endCallsOf(const QString &username);
    void finishCall(const QString &sessionId, CallReason reason);
    void postCall(const QString &username, const QString &sessionId, CallStatus status, CallReason reason);

    QString putBlob(const QByteArray &data);

    QString m_connectionName;
    QString m_databasePath;
    mutable QSqlDatabase m_db; // opened on first use
    mutable bool m_opened = false;
    std::unique_ptr<QTemporaryDir> m_scratch; // thumbnails made for peers
    QHash<QString, QPointer<EmbeddedClient>> m_sessions;
    QSet<QString> m_peers;
    QSet<QString> m_unreachable;
    QHash<QString, QList<QJsonObject>> m_outbox;
    QHash<QString, QList<QJsonObject>> m_peerInbox;
    // Waiting rows handed to a member's session and not yet taken, which a second delivery skips.
    QHash<QString, QSet<qint64>> m_handedOver;
    QHash<QString, int> m_waitingCounts; // rows in the store by member, once counted
    bool m_drainScheduled = false;
    QHash<QString, QStringList> m_roomMembers;
    QHash<QString, Call> m_calls;
    QHash<QString, int> m_answerDelays;
    struct Responder {
        int delayMs = 0;
        Answer answer;
    };
    QHash<QString, Responder> m_responders;
    bool m_holding = false;
    QList<Held> m_held;
    QStringList m_forbiddenWords;
    QHash<QString, MessagingError> m_failures;
    QHash<QString, QList<std::function<void()>>> m_heldAnswers; // by operation, while held
};
