/*
 * Exercises ContactsViewController. Its table opens with four fixed rows (requests, groups,
 * chatroom list, robots), then lettered sections of buddies with the member's own row under "#".
 * Tests create buddies and blocks through UnlinkedFixture, push the screen with open(), and read
 * rows through shown(), cells through cellOf() and the current screen through top(). They cover
 * section building, the pending-request badge, the guards on the member's own row, removal and
 * blocking with their failure paths, the screens the fixed rows open, search, and pull versus
 * reload.
 */
#include "chat/ChatScreens.h"
#include "chat/ChatViewController.h"
#include "contacts/ApplyEntity.h"
#include "contacts/ApplyViewController.h"
#include "contacts/ChatroomListViewController.h"
#include "contacts/ContactsViewController.h"
#include "contacts/GroupListViewController.h"
#include "contacts/RobotListViewController.h"
#include "core/BaseTableViewCell.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/messaging/RemotePeer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/Window.h"
#include "tests/support/UiProbe.h"
#include "tests/unlinked/UnlinkedFixture.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <limits>

using F = UnlinkedFixture;

// The messaging contacts screen against the embedded messaging service: its rows, its badge,
// removing, blocking, and the screens its rows open.
class TestContacts : public QObject {
    Q_OBJECT

    std::unique_ptr<UnlinkedFixture> fixture;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QPointer<ContactsViewController> screen;

    void open()
    {
        screen = new ContactsViewController;
        tester = std::make_unique<QAbstractItemModelTester>(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        fixture->push(screen);
    }

    QStringList shown() const
    {
        return F::shownRows(screen->tableView(), [](const QModelIndex &index) {
            // A row is a header when its KindRole is HeaderRow.
            return index.data(ContactsViewController::KindRole).toInt() == ContactsViewController::HeaderRow;
        });
    }

    QWidget *cellOf(const QString &username) const
    {
        const QModelIndex index = screen->model()->index(screen->rowOfUsername(username), 0);
        // Scrolling first makes the row's cell widget exist, and flushing posted events lets that
        // happen before indexWidget() is asked for it.
        screen->tableView()->scrollTo(index);
        QCoreApplication::sendPostedEvents();
        return screen->tableView()->indexWidget(index);
    }

    // A leftward swipe over a buddy's row.
    void swipe(const QString &username)
    {
        UiProbe::swipeRow(screen->tableView(), screen->rowOfUsername(username));
        // A failing QVERIFY returns from this helper only; the test is already marked failed.
        QVERIFY(screen->swipeToDelete()->deleteButton()->isVisible());
    }

    ViewController *top() const { return fixture->navigation()->topViewController(); }

    static QStringList fixedRows()
    {
        // The order matches the first four table rows; building() puts these ahead of the expected
        // buddy rows.
        return {Localization::text("title.apply"), Localization::text("title.group"), Localization::text("title.chatroomlist"),
                Localization::text("title.robotlist")};
    }

private Q_SLOTS:
    void initTestCase()
    {
        Localization::install();
        ChatScreens::registerMakers();
    }
    void init() { fixture = std::make_unique<UnlinkedFixture>(); }
    void cleanup()
    {
        tester.reset();
        fixture.reset();
    }

    void building_data()
    {
        QTest::addColumn<QStringList>("buddies");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("index");
        // With no buddies the member's own row stands alone under "#".
        QTest::newRow("none: the own row alone") << QStringList() << QStringList{QStringLiteral("[#]"), F::kMember}
                                                 << QStringList{QStringLiteral("#")};
        // 阿明 (zoe) files under A by her nickname, 张伟 (no profile) by its own pinyin; a leading
        // digit and the member's own number under "#", ordered by their first character only; the
        // blocked buddy (13800000005 below) left out.
        QTest::newRow("nicknames, Latin names, digits")
            << QStringList{F::kZhang, F::kAnna, F::kZoe, F::kWei, F::kDigits, F::kStranger}
            << QStringList{QStringLiteral("[A]"), QStringLiteral("anna"), QStringLiteral("阿明"), QStringLiteral("[Z]"),
                           QStringLiteral("张三"), F::kWei, QStringLiteral("[#]"), F::kMember, F::kDigits}
            << QStringList{QStringLiteral("A"), QStringLiteral("Z"), QStringLiteral("#")};
    }

    void building()
    {
        QFETCH(QStringList, buddies);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, index);
        for (const QString &buddy : buddies)
            fixture->makeBuddy(buddy);
        // kStranger is made a buddy and then blocked, so both the rows and contactsSource() must
        // leave it out.
        if (buddies.contains(F::kStranger))
            fixture->block(F::kStranger);
        open();
        QCOMPARE(shown(), fixedRows() + rows);
        QCOMPARE(screen->indexBar()->titles(), index);
        // contactsSource() ends with the member's own username.
        QCOMPARE(screen->contactsSource().last(), F::kMember);
        QVERIFY(!screen->contactsSource().contains(F::kStranger));
    }

    void badge_data()
    {
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("width");  // 0: as wide as the text, and more than 20
        // The width is unused here, because the test returns once it has checked that the badge is
        // hidden.
        QTest::newRow("none: hidden") << 0 << -1;
        QTest::newRow("one digit: 20 wide") << 5 << 20;
        // Four digits render wider than 20 pixels, so the badge takes the text's own width.
        QTest::newRow("a wide count: wider") << 1234 << 0;
    }

    void badge()
    {
        QFETCH(int, pending);
        QFETCH(int, width);
        open();
        // The member's stored requests, as the requests store keeps them; counted when a host
        // asks (or the screen shows again).
        QVariantList stored;
        for (int i = 0; i < pending; ++i) {
            ApplyEntity entity;
            // Distinct applicants: "139" plus i zero-padded to eight digits, so i=5 gives
            // "13900000005".
            entity.applicantUsername = QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
            entity.receiverUsername = F::kMember;
            stored.append(entity.toMap());
        }
        // The requests store keeps the list under the member's username as the key.
        UserDefaults::standardUserDefaults()->setObject(stored, F::kMember);
        // The shared request screen loads the list, and reloadGroupView() recounts it into the
        // badge.
        ApplyViewController::shareController()->loadDataSourceFromLocalDB();
        screen->reloadGroupView();
        QLabel *badge = screen->unapplyCountLabel();
        QVERIFY(badge);
        QCOMPARE(badge->isVisible(), pending > 0);
        if (pending == 0)
            return;
        QCOMPARE(badge->text(), QString::number(pending));
        // The badge always sits at (36,5) and is 20 high; only its width varies.
        QCOMPARE(badge->geometry().topLeft(), QPoint(36, 5));
        QCOMPARE(badge->height(), 20);
        // The text is measured centered in a 50x20 box. "5" measures under 20, so the badge stays
        // 20 wide; "1234" measures more, so it takes that width.
        const int textWidth = badge->fontMetrics().boundingRect(QRect(0, 0, 50, 20), Qt::AlignCenter, badge->text()).width();
        if (width > 0) {
            QCOMPARE(badge->width(), width);
        } else {
            QVERIFY(textWidth > 20);
            QCOMPARE(badge->width(), textWidth);
        }
    }

    void ownRow()
    {
        fixture->makeBuddy(F::kAnna);
        open();
        // Tapping the member's own row shows an alert instead of opening a chat.
        UiProbe::tapRow(screen->tableView(), screen->rowOfUsername(F::kMember));
        QCOMPARE(UiProbe::alert()->message(), Localization::text("friend.notChatSelf"));
        QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
        swipe(F::kMember);
        UiProbe::tap(screen->swipeToDelete()->deleteButton());
        QCOMPARE(UiProbe::alert()->message(), Localization::text("friend.notDeleteSelf"));
        QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
        // The fixture's clock is passed in, so the press is timed on it.
        UiProbe::longPress(cellOf(F::kMember), fixture->env().clock());
        QCOMPARE(UiProbe::actionSheet(), nullptr);
        // Nor on a fixed row.
        UiProbe::longPress(screen->tableView()->indexWidget(screen->model()->index(1, 0)), fixture->env().clock());
        QCOMPARE(UiProbe::actionSheet(), nullptr);
        // None of these attempts pushed a screen.
        QCOMPARE(top(), screen.data());
    }

    void removal_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("refused") << true;
        QTest::newRow("done") << false;
    }

    void removal()
    {
        QFETCH(bool, fails);
        fixture->makeBuddy(F::kAnna);
        fixture->makeBuddy(F::kZhang);
        // Anna's message creates a conversation, which a successful removal must delete along with
        // its messages.
        fixture->server().peer(F::kAnna).send(F::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("来打牌")));
        F::settle();
        QCOMPARE(MessagingClient::shared()->conversations().size(), 1);
        open();
        if (fails)
            fixture->server().failNext(QStringLiteral("removeBuddy"), {MessagingErrorCode::Network, QStringLiteral("网络错误")});
        swipe(F::kAnna);
        UiProbe::tap(screen->swipeToDelete()->deleteButton());
        // Until the answer: the row stays under the waiting indicator.
        QVERIFY(screen->rowOfUsername(F::kAnna) >= 0);
        QCOMPARE(UiProbe::waitingHints(screen->view()), QStringList{Localization::text("wait")});
        F::settle();
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
        if (fails) {
            // The toast fills the "deleteFailed" text with the service's error.
            QCOMPARE(UiProbe::toastText(&fixture->env().window()), Format::string(Localization::text("deleteFailed"), QStringLiteral("网络错误")));
            QVERIFY(screen->rowOfUsername(F::kAnna) >= 0);
            QCOMPARE(MessagingClient::shared()->conversations().size(), 1);
            return;
        }
        QCOMPARE(screen->rowOfUsername(F::kAnna), -1);
        QVERIFY(!screen->contactsSource().contains(F::kAnna));
        QVERIFY(MessagingClient::shared()->conversations().isEmpty());
        // Asks for up to 10 messages before the largest timestamp, which covers every message with
        // anna.
        QVERIFY(MessagingClient::shared()->messagesBefore(F::kAnna, std::numeric_limits<qint64>::max(), 10).isEmpty());
        // The other buddy is unaffected.
        QVERIFY(screen->rowOfUsername(F::kZhang) >= 0);
    }

    // The sheet blocks the buddy pressed, whatever the block list did to the rows meanwhile;
    // the service's new block list then rebuilds the rows.
    void blockTheBuddyPressed()
    {
        fixture->makeBuddy(F::kAnna);
        fixture->makeBuddy(F::kZhang);
        open();
        UiProbe::longPress(cellOf(F::kZhang), fixture->env().clock());
        QVERIFY(UiProbe::actionSheet());
        const int rowBefore = screen->rowOfUsername(F::kZhang);
        // Another device blocks anna: the rows move up under the sheet.
        fixture->block(F::kAnna);
        QCOMPARE(screen->rowOfUsername(F::kAnna), -1);
        // Anna was the only buddy under A, so her row and the [A] header both go, and zhang moves
        // up two rows.
        QCOMPARE(screen->rowOfUsername(F::kZhang), rowBefore - 2);
        QVERIFY(UiProbe::tapSheetButton(Localization::text("friend.block")));
        QCOMPARE(UiProbe::waitingHints(screen->view()), QStringList{Localization::text("wait")});
        F::settle();
        // Zhang is blocked on the service, not whatever row now sits where the press was.
        QCOMPARE(fixture->server().blockedUsers(F::kMember), (QStringList{F::kAnna, F::kZhang}));
        QCOMPARE(screen->rowOfUsername(F::kZhang), -1);
        // The member's own row survives the rebuild.
        QVERIFY(screen->rowOfUsername(F::kMember) >= 0);
        // Success says nothing.
        QVERIFY(UiProbe::toastText(&fixture->env().window()).isNull());
    }

    void blockRefused()
    {
        fixture->makeBuddy(F::kAnna);
        open();
        UiProbe::longPress(cellOf(F::kAnna), fixture->env().clock());
        // Armed after the sheet opens and before its button is tapped.
        fixture->server().failNext(QStringLiteral("setBlocked"), {MessagingErrorCode::Network, QStringLiteral("网络错误")});
        QVERIFY(UiProbe::tapSheetButton(Localization::text("friend.block")));
        F::settle();
        QCOMPARE(UiProbe::toastText(&fixture->env().window()), QStringLiteral("网络错误"));
        // A refused block keeps the row.
        QVERIFY(screen->rowOfUsername(F::kAnna) >= 0);
    }

    void rowsOpenTheirScreens()
    {
        fixture->makeBuddy(F::kZhang);
        open();
        // Row 0 opens the shared request screen.
        UiProbe::tapRow(screen->tableView(), 0);
        F::settle();
        QCOMPARE(top(), ApplyViewController::shareController());
        fixture->navigation()->popViewControllerAnimated(false);
        UiProbe::tapRow(screen->tableView(), 1);
        F::settle();
        // The screen keeps its group list controller, and later taps on row 1 must show this same
        // instance.
        GroupListViewController *groups = screen->groupController();
        QVERIFY(groups);
        QCOMPARE(top(), groups);
        fixture->navigation()->popViewControllerAnimated(false);
        // The same group list, reloaded, the next time; and on a host's reloadGroupView.
        GroupDraft draft;
        draft.subject = QStringLiteral("周末牌局");
        // The group is created on the service, then fetched so the client knows it; the flag
        // confirms that the callback ran during settle().
        QVERIFY(fixture->server().createGroup(F::kMember, draft).ok());
        bool fetched = false;
        MessagingClient::shared()->fetchMyGroups(nullptr, [&fetched](const MessagingResult<QList<MessagingGroup>> &) { fetched = true; });
        F::settle();
        QVERIFY(fetched);
        // reloadGroupView() refreshes the existing group list, which now has the new group.
        screen->reloadGroupView();
        QCOMPARE(groups->dataSource().size(), 1);
        UiProbe::tapRow(screen->tableView(), 1);
        F::settle();
        QCOMPARE(top(), groups);
        fixture->navigation()->popViewControllerAnimated(false);
        UiProbe::tapRow(screen->tableView(), 2);
        F::settle();
        QVERIFY(qobject_cast<ChatroomListViewController *>(top()));
        fixture->navigation()->popViewControllerAnimated(false);
        UiProbe::tapRow(screen->tableView(), 3);
        F::settle();
        QVERIFY(qobject_cast<RobotListViewController *>(top()));
        fixture->navigation()->popViewControllerAnimated(false);
        // Settled so the contacts screen is on top before its buddy row is tapped.
        F::settle();
        UiProbe::tapRow(screen->tableView(), screen->rowOfUsername(F::kZhang));
        F::settle();
        auto *chat = qobject_cast<ChatViewController *>(top());
        QVERIFY(chat);
        QCOMPARE(chat->conversation().conversationId, F::kZhang);
        // The chat is titled with the buddy's display name.
        QCOMPARE(chat->title(), QStringLiteral("张三"));
    }

    void searchOpensTheChat()
    {
        fixture->makeBuddy(F::kZoe);
        fixture->makeBuddy(F::kAnna);
        open();
        EMSearchBar *bar = screen->searchBar();
        bar->textField()->setFocus();
        // By the display name: zoe is found as 阿明 only.
        QTest::keyClicks(bar->textField(), QStringLiteral("an"));
        // QTRY, because search results arrive asynchronously; results hold usernames.
        QTRY_COMPARE(screen->searchController()->resultsSource(), QVariantList{F::kAnna});
        UiProbe::tapRow(screen->searchController()->searchResultsTableView(), 0);
        F::settle();
        auto *chat = qobject_cast<ChatViewController *>(top());
        QVERIFY(chat);
        QCOMPARE(chat->title(), QStringLiteral("anna"));
    }

    void pullDoesNotRebuild()
    {
        open();
        const QStringList before = shown();
        // Anna becomes a buddy directly on the service; each call's result tests false on success.
        QVERIFY(!fixture->server().requestBuddy(F::kMember, F::kAnna, QString()));
        QVERIFY(!fixture->server().answerBuddyRequest(F::kAnna, F::kMember, true));
        // A pull runs and ends without rebuilding the rows.
        screen->slimeView()->beginRefresh();
        QVERIFY(screen->slimeView()->isRefreshing());
        F::settle();
        QVERIFY(!screen->slimeView()->isRefreshing());
        QCOMPARE(shown(), before);
        // An explicit reload does pick up the new buddy.
        screen->reloadDataSource();
        F::settle();
        QVERIFY(screen->rowOfUsername(F::kAnna) >= 0);
    }
};

QTEST_MAIN(TestContacts)
#include "tst_unlinked_contacts.moc"
