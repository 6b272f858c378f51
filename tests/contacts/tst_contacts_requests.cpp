/*
 * Exercises InvitationManager's pending requests. addNewApply turns an incoming map into an
 * ApplyEntity, and the result lands in two places: the in-memory dataSource, newest first, and the
 * per-login list in UserDefaults under the login name, oldest first. Each test works on the shared
 * instance through requests() and loads a login with loadDataSourceFromLocalDB before adding. Both
 * lists are compared through describe, which flattens each entity into one pipe-separated line,
 * while storedOnDisk reopens the defaults file to see what a restart would read.
 */
#include "contacts/InvitationManager.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMembers.h"

#include <QSignalSpy>
#include <QTest>

namespace {
using TestMembers::kMember;
// A second login, so that two members' lists can be told apart.
const QString kOutsider = QStringLiteral("13900000000");

// A friend request payload: applyStyle 0, with the sender as both title and username.
QVariantMap friendRequest(const QString &from, const QString &message)
{
    return {{QStringLiteral("title"), from},
            {QStringLiteral("username"), from},
            {QStringLiteral("applyMessage"), message},
            {QStringLiteral("applyStyle"), 0}};
}

// A join application payload: applyStyle 2, the group's id and name, and a generated message such
// as "13800000001 申请加入 周末牌局".
QVariantMap joinApplication(const QString &from, const QString &groupId, const QString &groupName)
{
    return {{QStringLiteral("title"), groupName},
            {QStringLiteral("groupId"), groupId},
            {QStringLiteral("username"), from},
            {QStringLiteral("groupname"), groupName},
            {QStringLiteral("applyMessage"), from + QStringLiteral(" 申请加入 ") + groupName},
            {QStringLiteral("applyStyle"), 2}};
}

// "style|applicant|groupId|groupSubject|reason|receiver"
QString describe(const ApplyEntity &entity)
{
    // Empty fields stay as empty slots, so a friend request reads
    // "0|13800000001|||加个好友|13800000000".
    return QStringList{
        QString::number(entity.style), entity.applicantUsername, entity.groupId, entity.groupSubject, entity.reason,
        entity.receiverUsername}
        .join(u'|');
}

QStringList describe(const QList<ApplyEntity> &entities)
{
    QStringList lines;
    for (const ApplyEntity &entity : entities)
        lines.append(describe(entity));
    return lines;
}
} // namespace

// The pending requests: what is listed, what is stored, per member and across sign-ins.
class TestRequests : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

    // The one shared manager that every test works on.
    InvitationManager *requests() { return InvitationManager::sharedInstance(); }

    // What a fresh start of the app would read back.
    static QVariant storedOnDisk(const QString &key)
    {
        // Reads through a new UserDefaults on the standard file's path, so only what was written
        // to that file counts.
        return UserDefaults(UserDefaults::standardUserDefaults()->filePath()).objectForKey(key);
    }

private Q_SLOTS:
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    void addNewApply_data()
    {
        // login is the signed-in user name, earlier holds the requests added beforehand, and info
        // is the request under test. listed gives describe lines of dataSource, newest first;
        // stored gives those of the stored list, oldest first.
        QTest::addColumn<QString>("login");
        QTest::addColumn<QVariantList>("earlier");
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QStringList>("listed"); // newest first
        QTest::addColumn<QStringList>("stored"); // oldest first

        const QString one = QStringLiteral("13800000001");
        const QString two = QStringLiteral("13800000002");
        // The last slot is the receiver, filled from the login: 13800000000 for kMember.
        const QString friendOne = QStringLiteral("0|13800000001|||加个好友|13800000000");
        const QString joinOneG1 = QStringLiteral("2|13800000001|g1|周末牌局|13800000001 申请加入 周末牌局|13800000000");

        QTest::newRow("friend request") << kMember << QVariantList{} << friendRequest(one, QStringLiteral("加个好友"))
                                        << QStringList{friendOne} << QStringList{friendOne};
        // A repeated friend request from one user is dropped, and the first message stays.
        QTest::newRow("second friend request of one user")
            << kMember << QVariantList{friendRequest(one, QStringLiteral("加个好友"))}
            << friendRequest(one, QStringLiteral("再加一次")) << QStringList{friendOne} << QStringList{friendOne};
        // Requests of different styles from one user are both kept; the newer leads the shown list
        // and trails the stored one.
        QTest::newRow("friend request, then join application")
            << kMember << QVariantList{friendRequest(one, QStringLiteral("加个好友"))}
            << joinApplication(one, QStringLiteral("g1"), QStringLiteral("周末牌局"))
            << QStringList{joinOneG1, friendOne} << QStringList{friendOne, joinOneG1};
        QTest::newRow("one user joins two groups")
            << kMember << QVariantList{joinApplication(one, QStringLiteral("g1"), QStringLiteral("周末牌局"))}
            << joinApplication(one, QStringLiteral("g2"), QStringLiteral("夜场"))
            << QStringList{QStringLiteral("2|13800000001|g2|夜场|13800000001 申请加入 夜场|13800000000"), joinOneG1}
            << QStringList{joinOneG1, QStringLiteral("2|13800000001|g2|夜场|13800000001 申请加入 夜场|13800000000")};
        // The same user, group and style twice leaves one entry.
        QTest::newRow("one user joins one group twice")
            << kMember << QVariantList{joinApplication(one, QStringLiteral("g1"), QStringLiteral("周末牌局"))}
            << joinApplication(one, QStringLiteral("g1"), QStringLiteral("周末牌局")) << QStringList{joinOneG1}
            << QStringList{joinOneG1};
        QTest::newRow("two users join one group")
            << kMember << QVariantList{joinApplication(one, QStringLiteral("g1"), QStringLiteral("周末牌局"))}
            << joinApplication(two, QStringLiteral("g1"), QStringLiteral("周末牌局"))
            << QStringList{QStringLiteral("2|13800000002|g1|周末牌局|13800000002 申请加入 周末牌局|13800000000"),
                           joinOneG1}
            << QStringList{joinOneG1,
                           QStringLiteral("2|13800000002|g1|周末牌局|13800000002 申请加入 周末牌局|13800000000")};
        // Nothing is added without a username, nor with an empty username or an empty map.
        QTest::newRow("no username") << kMember << QVariantList{}
                                     << QVariantMap{{QStringLiteral("applyStyle"), 0},
                                                    {QStringLiteral("applyMessage"), QStringLiteral("谁")}}
                                     << QStringList{} << QStringList{};
        QTest::newRow("empty username") << kMember << QVariantList{}
                                        << friendRequest(QStringLiteral(""), QStringLiteral("谁")) << QStringList{}
                                        << QStringList{};
        QTest::newRow("empty info") << kMember << QVariantList{} << QVariantMap{} << QStringList{} << QStringList{};
        // A missing applyStyle counts as 0.
        QTest::newRow("no style reads 0")
            << kMember << QVariantList{}
            << QVariantMap{{QStringLiteral("username"), two}, {QStringLiteral("applyMessage"), QStringLiteral("你好")}}
            << QStringList{QStringLiteral("0|13800000002|||你好|13800000000")}
            << QStringList{QStringLiteral("0|13800000002|||你好|13800000000")};
        // Missing group fields come out as empty slots.
        QTest::newRow("join application without group fields")
            << kMember << QVariantList{}
            << QVariantMap{{QStringLiteral("username"), two}, {QStringLiteral("applyStyle"), 2}}
            << QStringList{QStringLiteral("2|13800000002||||13800000000")}
            << QStringList{QStringLiteral("2|13800000002||||13800000000")};
        // With no login, the request is shown with an empty receiver but is not stored.
        QTest::newRow("nobody signed in")
            << QString() << QVariantList{} << friendRequest(one, QStringLiteral("加个好友"))
            << QStringList{QStringLiteral("0|13800000001|||加个好友|")} << QStringList{};
    }

    void addNewApply()
    {
        QFETCH(QString, login);
        QFETCH(QVariantList, earlier);
        QFETCH(QVariantMap, info);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, stored);

        requests()->loadDataSourceFromLocalDB(login);
        for (const QVariant &request : earlier)
            requests()->addNewApply(request.toMap(), login);
        // The size before the last add, used to tell whether that add grew the list.
        const qsizetype before = requests()->dataSource().size();
        // Created after the earlier adds, so it counts only the last one.
        QSignalSpy redraws(requests(), &InvitationManager::dataSourceChanged);

        requests()->addNewApply(info, login);

        QCOMPARE(describe(requests()->dataSource()), listed);
        // One change signal exactly when the list grew; a dropped or rejected request emits none.
        QCOMPARE(redraws.size(), requests()->dataSource().size() > before ? 1 : 0);
        QCOMPARE(describe(requests()->applyEmtitiesWithloginUser(login)), stored);
        // The file holds as many entries as the stored list.
        QCOMPARE(storedOnDisk(login).toList().size(), stored.size());
        // Each member's list lies under the bare user name, nothing else is written.
        QCOMPARE(UserDefaults::standardUserDefaults()->contains(QString()), false);
    }

    void listsFollowTheMember()
    {
        requests()->loadDataSourceFromLocalDB(kMember);
        requests()->addNewApply(friendRequest(QStringLiteral("13800000001"), QStringLiteral("早")), kMember);
        requests()->addNewApply(friendRequest(QStringLiteral("13800000002"), QStringLiteral("晚")), kMember);
        // Loading another login replaces the shown list with that login's own, empty here.
        requests()->loadDataSourceFromLocalDB(kOutsider);
        QVERIFY(requests()->dataSource().isEmpty());
        requests()->addNewApply(friendRequest(QStringLiteral("13800000003"), QStringLiteral("别人的")), kOutsider);

        // Log-out keeps the stored lists for the next sign-in.
        requests()->clear();
        QVERIFY(requests()->dataSource().isEmpty());
        // Both of kMember's requests are still in the file after clear.
        QCOMPARE(storedOnDisk(kMember).toList().size(), 2);

        // Sign-in shows the stored order, oldest first; new arrivals go on top.
        requests()->loadDataSourceFromLocalDB(kMember);
        // A reloaded list keeps the stored order, so 早, added first, leads.
        QCOMPARE(describe(requests()->dataSource()),
                 (QStringList{QStringLiteral("0|13800000001|||早|13800000000"),
                              QStringLiteral("0|13800000002|||晚|13800000000")}));
        requests()->addNewApply(friendRequest(QStringLiteral("13800000004"), QStringLiteral("新")), kMember);
        // A new request goes first in memory and last in storage.
        QCOMPARE(requests()->dataSource().constFirst().applicantUsername, QStringLiteral("13800000004"));
        QCOMPARE(requests()->applyEmtitiesWithloginUser(kMember).constLast().applicantUsername,
                 QStringLiteral("13800000004"));

        requests()->loadDataSourceFromLocalDB(kOutsider);
        QCOMPARE(describe(requests()->dataSource()), QStringList{QStringLiteral("0|13800000003|||别人的|13900000000")});
        // An empty login loads nothing.
        requests()->loadDataSourceFromLocalDB(QString());
        QVERIFY(requests()->dataSource().isEmpty());
    }

    void handledRequestLeaves()
    {
        requests()->loadDataSourceFromLocalDB(kMember);
        requests()->addNewApply(friendRequest(QStringLiteral("13800000001"), QStringLiteral("一")), kMember);
        requests()->addNewApply(friendRequest(QStringLiteral("13800000002"), QStringLiteral("二")), kMember);
        // Newest first, so index 1 is the earlier request, from 13800000001.
        const ApplyEntity handled = requests()->dataSource().at(1);
        QCOMPARE(handled.applicantUsername, QStringLiteral("13800000001"));

        QSignalSpy redraws(requests(), &InvitationManager::dataSourceChanged);
        requests()->removeApply(handled, kMember);
        // A removal emits one change signal.
        QCOMPARE(redraws.size(), 1);
        QCOMPARE(describe(requests()->dataSource()), QStringList{QStringLiteral("0|13800000002|||二|13800000000")});

        requests()->clear();
        // Reloading after clear shows that the removal reached storage too.
        requests()->loadDataSourceFromLocalDB(kMember);
        QCOMPARE(describe(requests()->dataSource()), QStringList{QStringLiteral("0|13800000002|||二|13800000000")});

        // Nothing matching: the stored list stays as it was.
        requests()->removeInvitation(handled, kMember);
        QCOMPARE(requests()->applyEmtitiesWithloginUser(kMember).size(), 1);
    }

    void removeInvitationMatchesTheRequest_data()
    {
        // Fields of the request to remove; left gives the group ids remaining in storage, oldest
        // first.
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("applicant");
        QTest::addColumn<QString>("groupId");
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QStringList>("left");

        QTest::newRow("same request") << 2 << "13800000001"
                                      << "g1" << kMember << QStringList{"g2", "g1"};
        QTest::newRow("other style") << 1 << "13800000001"
                                     << "g1" << kMember << QStringList{"g1", "g2", "g1"};
        QTest::newRow("other applicant") << 2 << "13800000002"
                                         << "g1" << kMember << QStringList{"g1", "g2", "g1"};
        QTest::newRow("other group") << 2 << "13800000001"
                                     << "g3" << kMember << QStringList{"g1", "g2", "g1"};
        QTest::newRow("other receiver") << 2 << "13800000001"
                                        << "g1" << kOutsider << QStringList{"g1", "g2", "g1"};
    }

    void removeInvitationMatchesTheRequest()
    {
        QFETCH(int, style);
        QFETCH(QString, applicant);
        QFETCH(QString, groupId);
        QFETCH(QString, receiver);
        QFETCH(QStringList, left);

        // Two identical g1 entries are both stored, so addInvitation keeps duplicates; each reason
        // is set to its group id.
        for (const QString &group : {QStringLiteral("g1"), QStringLiteral("g2"), QStringLiteral("g1")}) {
            ApplyEntity entity;
            entity.style = ApplyEntity::JoinApplication;
            entity.applicantUsername = QStringLiteral("13800000001");
            entity.groupId = group;
            entity.receiverUsername = kMember;
            entity.reason = group;
            requests()->addInvitation(entity, kMember);
        }
        ApplyEntity handled;
        handled.style = style;
        handled.applicantUsername = applicant;
        handled.groupId = groupId;
        handled.receiverUsername = receiver;
        // handled carries no reason yet still matches, so the reason plays no part in the match.
        requests()->removeInvitation(handled, kMember);

        QStringList groups;
        for (const ApplyEntity &entity : requests()->applyEmtitiesWithloginUser(kMember))
            groups.append(entity.groupId);
        QCOMPARE(groups, left);
    }

    void storedValues_data()
    {
        // stored is the value put under kMember, and loaded gives the describe lines it loads as.
        // keptAfterAdd says whether the next add must leave that value untouched.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<bool>("keptAfterAdd"); // a value that is not a request list is left alone

        const QVariantMap entry{{QStringLiteral("applicantUsername"), QStringLiteral("13800000001")},
                                {QStringLiteral("applicantNick"), QStringLiteral("小王")},
                                {QStringLiteral("reason"), QStringLiteral("你好")},
                                {QStringLiteral("receiverUsername"), kMember},
                                {QStringLiteral("style"), 0},
                                {QStringLiteral("groupId"), QStringLiteral("")},
                                {QStringLiteral("groupSubject"), QStringLiteral("")}};
        QTest::newRow("absent") << QVariant() << QStringList{} << false;
        QTest::newRow("a list") << QVariant(QVariantList{entry}) << QStringList{"0|13800000001|||你好|13800000000"}
                                << false;
        // Items that are not maps are skipped.
        QTest::newRow("a list with a stray entry") << QVariant(QVariantList{QStringLiteral("x"), entry})
                                                   << QStringList{"0|13800000001|||你好|13800000000"} << false;
        // A map in place of a list loads nothing.
        QTest::newRow("other data") << QVariant(QVariantMap{{QStringLiteral("loginName"), kMember}}) << QStringList{}
                                    << true;
    }

    void storedValues()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, loaded);
        QFETCH(bool, keptAfterAdd);

        // Written under the login's key before loading.
        UserDefaults::standardUserDefaults()->setObject(stored, kMember);
        requests()->loadDataSourceFromLocalDB(kMember);
        QCOMPARE(describe(requests()->dataSource()), loaded);
        if (!loaded.isEmpty())
            QCOMPARE(requests()->dataSource().constFirst().applicantNick, QStringLiteral("小王"));

        requests()->addNewApply(friendRequest(QStringLiteral("13800000009"), QStringLiteral("新")), kMember);
        // The add reaches the shown list whatever was stored.
        QCOMPARE(requests()->dataSource().size(), loaded.size() + 1);
        if (keptAfterAdd)
            QCOMPARE(UserDefaults::standardUserDefaults()->objectForKey(kMember), stored);
        else
            QCOMPARE(requests()->applyEmtitiesWithloginUser(kMember).size(), loaded.size() + 1);
    }

    void entityKeepsEveryField()
    {
        ApplyEntity entity;
        entity.applicantUsername = QStringLiteral("13800000001");
        entity.applicantNick = QStringLiteral("小王");
        entity.reason = QStringLiteral("一起打牌");
        entity.receiverUsername = kMember;
        entity.receiverNick = QStringLiteral("我");
        entity.style = ApplyEntity::GroupInvitation;
        entity.groupId = QStringLiteral("g1");
        entity.groupSubject = QStringLiteral("周末牌局");
        // A round trip through toMap and fromMap reproduces every field, judged by ApplyEntity's
        // equality.
        QCOMPARE(ApplyEntity::fromMap(entity.toMap()), entity);
        // QVariantMap returns its keys sorted, so this is the full key set in alphabetical order.
        QCOMPARE(entity.toMap().keys(),
                 (QStringList{"applicantNick", "applicantUsername", "groupId", "groupSubject", "reason", "receiverNick",
                              "receiverUsername", "style"}));
    }
};

QTEST_MAIN(TestRequests)
#include "tst_contacts_requests.moc"
