#include "core/UserProfileManager.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/profiles/ProfileStore.h"

#include <QBuffer>
#include <QDebug>
#include <QPointer>
#include <QThread>

namespace {
const QString kClass = QStringLiteral("cluser");
const QString kObjectIdPrefix = QStringLiteral("cluser");
const QString kNotLoaded = QStringLiteral("The member records could not be loaded");
const QString kSessionEnded = QStringLiteral("The member signed out meanwhile");
const QString kNotSignedIn = QStringLiteral("No member is signed in");
const QString kNoImage = QStringLiteral("could not scale image");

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
    NotificationCenter::defaultCenter()->addObserver(this, AppConfig::kUserInfoChanged,
                                                     [this](const Notification &) { cacheOwnRecord(); });
}

UserProfileManager *UserProfileManager::sharedInstance()
{
    Q_ASSERT(SharedInstance<UserProfileManager>::holder().exists() || !QCoreApplication::instance()
             || QThread::currentThread() == QCoreApplication::instance()->thread());
    return SharedInstance<UserProfileManager>::holder().get();
}

void UserProfileManager::initProfilo(const QString &loginUsername)
{
    ++m_session;
    const QString storedId = UserDefaults::standardUserDefaults()->stringForKey(kObjectIdPrefix + loginUsername);
    {
        QWriteLocker locker(&m_lock);
        // An earlier member's id must not carry over: their object is not this member's.
        m_objectId = storedId;
        m_currentUsername = loginUsername;
        m_users.clear();
    }
    ProfileStore::shared()->setCurrentUser(loginUsername);
    cacheOwnRecord();
    fillFriends();
}

// The member's own name and avatar are those of the member's record, which the sign-in stored
// and the member centre keeps up to date: every list then names the member as the profile
// page does, not by the account number.
void UserProfileManager::cacheOwnRecord()
{
    const std::optional<UserProfileEntity> own = ownRecord();
    {
        QWriteLocker locker(&m_lock);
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
    const std::optional<UserProfileEntity> own = UserProfileEntity::fromMemberRecord(AppConfig::getUserInfo());
    const QString username = currentUsername();
    return own && !username.isEmpty() && own->username == username ? own : std::nullopt;
}

void UserProfileManager::clearProfilo()
{
    ++m_session;
    QString username;
    {
        QWriteLocker locker(&m_lock);
        username = m_currentUsername;
        m_objectId.clear();
        m_currentUsername.clear();
        m_users.clear();
    }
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
    const std::optional<UserProfileEntity> entity = getUserProfileByUsername(username);
    return entity && !entity->nickname.isEmpty() ? entity->nickname : username;
}

std::optional<UserProfileEntity> UserProfileManager::getCurUserProfile() const
{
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
            if (!username.isEmpty() && !m_users.contains(username))
                missing.append(username);
        }
    }
    if (missing.isEmpty()) {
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
    if (usernames.isEmpty())
        return;
    const Completion done = guarded(context, std::move(black));
    AppServer::send(
        this,
        silentRequest(QStringLiteral("shop/member/memberByLoginNames.ajax"),
                      {{QStringLiteral("loginNames"), usernames}}),
        [this, done, session = m_session](const ServerReply &reply) {
            const bool current = session == m_session;
            if (current)
                store(reply);
            if (done)
                done(current, current ? QString() : kSessionEnded);
        },
        [done] {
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
        if (it != m_users.end()) {
            it->nickname = param.value(QStringLiteral("nickname")).toString();
            it->imageUrl = param.value(QStringLiteral("imageUrl")).toString();
            cached = true;
        }
    }
    if (!cached) {
        getUserInfoByUserNames(username, context, std::move(completion));
        return;
    }
    Q_EMIT usersChanged();
    if (completion)
        completion(true, {});
}

void UserProfileManager::fillFriends()
{
    const QString username = currentUsername();
    if (username.isEmpty())
        return;
    AppServer::send(
        this, silentRequest(QStringLiteral("shop/member/getFriend.ajax"), {{QStringLiteral("username"), username}}),
        [this, session = m_session](const ServerReply &reply) {
            if (session != m_session)
                return;
            store(reply);
            fillBuddies();
        },
        [this, session = m_session] {
            if (session == m_session)
                fillBuddies();
        });
}

// Buddies kept by the messaging server alone (an XMPP roster) are not the app server's
// friends: they are named by asking for them.
void UserProfileManager::fillBuddies()
{
    QStringList names;
    for (const Buddy &buddy : MessagingClient::shared()->buddies())
        names.append(buddy.username);
    loadUserProfileInBackgroundWithBuddy(names, true);
}

void UserProfileManager::store(const ServerReply &reply)
{
    const QVariantList records = reply.dataList();
    qDebug().noquote() << Format::string(QStringLiteral("======Main:%@ member records"), records.size());
    // The member's own entry stays his record's: a friend list or a group's lookup may carry an
    // older copy of him (the app server's friends of a sample member hold him as first
    // registered).
    const std::optional<UserProfileEntity> own = ownRecord();
    {
        QWriteLocker locker(&m_lock);
        for (const QVariant &record : records) {
            const std::optional<UserProfileEntity> entity = UserProfileEntity::fromMemberRecord(record.toMap());
            if (entity && !(own && entity->username == own->username))
                m_users.insert(entity->username, *entity);
        }
    }
    if (!records.isEmpty())
        Q_EMIT usersChanged();
}

void UserProfileManager::uploadUserHeadImageProfileInBackground(const QImage &image, QObject *context,
                                                                Completion completion)
{
    const Completion done = guarded(context, std::move(completion));
    QByteArray jpeg;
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
        saveWithAvatar(ProfileObject(kClass, id));
        return;
    }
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
                defaults->setObject(object.objectId(), kObjectIdPrefix + username);
                defaults->synchronize();
                done(object, {});
                return;
            }
            ProfileObject created(kClass);
            created.setText(QStringLiteral("username"), username);
            done(created, {});
        });
}

void UserProfileManager::saveProfiloUserInDisk(const ProfileObject &object)
{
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
    if (entity.username.isEmpty())
        return;
    QWriteLocker locker(&m_lock);
    m_users.insert(entity.username, entity);
}
