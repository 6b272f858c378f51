/*
 * Keeps one signed-in account's data in its own MessageStore (an SQLite file plus a files folder
 * under the store path) and mirrors the buddies, blocked users, groups and robots in memory under
 * m_lock, while switches shared by every account live in session.json. openAccount must run before
 * anything that needs the store; without one, reads return empty values and writes do nothing.
 * Signals are always sent through later or post, so they reach listeners only after the call that
 * caused them has returned. Incoming and outgoing messages are normalised here (conversation id,
 * read and delivery state, attachment paths) before they are stored.
 */
#include "platform/messaging/StoredMessagingClient.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/AttachmentFiles.h"
#include "platform/messaging/MessageStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {
// The first three keys live in the session file, shared by all accounts; pushOptions and
// ignoredGroups are settings inside each account's store.
const QString kAutoLogin = QStringLiteral("autoLogin");
const QString kUseIp = QStringLiteral("useIp");
const QString kDeleteOnLeave = QStringLiteral("deleteConversationOnGroupLeave");
const QString kPushOptions = QStringLiteral("pushOptions");
const QString kIgnoredGroups = QStringLiteral("ignoredGroups");
// The app's own values, apart from the back ends' settings.
const QString kKeptPrefix = QStringLiteral("app.");

// Only buddies for which isFriend holds, in roster order; applyRoster compares two of these lists
// to find who was added and who was removed.
QStringList friendNames(const QList<Buddy> &roster)
{
    QStringList names;
    for (const Buddy &buddy : roster) {
        if (buddy.isFriend())
            names.append(buddy.username);
    }
    return names;
}
} // namespace

StoredMessagingClient::StoredMessagingClient(const QString &storePath, QObject *parent)
    : MessagingClient(parent)
    , m_storePath(storePath.isEmpty() ? AppPaths::documentsPath() + QStringLiteral("/messaging") : storePath)
{
    QDir().mkpath(m_storePath);
    m_session = new UserDefaults(m_storePath + QStringLiteral("/session.json"), this);
}

StoredMessagingClient::~StoredMessagingClient() = default;

// Names that match the pattern are used as they are, e.g. "13800000000" becomes
// 13800000000.sqlite; any other name, such as one with a space, a slash or non-ASCII letters,
// becomes "account-" plus 64 hex digits of its SHA-256. The first character may not be a dot, so
// "." and ".." never pass through.
QString StoredMessagingClient::storeName(const QString &username)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@-][A-Za-z0-9_@.-]{0,63}$"));
    if (plain.match(username).hasMatch())
        return username;
    return QStringLiteral("account-") +
        QString::fromLatin1(QCryptographicHash::hash(username.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// --- delivery of answers and signals

void StoredMessagingClient::post(QObject *context, std::function<void()> fn)
{
    // The queued connection runs fn from the event loop after the current call returns, never from
    // inside it.
    QMetaObject::invokeMethod(this, heldBy(context, std::move(fn)), Qt::QueuedConnection);
}

// A null completion is skipped; the status is copied into the queued call.
void StoredMessagingClient::complete(QObject *context, const Done &completion, const MessagingStatus &status)
{
    if (completion)
        post(context, [completion, status] { completion(status); });
}

// --- account

QString StoredMessagingClient::username() const
{
    // Read under the same lock that openAccount and closeAccount hold while writing.
    QMutexLocker locker(&m_lock);
    return m_username;
}

LoginInfo StoredMessagingClient::loginInfo() const
{
    return LoginInfo{username()};
}

void StoredMessagingClient::openAccount(const QString &username)
{
    // The store is replaced before the lock is taken, which closes the previous account's store;
    // m_store itself is not guarded by m_lock. The in-memory lists are then reloaded from the new
    // store, so getters match what is on disk.
    const QString name = storeName(username);
    m_store = std::make_unique<MessageStore>(m_storePath + QLatin1Char('/') + name + QStringLiteral(".sqlite"),
                                             m_storePath + QLatin1Char('/') + name + QStringLiteral("/files"));
    QMutexLocker locker(&m_lock);
    m_username = username;
    m_buddies = m_store->buddies();
    m_blocked = m_store->blockedUsers();
    m_groups = m_store->groups();
    m_robots = m_store->robots();
}

void StoredMessagingClient::closeAccount()
{
    // After the reset every store-using method returns empty values or does nothing until the next
    // openAccount.
    m_store.reset();
    QMutexLocker locker(&m_lock);
    m_username.clear();
    m_buddies.clear();
    m_blocked.clear();
    m_groups.clear();
    m_robots.clear();
}

const QString &StoredMessagingClient::lastUserKey()
{
    static const QString key = QStringLiteral("lastUser");
    return key;
}

QString StoredMessagingClient::resumingUsername() const
{
    // Empty whenever auto-login is off, even if a last user is still recorded.
    return isAutoLoginEnabled() ? session()->stringForKey(lastUserKey()) : QString();
}

bool StoredMessagingClient::isAutoLoginEnabled() const
{
    return m_session->boolForKey(kAutoLogin);
}

void StoredMessagingClient::setAutoLoginEnabled(bool enabled)
{
    storeSwitch(kAutoLogin, enabled);
}

// A switch is set at every start (useIp) or again to what it was: the session file is written,
// and waits for the disk, only when the switch changes.
void StoredMessagingClient::storeSwitch(const QString &key, bool on)
{
    // A missing key is always written, even when `on` equals the getter's default, so the value is
    // fixed in the file from then on.
    if (m_session->contains(key) && m_session->boolForKey(key) == on)
        return;
    m_session->setBool(on, key);
    m_session->synchronize();
}

bool StoredMessagingClient::useIp() const
{
    // Never set means true; deletesConversationOnGroupLeave uses the same default.
    return m_session->contains(kUseIp) ? m_session->boolForKey(kUseIp) : true;
}

void StoredMessagingClient::setUseIp(bool useIp)
{
    storeSwitch(kUseIp, useIp);
}

bool StoredMessagingClient::deletesConversationOnGroupLeave() const
{
    return m_session->contains(kDeleteOnLeave) ? m_session->boolForKey(kDeleteOnLeave) : true;
}

void StoredMessagingClient::setDeletesConversationOnGroupLeave(bool deletes)
{
    storeSwitch(kDeleteOnLeave, deletes);
}

// --- push

void StoredMessagingClient::setPushDeviceToken(const QByteArray &token)
{
    // The token is kept even when signed out; the binding is reported, with a default-constructed
    // status, only while someone is signed in.
    m_pushToken = token;
    if (!username().isEmpty())
        later([this] { Q_EMIT pushBindingFinished({}); });
}

void StoredMessagingClient::updatePushOptions(const PushOptions &options, QObject *context, Done completion)
{
    // An error from unavailable() goes to the completion and nothing is stored; either way the
    // completion runs queued.
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, error);
        return;
    }
    storePushOptions(options);
    complete(context, completion, MessagingStatus());
}

PushOptions StoredMessagingClient::pushOptions() const
{
    // Without a store the default options are returned.
    return m_store ? PushOptions::fromJson(m_store->setting(kPushOptions).toObject()) : PushOptions();
}

void StoredMessagingClient::storePushOptions(const PushOptions &options)
{
    if (m_store)
        m_store->setSetting(kPushOptions, options.toJson());
}

QStringList StoredMessagingClient::ignoredGroupIds() const
{
    QStringList ids;
    if (m_store) {
        // Items that are not strings come back as empty ids.
        for (const QJsonValue &item : m_store->setting(kIgnoredGroups).toArray())
            ids.append(item.toString());
    }
    return ids;
}

void StoredMessagingClient::storeIgnoredGroups(const QStringList &groupIds)
{
    if (!m_store)
        return;
    m_store->setSetting(kIgnoredGroups, QJsonArray::fromStringList(groupIds));
    // Re-applying the current groups recomputes each group's push flag from the new ignored list.
    setGroupsLocally(groups());
    later([this, groupIds] { Q_EMIT ignoredGroupsChanged(groupIds); });
}

// --- conversations and the local store

QList<Conversation> StoredMessagingClient::conversations() const
{
    return m_store ? m_store->conversations() : QList<Conversation>();
}

Conversation StoredMessagingClient::openConversation(const QString &conversationId, ChatType type)
{
    if (!m_store)
        return Conversation{conversationId, type};
    // The list change is signalled only when ensureConversation reports one; the returned
    // conversation falls back to a bare one when the store has no row.
    if (m_store->ensureConversation(conversationId, type))
        later([this] { Q_EMIT conversationListChanged(); });
    return m_store->conversation(conversationId).value_or(Conversation{conversationId, type});
}

void StoredMessagingClient::removeConversations(const QStringList &conversationIds, bool deleteMessages)
{
    // An empty id list changes nothing and sends no signal.
    if (!m_store || conversationIds.isEmpty())
        return;
    m_store->removeConversations(conversationIds, deleteMessages);
    later([this] {
        Q_EMIT conversationListChanged();
        Q_EMIT unreadCountChanged();
    });
}

void StoredMessagingClient::setConversationExt(const QString &conversationId, const QVariantMap &ext)
{
    if (m_store)
        m_store->setConversationExt(conversationId, ext);
}

QList<Message> StoredMessagingClient::messagesBefore(const QString &conversationId, qint64 beforeTimestamp, int count,
                                                     const QString &beforeMessageId) const
{
    return m_store ? m_store->messagesBefore(conversationId, beforeTimestamp, count, beforeMessageId)
                   : QList<Message>();
}

std::optional<Message> StoredMessagingClient::message(const QString &messageId) const
{
    return m_store ? m_store->message(messageId) : std::nullopt;
}

void StoredMessagingClient::markAllRead(const QString &conversationId)
{
    if (m_store && m_store->markAllRead(conversationId))
        later([this] { Q_EMIT unreadCountChanged(); });
}

void StoredMessagingClient::markRead(const QString &conversationId, const QString &messageId)
{
    if (m_store && m_store->markRead(conversationId, messageId))
        later([this] { Q_EMIT unreadCountChanged(); });
}

void StoredMessagingClient::deleteMessage(const QString &conversationId, const QString &messageId)
{
    if (m_store && m_store->deleteMessage(conversationId, messageId)) {
        later([this] {
            Q_EMIT conversationListChanged();
            Q_EMIT unreadCountChanged();
        });
    }
}

void StoredMessagingClient::deleteAllMessages(const QString &conversationId)
{
    if (!m_store)
        return;
    m_store->deleteAllMessages(conversationId);
    later([this] {
        Q_EMIT conversationListChanged();
        Q_EMIT unreadCountChanged();
    });
}

void StoredMessagingClient::insertMessage(const Message &message)
{
    if (!m_store)
        return;
    Message stored = message;
    // A missing id is generated, and a missing conversation id is the other party: `to` for
    // outgoing messages, `from` for incoming ones.
    if (stored.messageId.isEmpty())
        stored.messageId = Message::makeId();
    if (stored.conversationId.isEmpty())
        stored.conversationId = stored.isOutgoing ? stored.to : stored.from;
    if (m_store->insertMessage(stored))
        later([this] { Q_EMIT conversationListChanged(); });
}

void StoredMessagingClient::updateMessageExt(const QString &messageId, const QVariantMap &ext)
{
    if (!m_store)
        return;
    // The whole ext map is replaced; an unknown id is ignored and no signal is sent.
    if (std::optional<Message> stored = m_store->message(messageId)) {
        stored->ext = ext;
        m_store->updateMessage(*stored);
    }
}

// --- sending

void StoredMessagingClient::makeOutgoing(Message &message, MessagingStatus &problem) const
{
    // The conversation is always keyed by `to`, which falls back to the conversation id, and group
    // and chatroom messages carry the signed-in user as sender. A zero timestamp means now.
    message.from = username();
    message.isOutgoing = true;
    message.isRead = true;
    if (message.messageId.isEmpty())
        message.messageId = Message::makeId();
    if (message.to.isEmpty())
        message.to = message.conversationId;
    message.conversationId = message.to;
    message.groupSender = message.chatType == ChatType::Single ? QString() : username();
    if (message.timestamp == 0)
        message.timestamp = Scheduler::current()->now();
    message.deliveryState = DeliveryState::Delivering;
    // Without a store no attachment is copied and `problem` is left as it was.
    if (!store())
        return;
    for (MessageBody &body : message.bodies) {
        // Skipped: bodies with no attachment, ones already uploaded, and files already inside the
        // store's folder. Every other file is copied, but only the first failure is kept in
        // `problem`.
        if (!body.hasAttachment() || !body.remotePath.isEmpty() ||
            AttachmentFiles::isInside(body.localPath, store()->filesPath()))
            continue;
        const MessagingStatus copied = AttachmentFiles::prepareOutgoing(body, store()->filesPath());
        if (!problem)
            problem = copied;
    }
}

bool StoredMessagingClient::storeOutgoing(Message &message, const MessagingStatus &problem)
{
    // Insert fails when the id is already stored, as on a resend, and the row is updated instead.
    // On success no messageSent is emitted here; the return value tells the caller to go on.
    if (problem)
        message.deliveryState = DeliveryState::Failed;
    if (store()) {
        if (!store()->insertMessage(message))
            store()->updateMessage(message);
        later([this] { Q_EMIT conversationListChanged(); });
    }
    if (problem)
        later([this, message, problem] { Q_EMIT messageSent(message, problem); });
    return !problem;
}

// --- arrivals

Message StoredMessagingClient::incoming(Message message)
{
    // Local paths are cleared because they name files on the sender's side. A one-to-one message
    // belongs to its sender's conversation, a group message to its target.
    message.isOutgoing = false;
    message.isRead = false;
    // isReadAcked stays as the back end read it: set where no acknowledgement is owed.
    message.deliveryState = DeliveryState::Delivered;
    if (message.chatType == ChatType::Single) {
        message.conversationId = message.from;
        message.groupSender.clear();
    } else {
        message.conversationId = message.to;
    }
    for (MessageBody &body : message.bodies) {
        body.localPath.clear();
        body.thumbnailLocalPath.clear();
        // Voice files and thumbnails are fetched on arrival, the rest on request.
        const auto onArrival = [](const QString &remote) {
            return remote.isEmpty() ? DownloadState::Failed : DownloadState::Downloading;
        };
        body.state = body.kind == BodyKind::Voice ? onArrival(body.remotePath) : DownloadState::NotStarted;
        body.thumbnailState = DownloadState::NotStarted;
        if (body.kind == BodyKind::Image || body.kind == BodyKind::Video)
            body.thumbnailState = onArrival(body.thumbnailRemotePath);
    }
    return message;
}

// Command messages are never stored: live ones are signalled at once and offline ones dropped. The
// rest go through insertArrivals, and only what it returns as added is signalled: one signal for
// an offline batch, one per message otherwise. Then a fetch is queued for each added message with
// a body or thumbnail left Downloading.
void StoredMessagingClient::receiveMessages(const QList<Message> &messages, bool offline)
{
    if (!m_store)
        return;
    QList<Message> arrivals;
    for (const Message &arrived : messages) {
        const Message message = incoming(arrived);
        if (message.kind() == BodyKind::Command) {
            // Commands get no row; waiting ones are dropped with the batch.
            if (!offline)
                later([this, message] { Q_EMIT commandMessageReceived(message); });
            continue;
        }
        arrivals.append(message);
    }
    const QList<Message> added = m_store->insertArrivals(arrivals);
    if (added.isEmpty())
        return;
    if (offline) {
        later([this, added] { Q_EMIT offlineMessagesReceived(added); });
    } else {
        for (const Message &message : std::as_const(added))
            later([this, message] { Q_EMIT messageReceived(message); });
    }
    later([this] {
        Q_EMIT conversationListChanged();
        Q_EMIT unreadCountChanged();
    });
    for (const Message &message : std::as_const(added)) {
        const bool pending = std::any_of(message.bodies.cbegin(), message.bodies.cend(), [](const MessageBody &body) {
            return body.state == DownloadState::Downloading || body.thumbnailState == DownloadState::Downloading;
        });
        if (pending)
            later([this, id = message.messageId] { fetchOnArrival(id); });
    }
}

// --- lists

QList<Buddy> StoredMessagingClient::buddies() const
{
    // Returns a copy, so callers never hold the lock.
    QMutexLocker locker(&m_lock);
    return m_buddies;
}

QStringList StoredMessagingClient::blockedUsers() const
{
    QMutexLocker locker(&m_lock);
    return m_blocked;
}

QList<MessagingRobot> StoredMessagingClient::robots() const
{
    QMutexLocker locker(&m_lock);
    return m_robots;
}

QList<MessagingGroup> StoredMessagingClient::groups() const
{
    QMutexLocker locker(&m_lock);
    return m_groups;
}

QJsonValue StoredMessagingClient::keptValue(const QString &key) const
{
    // Keys get the "app." prefix, so "theme" is stored as "app.theme" and cannot clash with the
    // client's own settings.
    return m_store ? m_store->setting(kKeptPrefix + key) : QJsonValue();
}

void StoredMessagingClient::keepValue(const QString &key, const QJsonValue &value)
{
    if (m_store)
        m_store->setSetting(kKeptPrefix + key, value);
}

// Compares friend names before and after. E.g. before {A, B} and after {B, C} gives added {C},
// signalled with true, then removed {A}, signalled with false; both signals carry the full new
// roster. The store is written only when the roster differs, and it is written before the
// in-memory copy.
void StoredMessagingClient::applyRoster(const QList<Buddy> &roster)
{
    if (!m_store)
        return;
    const QStringList before = friendNames(buddies());
    const QStringList after = friendNames(roster);
    QStringList added;
    QStringList removed;
    for (const QString &name : after) {
        if (!before.contains(name))
            added.append(name);
    }
    for (const QString &name : before) {
        if (!after.contains(name))
            removed.append(name);
    }
    if (roster != buddies()) {
        m_store->setBuddies(roster);
        QMutexLocker locker(&m_lock);
        m_buddies = roster;
    }
    if (!added.isEmpty())
        later([this, roster, added] { Q_EMIT buddyListChanged(roster, added, true); });
    if (!removed.isEmpty())
        later([this, roster, removed] { Q_EMIT buddyListChanged(roster, removed, false); });
}

void StoredMessagingClient::setBlockedLocally(const QStringList &blocked)
{
    // An unchanged list is neither written nor signalled.
    if (!m_store || blocked == blockedUsers())
        return;
    m_store->setBlockedUsers(blocked);
    {
        QMutexLocker locker(&m_lock);
        m_blocked = blocked;
    }
    later([this, blocked] { Q_EMIT blockListChanged(blocked); });
}

void StoredMessagingClient::setRobotsLocally(const QList<MessagingRobot> &robots)
{
    if (!m_store || robots == this->robots())
        return;
    m_store->setRobots(robots);
    {
        QMutexLocker locker(&m_lock);
        m_robots = robots;
    }
    later([this, robots] { Q_EMIT robotListChanged(robots); });
}

// Each group's push flag is derived from the ignored list, so flags passed in are overwritten. No
// signal is sent from here.
void StoredMessagingClient::setGroupsLocally(QList<MessagingGroup> list)
{
    if (!m_store)
        return;
    const QStringList ignored = ignoredGroupIds();
    for (MessagingGroup &group : list)
        group.isPushNotificationEnabled = !ignored.contains(group.groupId);
    m_store->setGroups(list);
    QMutexLocker locker(&m_lock);
    m_groups = list;
}

// Replaces the group with the same id or appends it; setGroupsLocally does nothing without a
// store.
void StoredMessagingClient::keepGroup(const MessagingGroup &group)
{
    QList<MessagingGroup> list = groups();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&group](const MessagingGroup &kept) { return kept.groupId == group.groupId; });
    if (it == list.end())
        list.append(group);
    else
        *it = group;
    setGroupsLocally(list);
}

// When the leave switch is on, the group's conversation and all its messages are removed as well,
// but only if that conversation exists.
void StoredMessagingClient::dropGroup(const QString &groupId)
{
    if (!m_store)
        return;
    QList<MessagingGroup> list = groups();
    list.removeIf([&groupId](const MessagingGroup &group) { return group.groupId == groupId; });
    setGroupsLocally(list);
    if (deletesConversationOnGroupLeave() && m_store->conversation(groupId)) {
        m_store->removeConversations({groupId}, true);
        later([this] {
            Q_EMIT conversationListChanged();
            Q_EMIT unreadCountChanged();
        });
    }
}

bool StoredMessagingClient::keepsGroup(const QString &groupId) const
{
    return keptGroup(groupId).has_value();
}

// Searches the in-memory copy, not the store, and returns the first group with this id.
std::optional<MessagingGroup> StoredMessagingClient::keptGroup(const QString &groupId) const
{
    QMutexLocker locker(&m_lock);
    for (const MessagingGroup &group : m_groups) {
        if (group.groupId == groupId)
            return group;
    }
    return std::nullopt;
}
