#include "contacts/ChatroomListViewController.h"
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
    }

    void tour()
    {
        QFETCH(int, screen);
        GroupsFixture fx;
        const QStringList friends = fx.friends(4);
        const QString owner = QStringLiteral("13800000200");
        fx.makeGroup(GroupsFixture::kMember, friends, GroupStyle::PrivateOnlyOwnerInvite, QStringLiteral("掼蛋俱乐部"));
        fx.makeGroup(owner, {GroupsFixture::kMember}, GroupStyle::PrivateMemberCanInvite, QStringLiteral("周末牌局"));
        const MessagingGroup open =
            fx.makeGroup(owner, {GroupsFixture::kMember}, GroupStyle::PublicOpenJoin, QStringLiteral("全城牌友会"));
        fx.makeGroup(owner, {}, GroupStyle::PublicJoinNeedApproval, QStringLiteral("桥牌爱好者"));
        fx.fetchGroups();
        const MessagingGroup own = fx.client()->groups().first();
        fx.server().createChatroom(owner, QStringLiteral("牌友聊天室"), QStringLiteral("随便聊聊"), 500);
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
        };
        fx.push(openers.at(screen)(fx));
        GroupsFixture::settle();
        const QString path =
            UiProbe::screenshot(&fx.env().window(), QStringLiteral("tour-groups-") + QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(QImage(path).size(), fx.env().window().size());
    }
};

QTEST_MAIN(TestGroupsTour)
#include "tst_groupstour.moc"
