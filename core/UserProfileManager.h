#pragma once

#include "core/UserProfileEntity.h"
#include "platform/profiles/ProfileObject.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QMetaObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class ServerReply;
class Timer;
struct Buddy;

// The cache that names messaging accounts: user name -> display name and avatar, filled from
// the app server's member records, with the names the member's buddy list on the messaging
// service gives as a fallback. What it knew is kept with the member's messaging data, so the
// next sign-in names everyone at once from the first frame; those names are asked again once
// in the session. Emptied and refilled at each sign-in (the app server's friends, then the
// messaging service's buddies it left out, again when the buddies come or change), emptied at
// sign-out; the member's own entry follows the stored member record. What the app server
// failed to answer is asked again, backing off, until it answers. Beside it, the member's own
// object in the profile store.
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
    // The cached nickname when it is not empty, else the buddy list's name for it, else the
    // user name itself.
    QString getNickNameWithUsername(const QString &username) const;
    // A row shows `username`: when its name was not asked in this session it is, with the other
    // names asked in the same turn of the event loop in one request. Main thread.
    void askName(const QString &username);
    // The entity of the member signed in with initProfilo.
    std::optional<UserProfileEntity> getCurUserProfile() const;
    // The id of the member's own object in the profile store; empty when unknown.
    QString objectId() const;

    // Fills. A completion runs on the main thread while `context` lives (no context: while
    // the manager lives), once for every request that was sent.
    //
    // Fetches the names of `buddies` not cached yet (or kept from an earlier session only and
    // not asked in this one); with none, completes at once with success.
    void loadUserProfileInBackgroundWithBuddy(const QStringList &buddies, bool saveToLoacal, QObject *context = nullptr,
                                              Completion completion = {});
    // Fetches every one of `usernames`, cached or not. `saveToLoacal` changes nothing: what the
    // cache learns is always kept.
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

    // Asking again: what a session has asked, what failed, and the back-off.
    void resetAsking();
    void listenToClient();
    // The member's messaging data is open: what it keeps names its contacts, and its buddies
    // are asked.
    void accountOpened();
    void askNames(const QStringList &usernames);
    void askWanted();
    void answered(const QStringList &usernames, bool succeeded);
    void retryLater();
    void retry();
    void takeBuddyNames();
    // Whether the messaging client holds the signed-in member's data.
    bool accountIsOpen() const;
    void restoreKept();
    void keepLater();
    void keep();

    mutable QReadWriteLock m_lock; // guards the five members below
    QHash<QString, UserProfileEntity> m_users;
    QHash<QString, QString> m_buddyNames; // the messaging service's buddy list's names
    QSet<QString> m_stale; // cached from an earlier session only, not asked in this one yet
    QString m_currentUsername;
    QString m_objectId;
    // Counts sign-ins and sign-outs, so a late answer cannot fill another session's cache.
    quint64 m_session = 0;

    // Main thread only.
    QSet<QString> m_asked; // asked of the app server in this session
    QStringList m_wanted; // to ask in one request, once the current turn is done
    QSet<QString> m_failed; // asked, but the app server did not answer
    bool m_friendsFailed = false;
    bool m_filling = false; // the sign-in's friends are on their way
    bool m_askQueued = false;
    bool m_keepQueued = false;
    bool m_restored = false;
    int m_retryMs = 0;
    QPointer<Timer> m_retry;
    QList<QMetaObject::Connection> m_listening;
};
