#include "platform/messaging/EmbeddedServer.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Timer.h"
#include "platform/messaging/AttachmentFiles.h"
#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/messaging/RemotePeer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace {
const int kPasswordIterations = 10000;
const QString kBlobScheme = QStringLiteral("embedded-blob:");

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

QByteArray passwordHash(const QString &password, const QByteArray &salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, kPasswordIterations,
                                              32);
}

QByteArray tokenHash(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= char(a[i] ^ b[i]);
    return difference == 0;
}

QJsonObject envelope(const char *type, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("type"), QLatin1String(type));
    return fields;
}

QJsonObject errorJson(const MessagingError &error)
{
    return QJsonObject{{QStringLiteral("code"), int(error.code)}, {QStringLiteral("description"), error.description}};
}

MessagingStatus fail(MessagingErrorCode code, const char *description)
{
    return messagingFailure(code, QLatin1String(description));
}

template<typename T>
MessagingResult<T> failed(MessagingErrorCode code, const char *description)
{
    return MessagingResult<T>{T{}, fail(code, description)};
}

template<typename T>
MessagingResult<T> failed(const MessagingStatus &status)
{
    return MessagingResult<T>{T{}, status};
}

bool isSafeId(const QString &id)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return safe.match(id).hasMatch();
}
} // namespace

EmbeddedServer::EmbeddedServer(const QString &databasePath, QObject *parent)
    : QObject(parent)
    , m_connectionName(QStringLiteral("velmora-embedded-server-") + QUuid::createUuid().toString(QUuid::Id128))
{
    QString path = databasePath;
    if (path.isEmpty()) {
        const QString folder = AppPaths::libraryPath() + QStringLiteral("/EmbeddedMessagingServer");
        QDir().mkpath(folder);
        path = folder + QStringLiteral("/server.sqlite");
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(path);
    if (!m_db.open() || !createSchema())
        qWarning("embedded messaging server: cannot open its store: %s", qPrintable(m_db.lastError().text()));
}

EmbeddedServer::~EmbeddedServer()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

EmbeddedServer *EmbeddedServer::shared()
{
    return SharedInstance<EmbeddedServer>::holder().get();
}

void EmbeddedServer::resetShared()
{
    SharedInstance<EmbeddedServer>::holder().reset();
}

bool EmbeddedServer::createSchema()
{
    const char *statements[] = {
        "PRAGMA journal_mode = WAL",
        "CREATE TABLE IF NOT EXISTS account(username TEXT PRIMARY KEY, salt BLOB NOT NULL, hash BLOB NOT NULL, "
        "token_hash BLOB)",
        "CREATE TABLE IF NOT EXISTS friendship(pos INTEGER PRIMARY KEY, owner TEXT NOT NULL, other TEXT NOT NULL, "
        "UNIQUE(owner, other))",
        // A null message is a request that came without one.
        "CREATE TABLE IF NOT EXISTS buddy_request(requester TEXT NOT NULL, target TEXT NOT NULL, message TEXT, "
        "PRIMARY KEY(requester, target))",
        "CREATE TABLE IF NOT EXISTS blocked(pos INTEGER PRIMARY KEY, owner TEXT NOT NULL, other TEXT NOT NULL, "
        "UNIQUE(owner, other))",
        "CREATE TABLE IF NOT EXISTS grp(id TEXT PRIMARY KEY, subject TEXT, description TEXT, "
        "owner TEXT NOT NULL, style INTEGER NOT NULL, max_users INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS grp_member(pos INTEGER PRIMARY KEY, group_id TEXT NOT NULL, username TEXT NOT "
        "NULL, "
        "UNIQUE(group_id, username))",
        "CREATE TABLE IF NOT EXISTS grp_ban(pos INTEGER PRIMARY KEY, group_id TEXT NOT NULL, username TEXT NOT NULL, "
        "UNIQUE(group_id, username))",
        "CREATE TABLE IF NOT EXISTS grp_block(group_id TEXT NOT NULL, username TEXT NOT NULL, "
        "PRIMARY KEY(group_id, username))",
        "CREATE TABLE IF NOT EXISTS grp_application(group_id TEXT NOT NULL, applicant TEXT NOT NULL, "
        "reason TEXT, PRIMARY KEY(group_id, applicant))",
        "CREATE TABLE IF NOT EXISTS chatroom(id TEXT PRIMARY KEY, subject TEXT, description TEXT, "
        "max_occupants INTEGER NOT NULL, owner TEXT)",
        "CREATE TABLE IF NOT EXISTS robot(pos INTEGER PRIMARY KEY, username TEXT NOT NULL UNIQUE, nickname TEXT)",
        "CREATE TABLE IF NOT EXISTS offline(seq INTEGER PRIMARY KEY, username TEXT NOT NULL, envelope TEXT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS offline_user ON offline(username, seq)",
        "CREATE TABLE IF NOT EXISTS blob(id TEXT PRIMARY KEY, data BLOB)",
        // Who sent which message: read receipts go back only to the sender, resends are not repeated.
        "CREATE TABLE IF NOT EXISTS route(id TEXT PRIMARY KEY, sender TEXT NOT NULL, receiver TEXT NOT NULL, "
        "chat_type INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    };
    for (const char *sql : statements) {
        QSqlQuery statement(m_db);
        if (!statement.exec(QLatin1String(sql))) {
            qWarning("embedded messaging server: %s", qPrintable(statement.lastError().text()));
            return false;
        }
    }
    return true;
}

QSqlQuery EmbeddedServer::prepared(const QString &sql) const
{
    QSqlQuery query(m_db);
    query.prepare(sql);
    return query;
}

bool EmbeddedServer::run(QSqlQuery &query) const
{
    if (query.exec())
        return true;
    qWarning("embedded messaging server: %s", qPrintable(query.lastError().text()));
    return false;
}

QString EmbeddedServer::nextId()
{
    QSqlQuery read = prepared(QStringLiteral("SELECT value FROM meta WHERE key = 'next_id'"));
    qint64 next = 100000000001;
    if (run(read) && read.next())
        next = read.value(0).toLongLong();
    QSqlQuery write = prepared(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES('next_id', ?)"));
    write.addBindValue(QString::number(next + 1));
    run(write);
    return QString::number(next);
}

MessagingStatus EmbeddedServer::injectedFailure(const QString &operation)
{
    if (!m_failures.contains(operation))
        return {};
    return m_failures.take(operation);
}

QString EmbeddedServer::scratchPath()
{
    if (!m_scratch)
        m_scratch = std::make_unique<QTemporaryDir>();
    return m_scratch->path();
}

// --- provisioning

MessagingStatus EmbeddedServer::createAccount(const QString &username, const QString &password)
{
    if (username.isEmpty() || password.isEmpty())
        return fail(MessagingErrorCode::InvalidArgument, "user name and password are required");
    if (hasAccount(username))
        return fail(MessagingErrorCode::AlreadyExists, "user already exists");
    const QByteArray salt = randomBytes(16);
    QSqlQuery insert = prepared(QStringLiteral("INSERT INTO account(username, salt, hash) VALUES(?, ?, ?)"));
    insert.addBindValue(username);
    insert.addBindValue(salt);
    insert.addBindValue(passwordHash(password, salt));
    if (!run(insert))
        return fail(MessagingErrorCode::General, "account not stored");
    return {};
}

MessagingStatus EmbeddedServer::provisionAccount(const QString &username, const QString &password)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("provisionAccount")))
        return failure;
    QSqlQuery query = prepared(QStringLiteral("SELECT salt, hash FROM account WHERE username = ?"));
    query.addBindValue(username);
    if (!run(query) || !query.next())
        return createAccount(username, password);
    if (password.isEmpty())
        return fail(MessagingErrorCode::InvalidArgument, "user name and password are required");
    if (sameBytes(passwordHash(password, query.value(0).toByteArray()), query.value(1).toByteArray()))
        return {};
    const QByteArray salt = randomBytes(16);
    QSqlQuery update =
        prepared(QStringLiteral("UPDATE account SET salt = ?, hash = ?, token_hash = NULL WHERE username = ?"));
    update.addBindValue(salt);
    update.addBindValue(passwordHash(password, salt));
    update.addBindValue(username);
    if (!run(update))
        return fail(MessagingErrorCode::General, "account not stored");
    return {};
}

bool EmbeddedServer::hasAccount(const QString &username) const
{
    QSqlQuery query = prepared(QStringLiteral("SELECT 1 FROM account WHERE username = ?"));
    query.addBindValue(username);
    return run(query) && query.next();
}

MessagingStatus EmbeddedServer::deleteAccount(const QString &username)
{
    if (!hasAccount(username))
        return fail(MessagingErrorCode::NotFound, "user not found");
    if (QPointer<EmbeddedClient> client = m_sessions.take(username)) {
        QMetaObject::invokeMethod(
            client, [client] { client->receive(envelope("removedFromServer")); }, Qt::QueuedConnection);
    }
    m_outbox.remove(username);
    m_peers.remove(username);
    m_peerInbox.remove(username);
    leaveAllChatrooms(username);
    endCallsOf(username);
    QSqlQuery owned = prepared(QStringLiteral("SELECT id FROM grp WHERE owner = ?"));
    owned.addBindValue(username);
    QStringList ownedGroups;
    if (run(owned)) {
        while (owned.next())
            ownedGroups.append(owned.value(0).toString());
    }
    for (const QString &groupId : std::as_const(ownedGroups))
        leaveGroup(username, groupId, true);
    // Each statement names the account once per placeholder.
    const char *cleanups[] = {
        "DELETE FROM account WHERE username = ?",
        "DELETE FROM friendship WHERE owner = ? OR other = ?",
        "DELETE FROM buddy_request WHERE requester = ? OR target = ?",
        "DELETE FROM blocked WHERE owner = ? OR other = ?",
        "DELETE FROM grp_member WHERE username = ?",
        "DELETE FROM grp_ban WHERE username = ?",
        "DELETE FROM grp_block WHERE username = ?",
        "DELETE FROM grp_application WHERE applicant = ?",
        "DELETE FROM offline WHERE username = ?",
    };
    for (const char *sql : cleanups) {
        QSqlQuery cleanup = prepared(QLatin1String(sql));
        for (qsizetype i = QByteArrayView(sql).count('?'); i > 0; --i)
            cleanup.addBindValue(username);
        run(cleanup);
    }
    return {};
}

MessagingStatus EmbeddedServer::makeFriends(const QString &a, const QString &b)
{
    if (a == b || !hasAccount(a) || !hasAccount(b))
        return fail(MessagingErrorCode::NotFound, "user not found");
    for (const auto &[owner, other] : {std::pair{a, b}, std::pair{b, a}}) {
        QSqlQuery insert = prepared(QStringLiteral("INSERT OR IGNORE INTO friendship(owner, other) VALUES(?, ?)"));
        insert.addBindValue(owner);
        insert.addBindValue(other);
        run(insert);
    }
    return {};
}

void EmbeddedServer::setRobots(const QList<MessagingRobot> &robots)
{
    QSqlQuery clear = prepared(QStringLiteral("DELETE FROM robot"));
    run(clear);
    for (const MessagingRobot &robot : robots) {
        QSqlQuery insert = prepared(QStringLiteral("INSERT OR REPLACE INTO robot(username, nickname) VALUES(?, ?)"));
        insert.addBindValue(robot.username);
        insert.addBindValue(robot.nickname);
        run(insert);
    }
}

QList<MessagingRobot> EmbeddedServer::robots() const
{
    QList<MessagingRobot> list;
    QSqlQuery query = prepared(QStringLiteral("SELECT username, nickname FROM robot ORDER BY pos"));
    if (run(query)) {
        while (query.next())
            list.append(MessagingRobot{query.value(0).toString(), query.value(1).toString()});
    }
    return list;
}

QString EmbeddedServer::createChatroom(const QString &owner, const QString &subject, const QString &description,
                                       int maxOccupants)
{
    const QString id = nextId();
    QSqlQuery insert = prepared(
        QStringLiteral("INSERT INTO chatroom(id, subject, description, max_occupants, owner) VALUES(?, ?, ?, ?, ?)"));
    insert.addBindValue(id);
    insert.addBindValue(subject);
    insert.addBindValue(description);
    insert.addBindValue(maxOccupants);
    insert.addBindValue(owner);
    return run(insert) ? id : QString();
}

void EmbeddedServer::destroyChatroom(const QString &chatroomId)
{
    const MessagingResult<MessagingChatroom> room = chatroom(chatroomId);
    if (!room.ok())
        return;
    const QStringList members = m_roomMembers.take(chatroomId);
    for (const QString &member : members) {
        post(member,
             envelope("chatroomLeft", {{QStringLiteral("room"), room.value.toJson()},
                                       {QStringLiteral("reason"), int(LeaveReason::Destroyed)}}),
             true);
    }
    QSqlQuery remove = prepared(QStringLiteral("DELETE FROM chatroom WHERE id = ?"));
    remove.addBindValue(chatroomId);
    run(remove);
}

void EmbeddedServer::removeFromChatroom(const QString &chatroomId, const QString &username)
{
    QStringList &members = m_roomMembers[chatroomId];
    if (!members.removeOne(username))
        return;
    const MessagingChatroom room = chatroom(chatroomId).value;
    post(username,
         envelope("chatroomLeft",
                  {{QStringLiteral("room"), room.toJson()}, {QStringLiteral("reason"), int(LeaveReason::Removed)}}),
         true);
    for (const QString &member : std::as_const(members)) {
        post(member,
             envelope("chatroomMemberLeft",
                      {{QStringLiteral("room"), room.toJson()}, {QStringLiteral("user"), username}}),
             true);
    }
}

RemotePeer EmbeddedServer::peer(const QString &username)
{
    if (!m_peers.contains(username)) {
        m_peers.insert(username);
        if (!m_sessions.value(username))
            deliverOffline(username);
    }
    return RemotePeer(this, username);
}

// --- sessions and delivery

MessagingResult<QString> EmbeddedServer::login(const QString &username, const QString &password)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("login")))
        return failed<QString>(failure);
    QSqlQuery query = prepared(QStringLiteral("SELECT salt, hash FROM account WHERE username = ?"));
    query.addBindValue(username);
    // One answer for an unknown name and a wrong password.
    if (!run(query) || !query.next() ||
        !sameBytes(passwordHash(password, query.value(0).toByteArray()), query.value(1).toByteArray()))
        return failed<QString>(MessagingErrorCode::AuthenticationFailed, "invalid user name or password");
    const QString token = QString::fromLatin1(randomBytes(32).toHex());
    QSqlQuery store = prepared(QStringLiteral("UPDATE account SET token_hash = ? WHERE username = ?"));
    store.addBindValue(tokenHash(token));
    store.addBindValue(username);
    run(store);
    return MessagingResult<QString>{token, {}};
}

MessagingStatus EmbeddedServer::resume(const QString &username, const QString &token)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("resume")))
        return failure;
    QSqlQuery query = prepared(QStringLiteral("SELECT token_hash FROM account WHERE username = ?"));
    query.addBindValue(username);
    if (token.isEmpty() || !run(query) || !query.next() || !sameBytes(tokenHash(token), query.value(0).toByteArray()))
        return fail(MessagingErrorCode::AuthenticationFailed, "session expired");
    return {};
}

void EmbeddedServer::attach(const QString &username, EmbeddedClient *client)
{
    QPointer<EmbeddedClient> previous = m_sessions.value(username);
    if (previous && previous != client) {
        QMetaObject::invokeMethod(
            previous, [previous] { previous->receive(envelope("loggedInElsewhere")); }, Qt::QueuedConnection);
        leaveAllChatrooms(username);
        endCallsOf(username);
    }
    m_sessions.insert(username, client);
    deliverOffline(username);
}

void EmbeddedServer::detach(const QString &username, EmbeddedClient *client)
{
    if (m_sessions.value(username) != client)
        return;
    m_sessions.remove(username);
    moveOutboxOffline(username);
    leaveAllChatrooms(username);
    endCallsOf(username);
}

bool EmbeddedServer::isAttached(const QString &username, const EmbeddedClient *client) const
{
    return client && m_sessions.value(username) == client;
}

void EmbeddedServer::kickAsLoggedInElsewhere(const QString &username)
{
    QPointer<EmbeddedClient> client = m_sessions.value(username);
    if (!client)
        return;
    // The old session's token no longer resumes.
    QSqlQuery clear = prepared(QStringLiteral("UPDATE account SET token_hash = NULL WHERE username = ?"));
    clear.addBindValue(username);
    run(clear);
    detach(username, client);
    QMetaObject::invokeMethod(
        client, [client] { client->receive(envelope("loggedInElsewhere")); }, Qt::QueuedConnection);
}

void EmbeddedServer::setReachable(const QString &username, bool reachable)
{
    if (reachable == !m_unreachable.contains(username))
        return;
    QPointer<EmbeddedClient> client = m_sessions.value(username);
    if (reachable) {
        m_unreachable.remove(username);
    } else {
        m_unreachable.insert(username);
        moveOutboxOffline(username);
        leaveAllChatrooms(username);
        endCallsOf(username);
    }
    if (client) {
        const QJsonObject state = envelope("connection", {{QStringLiteral("connected"), reachable}});
        QMetaObject::invokeMethod(
            client, [client, state] { client->receive(state); }, Qt::QueuedConnection);
    }
    if (reachable)
        deliverOffline(username);
}

bool EmbeddedServer::isOnline(const QString &username) const
{
    if (m_unreachable.contains(username))
        return false;
    return m_sessions.value(username) || m_peers.contains(username);
}

void EmbeddedServer::post(const QString &username, const QJsonObject &message, bool transient)
{
    if (!isOnline(username)) {
        if (transient || !hasAccount(username))
            return;
        QSqlQuery insert = prepared(QStringLiteral("INSERT INTO offline(username, envelope) VALUES(?, ?)"));
        insert.addBindValue(username);
        insert.addBindValue(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        run(insert);
        return;
    }
    QJsonObject item = message;
    if (transient)
        item.insert(QStringLiteral("transient"), true);
    if (m_sessions.value(username)) {
        m_outbox[username].append(item);
        scheduleDrain();
    } else {
        m_peerInbox[username].append(item);
    }
}

void EmbeddedServer::scheduleDrain()
{
    if (m_drainScheduled)
        return;
    m_drainScheduled = true;
    QMetaObject::invokeMethod(this, &EmbeddedServer::drain, Qt::QueuedConnection);
}

void EmbeddedServer::drain()
{
    m_drainScheduled = false;
    const QHash<QString, QList<QJsonObject>> outbox = std::exchange(m_outbox, {});
    for (auto it = outbox.cbegin(); it != outbox.cend(); ++it) {
        QPointer<EmbeddedClient> client = m_sessions.value(it.key());
        for (const QJsonObject &item : it.value()) {
            if (client && isOnline(it.key())) {
                client->receive(item);
            } else if (!item.value(QStringLiteral("transient")).toBool()) {
                post(it.key(), item);
            }
        }
    }
}

void EmbeddedServer::moveOutboxOffline(const QString &username)
{
    const QList<QJsonObject> waiting = m_outbox.take(username);
    for (const QJsonObject &item : waiting) {
        if (!item.value(QStringLiteral("transient")).toBool())
            post(username, item);
    }
}

void EmbeddedServer::deliverOffline(const QString &username)
{
    if (!isOnline(username))
        return;
    QSqlQuery query = prepared(QStringLiteral("SELECT envelope FROM offline WHERE username = ? ORDER BY seq"));
    query.addBindValue(username);
    if (!run(query))
        return;
    QJsonArray messages;
    QList<QJsonObject> others;
    while (query.next()) {
        const QJsonObject item = QJsonDocument::fromJson(query.value(0).toString().toUtf8()).object();
        if (item.value(QStringLiteral("type")).toString() == QLatin1String("message"))
            messages.append(item.value(QStringLiteral("message")));
        else
            others.append(item);
    }
    QSqlQuery clear = prepared(QStringLiteral("DELETE FROM offline WHERE username = ?"));
    clear.addBindValue(username);
    run(clear);
    if (!messages.isEmpty())
        post(username, envelope("offline", {{QStringLiteral("messages"), messages}}));
    for (const QJsonObject &item : std::as_const(others))
        post(username, item);
}

// --- messages

MessagingStatus EmbeddedServer::upload(MessageBody &body)
{
    const auto store = [this](const QString &path, QString &remote) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        remote = putBlob(file.readAll());
        return true;
    };
    if (!body.localPath.isEmpty() && !store(body.localPath, body.remotePath))
        return fail(MessagingErrorCode::FileUnavailable, "attachment file unavailable");
    if (!body.thumbnailLocalPath.isEmpty() && !store(body.thumbnailLocalPath, body.thumbnailRemotePath))
        return fail(MessagingErrorCode::FileUnavailable, "thumbnail file unavailable");
    return {};
}

QString EmbeddedServer::putBlob(const QByteArray &data)
{
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    QSqlQuery insert = prepared(QStringLiteral("INSERT INTO blob(id, data) VALUES(?, ?)"));
    insert.addBindValue(id);
    insert.addBindValue(data);
    run(insert);
    return kBlobScheme + id;
}

std::optional<QByteArray> EmbeddedServer::blob(const QString &remotePath) const
{
    if (!remotePath.startsWith(kBlobScheme))
        return std::nullopt;
    QSqlQuery query = prepared(QStringLiteral("SELECT data FROM blob WHERE id = ?"));
    query.addBindValue(remotePath.mid(kBlobScheme.size()));
    if (!run(query) || !query.next())
        return std::nullopt;
    return query.value(0).toByteArray();
}

void EmbeddedServer::send(const QString &actor, const Message &message)
{
    const auto answer = [this, &actor, &message](const MessagingStatus &error) {
        QJsonObject fields{{QStringLiteral("id"), message.messageId}};
        if (error)
            fields.insert(QStringLiteral("error"), errorJson(*error));
        post(actor, envelope("sent", fields));
    };
    if (MessagingStatus failure = injectedFailure(QStringLiteral("send")))
        return answer(failure);
    if (!isSafeId(message.messageId) || message.bodies.isEmpty())
        return answer(fail(MessagingErrorCode::InvalidArgument, "malformed message"));
    switch (message.chatType) {
    case ChatType::Single:
        if (!hasAccount(message.to))
            return answer(fail(MessagingErrorCode::NotFound, "user not found"));
        break;
    case ChatType::Group:
        if (!groupFor(message.to, actor).occupants.contains(actor))
            return answer(fail(MessagingErrorCode::NotAllowed, "not a member of the group"));
        break;
    case ChatType::Chatroom:
        if (!m_roomMembers.value(message.to).contains(actor))
            return answer(fail(MessagingErrorCode::NotAllowed, "not in the chatroom"));
        break;
    }
    for (const MessageBody &body : message.bodies) {
        if (body.kind != BodyKind::Text)
            continue;
        for (const QString &word : std::as_const(m_forbiddenWords)) {
            if (body.text.contains(word, Qt::CaseInsensitive))
                return answer(fail(MessagingErrorCode::ForbiddenWords, "message contains forbidden words"));
        }
    }
    QSqlQuery seen = prepared(QStringLiteral("SELECT sender FROM route WHERE id = ?"));
    seen.addBindValue(message.messageId);
    if (run(seen) && seen.next()) {
        // A resend of what already went out: confirm, do not repeat.
        if (seen.value(0).toString() == actor)
            return answer({});
        return answer(fail(MessagingErrorCode::AlreadyExists, "message id in use"));
    }
    if (m_holding) {
        m_held.append(Held{actor, message});
        return;
    }
    dispatch(Held{actor, message});
}

void EmbeddedServer::dispatch(const Held &held)
{
    const Message &message = held.message;
    QSqlQuery route =
        prepared(QStringLiteral("INSERT OR IGNORE INTO route(id, sender, receiver, chat_type) VALUES(?, ?, ?, ?)"));
    route.addBindValue(message.messageId);
    route.addBindValue(held.actor);
    route.addBindValue(message.to);
    route.addBindValue(int(message.chatType));
    run(route);

    Message out = message;
    out.from = held.actor;
    out.isOutgoing = false;
    out.isRead = false;
    out.isReadAcked = false;
    out.deliveryState = DeliveryState::Delivered;
    for (MessageBody &body : out.bodies) {
        // The sender's file paths mean nothing to the receiver.
        body.localPath.clear();
        body.thumbnailLocalPath.clear();
        body.state = DownloadState::NotStarted;
        body.thumbnailState = DownloadState::NotStarted;
    }
    QStringList recipients;
    switch (message.chatType) {
    case ChatType::Single:
        out.conversationId = held.actor;
        out.groupSender.clear();
        if (!isBlockedBy(message.to, held.actor))
            recipients = {message.to};
        break;
    case ChatType::Group:
        out.conversationId = message.to;
        out.groupSender = held.actor;
        for (const QString &occupant : groupFor(message.to, held.actor).occupants) {
            if (occupant != held.actor && !isGroupBlockedBy(message.to, occupant))
                recipients.append(occupant);
        }
        break;
    case ChatType::Chatroom:
        out.conversationId = message.to;
        out.groupSender = held.actor;
        recipients = m_roomMembers.value(message.to);
        recipients.removeAll(held.actor);
        break;
    }
    const QJsonObject item = envelope("message", {{QStringLiteral("message"), out.toJson()}});
    for (const QString &recipient : std::as_const(recipients))
        post(recipient, item, message.chatType == ChatType::Chatroom);
    post(held.actor, envelope("sent", {{QStringLiteral("id"), message.messageId}}));
}

void EmbeddedServer::holdDeliveries(bool hold)
{
    m_holding = hold;
    if (!hold)
        deliverPending();
}

void EmbeddedServer::deliverPending()
{
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &item : held)
        dispatch(item);
}

void EmbeddedServer::setForbiddenWords(const QStringList &words)
{
    m_forbiddenWords = words;
}

void EmbeddedServer::failNext(const QString &operation, const MessagingError &error)
{
    m_failures.insert(operation, error);
}

void EmbeddedServer::holdAnswers(const QString &operation, bool hold)
{
    if (hold) {
        if (!m_heldAnswers.contains(operation))
            m_heldAnswers.insert(operation, {});
        return;
    }
    const QList<std::function<void()>> answers = m_heldAnswers.take(operation);
    for (const std::function<void()> &answer : answers)
        answer();
}

void EmbeddedServer::releaseHeldAnswer(const QString &operation, int index)
{
    const auto it = m_heldAnswers.find(operation);
    if (it == m_heldAnswers.end() || index < 0 || index >= it->size())
        return;
    const std::function<void()> answer = it->takeAt(index);
    answer();
}

bool EmbeddedServer::deferAnswer(const QString &operation, std::function<void()> answer)
{
    const auto it = m_heldAnswers.find(operation);
    if (it == m_heldAnswers.end())
        return false;
    it->append(std::move(answer));
    return true;
}

void EmbeddedServer::readAck(const QString &actor, const QString &messageId)
{
    QSqlQuery query = prepared(QStringLiteral("SELECT sender, receiver, chat_type FROM route WHERE id = ?"));
    query.addBindValue(messageId);
    // Only the receiver of a one-to-one message may acknowledge it.
    if (!run(query) || !query.next() || query.value(1).toString() != actor ||
        ChatType(query.value(2).toInt()) != ChatType::Single)
        return;
    post(query.value(0).toString(),
         envelope("readAck", {{QStringLiteral("id"), messageId}, {QStringLiteral("conversation"), actor}}));
}

// --- buddies

bool EmbeddedServer::areFriends(const QString &a, const QString &b) const
{
    QSqlQuery query = prepared(QStringLiteral("SELECT 1 FROM friendship WHERE owner = ? AND other = ?"));
    query.addBindValue(a);
    query.addBindValue(b);
    return run(query) && query.next();
}

bool EmbeddedServer::isBlockedBy(const QString &owner, const QString &username) const
{
    QSqlQuery query = prepared(QStringLiteral("SELECT 1 FROM blocked WHERE owner = ? AND other = ?"));
    query.addBindValue(owner);
    query.addBindValue(username);
    return run(query) && query.next();
}

QList<Buddy> EmbeddedServer::roster(const QString &actor) const
{
    QList<Buddy> list;
    QSqlQuery friends = prepared(QStringLiteral("SELECT other FROM friendship WHERE owner = ? ORDER BY pos"));
    friends.addBindValue(actor);
    if (run(friends)) {
        while (friends.next())
            list.append(Buddy{friends.value(0).toString(), Buddy::FollowedBoth, false});
    }
    QSqlQuery pending = prepared(QStringLiteral("SELECT target FROM buddy_request WHERE requester = ? ORDER BY rowid"));
    pending.addBindValue(actor);
    if (run(pending)) {
        while (pending.next())
            list.append(Buddy{pending.value(0).toString(), Buddy::NotFollowed, true});
    }
    return list;
}

MessagingStatus EmbeddedServer::requestBuddy(const QString &actor, const QString &username,
                                             const std::optional<QString> &message)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("addBuddy")))
        return failure;
    if (username == actor)
        return fail(MessagingErrorCode::InvalidArgument, "cannot add yourself");
    if (!hasAccount(username))
        return fail(MessagingErrorCode::NotFound, "user not found");
    if (areFriends(actor, username))
        return fail(MessagingErrorCode::AlreadyExists, "already a buddy");
    QSqlQuery insert =
        prepared(QStringLiteral("INSERT OR REPLACE INTO buddy_request(requester, target, message) VALUES(?, ?, ?)"));
    insert.addBindValue(actor);
    insert.addBindValue(username);
    insert.addBindValue(message ? QVariant(*message) : QVariant(QMetaType::fromType<QString>()));
    run(insert);
    // Someone who blocked the member is not told.
    if (isBlockedBy(username, actor))
        return {};
    QJsonObject fields{{QStringLiteral("from"), actor}};
    if (message)
        fields.insert(QStringLiteral("message"), *message);
    post(username, envelope("buddyRequest", fields));
    return {};
}

MessagingStatus EmbeddedServer::answerBuddyRequest(const QString &actor, const QString &requester, bool accept)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("answerBuddyRequest")))
        return failure;
    QSqlQuery remove = prepared(QStringLiteral("DELETE FROM buddy_request WHERE requester = ? AND target = ?"));
    remove.addBindValue(requester);
    remove.addBindValue(actor);
    if (!run(remove) || remove.numRowsAffected() == 0)
        return fail(MessagingErrorCode::NotFound, "no such request");
    if (accept) {
        QSqlQuery reverse = prepared(QStringLiteral("DELETE FROM buddy_request WHERE requester = ? AND target = ?"));
        reverse.addBindValue(actor);
        reverse.addBindValue(requester);
        run(reverse);
        makeFriends(actor, requester);
    }
    post(requester, envelope("buddyAnswer", {{QStringLiteral("from"), actor}, {QStringLiteral("accepted"), accept}}));
    return {};
}

MessagingStatus EmbeddedServer::removeBuddy(const QString &actor, const QString &username)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("removeBuddy")))
        return failure;
    const bool wereFriends = areFriends(actor, username);
    QSqlQuery request = prepared(QStringLiteral("DELETE FROM buddy_request WHERE requester = ? AND target = ?"));
    request.addBindValue(actor);
    request.addBindValue(username);
    run(request);
    if (!wereFriends)
        return request.numRowsAffected() > 0 ? MessagingStatus() : fail(MessagingErrorCode::NotFound, "not a buddy");
    QSqlQuery remove =
        prepared(QStringLiteral("DELETE FROM friendship WHERE (owner = ? AND other = ?) OR (owner = ? AND other = ?)"));
    remove.addBindValue(actor);
    remove.addBindValue(username);
    remove.addBindValue(username);
    remove.addBindValue(actor);
    run(remove);
    post(username, envelope("buddyRemoved", {{QStringLiteral("from"), actor}}));
    return {};
}

QStringList EmbeddedServer::blockedUsers(const QString &actor) const
{
    QStringList list;
    QSqlQuery query = prepared(QStringLiteral("SELECT other FROM blocked WHERE owner = ? ORDER BY pos"));
    query.addBindValue(actor);
    if (run(query)) {
        while (query.next())
            list.append(query.value(0).toString());
    }
    return list;
}

MessagingStatus EmbeddedServer::setBlocked(const QString &actor, const QString &username, bool blocked)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("setBlocked")))
        return failure;
    if (username == actor || !hasAccount(username))
        return fail(MessagingErrorCode::NotFound, "user not found");
    QSqlQuery change = prepared(blocked ? QStringLiteral("INSERT OR IGNORE INTO blocked(owner, other) VALUES(?, ?)")
                                        : QStringLiteral("DELETE FROM blocked WHERE owner = ? AND other = ?"));
    change.addBindValue(actor);
    change.addBindValue(username);
    run(change);
    return {};
}

// --- groups

std::optional<QJsonObject> EmbeddedServer::groupRow(const QString &groupId) const
{
    QSqlQuery query =
        prepared(QStringLiteral("SELECT subject, description, owner, style, max_users FROM grp WHERE id = ?"));
    query.addBindValue(groupId);
    if (!run(query) || !query.next())
        return std::nullopt;
    return QJsonObject{
        {QStringLiteral("subject"), query.value(0).toString()},
        {QStringLiteral("description"), query.value(1).toString()},
        {QStringLiteral("owner"), query.value(2).toString()},
        {QStringLiteral("style"), query.value(3).toInt()},
        {QStringLiteral("maxUsers"), query.value(4).toInt()},
    };
}

QStringList EmbeddedServer::groupMembers(const QString &groupId) const
{
    QStringList list;
    QSqlQuery query = prepared(QStringLiteral("SELECT username FROM grp_member WHERE group_id = ? ORDER BY pos"));
    query.addBindValue(groupId);
    if (run(query)) {
        while (query.next())
            list.append(query.value(0).toString());
    }
    return list;
}

QStringList EmbeddedServer::groupBans(const QString &groupId) const
{
    QStringList list;
    QSqlQuery query = prepared(QStringLiteral("SELECT username FROM grp_ban WHERE group_id = ? ORDER BY pos"));
    query.addBindValue(groupId);
    if (run(query)) {
        while (query.next())
            list.append(query.value(0).toString());
    }
    return list;
}

bool EmbeddedServer::isGroupBlockedBy(const QString &groupId, const QString &username) const
{
    QSqlQuery query = prepared(QStringLiteral("SELECT 1 FROM grp_block WHERE group_id = ? AND username = ?"));
    query.addBindValue(groupId);
    query.addBindValue(username);
    return run(query) && query.next();
}

MessagingGroup EmbeddedServer::groupFor(const QString &groupId, const QString &viewer) const
{
    const std::optional<QJsonObject> row = groupRow(groupId);
    if (!row)
        return MessagingGroup::withId(groupId);
    MessagingGroup group;
    group.groupId = groupId;
    group.subject = row->value(QStringLiteral("subject")).toString();
    group.description = row->value(QStringLiteral("description")).toString();
    group.owner = row->value(QStringLiteral("owner")).toString();
    group.style = GroupStyle(row->value(QStringLiteral("style")).toInt());
    group.isPublic = group.style == GroupStyle::PublicJoinNeedApproval || group.style == GroupStyle::PublicOpenJoin;
    group.maxUsers = row->value(QStringLiteral("maxUsers")).toInt();
    group.members = groupMembers(groupId);
    group.occupants = QStringList{group.owner} + group.members;
    group.occupantsCount = int(group.occupants.size());
    group.bans = groupBans(groupId);
    group.isBlocked = isGroupBlockedBy(groupId, viewer);
    return group;
}

void EmbeddedServer::addGroupMember(const QString &groupId, const QString &username)
{
    QSqlQuery insert = prepared(QStringLiteral("INSERT OR IGNORE INTO grp_member(group_id, username) VALUES(?, ?)"));
    insert.addBindValue(groupId);
    insert.addBindValue(username);
    run(insert);
}

void EmbeddedServer::removeGroupMember(const QString &groupId, const QString &username)
{
    for (const char *sql : {"DELETE FROM grp_member WHERE group_id = ? AND username = ?",
                            "DELETE FROM grp_block WHERE group_id = ? AND username = ?"}) {
        QSqlQuery remove = prepared(QLatin1String(sql));
        remove.addBindValue(groupId);
        remove.addBindValue(username);
        run(remove);
    }
}

void EmbeddedServer::notifyGroupUpdated(const QString &groupId, const QStringList &except)
{
    const QStringList occupants = groupFor(groupId, {}).occupants;
    for (const QString &occupant : occupants) {
        if (!except.contains(occupant))
            post(occupant, envelope("groupUpdated", {{QStringLiteral("group"), groupFor(groupId, occupant).toJson()}}));
    }
}

QList<MessagingGroup> EmbeddedServer::groupsOf(const QString &actor) const
{
    QList<MessagingGroup> list;
    QSqlQuery query = prepared(QStringLiteral("SELECT id FROM grp WHERE owner = ? OR id IN "
                                              "(SELECT group_id FROM grp_member WHERE username = ?) ORDER BY rowid"));
    query.addBindValue(actor);
    query.addBindValue(actor);
    if (run(query)) {
        while (query.next())
            list.append(groupFor(query.value(0).toString(), actor));
    }
    return list;
}

MessagingResult<MessagingGroup> EmbeddedServer::group(const QString &actor, const QString &groupId) const
{
    if (!groupRow(groupId))
        return failed<MessagingGroup>(MessagingErrorCode::NotFound, "group not found");
    MessagingGroup found = groupFor(groupId, actor);
    if (!found.isPublic && !found.occupants.contains(actor))
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "not a member of the group");
    return MessagingResult<MessagingGroup>{found, {}};
}

MessagingResult<MessagingGroup> EmbeddedServer::createGroup(const QString &actor, const GroupDraft &draft)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("createGroup")))
        return failed<MessagingGroup>(failure);
    const int maxUsers = draft.maxUsers > 0 ? draft.maxUsers : 200;
    QStringList invitees;
    for (const QString &invitee : draft.invitees) {
        if (invitee != actor && !invitees.contains(invitee) && hasAccount(invitee))
            invitees.append(invitee);
    }
    if (invitees.size() + 1 > maxUsers)
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "too many members");
    const QString id = nextId();
    QSqlQuery insert = prepared(
        QStringLiteral("INSERT INTO grp(id, subject, description, owner, style, max_users) VALUES(?, ?, ?, ?, ?, ?)"));
    insert.addBindValue(id);
    insert.addBindValue(draft.subject);
    insert.addBindValue(draft.description);
    insert.addBindValue(actor);
    insert.addBindValue(int(draft.style));
    insert.addBindValue(maxUsers);
    if (!run(insert))
        return failed<MessagingGroup>(MessagingErrorCode::General, "group not stored");
    for (const QString &invitee : std::as_const(invitees))
        addGroupMember(id, invitee);
    for (const QString &invitee : std::as_const(invitees)) {
        post(invitee, envelope("groupInvitation", {{QStringLiteral("group"), groupFor(id, invitee).toJson()},
                                                   {QStringLiteral("inviter"), actor},
                                                   {QStringLiteral("message"), draft.welcomeMessage}}));
    }
    return MessagingResult<MessagingGroup>{groupFor(id, actor), {}};
}

MessagingResult<MessagingGroup> EmbeddedServer::addOccupants(const QString &actor, const QString &groupId,
                                                             const QStringList &users, const QString &welcomeMessage)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("addOccupants")))
        return failed<MessagingGroup>(failure);
    if (!groupRow(groupId))
        return failed<MessagingGroup>(MessagingErrorCode::NotFound, "group not found");
    const MessagingGroup current = groupFor(groupId, actor);
    const bool mayInvite = current.owner == actor ||
                           (current.style == GroupStyle::PrivateMemberCanInvite && current.occupants.contains(actor));
    if (!mayInvite)
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "only the owner may invite");
    QStringList added;
    for (const QString &user : users) {
        if (current.bans.contains(user))
            return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "user is banned from the group");
        if (!current.occupants.contains(user) && !added.contains(user) && hasAccount(user))
            added.append(user);
    }
    if (current.occupantsCount + added.size() > current.maxUsers)
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "the group is full");
    for (const QString &user : std::as_const(added))
        addGroupMember(groupId, user);
    for (const QString &user : std::as_const(added)) {
        post(user, envelope("groupInvitation", {{QStringLiteral("group"), groupFor(groupId, user).toJson()},
                                                {QStringLiteral("inviter"), actor},
                                                {QStringLiteral("message"), welcomeMessage}}));
    }
    notifyGroupUpdated(groupId, QStringList{actor} + added);
    return MessagingResult<MessagingGroup>{groupFor(groupId, actor), {}};
}

MessagingResult<MessagingGroup> EmbeddedServer::removeOccupants(const QString &actor, const QString &groupId,
                                                                const QStringList &users, bool ban)
{
    if (MessagingStatus failure =
            injectedFailure(ban ? QStringLiteral("banOccupants") : QStringLiteral("removeOccupants")))
        return failed<MessagingGroup>(failure);
    if (!groupRow(groupId))
        return failed<MessagingGroup>(MessagingErrorCode::NotFound, "group not found");
    const MessagingGroup current = groupFor(groupId, actor);
    if (current.owner != actor)
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "only the owner may remove members");
    for (const QString &user : users) {
        if (user == actor)
            return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "the owner cannot be removed");
    }
    for (const QString &user : users) {
        const bool wasMember = current.members.contains(user);
        removeGroupMember(groupId, user);
        if (ban) {
            QSqlQuery insert =
                prepared(QStringLiteral("INSERT OR IGNORE INTO grp_ban(group_id, username) VALUES(?, ?)"));
            insert.addBindValue(groupId);
            insert.addBindValue(user);
            run(insert);
        }
        if (wasMember) {
            post(user, envelope("groupLeft", {{QStringLiteral("group"), groupFor(groupId, user).toJson()},
                                              {QStringLiteral("reason"), int(LeaveReason::Removed)}}));
        }
    }
    notifyGroupUpdated(groupId, {actor});
    return MessagingResult<MessagingGroup>{groupFor(groupId, actor), {}};
}

MessagingResult<MessagingGroup> EmbeddedServer::unbanOccupants(const QString &actor, const QString &groupId,
                                                               const QStringList &users)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("unbanOccupants")))
        return failed<MessagingGroup>(failure);
    if (!groupRow(groupId))
        return failed<MessagingGroup>(MessagingErrorCode::NotFound, "group not found");
    if (groupFor(groupId, actor).owner != actor)
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "only the owner may unban");
    for (const QString &user : users) {
        QSqlQuery remove = prepared(QStringLiteral("DELETE FROM grp_ban WHERE group_id = ? AND username = ?"));
        remove.addBindValue(groupId);
        remove.addBindValue(user);
        run(remove);
    }
    return MessagingResult<MessagingGroup>{groupFor(groupId, actor), {}};
}

MessagingResult<MessagingGroup> EmbeddedServer::setGroupSubject(const QString &actor, const QString &groupId,
                                                                const QString &subject)
{
    if (!groupRow(groupId))
        return failed<MessagingGroup>(MessagingErrorCode::NotFound, "group not found");
    if (groupFor(groupId, actor).owner != actor)
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "only the owner may change the subject");
    QSqlQuery update = prepared(QStringLiteral("UPDATE grp SET subject = ? WHERE id = ?"));
    update.addBindValue(subject);
    update.addBindValue(groupId);
    run(update);
    notifyGroupUpdated(groupId, {actor});
    return MessagingResult<MessagingGroup>{groupFor(groupId, actor), {}};
}

MessagingStatus EmbeddedServer::leaveGroup(const QString &actor, const QString &groupId, bool destroy)
{
    if (MessagingStatus failure =
            injectedFailure(destroy ? QStringLiteral("destroyGroup") : QStringLiteral("leaveGroup")))
        return failure;
    if (!groupRow(groupId))
        return fail(MessagingErrorCode::NotFound, "group not found");
    const MessagingGroup current = groupFor(groupId, actor);
    if (!current.occupants.contains(actor))
        return fail(MessagingErrorCode::NotAllowed, "not a member of the group");
    if (destroy != (current.owner == actor))
        return destroy ? fail(MessagingErrorCode::NotAllowed, "only the owner may dissolve the group")
                       : fail(MessagingErrorCode::NotAllowed, "the owner dissolves the group instead");
    if (!destroy) {
        removeGroupMember(groupId, actor);
        notifyGroupUpdated(groupId, {actor});
        return {};
    }
    for (const QString &member : current.members) {
        post(member, envelope("groupLeft", {{QStringLiteral("group"), groupFor(groupId, member).toJson()},
                                            {QStringLiteral("reason"), int(LeaveReason::Destroyed)}}));
    }
    for (const char *sql : {"DELETE FROM grp WHERE id = ?", "DELETE FROM grp_member WHERE group_id = ?",
                            "DELETE FROM grp_ban WHERE group_id = ?", "DELETE FROM grp_block WHERE group_id = ?",
                            "DELETE FROM grp_application WHERE group_id = ?"}) {
        QSqlQuery remove = prepared(QLatin1String(sql));
        remove.addBindValue(groupId);
        run(remove);
    }
    return {};
}

MessagingResult<MessagingGroup> EmbeddedServer::setGroupBlocked(const QString &actor, const QString &groupId,
                                                                bool blocked)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("setGroupBlocked")))
        return failed<MessagingGroup>(failure);
    if (!groupFor(groupId, actor).occupants.contains(actor))
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "not a member of the group");
    QSqlQuery change =
        prepared(blocked ? QStringLiteral("INSERT OR IGNORE INTO grp_block(group_id, username) VALUES(?, ?)")
                         : QStringLiteral("DELETE FROM grp_block WHERE group_id = ? AND username = ?"));
    change.addBindValue(groupId);
    change.addBindValue(actor);
    run(change);
    return MessagingResult<MessagingGroup>{groupFor(groupId, actor), {}};
}

MessagingStatus EmbeddedServer::answerJoinApplication(const QString &actor, const QString &groupId,
                                                      const QString &applicant, bool accept, const QString &reason)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("answerJoinApplication")))
        return failure;
    const MessagingGroup current = groupFor(groupId, actor);
    if (current.owner != actor)
        return fail(MessagingErrorCode::NotAllowed, "only the owner answers applications");
    QSqlQuery remove = prepared(QStringLiteral("DELETE FROM grp_application WHERE group_id = ? AND applicant = ?"));
    remove.addBindValue(groupId);
    remove.addBindValue(applicant);
    if (!run(remove) || remove.numRowsAffected() == 0)
        return fail(MessagingErrorCode::NotFound, "no such application");
    if (accept) {
        if (current.occupantsCount >= current.maxUsers)
            return fail(MessagingErrorCode::NotAllowed, "the group is full");
        addGroupMember(groupId, applicant);
        notifyGroupUpdated(groupId, {actor, applicant});
    }
    post(applicant,
         envelope("joinApplicationAnswered", {{QStringLiteral("group"), groupFor(groupId, applicant).toJson()},
                                              {QStringLiteral("accepted"), accept},
                                              {QStringLiteral("reason"), reason}}));
    return {};
}

MessagingStatus EmbeddedServer::declineGroupInvitation(const QString &actor, const QString &groupId,
                                                       const QString &inviter, const QString &reason)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("declineGroupInvitation")))
        return failure;
    const MessagingGroup current = groupFor(groupId, actor);
    // Invitations are taken at once; declining one leaves the group again.
    if (!current.members.contains(actor))
        return fail(MessagingErrorCode::NotFound, "no such invitation");
    removeGroupMember(groupId, actor);
    notifyGroupUpdated(groupId, {actor});
    post(inviter, envelope("groupInvitationDeclined", {{QStringLiteral("group"), groupFor(groupId, inviter).toJson()},
                                                       {QStringLiteral("invitee"), actor},
                                                       {QStringLiteral("reason"), reason}}));
    return {};
}

MessagingResult<GroupPage> EmbeddedServer::publicGroups(const QString &cursor, int pageSize) const
{
    QSqlQuery query =
        prepared(QStringLiteral("SELECT id FROM grp WHERE style >= 2 AND id > COALESCE(?, '') ORDER BY id LIMIT ?"));
    query.addBindValue(cursor);
    query.addBindValue(pageSize > 0 ? pageSize + 1 : -1);
    GroupPage page;
    if (!run(query))
        return failed<GroupPage>(MessagingErrorCode::General, "store unavailable");
    while (query.next())
        page.groups.append(groupFor(query.value(0).toString(), {}));
    if (pageSize > 0 && page.groups.size() > pageSize) {
        page.groups.removeLast();
        page.cursor = page.groups.last().groupId;
    }
    return MessagingResult<GroupPage>{page, {}};
}

MessagingResult<MessagingGroup> EmbeddedServer::joinPublicGroup(const QString &actor, const QString &groupId)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("joinPublicGroup")))
        return failed<MessagingGroup>(failure);
    if (!groupRow(groupId))
        return failed<MessagingGroup>(MessagingErrorCode::NotFound, "group not found");
    const MessagingGroup current = groupFor(groupId, actor);
    if (current.style != GroupStyle::PublicOpenJoin || current.bans.contains(actor))
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "the group cannot be joined");
    if (current.occupants.contains(actor))
        return failed<MessagingGroup>(MessagingErrorCode::AlreadyExists, "already a member of the group");
    if (current.occupantsCount >= current.maxUsers)
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "the group is full");
    addGroupMember(groupId, actor);
    notifyGroupUpdated(groupId, {actor});
    return MessagingResult<MessagingGroup>{groupFor(groupId, actor), {}};
}

MessagingStatus EmbeddedServer::applyToGroup(const QString &actor, const QString &groupId, const QString &message)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("applyToGroup")))
        return failure;
    if (!groupRow(groupId))
        return fail(MessagingErrorCode::NotFound, "group not found");
    const MessagingGroup current = groupFor(groupId, actor);
    if (current.style != GroupStyle::PublicJoinNeedApproval || current.bans.contains(actor))
        return fail(MessagingErrorCode::NotAllowed, "the group takes no applications");
    if (current.occupants.contains(actor))
        return fail(MessagingErrorCode::AlreadyExists, "already a member of the group");
    QSqlQuery insert =
        prepared(QStringLiteral("INSERT OR REPLACE INTO grp_application(group_id, applicant, reason) VALUES(?, ?, ?)"));
    insert.addBindValue(groupId);
    insert.addBindValue(actor);
    insert.addBindValue(message);
    run(insert);
    post(current.owner, envelope("joinApplication", {{QStringLiteral("groupId"), groupId},
                                                     {QStringLiteral("groupName"), current.subject},
                                                     {QStringLiteral("applicant"), actor},
                                                     {QStringLiteral("reason"), message}}));
    return {};
}

// --- chatrooms

QList<MessagingChatroom> EmbeddedServer::chatrooms() const
{
    QList<MessagingChatroom> list;
    QSqlQuery query = prepared(QStringLiteral("SELECT id FROM chatroom ORDER BY rowid"));
    if (run(query)) {
        while (query.next()) {
            MessagingChatroom room = chatroom(query.value(0).toString()).value;
            room.occupants.clear();
            list.append(room);
        }
    }
    return list;
}

MessagingResult<MessagingChatroom> EmbeddedServer::chatroom(const QString &chatroomId) const
{
    QSqlQuery query =
        prepared(QStringLiteral("SELECT subject, description, max_occupants, owner FROM chatroom WHERE id = ?"));
    query.addBindValue(chatroomId);
    if (!run(query) || !query.next())
        return failed<MessagingChatroom>(MessagingErrorCode::NotFound, "chatroom not found");
    MessagingChatroom room;
    room.chatroomId = chatroomId;
    room.subject = query.value(0).toString();
    room.description = query.value(1).toString();
    room.maxOccupantsCount = query.value(2).toInt();
    room.owner = query.value(3).toString();
    room.occupants = m_roomMembers.value(chatroomId);
    room.occupantsCount = int(room.occupants.size());
    return MessagingResult<MessagingChatroom>{room, {}};
}

MessagingResult<MessagingChatroom> EmbeddedServer::joinChatroom(const QString &actor, const QString &chatroomId)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("joinChatroom")))
        return failed<MessagingChatroom>(failure);
    MessagingResult<MessagingChatroom> room = chatroom(chatroomId);
    if (!room.ok())
        return room;
    QStringList &members = m_roomMembers[chatroomId];
    if (members.contains(actor)) {
        room.error = fail(MessagingErrorCode::AlreadyInChatroom, "already in the chatroom");
        return room;
    }
    if (room.value.maxOccupantsCount > 0 && members.size() >= room.value.maxOccupantsCount)
        return failed<MessagingChatroom>(MessagingErrorCode::NotAllowed, "the chatroom is full");
    for (const QString &member : std::as_const(members)) {
        post(member,
             envelope("chatroomMemberJoined",
                      {{QStringLiteral("room"), room.value.toJson()}, {QStringLiteral("user"), actor}}),
             true);
    }
    members.append(actor);
    return chatroom(chatroomId);
}

MessagingStatus EmbeddedServer::leaveChatroom(const QString &actor, const QString &chatroomId)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("leaveChatroom")))
        return failure;
    QStringList &members = m_roomMembers[chatroomId];
    if (!members.removeOne(actor))
        return {};
    const MessagingChatroom room = chatroom(chatroomId).value;
    for (const QString &member : std::as_const(members)) {
        post(member,
             envelope("chatroomMemberLeft", {{QStringLiteral("room"), room.toJson()}, {QStringLiteral("user"), actor}}),
             true);
    }
    return {};
}

MessagingStatus EmbeddedServer::inviteToChatroom(const QString &actor, const QString &chatroomId,
                                                 const QString &username, const QString &message)
{
    if (!chatroom(chatroomId).ok())
        return fail(MessagingErrorCode::NotFound, "chatroom not found");
    if (!hasAccount(username))
        return fail(MessagingErrorCode::NotFound, "user not found");
    post(username, envelope("chatroomInvitation", {{QStringLiteral("chatroomId"), chatroomId},
                                                   {QStringLiteral("inviter"), actor},
                                                   {QStringLiteral("message"), message}}));
    return {};
}

void EmbeddedServer::leaveAllChatrooms(const QString &username)
{
    const QStringList rooms = m_roomMembers.keys();
    for (const QString &room : rooms) {
        if (m_roomMembers.value(room).contains(username))
            leaveChatroom(username, room);
    }
}

// --- calls

MessagingResult<CallSession> EmbeddedServer::startCall(const QString &actor, const QString &username, CallType type,
                                                       int timeoutSeconds)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("startCall")))
        return failed<CallSession>(failure);
    if (username.isEmpty() || username == actor || !hasAccount(username))
        return failed<CallSession>(MessagingErrorCode::NotFound, "user not found");
    if (!isOnline(username))
        return failed<CallSession>(MessagingErrorCode::Network, "the user is not online");
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    CallSession session{id, username, type, CallStatus::Calling, CallConnectType::None};
    const auto busy = std::any_of(m_calls.cbegin(), m_calls.cend(), [&](const Call &call) {
        return call.caller == username || call.callee == username || call.caller == actor || call.callee == actor;
    });
    if (busy) {
        post(actor,
             envelope("call",
                      {{QStringLiteral("session"), CallSession{id, username, type, CallStatus::Disconnected}.toJson()},
                       {QStringLiteral("reason"), int(CallReason::Busy)}}),
             true);
        return MessagingResult<CallSession>{session, {}};
    }
    Call call{actor, username, type, CallStatus::Calling, new Timer(this)};
    call.timeout->setSingleShot(true);
    connect(call.timeout, &Timer::timeout, this, [this, id] { finishCall(id, CallReason::NoAnswer); });
    call.timeout->start(qMax(1, timeoutSeconds) * 1000);
    m_calls.insert(id, call);
    postCall(username, id, CallStatus::Incoming, CallReason::Failed);
    if (const int delay = m_answerDelays.value(username, -1); delay >= 0) {
        Timer::singleShot(delay, this, [this, username, id] {
            if (m_calls.contains(id))
                answerCall(username, id);
        });
    }
    return MessagingResult<CallSession>{session, {}};
}

void EmbeddedServer::answerCallsAfter(const QString &username, int delayMs)
{
    if (delayMs < 0)
        m_answerDelays.remove(username);
    else
        m_answerDelays.insert(username, delayMs);
}

void EmbeddedServer::postCall(const QString &username, const QString &sessionId, CallStatus status, CallReason reason)
{
    const Call call = m_calls.value(sessionId);
    const QString other = username == call.caller ? call.callee : call.caller;
    const CallConnectType connectType =
        status == CallStatus::Accepted ? CallConnectType::Direct : CallConnectType::None;
    post(username,
         envelope("call",
                  {{QStringLiteral("session"), CallSession{sessionId, other, call.type, status, connectType}.toJson()},
                   {QStringLiteral("reason"), int(reason)}}),
         true);
}

MessagingStatus EmbeddedServer::answerCall(const QString &actor, const QString &sessionId)
{
    auto it = m_calls.find(sessionId);
    if (it == m_calls.end() || it->callee != actor || it->status != CallStatus::Calling)
        return fail(MessagingErrorCode::NotFound, "no such call");
    it->status = CallStatus::Accepted;
    delete it->timeout.data();
    postCall(it->caller, sessionId, CallStatus::Accepted, CallReason::Failed);
    postCall(it->callee, sessionId, CallStatus::Accepted, CallReason::Failed);
    return {};
}

MessagingStatus EmbeddedServer::endCall(const QString &actor, const QString &sessionId, CallReason reason)
{
    const auto it = m_calls.constFind(sessionId);
    if (sessionId.isEmpty() || it == m_calls.cend() || (it->caller != actor && it->callee != actor))
        return fail(MessagingErrorCode::NotFound, "no such call");
    finishCall(sessionId, reason);
    return {};
}

void EmbeddedServer::finishCall(const QString &sessionId, CallReason reason)
{
    if (!m_calls.contains(sessionId))
        return;
    const Call call = m_calls.value(sessionId);
    // Both sides hear the end, the one that ended it too: its screen closes on that report.
    for (const QString &party : {call.caller, call.callee})
        postCall(party, sessionId, CallStatus::Disconnected, reason);
    m_calls.remove(sessionId);
    if (call.timeout)
        call.timeout->deleteLater();
}

void EmbeddedServer::endCallsOf(const QString &username)
{
    const QStringList ids = m_calls.keys();
    for (const QString &id : ids) {
        const Call call = m_calls.value(id);
        if (call.caller == username || call.callee == username)
            finishCall(id, CallReason::Failed);
    }
}
