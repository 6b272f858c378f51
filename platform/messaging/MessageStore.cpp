/*
 * Keeps messages, conversations, contact lists, handled notices and settings in an SQLite file,
 * reached through a connection named uniquely for each instance, plus a directory for attachment
 * files. The constructor creates or upgrades the schema and sets m_open, which the conversation
 * and page reads check first. Statements go through query() for one-off SQL or prepared() for a
 * statement cached per SQL text; exec() logs failures, and transaction() groups writes into one
 * commit. The conversation list is cached: writes call changed() to mark one conversation for
 * rereading or to drop the whole cache, and conversations() refreshes it on demand.
 */
#include "platform/messaging/MessageStore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <limits>

namespace {
// 1: messages keep the id they travelled with (remote_id). 2: the notices handled (notice).
constexpr int kSchemaVersion = 2;
// messageAt reads these columns by offset and writeMessage binds them in this order, so all three
// must change together.
const char kMessageColumns[] = "id, conversation_id, chat_type, sender, receiver, group_sender, outgoing, ts, is_read, "
                               "is_read_acked, encrypted, delivery, bodies, ext";

// Only arrays and objects are written; any other value becomes an empty object, which is why
// setSetting wraps scalars in an array first.
QString jsonText(const QJsonValue &value)
{
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

// Text that does not parse gives a null document, whose object() and array() are empty, so bad
// stored JSON reads as no bodies or an empty map.
QJsonDocument parsed(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8());
}

QString bodiesText(const QList<MessageBody> &bodies)
{
    QJsonArray array;
    for (const MessageBody &body : bodies)
        array.append(body.toJson());
    return jsonText(array);
}

QString mapText(const QVariantMap &map)
{
    return jsonText(QJsonObject::fromVariantMap(map));
}
} // namespace

// Each store registers its own named connection, so several stores never share Qt's default
// connection.
MessageStore::MessageStore(const QString &filePath, const QString &filesPath)
    : m_connectionName(QStringLiteral("velmora-message-store-") + QUuid::createUuid().toString(QUuid::Id128))
    , m_filesPath(filesPath)
{
    // Both directories are made before opening; mkpath also succeeds when they already exist.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    QDir().mkpath(filesPath);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(filePath);
    // When the file cannot be opened, this is logged and the schema step never runs.
    if (!m_db.open()) {
        qWarning("message store: cannot open: %s", qPrintable(m_db.lastError().text()));
        return;
    }
    m_open = createSchema();
    if (!m_open)
        return;
}

// Cached statements and the handle are released before removeDatabase, since Qt warns and keeps a
// connection that queries still use.
MessageStore::~MessageStore()
{
    m_prepared.clear();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool MessageStore::isOpen() const
{
    return m_open;
}

// Gives a random 32-hex-digit name under the files directory, e.g. ".jpg" gives
// <files>/<uuid>.jpg. The file itself is not created.
QString MessageStore::newFilePath(const QString &suffix) const
{
    return m_filesPath + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128) + suffix;
}

QSqlQuery MessageStore::query(const QString &sql) const
{
    QSqlQuery query(m_db);
    // Rows are read once, in order; a scrollable query would keep a copy of every row.
    query.setForwardOnly(true);
    query.prepare(sql);
    return query;
}

// Statements are cached by SQL text for the store's lifetime. Because one object serves every
// caller of the same SQL, callers bind fresh values each time and read out and finish() their
// results before returning.
QSqlQuery &MessageStore::prepared(const QString &sql) const
{
    std::unique_ptr<QSqlQuery> &statement = m_prepared[sql];
    if (!statement) {
        statement = std::make_unique<QSqlQuery>(m_db);
        statement->setForwardOnly(true);
        statement->prepare(sql);
    }
    return *statement;
}

bool MessageStore::exec(QSqlQuery &query) const
{
    if (query.exec())
        return true;
    qWarning("message store: %s", qPrintable(query.lastError().text()));
    return false;
}

// Runs the writes fn makes in one commit, which also spares SQLite a separate commit per row.
template<typename Fn>
void MessageStore::transaction(Fn &&fn)
{
    m_db.transaction();
    fn();
    m_db.commit();
}

bool MessageStore::createSchema()
{
    QSqlQuery version(m_db);
    const int stored = version.exec(QStringLiteral("PRAGMA user_version")) && version.next() ? version.value(0).toInt() : 0;
    version.finish();
    // A file from a newer schema is refused, so statements from this version never alter it.
    if (stored > kSchemaVersion) {
        qWarning("message store: written by a newer version (%d)", stored);
        return false;
    }
    QSqlQuery existing(m_db);
    // Migration runs only when the message table already exists; a new file gets the current
    // tables straight from the statements below. It must come before them because message_origin
    // indexes remote_id, which a version-0 table lacks.
    const bool made = existing.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'message'")) && existing.next();
    existing.finish();
    if (made && stored < kSchemaVersion && !migrate(stored))
        return false;
    // WAL with synchronous NORMAL lets reads proceed during a write and syncs less often, at the
    // risk of losing the last commits on power loss.
    const char *statements[] = {
        "PRAGMA journal_mode = WAL",
        "PRAGMA synchronous = NORMAL",
        "CREATE TABLE IF NOT EXISTS conversation(id TEXT PRIMARY KEY, type INTEGER NOT NULL, ext TEXT NOT NULL)",
        // seq keeps the arrival order among equal timestamps; remote_id is the id the message
        // travelled with, which with its conversation and sender makes the message.
        ("CREATE TABLE IF NOT EXISTS message(seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, "
         "conversation_id TEXT NOT NULL, chat_type INTEGER NOT NULL, sender TEXT, receiver TEXT, "
         "group_sender TEXT, outgoing INTEGER NOT NULL, ts INTEGER NOT NULL, is_read INTEGER NOT NULL, "
         "is_read_acked INTEGER NOT NULL, encrypted INTEGER NOT NULL, delivery INTEGER NOT NULL, "
         "bodies TEXT NOT NULL, ext TEXT NOT NULL, remote_id TEXT NOT NULL)"),
        "CREATE UNIQUE INDEX IF NOT EXISTS message_origin ON message(conversation_id, sender, remote_id)",
        "CREATE INDEX IF NOT EXISTS message_page ON message(conversation_id, ts, seq)",
        "CREATE INDEX IF NOT EXISTS message_unread ON message(conversation_id) WHERE is_read = 0 AND outgoing = 0",
        // What a partner's read marker acknowledges.
        "CREATE INDEX IF NOT EXISTS message_unacked ON message(conversation_id, ts, seq) WHERE is_read_acked = 0 AND "
        "outgoing = 1",
        ("CREATE TABLE IF NOT EXISTS buddy(pos INTEGER PRIMARY KEY, username TEXT NOT NULL, follow INTEGER NOT NULL, "
         "pending INTEGER NOT NULL)"),
        "CREATE TABLE IF NOT EXISTS blocked(pos INTEGER PRIMARY KEY, username TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS grp(pos INTEGER PRIMARY KEY, record TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS robot(pos INTEGER PRIMARY KEY, username TEXT NOT NULL, nickname TEXT)",
        "CREATE TABLE IF NOT EXISTS setting(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        // seq keeps the order they were handled in, at when.
        ("CREATE TABLE IF NOT EXISTS notice(seq INTEGER PRIMARY KEY, kind INTEGER NOT NULL, sender TEXT NOT NULL, "
         "key TEXT NOT NULL, at INTEGER NOT NULL)"),
        "CREATE UNIQUE INDEX IF NOT EXISTS notice_key ON notice(kind, sender, key)",
        "CREATE INDEX IF NOT EXISTS notice_kind ON notice(kind)",
    };
    // The first failing statement stops the rest and leaves the version unstamped, so the next
    // open tries again.
    for (const char *sql : statements) {
        QSqlQuery statement(m_db);
        if (!statement.exec(QLatin1String(sql))) {
            qWarning("message store: %s", qPrintable(statement.lastError().text()));
            return false;
        }
    }
    QSqlQuery mark(m_db);
    return mark.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
}

// In one transaction: a store that cannot move stays as it was, for a later version to try.
bool MessageStore::migrate(int version)
{
    QStringList statements;
    if (version < 1) {
        // Messages were one per id, whoever sent them: each keeps its id as the one it came with.
        statements << QStringLiteral("ALTER TABLE message ADD COLUMN remote_id TEXT NOT NULL DEFAULT ''")
                   << QStringLiteral("UPDATE message SET remote_id = id");
    }
    // For a store at version 1 the list is empty and the transaction just commits; for version 0
    // it adds remote_id and copies each id into it.
    m_db.transaction();
    for (const QString &sql : std::as_const(statements)) {
        QSqlQuery statement(m_db);
        if (!statement.exec(sql)) {
            qWarning("message store: cannot move to version %d: %s", kSchemaVersion,
                     qPrintable(statement.lastError().text()));
            m_db.rollback();
            return false;
        }
    }
    return m_db.commit();
}

// --- conversations

QList<Conversation> MessageStore::conversations() const
{
    // On the first call, or after the cache was dropped, every row is read and each id is indexed
    // by its position in the list.
    if (!m_conversations) {
        m_conversations = readConversations(std::nullopt);
        m_conversationRows.clear();
        for (qsizetype row = 0; row < m_conversations->size(); ++row)
            m_conversationRows.insert(m_conversations->at(row).conversationId, row);
        m_changedConversations.clear();
        return *m_conversations;
    }
    // Only conversations marked by changed() since the last call are reread, one query each, and
    // replaced in place.
    for (const QString &id : std::exchange(m_changedConversations, {})) {
        const qsizetype row = m_conversationRows.value(id, -1);
        const QList<Conversation> found = readConversations(id);
        // row < 0 means the id is new to the cached list, and an empty result means it was
        // deleted. Either way, positions shift, so the recursive call rebuilds the list and
        // discards the remaining marks.
        if (row < 0 || found.isEmpty()) {
            // A conversation came or went: the list is read whole.
            m_conversations.reset();
            return conversations();
        }
        (*m_conversations)[row] = found.first();
    }
    return *m_conversations;
}

// An empty id means conversations were added or removed, so the whole cache goes. An id is marked
// only while a cache exists, since a missing cache is read whole anyway.
void MessageStore::changed(const QString &conversationId) const
{
    if (conversationId.isEmpty())
        m_conversations.reset();
    else if (m_conversations)
        m_changedConversations.insert(conversationId);
}

QString MessageStore::conversationOf(const QString &messageId) const
{
    // An empty result means no such message; hasMessage relies on that.
    QSqlQuery &q = prepared(QStringLiteral("SELECT conversation_id FROM message WHERE id = ?"));
    q.addBindValue(messageId);
    const QString conversationId = exec(q) && q.next() ? q.value(0).toString() : QString();
    q.finish();
    return conversationId;
}

std::optional<Conversation> MessageStore::conversation(const QString &conversationId) const
{
    const QList<Conversation> found = readConversations(conversationId);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// One statement for the whole list: the list is reloaded on every new message, so a query per
// conversation would grow with the number of conversations.
QList<Conversation> MessageStore::readConversations(const std::optional<QString> &onlyId) const
{
    QList<Conversation> list;
    if (!m_open)
        return list;
    // Each ", " separator is rewritten so every column gets the m. prefix, e.g. "id,
    // conversation_id" becomes "m.id, m.conversation_id".
    const QString latestColumns =
        QStringLiteral("m.") + QString::fromLatin1(kMessageColumns).replace(QStringLiteral(", "), QStringLiteral(", m."));
    // The latest message is the one a history page would show last: newest time, then the latest arrival.
    QSqlQuery q = query(QStringLiteral("SELECT c.id, c.type, c.ext, (SELECT COUNT(*) FROM message u WHERE "
                                       "u.conversation_id = c.id AND u.is_read = 0 AND u.outgoing = 0), %1 "
                                       "FROM conversation c LEFT JOIN message m ON m.seq = (SELECT l.seq FROM message l "
                                       "WHERE l.conversation_id = c.id AND l.ts < ? ORDER BY l.ts DESC, l.seq DESC "
                                       "LIMIT 1) %2 ORDER BY c.rowid")
                            .arg(latestColumns, onlyId ? QStringLiteral("WHERE c.id = ?") : QString()));
    // Binds follow the placeholder order: first the ts limit, the largest qint64 so every message
    // qualifies, then the id when one is asked for.
    q.addBindValue(std::numeric_limits<qint64>::max());
    if (onlyId)
        q.addBindValue(*onlyId);
    if (!exec(q))
        return list;
    while (q.next()) {
        Conversation conversation;
        conversation.conversationId = q.value(0).toString();
        conversation.type = ChatType(q.value(1).toInt());
        conversation.ext = parsed(q.value(2).toString()).object().toVariantMap();
        conversation.unreadCount = q.value(3).toInt();
        // A conversation with no messages gets NULL from the LEFT JOIN in the first message column
        // and keeps no latestMessage.
        if (!q.isNull(4))
            conversation.latestMessage = messageAt(q, 4);
        list.append(conversation);
    }
    return list;
}

bool MessageStore::ensureConversation(const QString &conversationId, ChatType type)
{
    // INSERT OR IGNORE leaves an existing conversation's type and ext as they are.
    QSqlQuery &q = prepared(QStringLiteral("INSERT OR IGNORE INTO conversation(id, type, ext) VALUES(?, ?, '{}')"));
    q.addBindValue(conversationId);
    q.addBindValue(int(type));
    const bool made = exec(q) && q.numRowsAffected() > 0;
    // Only a real insert drops the cache, because only then did the list gain a row.
    if (made)
        changed(QString());
    return made;
}

void MessageStore::removeConversations(const QStringList &conversationIds, bool deleteMessages)
{
    // The whole cache is dropped up front, so the changed() calls made by deleteAllMessages below
    // have nothing to mark.
    changed(QString());
    transaction([&] {
        for (const QString &id : conversationIds) {
            QSqlQuery q = query(QStringLiteral("DELETE FROM conversation WHERE id = ?"));
            q.addBindValue(id);
            exec(q);
            if (deleteMessages)
                deleteAllMessages(id);
        }
    });
}

void MessageStore::setConversationExt(const QString &conversationId, const QVariantMap &ext)
{
    QSqlQuery q = query(QStringLiteral("UPDATE conversation SET ext = ? WHERE id = ?"));
    // The ext map is replaced whole, not merged.
    q.addBindValue(mapText(ext));
    q.addBindValue(conversationId);
    exec(q);
    changed(conversationId);
}

// --- messages

bool MessageStore::writeMessage(const Message &message, const QString &remoteId)
{
    // The conversation row is made first, resetting the cache if it is new. changed() then marks
    // it so its latest message and unread count are reread.
    ensureConversation(message.conversationId, message.chatType);
    changed(message.conversationId);
    // INSERT OR IGNORE skips a duplicate id or a repeated (conversation, sender, remote_id);
    // numRowsAffected then reports the skip as false.
    QSqlQuery &q = prepared(
        QStringLiteral("INSERT OR IGNORE INTO message(%1, remote_id) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(QLatin1String(kMessageColumns)));
    q.addBindValue(message.messageId);
    q.addBindValue(message.conversationId);
    q.addBindValue(int(message.chatType));
    q.addBindValue(message.from);
    q.addBindValue(message.to);
    q.addBindValue(message.groupSender);
    q.addBindValue(int(message.isOutgoing));
    q.addBindValue(message.timestamp);
    q.addBindValue(int(message.isRead));
    q.addBindValue(int(message.isReadAcked));
    q.addBindValue(int(message.requireEncryption));
    q.addBindValue(int(message.deliveryState));
    q.addBindValue(bodiesText(message.bodies));
    q.addBindValue(mapText(message.ext));
    q.addBindValue(remoteId);
    return exec(q) && q.numRowsAffected() > 0;
}

bool MessageStore::insertMessage(const Message &message)
{
    // The conversation and the message in one commit.
    bool added = false;
    // A locally made message keeps its own id as the remote id.
    transaction([&] { added = writeMessage(message, message.messageId); });
    return added;
}

int MessageStore::insertMessages(const QList<Message> &messages)
{
    int added = 0;
    transaction([&] {
        for (const Message &message : messages)
            added += writeMessage(message, message.messageId) ? 1 : 0;
    });
    return added;
}

// Arrivals are deduplicated by where they came from: one already stored for the same conversation,
// sender and travelled id is skipped. If the id clashes with some other stored message, e.g. two
// senders using one id, the new copy gets a fresh local id while remote_id keeps the travelled
// one. The returned list holds the messages as stored, with any new ids.
QList<Message> MessageStore::insertArrivals(const QList<Message> &messages)
{
    QList<Message> added;
    transaction([&] {
        // Taken by value so the id can be replaced before writing.
        for (Message message : messages) {
            const QString remoteId = message.messageId;
            if (arrival(message.conversationId, message.from, remoteId))
                continue;
            if (hasMessage(message.messageId))
                message.messageId = Message::makeId();
            if (writeMessage(message, remoteId))
                added.append(message);
        }
    });
    return added;
}

std::optional<Message> MessageStore::arrival(const QString &conversationId, const QString &sender,
                                             const QString &remoteId) const
{
    QSqlQuery &q = prepared(QStringLiteral("SELECT %1 FROM message WHERE conversation_id = ? AND sender = ? AND "
                                           "remote_id = ?")
                                .arg(QLatin1String(kMessageColumns)));
    q.addBindValue(conversationId);
    q.addBindValue(sender);
    q.addBindValue(remoteId);
    return firstMessage(q);
}

QString MessageStore::remoteId(const QString &messageId) const
{
    QSqlQuery &q = prepared(QStringLiteral("SELECT remote_id FROM message WHERE id = ?"));
    q.addBindValue(messageId);
    const QString remote = exec(q) && q.next() ? q.value(0).toString() : QString();
    q.finish();
    return remote;
}

// Only the read flags, delivery, bodies, ext and timestamp change; sender, receiver, conversation
// and chat type stay as first stored.
bool MessageStore::updateMessage(const Message &message)
{
    // The stored message's conversation, whatever the copy given says.
    if (m_conversations) {
        // The lookup runs only while a cache exists, saving a query when nothing needs marking.
        if (const QString conversationId = conversationOf(message.messageId); !conversationId.isEmpty())
            changed(conversationId);
    }
    QSqlQuery &q = prepared(QStringLiteral("UPDATE message SET is_read = ?, is_read_acked = ?, delivery = ?, "
                                           "bodies = ?, ext = ?, ts = ? WHERE id = ?"));
    q.addBindValue(int(message.isRead));
    q.addBindValue(int(message.isReadAcked));
    q.addBindValue(int(message.deliveryState));
    q.addBindValue(bodiesText(message.bodies));
    q.addBindValue(mapText(message.ext));
    q.addBindValue(message.timestamp);
    q.addBindValue(message.messageId);
    return exec(q) && q.numRowsAffected() > 0;
}

void MessageStore::updateMessages(const QList<Message> &messages)
{
    transaction([&] {
        for (const Message &message : messages)
            updateMessage(message);
    });
}

// first is the column offset: 0 for plain message rows and 4 in readConversations, where four
// conversation columns come first.
Message MessageStore::messageAt(const QSqlQuery &q, int first)
{
    Message message;
    message.messageId = q.value(first).toString();
    message.conversationId = q.value(first + 1).toString();
    message.chatType = ChatType(q.value(first + 2).toInt());
    message.from = q.value(first + 3).toString();
    message.to = q.value(first + 4).toString();
    message.groupSender = q.value(first + 5).toString();
    message.isOutgoing = q.value(first + 6).toBool();
    message.timestamp = q.value(first + 7).toLongLong();
    message.isRead = q.value(first + 8).toBool();
    message.isReadAcked = q.value(first + 9).toBool();
    message.requireEncryption = q.value(first + 10).toBool();
    message.deliveryState = DeliveryState(q.value(first + 11).toInt());
    const QJsonArray bodies = parsed(q.value(first + 12).toString()).array();
    for (const QJsonValue &body : bodies)
        message.bodies.append(MessageBody::fromJson(body.toObject()));
    message.ext = parsed(q.value(first + 13).toString()).object().toVariantMap();
    return message;
}

// Used with queries on a unique key (id, or conversation, sender and remote id), so at most one
// row comes back.
std::optional<Message> MessageStore::firstMessage(QSqlQuery &q) const
{
    if (!exec(q))
        return std::nullopt;
    const QList<Message> found = readMessages(q);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

QList<Message> MessageStore::readMessages(QSqlQuery &q) const
{
    QList<Message> list;
    while (q.next())
        list.append(messageAt(q, 0));
    // finish() frees the shared cached statement for its next user.
    q.finish();
    return list;
}

std::optional<Message> MessageStore::message(const QString &messageId) const
{
    QSqlQuery &q = prepared(QStringLiteral("SELECT %1 FROM message WHERE id = ?").arg(QLatin1String(kMessageColumns)));
    q.addBindValue(messageId);
    return firstMessage(q);
}

bool MessageStore::hasMessage(const QString &messageId) const
{
    return !conversationOf(messageId).isEmpty();
}

QList<Message> MessageStore::outgoingInFlight() const
{
    // Messages still marked Delivering, in the order they were stored.
    QSqlQuery q = query(QStringLiteral("SELECT %1 FROM message WHERE outgoing = 1 AND delivery = ? ORDER BY seq")
                            .arg(QLatin1String(kMessageColumns)));
    q.addBindValue(int(DeliveryState::Delivering));
    return exec(q) ? readMessages(q) : QList<Message>();
}

QList<Message> MessageStore::unacknowledgedUpTo(const QString &conversationId, const QString &messageId) const
{
    // The row comparison picks every outgoing message up to and including the given one in page
    // order; with the anchor at ts 500 and seq 9, a message at ts 500 and seq 7 is included but
    // one at seq 12 is not. Failed sends are left out, and an unknown id or one from another
    // conversation makes the subquery NULL, so nothing matches.
    QSqlQuery q = query(QStringLiteral("SELECT %1 FROM message WHERE conversation_id = ? AND outgoing = 1 AND "
                                       "is_read_acked = 0 AND delivery <> ? AND (ts, seq) <= (SELECT ts, seq FROM "
                                       "message WHERE id = ? AND conversation_id = ?) ORDER BY ts, seq")
                            .arg(QLatin1String(kMessageColumns)));
    q.addBindValue(conversationId);
    q.addBindValue(int(DeliveryState::Failed));
    q.addBindValue(messageId);
    q.addBindValue(conversationId);
    return exec(q) ? readMessages(q) : QList<Message>();
}

QList<Message> MessageStore::messagesBefore(const QString &conversationId, qint64 beforeTimestamp, int count,
                                            const QString &beforeMessageId) const
{
    if (!m_open || count <= 0)
        return {};
    const QString columns = QLatin1String(kMessageColumns);
    // With an anchor, the page holds everything strictly before it by (ts, seq), so messages that
    // share its timestamp are not lost between pages. Without one, or when the anchor is not in
    // this conversation, the plain timestamp bound below is used.
    if (!beforeMessageId.isEmpty()) {
        QSqlQuery anchor = query(QStringLiteral("SELECT ts, seq FROM message WHERE id = ? AND conversation_id = ?"));
        anchor.addBindValue(beforeMessageId);
        anchor.addBindValue(conversationId);
        if (exec(anchor) && anchor.next()) {
            QSqlQuery &page = prepared(QStringLiteral("SELECT %1 FROM message WHERE conversation_id = ? "
                                                      "AND (ts, seq) < (?, ?) ORDER BY ts DESC, seq DESC LIMIT ?")
                                           .arg(columns));
            // Values are set by position and overwrite those left from the last use of this cached
            // statement.
            page.bindValue(0, conversationId);
            page.bindValue(1, anchor.value(0).toLongLong());
            page.bindValue(2, anchor.value(1).toLongLong());
            page.bindValue(3, count);
            return readPage(page);
        }
    }
    QSqlQuery &page = prepared(QStringLiteral("SELECT %1 FROM message WHERE conversation_id = ? AND ts < ? "
                                              "ORDER BY ts DESC, seq DESC LIMIT ?")
                                   .arg(columns));
    page.bindValue(0, conversationId);
    page.bindValue(1, beforeTimestamp);
    page.bindValue(2, count);
    return readPage(page);
}

// A history page, oldest first.
QList<Message> MessageStore::readPage(QSqlQuery &page) const
{
    if (!exec(page))
        return {};
    QList<Message> list = readMessages(page);
    // Rows come newest first so that LIMIT keeps the newest ones; reversing puts them oldest
    // first.
    std::reverse(list.begin(), list.end());
    return list;
}

int MessageStore::unreadCount(const QString &conversationId) const
{
    QSqlQuery q = query(
        QStringLiteral("SELECT COUNT(*) FROM message WHERE conversation_id = ? AND is_read = 0 AND outgoing = 0"));
    q.addBindValue(conversationId);
    return exec(q) && q.next() ? q.value(0).toInt() : 0;
}

bool MessageStore::markAllRead(const QString &conversationId)
{
    QSqlQuery q = query(
        QStringLiteral("UPDATE message SET is_read = 1 WHERE conversation_id = ? AND is_read = 0 AND outgoing = 0"));
    q.addBindValue(conversationId);
    // The conversation is marked whether or not any row changes.
    changed(conversationId);
    return exec(q) && q.numRowsAffected() > 0;
}

bool MessageStore::markRead(const QString &conversationId, const QString &messageId)
{
    QSqlQuery q =
        query(QStringLiteral("UPDATE message SET is_read = 1 WHERE id = ? AND conversation_id = ? AND is_read = 0"));
    q.addBindValue(messageId);
    q.addBindValue(conversationId);
    changed(conversationId);
    return exec(q) && q.numRowsAffected() > 0;
}

bool MessageStore::deleteMessage(const QString &conversationId, const QString &messageId)
{
    QSqlQuery q = query(QStringLiteral("DELETE FROM message WHERE id = ? AND conversation_id = ?"));
    q.addBindValue(messageId);
    q.addBindValue(conversationId);
    changed(conversationId);
    return exec(q) && q.numRowsAffected() > 0;
}

void MessageStore::deleteAllMessages(const QString &conversationId)
{
    QSqlQuery q = query(QStringLiteral("DELETE FROM message WHERE conversation_id = ?"));
    q.addBindValue(conversationId);
    exec(q);
    changed(conversationId);
}

// --- lists

QList<Buddy> MessageStore::buddies() const
{
    QList<Buddy> list;
    QSqlQuery q = query(QStringLiteral("SELECT username, follow, pending FROM buddy ORDER BY pos"));
    if (!exec(q))
        return list;
    while (q.next())
        list.append(Buddy{q.value(0).toString(), q.value(1).toInt(), q.value(2).toBool()});
    return list;
}

void MessageStore::setBuddies(const QList<Buddy> &buddies)
{
    // Each list is replaced whole. pos, an INTEGER PRIMARY KEY, grows with each insert, so reading
    // ORDER BY pos gives back the given order.
    transaction([&] {
        QSqlQuery clear = query(QStringLiteral("DELETE FROM buddy"));
        exec(clear);
        for (const Buddy &buddy : buddies) {
            QSqlQuery q = query(QStringLiteral("INSERT INTO buddy(username, follow, pending) VALUES(?, ?, ?)"));
            q.addBindValue(buddy.username);
            q.addBindValue(buddy.followState);
            q.addBindValue(int(buddy.isPendingApproval));
            exec(q);
        }
    });
}

QStringList MessageStore::blockedUsers() const
{
    QStringList list;
    QSqlQuery q = query(QStringLiteral("SELECT username FROM blocked ORDER BY pos"));
    if (!exec(q))
        return list;
    while (q.next())
        list.append(q.value(0).toString());
    return list;
}

void MessageStore::setBlockedUsers(const QStringList &usernames)
{
    transaction([&] {
        QSqlQuery clear = query(QStringLiteral("DELETE FROM blocked"));
        exec(clear);
        for (const QString &username : usernames) {
            QSqlQuery q = query(QStringLiteral("INSERT INTO blocked(username) VALUES(?)"));
            q.addBindValue(username);
            exec(q);
        }
    });
}

QList<MessagingGroup> MessageStore::groups() const
{
    QList<MessagingGroup> list;
    QSqlQuery q = query(QStringLiteral("SELECT record FROM grp ORDER BY pos"));
    if (!exec(q))
        return list;
    while (q.next())
        list.append(MessagingGroup::fromJson(parsed(q.value(0).toString()).object()));
    return list;
}

void MessageStore::setGroups(const QList<MessagingGroup> &groups)
{
    transaction([&] {
        QSqlQuery clear = query(QStringLiteral("DELETE FROM grp"));
        exec(clear);
        for (const MessagingGroup &group : groups) {
            QSqlQuery q = query(QStringLiteral("INSERT INTO grp(record) VALUES(?)"));
            // Each group is stored as one JSON record and read back through
            // MessagingGroup::fromJson.
            q.addBindValue(jsonText(group.toJson()));
            exec(q);
        }
    });
}

QList<MessagingRobot> MessageStore::robots() const
{
    QList<MessagingRobot> list;
    QSqlQuery q = query(QStringLiteral("SELECT username, nickname FROM robot ORDER BY pos"));
    if (!exec(q))
        return list;
    while (q.next())
        list.append(MessagingRobot{q.value(0).toString(), q.value(1).toString()});
    return list;
}

void MessageStore::setRobots(const QList<MessagingRobot> &robots)
{
    transaction([&] {
        QSqlQuery clear = query(QStringLiteral("DELETE FROM robot"));
        exec(clear);
        for (const MessagingRobot &robot : robots) {
            QSqlQuery q = query(QStringLiteral("INSERT INTO robot(username, nickname) VALUES(?, ?)"));
            q.addBindValue(robot.username);
            q.addBindValue(robot.nickname);
            exec(q);
        }
    });
}

// --- notices handled

bool MessageStore::isNoticeHandled(const HandledNotice &notice) const
{
    QSqlQuery &q = prepared(QStringLiteral("SELECT 1 FROM notice WHERE kind = ? AND sender = ? AND key = ?"));
    q.addBindValue(notice.kind);
    q.addBindValue(notice.sender);
    q.addBindValue(notice.key);
    // Any matching row means handled; the notice_key unique index allows at most one.
    const bool handled = exec(q) && q.next();
    q.finish();
    return handled;
}

void MessageStore::keepHandledNotices(const QList<HandledNotice> &notices, qint64 at)
{
    // An empty list returns without opening a transaction.
    if (notices.isEmpty())
        return;
    transaction([&] {
        for (const HandledNotice &notice : notices) {
            // A notice already kept keeps its original at and seq, since INSERT OR IGNORE hits
            // notice_key.
            QSqlQuery &q = prepared(QStringLiteral("INSERT OR IGNORE INTO notice(kind, sender, key, at) VALUES(?, ?, ?, ?)"));
            q.addBindValue(notice.kind);
            q.addBindValue(notice.sender);
            q.addBindValue(notice.key);
            q.addBindValue(at);
            exec(q);
        }
    });
}

// Keeps the newest perSender rows for each (kind, sender), then the newest inAll rows per kind, by
// seq. The subquery finds the first seq past the kept rows: with perSender 3 and seqs 1 to 5,
// OFFSET 3 from the newest gives 2, and rows up to 2 go, leaving 3, 4 and 5. With no more rows
// than the limit the subquery is NULL and nothing is deleted.
void MessageStore::boundHandledNotices(const QSet<std::pair<int, QString>> &senders, int perSender, int inAll)
{
    if (senders.isEmpty())
        return;
    transaction([&] {
        QSet<int> kinds;
        for (const auto &[kind, sender] : senders) {
            kinds.insert(kind);
            QSqlQuery &q = prepared(QStringLiteral(
                "DELETE FROM notice WHERE kind = ? AND sender = ? AND seq <= "
                "(SELECT seq FROM notice WHERE kind = ? AND sender = ? ORDER BY seq DESC LIMIT 1 OFFSET ?)"));
            // kind and sender are bound twice, for the outer DELETE and then the subquery, in
            // placeholder order.
            for (int round = 0; round < 2; ++round) {
                q.addBindValue(kind);
                q.addBindValue(sender);
            }
            q.addBindValue(perSender);
            exec(q);
        }
        // The per-kind cap runs after the per-sender pass, over every kind that was touched.
        for (const int kind : std::as_const(kinds)) {
            QSqlQuery &q = prepared(QStringLiteral(
                "DELETE FROM notice WHERE kind = ? AND seq <= (SELECT seq FROM notice WHERE kind = ? ORDER BY seq DESC "
                "LIMIT 1 OFFSET ?)"));
            q.addBindValue(kind);
            q.addBindValue(kind);
            q.addBindValue(inAll);
            exec(q);
        }
    });
}

void MessageStore::forgetHandledNotice(const HandledNotice &notice)
{
    QSqlQuery &q = prepared(QStringLiteral("DELETE FROM notice WHERE kind = ? AND sender = ? AND key = ?"));
    q.addBindValue(notice.kind);
    q.addBindValue(notice.sender);
    q.addBindValue(notice.key);
    exec(q);
}

// --- settings

QJsonValue MessageStore::setting(const QString &key) const
{
    QSqlQuery q = query(QStringLiteral("SELECT value FROM setting WHERE key = ?"));
    q.addBindValue(key);
    // Undefined means no such key or a failed query.
    if (!exec(q) || !q.next())
        return QJsonValue::Undefined;
    // Values are stored wrapped in a one-element array, since a JSON document holds only an array
    // or an object; element 0 unwraps it. Text that does not parse gives an empty array, whose
    // at(0) is Undefined.
    return parsed(q.value(0).toString()).array().at(0);
}

void MessageStore::setSetting(const QString &key, const QJsonValue &value)
{
    QSqlQuery q = query(QStringLiteral("INSERT OR REPLACE INTO setting(key, value) VALUES(?, ?)"));
    q.addBindValue(key);
    // Wrapping lets strings, numbers and booleans be stored as well as objects.
    q.addBindValue(jsonText(QJsonArray{value}));
    exec(q);
}
