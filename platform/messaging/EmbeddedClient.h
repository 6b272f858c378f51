#pragma once

#include "platform/messaging/StoredMessagingClient.h"

#include <QJsonObject>
#include <QPointer>

class EmbeddedServer;

// The messaging client that runs in-process against an EmbeddedServer. Its data lives in
// `storePath` (StoredMessagingClient); "session.json" also keeps the last account and its
// session token (never the password).
class EmbeddedClient : public StoredMessagingClient {
    Q_OBJECT
public:
    // No server: the shared one. No store path: "messaging" in the documents folder.
    explicit EmbeddedClient(EmbeddedServer *server = nullptr, const QString &storePath = {}, QObject *parent = nullptr);
    ~EmbeddedClient() override;

    void configure(const ServerConfig &config) override;
    ServerConfig configuration() const override;
    void provisionAccount(const QString &username, const QString &password, QObject *context,
                          Done completion) override;
    // The embedded server keeps its own copy of the password, set at the next sign-in
    // (provisionAccount); the session's token stays valid meanwhile.
    void updatePassword(const QString &) override {}
    void login(const QString &username, const QString &password, QObject *context, Then<LoginInfo> completion) override;
    void logoff(bool unbindPushDevice, QObject *context, Done completion) override;
    void resumeSession() override;
    ConnectionState connectionState() const override;
    void setApplicationActive(bool active) override;
    QString version() const override;

    void setGroupPushIgnored(const QString &groupId, bool ignored, QObject *context, Done completion) override;


    Message send(const Message &message) override;
    Message resend(const Message &message) override;
    void sendReadAck(const Message &message) override;
    void fetchThumbnail(const Message &message, QObject *context, Then<Message> completion) override;
    void fetchAttachment(const Message &message, QObject *context, Then<Message> completion) override;

    void fetchBuddies(QObject *context, Then<QList<Buddy>> completion) override;
    void fetchBlockedUsers(QObject *context, Then<QStringList> completion) override;
    void addBuddy(const QString &username, const QString &message, QObject *context, Done completion) override;
    void removeBuddy(const QString &username, QObject *context, Done completion) override;
    void answerBuddyRequest(const QString &username, bool accept, QObject *context, Done completion) override;
    void setBlocked(const QString &username, bool blocked, QObject *context, Done completion) override;
    void fetchRobots(QObject *context, Then<QList<MessagingRobot>> completion) override;

    void fetchMyGroups(QObject *context, Then<QList<MessagingGroup>> completion) override;
    void fetchGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion) override;
    void createGroup(const GroupDraft &draft, QObject *context, Then<MessagingGroup> completion) override;
    void changeOccupants(const QString &groupId, OccupantChange change, const QStringList &usernames,
                         const QString &welcomeMessage, QObject *context, Then<MessagingGroup> completion) override;
    void fetchGroupBans(const QString &groupId, QObject *context, Then<MessagingGroup> completion) override;
    void setGroupSubject(const QString &groupId, const QString &subject, QObject *context = nullptr,
                         Then<MessagingGroup> completion = {}) override;
    void leaveGroup(const QString &groupId, bool destroy, QObject *context, Done completion) override;
    void setGroupBlocked(const QString &groupId, bool blocked, QObject *context, Done completion) override;
    void answerJoinApplication(const QString &groupId, const QString &applicant, bool accept, const QString &reason,
                               QObject *context, Done completion) override;
    void declineGroupInvitation(const QString &groupId, const QString &inviter, const QString &reason, QObject *context,
                                Done completion) override;
    void fetchPublicGroups(const QString &cursor, int pageSize, QObject *context, Then<GroupPage> completion) override;
    void findPublicGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion) override;
    void joinPublicGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion) override;
    void applyToGroup(const QString &groupId, const QString &message, QObject *context, Done completion) override;

    void fetchChatrooms(QObject *context, Then<QList<MessagingChatroom>> completion) override;
    void fetchChatroom(const QString &chatroomId, QObject *context, Then<MessagingChatroom> completion) override;
    void joinChatroom(const QString &chatroomId, QObject *context, Then<MessagingChatroom> completion) override;
    void leaveChatroom(const QString &chatroomId, QObject *context, Done completion) override;

    void startCall(const QString &username, CallType type, int timeoutSeconds, QObject *context,
                   Then<CallSession> completion) override;
    void answerCall(const QString &sessionId) override;
    MessagingStatus endCall(const QString &sessionId, CallReason reason) override;
    void setCallMuted(const QString &sessionId, bool muted) override;
    void setRemoteVideoSink(const QString &sessionId, QVideoSink *sink, QSize size) override;
    bool setLocalVideoSink(const QString &sessionId, QVideoSink *sink, QSize size) override;
    void pushLocalVideoFrame(const QString &sessionId, const QByteArray &i420, int width, int height) override;
    CallStats callStats(const QString &sessionId) const override;
    // No media leaves the process: the frames handed over are only counted, the last one kept.
    struct LocalVideoFrame {
        QString sessionId;
        QByteArray i420;
        int width = 0;
        int height = 0;
    };
    int localVideoFrameCount() const { return m_localVideoFrames; }
    LocalVideoFrame lastLocalVideoFrame() const { return m_lastLocalVideoFrame; }

protected:
    void fetchOnArrival(const QString &messageId) override;

private:
    friend class EmbeddedServer;

    // Like complete, unless the server holds the answers to `operation` for a test.
    template<typename T>
    void answer(const QString &operation, QObject *context, const Then<T> &completion, const MessagingResult<T> &result);
    void answer(const QString &operation, QObject *context, const Done &completion, const MessagingStatus &status);
    // Why a remote request cannot go out now, if it cannot.
    MessagingStatus unavailable() const override;
    // unavailable(), else a failure the server was told to inject into `operation`.
    MessagingStatus unavailableFor(const QString &operation) const;

    // Leaves the server and closes the account.
    void endSession();
    void connectSession();
    Message submit(Message message);
    MessagingStatus download(Message &message, bool thumbnails);
    // Thumbnail or attachment of a stored message: completion first, then the state event.
    void fetchStored(const Message &message, bool thumbnail, QObject *context, Then<Message> completion);

    // Envelopes from the server, in the order it sent them.
    void receive(const QJsonObject &envelope);
    // Tells the server that `member`'s client keeps what waited in its store under `rows`.
    void takeWaiting(const QString &member, const QList<qint64> &rows);

    QPointer<EmbeddedServer> m_server;
    ServerConfig m_config;
    ConnectionState m_connection = ConnectionState::Disconnected;
    int m_localVideoFrames = 0;
    LocalVideoFrame m_lastLocalVideoFrame;
};
