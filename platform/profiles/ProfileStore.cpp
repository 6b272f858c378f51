/*
 * Keeps profile objects in a SQLite file and the content of their file fields as separate files in
 * a folder beside it. start() must succeed first: it derives the folder from the application id,
 * creates the tables and checks the client key. Every later call hands run() a piece of work,
 * which runs on the pool's single thread with a connection of its own. The closure that work
 * returns then goes back to the store's thread, and runs only while its context object lives.
 * Finds use findAll, loadAll and load; saves use save, which writes every row inside one
 * transaction.
 */
#include "platform/profiles/ProfileStore.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/SharedInstance.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

namespace {
// Names of the build settings start() reads; both must be non-empty.
const QString kApplicationIdSetting = QStringLiteral("ProfileStoreApplicationId");
const QString kClientKeySetting = QStringLiteral("ProfileStoreClientKey");

const QString kNotStarted = QStringLiteral("The profile store is not started");
const QString kNotSignedIn = QStringLiteral("No member is signed in");
const QString kNotFound = QStringLiteral("No such object");
const QString kNotOwner = QStringLiteral("The object belongs to another member");
const QString kKeyMismatch = QStringLiteral("The client key is not the one this store was made with");

// Every statement uses IF NOT EXISTS, so running the schema on each start leaves an existing store
// as it is.
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS object(id TEXT PRIMARY KEY, class TEXT NOT NULL, owner TEXT NOT NULL)",
    // A field holds either a text or a file (its given name and where its content lies).
    ("CREATE TABLE IF NOT EXISTS field(object_id TEXT NOT NULL, key TEXT NOT NULL, text TEXT,"
     " file_name TEXT, file_path TEXT, PRIMARY KEY(object_id, key))"),
    "CREATE INDEX IF NOT EXISTS field_text ON field(key, text)",
    "CREATE TABLE IF NOT EXISTS pin(name TEXT NOT NULL, object_id TEXT NOT NULL, PRIMARY KEY(name, object_id))",
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
};

// QUuid::Id128 gives 32 hex digits with no braces or dashes. This is used for object ids,
// connection names and file names alike.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// Hex of the SHA-256 of the UTF-8 bytes: always 64 characters.
QString sha256(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Every statement is prepared and takes its values as bound parameters.
bool exec(QSqlQuery &query, const QString &sql, const QVariantList &values, QString *error)
{
    // When prepare fails, values are still bound, but exec is skipped and lastError explains the
    // failure. `error` may be null; it is left untouched on success.
    bool ok = query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    ok = ok && query.exec();
    if (!ok && error)
        *error = query.lastError().text();
    return ok;
}

// A connection of its own for each use: a connection must stay on the thread that opened it.
template <typename Fn> auto withDatabase(const QString &path, Fn fn)
{
    // A unique connection name lets the main thread (start) and the pool thread each open a
    // connection at the same time without clashing.
    const QString name = QStringLiteral("profiles-") + newId();
    // The QSqlDatabase handle lives only inside this inner lambda. It is destroyed before
    // removeDatabase, which Qt requires of a connection that is being removed.
    auto result = [&] {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // A failed open is not reported here; prepareStore checks isOpen, and the queries of any
        // other work fail with the driver's error.
        db.open();
        return fn(db);
    }();
    QSqlDatabase::removeDatabase(name);
    return result;
}

bool prepareStore(QSqlDatabase &db, const QString &clientKey, QString *error)
{
    if (!db.isOpen()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    for (const char *statement : kSchema) {
        if (!exec(query, QString::fromLatin1(statement), {}, error))
            return false;
    }
    // Only a digest of the key is kept, never the key itself.
    if (!exec(query, QStringLiteral("SELECT value FROM meta WHERE key = ?"), {QStringLiteral("clientKey")}, error))
        return false;
    const QString digest = sha256(clientKey);
    // A new store has no row, so its digest is recorded below. If a row exists with another
    // digest, the store was made with a different key and start fails.
    if (query.next() && query.value(0).toString() != digest) {
        *error = kKeyMismatch;
        return false;
    }
    // Two rows in one statement: the key digest, and the time of this start in milliseconds since
    // the epoch, rewritten on every start.
    return exec(query, QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?), (?, ?)"),
                {QStringLiteral("clientKey"), digest, QStringLiteral("appOpened"),
                 QString::number(QDateTime::currentMSecsSinceEpoch())},
                error);
}
} // namespace

ProfileStore::ProfileStore(QObject *parent)
    : QObject(parent)
{
    // With one thread, queued work runs one piece at a time in the order it was started.
    m_pool.setMaxThreadCount(1);
}

ProfileStore::~ProfileStore()
{
    // run() posts completions to `this` from pool threads; waiting here keeps `this` alive until
    // the last of them has posted.
    m_pool.waitForDone();
}

ProfileStore *ProfileStore::shared()
{
    return SharedInstance<ProfileStore>::holder().get();
}

bool ProfileStore::start()
{
    // A second call after success does nothing, so start() may be called repeatedly.
    if (isStarted())
        return true;
    const QString applicationId = BuildSettings::value(kApplicationIdSetting);
    const QString clientKey = BuildSettings::value(kClientKeySetting);
    if (applicationId.isEmpty() || clientKey.isEmpty()) {
        qDebug().noquote() << QStringLiteral("profile store: no application id or client key in the settings");
        return false;
    }
    // The application id names the store's folder without ever becoming a path itself.
    const QString folder = AppPaths::libraryPath() + QStringLiteral("/ProfileStore/") + sha256(applicationId).left(16);
    const QString filesPath = folder + QStringLiteral("/files");
    // mkpath also creates the store folder, so the SQLite file below can be opened.
    QDir().mkpath(filesPath);
    const QString path = folder + QStringLiteral("/objects.sqlite");
    QString error;
    if (!withDatabase(path, [&](QSqlDatabase &db) { return prepareStore(db, clientKey, &error); })) {
        qDebug().noquote() << Format::string(QStringLiteral("profile store: %@"), error);
        return false;
    }
    // Set only after the store was prepared; isStarted() tests m_path, so a failed start leaves
    // every operation failing with kNotStarted.
    m_path = path;
    m_filesPath = filesPath;
    return true;
}

void ProfileStore::run(QObject *context, Work work, Fail fail)
{
    // With no context, the store itself guards the completion. The QPointer turns null once that
    // object is destroyed, and the completion is then skipped.
    QPointer<QObject> guard(context ? context : this);
    if (!isStarted()) {
        // Queued even on failure, so `fail` never runs inside the caller's own call.
        QMetaObject::invokeMethod(
            this,
            [guard, fail] {
                if (guard && fail)
                    fail(kNotStarted);
            },
            Qt::QueuedConnection);
        return;
    }
    // Work captures the path by value and touches no member, since it runs on the pool thread.
    m_pool.start([this, guard, path = m_path, work] {
        // The returned closure may be empty, as pinInBackground's is on success; the check below
        // then runs nothing.
        std::function<void()> deliver = withDatabase(path, work);
        // The destructor waits for this thread, so `this` is still alive here.
        QMetaObject::invokeMethod(
            this,
            [guard, deliver] {
                if (guard && deliver)
                    deliver();
            },
            Qt::QueuedConnection);
    });
}

void ProfileStore::findObjects(const QString &className, const QString &key, const QString &value, QObject *context,
                               Found done)
{
    // "file_path IS NULL" keeps file fields out. The primary key (object_id, key) allows one row
    // per object and key, so each object appears at most once; rowid order makes older objects
    // come first.
    findAll(QStringLiteral("SELECT o.id FROM object o JOIN field f ON f.object_id = o.id"
                           " WHERE o.class = ? AND f.key = ? AND f.text = ? AND f.file_path IS NULL"
                           " ORDER BY o.rowid"),
            {className, key, value}, context, std::move(done));
}

void ProfileStore::findAll(const QString &sql, const QVariantList &values, QObject *context, Found done)
{
    // Failures reach `done` as an empty list plus the error text.
    const Fail fail = [done](const QString &error) {
        if (done)
            done({}, error);
    };
    run(
        context,
        [=](QSqlDatabase &db) -> std::function<void()> {
            QString error;
            // loadAll sets `error` only on failure, so a non-empty error alone marks failure, even
            // when the list would be empty anyway.
            const QList<ProfileObject> objects = loadAll(db, sql, values, &error);
            if (!error.isEmpty())
                return [fail, error] { fail(error); };
            return [done, objects] {
                if (done)
                    done(objects, {});
            };
        },
        fail);
}

void ProfileStore::saveInBackground(const ProfileObject &object, QObject *context, Saved done)
{
    const Fail fail = [done](const QString &error) {
        if (done)
            done(false, {}, error);
    };
    // The member is the one signed in when the save was asked for.
    run(
        context,
        [=, user = m_currentUser, filesPath = m_filesPath](QSqlDatabase &db) -> std::function<void()> {
            QString error;
            const std::optional<ProfileObject> saved = save(db, object, user, filesPath, &error);
            if (!saved)
                return [fail, error] { fail(error); };
            return [done, saved = *saved] {
                if (done)
                    done(true, saved, {});
            };
        },
        fail);
}

void ProfileStore::pinInBackground(const ProfileObject &object, const QString &name)
{
    // Pins report nothing back: errors, including an unstarted store, are only logged.
    const Fail log = [](const QString &error) {
        qDebug().noquote() << Format::string(QStringLiteral("profile store: not pinned: %@"), error);
    };
    run(
        this,
        [=](QSqlDatabase &db) -> std::function<void()> {
            QString error;
            QSqlQuery query(db);
            // An unsaved object has an empty id, which matches no row and ends in kNotFound.
            if (!exec(query, QStringLiteral("SELECT 1 FROM object WHERE id = ?"), {object.objectId()}, &error))
                return [log, error] { log(error); };
            if (!query.next())
                return [log] { log(kNotFound); };
            // Pinning twice keeps the first row, so the pin's rowid order, which findPinnedObjects
            // follows, stays that of the first pin.
            if (!exec(query, QStringLiteral("INSERT OR IGNORE INTO pin(name, object_id) VALUES(?, ?)"),
                      {name, object.objectId()}, &error))
                return [log, error] { log(error); };
            return {};
        },
        log);
}

void ProfileStore::findPinnedObjects(const QString &name, QObject *context, Found done)
{
    // The join skips pins whose object row no longer exists.
    findAll(QStringLiteral("SELECT p.object_id FROM pin p JOIN object o ON o.id = p.object_id"
                           " WHERE p.name = ? ORDER BY p.rowid"),
            {name}, context, std::move(done));
}

std::optional<ProfileObject> ProfileStore::load(QSqlDatabase &db, const QString &objectId, QString *error)
{
    QSqlQuery query(db);
    if (!exec(query, QStringLiteral("SELECT class, owner FROM object WHERE id = ?"), {objectId}, error))
        return std::nullopt;
    if (!query.next()) {
        *error = kNotFound;
        return std::nullopt;
    }
    // Built with the stored id, so the result can be saved again as a reference to the same
    // object.
    ProfileObject object(query.value(0).toString(), objectId);
    object.m_owner = query.value(1).toString();
    if (!exec(query, QStringLiteral("SELECT key, text, file_name, file_path FROM field WHERE object_id = ?"),
              {objectId}, error))
        return std::nullopt;
    while (query.next()) {
        const QString key = query.value(0).toString();
        // A NULL file_path marks a text field; save always binds a non-NULL text for those rows.
        if (query.isNull(3))
            object.m_texts.insert(key, query.value(1).toString());
        else
            object.m_files.insert(
                key,
                ProfileFile{query.value(2).toString(), {}, QUrl::fromLocalFile(query.value(3).toString()).toString()});
    }
    return object;
}

QList<ProfileObject> ProfileStore::loadAll(QSqlDatabase &db, const QString &sql, const QVariantList &values,
                                           QString *error)
{
    QSqlQuery query(db);
    if (!exec(query, sql, values, error))
        return {};
    // All ids are read before loading, because load runs queries of its own on the same
    // connection.
    QStringList ids;
    while (query.next())
        ids.append(query.value(0).toString());
    QList<ProfileObject> objects;
    for (const QString &id : std::as_const(ids)) {
        const std::optional<ProfileObject> object = load(db, id, error);
        // One object that fails to load fails the whole list; load has already set `error`.
        if (!object)
            return {};
        objects.append(*object);
    }
    return objects;
}

std::optional<ProfileObject> ProfileStore::save(QSqlDatabase &db, const ProfileObject &object, const QString &user,
                                                const QString &filesPath, QString *error)
{
    if (user.isEmpty()) {
        *error = kNotSignedIn;
        return std::nullopt;
    }
    if (object.isNull()) {
        *error = kNotFound;
        return std::nullopt;
    }
    // Every row and every file of one save stands or falls together: fail() rolls back and removes
    // the files written so far.
    if (!db.transaction()) {
        *error = db.lastError().text();
        return std::nullopt;
    }
    QStringList written; // new files, removed again when the save fails
    // Old files are deleted only after commit, so a failed save still finds its earlier content
    // where the rolled-back rows point.
    QStringList replaced; // old files, removed once the save is committed
    const auto fail = [&](const QString &text) -> std::optional<ProfileObject> {
        db.rollback();
        for (const QString &path : std::as_const(written))
            QFile::remove(path);
        // An empty text means exec or QSaveFile has already filled in `error`.
        if (!text.isEmpty())
            *error = text;
        return std::nullopt;
    };

    QSqlQuery query(db);
    QString id = object.objectId();
    // A new object gets a fresh id, and the signed-in member becomes its owner.
    if (id.isEmpty()) {
        id = newId();
        if (!exec(query, QStringLiteral("INSERT INTO object(id, class, owner) VALUES(?, ?, ?)"),
                  {id, object.className(), user}, error))
            return fail({});
    } else {
        // The stored owner decides, whatever the object in hand says.
        if (!exec(query, QStringLiteral("SELECT owner FROM object WHERE id = ? AND class = ?"),
                  {id, object.className()}, error))
            return fail({});
        // The class must match too, so an id given with the wrong class counts as not found.
        if (!query.next())
            return fail(kNotFound);
        if (query.value(0).toString() != user)
            return fail(kNotOwner);
    }

    // Remembers the file this key held before, even when a text now replaces it. INSERT OR REPLACE
    // then overwrites the row whatever kind of field it was.
    const auto put = [&](const QString &key, const QVariant &text, const QVariant &fileName, const QVariant &filePath) {
        if (!exec(query, QStringLiteral("SELECT file_path FROM field WHERE object_id = ? AND key = ?"), {id, key},
                  error))
            return false;
        if (query.next() && !query.isNull(0))
            replaced.append(query.value(0).toString());
        return exec(query,
                    QStringLiteral("INSERT OR REPLACE INTO field(object_id, key, text, file_name, file_path)"
                                   " VALUES(?, ?, ?, ?, ?)"),
                    {id, key, text, fileName, filePath}, error);
    };
    // A null QVariant of QString type binds as SQL NULL.
    const QVariant none(QMetaType::fromType<QString>());
    // Only keys set on `object` are written; other stored fields stay as they are. For example, a
    // reference ProfileObject("Card", id) with only setText("name", "x") changes just "name".
    for (auto it = object.texts().cbegin(); it != object.texts().cend(); ++it) {
        // A null text is stored as "" so the row still reads back as a text field with a value
        // that findObjects can match.
        const QString text = it.value().isNull() ? QStringLiteral("") : it.value();
        if (!put(it.key(), text, none, none))
            return fail({});
    }
    for (auto it = object.files().cbegin(); it != object.files().cend(); ++it) {
        // A file read back from the store is already there.
        if (it->data.isEmpty() && !it->url.isEmpty())
            continue;
        // The given name is only a label: the content lies under a name of the store's own.
        const QString path = filesPath + u'/' + newId();
        // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed or
        // short write leaves no partial file under `path`.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(it->data) != it->data.size() || !file.commit())
            return fail(file.errorString());
        written.append(path);
        if (!put(it.key(), none, it->name, path))
            return fail({});
    }
    // A failed commit rolls back and removes the new files; the old ones are still referenced, so
    // they are kept.
    if (!db.commit())
        return fail(db.lastError().text());
    for (const QString &path : std::as_const(replaced))
        QFile::remove(path);
    // Reloading returns the stored form: its id, its owner and file: URLs in place of data.
    return load(db, id, error);
}
