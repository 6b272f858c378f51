/*
 * A Qt Test suite that drives the group list, the customer-service list and the system-messages
 * page through a GroupsFixture, then checks the rows, navigation and toasts they produce. QtTest
 * calls init before each test function and each data row, so every case gets a fresh fixture, and
 * cleanup drops it afterwards. The group-list cases make groups on the service, fetch them when
 * the case needs them, then call openList to push the screen and attach a model tester. The
 * helpers read row texts back from the cell widgets, so the checks follow what is drawn rather
 * than the model's data.
 */
#include "chat/ChatScreens.h"
#include "chat/ChatViewController.h"
#include "contacts/ChatGroupDetailViewController.h"
#include "contacts/ContactsScreens.h"
#include "contacts/CustomServiceListController.h"
#include "contacts/GroupListViewController.h"
#include "contacts/SystemMessageController.h"
#include "core/BaseTableViewCell.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "core/PlaceholderController.h"
#include "core/SubjectListFrame.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PullRefreshView.h"
#include "tests/contacts/GroupsFixture.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

// The member's group list, the customer-service list and the system-messages page, against
// the embedded messaging service.
class TestGroupList : public QObject {
    Q_OBJECT

    std::unique_ptr<GroupsFixture> fx;
    // This is kept as a member so the tester keeps checking the list model for the whole test, not
    // just inside openList; cleanup drops it before the fixture.
    std::unique_ptr<QAbstractItemModelTester> tester;

    GroupListViewController *openList()
    {
        auto *screen = new GroupListViewController;
        fx->push(screen);
        // The tester is attached after the push, and it reports in QtTest mode, so any malformed
        // change to the model from here on fails the running test.
        tester = std::make_unique<QAbstractItemModelTester>(screen->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        // This lets queued work finish before the caller inspects the screen.
        GroupsFixture::settle();
        return screen;
    }

    static BaseTableViewCell *cellAt(QTableView *table, int row)
    {
        // This yields null when a row has no index widget or the widget is not a
        // BaseTableViewCell, so callers that may meet such rows must check it.
        return qobject_cast<BaseTableViewCell *>(table->indexWidget(table->model()->index(row, 0)));
    }

    // The texts of the rows below the header band.
    static QStringList groupsShown(GroupListViewController *screen)
    {
        QStringList texts;
        // Rows 0 and 1 are create and join, and row 2 is the grey band. With two groups, rowCount
        // is 5 and rows 3 and 4 are read.
        for (int row = 3; row < screen->model()->rowCount(); ++row) {
            BaseTableViewCell *cell = cellAt(screen->tableView(), row);
            // An unreadable row adds "?" so the list comparison fails with a visible entry instead
            // of crashing on null.
            texts << (cell ? cell->textLabel()->text() : QStringLiteral("?"));
        }
        return texts;
    }

    static QStringList resultsShown(GroupListViewController *screen)
    {
        QStringList texts;
        // The results table has no header band, so reading starts at row 0.
        QTableView *table = screen->searchController()->searchResultsTableView();
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            BaseTableViewCell *cell = cellAt(table, row);
            texts << (cell ? cell->textLabel()->text() : QStringLiteral("?"));
        }
        return texts;
    }

    static void type(EMSearchBar *bar, const QString &text)
    {
        // The field is focused before the text is set, as it would be when a member types.
        bar->textField()->setFocus();
        bar->setText(text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // These are installed once per run, before the first init, and are shared by all test
        // functions.
        Localization::install();
        ChatScreens::registerMakers();
        ContactsScreens::registerMakers();
    }
    void init() { fx = std::make_unique<GroupsFixture>(); }
    // The tester goes first because it watches the model of a screen pushed into the fixture.
    void cleanup()
    {
        tester.reset();
        fx.reset();
    }

    void rows_data()
    {
        QTest::addColumn<QStringList>("subjects");
        QTest::addColumn<bool>("listedById");

        QTest::newRow("no groups") << QStringList{} << false;
        QTest::newRow("two groups") << QStringList{"周末牌局", "桥牌"} << false;
        // A group with an empty subject must be listed by its id.
        QTest::newRow("a group without subject") << QStringList{""} << true;
    }

    // Two fixed rows, the grey band, then one row per group by subject or else by id.
    void rows()
    {
        QFETCH(QStringList, subjects);
        QFETCH(bool, listedById);

        QStringList expected;
        for (const QString &subject : subjects) {
            const MessagingGroup group =
                fx->makeGroup(QStringLiteral("13800000200"), {GroupsFixture::kMember}, GroupStyle::PrivateOnlyOwnerInvite, subject);
            // This follows the screen's rule: the subject, or the group id when the subject is
            // empty.
            expected << (subject.isEmpty() ? group.groupId : subject);
        }
        // The groups are fetched before the screen opens, so the list starts with them rather than
        // waiting for an event.
        fx->fetchGroups();
        GroupListViewController *screen = openList();
        QTableView *table = screen->tableView();

        QCOMPARE(UiProbe::navigationTitle(), Localization::text("title.group"));
        // Three fixed rows plus one per group, so two groups give 5 and none give 3.
        QCOMPARE(screen->model()->rowCount(), 3 + subjects.size());
        QCOMPARE(cellAt(table, 0)->textLabel()->text(), Localization::text("group.create.group"));
        QVERIFY(GroupsFixture::showsImage(cellAt(table, 0)->imageView(), QStringLiteral("group_creategroup")));
        QCOMPARE(cellAt(table, 1)->textLabel()->text(), Localization::text("group.create.join"));
        QVERIFY(GroupsFixture::showsImage(cellAt(table, 1)->imageView(), QStringLiteral("group_joinpublicgroup")));
        // Only the band is 22 high; the fixed rows and group rows are 50.
        QCOMPARE(table->rowHeight(2), 22);
        QCOMPARE(table->rowHeight(0), 50);
        QCOMPARE(groupsShown(screen), expected);
        for (int row = 3; row < screen->model()->rowCount(); ++row) {
            QCOMPARE(table->rowHeight(row), 50);
            QVERIFY(GroupsFixture::showsImage(cellAt(table, row)->imageView(), QStringLiteral("group_header")));
        }
        if (listedById)
            QVERIFY(!expected.first().isEmpty());
    }

    void taps_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("opened");

        QTest::newRow("create row") << 0 << "CreateGroupViewController";
        QTest::newRow("join row") << 1 << "PublicGroupListViewController";
        // Tapping the band opens nothing, which shows up as an empty name below.
        QTest::newRow("header band") << 2 << "";
        QTest::newRow("a group") << 3 << "ChatViewController";
    }

    void taps()
    {
        QFETCH(int, row);
        QFETCH(QString, opened);

        const MessagingGroup group =
            fx->makeGroup(QStringLiteral("13800000200"), {GroupsFixture::kMember}, GroupStyle::PrivateOnlyOwnerInvite, "周末牌局");
        fx->fetchGroups();
        GroupListViewController *screen = openList();
        UiProbe::tapRow(screen->tableView(), row);
        GroupsFixture::settle();

        // The check depends on what ends up on top. If it is the list itself, nothing was opened.
        // If it is a chat, the conversation and title are checked. If it is a
        // PlaceholderController, its screen() name is compared. Otherwise the controller's class
        // name is compared.
        ViewController *top = fx->top();
        if (opened.isEmpty()) {
            QCOMPARE(top, screen);
            return;
        }
        if (auto *chat = qobject_cast<ChatViewController *>(top)) {
            QCOMPARE(opened, QStringLiteral("ChatViewController"));
            QCOMPARE(chat->conversation().conversationId, group.groupId);
            QCOMPARE(chat->conversation().type, ChatType::Group);
            QCOMPARE(chat->title(), QStringLiteral("周末牌局"));
            return;
        }
        if (auto *placeholder = qobject_cast<PlaceholderController *>(top))
            QCOMPARE(placeholder->screen(), opened);
        else
            QCOMPARE(QString::fromLatin1(top->metaObject()->className()), opened);
    }

    void events_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("withError");
        QTest::addColumn<bool>("reloads");

        QTest::newRow("group updated") << "groupUpdated" << false << true;
        // groupUpdated carrying an error must leave the old name, while groupListChanged reloads
        // even with an error.
        QTest::newRow("group update with an error") << "groupUpdated" << true << false;
        QTest::newRow("group list changed") << "groupListChanged" << false << true;
        QTest::newRow("group list changed with an error") << "groupListChanged" << true << true;
    }

    // The list follows the events from the locally held groups.
    void events()
    {
        QFETCH(QString, event);
        QFETCH(bool, withError);
        QFETCH(bool, reloads);

        const QString owner = QStringLiteral("13800000200");
        const MessagingGroup group = fx->makeGroup(owner, {GroupsFixture::kMember}, GroupStyle::PrivateOnlyOwnerInvite, "旧名");
        fx->fetchGroups();
        GroupListViewController *screen = openList();
        QCOMPARE(groupsShown(screen), QStringList{"旧名"});
        {
            // The service learns the new name without telling the screen.
            const QSignalBlocker quiet(fx->client());
            // With the client's signals blocked, the rename reaches the local copy unheard, so
            // only the explicit emit below can make the screen reload.
            QVERIFY(fx->peer(owner).setGroupSubject(group.groupId, QStringLiteral("新名")).ok());
            GroupsFixture::settle();
        }
        // A default MessagingStatus stands for success.
        const MessagingStatus error =
            withError ? messagingFailure(MessagingErrorCode::Network, QStringLiteral("offline")) : MessagingStatus();
        if (event == QLatin1String("groupUpdated"))
            Q_EMIT fx->client()->groupUpdated(fx->client()->groups().first(), error);
        else
            Q_EMIT fx->client()->groupListChanged(fx->client()->groups(), error);
        GroupsFixture::settle();
        QCOMPARE(groupsShown(screen), QStringList{reloads ? "新名" : "旧名"});
    }

    void newGroupByEvent()
    {
        GroupListViewController *screen = openList();
        GroupDraft draft;
        draft.subject = QStringLiteral("新群");
        // No fetch follows, so the new row can only come from the client's own event after the
        // create.
        fx->client()->createGroup(draft, fx->client(), {});
        GroupsFixture::settle();
        QCOMPARE(groupsShown(screen), QStringList{"新群"});
        // The model row must carry data itself, not just a cell widget with text.
        QVERIFY(!screen->model()->index(3, 0).data().toString().isEmpty());
    }

    void refresh_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("answered") << false;
        QTest::newRow("failed") << true;
    }

    // A pull ends at once; an answer replaces the list, a failure leaves it without a word.
    void refresh()
    {
        QFETCH(bool, fails);

        // No groups are fetched first, so the list opens empty.
        GroupListViewController *screen = openList();
        {
            const QSignalBlocker quiet(fx->client());
            // The group is made while the client is silenced, so the list has not heard of it
            // until the pull.
            fx->makeGroup(QStringLiteral("13800000200"), {GroupsFixture::kMember}, GroupStyle::PrivateOnlyOwnerInvite, "悄悄建的群");
        }
        QCOMPARE(groupsShown(screen), QStringList{});
        // Only the next fetchMyGroups fails; later calls are answered normally.
        if (fails)
            fx->server().failNext(QStringLiteral("fetchMyGroups"), {MessagingErrorCode::Network, QStringLiteral("offline")});
        {
            // Only the answer speaks here: the list event is for the other test.
            const QSignalBlocker quiet(fx->client());
            Q_EMIT screen->slimeView()->refreshRequested();
            // This is checked right after the emit, before any settle, so the pull must end
            // without waiting for the answer.
            QVERIFY(!screen->slimeView()->isRefreshing());
            GroupsFixture::settle();
        }
        // The second settle runs after the blocker is gone, letting anything still queued land
        // before the check.
        GroupsFixture::settle();
        QCOMPARE(groupsShown(screen), fails ? QStringList{} : QStringList{"悄悄建的群"});
        // Neither outcome may show a toast.
        QVERIFY(UiProbe::toastTexts().isEmpty());
    }

    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QStringList>("images");

        // "牌" matches both named groups, and each result shows the icon for its group's style.
        QTest::newRow("by subject") << "牌" << QStringList{"公开牌局", "私人牌局"}
                                    << QStringList{"groupPublicHeader", "groupPrivateHeader"};
        QTest::newRow("a private one") << "私人" << QStringList{"私人牌局"} << QStringList{"groupPrivateHeader"};
        // The third group has no subject, so a match for digits could only come from an id.
        QTest::newRow("never by id") << "1000" << QStringList{} << QStringList{};
    }

    // Results show the subject alone with the icon of the group's kind.
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, results);
        QFETCH(QStringList, images);

        const QString owner = QStringLiteral("13800000200");
        fx->makeGroup(owner, {GroupsFixture::kMember}, GroupStyle::PublicOpenJoin, "公开牌局");
        fx->makeGroup(owner, {GroupsFixture::kMember}, GroupStyle::PrivateMemberCanInvite, "私人牌局");
        fx->makeGroup(owner, {GroupsFixture::kMember}, GroupStyle::PrivateOnlyOwnerInvite, "");
        fx->fetchGroups();
        GroupListViewController *screen = openList();
        type(screen->searchBar(), typed);
        // QTRY_COMPARE polls until the results appear or the timeout passes, so searches that fill
        // in later are still seen.
        QTRY_COMPARE(resultsShown(screen), results);
        QTableView *table = screen->searchController()->searchResultsTableView();
        // An empty images list skips the icon checks entirely.
        for (int row = 0; row < images.size(); ++row)
            QVERIFY(GroupsFixture::showsImage(cellAt(table, row)->imageView(), images.at(row)));
    }

    void searchResultOpensChat()
    {
        const MessagingGroup group =
            fx->makeGroup(QStringLiteral("13800000200"), {GroupsFixture::kMember}, GroupStyle::PrivateOnlyOwnerInvite, "周末牌局");
        fx->fetchGroups();
        GroupListViewController *screen = openList();
        type(screen->searchBar(), QStringLiteral("周末"));
        QTableView *results = screen->searchController()->searchResultsTableView();
        QTRY_COMPARE(results->model()->rowCount(), 1);
        UiProbe::tapRow(results, 0);
        GroupsFixture::settle();
        auto *chat = qobject_cast<ChatViewController *>(fx->top());
        QVERIFY(chat);
        QCOMPARE(chat->conversation().conversationId, group.groupId);
        QCOMPARE(chat->title(), QStringLiteral("周末牌局"));

        // Cancel empties the bar and hides the results.
        fx->navigation()->popViewControllerAnimated(false);
        GroupsFixture::settle();
        UiProbe::tap(screen->searchBar()->cancelButton());
        QCOMPARE(screen->searchBar()->text(), QString());
        QVERIFY(!results->isVisible());
    }

    // Dissolving a group found by a search, from its chat's details, takes it from the results
    // shown on return: nothing is left to open a chat with it, and 消息 holds no conversation
    // named by its id.
    void dissolvedGroupLeavesTheResults()
    {
        // kMember owns both groups, so the details screen offers dissolve to this member.
        const MessagingGroup dissolved =
            fx->makeGroup(GroupsFixture::kMember, {}, GroupStyle::PrivateOnlyOwnerInvite, "周末牌局");
        fx->makeGroup(GroupsFixture::kMember, {}, GroupStyle::PrivateOnlyOwnerInvite, "周末茶局");
        fx->fetchGroups();
        GroupListViewController *screen = openList();
        type(screen->searchBar(), QStringLiteral("周末"));
        QTRY_COMPARE(resultsShown(screen), (QStringList{"周末牌局", "周末茶局"}));
        QTableView *results = screen->searchController()->searchResultsTableView();
        QVERIFY(UiProbe::tapRow(results, 0));
        GroupsFixture::settle();
        auto *chat = qobject_cast<ChatViewController *>(fx->top());
        QVERIFY(chat);
        QVERIFY(UiProbe::tapBarItem(chat->navigationItem()->rightBarButtonItem()));
        GroupsFixture::settle();
        auto *details = qobject_cast<ChatGroupDetailViewController *>(fx->top());
        QVERIFY(details);
        QVERIFY(UiProbe::tap(details->dissolveButton()));
        QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
        // The dissolve pops back to the list asynchronously, so this waits for it.
        QTRY_COMPARE(fx->top(), screen);
        GroupsFixture::settle();
        QTRY_COMPARE(resultsShown(screen), QStringList{"周末茶局"});
        QCOMPARE(groupsShown(screen), QStringList{"周末茶局"});
        // A result tapped before the list heard of it opens nothing either.
        screen->searchController()->resultsSource() = {QVariant::fromValue(dissolved)};
        screen->searchController()->reloadData();
        QVERIFY(UiProbe::tapRow(results, 0));
        GroupsFixture::settle();
        QCOMPARE(fx->top(), screen);
        // The dissolve must also leave no conversation keyed by the group's id.
        for (const Conversation &conversation : fx->client()->conversations())
            QVERIFY(conversation.conversationId != dissolved.groupId);
    }

    void customServiceRows()
    {
        auto *screen = new CustomServiceListController;
        fx->push(screen);
        QAbstractItemModelTester check(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("客服列表"));
        const QStringList names{"vlkf0001", "vlkf0002", "vlkf0003", "vlkf0004", "vlkf0005"};
        const QStringList nicks{"会员客服", "牌馆客服", "名师客服", "活动客服", "商城客服"};
        const QStringList heads{"chatListCellHead", "custom_pg", "custom_ms", "custom_act", "custom_sc"};
        // There are five service rows and a hint row at index 5.
        QCOMPARE(screen->model()->rowCount(), 6);
        for (int row = 0; row < 5; ++row) {
            QCOMPARE(screen->dataSource().at(row).loginName, names.at(row));
            QWidget *cell = screen->tableView()->indexWidget(screen->model()->index(row, 0));
            // Within a cell, the first QLabel is the head image and the second the nickname, so
            // each cell needs at least two.
            const QList<QLabel *> labels = cell->findChildren<QLabel *>();
            QVERIFY(labels.size() >= 2);
            QVERIFY(GroupsFixture::showsImage(labels.at(0), heads.at(row)));
            QCOMPARE(labels.at(1)->text(), nicks.at(row));
            QCOMPARE(screen->tableView()->rowHeight(row), 50);
        }
        QWidget *hint = screen->tableView()->indexWidget(screen->model()->index(5, 0));
        QCOMPARE(hint->findChild<QLabel *>()->text(), QStringLiteral("为了更好的为您服务，请选择咨询类别！"));
    }

    // At another window width the rows are made again: the name and the hint span the row.
    void customServiceRowsFollowTheWidth()
    {
        auto *screen = new CustomServiceListController;
        fx->push(screen);
        // For each width, the window is resized and the same cells are read again.
        for (const int width : {320, 414}) {
            QVERIFY(UiProbe::resizeWindow(&fx->env().window(), QSize(width, fx->env().window().height())));
            const int rowWidth = screen->tableView()->viewport()->width();
            // The viewport fills the whole window width, so the row width equals the window width.
            QCOMPARE(rowWidth, width);
            QWidget *cell = screen->tableView()->indexWidget(screen->model()->index(0, 0));
            // right() + 1 is the label's right end, so at width 320 the nickname must end at 310,
            // leaving a 10 margin.
            QCOMPARE(cell->findChildren<QLabel *>().at(1)->geometry().right() + 1, rowWidth - 10);
            QWidget *hint = screen->tableView()->indexWidget(screen->model()->index(5, 0));
            // The hint leaves 15 at the right, so at width 414 it must end at 399.
            QCOMPARE(hint->findChild<QLabel *>()->geometry().right() + 1, rowWidth - 15);
        }
    }

    void customServiceTaps_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("chatter");
        QTest::addColumn<QString>("title");

        QTest::newRow("members") << 0 << "vlkf0001" << "会员客服";
        QTest::newRow("teachers") << 2 << "vlkf0003" << "名师客服";
        QTest::newRow("mall") << 4 << "vlkf0005" << "商城客服";
        // An empty chatter marks the hint row, which must open nothing and show no toast.
        QTest::newRow("the hint is inert") << 5 << "" << "";
    }

    void customServiceTaps()
    {
        QFETCH(int, row);
        QFETCH(QString, chatter);
        QFETCH(QString, title);

        auto *screen = new CustomServiceListController;
        fx->push(screen);
        UiProbe::tapRow(screen->tableView(), row);
        GroupsFixture::settle();
        if (chatter.isEmpty()) {
            QCOMPARE(fx->top(), screen);
            QVERIFY(UiProbe::toastTexts().isEmpty());
            return;
        }
        auto *chat = qobject_cast<ChatViewController *>(fx->top());
        QVERIFY(chat);
        QCOMPARE(chat->conversation().conversationId, chatter);
        QCOMPARE(chat->conversation().type, ChatType::Single);
        QCOMPARE(chat->title(), title);
        // Opening a service chat toasts the service's login name.
        QCOMPARE(UiProbe::toastText(), chatter);
    }

    void systemMessages()
    {
        auto *screen = new SystemMessageController;
        fx->push(screen);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("系统消息"));
        // The system-messages page has no table in its view.
        QVERIFY(screen->view()->findChildren<QTableView *>().isEmpty());
        // backPage must take the page off the top.
        screen->backPage();
        GroupsFixture::settle();
        QVERIFY(fx->top() != screen);
    }
};

QTEST_MAIN(TestGroupList)
#include "tst_contacts_grouplist.moc"
