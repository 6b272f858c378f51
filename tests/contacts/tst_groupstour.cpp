/*
 * Renders the groups, chatroom and customer-service screens in the fixture's window and compares
 * each with a stored reference through VELMORA_VERIFY_SCREEN. tour is data-driven: each row's
 * integer picks an opener from a list built over a fresh GroupsFixture holding four groups, one
 * per GroupStyle, and two chatrooms, and the pushed controller is shot once it settles. sampleWalk
 * drives one fixture by taps, as a member would, and checks each step's state before calling
 * shoot. shoot settles, steps the fixture clock and flushes deferred deletes, so each picture is
 * taken from a quiet window.
 */
#include "contacts/ChatGroupDetailViewController.h"
#include "contacts/ChatroomDetailViewController.h"
#include "contacts/ChatroomListViewController.h"
#include "contacts/ContactSelectionViewController.h"
#include "contacts/CreateGroupViewController.h"
#include "contacts/CustomServiceListController.h"
#include "contacts/GroupBansViewController.h"
#include "contacts/GroupListViewController.h"
#include "contacts/GroupSettingViewController.h"
#include "contacts/GroupSubjectChangingViewController.h"
#include "contacts/Main_CardFriendsController.h"
#include "contacts/OccupantGridView.h"
#include "contacts/PublicGroupDetailViewController.h"
#include "contacts/PublicGroupListViewController.h"
#include "contacts/SystemMessageController.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/SampleMessagingData.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "tests/contacts/GroupsFixture.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/UiProbe.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <functional>

// The groups, chatroom and customer-service screens rendered to PNG under the build's test
// output, each over the sample-like data a member would meet.
class TestGroupsTour : public QObject {
    Q_OBJECT

    using Opener = std::function<ViewController *(GroupsFixture &)>;

    // Animations finish first; a toast shown just now stays in the picture.
    static void shoot(GroupsFixture &fx, const QString &name)
    {
        // Settling, stepping the fixture clock by 600 and settling again lets timed work started
        // by the last tap run, then handles whatever that step fired.
        GroupsFixture::settle();
        fx.env().clock().advance(600);
        GroupsFixture::settle();
        // Bar buttons of a screen gone are deleted later, as an event loop would by now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Walk shots are named walk-groups-<step> and tour shots tour-groups-<row>, so the two
        // tests never compare against each other's references.
        VELMORA_VERIFY_SCREEN(&fx.env().window(), QStringLiteral("walk-groups-") + name);
    }

    // Scans the list's loaded rows in order and returns the first whose subject matches, or -1
    // when none does; with duplicate subjects the first row wins.
    static int rowOfGroup(PublicGroupListViewController *list, const QString &subject)
    {
        for (int row = 0; row < list->dataSource().size(); ++row) {
            if (list->dataSource().at(row).subject == subject)
                return row;
        }
        return -1;
    }

    // From the public list: opens the group called `subject` and taps its join button.
    static PublicGroupDetailViewController *joinFromList(GroupsFixture &fx, PublicGroupListViewController *list,
                                                         const QString &subject)
    {
        const int row = rowOfGroup(list, subject);
        // A subject not among the loaded rows returns null without tapping anything, so the
        // caller's QVERIFY fails instead of opening a wrong group.
        if (row < 0)
            return nullptr;
        UiProbe::tapRow(list->tableView(), row);
        GroupsFixture::settle();
        // Null when the row tap pushed no detail page, in which case the join button is not
        // tapped. The returned page may no longer be on top: after joining an open group the walk
        // expects the public list back.
        auto *detail = qobject_cast<PublicGroupDetailViewController *>(fx.top());
        if (detail) {
            UiProbe::tap(detail->footerButton());
            GroupsFixture::settle();
        }
        return detail;
    }

private Q_SLOTS:
    void initTestCase() { Localization::install(); }

    void tour_data()
    {
        // The integer indexes tour's openers list, so rows and openers must stay in the same
        // order, and a new row needs an opener at its index. The row tag also names the reference
        // image.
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
        // Built anew for each row, so no row sees groups, removals or chatrooms left by another.
        GroupsFixture fx;
        const QStringList friends = fx.friends(4);
        const QString owner = QStringLiteral("13800000200");
        // kMember creates the first group with the four friends and owner creates the other three;
        // kMember belongs to the second and third but not the last.
        fx.makeGroup(GroupsFixture::kMember, friends, GroupStyle::PrivateOnlyOwnerInvite, QStringLiteral("掼蛋俱乐部"));
        const MessagingGroup weekend =
            fx.makeGroup(owner, {GroupsFixture::kMember}, GroupStyle::PrivateMemberCanInvite, QStringLiteral("周末牌局"));
        const MessagingGroup open =
            fx.makeGroup(owner, {GroupsFixture::kMember}, GroupStyle::PublicOpenJoin, QStringLiteral("全城牌友会"));
        fx.makeGroup(owner, {}, GroupStyle::PublicJoinNeedApproval, QStringLiteral("桥牌爱好者"));
        // Fetched after all groups exist so the client's list holds them; own is whichever group
        // the client lists first.
        fx.fetchGroups();
        const MessagingGroup own = fx.client()->groups().first();
        // The chatroom id is captured by the detail opener, and each friend's peer joins so the
        // room has occupants before any screen opens.
        const QString room = fx.server().createChatroom(owner, QStringLiteral("牌友聊天室"), QStringLiteral("随便聊聊"), 500);
        for (const QString &name : friends)
            fx.peer(name).joinChatroom(room);
        // Only the blacklist row removes the first two friends from own, so every other screen
        // sees the group unchanged.
        if (screen == 10)
            fx.server().removeOccupants(GroupsFixture::kMember, own.groupId, friends.mid(0, 2), true);
        fx.server().createChatroom(owner, QStringLiteral("掼蛋技巧交流"), QString(), 200);

        // Each opener returns a new controller and captures the groups it needs by value, as they
        // stood when captured.
        const QList<Opener> openers{
            [](GroupsFixture &) -> ViewController * { return new GroupListViewController; },
            [](GroupsFixture &) -> ViewController * { return new CustomServiceListController; },
            [](GroupsFixture &) -> ViewController * { return new SystemMessageController; },
            [](GroupsFixture &) -> ViewController * { return new PublicGroupListViewController; },
            [open](GroupsFixture &) -> ViewController * {
                auto *detail = new PublicGroupDetailViewController(open.groupId);
                // The public detail page is built from the id alone, so its title is set here from
                // the captured subject.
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
        // Only the bans screen is long-pressed, timed on the fixture clock, before its shot, so
        // its reference shows the editing state its row tag names.
        if (auto *bans = qobject_cast<GroupBansViewController *>(shown)) {
            UiProbe::longPress(bans->scrollView(), fx.env().clock());
            GroupsFixture::settle();
        }
        // The reference name comes from the data tag, so renaming a row also renames the image it
        // is checked against.
        VELMORA_VERIFY_SCREEN(&fx.env().window(), QStringLiteral("tour-groups-") + QString::fromLatin1(QTest::currentDataTag()));
    }

    // The member's road through the groups over the sample data: card friends -> groups ->
    // a new group with two friends -> listed; public groups -> second page -> apply to a
    // group whose owner approves, join an open one; the own group's details -> settings,
    // blacklist, subject.
    void sampleWalk()
    {
        GroupsFixture fx(true);
        fx.fetchGroups();
        fx.client()->fetchBuddies(fx.client(), {});
        fx.push(new Main_CardFriendsController);
        // Row 1 of the card friends table opens the group list; the cast and QVERIFY below fail if
        // anything else was pushed.
        UiProbe::tapRow(qobject_cast<Main_CardFriendsController *>(fx.top())->tableView(), 1);
        auto *groups = qobject_cast<GroupListViewController *>(fx.top());
        QVERIFY(groups);
        shoot(fx, QStringLiteral("1-list"));

        UiProbe::tapRow(groups->tableView(), 0);
        GroupsFixture::settle();
        auto *form = qobject_cast<CreateGroupViewController *>(fx.top());
        QVERIFY(form);
        form->textField()->setText(QStringLiteral("新牌友群"));
        // Row 0 opened the create-group form; once the subject is typed, the right bar item moves
        // on to choosing members.
        UiProbe::tapBarItem(form->navigationItem()->rightBarButtonItem());
        GroupsFixture::settle();
        auto *chooser = qobject_cast<ContactSelectionViewController *>(fx.top());
        QVERIFY(chooser);
        // The first two sample friends are tapped at the rows the chooser reports for them, so a
        // reordered table still picks the same people.
        const QStringList friends = SampleMessagingData::friendNames();
        for (const QString &name : friends.mid(0, 2))
            UiProbe::tapRow(chooser->tableView(), chooser->rowOfRecord(name));
        shoot(fx, QStringLiteral("2-chooser"));
        // Done must bring the group list back on top, and its data must then hold the new subject.
        UiProbe::tap(chooser->doneButton());
        GroupsFixture::settle();
        QCOMPARE(fx.top(), groups);
        bool listed = false;
        for (const MessagingGroup &group : groups->dataSource())
            listed = listed || group.subject == QStringLiteral("新牌友群");
        QVERIFY(listed);
        shoot(fx, QStringLiteral("3-created"));
        fx.env().clock().advance(3000);

        // Row 1 opens the public groups; the first page holds 50, and scrolling to the bottom must
        // load more, so the count grows past 50.
        UiProbe::tapRow(groups->tableView(), 1);
        GroupsFixture::settle();
        auto *publicList = qobject_cast<PublicGroupListViewController *>(fx.top());
        QVERIFY(publicList);
        QCOMPARE(publicList->dataSource().size(), 50);
        QScrollBar *bar = publicList->tableView()->verticalScrollBar();
        bar->setValue(bar->maximum());
        GroupsFixture::settle();
        QVERIFY(publicList->dataSource().size() > 50);
        shoot(fx, QStringLiteral("4-second-page"));

        // The approval group answers with an alert whose first text field takes the application
        // text; OK sends it, and the toast must match the localized text for
        // group.sendApplyRepeat.
        QVERIFY(joinFromList(fx, publicList, QStringLiteral("桥牌爱好者")));
        QVERIFY(UiProbe::alert());
        UiProbe::alert()->textFieldAtIndex(0)->setText(QStringLiteral("想一起打桥牌"));
        QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
        GroupsFixture::settle();
        QCOMPARE(UiProbe::toastText(), Localization::text("group.sendApplyRepeat"));
        shoot(fx, QStringLiteral("5-applied"));
        fx.env().clock().advance(3000);
        // The detail page is popped back to the public list before the second join, since
        // joinFromList taps rows of that list.
        fx.navigation()->popViewControllerAnimated(false);
        GroupsFixture::settle();
        // Joining the open group returns straight to the public list, and the client's groups must
        // then include it.
        QVERIFY(joinFromList(fx, publicList, QStringLiteral("牌友公开群01")));
        QCOMPARE(fx.top(), publicList);
        bool joined = false;
        for (const MessagingGroup &group : fx.client()->groups())
            joined = joined || group.subject == QStringLiteral("牌友公开群01");
        QVERIFY(joined);

        // The group chat's details button opens this page; here it is opened as the chat would.
        QString own;
        // own is found by subject; with no match it stays empty and the detail page is built from
        // an empty id.
        for (const MessagingGroup &group : fx.client()->groups()) {
            if (group.subject == QStringLiteral("掼蛋俱乐部"))
                own = group.groupId;
        }
        auto *details = new ChatGroupDetailViewController(own);
        fx.push(details);
        // Five entries in the data source against seven model rows, so the rows tapped below are
        // model rows, not data source indexes.
        QCOMPARE(details->dataSource().size(), 5);
        QCOMPARE(details->model()->rowCount(), 6 + 1);  // and the footer
        shoot(fx, QStringLiteral("6-details"));
        // Model rows 3, 5 and 4 open settings, blacklist and subject; the list order is the order
        // of the shots, not of the rows.
        const QList<std::pair<int, QString>> rows{{3, QStringLiteral("7-settings")},
                                                  {5, QStringLiteral("8-blacklist")},
                                                  {4, QStringLiteral("9-subject")}};
        for (const auto &[row, name] : rows) {
            UiProbe::tapRow(details->tableView(), row);
            GroupsFixture::settle();
            // Each tap must push a page of its own; popping it unanimated after the shot leaves
            // the details page on top for the next tap.
            QVERIFY(fx.top() != details);
            shoot(fx, name);
            fx.navigation()->popViewControllerAnimated(false);
            GroupsFixture::settle();
        }
        // Built from the details page's group after the walk, the bans page must hold exactly one
        // banned id.
        auto *bans = new GroupBansViewController(details->chatGroup());
        fx.push(bans);
        QCOMPARE(bans->group().bans, QStringList{QStringLiteral("13800000008")});
    }
};

QTEST_MAIN(TestGroupsTour)
#include "tst_groupstour.moc"
