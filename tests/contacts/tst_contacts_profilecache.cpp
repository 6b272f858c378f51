/*
 * Checks the profile cache kept by the shared UserProfileManager. The tests run it against a
 * scripted app server, an embedded messaging server and a profile store. Each test function and
 * data row gets a fresh TestEnvironment from init(), which cleanup() drops again. A test scripts
 * the answers for the friends path and the names path, signs a member in with initProfilo, and
 * reads the cache back through getUserProfileByUsername, getNickNameWithUsername and
 * getCurUserProfile. Asynchronous work is awaited by polling: allAnswered looks at every live
 * QNetworkReply under the shared HttpClient's manager, and completions are counted in a shared
 * Outcome. The avatar tests start the profile store, upload images and read the stored objects
 * back to check the owner, the cropped JPEG and the remembered object id.
 */
#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/profiles/ProfileStore.h"
#include "platform/messaging/EmbeddedServer.h"
#include "tests/support/MessagingFixture.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMembers.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPainter>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {
using TestMembers::kMember;
// issued() matches requests whose URL path ends with this string, so only the path's tail has to
// agree.
const QString kFriends = QStringLiteral("shop/member/getFriend.ajax");
const QString kNames = QStringLiteral("shop/member/memberByLoginNames.ajax");

// Builds one member record in the shape the server answers with, and gender is always "1". "head"
// is added only when a valid QVariant is passed. A default head therefore leaves the key out,
// while an empty string keeps it with an empty value, and sampleMembers uses both cases.
QVariantMap record(const QVariant &id, const QVariant &loginName, const QVariant &memberName, const QVariant &head = {})
{
    QVariantMap map{{QStringLiteral("id"), id},
                    {QStringLiteral("loginName"), loginName},
                    {QStringLiteral("memberName"), memberName},
                    {QStringLiteral("gender"), QStringLiteral("1")}};
    if (head.isValid())
        map.insert(QStringLiteral("head"), head);
    return map;
}

// A ServerReply whose "data" is the records as JSON text.
QVariantList sampleMembers()
{
    // Covers three cases: a head path, no head key, and an empty head. answers_data expects only
    // the first record to get an image URL, prefixed by the server base URL.
    return {record(1, QStringLiteral("13800000001"), QStringLiteral("牌友小王"), QStringLiteral("upload/head/1.png")),
            record(2, QStringLiteral("13800000002"), QStringLiteral("牌友小李")),
            record(3, QStringLiteral("13800000003"), QStringLiteral("牌友小张"), QStringLiteral(""))};
}

// "nickname|imageUrl|objectId", with "<base>" for the app server's base URL.
QString describe(const UserProfileEntity &entity)
{
    // Works on a copy so the entity is untouched. With the base URL replaced, expected strings do
    // not depend on where the server runs: base plus "upload/head/1.png" becomes
    // "<base>upload/head/1.png".
    QString imageUrl = entity.imageUrl;
    imageUrl.replace(AppServer::ServerBaseURL(), QStringLiteral("<base>"));
    return entity.nickname + u'|' + imageUrl + u'|' + entity.objectId;
}

// Requests the app has issued to `path` so far (answered or not).
int issued(const QString &path)
{
    int count = 0;
    // Replies are found as children of the network manager, so only replies still alive are
    // counted, whether finished or not.
    for (const QNetworkReply *reply : HttpClient::shared()->manager()->findChildren<QNetworkReply *>())
        count += reply->url().path().endsWith(path) ? 1 : 0;
    return count;
}

// Every issued request has been answered and its callbacks have run.
bool allAnswered()
{
    // std::all_of is true for an empty range, so no live replies counts as all answered.
    const QList<QNetworkReply *> replies = HttpClient::shared()->manager()->findChildren<QNetworkReply *>();
    return std::all_of(replies.cbegin(), replies.cend(),
                       [](const QNetworkReply *reply) { return reply->isFinished(); });
}
} // namespace

// The profile cache: which names are fetched, how answers fill it, sessions, threads, avatar.
class TestProfileCache : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

    UserProfileManager *manager() { return UserProfileManager::sharedInstance(); }

    // Keeps the given order and returns only the names that have an entry. A QCOMPARE against an
    // expected list therefore also checks the order.
    QStringList cached(const QStringList &usernames)
    {
        QStringList found;
        for (const QString &username : usernames) {
            if (manager()->getUserProfileByUsername(username))
                found.append(username);
        }
        return found;
    }

    // Signs `member` in with `friends` as the friends fill's answer and waits until it is in.
    void signIn(const QString &member, const QVariantList &friends)
    {
        // The reply must be scripted before initProfilo, because initProfilo issues the friends
        // request. Waiting on allAnswered makes sure the answer has been taken in before the
        // caller reads the cache.
        env->server().reply(kFriends, serverAnswer(friends));
        manager()->initProfilo(member);
        QTRY_VERIFY(allAnswered());
    }

    // Shared by pointer with the completion, so the count outlives the call site. calls exposes a
    // completion that runs twice, and succeeded holds the result of the last run.
    struct Outcome {
        int calls = 0;
        bool succeeded = false;
    };

    // The QTRY macros return from the enclosing void function on failure, so a failed wait ends
    // this helper only.
    void waitFor(const std::shared_ptr<Outcome> &outcome) { QTRY_COMPARE(outcome->calls, 1); }

    UserProfileManager::Completion recorder(const std::shared_ptr<Outcome> &outcome)
    {
        // The completion's message text is dropped; only the success flag is kept.
        return [outcome](bool succeeded, const QString &) {
            ++outcome->calls;
            outcome->succeeded = succeeded;
        };
    }

    void startProfileStore()
    {
        // The store takes its application id and client key from build settings, so both must be
        // set before start().
        BuildSettings::setValue(QStringLiteral("ProfileStoreApplicationId"), QStringLiteral("velmora-test"));
        BuildSettings::setValue(QStringLiteral("ProfileStoreClientKey"), QStringLiteral("client-key"));
        QVERIFY(ProfileStore::shared()->start());
    }

    bool upload(const QImage &image)
    {
        auto outcome = std::make_shared<Outcome>();
        manager()->uploadUserHeadImageProfileInBackground(image, this, recorder(outcome));
        // Wrapped in a lambda because the QTRY macros return without a value on failure, which
        // this bool function cannot do.
        [&] { QTRY_COMPARE(outcome->calls, 1); }();
        // The pin and the cache follow the completion at once.
        return outcome->succeeded;
    }

    QList<ProfileObject> storedObjects(const QString &username)
    {
        QList<ProfileObject> found;
        bool done = false;
        // Looks up "cluser" objects by their "username" text and blocks until the callback has
        // run. The error text is dropped.
        ProfileStore::shared()->findObjects(QStringLiteral("cluser"), QStringLiteral("username"), username, this,
                                            [&](const QList<ProfileObject> &objects, const QString &) {
                                                found = objects;
                                                done = true;
                                            });
        // The lambda serves the same purpose as in upload: it lets QTRY_VERIFY bail out of a
        // function that returns a value.
        [&] { QTRY_VERIFY(done); }();
        return found;
    }

    static QImage wideImage()
    {
        // Builds a 240x120 red image with a blue band from x=60 to x=180. The middle 120x120
        // square is all blue and the sides are red, so avatarUpload can tell from the stored pixel
        // at (60,60) that the middle was kept.
        QImage image(240, 120, QImage::Format_RGB32);
        image.fill(Qt::red);
        QPainter(&image).fillRect(60, 0, 120, 120, Qt::blue);
        return image;
    }

private Q_SLOTS:
    // Each test function, and each data row of a data-driven test, runs against its own
    // environment, destroyed again in cleanup().
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    void keptNamesAreReadWithCare_data()
    {
        QTest::addColumn<QJsonValue>("kept"); // what the member's messaging data holds
        QTest::addColumn<QString>("shown"); // the name of 13800000001
        const QString name = QStringLiteral("13800000001");
        const QJsonObject profile{{QStringLiteral("id"), QStringLiteral("1")},
                                  {QStringLiteral("nickname"), QStringLiteral("牌友小王")},
                                  {QStringLiteral("imageUrl"), QString()}};
        // Puts one entry under "profiles", keyed by the contact's name; this is the shape the "as
        // kept" row treats as well formed.
        const auto profiles = [&name](const QJsonValue &entry) {
            return QJsonObject{{QStringLiteral("profiles"), QJsonObject{{name, entry}}}};
        };
        // A number where the nickname string belongs; the row expects the entry to be passed over.
        QJsonObject numbered = profile;
        numbered.insert(QStringLiteral("nickname"), 7);
        // A 5000-character nickname; the row expects it to be ignored like any other malformed
        // entry.
        QJsonObject long_ = profile;
        long_.insert(QStringLiteral("nickname"), QString(5000, u'王'));
        QTest::newRow("as kept") << QJsonValue(profiles(profile)) << QStringLiteral("牌友小王");
        QTest::newRow("nothing kept") << QJsonValue() << name;
        QTest::newRow("not an object") << QJsonValue(QStringLiteral("牌友小王")) << name;
        QTest::newRow("profiles in a list")
            << QJsonValue(QJsonObject{{QStringLiteral("profiles"), QJsonArray{profile}}}) << name;
        QTest::newRow("a number for a name") << QJsonValue(profiles(numbered)) << name;
        QTest::newRow("a name no one has") << QJsonValue(profiles(long_)) << name;
        // A "buddyNames" map from user name to display name is read as well, and its value wins
        // here.
        QTest::newRow("a roster's name")
            << QJsonValue(QJsonObject{{QStringLiteral("buddyNames"), QJsonObject{{name, QStringLiteral("周哥")}}}})
            << QStringLiteral("周哥");
    }

    // What the last run kept names a contact at the sign-in, while the app server is down; what
    // is not as it was kept is passed over.
    void keptNamesAreReadWithCare()
    {
        QFETCH(QJsonValue, kept);
        QFETCH(QString, shown);
        // Both server paths answer 503, so the shown name can come only from what the messaging
        // client kept.
        env->server().reply(kFriends, {}, 503);
        env->server().reply(kNames, {}, 503);
        EmbeddedServer server;
        server.createAccount(kMember, TestMembers::kPassword);
        // The account is created on the embedded server first so that MessagingFixture::signIn has
        // an account to sign in with.
        MessagingClient *client = MessagingFixture::signIn(&server, env->root() + QStringLiteral("/messaging"), kMember,
                                                           TestMembers::kPassword);
        QCOMPARE(client->loginInfo().username, kMember);
        // Stored after the messaging sign-in and before initProfilo, which is where the test
        // expects it to be read.
        client->keepValue(QStringLiteral("contactNames"), kept);
        manager()->initProfilo(kMember);
        QCOMPARE(manager()->getNickNameWithUsername(QStringLiteral("13800000001")), shown);
        // Ends the session and resets the shared messaging client, so neither carries over into
        // the next row.
        manager()->clearProfilo();
        MessagingClient::resetShared();
    }

    void friendsFillAsksForTheMember_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("sent");
        QTest::newRow("signed in") << kMember << 1;
        // With an empty member name, initProfilo sends no friends request at all.
        QTest::newRow("no user name") << QString() << 0;
    }

    void friendsFillAsksForTheMember()
    {
        QFETCH(QString, member);
        QFETCH(int, sent);
        env->server().reply(kFriends, serverAnswer(sampleMembers()));
        manager()->initProfilo(member);
        // Counted right after initProfilo without running the event loop, so the request must be
        // issued within the call.
        QCOMPARE(issued(kFriends), sent);
        if (sent) {
            QVERIFY(env->server().waitForRequests(1));
            // The friends request's body holds only the member's name under "username".
            QCOMPARE(env->server().lastRequest(kFriends).v,
                     QVariant(QVariantMap{{QStringLiteral("username"), member}}));
        }
    }

    // The member's own entry is the stored member record's, at sign-in and after every change
    // of the record; a record of somebody else names nobody.
    void ownEntryFromTheMemberRecord()
    {
        // The stored record's loginName equals the signed-in member, so it supplies the member's
        // own entry. Its id 9 becomes the objectId and its head gets the base URL in front.
        AppConfig::saveUserInfo(record(9, kMember, QStringLiteral("牌友老张"), QStringLiteral("upload/head/9.png")));
        signIn(kMember, {});
        QVERIFY(manager()->getUserProfileByUsername(kMember));
        QCOMPARE(describe(*manager()->getUserProfileByUsername(kMember)), QStringLiteral("牌友老张|<base>upload/head/9.png|9"));
        QCOMPARE(manager()->getNickNameWithUsername(kMember), QStringLiteral("牌友老张"));
        QCOMPARE(manager()->getCurUserProfile()->nickname, QStringLiteral("牌友老张"));

        // Changing the stored record must update the cached name without a new sign-in.
        AppConfig::modifyUserInfoByDic({{QStringLiteral("memberName"), QStringLiteral("老张")}});
        QCOMPARE(manager()->getNickNameWithUsername(kMember), QStringLiteral("老张"));

        // Removing the record and clearing the session leaves no own entry.
        AppConfig::removeUserInfo();
        manager()->clearProfilo();
        QVERIFY(!manager()->getUserProfileByUsername(kMember));
        // A record whose loginName is another member must create no entry, either for the member
        // or for the record's own name.
        AppConfig::saveUserInfo(record(5, QStringLiteral("13800000005"), QStringLiteral("别人")));
        signIn(kMember, {});
        QVERIFY(!manager()->getUserProfileByUsername(kMember));
        QVERIFY(!manager()->getUserProfileByUsername(QStringLiteral("13800000005")));
    }

    // Which names a fill asks for, and whether it answers at once.
    void fillSelection_data()
    {
        QTest::addColumn<QStringList>("cached"); // filled by the friends fill first
        QTest::addColumn<QString>("call"); // "buddies", "names" or "update"
        QTest::addColumn<QStringList>("names"); // for "update": the "username" given, if any
        QTest::addColumn<QString>("sent"); // "loginNames" sent; null when nothing was sent
        QTest::addColumn<bool>("completedAtOnce");

        const QString one = QStringLiteral("13800000001");
        const QString two = QStringLiteral("13800000002");
        const QString three = QStringLiteral("13800000003");
        // All names are cached, so nothing is sent and the completion runs before the call
        // returns, whatever the order of the names.
        QTest::newRow("buddies all cached")
            << QStringList{one, two} << "buddies" << QStringList{two, one} << QString() << true;
        QTest::newRow("buddies none") << QStringList{} << "buddies" << QStringList{} << QString() << true;
        // Null and empty names are skipped, which leaves nothing to fetch.
        QTest::newRow("buddies only empty names")
            << QStringList{} << "buddies" << QStringList{QString(), QStringLiteral("")} << QString() << true;
        // Only uncached, non-empty names are sent, joined by commas in list order. With one cached
        // and the list {one, three, "", two}, the body is "13800000003,13800000002".
        QTest::newRow("buddies some cached")
            << QStringList{one} << "buddies" << QStringList{one, three, "", two} << three + u',' + two << false;
        QTest::newRow("buddies in list order")
            << QStringList{} << "buddies" << QStringList{three, one, two} << three + u',' + one + u',' + two << false;
        // loadUserProfileInBackground asks for a name even when it is already cached.
        QTest::newRow("cached partner fetched again")
            << QStringList{one} << "names" << QStringList{one} << one << false;
        // An empty names list sends nothing, yet the completion does not run within the call.
        QTest::newRow("names none") << QStringList{} << "names" << QStringList{} << QString() << false;
        // Updating a cached name is applied locally, with no request, and completes at once.
        QTest::newRow("update cached") << QStringList{one} << "update" << QStringList{one} << QString() << true;
        // Updating a name not in the cache fetches it from the server instead.
        QTest::newRow("update not cached") << QStringList{one} << "update" << QStringList{three} << three << false;
        // Without a username there is nothing to update: no request is sent, and the completion
        // does not run within the call.
        QTest::newRow("update without username") << QStringList{one} << "update" << QStringList{} << QString() << false;
    }

    void fillSelection()
    {
        QFETCH(QStringList, cached);
        QFETCH(QString, call);
        QFETCH(QStringList, names);
        QFETCH(QString, sent);
        QFETCH(bool, completedAtOnce);

        QVariantList friends;
        // Only the samples named in cached go into the friends answer, so the friends fill caches
        // exactly those names.
        for (const QVariant &member : sampleMembers()) {
            if (cached.contains(member.toMap().value(QStringLiteral("loginName")).toString()))
                friends.append(member);
        }
        signIn(kMember, friends);
        QCOMPARE(
            this->cached({QStringLiteral("13800000001"), QStringLiteral("13800000002"), QStringLiteral("13800000003")}),
            cached);
        // The scripted server is cleared and then given only the names answer before the call
        // under test.
        env->server().clear();
        env->server().reply(kNames, serverAnswer(sampleMembers()));

        auto outcome = std::make_shared<Outcome>();
        // The values given to an update; they appear in the cache only when the name was already
        // cached.
        const QVariantMap update{{QStringLiteral("nickname"), QStringLiteral("给定的昵称")},
                                 {QStringLiteral("imageUrl"), QStringLiteral("http://example.org/a.png")}};
        if (call == QLatin1String("buddies")) {
            manager()->loadUserProfileInBackgroundWithBuddy(names, true, this, recorder(outcome));
        } else if (call == QLatin1String("names")) {
            manager()->loadUserProfileInBackground(names, true, this, recorder(outcome));
        } else {
            QVariantMap param = update;
            if (!names.isEmpty())
                param.insert(QStringLiteral("username"), names.constFirst());
            manager()->updateUserProfileInBackground(param, this, recorder(outcome));
        }

        // Checked before the event loop runs again, so a count of 1 means the completion ran
        // inside the call.
        QCOMPARE(outcome->calls, completedAtOnce ? 1 : 0);
        if (completedAtOnce)
            QVERIFY(outcome->succeeded);
        // At most one names request may be issued per call.
        QCOMPARE(issued(kNames), sent.isNull() ? 0 : 1);
        if (!sent.isNull()) {
            QVERIFY(env->server().waitForRequests(1));
            QCOMPARE(env->server().lastRequest(kNames).v, QVariant(QVariantMap{{QStringLiteral("loginNames"), sent}}));
            waitFor(outcome);
            QVERIFY(outcome->succeeded);
        }

        if (call == QLatin1String("update") && !names.isEmpty()) {
            // A cached entry takes the given values; anything else comes from the server only.
            const UserProfileEntity entity = manager()->getUserProfileByUsername(names.constFirst()).value();
            const bool wasCached = cached.contains(names.constFirst());
            // An uncached update loads 13800000003 from the names answer. That sample has nickname
            // 牌友小张 and an empty head, so the given values are not used.
            QCOMPARE(entity.nickname, wasCached ? QStringLiteral("给定的昵称") : QStringLiteral("牌友小张"));
            QCOMPARE(entity.imageUrl, wasCached ? QStringLiteral("http://example.org/a.png") : QStringLiteral(""));
        }
    }

    // How an answer fills the cache, for the friends fill and the names fill alike.
    void answers_data()
    {
        QTest::addColumn<QString>("fill");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QVariantMap>("expected"); // user name -> describe()
        QTest::addColumn<bool>("succeeds"); // the names fill's completion

        // Expected describe() strings: the entries with no head and with an empty head both end up
        // with an empty imageUrl.
        const QVariantMap samples{{QStringLiteral("13800000001"), QStringLiteral("牌友小王|<base>upload/head/1.png|1")},
                                  {QStringLiteral("13800000002"), QStringLiteral("牌友小李||2")},
                                  {QStringLiteral("13800000003"), QStringLiteral("牌友小张||3")}};
        // Records with a null or empty loginName are dropped; only the third record is cached.
        const QVariantList noLoginName{record(7, QVariant(), QStringLiteral("无名")),
                                       record(8, QStringLiteral(""), QStringLiteral("空名")),
                                       record(2, QStringLiteral("13800000002"), QStringLiteral("牌友小李"))};
        // Numbers are turned into text: the loginName 13800000004.0 becomes "13800000004" and the
        // memberName 4.5 becomes "4.5".
        const QVariantList numbers{record(12, 13800000004.0, 4.5)};
        // With no memberName the nickname is empty, giving "||5".
        const QVariantList noName{record(5, QStringLiteral("13800000005"), QVariant())};
        // Two records for one name: the later one overwrites the earlier in the cache.
        const QVariantList repeated{record(1, QStringLiteral("13800000001"), QStringLiteral("旧名")),
                                    record(1, QStringLiteral("13800000001"), QStringLiteral("新名"))};

        // Every row is run once for each fill, since both fills must treat answers alike.
        for (const QString &fill : {QStringLiteral("friends"), QStringLiteral("names")}) {
            // Prefixes each row name with the fill so the two passes do not clash, and fills the
            // first column here.
            const auto row = [&fill](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(fill + QStringLiteral(": ") + QLatin1String(name))) << fill;
            };
            row("three members") << 200 << serverAnswer(sampleMembers()) << samples << true;
            row("records without loginName")
                << 200 << serverAnswer(noLoginName)
                << QVariantMap{{QStringLiteral("13800000002"), QStringLiteral("牌友小李||2")}} << true;
            row("numbers as text") << 200 << serverAnswer(numbers)
                                   << QVariantMap{{QStringLiteral("13800000004"), QStringLiteral("4.5||12")}} << true;
            row("no memberName") << 200 << serverAnswer(noName)
                                 << QVariantMap{{QStringLiteral("13800000005"), QStringLiteral("||5")}} << true;
            row("later record wins") << 200 << serverAnswer(repeated)
                                     << QVariantMap{{QStringLiteral("13800000001"), QStringLiteral("新名||1")}} << true;
            row("empty list") << 200 << serverAnswer(QVariantList()) << QVariantMap() << true;
            // "data" is a JSON string holding an object, not a list. The answer still counts as a
            // success and caches nothing.
            row("data not a list") << 200 << QByteArray("{\"code\":\"200\",\"data\":\"{\\\"loginName\\\":\\\"1\\\"}\"}")
                                   << QVariantMap() << true;
            // A "500" code in the body fails the fill even though the HTTP status is 200.
            row("code not 200") << 200 << serverAnswer(sampleMembers(), QStringLiteral("500")) << QVariantMap() << false;
            row("not JSON") << 200 << QByteArray("<html>busy</html>") << QVariantMap() << false;
            // The HTTP error wins even over a well-formed body.
            row("HTTP 502") << 502 << serverAnswer(sampleMembers()) << QVariantMap() << false;
        }
    }

    void answers()
    {
        QFETCH(QString, fill);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QVariantMap, expected);
        QFETCH(bool, succeeds);

        const bool friends = fill == QLatin1String("friends");
        // The fill under test gets the row's answer. The other path answers with an empty list, so
        // it adds nothing to the cache.
        env->server().reply(friends ? kFriends : kNames, body, status);
        env->server().reply(friends ? kNames : kFriends, serverAnswer(QVariantList()));
        manager()->initProfilo(kMember);
        if (friends) {
            QTRY_VERIFY(allAnswered());
        } else {
            // The friends fill started by initProfilo is allowed to finish before the names fill
            // runs.
            QTRY_VERIFY(allAnswered());
            auto outcome = std::make_shared<Outcome>();
            manager()->getUserInfoByUserNames(QStringLiteral("13800000001,13800000002,13800000003"), this,
                                              recorder(outcome));
            waitFor(outcome);
            QCOMPARE(outcome->succeeded, succeeds);
        }

        QVariantMap seen;
        // Also probes "1", empty and null names, to catch records stored under the wrong key.
        const QStringList names{QStringLiteral("13800000001"),
                                QStringLiteral("13800000002"),
                                QStringLiteral("13800000003"),
                                QStringLiteral("13800000004"),
                                QStringLiteral("13800000005"),
                                QStringLiteral("1"),
                                QStringLiteral(""),
                                QString()};
        for (const QString &name : names) {
            if (const std::optional<UserProfileEntity> entity = manager()->getUserProfileByUsername(name))
                seen.insert(name, describe(*entity));
        }
        QCOMPARE(seen, expected);
    }

    void nickNames_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("shown");
        QTest::newRow("cached with nickname") << "13800000001"
                                              << "牌友小王";
        // A cached entry with an empty nickname falls back to the user name.
        QTest::newRow("cached, empty nickname") << "13800000006"
                                                << "13800000006";
        // A cached entry with no nickname at all also falls back to the user name.
        QTest::newRow("cached, no nickname") << "13800000005"
                                             << "13800000005";
        QTest::newRow("not cached") << "13800000009"
                                    << "13800000009";
        // A null name gives back a null string.
        QTest::newRow("no name") << QString() << QString();
    }

    void nickNames()
    {
        QFETCH(QString, username);
        QFETCH(QString, shown);
        signIn(kMember,
               {record(1, QStringLiteral("13800000001"), QStringLiteral("牌友小王")),
                record(6, QStringLiteral("13800000006"), QStringLiteral("")),
                record(5, QStringLiteral("13800000005"), QVariant())});
        QCOMPARE(manager()->getNickNameWithUsername(username), shown);
        // QCOMPARE on QString treats null and empty as equal, so nullness is checked separately.
        QCOMPARE(manager()->getNickNameWithUsername(username).isNull(), shown.isNull());
    }

    void currentProfileIsTheMembers()
    {
        // The member's own record in the friends answer becomes the current profile.
        signIn(kMember,
               {record(9, kMember, QStringLiteral("我自己")),
                record(1, QStringLiteral("13800000001"), QStringLiteral("牌友小王"))});
        QCOMPARE(manager()->getCurUserProfile().value().nickname, QStringLiteral("我自己"));
        manager()->clearProfilo();
        QVERIFY(!manager()->getCurUserProfile());
    }

    // A sign-out and a sign-in as another member leave nothing of the first member's friends,
    // also when the first member's answer comes late.
    void signOutAndInAsAnother_data()
    {
        QTest::addColumn<bool>("lateAnswer");
        QTest::newRow("answer in time") << false;
        QTest::newRow("answer after the switch") << true;
    }

    void signOutAndInAsAnother()
    {
        QFETCH(bool, lateAnswer);
        const QVariantList firstFriends{record(1, QStringLiteral("13800000001"), QStringLiteral("牌友小王"))};
        const QVariantList secondFriends{record(2, QStringLiteral("13800000002"), QStringLiteral("牌友小李"))};
        // Two replies are scripted for one path, and the test expects them to be used in order.
        // lateAnswer delays the first member's reply so that it lands after the switch to the
        // second member.
        env->server().reply(kFriends, serverAnswer(firstFriends), 200, lateAnswer ? 300 : 0);
        env->server().reply(kFriends, serverAnswer(secondFriends));

        manager()->initProfilo(QStringLiteral("13900000001"));
        QVERIFY(env->server().waitForRequests(1));
        // In the timely case, the test waits until the first answer has filled the cache before
        // signing out.
        if (!lateAnswer)
            QTRY_VERIFY(manager()->getUserProfileByUsername(QStringLiteral("13800000001")));
        manager()->clearProfilo();
        // The first member's friend is gone right after clearProfilo.
        QVERIFY(!manager()->getUserProfileByUsername(QStringLiteral("13800000001")));

        manager()->initProfilo(QStringLiteral("13900000002"));
        QVERIFY(env->server().waitForRequests(2));
        // The second request must name the second member.
        QCOMPARE(env->server().requests(kFriends).at(1).v,
                 QVariant(QVariantMap{{QStringLiteral("username"), QStringLiteral("13900000002")}}));
        QTRY_VERIFY(allAnswered());
        // Only the second member's friend may be cached; a late first answer must not be applied
        // to the new session.
        QCOMPARE(cached({QStringLiteral("13800000001"), QStringLiteral("13800000002")}),
                 QStringList{QStringLiteral("13800000002")});
    }

    // The id of the member's own store object follows the member who is signed in.
    void objectIdFollowsTheMember()
    {
        env->server().reply(kFriends, serverAnswer(QVariantList()));
        UserDefaults *defaults = UserDefaults::standardUserDefaults();
        // The object id is stored in user defaults under "cluser" followed by the member name.
        defaults->setObject(QStringLiteral("object-a"), QStringLiteral("cluser13900000001"));
        defaults->synchronize();

        manager()->initProfilo(QStringLiteral("13900000001"));
        QCOMPARE(manager()->objectId(), QStringLiteral("object-a"));
        manager()->initProfilo(QStringLiteral("13900000002"));
        // Signing in as another member must not carry over the first member's id.
        QVERIFY(manager()->objectId().isEmpty());
        manager()->clearProfilo();
        // Clearing a session of another member leaves the first member's key in place.
        QVERIFY(defaults->contains(QStringLiteral("cluser13900000001")));

        manager()->initProfilo(QStringLiteral("13900000001"));
        // Clearing the session of the member the key belongs to removes the key. A fresh
        // UserDefaults on the same file shows that it is also gone from disk.
        manager()->clearProfilo();
        QVERIFY(manager()->objectId().isEmpty());
        QVERIFY(!defaults->contains(QStringLiteral("cluser13900000001")));
        QVERIFY(!UserDefaults(defaults->filePath()).contains(QStringLiteral("cluser13900000001")));
        // No request may be left outstanding when the environment is torn down.
        QTRY_VERIFY(allAnswered());
    }

    // Search queues read the cache while the main thread fills, updates and empties it.
    void concurrentReaders()
    {
        QVariantList friends;
        QStringList names;
        for (int i = 0; i < 60; ++i) {
            // Gives names 13800000000 to 13800000059, padded to four digits.
            const QString name = QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0'));
            names.append(name);
            friends.append(record(i, name, QStringLiteral("牌友") + QString::number(i)));
        }
        env->server().reply(kFriends, serverAnswer(friends));
        UserProfileManager *shared = manager();

        std::atomic<bool> stop{false};
        std::atomic<int> wrong{0};
        std::atomic<qint64> reads{0};
        QList<QThread *> readers;
        for (int r = 0; r < 3; ++r) {
            // Three readers each take every third name from their own start index, so together
            // they cover all 60 names.
            readers.append(QThread::create([&, r] {
                while (!stop.load()) {
                    for (int i = r; i < names.size(); i += 3) {
                        const QString &name = names.at(i);
                        const QString shown = shared->getNickNameWithUsername(name);
                        // A shown name is accepted if it is the user name fallback, a friend's
                        // name starting with 牌友, or the 改名 set by the updates. Anything else
                        // counts as wrong, and so does an entry returned under another user name.
                        if (shown != name && !shown.startsWith(QStringLiteral("牌友"))
                            && shown != QStringLiteral("改名"))
                            ++wrong;
                        if (const std::optional<UserProfileEntity> entity = shared->getUserProfileByUsername(name))
                            wrong += entity->username == name ? 0 : 1;
                        // The result is ignored; the call only exercises reading the current
                        // profile while it changes.
                        shared->getCurUserProfile();
                        ++reads;
                    }
                }
            }));
            readers.last()->start();
        }

        // Eight rounds of filling, updating, saving the member's own object and clearing race
        // against the readers.
        for (int round = 0; round < 8; ++round) {
            shared->initProfilo(kMember);
            // Waits for the last of the 60 friends to appear, so the answer has been applied
            // before the updates start.
            QTRY_VERIFY(shared->getUserProfileByUsername(names.last()));
            // Every even-indexed name is renamed to 改名 with no completion given.
            for (int i = 0; i < names.size(); i += 2)
                shared->updateUserProfileInBackground(
                    {{QStringLiteral("username"), names.at(i)}, {QStringLiteral("nickname"), QStringLiteral("改名")}});
            ProfileObject own(QStringLiteral("cluser"));
            own.setText(QStringLiteral("username"), kMember);
            own.setText(QStringLiteral("nickname"), QStringLiteral("牌友自己"));
            shared->saveProfiloUserInMemory(own);
            shared->clearProfilo();
        }
        // Makes sure the readers read at least once before they are told to stop.
        QTRY_VERIFY(reads.load() > 0);
        stop = true;
        // Each thread is joined before it is deleted, because the readers capture this function's
        // locals by reference.
        for (QThread *reader : std::as_const(readers)) {
            reader->wait();
            delete reader;
        }
        QCOMPARE(wrong.load(), 0);
    }

    // The sample server's answers name the sample member's friends.
    void sampleAnswersNameTheFriends_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("friends") << kFriends;
        QTest::newRow("names") << kNames;
    }

    void sampleAnswersNameTheFriends()
    {
        QFETCH(QString, path);
        // The answer body comes from the sample file named after the path, with ".json" appended.
        QFile file(TestPaths::sampleRoot() + QLatin1Char('/') + path + QStringLiteral(".json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        env->server().reply(path, file.readAll());
        env->server().reply(path == kFriends ? kNames : kFriends, serverAnswer(QVariantList()));
        signIn(kMember, {});
        // The names sample only takes effect through a names fill, so one is run for 13800000001.
        if (path == kNames) {
            auto outcome = std::make_shared<Outcome>();
            manager()->loadUserProfileInBackground({QStringLiteral("13800000001")}, true, this, recorder(outcome));
            waitFor(outcome);
        }
        QCOMPARE(manager()->getNickNameWithUsername(QStringLiteral("13800000001")), QStringLiteral("牌友小王"));
        QCOMPARE(manager()->getNickNameWithUsername(QStringLiteral("13800000002")), QStringLiteral("牌友小李"));
        QCOMPARE(manager()->getNickNameWithUsername(QStringLiteral("13800000003")), QStringLiteral("牌友小张"));
    }

    void avatarUpload()
    {
        startProfileStore();
        signIn(kMember, {});
        // The user defaults key under which the member's object id is remembered.
        const QString idKey = QStringLiteral("cluser") + kMember;

        // First upload: no object yet, so a new one is made and saved.
        QVERIFY(upload(wideImage()));
        QList<ProfileObject> objects = storedObjects(kMember);
        QCOMPARE(objects.size(), 1);
        const ProfileObject object = objects.constFirst();
        QCOMPARE(object.owner(), kMember);
        const ProfileFile avatar = object.file(QStringLiteral("avatar")).value();
        QCOMPARE(avatar.name, QStringLiteral("image.png"));
        QFile file(QUrl(avatar.url).toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xff\xd8")); // JPEG, whatever the name says
        const QImage stored = QImage::fromData(bytes, "JPEG");
        // The 240x120 image is stored as a 120x120 square.
        QCOMPARE(stored.size(), QSize(120, 120));
        // The middle of the wide image is kept.
        QVERIFY(qBlue(stored.pixel(60, 60)) > 200 && qRed(stored.pixel(60, 60)) < 60);

        const UserProfileEntity own = manager()->getCurUserProfile().value();
        QCOMPARE(own.imageUrl, avatar.url);
        // After the first upload the object id is still empty; the object is found, and its id
        // learned, on the next upload.
        QVERIFY(own.objectId.isEmpty());

        // Second upload: the object is found, its id remembered for the next ones.
        QVERIFY(upload(wideImage()));
        QCOMPARE(manager()->objectId(), object.objectId());
        // The learned id is also written to user defaults under the member's key.
        QCOMPARE(UserDefaults::standardUserDefaults()->stringForKey(idKey), object.objectId());
        QVERIFY(upload(wideImage()));
        objects = storedObjects(kMember);
        QCOMPARE(objects.size(), 1);
        // A later upload writes the same single object with a new avatar URL, and the cached
        // profile follows it.
        QVERIFY(objects.constFirst().file(QStringLiteral("avatar"))->url != avatar.url);
        QCOMPARE(manager()->getCurUserProfile()->imageUrl, objects.constFirst().file(QStringLiteral("avatar"))->url);

        bool done = false;
        QList<ProfileObject> pinned;
        // Exactly one object, the member's own, is pinned for the member.
        ProfileStore::shared()->findPinnedObjects(kMember, this,
                                                  [&](const QList<ProfileObject> &found, const QString &) {
                                                      pinned = found;
                                                      done = true;
                                                  });
        QTRY_VERIFY(done);
        QCOMPARE(pinned.size(), 1);
        QCOMPARE(pinned.constFirst().objectId(), object.objectId());
    }

    // Another member's object cannot be written, even when its id is at hand; and an object
    // another member made with this member's user name is not taken for the member's own.
    void avatarOfAnotherMember()
    {
        startProfileStore();
        signIn(QStringLiteral("13900000001"), {});
        QVERIFY(upload(wideImage()));
        QVERIFY(upload(wideImage()));
        // The second upload is the one that learns the first member's object id.
        const QString firstId = manager()->objectId();
        const QString firstUrl
            = storedObjects(QStringLiteral("13900000001")).constFirst().file(QStringLiteral("avatar"))->url;

        // A made-up object under the next member's name, owned by the first member.
        ProfileObject fake(QStringLiteral("cluser"));
        fake.setText(QStringLiteral("username"), QStringLiteral("13900000002"));
        bool saved = false;
        // Saved while the first member is signed in, so the store records that member as the
        // owner; the last check of this test expects exactly that.
        ProfileStore::shared()->saveInBackground(fake, this,
                                                 [&](bool ok, const ProfileObject &, const QString &) { saved = ok; });
        QTRY_VERIFY(saved);

        manager()->clearProfilo();
        // Plants the first member's id under the second member's key before the second member
        // signs in.
        UserDefaults::standardUserDefaults()->setObject(firstId, QStringLiteral("cluser13900000002"));
        signIn(QStringLiteral("13900000002"), {});
        QCOMPARE(manager()->objectId(), firstId);
        // Writing an object owned by the first member fails, and the first member's avatar URL
        // stays as it was.
        QVERIFY(!upload(wideImage()));
        QCOMPARE(storedObjects(QStringLiteral("13900000001")).constFirst().file(QStringLiteral("avatar"))->url,
                 firstUrl);

        // Without the forged id the member's own object is made, not the made-up one taken.
        UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("cluser13900000002"));
        manager()->clearProfilo();
        signIn(QStringLiteral("13900000002"), {});
        QVERIFY(upload(wideImage()));
        QVERIFY(upload(wideImage()));
        const QList<ProfileObject> objects = storedObjects(QStringLiteral("13900000002"));
        // Both objects carry the second member's user name. The made-up one, owned by the first
        // member, has no avatar, and the second is the member's own, whose id is the one
        // remembered.
        QCOMPARE(objects.size(), 2);
        QCOMPARE(objects.at(0).owner(), QStringLiteral("13900000001"));
        QVERIFY(!objects.at(0).file(QStringLiteral("avatar")));
        QCOMPARE(manager()->objectId(), objects.at(1).objectId());
    }

    void avatarUploadFailures_data()
    {
        QTest::addColumn<bool>("storeStarted");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("withImage");
        QTest::newRow("store not started") << false << true << true;
        QTest::newRow("signed out") << true << false << true;
        QTest::newRow("no image") << true << true << false;
    }

    void avatarUploadFailures()
    {
        QFETCH(bool, storeStarted);
        QFETCH(bool, signedIn);
        QFETCH(bool, withImage);
        if (storeStarted)
            startProfileStore();
        if (signedIn)
            signIn(kMember, {});
        // Each case must fail, and the failure must not leave an entry for the member.
        QVERIFY(!upload(withImage ? wideImage() : QImage()));
        QVERIFY(!manager()->getUserProfileByUsername(kMember));
        // Nothing may still be in flight when the environment is reset.
        QTRY_VERIFY(allAnswered());
    }
};

// Generates main(), which runs every private slot of this class. The class is declared in this
// .cpp, so the generated moc file has to be included at the end.
QTEST_MAIN(TestProfileCache)
#include "tst_contacts_profilecache.moc"
