#pragma once

#include "platform/messaging/MessagingClient.h"

#include <QMutex>
#include <QPointer>

#include <memory>

class MessageStore;
class UserDefaults;

// The local half every back end of the service shares: the signed-in account's MessageStore
// ("<account>.sqlite" and "<account>/files" under `storePath`), the lists other threads read,
// the session flags kept in "session.json" (never a password), and the queued delivery of
// answers and signals. A back end adds the transport: signing in, sending, and what the
// server reports.
class StoredMessagingClient : public MessagingClient {
    Q_OBJECT
public:
    // No store path: "messaging" in the documents folder.
    explicit StoredMessagingClient(const QString &storePath = {}, QObject *parent = nullptr);
    ~StoredMessagingClient() override;

    // The account's store file name: the name itself when it is a plain file name, else a hash.
    static QString storeName(const QString &username);

    LoginInfo loginInfo() const override;
    bool isAutoLoginEnabled() const override;
    QString resumingUsername() const override;
    void setAutoLoginEnabled(bool enabled) override;
    bool useIp() const override;
    void setUseIp(bool useIp) override;
    bool deletesConversationOnGroupLeave() const override;
    void setDeletesConversationOnGroupLeave(bool deletes) override;

    // No push service runs here: the token is kept and the binding reported at each sign-in.
    void setPushDeviceToken(const QByteArray &token) override;
    PushOptions pushOptions() const override;
    // Kept in the account's store (the service keeps no more of them).
    void updatePushOptions(const PushOptions &options, QObject *context = nullptr, Done completion = {}) override;
    QStringList ignoredGroupIds() const override;

    QList<Conversation> conversations() const override;
    Conversation openConversation(const QString &conversationId, ChatType type) override;
    void removeConversations(const QStringList &conversationIds, bool deleteMessages) override;
    void setConversationExt(const QString &conversationId, const QVariantMap &ext) override;
    QList<Message> messagesBefore(const QString &conversationId, qint64 beforeTimestamp, int count,
                                  const QString &beforeMessageId = {}) const override;
    std::optional<Message> message(const QString &messageId) const override;
    void markAllRead(const QString &conversationId) override;
    void markRead(const QString &conversationId, const QString &messageId) override;
    void deleteMessage(const QString &conversationId, const QString &messageId) override;
    void deleteAllMessages(const QString &conversationId) override;
    void insertMessage(const Message &message) override;
    void updateMessageExt(const QString &messageId, const QVariantMap &ext) override;

    QList<Buddy> buddies() const override;
    QStringList blockedUsers() const override;
    QList<MessagingRobot> robots() const override;
    QList<MessagingGroup> groups() const override;

    QJsonValue keptValue(const QString &key) const override;
    void keepValue(const QString &key, const QJsonValue &value) override;

protected:
    // Runs `fn` later on the main thread, in order with every other answer and signal;
    // dropped when `context` (if any) or this client is gone.
    void post(QObject *context, std::function<void()> fn);
    void later(std::function<void()> fn) { post(nullptr, std::move(fn)); }
    // `completion` held by its asker from the moment of the request: run later only while
    // `context` (if any) lives. A request that waits on the server holds its asker so, and
    // completes with no context, since the context may be gone by the time the answer comes.
    template<typename Completion>
    static Completion heldBy(QObject *context, Completion completion)
    {
        if (!context || !completion)
            return completion;
        return [guard = QPointer<QObject>(context), completion](const auto &...result) {
            if (guard)
                completion(result...);
        };
    }
    template<typename T>
    void complete(QObject *context, const Then<T> &completion, const MessagingResult<T> &result)
    {
        if (completion)
            post(context, [completion, result] { completion(result); });
    }
    void complete(QObject *context, const Done &completion, const MessagingStatus &status);

    // Why a request to the service cannot go out now (signed out, not connected), if it cannot.
    virtual MessagingStatus unavailable() const = 0;
    bool hasPushToken() const { return !m_pushToken.isEmpty(); }

    MessageStore *store() const { return m_store.get(); }
    UserDefaults *session() const { return m_session; }
    void storeSwitch(const QString &key, bool on);
    // The session's key for the member last signed in, whom auto-login signs in again.
    static const QString &lastUserKey();
    QString username() const;
    void openAccount(const QString &username);
    void closeAccount();

    void storePushOptions(const PushOptions &options);
    // Keeps the ignored groups and re-marks the kept groups; ignoredGroupsChanged follows.
    void storeIgnoredGroups(const QStringList &groupIds);

    // Takes the server's roster; reports only buddies that really came or went.
    void applyRoster(const QList<Buddy> &roster);
    void setBlockedLocally(const QStringList &blocked);
    // Keeps the robots the service knows; robotListChanged follows when they changed.
    void setRobotsLocally(const QList<MessagingRobot> &robots);
    void setGroupsLocally(QList<MessagingGroup> groups);
    void keepGroup(const MessagingGroup &group);
    // Forgets the group, and its conversation when the member asked for that.
    void dropGroup(const QString &groupId);
    bool keepsGroup(const QString &groupId) const;
    std::optional<MessagingGroup> keptGroup(const QString &groupId) const;

    // --- sending
    // Makes `message` the member's own and on its way (Delivering), and gives the service its
    // own copy of each attachment file not yet uploaded, kept for a resend, so the sender's
    // file may go at once. The copy is made even when the message cannot go now (a later
    // resend finds it) and never again for a file that is already the service's. `problem`
    // (why it cannot go, if it cannot) keeps the first failure met.
    void makeOutgoing(Message &message, MessagingStatus &problem) const;
    // Stores the outgoing message, Failed when there is a `problem`, which messageSent then
    // reports; true when the message may go out.
    bool storeOutgoing(Message &message, const MessagingStatus &problem);

    // A message as the member keeps it on arrival; what the sender claims is not trusted. A back
    // end marks an arrival that asks for no read acknowledgement as acknowledged already.
    static Message incoming(Message message);
    // Stores what is new (once, whatever is repeated; a message is its sender's id in its
    // conversation, see MessageStore), reports it (in one batch when `offline`) and has
    // fetchOnArrival get the files that come without being asked for. Command messages are
    // reported, never stored.
    void receiveMessages(const QList<Message> &messages, bool offline);
    // Fetches the thumbnails, or the voice file, of a stored message that has just arrived,
    // and reports attachmentStateChanged.
    virtual void fetchOnArrival(const QString &messageId) = 0;

private:
    QString m_storePath;
    UserDefaults *m_session = nullptr;
    std::unique_ptr<MessageStore> m_store;
    QByteArray m_pushToken;

    // Guards what other threads may read.
    mutable QMutex m_lock;
    QString m_username;
    QList<Buddy> m_buddies;
    QStringList m_blocked;
    QList<MessagingGroup> m_groups;
    QList<MessagingRobot> m_robots;
};
