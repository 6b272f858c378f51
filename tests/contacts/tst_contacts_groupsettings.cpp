/*
 * A Qt Test suite for the group settings screen, the group subject screen and the chatroom list,
 * with a fresh GroupsFixture for each case and data row. memberGroup and ownGroup make a group
 * with kMember either as a plain member or as owner, fetch it, and return the client's copy. Tests
 * flip switches and tap the save item, then read the outcome back from the fixture's server, the
 * client's ignored list, toasts and waiting hints. The fixture clock and the server's held and
 * failed answers decide when replies arrive.
 */
#include "chat/ChatScreens.h"
#include "chat/ChatViewController.h"
#include "contacts/ChatroomListViewController.h"
#include "contacts/GroupSettingViewController.h"
#include "contacts/GroupSubjectChangingViewController.h"
#include "contacts/TitleDetailCell.h"
#include "core/BaseTableViewCell.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PullRefreshView.h"
#include "tests/contacts/GroupsFixture.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {
// This is the other party in each group: owner of memberGroup's group, plain member of ownGroup's.
const QString kSettingsOwner = QStringLiteral("13800000400");
} // namespace

// Group settings and subject, and the chatroom list.
class TestGroupSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<GroupsFixture> fx;

    MessagingGroup memberGroup()
    {
        const MessagingGroup group = fx->makeGroup(kSettingsOwner, {GroupsFixture::kMember}, GroupStyle::PrivateMemberCanInvite);
        fx->fetchGroups();
        // If the client holds no group, the one just made is returned instead.
        return fx->client()->groups().value(0, group);
    }

    MessagingGroup ownGroup()
    {
        // Here kMember is the owner and kSettingsOwner the only other member.
        const MessagingGroup group = fx->makeGroup(GroupsFixture::kMember, {kSettingsOwner}, GroupStyle::PrivateOnlyOwnerInvite);
        fx->fetchGroups();
        return fx->client()->groups().value(0, group);
    }

    static QStringList rowTexts(GroupSettingViewController *screen)
    {
        QStringList texts;
        for (int row = 0; row < screen->model()->rowCount(); ++row) {
            // Rows that are not TitleDetailCell widgets read as "?".
            auto *cell = qobject_cast<TitleDetailCell *>(screen->tableView()->indexWidget(screen->model()->index(row, 0)));
            texts << (cell ? cell->textLabel()->text() : QStringLiteral("?"));
        }
        return texts;
    }

    bool blockedOnServer(const QString &groupId)
    {
        // This is the block flag as the server holds it for kMember, independent of the screen's
        // switches.
        return fx->server().group(GroupsFixture::kMember, groupId).value.isBlocked;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Localization::install();
        // Only the chat makers are needed here, for opening a chatroom.
        ChatScreens::registerMakers();
    }
    void init() { fx = std::make_unique<GroupsFixture>(); }
    void cleanup() { fx.reset(); }

    void settingRows_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("blockOn");
        QTest::addColumn<bool>("pushOn");
        QTest::addColumn<QStringList>("rows");

        const QString block = QStringLiteral("group.setting.blockMessage");
        const QString prompt = QStringLiteral("group.setting.receiveAndPrompt");
        const QString quiet = QStringLiteral("group.setting.receiveAndUnprompt");
        // An owner sees only the alert row, with no block row.
        QTest::newRow("owner") << true << false << true << QStringList{prompt};
        QTest::newRow("owner, alert off") << true << false << false << QStringList{quiet};
        QTest::newRow("member") << false << false << true << QStringList{block, prompt};
        QTest::newRow("member, alert off") << false << false << false << QStringList{block, quiet};
        // A member who blocks the group sees only the block row; the alert row goes.
        QTest::newRow("member, blocked") << false << true << true << QStringList{block};
    }

    void settingRows()
    {
        QFETCH(bool, owner);
        QFETCH(bool, blockOn);
        QFETCH(bool, pushOn);
        QFETCH(QStringList, rows);

        const MessagingGroup group = owner ? ownGroup() : memberGroup();
        auto *screen = new GroupSettingViewController(group);
        fx->push(screen);
        QAbstractItemModelTester tester(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(UiProbe::navigationTitle(), Localization::text("title.groupSetting"));
        // Only a member gets the save item; an owner's changes are not saved through it.
        QCOMPARE(screen->navigationItem()->rightBarButtonItem() != nullptr, !owner);
        // Switched by taps, as a member does.
        const auto switchTo = [](QAbstractButton *toggle, bool on) {
            if (toggle->isChecked() != on)
                UiProbe::tap(toggle);
        };
        switchTo(screen->blockSwitch(), blockOn);
        // The owner's alert switch is touched only to turn it off, since it starts on (see
        // ownerSwitchesAlertAtOnce).
        if (!owner)
            switchTo(screen->pushSwitch(), pushOn);
        else if (!pushOn)
            switchTo(screen->pushSwitch(), false);
        GroupsFixture::settle();
        QStringList expected;
        for (const QString &key : rows)
            expected << Localization::text(key);
        QCOMPARE(rowTexts(screen), expected);
        // Each row that is shown must be 50 high.
        for (int row = 0; row < rows.size(); ++row)
            QCOMPARE(screen->tableView()->rowHeight(row), 50);
    }

    // The owner's alert switch goes to the service at once.
    void ownerSwitchesAlertAtOnce()
    {
        const MessagingGroup group = ownGroup();
        auto *screen = new GroupSettingViewController(group);
        fx->push(screen);
        QVERIFY(screen->pushSwitch()->isChecked());
        UiProbe::tap(screen->pushSwitch());
        GroupsFixture::settle();
        // The single tap, with no save, is enough to put the group in the client's ignored list.
        QCOMPARE(fx->client()->ignoredGroupIds(), QStringList{group.groupId});
        QCOMPARE(UiProbe::toastText(), Localization::text("group.setting.success"));
        // No waiting hint may be left on the view after the answer.
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
    }

    void save_data()
    {
        QTest::addColumn<QList<int>>("steps"); // 1 block switch, 2 push switch, 0 save
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("ignored");
        QTest::addColumn<int>("toasts");

        QTest::newRow("nothing changed") << QList<int>{0} << false << false << 0;
        QTest::newRow("block only") << QList<int>{1, 0} << true << false << 1;
        QTest::newRow("alert only") << QList<int>{2, 0} << false << true << 1;
        // One toast at a time: the second request's result takes the first one's place.
        QTest::newRow("both") << QList<int>{2, 1, 0} << true << true << 1;
        // Blocking is saved and then undone and saved again, giving two toasts and ending
        // unblocked.
        QTest::newRow("undo after a save") << QList<int>{1, 0, 1, 0} << false << false << 2;
        // The second save, with nothing changed since the confirmation, sends nothing and adds no
        // toast.
        QTest::newRow("saved twice unchanged") << QList<int>{2, 0, 0} << false << true << 1;
    }

    // A save sends what differs from what the service last confirmed.
    void save()
    {
        QFETCH(QList<int>, steps);
        QFETCH(bool, blocked);
        QFETCH(bool, ignored);
        QFETCH(int, toasts);

        const MessagingGroup group = memberGroup();
        auto *screen = new GroupSettingViewController(group);
        fx->push(screen);
        int shown = 0;
        for (int step : steps) {
            if (step == 1)
                UiProbe::tap(screen->blockSwitch());
            else if (step == 2)
                UiProbe::tap(screen->pushSwitch());
            else
                UiProbe::tapBarItem(screen->navigationItem()->rightBarButtonItem());
            GroupsFixture::settle();
            // Toasts are counted after each step, and the clock is moved 3000 ahead so a toast
            // from one step is gone before the next count.
            shown += int(UiProbe::toastTexts().size());
            fx->env().clock().advance(3000);
            GroupsFixture::settle();
        }
        QCOMPARE(blockedOnServer(group.groupId), blocked);
        QCOMPARE(fx->client()->ignoredGroupIds().contains(group.groupId), ignored);
        QCOMPARE(shown, toasts);
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
    }

    // Two requests of one save: the HUD stays until both are answered, then none is left.
    void oneHudForTwoRequests()
    {
        const MessagingGroup group = memberGroup();
        auto *screen = new GroupSettingViewController(group);
        fx->push(screen);
        // Both requests are held unanswered until released below.
        fx->server().holdAnswers(QStringLiteral("setGroupBlocked"), true);
        fx->server().holdAnswers(QStringLiteral("setGroupPushIgnored"), true);
        UiProbe::tap(screen->pushSwitch());
        UiProbe::tap(screen->blockSwitch());
        UiProbe::tapBarItem(screen->navigationItem()->rightBarButtonItem());
        GroupsFixture::settle();
        // While both requests wait, exactly one hint is shown, carrying the save text.
        QCOMPARE(UiProbe::waitingHints(screen->view()), QStringList{Localization::text("group.setting.save")});
        fx->server().holdAnswers(QStringLiteral("setGroupBlocked"), false);
        GroupsFixture::settle();
        // Releasing one answer still leaves the single hint up.
        QCOMPARE(UiProbe::waitingHints(screen->view()).size(), 1);
        fx->server().holdAnswers(QStringLiteral("setGroupPushIgnored"), false);
        GroupsFixture::settle();
        // After both answers, moving the clock 1000 lets the hint go.
        fx->env().clock().advance(1000);
        GroupsFixture::settle();
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
    }

    void failedSave()
    {
        const MessagingGroup group = memberGroup();
        auto *screen = new GroupSettingViewController(group);
        fx->push(screen);
        fx->server().failNext(QStringLiteral("setGroupBlocked"), {MessagingErrorCode::Network, QStringLiteral("offline")});
        UiProbe::tap(screen->blockSwitch());
        UiProbe::tapBarItem(screen->navigationItem()->rightBarButtonItem());
        GroupsFixture::settle();
        QCOMPARE(UiProbe::toastText(), Localization::text("group.setting.fail"));
        // The switch keeps the member's choice after a failure, while the server stays unblocked.
        QVERIFY(screen->blockSwitch()->isChecked());
        QVERIFY(!blockedOnServer(group.groupId));
        // Not confirmed: saving again sends it again.
        UiProbe::tapBarItem(screen->navigationItem()->rightBarButtonItem());
        GroupsFixture::settle();
        // The block was never confirmed, so this second save sends it again and it now lands.
        QVERIFY(blockedOnServer(group.groupId));
    }

    void subject_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("toast");

        QTest::newRow("owner renames") << true << "新名字" << false << "新名字" << "";
        QTest::newRow("owner empties") << true << "" << false << "" << "";
        QTest::newRow("refused") << true << "新名字" << true << "牌友群" << "subject refused";
        // "牌友群" is the subject the fixture's groups carry here; a member cannot change it.
        QTest::newRow("member reads") << false << "" << false << "牌友群" << "";
    }

    // The screen leaves as it sends; a refusal still reaches the member.
    void subject()
    {
        QFETCH(bool, owner);
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        QFETCH(QString, stored);
        QFETCH(QString, toast);

        const MessagingGroup group = owner ? ownGroup() : memberGroup();
        auto *screen = new GroupSubjectChangingViewController(group);
        fx->push(screen);
        QCOMPARE(screen->subjectField()->text(), group.subject);
        QCOMPARE(screen->subjectField()->isEnabled(), owner);
        QCOMPARE(screen->navigationItem()->rightBarButtonItem() != nullptr, owner);
        // The field stands 20 in from both edges of the window, and its right end takes taps.
        QLineEdit *field = screen->subjectField();
        QWidget *window = field->window();
        const QRect drawn(field->mapTo(window, QPoint(0, 0)), field->size());
        // QRect::right is left + width - 1, so a 20 margin on the right gives width - 21. For a
        // 320 window, the field spans 20 to 299.
        QCOMPARE(drawn.left(), 20);
        QCOMPARE(drawn.right(), window->width() - 21);
        if (owner) {
            // A tap 5 in from the right end must still focus the field.
            UiProbe::tapAt(QPoint(drawn.right() - 5, drawn.center().y()));
            QVERIFY(field->hasFocus());
            if (refused)
                fx->server().failNext(QStringLiteral("setGroupSubject"), {MessagingErrorCode::NotAllowed, toast});
            screen->subjectField()->setText(typed);
            UiProbe::tapBarItem(screen->navigationItem()->rightBarButtonItem());
            // The screen is popped at the tap, before any answer has arrived.
            QVERIFY(fx->top() != screen); // gone before the answer
            GroupsFixture::settle();
        }
        QCOMPARE(fx->server().group(GroupsFixture::kMember, group.groupId).value.subject, stored);
        // When no toast is expected, toastText must come back as a null QString.
        QCOMPARE(UiProbe::toastText(), toast.isEmpty() ? QString() : toast);
    }

    static QStringList roomsShown(ChatroomListViewController *screen)
    {
        QStringList texts;
        for (int row = 0; row < screen->model()->rowCount(); ++row) {
            auto *cell = qobject_cast<BaseTableViewCell *>(screen->tableView()->indexWidget(screen->model()->index(row, 0)));
            texts << (cell ? cell->textLabel()->text() : QStringLiteral("?"));
        }
        return texts;
    }

    void chatroomList()
    {
        const QString hall = fx->server().createChatroom(kSettingsOwner, QStringLiteral("牌友聊天室"), QString(), 200);
        // A room made without a name is listed by the id returned here.
        const QString nameless = fx->server().createChatroom(kSettingsOwner, QString(), QString(), 200);
        auto *screen = new ChatroomListViewController;
        fx->push(screen);
        QAbstractItemModelTester tester(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(UiProbe::navigationTitle(), Localization::text("title.chatroomlist"));
        QCOMPARE(roomsShown(screen), (QStringList{"牌友聊天室", nameless}));

        // A failed refresh keeps the rooms and says so.
        fx->server().createChatroom(kSettingsOwner, QStringLiteral("新房间"), QString(), 200);
        fx->server().failNext(QStringLiteral("fetchChatrooms"), {MessagingErrorCode::Network, QStringLiteral("offline")});
        // The failure is queued for this pull only; the refresh indicator must stop at once, and
        // the old rooms stay.
        Q_EMIT screen->slimeView()->refreshRequested();
        QVERIFY(!screen->slimeView()->isRefreshing());
        GroupsFixture::settle();
        QCOMPARE(roomsShown(screen), (QStringList{"牌友聊天室", nameless}));
        QCOMPARE(UiProbe::toastText(), Localization::text("loadDataFailed"));
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
        Q_EMIT screen->slimeView()->refreshRequested();
        GroupsFixture::settle();
        // The next pull succeeds and picks up the third room made above.
        QCOMPARE(roomsShown(screen).size(), 3);

        UiProbe::tapRow(screen->tableView(), 0);
        GroupsFixture::settle();
        auto *chat = qobject_cast<ChatViewController *>(fx->top());
        QVERIFY(chat);
        QCOMPARE(chat->conversation().conversationId, hall);
        QCOMPARE(chat->conversation().type, ChatType::Chatroom);
        QCOMPARE(chat->title(), QStringLiteral("牌友聊天室"));
    }

    void leftRoom_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("removed from the room") << false;
        QTest::newRow("room destroyed") << true;
    }

    void leftRoom()
    {
        QFETCH(bool, destroyed);
        const QString room = fx->server().createChatroom(kSettingsOwner, QStringLiteral("房间"), QString(), 200);
        fx->server().createChatroom(kSettingsOwner, QStringLiteral("另一间"), QString(), 200);
        // The client joins the first room so that leaving it or losing it reaches the list.
        fx->client()->joinChatroom(room, fx->client(), {});
        GroupsFixture::settle();
        auto *screen = new ChatroomListViewController;
        fx->push(screen);
        QCOMPARE(roomsShown(screen).size(), 2);
        if (destroyed)
            fx->server().destroyChatroom(room);
        else
            fx->server().removeFromChatroom(room, GroupsFixture::kMember);
        GroupsFixture::settle();
        // A destroyed room drops out of the list, while being removed from a room keeps it listed.
        QCOMPARE(roomsShown(screen), destroyed ? QStringList{"另一间"} : (QStringList{"房间", "另一间"}));
    }
};

QTEST_MAIN(TestGroupSettings)
#include "tst_contacts_groupsettings.moc"
