#pragma once

#include "platform/profiles/ProfileObject.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

class QSqlDatabase;

// The user-profile object store, kept in a local SQLite file: objects by class name with text
// and file fields, queries by a text field, saves and local pins. Every member reads every
// object; only its owner, the member signed in when it was first saved, may save it again.
// The work runs on one background thread in call order; completions run on the main thread,
// and only while their context lives.
class ProfileStore : public QObject {
    Q_OBJECT
public:
    // `error` is empty on success.
    using Found = std::function<void(const QList<ProfileObject> &objects, const QString &error)>;
    using Saved = std::function<void(bool succeeded, const ProfileObject &saved, const QString &error)>;

    explicit ProfileStore(QObject *parent = nullptr);
    // Waits for the work in progress.
    ~ProfileStore() override;

    static ProfileStore *shared();

    // Opens the local store of the application id and client key found in the settings
    // ("ProfileStoreApplicationId", "ProfileStoreClientKey") and records that the app was
    // opened. False (logged) when a setting is missing, the key is not the one the store was
    // made with, or the file cannot be opened; every operation then fails.
    bool start();
    bool isStarted() const { return !m_path.isEmpty(); }

    // The member whose saves are accepted; empty when signed out.
    void setCurrentUser(const QString &username) { m_currentUser = username; }
    QString currentUser() const { return m_currentUser; }

    // The objects of `className` whose text field `key` is `value`, oldest first.
    void findObjects(const QString &className, const QString &key, const QString &value, QObject *context, Found done);
    // A new object becomes the current member's; a stored one takes the fields set on `object`.
    void saveInBackground(const ProfileObject &object, QObject *context, Saved done);
    // Keeps a saved object in the local pin `name`; nothing reports back.
    void pinInBackground(const ProfileObject &object, const QString &name);
    void findPinnedObjects(const QString &name, QObject *context, Found done);

private:
    // Runs on the store's thread; what it returns runs on the main thread.
    using Work = std::function<std::function<void()>(QSqlDatabase &db)>;
    using Fail = std::function<void(const QString &error)>;
    // `fail` answers at once (still queued) when the store is not started.
    void run(QObject *context, Work work, Fail fail);
    // Objects whose ids `sql` selects, handed to `done` on the main thread.
    void findAll(const QString &sql, const QVariantList &values, QObject *context, Found done);

    static std::optional<ProfileObject> load(QSqlDatabase &db, const QString &objectId, QString *error);
    static QList<ProfileObject> loadAll(QSqlDatabase &db, const QString &sql, const QVariantList &values,
                                        QString *error);
    static std::optional<ProfileObject> save(QSqlDatabase &db, const ProfileObject &object, const QString &user,
                                             const QString &filesPath, QString *error);

    QString m_path; // the SQLite file; empty until started
    QString m_filesPath; // the content of file fields
    QString m_currentUser;
    QThreadPool m_pool;
};
