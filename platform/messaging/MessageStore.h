#pragma once

#include "platform/messaging/Buddy.h"
#include "platform/messaging/Conversation.h"
#include "platform/messaging/Message.h"
#include "platform/messaging/MessagingGroup.h"
#include "platform/messaging/MessagingRobot.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <unordered_map>

class QSqlQuery;

// One account's local messaging data in one SQLite file: conversations, messages with their
// read and delivery state, the buddy, block, group and robot lists, the notices handled, and
// small settings.
// It knows nothing of the transport, so any client back end can keep its data here.
// Main thread only.
class MessageStore {
public:
    // Opens or creates the store at `filePath`; attachments go to `filesPath`.
    MessageStore(const QString &filePath, const QString &filesPath);
    ~MessageStore();
    MessageStore(const MessageStore &) = delete;
    MessageStore &operator=(const MessageStore &) = delete;

    bool isOpen() const;
    QString filesPath() const { return m_filesPath; }
    // A new, unused file name in the attachments folder.
    QString newFilePath(const QString &suffix) const;

    // --- conversations
    // Read from the file once, then kept: each change of a conversation (a message written,
    // read, deleted; its ext) has only that conversation read again, so a list refreshed on
    // every new message decodes one latest message, not all of them.
    QList<Conversation> conversations() const;
    std::optional<Conversation> conversation(const QString &conversationId) const;
    // Makes the conversation when it does not exist; true when it was made.
    bool ensureConversation(const QString &conversationId, ChatType type);
    void removeConversations(const QStringList &conversationIds, bool deleteMessages);
    void setConversationExt(const QString &conversationId, const QVariantMap &ext);

    // --- messages
    // A message is the same message when its sender sent it with the same id in the same
    // conversation. Its id in the store is that id, unless another message holds it already
    // (a different sender's, or another conversation's): then it gets an id of its own, and the
    // one it travelled with is kept beside it (remoteId).

    // Adds a message made here (its id is its own) and its conversation; false when its id is
    // stored already.
    bool insertMessage(const Message &message);
    // Adds several made here in one transaction; answers how many were new.
    int insertMessages(const QList<Message> &messages);
    // Adds messages that came from elsewhere, in one transaction: each once, whatever is
    // repeated. Answers those that were new, with the id each has in the store.
    QList<Message> insertArrivals(const QList<Message> &messages);
    // The stored message `sender` sent as `remoteId` in `conversationId`.
    std::optional<Message> arrival(const QString &conversationId, const QString &sender,
                                    const QString &remoteId) const;
    // The id a stored message travelled with; empty when it is not stored.
    QString remoteId(const QString &messageId) const;
    // Rewrites a stored message (state, bodies, flags, ext); false when it is not stored.
    bool updateMessage(const Message &message);
    // Rewrites several in one transaction.
    void updateMessages(const QList<Message> &messages);
    std::optional<Message> message(const QString &messageId) const;
    bool hasMessage(const QString &messageId) const;
    // The member's messages that are still on their way, oldest first (a network back end
    // sends them again after a reconnection).
    QList<Message> outgoingInFlight() const;
    // The member's own messages in `conversationId` that went (not failed) and are not yet
    // acknowledged as read, up to `messageId` and with it in the conversation's order, oldest
    // first.
    QList<Message> unacknowledgedUpTo(const QString &conversationId, const QString &messageId) const;
    QList<Message> messagesBefore(const QString &conversationId, qint64 beforeTimestamp, int count,
                                  const QString &beforeMessageId = {}) const;
    int unreadCount(const QString &conversationId) const;
    // True when anything changed.
    bool markAllRead(const QString &conversationId);
    bool markRead(const QString &conversationId, const QString &messageId);
    bool deleteMessage(const QString &conversationId, const QString &messageId);
    void deleteAllMessages(const QString &conversationId);

    // --- lists, each kept in the given order
    QList<Buddy> buddies() const;
    void setBuddies(const QList<Buddy> &buddies);
    QStringList blockedUsers() const;
    void setBlockedUsers(const QStringList &usernames);
    QList<MessagingGroup> groups() const;
    void setGroups(const QList<MessagingGroup> &groups);
    QList<MessagingRobot> robots() const;
    void setRobots(const QList<MessagingRobot> &robots);

    // --- notices handled (an invitation, an application ...), so a copy of one is not acted on
    // again. `kind` keeps apart what one kind's flood must not push out of another's.
    struct HandledNotice {
        int kind = 0;
        QString sender;
        QString key;
    };
    bool isNoticeHandled(const HandledNotice &notice) const;
    // Keeps `notices` as handled at `at`, in one transaction.
    void keepHandledNotices(const QList<HandledNotice> &notices, qint64 at);
    void forgetHandledNotice(const HandledNotice &notice);
    // Of each kind of `senders` (kind, sender) each of them keeps his `perSender` newest, and the
    // kind its `inAll` newest; in one transaction.
    void boundHandledNotices(const QSet<std::pair<int, QString>> &senders, int perSender, int inAll);

    // --- small settings (JSON values)
    QJsonValue setting(const QString &key) const;
    void setSetting(const QString &key, const QJsonValue &value);

private:
    QSqlQuery query(const QString &sql) const;
    // The statement for `sql`, prepared on first use and kept; the caller reads its rows to the
    // end (or finishes it) before it runs again.
    QSqlQuery &prepared(const QString &sql) const;
    bool exec(QSqlQuery &query) const;
    bool createSchema();
    // Moves a store of an earlier version to this one, keeping every message.
    bool migrate(int version);
    bool writeMessage(const Message &message, const QString &remoteId);
    QList<Message> readMessages(QSqlQuery &query) const;
    // Runs `query` and answers the first message it finds.
    std::optional<Message> firstMessage(QSqlQuery &query) const;
    QList<Message> readPage(QSqlQuery &page) const;
    // The message whose columns start at `first`.
    static Message messageAt(const QSqlQuery &query, int first);
    // All conversations, or only the one given.
    QList<Conversation> readConversations(const std::optional<QString> &onlyId) const;
    // The kept conversations: `conversationId` changed, or (empty) the list itself changed.
    void changed(const QString &conversationId) const;
    // The conversation of a stored message; empty when there is none.
    QString conversationOf(const QString &messageId) const;
    template<typename Fn>
    void transaction(Fn &&fn);

    QString m_connectionName;
    QString m_filesPath;
    QSqlDatabase m_db;
    bool m_open = false;
    // Prepared once: the history page runs on every scroll, and these statements for each
    // message sent, received or confirmed.
    mutable std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_prepared;
    // The conversations as last read, in list order; the ids read again before the next use.
    mutable std::optional<QList<Conversation>> m_conversations;
    mutable QHash<QString, qsizetype> m_conversationRows;
    mutable QSet<QString> m_changedConversations;
};
