/*
 * Caches display names and avatars of messaging users for the signed-in member, filling them from
 * the app server's member lookups, the roster's buddy names and what earlier sessions kept with
 * the messaging data. initProfilo and clearProfilo start a new session: they bump m_session, clear
 * the maps under m_lock and rewire the client's signals, and every asynchronous answer is dropped
 * if its session has ended. Names asked in one event-loop turn go out in one request, failures are
 * asked again on a doubling timer, and changes are written back once per turn and announced by
 * usersChanged.
 */
#include "core/UserProfileManager.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/profiles/ProfileStore.h"

#include <QBuffer>
#include <QDebug>
#include <QJsonObject>
#include <QThread>

#include <algorithm>

namespace {
// The profile-store class of member objects; the same text, followed by the user name, is the
// user-defaults key of that member's object id.
const QString kClass = QStringLiteral("cluser");
const QString kObjectIdPrefix = QStringLiteral("cluser");
const QString kNotLoaded = QStringLiteral("The member records could not be loaded");
const QString kSessionEnded = QStringLiteral("The member signed out meanwhile");
const QString kNotSignedIn = QStringLiteral("No member is signed in");
const QString kNoImage = QStringLiteral("could not scale image");
// Kept with the member's messaging data: {"profiles": {user name: {"id", "nickname",
// "imageUrl"}}, "buddyNames": {user name: name}}.
const QString kKnownKey = QStringLiteral("contactNames");
const QString kProfiles = QStringLiteral("profiles");
const QString kBuddyNames = QStringLiteral("buddyNames");
// Longer kept texts are no one's name or address: the file was tampered with.
constexpr qsizetype kMaxKeptText = 2048;
// The contacts kept, at the most; those this session asked go first.
constexpr qsizetype kMaxKept = 2000;
// The app server is asked again after a failure at 2 s, 4 s ... 30 s while it does not answer.
constexpr int kFirstRetryMs = 2000;
constexpr int kLastRetryMs = 30000;

// A string or a missing field (read as empty) is accepted; any other JSON type, or a text over
// kMaxKeptText characters, makes restoreKept skip the whole entry.
std::optional<QString> keptText(const QJsonValue &value)
{
    if (!value.isString() && !value.isUndefined())
        return std::nullopt;
    const QString text = value.toString();
    return text.size() <= kMaxKeptText ? std::optional<QString>(text) : std::nullopt;
}

// Member lists are other members' records: only their number is logged.
ServerRequest silentRequest(const QString &path, const QVariantMap &parameters)
{
    ServerRequest request;
    request.path = path;
    request.parameters = parameters;
    request.channel = ServerRequest::Channel::Silent;
    request.log = ServerRequest::Log::Count;
    return request;
}
} // namespace

UserProfileManager::UserProfileManager(QObject *parent)
    : QObject(parent)
{
    // Any change of the stored member record renames the member in the cache and redraws the
    // lists.
    NotificationCenter::defaultCenter()->addObserver(this, AppConfig::kUserInfoChanged,
                                                     [this](const Notification &) { cacheOwnRecord(); });
}

UserProfileManager *UserProfileManager::sharedInstance()
{
    // The holder must first be made on the application's thread; once it exists, any thread may
    // fetch it.
    Q_ASSERT(SharedInstance<UserProfileManager>::holder().exists() || !QCoreApplication::instance()
             || QThread::currentThread() == QCoreApplication::instance()->thread());
    return SharedInstance<UserProfileManager>::holder().get();
}

void UserProfileManager::initProfilo(const QString &loginUsername)
{
    // Bumping the session turns every answer still on its way for the last member into a no-op.
    ++m_session;
    const QString storedId = UserDefaults::standardUserDefaults()->stringForKey(kObjectIdPrefix + loginUsername);
    {
        QWriteLocker locker(&m_lock);
        // An earlier member's id must not carry over: their object is not this member's.
        m_objectId = storedId;
        m_currentUsername = loginUsername;
        m_users.clear();
        m_buddyNames.clear();
        m_stale.clear();
    }
    // The user name is set first because listenToClient connects only when a member is set, and
    // restoreKept, cacheOwnRecord and fillFriends all read it.
    resetAsking();
    listenToClient();
    ProfileStore::shared()->setCurrentUser(loginUsername);
    // A sign-in opens the member's data first; an automatic one at start opens it later.
    restoreKept();
    cacheOwnRecord();
    fillFriends();
}

void UserProfileManager::resetAsking()
{
    // Forgets what the previous session asked and its back-off; deleting the timer through the
    // QPointer is a no-op when there is none and cancels a pending retry otherwise.
    m_asked.clear();
    m_wanted.clear();
    m_failed.clear();
    m_friendsFailed = false;
    m_filling = false;
    m_restored = false;
    m_retryMs = kFirstRetryMs;
    delete m_retry.data();
}

void UserProfileManager::listenToClient()
{
    // Drops the previous session's connections so that each sign-in does not add another copy of
    // every handler.
    for (const QMetaObject::Connection &connection : std::as_const(m_listening))
        disconnect(connection);
    m_listening.clear();
    // After clearProfilo no member is set, so nothing is listened to.
    if (currentUsername().isEmpty())
        return;
    MessagingClient *client = MessagingClient::shared();
    const auto opened = [this](const LoginInfo &info, const MessagingStatus &error) {
        // Automatic and manual logins both count only when they succeed for the member this
        // session was started for; a late login of another account is ignored.
        if (!error && !info.isEmpty() && info.username == currentUsername())
            accountOpened();
    };
    m_listening = {
        connect(client, &MessagingClient::autoLoginStarted, this, opened),
        connect(client, &MessagingClient::loginFinished, this, opened),
        // The roster came, or changed: its new names are asked.
        connect(client, &MessagingClient::buddyListChanged, this,
                [this](const QList<Buddy> &, const QStringList &changed, bool added) {
                    // Removed buddies need no name, so only additions are asked.
                    if (added)
                        askNames(changed);
                }),
        connect(client, &MessagingClient::buddyNamesChanged, this, &UserProfileManager::takeBuddyNames),
    };
}

void UserProfileManager::accountOpened()
{
    // Kept names come first, then the live roster's, which replace them whenever the roster
    // carries any; then every buddy is asked for, though only unknown or stale ones actually go
    // out.
    restoreKept();
    takeBuddyNames();
    QStringList names;
    for (const Buddy &buddy : MessagingClient::shared()->buddies())
        names.append(buddy.username);
    askNames(names);
}

void UserProfileManager::askName(const QString &username)
{
    askNames({username});
}

void UserProfileManager::askNames(const QStringList &usernames)
{
    const QString own = currentUsername();
    if (own.isEmpty())
        return;
    {
        QReadLocker locker(&m_lock);
        for (const QString &username : usernames) {
            // Skipped: empty names, the member himself, names already asked this session, and
            // names cached and fresh; names restored from kept data are stale and so are asked
            // again.
            if (username.isEmpty() || username == own || m_asked.contains(username)
                || (m_users.contains(username) && !m_stale.contains(username)))
                continue;
            m_asked.insert(username);
            m_wanted.append(username);
        }
    }
    // Every row drawn in this turn asks in the same request; while the friends are on their
    // way, the names wait for them.
    if (m_wanted.isEmpty() || m_askQueued || m_filling)
        return;
    // Queued so every askNames of this turn adds to m_wanted before one askWanted sends them all;
    // ten rows drawn together give one request for ten names.
    m_askQueued = true;
    QMetaObject::invokeMethod(this, &UserProfileManager::askWanted, Qt::QueuedConnection);
}

void UserProfileManager::askWanted()
{
    m_askQueued = false;
    // Taking the list leaves m_wanted empty for the next turn.
    QStringList names = std::exchange(m_wanted, {});
    {
        // The friends' answer may have named some.
        QReadLocker locker(&m_lock);
        names.removeIf([this](const QString &name) { return m_users.contains(name) && !m_stale.contains(name); });
    }
    // If the filter removed every name, the empty string sends nothing.
    getUserInfoByUserNames(names.join(u','));
}

// After every request for names of this session: a failure is asked again later, an answer
// ends the back-off.
void UserProfileManager::answered(const QStringList &usernames, bool succeeded)
{
    if (succeeded) {
        m_retryMs = kFirstRetryMs;
        for (const QString &username : usernames)
            m_failed.remove(username);
        return;
    }
    // Failed names stay in m_asked until retry removes them, so rows drawn meanwhile do not ask
    // for them again.
    for (const QString &username : usernames)
        m_failed.insert(username);
    retryLater();
}

void UserProfileManager::retryLater()
{
    // A running timer already covers these names, since retry takes all of m_failed when it fires.
    if (m_retry && m_retry->isActive())
        return;
    if (!m_retry) {
        // Made once and kept for later failures; single-shot because each failure starts it again.
        m_retry = new Timer(this);
        m_retry->setSingleShot(true);
        connect(m_retry, &Timer::timeout, this, &UserProfileManager::retry);
    }
    m_retry->start(m_retryMs);
    // Starts with the current delay, then doubles it for the next failure up to the cap: 2000,
    // 4000, 8000, 16000, then 30000 ms from there on.
    m_retryMs = std::min(m_retryMs * 2, kLastRetryMs);
}

void UserProfileManager::retry()
{
    // Removing the failed names from m_asked is what lets askNames send them again.
    const QSet<QString> failed = std::exchange(m_failed, {});
    for (const QString &name : failed)
        m_asked.remove(name);
    // The names go with the buddies' once the friends have come.
    if (std::exchange(m_friendsFailed, false))
        fillFriends();
    QStringList names(failed.cbegin(), failed.cend());
    // Sorted so the request's order does not depend on the set's.
    names.sort();
    askNames(names);
}

void UserProfileManager::takeBuddyNames()
{
    // Nothing is taken until this member's messaging account is open, as accountIsOpen checks.
    if (!accountIsOpen())
        return;
    MessagingClient *client = MessagingClient::shared();
    QHash<QString, QString> names;
    for (const Buddy &buddy : client->buddies()) {
        const QString name = client->buddyName(buddy.username);
        if (!name.isEmpty())
            names.insert(buddy.username, name);
    }
    {
        QWriteLocker locker(&m_lock);
        // A roster without names (a new session's, before it came) keeps those kept last time.
        if (names.isEmpty() || names == m_buddyNames)
            return;
        m_buddyNames = names;
    }
    keepLater();
    Q_EMIT usersChanged();
}

bool UserProfileManager::accountIsOpen() const
{
    const QString username = currentUsername();
    // A member must be set here and the messaging client logged in under that same user name.
    return !username.isEmpty() && MessagingClient::shared()->loginInfo().username == username;
}

// What an earlier session learnt names the contacts until they are asked again; anything the
// session knows already stays.
void UserProfileManager::restoreKept()
{
    // m_restored makes this run at most once per session; initProfilo and accountOpened both call
    // it, and the first to find the account open reads the data.
    if (m_restored || !accountIsOpen())
        return;
    m_restored = true;
    const QJsonObject kept = MessagingClient::shared()->keptValue(kKnownKey).toObject();
    const QJsonObject profiles = kept.value(kProfiles).toObject();
    const QJsonObject buddyNames = kept.value(kBuddyNames).toObject();
    const QString own = currentUsername();
    bool changed = false;
    {
        QWriteLocker locker(&m_lock);
        qsizetype taken = 0;
        // At most kMaxKept entries are looked at, skipped ones counted too, so an oversized file
        // costs bounded work.
        for (auto it = profiles.constBegin(); it != profiles.constEnd() && taken < kMaxKept; ++it, ++taken) {
            const QJsonObject record = it.value().toObject();
            const std::optional<QString> id = keptText(record.value(QStringLiteral("id")));
            const std::optional<QString> nickname = keptText(record.value(QStringLiteral("nickname")));
            const std::optional<QString> imageUrl = keptText(record.value(QStringLiteral("imageUrl")));
            // Entries already known this session, the member's own and malformed ones are skipped;
            // each restored entry is marked stale so the server is asked again.
            if (it.key().isEmpty() || it.key() == own || m_users.contains(it.key()) || !id || !nickname || !imageUrl)
                continue;
            m_users.insert(it.key(), UserProfileEntity{*id, it.key(), *nickname, *imageUrl});
            m_stale.insert(it.key());
            changed = true;
        }
        taken = 0;
        for (auto it = buddyNames.constBegin(); it != buddyNames.constEnd() && taken < kMaxKept; ++it, ++taken) {
            const std::optional<QString> name = keptText(it.value());
            // Names the live roster already gave win over kept ones, and empty kept names are
            // dropped.
            if (it.key().isEmpty() || !name || name->isEmpty() || m_buddyNames.contains(it.key()))
                continue;
            m_buddyNames.insert(it.key(), *name);
            changed = true;
        }
    }
    if (changed)
        Q_EMIT usersChanged();
}

// Once for every change made in one turn of the event loop.
void UserProfileManager::keepLater()
{
    if (m_keepQueued)
        return;
    m_keepQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this, session = m_session] {
            m_keepQueued = false;
            if (session == m_session)
                keep();
        },
        Qt::QueuedConnection);
}

void UserProfileManager::keep()
{
    // Kept data belongs to the open messaging account, so nothing is written while none, or
    // another, is open.
    if (!accountIsOpen())
        return;
    const QString own = currentUsername();
    QJsonObject profiles;
    QJsonObject buddyNames;
    {
        QReadLocker locker(&m_lock);
        // The first pass, with fresh true, skips stale entries and the second skips fresh ones, so
        // the kMaxKept cap falls on entries not confirmed this session.
        for (const bool fresh : {true, false}) {
            for (auto it = m_users.constBegin(); it != m_users.constEnd() && profiles.size() < kMaxKept; ++it) {
                // The member's own entry is rebuilt from his record each session and is not kept.
                if (it.key() == own || m_stale.contains(it.key()) == fresh)
                    continue;
                profiles.insert(it.key(), QJsonObject{{QStringLiteral("id"), it->objectId},
                                                      {QStringLiteral("nickname"), it->nickname},
                                                      {QStringLiteral("imageUrl"), it->imageUrl}});
            }
        }
        for (auto it = m_buddyNames.constBegin(); it != m_buddyNames.constEnd() && buddyNames.size() < kMaxKept; ++it)
            buddyNames.insert(it.key(), it.value());
    }
    // The whole kept object is replaced each time, keyed by user name.
    MessagingClient::shared()->keepValue(kKnownKey, QJsonObject{{kProfiles, profiles}, {kBuddyNames, buddyNames}});
}

// The member's own name and avatar are those of the member's record, which the sign-in stored
// and the member centre keeps up to date: every list then names the member as the profile
// page does, not by the account number.
void UserProfileManager::cacheOwnRecord()
{
    const std::optional<UserProfileEntity> own = ownRecord();
    {
        QWriteLocker locker(&m_lock);
        // No record of the current member, or the same one as cached: nothing to store or
        // announce.
        if (!own || m_users.value(own->username) == *own)
            return;
        m_users.insert(own->username, *own);
    }
    // The lists already drawn name the member anew (the member centre's refresh of the
    // record, an edited nickname).
    Q_EMIT usersChanged();
}

std::optional<UserProfileEntity> UserProfileManager::ownRecord() const
{
    // The stored record counts only when it is the signed-in member's; one left by another account
    // gives nothing.
    const std::optional<UserProfileEntity> own = UserProfileEntity::fromMemberRecord(AppConfig::getUserInfo());
    const QString username = currentUsername();
    return own && !username.isEmpty() && own->username == username ? own : std::nullopt;
}

void UserProfileManager::clearProfilo()
{
    // Ends the session as initProfilo does, then forgets the member's stored object id, so the
    // next upload looks his object up again.
    ++m_session;
    QString username;
    {
        QWriteLocker locker(&m_lock);
        // Read under the lock before clearing, to know which user-defaults key to remove.
        username = m_currentUsername;
        m_objectId.clear();
        m_currentUsername.clear();
        m_users.clear();
        m_buddyNames.clear();
        m_stale.clear();
    }
    resetAsking();
    listenToClient();
    ProfileStore::shared()->setCurrentUser({});
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(kObjectIdPrefix + username);
    defaults->synchronize();
}

std::optional<UserProfileEntity> UserProfileManager::getUserProfileByUsername(const QString &username) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_users.constFind(username);
    if (it == m_users.constEnd())
        return std::nullopt;
    return *it;
}

QString UserProfileManager::getNickNameWithUsername(const QString &username) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_users.constFind(username);
    // Choice in order: the cached nickname, then the roster's buddy name, then the user name
    // itself, so the result is empty only for an empty user name.
    if (it != m_users.constEnd() && !it->nickname.isEmpty())
        return it->nickname;
    const QString listed = m_buddyNames.value(username);
    return listed.isEmpty() ? username : listed;
}

std::optional<UserProfileEntity> UserProfileManager::getCurUserProfile() const
{
    // Nothing while no member is signed in, since no entry is ever stored under an empty name.
    return getUserProfileByUsername(currentUsername());
}

QString UserProfileManager::objectId() const
{
    QReadLocker locker(&m_lock);
    return m_objectId;
}

QString UserProfileManager::currentUsername() const
{
    QReadLocker locker(&m_lock);
    return m_currentUsername;
}

UserProfileManager::Completion UserProfileManager::guarded(QObject *context, Completion completion) const
{
    // Without a context nothing guards the call; with one, the completion is dropped once the
    // context is destroyed, such as a screen closed before its answer.
    if (!completion || !context)
        return completion;
    return [guard = QPointer<QObject>(context), completion](bool succeeded, const QString &error) {
        if (guard)
            completion(succeeded, error);
    };
}

void UserProfileManager::loadUserProfileInBackgroundWithBuddy(const QStringList &buddies, bool saveToLoacal,
                                                              QObject *context, Completion completion)
{
    QStringList missing;
    {
        QReadLocker locker(&m_lock);
        for (const QString &username : buddies) {
            // A name is loaded when unknown, or when known only from kept data and not already
            // asked this session.
            if (!username.isEmpty()
                && (!m_users.contains(username) || (m_stale.contains(username) && !m_asked.contains(username))))
                missing.append(username);
        }
    }
    if (missing.isEmpty()) {
        // Everything is known, so the completion runs at once, inside this call.
        if (completion)
            completion(true, {});
        return;
    }
    loadUserProfileInBackground(missing, saveToLoacal, context, std::move(completion));
}

void UserProfileManager::loadUserProfileInBackground(const QStringList &usernames, bool saveToLoacal, QObject *context,
                                                     Completion completion)
{
    Q_UNUSED(saveToLoacal)
    getUserInfoByUserNames(usernames.join(u','), context, std::move(completion));
}

void UserProfileManager::getUserInfoByUserNames(const QString &usernames, QObject *context, Completion black)
{
    // An empty list sends nothing and never calls the completion.
    if (usernames.isEmpty())
        return;
    const Completion done = guarded(context, std::move(black));
    const QStringList names = usernames.split(u',', Qt::SkipEmptyParts);
    // Marked as asked before sending, so askNames does not send the same names while this request
    // is out.
    for (const QString &name : names)
        m_asked.insert(name);
    AppServer::send(
        this,
        silentRequest(QStringLiteral("shop/member/memberByLoginNames.ajax"),
                      {{QStringLiteral("loginNames"), usernames}}),
        [this, done, names, session = m_session](const ServerReply &reply) {
            // An answer for an earlier session is not stored, and its completion reports failure
            // with kSessionEnded.
            const bool current = session == m_session;
            if (current) {
                store(reply);
                answered(names, true);
            }
            if (done)
                done(current, current ? QString() : kSessionEnded);
        },
        [this, done, names, session = m_session] {
            // Only this session's failures are asked again; the caller hears of every failure.
            if (session == m_session)
                answered(names, false);
            if (done)
                done(false, kNotLoaded);
        });
}

void UserProfileManager::updateUserProfileInBackground(const QVariantMap &param, QObject *context,
                                                       Completion completion)
{
    const QString username = param.value(QStringLiteral("username")).toString();
    bool cached = false;
    {
        QWriteLocker locker(&m_lock);
        const auto it = m_users.find(username);
        // A cached user is changed in place and counts as fresh; an unknown one is fetched from
        // the server instead.
        if (it != m_users.end()) {
            it->nickname = param.value(QStringLiteral("nickname")).toString();
            it->imageUrl = param.value(QStringLiteral("imageUrl")).toString();
            m_stale.remove(username);
            cached = true;
        }
    }
    if (!cached) {
        getUserInfoByUserNames(username, context, std::move(completion));
        return;
    }
    keepLater();
    Q_EMIT usersChanged();
    // This completion is called directly, inside the call, with no context guarding it.
    if (completion)
        completion(true, {});
}

void UserProfileManager::fillFriends()
{
    const QString username = currentUsername();
    if (username.isEmpty())
        return;
    // While this is true, askNames collects names without sending them; both answers clear it and
    // then send them with the roster's.
    m_filling = true;
    AppServer::send(
        this, silentRequest(QStringLiteral("shop/member/getFriend.ajax"), {{QStringLiteral("username"), username}}),
        [this, session = m_session](const ServerReply &reply) {
            if (session != m_session)
                return;
            m_filling = false;
            store(reply);
            // A reply ends the back-off, as an answer for names does.
            m_retryMs = kFirstRetryMs;
            fillBuddies();
        },
        [this, session = m_session] {
            if (session != m_session)
                return;
            m_filling = false;
            // Marked so that the next retry asks for the friends again; the roster is named
            // meanwhile all the same.
            m_friendsFailed = true;
            retryLater();
            fillBuddies();
        });
}

// Buddies kept by the messaging server alone (an XMPP roster) are not the app server's
// friends: they are named by asking for them, with the names rows asked for meanwhile.
void UserProfileManager::fillBuddies()
{
    QStringList names;
    for (const Buddy &buddy : MessagingClient::shared()->buddies())
        names.append(buddy.username);
    // Through askNames, names the friends' answer just cached are skipped and those collected
    // during the wait join the same request.
    askNames(names);
}

void UserProfileManager::store(const ServerReply &reply)
{
    // Each record becomes an entity keyed by its login name; records without one are skipped.
    const QVariantList records = reply.dataList();
    qDebug().noquote() << Format::string(QStringLiteral("======Main:%@ member records"), records.size());
    // The member's own entry stays his record's: a friend list or a group's lookup may carry an
    // older copy of him (the app server's friends of a sample member hold him as first
    // registered).
    const std::optional<UserProfileEntity> own = ownRecord();
    bool changed = false;
    {
        QWriteLocker locker(&m_lock);
        for (const QVariant &record : records) {
            const std::optional<UserProfileEntity> entity = UserProfileEntity::fromMemberRecord(record.toMap());
            if (!entity || (own && entity->username == own->username))
                continue;
            // Any answer for a name confirms it, changed or not, so keep writes it among the fresh
            // entries.
            m_stale.remove(entity->username);
            const auto cached = m_users.constFind(entity->username);
            if (cached != m_users.constEnd() && *cached == *entity)
                continue;
            m_users.insert(entity->username, *entity);
            changed = true;
        }
    }
    // The names the last run kept are mostly what the app server says again: the lists are
    // drawn again only for a change.
    if (!changed)
        return;
    keepLater();
    Q_EMIT usersChanged();
}

void UserProfileManager::uploadUserHeadImageProfileInBackground(const QImage &image, QObject *context,
                                                                Completion completion)
{
    const Completion done = guarded(context, std::move(completion));
    QByteArray jpeg;
    // Scaled and cropped to 120 by 120, then encoded as JPEG at quality 50; a null crop or a
    // failed encoding leaves jpeg empty.
    const QImage crop = AppConfig::imageByScalingAndCroppingForSize(QSize(120, 120), image);
    if (!crop.isNull()) {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        crop.save(&buffer, "JPEG", 50);
    }
    if (jpeg.isEmpty()) {
        // Still later, never from inside the call.
        QMetaObject::invokeMethod(
            this,
            [done] {
                if (done)
                    done(false, kNoImage);
            },
            Qt::QueuedConnection);
        return;
    }

    // Sets the avatar on whichever object it gets, the one named by the stored id or the one the
    // query found or made, and saves it.
    const auto saveWithAvatar = [this, jpeg, done](ProfileObject object) {
        // The name says PNG; the content is JPEG, as the avatar always was.
        object.setFile(QStringLiteral("avatar"), ProfileFile{QStringLiteral("image.png"), jpeg, {}});
        ProfileStore::shared()->saveInBackground(
            object, this,
            [this, done, session = m_session](bool succeeded, const ProfileObject &saved, const QString &error) {
                // Saved for a member who has signed out since: not theirs to pin or cache now.
                if (succeeded && session == m_session)
                    saveProfiloUserInDisk(saved);
                if (done)
                    done(succeeded, error);
            });
    };
    const QString id = objectId();
    if (!id.isEmpty()) {
        // A known object id is saved straight away, with no lookup first.
        saveWithAvatar(ProfileObject(kClass, id));
        return;
    }
    // Without a stored id the member's object is looked up, its id stored, or a new one is made.
    queryProfiloObjectWithCompletion(
        this, [saveWithAvatar, done](const std::optional<ProfileObject> &object, const QString &error) {
            if (!object) {
                if (done)
                    done(false, error);
                return;
            }
            saveWithAvatar(*object);
        });
}

void UserProfileManager::queryProfiloObjectWithCompletion(QObject *context, QueryCompletion completion)
{
    // Without a context the manager itself guards the completion.
    QPointer<QObject> guard(context ? context : this);
    const auto done = [guard, completion](const std::optional<ProfileObject> &object, const QString &error) {
        if (guard && completion)
            completion(object, error);
    };
    const QString username = currentUsername();
    if (username.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [done] { done(std::nullopt, kNotSignedIn); }, Qt::QueuedConnection);
        return;
    }
    ProfileStore::shared()->findObjects(
        kClass, QStringLiteral("username"), username, this,
        [this, done, username, session = m_session](const QList<ProfileObject> &objects, const QString &error) {
            // A failed lookup, or one answered after a new session began, reports an error,
            // kSessionEnded when the store gave none.
            if (!error.isEmpty() || session != m_session) {
                done(std::nullopt, error.isEmpty() ? kSessionEnded : error);
                return;
            }
            // Anybody may make an object with this user name; the member's own is the one they own.
            for (const ProfileObject &object : objects) {
                if (object.owner() != username)
                    continue;
                {
                    QWriteLocker locker(&m_lock);
                    m_objectId = object.objectId();
                }
                UserDefaults *defaults = UserDefaults::standardUserDefaults();
                // Stored under the prefix and user name, which initProfilo reads at the next
                // sign-in.
                defaults->setObject(object.objectId(), kObjectIdPrefix + username);
                defaults->synchronize();
                done(object, {});
                return;
            }
            // No object owned by the member: a new, unsaved one holding his user name is handed on
            // to be saved.
            ProfileObject created(kClass);
            created.setText(QStringLiteral("username"), username);
            done(created, {});
        });
}

void UserProfileManager::saveProfiloUserInDisk(const ProfileObject &object)
{
    // Pins the saved object under the member's name in the store, then caches its name and avatar.
    if (object.isNull())
        return;
    const QString username = currentUsername();
    if (!username.isEmpty())
        ProfileStore::shared()->pinInBackground(object, username);
    saveProfiloUserInMemory(object);
}

void UserProfileManager::saveProfiloUserInMemory(const ProfileObject &object)
{
    if (object.isNull())
        return;
    const UserProfileEntity entity = UserProfileEntity::initWithProfiloObject(object);
    // Replaces any cached entry for that user without emitting usersChanged; objectId stays empty,
    // as initWithProfiloObject sets none.
    if (entity.username.isEmpty())
        return;
    QWriteLocker locker(&m_lock);
    m_users.insert(entity.username, entity);
}
