/*
 * Tests ProfileStore across several behaviours: starting from build settings, which member may
 * change an object, how text and files survive a save and a search, the order of results, pins,
 * and callbacks whose context is deleted. Each test gets a fresh TestEnvironment from init() and
 * the default application id and client key; cleanup() drops the environment. The store answers
 * through callbacks, so find(), pinned() and save() each issue one request, spin the event loop
 * until their callback has stored the answer, and return that answer. Most tests use the shared
 * store; one opens a second store under changed settings.
 */
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/profiles/ProfileStore.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <QUrl>

// The profile object store: what a member can read and write, and what lands on disk.
class TestProfiles : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

    // Holds what one search callback delivered: the objects and an error text.
    struct Found {
        QList<ProfileObject> objects;
        QString error;
    };
    // succeeded starts false, so a wait that times out before the callback runs reads as a failed
    // save.
    struct Saved {
        bool succeeded = false;
        ProfileObject object;
        QString error;
    };

    // Both values go to BuildSettings, which is where start() finds them. startNeedsItsSettings
    // shows that an empty value makes start() fail.
    static void configure(const QString &applicationId, const QString &clientKey)
    {
        BuildSettings::setValue(QStringLiteral("ProfileStoreApplicationId"), applicationId);
        BuildSettings::setValue(QStringLiteral("ProfileStoreClientKey"), clientKey);
    }

    // The store is passed in so the helper can search a second, reopened store as well as the
    // shared one. It always searches class "cluser".
    Found find(ProfileStore *store, const QString &key, const QString &value)
    {
        bool done = false;
        Found found;
        store->findObjects(QStringLiteral("cluser"), key, value, this,
                           [&](const QList<ProfileObject> &objects, const QString &error) {
                               found = {objects, error};
                               done = true;
                           });
        // QTRY_VERIFY processes events until done is set or it times out. On failure it issues a
        // plain return, which compiles only inside a void function, so it is wrapped in a lambda
        // called at once. After a timeout the helper returns the default answer.
        [&] { QTRY_VERIFY(done); }();
        return found;
    }

    // Asks the shared store for the objects pinned under name.
    Found pinned(const QString &name)
    {
        bool done = false;
        Found found;
        ProfileStore::shared()->findPinnedObjects(name, this,
                                                  [&](const QList<ProfileObject> &objects, const QString &error) {
                                                      found = {objects, error};
                                                      done = true;
                                                  });
        [&] { QTRY_VERIFY(done); }();
        return found;
    }

    Saved save(const ProfileObject &object)
    {
        bool done = false;
        Saved saved;
        // The test object is the callback's context, so delivery is tied to its lifetime.
        ProfileStore::shared()->saveInBackground(
            object, this, [&](bool succeeded, const ProfileObject &result, const QString &error) {
                saved = {succeeded, result, error};
                done = true;
            });
        [&] { QTRY_VERIFY(done); }();
        return saved;
    }

    static ProfileObject member(const QString &username, const QString &nickname)
    {
        ProfileObject object(QStringLiteral("cluser"));
        object.setText(QStringLiteral("username"), username);
        object.setText(QStringLiteral("nickname"), nickname);
        return object;
    }

    // Reads the file behind a file URL. A missing or unreadable file gives empty bytes, which
    // differ from any stored content.
    static QByteArray contentAt(const QString &url)
    {
        QFile file(QUrl(url).toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        // Every test starts with both settings set; tests that need other values call configure()
        // again.
        configure(QStringLiteral("velmora-test"), QStringLiteral("client-key-1"));
    }

    void cleanup() { env.reset(); }

    void startNeedsItsSettings_data()
    {
        QTest::addColumn<QString>("applicationId");
        QTest::addColumn<QString>("clientKey");
        QTest::addColumn<bool>("started");
        QTest::newRow("both set") << "velmora-test"
                                  << "client-key-1" << true;
        // An empty string stands for a missing setting.
        QTest::newRow("no application id") << ""
                                           << "client-key-1" << false;
        QTest::newRow("no client key") << "velmora-test"
                                       << "" << false;
    }

    void startNeedsItsSettings()
    {
        QFETCH(QString, applicationId);
        QFETCH(QString, clientKey);
        QFETCH(bool, started);
        configure(applicationId, clientKey);

        // The store is used even when start() fails, to show that saves then fail with an error
        // text and searches find nothing.
        QCOMPARE(ProfileStore::shared()->start(), started);
        ProfileStore::shared()->setCurrentUser(QStringLiteral("13800000001"));
        const Saved saved = save(member(QStringLiteral("13800000001"), QStringLiteral("牌友小王")));
        QCOMPARE(saved.succeeded, started);
        QCOMPARE(saved.error.isEmpty(), started);
        const Found found = find(ProfileStore::shared(), QStringLiteral("username"), QStringLiteral("13800000001"));
        QCOMPARE(found.objects.size(), started ? 1 : 0);
    }

    void storeBelongsToItsApplicationAndKey_data()
    {
        QTest::addColumn<QString>("applicationId");
        QTest::addColumn<QString>("clientKey");
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("objectsSeen");
        QTest::newRow("same application, same key") << "velmora-test"
                                                    << "client-key-1" << true << 1;
        // Same application with another key: start() fails and nothing is seen.
        QTest::newRow("same application, other key") << "velmora-test"
                                                     << "client-key-2" << false << 0;
        // Another application id: the store starts but sees none of the first application's
        // objects.
        QTest::newRow("other application") << "other-app"
                                           << "client-key-2" << true << 0;
    }

    void storeBelongsToItsApplicationAndKey()
    {
        QFETCH(QString, applicationId);
        QFETCH(QString, clientKey);
        QFETCH(bool, started);
        QFETCH(int, objectsSeen);

        QVERIFY(ProfileStore::shared()->start());
        ProfileStore::shared()->setCurrentUser(QStringLiteral("13800000001"));
        QVERIFY(save(member(QStringLiteral("13800000001"), QStringLiteral("牌友小王"))).succeeded);

        // The shared store keeps the first settings; only the new ProfileStore below reads the
        // changed ones.
        configure(applicationId, clientKey);
        ProfileStore reopened;
        QCOMPARE(reopened.start(), started);
        QCOMPARE(find(&reopened, QStringLiteral("username"), QStringLiteral("13800000001")).objects.size(),
                 objectsSeen);
        // The key itself is never written down.
        QDirIterator files(AppPaths::libraryPath(), QDir::Files, QDirIterator::Subdirectories);
        // Every file under the library path is read in every row. None may contain the first key's
        // text, and QVERIFY2 names any file that does.
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains("client-key-1"), qPrintable(file.fileName()));
        }
    }

    // Everybody reads every member's object; only its owner writes it.
    void onlyTheOwnerWrites_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("asReference");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("owner") << "13800000001" << false << true;
        QTest::newRow("owner by reference") << "13800000001" << true << true;
        QTest::newRow("other member") << "13800000002" << false << false;
        QTest::newRow("other member by reference") << "13800000002" << true << false;
        // An empty writer means no member is signed in.
        QTest::newRow("nobody signed in") << "" << false << false;
    }

    void onlyTheOwnerWrites()
    {
        QFETCH(QString, writer);
        QFETCH(bool, asReference);
        QFETCH(bool, succeeds);

        ProfileStore *store = ProfileStore::shared();
        QVERIFY(store->start());
        store->setCurrentUser(QStringLiteral("13800000001"));
        const Saved created = save(member(QStringLiteral("13800000001"), QStringLiteral("牌友小王")));
        QVERIFY(created.succeeded);
        QCOMPARE(created.object.owner(), QStringLiteral("13800000001"));

        // The writer becomes the signed-in member, and reading must still work for everyone,
        // including nobody.
        store->setCurrentUser(writer);
        const Found read = find(store, QStringLiteral("username"), QStringLiteral("13800000001"));
        QCOMPARE(read.objects.size(), 1);
        // The by-reference case builds a bare object carrying only class and id. The save is then
        // judged on the id alone, not on fields copied from a fetched object.
        ProfileObject changed = asReference ? ProfileObject(QStringLiteral("cluser"), created.object.objectId())
                                            : read.objects.constFirst();
        changed.setText(QStringLiteral("nickname"), QStringLiteral("改掉了"));
        changed.setFile(QStringLiteral("avatar"), ProfileFile{QStringLiteral("image.png"), QByteArray("jpeg"), {}});
        const Saved saved = save(changed);
        // Owner rows succeed, and every other row must fail with an error text.
        QCOMPARE(saved.succeeded, succeeds);
        QCOMPARE(saved.error.isEmpty(), succeeds);

        // value(0) gives a default object when nothing is found, so the checks below fail instead
        // of crashing.
        const ProfileObject now
            = find(store, QStringLiteral("username"), QStringLiteral("13800000001")).objects.value(0);
        QCOMPARE(now.text(QStringLiteral("nickname")),
                 succeeds ? QStringLiteral("改掉了") : QStringLiteral("牌友小王"));
        // A refused save leaves both the nickname and the avatar as they were, and the owner never
        // changes.
        QCOMPARE(now.file(QStringLiteral("avatar")).has_value(), succeeds);
        QCOMPARE(now.owner(), QStringLiteral("13800000001"));
    }

    void fieldsRoundTrip()
    {
        ProfileStore *store = ProfileStore::shared();
        QVERIFY(store->start());
        store->setCurrentUser(QStringLiteral("13800000001"));
        // Quotes, a semicolon and SQL words in a value must be stored and searched as plain text.
        ProfileObject object
            = member(QStringLiteral("13800000001"), QStringLiteral("O'Neil \"牌友\"; DROP TABLE object;"));
        // A file name is a label, never a path.
        object.setFile(QStringLiteral("avatar"),
                       ProfileFile{QStringLiteral("../../../escape.png"), QByteArray("\xff\xd8jpeg"), {}});
        const Saved saved = save(object);
        QVERIFY2(saved.succeeded, qPrintable(saved.error));
        QVERIFY(!saved.object.objectId().isEmpty());

        const Found found
            = find(store, QStringLiteral("nickname"), QStringLiteral("O'Neil \"牌友\"; DROP TABLE object;"));
        QCOMPARE(found.objects.size(), 1);
        const ProfileObject read = found.objects.constFirst();
        QCOMPARE(read.objectId(), saved.object.objectId());
        QCOMPARE(read.className(), QStringLiteral("cluser"));
        QCOMPARE(read.text(QStringLiteral("username")), QStringLiteral("13800000001"));
        const std::optional<ProfileFile> avatar = read.file(QStringLiteral("avatar"));
        QVERIFY(avatar);
        QCOMPARE(avatar->name, QStringLiteral("../../../escape.png"));
        QCOMPARE(contentAt(avatar->url), QByteArray("\xff\xd8jpeg"));
        // The content lives under the library path's ProfileStore folder whatever the label says,
        // and nothing lands beside the root.
        QVERIFY(QUrl(avatar->url).toLocalFile().startsWith(AppPaths::libraryPath() + QStringLiteral("/ProfileStore/")));
        QVERIFY(!QFile::exists(AppPaths::root() + QStringLiteral("/escape.png")));

        // A value that would widen a pasted-together query finds nothing.
        QVERIFY(find(store, QStringLiteral("username"), QStringLiteral("x' OR '1'='1")).objects.isEmpty());
        // A file's label cannot be searched as a text field.
        QVERIFY(find(store, QStringLiteral("avatar"), QStringLiteral("../../../escape.png")).objects.isEmpty());

        // A new avatar replaces the old content.
        ProfileObject update(QStringLiteral("cluser"), read.objectId());
        update.setFile(QStringLiteral("avatar"), ProfileFile{QStringLiteral("image.png"), QByteArray("second"), {}});
        const Saved replaced = save(update);
        QVERIFY(replaced.succeeded);
        QCOMPARE(contentAt(replaced.object.file(QStringLiteral("avatar"))->url), QByteArray("second"));
        // avatar still holds the first URL, and that file is gone once the avatar is replaced.
        QVERIFY(!QFile::exists(QUrl(avatar->url).toLocalFile()));
        QCOMPARE(replaced.object.text(QStringLiteral("nickname")), read.text(QStringLiteral("nickname")));
    }

    void findsOldestFirst()
    {
        ProfileStore *store = ProfileStore::shared();
        QVERIFY(store->start());
        // The owners are saved in an unsorted order, 3, 1, 2. The expected result order can only
        // come from save order, not from sorting.
        const QStringList owners{QStringLiteral("13800000003"), QStringLiteral("13800000001"),
                                 QStringLiteral("13800000002")};
        for (const QString &owner : owners) {
            store->setCurrentUser(owner);
            // Each owner saves its own object with the shared username and its own number as
            // nickname.
            QVERIFY(save(member(QStringLiteral("13800000001"), owner)).succeeded);
        }
        QStringList seen;
        for (const ProfileObject &object :
             find(store, QStringLiteral("username"), QStringLiteral("13800000001")).objects)
            seen.append(object.owner());
        QCOMPARE(seen, owners);
    }

    void pinsKeepSavedObjects()
    {
        ProfileStore *store = ProfileStore::shared();
        QVERIFY(store->start());
        store->setCurrentUser(QStringLiteral("13800000001"));
        const Saved saved = save(member(QStringLiteral("13800000001"), QStringLiteral("牌友小王")));
        store->pinInBackground(saved.object, QStringLiteral("13800000001"));
        // Pinning the same object twice must still leave a single pinned entry.
        store->pinInBackground(saved.object, QStringLiteral("13800000001"));
        // Never saved: nothing to pin.
        store->pinInBackground(member(QStringLiteral("13800000009"), QStringLiteral("无")),
                               QStringLiteral("13800000001"));

        // pinInBackground takes no callback. This search sees the pins only because the store
        // handles requests in the order they were made.
        const Found found = pinned(QStringLiteral("13800000001"));
        QCOMPARE(found.objects.size(), 1);
        QCOMPARE(found.objects.constFirst().objectId(), saved.object.objectId());
        QVERIFY(pinned(QStringLiteral("13800000002")).objects.isEmpty());
    }

    void completionNeedsItsContext()
    {
        ProfileStore *store = ProfileStore::shared();
        QVERIFY(store->start());
        store->setCurrentUser(QStringLiteral("13800000001"));
        bool called = false;
        // The context is allocated on the heap so it can be deleted while the save is still
        // queued.
        auto *context = new QObject;
        store->saveInBackground(member(QStringLiteral("13800000001"), QStringLiteral("牌友小王")), context,
                                [&called](bool, const ProfileObject &, const QString &) { called = true; });
        // Deleting the context before the store answers must drop the completion.
        delete context;
        // Work runs in call order: once this answers, the first one has been delivered too.
        QCOMPARE(find(store, QStringLiteral("username"), QStringLiteral("13800000001")).objects.size(), 1);
        // The find above shows that the save itself went through; only its completion was dropped.
        QVERIFY(!called);
    }
};

QTEST_MAIN(TestProfiles)
#include "tst_profiles.moc"
