// The embedded server's set-up, accounts, sessions and posting to them, buddies; the rest is in EmbeddedServer*.cpp.

#include "platform/messaging/EmbeddedServer.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/EmbeddedServerParts.h"
#include "platform/messaging/RemotePeer.h"
#include "platform/net/PasswordHash.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <utility>

namespace {
// What accounts stored before their records named their rounds were hashed with.
const int kFormerPasswordRounds = 10000;
// Byte length of every derived password hash. bindNewPassword and passwordMatches both derive with
// it, so a stored hash and a freshly derived one always have equal length.
constexpr int kPasswordBytes = 32;
// The store's rows an envelope handed to a session came from (see takeWaiting).
const QString kRows = QStringLiteral("rows");

// fillRange writes count / 4 whole 32-bit words from the system generator. The 16- and 32-byte
// requests made here are therefore filled completely.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

// A new password's salt, hash and rounds (the setting's), bound in that order to `query`.
void bindNewPassword(QSqlQuery &query, const QString &password)
{
    // The rounds come from the current setting and are stored in the row next to the hash. If the
    // setting changes later, existing accounts still verify with the rounds they were hashed with.
    const int rounds = PasswordHash::rounds();
    const QByteArray salt = randomBytes(16);
    // The caller's SQL must name salt, hash and rounds in the same order as the binds here;
    // createAccount's INSERT and provisionAccount's UPDATE both do. The hash is a mutable local so
    // it can be wiped once it is bound.
    QByteArray hash = PasswordHash::derive(password, salt, rounds, kPasswordBytes);
    query.addBindValue(salt);
    query.addBindValue(hash);
    query.addBindValue(rounds);
    PasswordHash::wipe(hash);
}

// Whether `password` is the one of an account `row` holds (its salt, hash and rounds).
bool passwordMatches(const QSqlQuery &row, const QString &password)
{
    // Columns are read by position, so the row must hold salt, hash and rounds in that order. Both
    // login's and provisionAccount's SELECT supply them that way.
    QByteArray hash =
        PasswordHash::derive(password, row.value(0).toByteArray(), row.value(2).toInt(), kPasswordBytes);
    // An empty derived hash never counts as a match, whatever the stored value is.
    const bool same = !hash.isEmpty() && PasswordHash::sameBytes(hash, row.value(1).toByteArray());
    PasswordHash::wipe(hash);
    return same;
}

// Only the SHA-256 of a session token is stored in account.token_hash. login hands the plain token
// to the caller, and resume hashes whatever token it is given before comparing.
QByteArray tokenHash(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}
} // namespace

// A fresh UUID in the connection name gives each server instance its own named QSqlDatabase
// connection. Several servers can therefore coexist in one process.
EmbeddedServer::EmbeddedServer(const QString &databasePath, QObject *parent)
    : QObject(parent)
    , m_connectionName(QStringLiteral("velmora-embedded-server-") + QUuid::createUuid().toString(QUuid::Id128))
    , m_databasePath(databasePath)
{
    // When no path is given, the store goes in EmbeddedMessagingServer under the library path. The
    // folder is created first so SQLite can create server.sqlite inside it.
    if (m_databasePath.isEmpty()) {
        const QString folder = AppPaths::libraryPath() + QStringLiteral("/EmbeddedMessagingServer");
        QDir().mkpath(folder);
        m_databasePath = folder + QStringLiteral("/server.sqlite");
    }
}

// The handle is closed and this object's copy is dropped before removeDatabase is called. Qt
// expects no QSqlDatabase copy of a connection to remain when that connection is removed.
EmbeddedServer::~EmbeddedServer()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

EmbeddedServer *EmbeddedServer::shared()
{
    // shared and resetShared both work through the same SharedInstance holder.
    return SharedInstance<EmbeddedServer>::holder().get();
}

void EmbeddedServer::resetShared()
{
    SharedInstance<EmbeddedServer>::holder().reset();
}

// The store opens on first use rather than when the server is made: the app makes it while
// starting, and loading the SQLite driver and opening the file would hold up the first frame.
QSqlDatabase &EmbeddedServer::database() const
{
    // m_opened is set before the open is attempted, so a store that cannot be opened or given its
    // schema is tried only once. After that, the same connection is returned, and statements on it
    // fail and are logged by run.
    if (!m_opened) {
        m_opened = true;
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        m_db.setDatabaseName(m_databasePath);
        if (!m_db.open() || !createSchema())
            qWarning("embedded messaging server: cannot open its store: %s", qPrintable(m_db.lastError().text()));
    }
    return m_db;
}

bool EmbeddedServer::createSchema() const
{
    // Every statement uses IF NOT EXISTS, so running the list again on each open leaves an
    // existing store as it is. Tables with a pos INTEGER PRIMARY KEY keep insertion order, which
    // roster, blockedUsers and robots read back with ORDER BY pos.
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
    // The loop stops at the first statement that fails. The false return makes database() log the
    // store as unopenable.
    for (const char *sql : statements) {
        QSqlQuery statement(m_db);
        if (!statement.exec(QLatin1String(sql))) {
            qWarning("embedded messaging server: %s", qPrintable(statement.lastError().text()));
            return false;
        }
    }
    // The rounds each account's hash took: those stored before the column came took the former
    // fixed number, new ones the setting's.
    QSqlQuery columns(m_db);
    if (!columns.exec(QStringLiteral("SELECT 1 FROM pragma_table_info('account') WHERE name = 'rounds'")))
        return false;
    if (!columns.next()) {
        QSqlQuery add(m_db);
        if (!add.exec(QStringLiteral("ALTER TABLE account ADD COLUMN rounds INTEGER NOT NULL DEFAULT %1")
                          .arg(kFormerPasswordRounds))) {
            qWarning("embedded messaging server: %s", qPrintable(add.lastError().text()));
            return false;
        }
    }
    return true;
}

// Each call builds a new query on the lazily opened connection. prepare errors are not checked
// here; they surface as an exec failure that run logs.
QSqlQuery EmbeddedServer::prepared(const QString &sql) const
{
    QSqlQuery query(database());
    query.prepare(sql);
    return query;
}

// Every statement goes through run, so failures are logged in one place. Callers treat a false
// result as "no rows" or ignore it.
bool EmbeddedServer::run(QSqlQuery &query) const
{
    if (query.exec())
        return true;
    qWarning("embedded messaging server: %s", qPrintable(query.lastError().text()));
    return false;
}

// Ids come from a counter kept in meta. With no row yet, the first call returns "100000000001" and
// stores "100000000002"; the next call returns that value and stores "100000000003".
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
    // Each injected failure is used once: take removes it, so only the next call to that operation
    // fails. An empty status means nothing was injected.
    if (!m_failures.contains(operation))
        return {};
    return m_failures.take(operation);
}

QString EmbeddedServer::scratchPath()
{
    // The temporary directory is made on the first call and kept for the server's lifetime, so
    // every call returns the same path.
    if (!m_scratch)
        m_scratch = std::make_unique<QTemporaryDir>();
    return m_scratch->path();
}

// --- provisioning

MessagingStatus EmbeddedServer::createAccount(const QString &username, const QString &password)
{
    // An empty name or password is refused before the existence check. A duplicate name is refused
    // before anything is written.
    if (username.isEmpty() || password.isEmpty())
        return fail(MessagingErrorCode::InvalidArgument, "user name and password are required");
    if (hasAccount(username))
        return fail(MessagingErrorCode::AlreadyExists, "user already exists");
    QSqlQuery insert = prepared(QStringLiteral("INSERT INTO account(username, salt, hash, rounds) VALUES(?, ?, ?, ?)"));
    insert.addBindValue(username);
    bindNewPassword(insert, password);
    if (!run(insert))
        return fail(MessagingErrorCode::General, "account not stored");
    return {};
}

MessagingStatus EmbeddedServer::provisionAccount(const QString &username, const QString &password)
{
    // The sequence is: one-shot injected failure first, then an unknown account (or a failed read)
    // is created. A known account with a matching password is left untouched, keeping its session
    // token. A known account with a different password is rehashed, and its token_hash is cleared
    // so earlier sessions no longer resume.
    if (MessagingStatus failure = injectedFailure(QStringLiteral("provisionAccount")))
        return failure;
    QSqlQuery query = prepared(QStringLiteral("SELECT salt, hash, rounds FROM account WHERE username = ?"));
    query.addBindValue(username);
    if (!run(query) || !query.next())
        return createAccount(username, password);
    // An existing account given an empty password is refused rather than rehashed. For an unknown
    // name, createAccount applies the same check.
    if (password.isEmpty())
        return fail(MessagingErrorCode::InvalidArgument, "user name and password are required");
    if (passwordMatches(query, password))
        return {};
    QSqlQuery update = prepared(
        QStringLiteral("UPDATE account SET salt = ?, hash = ?, rounds = ?, token_hash = NULL WHERE username = ?"));
    bindNewPassword(update, password);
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
    // The session is taken out of m_sessions first. Its removedFromServer envelope is queued, so
    // the client handles it only after this call has removed the account.
    if (QPointer<EmbeddedClient> client = m_sessions.take(username)) {
        QMetaObject::invokeMethod(
            client, [client] { client->receive(envelope("removedFromServer")); }, Qt::QueuedConnection);
    }
    // Per-user in-memory delivery state is dropped here: queued envelopes, rows handed over, the
    // peer registration and its inbox.
    m_outbox.remove(username);
    m_handedOver.remove(username);
    m_peers.remove(username);
    m_peerInbox.remove(username);
    leaveAllChatrooms(username);
    endCallsOf(username);
    // Owned group ids are collected completely before any group is changed. Each one is then left
    // with destroy set to true.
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
        // One bind per '?' in the statement. For example, the friendship statement gets the
        // username twice, once for owner and once for other.
        for (qsizetype i = QByteArrayView(sql).count('?'); i > 0; --i)
            cleanup.addBindValue(username);
        run(cleanup);
    }
    // The cached waiting count is dropped because the account's offline rows were just deleted.
    m_waitingCounts.remove(username);
    return {};
}

// A friendship is stored as two directed rows. INSERT OR IGNORE against UNIQUE(owner, other) makes
// a repeated call a no-op. Pairing an account with itself, or with an unknown name, returns
// NotFound.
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
    // The robot list is replaced as a whole. The new rows get pos values in list order. If a
    // username appears twice, its last nickname and last position win, because OR REPLACE deletes
    // the earlier row.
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

RemotePeer EmbeddedServer::peer(const QString &username)
{
    // The first call registers the name as a peer, which makes it count as online. If no session
    // exists, waiting offline rows go straight to the peer's inbox. Later calls only build another
    // RemotePeer.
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
    // An injected login failure takes effect before credentials are checked.
    if (MessagingStatus failure = injectedFailure(QStringLiteral("login")))
        return failed<QString>(failure);
    QSqlQuery query = prepared(QStringLiteral("SELECT salt, hash, rounds FROM account WHERE username = ?"));
    query.addBindValue(username);
    // One answer for an unknown name and a wrong password.
    if (!run(query) || !query.next() || !passwordMatches(query, password))
        return failed<QString>(MessagingErrorCode::AuthenticationFailed, "invalid user name or password");
    // The token is 32 random bytes in hex, 64 characters in all. Storing its hash replaces any
    // earlier token_hash, so a new sign-in stops the previous token from resuming. A failure to
    // store the hash is only logged.
    const QString token = QString::fromLatin1(randomBytes(32).toHex());
    QSqlQuery store = prepared(QStringLiteral("UPDATE account SET token_hash = ? WHERE username = ?"));
    store.addBindValue(tokenHash(token));
    store.addBindValue(username);
    run(store);
    return MessagingResult<QString>{token, {}};
}

MessagingStatus EmbeddedServer::resume(const QString &username, const QString &token)
{
    // An empty token is refused before the store is read. Otherwise the token's hash must equal
    // the stored token_hash byte for byte.
    if (MessagingStatus failure = injectedFailure(QStringLiteral("resume")))
        return failure;
    QSqlQuery query = prepared(QStringLiteral("SELECT token_hash FROM account WHERE username = ?"));
    query.addBindValue(username);
    if (token.isEmpty() || !run(query) || !query.next() || !PasswordHash::sameBytes(tokenHash(token), query.value(0).toByteArray()))
        return fail(MessagingErrorCode::AuthenticationFailed, "session expired");
    return {};
}

void EmbeddedServer::attach(const QString &username, EmbeddedClient *client)
{
    // Another client already signed in under the same name gets loggedInElsewhere, queued, and its
    // chatrooms and calls end. The new client then replaces it. Re-attaching the same client only
    // reruns offline delivery.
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
    // Only the client currently attached can detach. A replaced client that leaves later therefore
    // cannot end the newer session.
    if (m_sessions.value(username) != client)
        return;
    m_sessions.remove(username);
    // Envelopes queued but not yet drained go back to the offline store before chatrooms and calls
    // are left.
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
    // With no session, nothing changes, including the token.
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
    // The call returns early when the name is already in the requested state. For example,
    // setReachable(u, true) returns when u is not in m_unreachable.
    if (reachable == !m_unreachable.contains(username))
        return;
    QPointer<EmbeddedClient> client = m_sessions.value(username);
    if (reachable) {
        m_unreachable.remove(username);
    } else {
        // The name is marked unreachable first. That makes isOnline false, so moveOutboxOffline's
        // posts are stored in the offline table instead of being queued again.
        m_unreachable.insert(username);
        moveOutboxOffline(username);
        leaveAllChatrooms(username);
        endCallsOf(username);
    }
    if (client) {
        // The client hears the new connection state through a queued receive, in both directions.
        const QJsonObject state = envelope("connection", {{QStringLiteral("connected"), reachable}});
        QMetaObject::invokeMethod(
            client, [client, state] { client->receive(state); }, Qt::QueuedConnection);
    }
    // Once reachable again, stored rows are handed over through the normal post path.
    if (reachable)
        deliverOffline(username);
}

bool EmbeddedServer::isOnline(const QString &username) const
{
    // Being unreachable overrides both a session and a peer registration.
    if (m_unreachable.contains(username))
        return false;
    return m_sessions.value(username) || m_peers.contains(username);
}

void EmbeddedServer::post(const QString &username, const QJsonObject &message, bool transient)
{
    // Offline handling: transient envelopes are dropped, and so is anything for an unknown account
    // or for a name in m_responders. Everything else is stored as compact JSON and counted against
    // the waiting limit.
    if (!isOnline(username)) {
        // One who answers by himself took his messages already.
        if (transient || !hasAccount(username) || m_responders.contains(username))
            return;
        QSqlQuery insert = prepared(QStringLiteral("INSERT INTO offline(username, envelope) VALUES(?, ?)"));
        insert.addBindValue(username);
        insert.addBindValue(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        if (run(insert))
            boundWaiting(username);
        return;
    }
    // The transient mark travels with the queued item, so drain and moveOutboxOffline know not to
    // store it if the session is gone.
    QJsonObject item = message;
    if (transient)
        item.insert(QStringLiteral("transient"), true);
    // A session's items wait in m_outbox until the queued drain runs. A peer's items go straight
    // into m_peerInbox.
    if (m_sessions.value(username)) {
        m_outbox[username].append(item);
        scheduleDrain();
    } else {
        m_peerInbox[username].append(item);
    }
}

void EmbeddedServer::scheduleDrain()
{
    // Several posts in one event-loop turn share a single queued drain.
    if (m_drainScheduled)
        return;
    m_drainScheduled = true;
    QMetaObject::invokeMethod(this, &EmbeddedServer::drain, Qt::QueuedConnection);
}

void EmbeddedServer::drain()
{
    // The flag is cleared and the outbox swapped out before any item is delivered. Posts made
    // while delivering then fill a fresh outbox and schedule another drain.
    m_drainScheduled = false;
    const QHash<QString, QList<QJsonObject>> outbox = std::exchange(m_outbox, {});
    for (auto it = outbox.cbegin(); it != outbox.cend(); ++it) {
        QPointer<EmbeddedClient> client = m_sessions.value(it.key());
        for (const QJsonObject &item : it.value()) {
            // Online status is checked again for each item, because the session may have ended or
            // become unreachable since the item was queued.
            if (client && isOnline(it.key())) {
                client->receive(item);
            } else if (item.contains(kRows)) {
                // Still in the store, for the next sign-in.
                m_handedOver.remove(it.key());
            } else if (!item.value(QStringLiteral("transient")).toBool()) {
                post(it.key(), item);
            }
        }
    }
}

// Items that came from the store are not posted again; they stay in the offline table and are
// handed over again at the next delivery.
void EmbeddedServer::moveOutboxOffline(const QString &username)
{
    // What came from the store is still there.
    m_handedOver.remove(username);
    const QList<QJsonObject> waiting = m_outbox.take(username);
    for (const QJsonObject &item : waiting) {
        // Only items that are neither transient nor store-backed are written back to the offline
        // table through post.
        if (!item.value(QStringLiteral("transient")).toBool() && !item.contains(kRows))
            post(username, item);
    }
}

void EmbeddedServer::deliverOffline(const QString &username)
{
    // Rows wait in the store until the name has a reachable session or peer.
    if (!isOnline(username))
        return;
    QSqlQuery query = prepared(QStringLiteral("SELECT seq, envelope FROM offline WHERE username = ? ORDER BY seq"));
    query.addBindValue(username);
    if (!run(query))
        return;
    // A session's client names the rows it has kept (takeWaiting), and until then they are not
    // handed over again; a peer's inbox keeps them at once.
    const bool session = m_sessions.value(username);
    const QSet<qint64> handedOver = m_handedOver.value(username);
    QList<qint64> rows;
    QJsonArray messages;
    QJsonArray messageRows;
    QList<QJsonObject> others;
    while (query.next()) {
        const qint64 row = query.value(0).toLongLong();
        if (handedOver.contains(row))
            continue;
        rows.append(row);
        QJsonObject item = QJsonDocument::fromJson(query.value(1).toString().toUtf8()).object();
        if (item.value(QStringLiteral("type")).toString() == QLatin1String("message")) {
            messages.append(item.value(QStringLiteral("message")));
            messageRows.append(row);
        } else {
            if (session)
                item.insert(kRows, QJsonArray{row});
            others.append(item);
        }
    }
    // The read is finished before the deletes and posts that follow write to the same offline
    // table.
    query.finish();
    if (session) {
        QSet<qint64> &handed = m_handedOver[username];
        handed.unite(QSet<qint64>(rows.cbegin(), rows.cend()));
    } else {
        takeWaiting(username, rows);
    }
    if (!messages.isEmpty()) {
        QJsonObject batch{{QStringLiteral("messages"), messages}};
        if (session)
            batch.insert(kRows, messageRows);
        post(username, envelope("offline", batch));
    }
    for (const QJsonObject &item : std::as_const(others))
        post(username, item);
}

void EmbeddedServer::takeWaiting(const QString &actor, const QList<qint64> &rows)
{
    // An empty list changes nothing.
    if (rows.isEmpty())
        return;
    QSqlQuery remove = prepared(QStringLiteral("DELETE FROM offline WHERE username = ? AND seq = ?"));
    int removed = 0;
    // All deletes run in one transaction. Only the rows actually deleted reduce the cached count,
    // so a row named twice or already gone is not subtracted twice.
    database().transaction();
    for (const qint64 row : rows) {
        remove.bindValue(0, actor);
        remove.bindValue(1, row);
        if (run(remove))
            removed += remove.numRowsAffected();
    }
    database().commit();
    if (const auto count = m_waitingCounts.find(actor); count != m_waitingCounts.end())
        *count -= removed;
    // The taken rows lose their handed-over mark. A name left with no marks is removed from
    // m_handedOver.
    const auto handed = m_handedOver.find(actor);
    if (handed == m_handedOver.end())
        return;
    for (const qint64 row : rows)
        handed->remove(row);
    if (handed->isEmpty())
        m_handedOver.erase(handed);
}

// Called after each row stored for `username`: the rows are counted the first time only.
void EmbeddedServer::boundWaiting(const QString &username)
{
    // On the first call for a name, COUNT(*) already includes the row just inserted. Later calls
    // add one. Example: with kWaitingLimit at L, a count of L + 3 deletes the 3 lowest seq rows,
    // and the count drops by the rows actually deleted.
    auto count = m_waitingCounts.find(username);
    if (count == m_waitingCounts.end()) {
        QSqlQuery query = prepared(QStringLiteral("SELECT COUNT(*) FROM offline WHERE username = ?"));
        query.addBindValue(username);
        count = m_waitingCounts.insert(username, run(query) && query.next() ? query.value(0).toInt() : 0);
    } else {
        ++*count;
    }
    if (*count <= kWaitingLimit)
        return;
    QSqlQuery trim = prepared(QStringLiteral("DELETE FROM offline WHERE seq IN (SELECT seq FROM offline WHERE "
                                             "username = ? ORDER BY seq LIMIT ?)"));
    trim.addBindValue(username);
    trim.addBindValue(*count - kWaitingLimit);
    if (!run(trim))
        return;
    *count -= trim.numRowsAffected();
    qWarning("embedded messaging server: dropped the oldest %d of what waited for %s, signed in nowhere (at most %d "
             "are kept)",
             trim.numRowsAffected(), qPrintable(username), kWaitingLimit);
}

// --- injected failures and held answers

void EmbeddedServer::failNext(const QString &operation, const MessagingError &error)
{
    // At most one pending failure is kept per operation; a second call replaces the first.
    m_failures.insert(operation, error);
}

void EmbeddedServer::holdAnswers(const QString &operation, bool hold)
{
    // hold true starts collecting answers and keeps any already held. hold false runs all held
    // answers in arrival order and stops holding that operation.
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
    // A single held answer is run, chosen by its index among those still held. An index out of
    // range does nothing, and the operation stays held.
    const auto it = m_heldAnswers.find(operation);
    if (it == m_heldAnswers.end() || index < 0 || index >= it->size())
        return;
    const std::function<void()> answer = it->takeAt(index);
    answer();
}

bool EmbeddedServer::deferAnswer(const QString &operation, std::function<void()> answer)
{
    // When the operation is not held, false is returned and the caller answers at once.
    const auto it = m_heldAnswers.find(operation);
    if (it == m_heldAnswers.end())
        return false;
    it->append(std::move(answer));
    return true;
}

// --- buddies

bool EmbeddedServer::areFriends(const QString &a, const QString &b) const
{
    // Friendship is checked in one direction. makeFriends always writes both directions.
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
    // Friends come first, in pos order. Outgoing pending requests follow, in insertion order,
    // flagged as pending. Requests received from others are not listed.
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
    // Checks run in order: injected failure, then self, then an unknown name, then an existing
    // friendship.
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
    // Only a request made to the actor can be answered. When none exists, NotFound is returned
    // without touching friendship.
    QSqlQuery remove = prepared(QStringLiteral("DELETE FROM buddy_request WHERE requester = ? AND target = ?"));
    remove.addBindValue(requester);
    remove.addBindValue(actor);
    if (!run(remove) || remove.numRowsAffected() == 0)
        return fail(MessagingErrorCode::NotFound, "no such request");
    // Accepting also deletes any request the actor sent the other way, so no crossed request
    // remains once the two are friends.
    if (accept) {
        QSqlQuery reverse = prepared(QStringLiteral("DELETE FROM buddy_request WHERE requester = ? AND target = ?"));
        reverse.addBindValue(actor);
        reverse.addBindValue(requester);
        run(reverse);
        makeFriends(actor, requester);
    }
    // The requester is told the answer whether it was accept or decline.
    post(requester, envelope("buddyAnswer", {{QStringLiteral("from"), actor}, {QStringLiteral("accepted"), accept}}));
    return {};
}

MessagingStatus EmbeddedServer::removeBuddy(const QString &actor, const QString &username)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("removeBuddy")))
        return failure;
    // Friendship is read before the pending request is withdrawn. The request is deleted either
    // way.
    const bool wereFriends = areFriends(actor, username);
    QSqlQuery request = prepared(QStringLiteral("DELETE FROM buddy_request WHERE requester = ? AND target = ?"));
    request.addBindValue(actor);
    request.addBindValue(username);
    run(request);
    // When the two were not friends, success depends only on whether a pending request was
    // withdrawn.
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
    // An unknown name, or the actor's own name, returns NotFound before anything is written.
    if (username == actor || !hasAccount(username))
        return fail(MessagingErrorCode::NotFound, "user not found");
    // Blocking is one-way, stored as owner and other. Blocking twice, or unblocking a pair that
    // was never blocked, still succeeds.
    QSqlQuery change = prepared(blocked ? QStringLiteral("INSERT OR IGNORE INTO blocked(owner, other) VALUES(?, ?)")
                                        : QStringLiteral("DELETE FROM blocked WHERE owner = ? AND other = ?"));
    change.addBindValue(actor);
    change.addBindValue(username);
    run(change);
    return {};
}
