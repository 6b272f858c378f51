#include "contacts/ChatGroupDetailViewController.h"
#include "contacts/ChatroomDetailViewController.h"
#include "contacts/ChatroomListViewController.h"
#include "contacts/CreateGroupViewController.h"
#include "contacts/GroupBansViewController.h"
#include "contacts/OccupantGridView.h"
#include "contacts/CustomServiceListController.h"
#include "contacts/GroupListViewController.h"
#include "contacts/GroupSettingViewController.h"
#include "contacts/GroupSubjectChangingViewController.h"
#include "contacts/PublicGroupDetailViewController.h"
#include "contacts/PublicGroupListViewController.h"
#include "contacts/SystemMessageController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Window.h"
#include "tests/contacts/GroupsFixture.h"
#include "tests/support/UiProbe.h"

#include <QImage>
#include <QTest>

#include <functional>

// The groups, chatroom and customer-service screens rendered to PNG under the build's test
// output, each over the sample-like data a member would meet.
class TestGroupsTour : public QObject {
    Q_OBJECT

    using Opener = std::function<ViewController *(GroupsFixture &)>;

private Q_SLOTS:
    void initTestCase() { Localization::install(); }

    void tour_data()
    {
        QTest::addColumn<int>("screen");
        QTest::newRow("group-list") << 0;
        QTest::newRow("customer-service") << 1;
        QTest::newRow("system-messages") << 2;
        QTest::newRow("public-groups-end") << 3;
        QTest::newRow("public-group-joined") << 4;
        QTest::newRow("group-settings") << 5;
        QTest::newRow("group-subject") << 6;
        QTest::newRow("chatroom-list") << 7;
        QTest::newRow("group-details-owner") << 8;
        QTest::newRow("create-group") << 9;
        QTest::newRow("group-blacklist-editing") << 10;
        QTest::newRow("chatroom-detail") << 11;
        QTest::newRow("group-details-member") << 12;
    }

    void tour()
    {
        QFETCH(int, screen);
        GroupsFixture fx;
        const QStringList friends = fx.friends(4);
        const QString owner = QStringLiteral("13800000200");
        fx.makeGroup(GroupsFixture::kMember, friends, GroupStyle::PrivateOnlyOwnerInvite, QStringLiteral("掼蛋俱乐部"));
        const MessagingGroup weekend =
            fx.makeGroup(owner, {GroupsFixture::kMember}, GroupStyle::PrivateMemberCanInvite, QStringLiteral("周末牌局"));
        const MessagingGroup open =
            fx.makeGroup(owner, {GroupsFixture::kMember}, GroupStyle::PublicOpenJoin, QStringLiteral("全城牌友会"));
        fx.makeGroup(owner, {}, GroupStyle::PublicJoinNeedApproval, QStringLiteral("桥牌爱好者"));
        fx.fetchGroups();
        const MessagingGroup own = fx.client()->groups().first();
        const QString room = fx.server().createChatroom(owner, QStringLiteral("牌友聊天室"), QStringLiteral("随便聊聊"), 500);
        for (const QString &name : friends)
            fx.peer(name).joinChatroom(room);
        if (screen == 10)
            fx.server().removeOccupants(GroupsFixture::kMember, own.groupId, friends.mid(0, 2), true);
        fx.server().createChatroom(owner, QStringLiteral("掼蛋技巧交流"), QString(), 200);

        const QList<Opener> openers{
            [](GroupsFixture &) -> ViewController * { return new GroupListViewController; },
            [](GroupsFixture &) -> ViewController * { return new CustomServiceListController; },
            [](GroupsFixture &) -> ViewController * { return new SystemMessageController; },
            [](GroupsFixture &) -> ViewController * { return new PublicGroupListViewController; },
            [open](GroupsFixture &) -> ViewController * {
                auto *detail = new PublicGroupDetailViewController(open.groupId);
                detail->setTitle(open.subject);
                return detail;
            },
            [own](GroupsFixture &) -> ViewController * { return new GroupSettingViewController(own); },
            [own](GroupsFixture &) -> ViewController * { return new GroupSubjectChangingViewController(own); },
            [](GroupsFixture &) -> ViewController * { return new ChatroomListViewController; },
            [own](GroupsFixture &) -> ViewController * { return new ChatGroupDetailViewController(own.groupId); },
            [](GroupsFixture &) -> ViewController * { return new CreateGroupViewController; },
            [own](GroupsFixture &) -> ViewController * { return new GroupBansViewController(own); },
            [room](GroupsFixture &) -> ViewController * { return new ChatroomDetailViewController(room); },
            [weekend](GroupsFixture &) -> ViewController * { return new ChatGroupDetailViewController(weekend.groupId); },
        };
        ViewController *shown = openers.at(screen)(fx);
        fx.push(shown);
        GroupsFixture::settle();
        if (auto *bans = qobject_cast<GroupBansViewController *>(shown)) {
            UiProbe::longPress(bans->scrollView(), fx.env().clock());
            GroupsFixture::settle();
        }
        const QString path =
            UiProbe::screenshot(&fx.env().window(), QStringLiteral("tour-groups-") + QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(QImage(path).size(), fx.env().window().size());
    }
};

QTEST_MAIN(TestGroupsTour)
#include "tst_groupstour.moc"
