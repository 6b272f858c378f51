#pragma once

#include "core/UserProfileEntity.h"
#include "platform/profiles/ProfileObject.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QReadWriteLock>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class ServerReply;

// The cache that names messaging accounts: user name -> display name and avatar, filled from
// the app server's member records, in memory only. Emptied and refilled at each sign-in (the
// app server's friends, then the messaging service's buddies it left out), emptied at
// sign-out; the member's own entry follows the stored member record. Beside it, the member's
// own object in the profile store.
//
// Lookups may come from any thread (the search queues of the lists read it) and return
// copies; everything else runs on the main thread.
class UserProfileManager : public QObject {
    Q_OBJECT
public:
    // `error` is empty on success.
    using Completion = std::function<void(bool succeeded, const QString &error)>;
    using QueryCompletion = std::function<void(const std::optional<ProfileObject> &object, const QString &error)>;

    explicit UserProfileManager(QObject *parent = nullptr);

    // Made on the main thread on first use; worker threads only read an existing instance.
    static UserProfileManager *sharedInstance();

    // Sign-in with the messaging service's login user name: the cache is emptied and the
    // member's friends are fetched. Answers of an earlier session are dropped.
    void initProfilo(const QString &loginUsername);
    void clearProfilo();

    std::optional<UserProfileEntity> getUserProfileByUsername(const QString &username) const;
    // The cached nickname when it is not empty, else the user name itself.
    QString getNickNameWithUsername(const QString &username) const;
    // The entity of the member signed in with initProfilo.
    std::optional<UserProfileEntity> getCurUserProfile() const;
    // The id of the member's own object in the profile store; empty when unknown.
    QString objectId() const;

    // Fills. A completion runs on the main thread while `context` lives (no context: while
    // the manager lives), once for every request that was sent.
    //
    // Fetches the names of `buddies` not cached yet; with none, completes at once with success.
    void loadUserProfileInBackgroundWithBuddy(const QStringList &buddies, bool saveToLoacal, QObject *context = nullptr,
                                              Completion completion = {});
    // Fetches every one of `usernames`, cached or not. `saveToLoacal` changes nothing: the cache
    // is never stored.
    void loadUserProfileInBackground(const QStringList &usernames, bool saveToLoacal, QObject *context = nullptr,
                                     Completion completion = {});
    // `usernames` joined with ","; nothing is sent (and `black`, the completion, never runs) when empty.
    void getUserInfoByUserNames(const QString &usernames, QObject *context = nullptr, Completion black = {});
    // A cached "username" takes the given "nickname" and "imageUrl" at once; any other is fetched.
    void updateUserProfileInBackground(const QVariantMap &param, QObject *context = nullptr,
                                       Completion completion = {});

    // The member's own object in the profile store.
    //
    // Stores a 120 x 120 crop of `image` as the object's "avatar" ("image.png", JPEG at 0.5).
    void uploadUserHeadImageProfileInBackground(const QImage &image, QObject *context, Completion completion);
    // The member's own object, or a new unsaved one carrying the member's user name.
    void queryProfiloObjectWithCompletion(QObject *context, QueryCompletion completion);
    // Pins the object under the member's user name, then caches it. A null object does nothing.
    void saveProfiloUserInDisk(const ProfileObject &object);
    void saveProfiloUserInMemory(const ProfileObject &object);

Q_SIGNALS:
    // Records from the app server came in: names and avatars shown may have changed.
    void usersChanged();

private:
    void cacheOwnRecord();
    // The member's stored record as an entry, when it is the signed-in member's.
    std::optional<UserProfileEntity> ownRecord() const;
    void fillFriends();
    void fillBuddies();
    // Maps and caches every member record of a fill's answer.
    void store(const ServerReply &reply);
    QString currentUsername() const;
    Completion guarded(QObject *context, Completion completion) const;

    mutable QReadWriteLock m_lock; // guards the three members below
    QHash<QString, UserProfileEntity> m_users;
    QString m_currentUsername;
    QString m_objectId;
    // Counts sign-ins and sign-outs, so a late answer cannot fill another session's cache.
    quint64 m_session = 0;
};
