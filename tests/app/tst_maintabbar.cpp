/*
 * A Qt Test suite that drives the signed-in root controller through a ShellHarness. init gives
 * every test function, and every data row, a fresh harness that is already signed in, and cleanup
 * destroys it. The tests find the tab buttons, badges and the city and card-friends controls by
 * ViewTag tags, then check their geometry, text and visibility. Unread counts are produced by
 * writing unread messages straight into the shared MessagingClient. Request counts come from
 * InvitationManager entries plus a posted notification. Server-backed flows queue FakeAppServer
 * replies before the tap that sends the request.
 */
#include "app/MainController.h"
#include "chat/ChatListViewController.h"
#include "contacts/InvitationManager.h"
#include "contacts/Main_CardFriendsController.h"
#include "core/AppConfig.h"
#include "core/EMSearchBar.h"
#include "home/FoundController.h"
#include "home/HomeController.h"
#include "member/MyController.h"
#include "orders/SetCityController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/app/ShellHarness.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/UiProbe.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {
// Searches the whole tree under root for the tag and narrows the result with qobject_cast, which
// yields null when the tagged widget is not a QLabel.
QLabel *badge(QWidget *root, int tag)
{
    return qobject_cast<QLabel *>(ViewTag::viewWithTag(root, tag));
}

// Same lookup as badge, narrowed to a button so callers can read text and checked state and pass
// it to UiProbe::tap.
QAbstractButton *button(QWidget *root, int tag)
{
    return qobject_cast<QAbstractButton *>(ViewTag::viewWithTag(root, tag));
}

// `count` unread messages in one conversation, as the service stores arrivals.
void addUnread(const QString &conversationId, ChatType type, int count)
{
    // Each pass stores one separate incoming message, so the conversation's unread count ends up
    // equal to count; a count of 0 stores nothing.
    for (int i = 0; i < count; ++i) {
        Message message = Message::make(ShellHarness::kMember, type, MessageBody::forText(QStringLiteral("来一局")));
        message.conversationId = conversationId;
        message.from = QStringLiteral("13800000001");
        message.groupSender = message.from;
        // Incoming and unread: only such messages count toward the tab badge and the application
        // icon number checked later.
        message.isOutgoing = false;
        message.isRead = false;
        MessagingClient::shared()->insertMessage(message);
    }
}
} // namespace

// The signed-in root: its four tabs, the city and card-friends buttons, and both badges.
class TestMainTabBar : public QObject {
    Q_OBJECT

    std::unique_ptr<ShellHarness> shell;

private Q_SLOTS:
    void init()
    {
        // Each test needs main(), which exists only after signIn, so the sign-in belongs here
        // rather than in the tests.
        shell = std::make_unique<ShellHarness>();
        shell->signIn();
    }

    void cleanup() { shell.reset(); }

    void tabsInOrderAndSwitching()
    {
        MainController *main = shell->main();
        // The root's navigation title is the app's name, not the title of the selected tab.
        QCOMPARE(UiProbe::navigationTitle(shell->window()), QStringLiteral("Velmora"));
        const QList<ViewController *> tabs = main->viewControllers();
        // Exactly four tabs in a fixed order, and the Messages tab must be the very instance
        // main() hands out as chatListVC.
        QCOMPARE(tabs.size(), 4);
        QVERIFY(qobject_cast<HomeController *>(tabs.at(0)));
        QCOMPARE(qobject_cast<ChatListViewController *>(tabs.at(1)), main->chatListVC());
        QVERIFY(qobject_cast<FoundController *>(tabs.at(2)));
        QVERIFY(qobject_cast<MyController *>(tabs.at(3)));
        // Every tab shares the shell's one navigation controller, so a screen pushed from any tab
        // lands on the same stack.
        for (ViewController *tab : tabs)
            QCOMPARE(tab->navigationController(), shell->navigation());

        // The own bar lies along the bottom of the window, four equal buttons wide.
        QWidget *bar = main->tabBarView();
        // Mapping the bar's origin into window coordinates makes the check independent of
        // whichever widget the bar is parented to.
        const QRect onWindow(bar->mapTo(shell->window(), QPoint(0, 0)), bar->size());
        QCOMPARE(onWindow, QRect(0, shell->window()->height() - 50, shell->window()->width(), 50));
        const QStringList titles{QStringLiteral("首页"), QStringLiteral("消息"), QStringLiteral("发现"), QStringLiteral("我的")};
        int x = 0;
        // x accumulates the real button widths, so each button must start where the one before it
        // ended. On a 375-pixel bar a quarter is 93.75, so a width of 93 or 94 passes the
        // one-pixel tolerance.
        for (int i = 0; i < 4; ++i) {
            QAbstractButton *tab = button(bar, MainController::kTabButtonTag + i);
            QCOMPARE(tab->text(), titles.at(i));
            QCOMPARE(tab->isChecked(), i == 0);
            QCOMPARE(tab->geometry().topLeft(), QPoint(x, 0));
            QVERIFY(qAbs(tab->width() - bar->width() / 4.0) < 1);
            QCOMPARE(tab->height(), 50);
            x += tab->width();
        }
        // The widths must add up to the full bar: rounding may leave no gap and no overflow at the
        // right edge.
        QCOMPARE(x, bar->width());
        QCOMPARE(main->selectedIndex(), 0);
        QVERIFY(tabs.at(0)->isAppeared());

        // Index 2 is the third tab; the tag of each button is kTabButtonTag plus its index.
        UiProbe::tap(button(bar, MainController::kTabButtonTag + 2));
        QCOMPARE(main->selectedIndex(), 2);
        QVERIFY(tabs.at(2)->view()->isVisible());
        QVERIFY(tabs.at(2)->isAppeared());
        // Switching tabs must also make the tab that was left disappear, not only make the new one
        // appear.
        QVERIFY(!tabs.at(0)->isAppeared());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(button(bar, MainController::kTabButtonTag + i)->isChecked(), i == 2);
        // The selected tab tapped again stays selected.
        UiProbe::tap(button(bar, MainController::kTabButtonTag + 2));
        // Tapping the tab that is already selected must neither unselect it nor change the index.
        QCOMPARE(main->selectedIndex(), 2);
        QVERIFY(button(bar, MainController::kTabButtonTag + 2)->isChecked());
    }

    // Showing the Messages tab leaves its search alone: the field takes the focus, and the bar
    // its cancel button, only when the member taps the field.
    void messagesSearchWaitsForATap()
    {
        MainController *main = shell->main();
        // Qt reports focus only for widgets in the active window. Without this, the later hasFocus
        // check could never pass and the negative checks would prove nothing.
        shell->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shell->window()));
        UiProbe::tap(button(main->tabBarView(), MainController::kTabButtonTag + 1));
        // Settling lets deferred work such as appearance callbacks run before focus is inspected.
        shell->settle();
        EMSearchBar *bar = main->chatListVC()->searchBar();
        QVERIFY(bar->isVisible());
        QVERIFY(!bar->textField()->hasFocus());
        QVERIFY(!bar->showsCancelButton());
        // Switching tabs away and back does not move the focus there either.
        UiProbe::tap(button(main->tabBarView(), MainController::kTabButtonTag + 2));
        // Leaves for tab 2 and comes back, which makes the Messages tab appear a second time.
        UiProbe::tap(button(main->tabBarView(), MainController::kTabButtonTag + 1));
        shell->settle();
        QVERIFY(!bar->textField()->hasFocus());
        QVERIFY(!bar->showsCancelButton());

        // Only a direct tap on the field gives it focus and shows the search bar's cancel button.
        UiProbe::tap(bar->textField());
        QVERIFY(bar->textField()->hasFocus());
        QVERIFY(bar->showsCancelButton());
    }

    void unreadBadge_data()
    {
        // Each row gives unread counts for the three kinds of conversation, the badge text
        // expected for their total, and the expected badge width. A width of 0 means the geometry
        // is not checked, and empty text means the badge is hidden.
        QTest::addColumn<int>("single");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("chatroom");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("0") << 0 << 0 << 0 << QString() << 0;
        // One and two digits keep the 20-pixel square. Three and four digits widen the badge to 31
        // and 38 pixels.
        QTest::newRow("5") << 5 << 0 << 0 << QStringLiteral("5") << 20;
        // The total 42 is 20 + 12 + 10, so unread messages in groups and chatrooms count as well.
        QTest::newRow("42, group and chatroom too") << 20 << 12 << 10 << QStringLiteral("42") << 20;
        QTest::newRow("100") << 60 << 40 << 0 << QStringLiteral("100") << 31;
        // 998 + 1 + 1 = 1000 is shown in full as four digits.
        QTest::newRow("1000") << 998 << 1 << 1 << QStringLiteral("1000") << 38;
    }

    void unreadBadge()
    {
        QFETCH(int, single);
        QFETCH(int, group);
        QFETCH(int, chatroom);
        QFETCH(QString, text);
        QFETCH(int, width);

        MainController *main = shell->main();
        QLabel *unread = badge(main->tabBarView(), MainController::kUnreadBadgeTag);
        // No unread messages yet, so the badge starts hidden, and its resting geometry is kept to
        // compare against later.
        QVERIFY(unread->isHidden());
        const QRect before = unread->geometry();
        // The badge starts at the right edge of the Messages icon.
        QWidget *messages = button(main->tabBarView(), MainController::kTabButtonTag + 1);
        const int iconWidth = qobject_cast<QAbstractButton *>(messages)->iconSize().width();
        // The Messages button is the second of four, so its centre lies at 3/8 of the bar width,
        // and the badge starts half an icon to the right of it. For example, a 375-pixel bar and a
        // 24-pixel icon give 140.625 + 12 = 152.625, which rounds to 153, at y 2 and 20 by 20.
        QCOMPARE(before, QRect(qRound(main->tabBarView()->width() * 3 / 8.0 + iconWidth / 2.0), 2, 20, 20));

        // Pushes are off for the group: its messages count all the same.
        bool ignored = false;
        // Pushes are turned off before any message arrives. The callback sets ignored only when
        // the status carries no error, and it is checked after the settle.
        shell->client()->setGroupPushIgnored(QStringLiteral("g-quiet"), true, nullptr,
                                             [&ignored](const MessagingStatus &error) { ignored = !error; });
        // Three distinct conversation ids, one for each ChatType, so the counts add up across
        // conversations.
        addUnread(QStringLiteral("13800000001"), ChatType::Single, single);
        addUnread(QStringLiteral("g-quiet"), ChatType::Group, group);
        addUnread(QStringLiteral("room-1"), ChatType::Chatroom, chatroom);
        ShellHarness::settle();
        QVERIFY(ignored);

        QCOMPARE(unread->isVisible(), !text.isEmpty());
        QCOMPARE(unread->text(), text);
        // The badge grows to the right from its fixed top-left corner and stays 20 pixels tall.
        if (width > 0)
            QCOMPARE(unread->geometry(), QRect(before.topLeft(), QSize(width, 20)));
        // The application icon number is the plain sum of all three counts, the muted group
        // included.
        QCOMPARE(Application::sharedApplication()->applicationIconBadgeNumber(), single + group + chatroom);
    }

    // A start signed in reads the member's conversations only once its first frame is drawn:
    // until then the badge shows the count kept from the last run, then the stored one.
    void unreadBadgeKeptUntilTheSessionResumes()
    {
        // With auto-login on, the relaunch below resumes the session by itself, once the first
        // frame has been drawn.
        shell->client()->setAutoLoginEnabled(true);
        addUnread(QStringLiteral("13800000001"), ChatType::Single, 5);
        ShellHarness::settle();
        const QString kept = QStringLiteral("unreadMessageCount");
        UserDefaults *defaults = UserDefaults::standardUserDefaults();
        // The count is already stored in the user defaults, keyed by the member's name, as soon as
        // the message has settled.
        QCOMPARE(defaults->dictionaryForKey(kept), (QVariantMap{{ShellHarness::kMember, 5}}));
        // Written when the app ends.
        shell->main()->keepUnreadCount();
        // A second UserDefaults opened on the same file reads what is on disk, which shows that
        // keepUnreadCount persisted the value rather than only holding it in memory.
        QCOMPARE(UserDefaults(defaults->filePath()).dictionaryForKey(kept).value(ShellHarness::kMember).toInt(), 5);

        // The next start, on the same stores; the count kept is older than the stores.
        defaults->setObject(QVariantMap{{ShellHarness::kMember, 3}}, kept);
        // Dropping the shared client makes launch build a new one over the same stores. The stale
        // 3 written just before tells the kept count apart from the stored 5.
        MessagingClient::resetShared();
        shell->launch();
        QLabel *unread = badge(shell->main()->tabBarView(), MainController::kUnreadBadgeTag);
        // Right after launch nobody is logged in yet, so the badge can only come from the kept
        // count. isVisibleTo is used because the window may not be shown yet.
        QVERIFY(shell->client()->loginInfo().username.isEmpty());
        QCOMPARE(unread->text(), QStringLiteral("3"));
        QVERIFY(unread->isVisibleTo(shell->main()->tabBarView()));

        QVERIFY(QTest::qWaitForWindowExposed(shell->window()));
        // Exposing the window lets the deferred auto-login finish, after which the badge switches
        // to the stored count and the kept entry is rewritten.
        QTRY_COMPARE(shell->client()->loginInfo().username, ShellHarness::kMember);
        QTRY_COMPARE(unread->text(), QStringLiteral("5"));
        QCOMPARE(defaults->dictionaryForKey(kept), (QVariantMap{{ShellHarness::kMember, 5}}));
    }

    void requestBadge_data()
    {
        QTest::addColumn<int>("requests");
        QTest::newRow("none") << 0;
        QTest::newRow("three") << 3;
    }

    void requestBadge()
    {
        QFETCH(int, requests);
        for (int i = 0; i < requests; ++i) {
            // The numeric suffix gives each request a distinct applicant, so none of them merge as
            // duplicates.
            InvitationManager::sharedInstance()->addNewApply(
                {{QStringLiteral("username"), QStringLiteral("1380000010%1").arg(i)}, {QStringLiteral("applyStyle"), 0}},
                ShellHarness::kMember);
        }
        // The badge recounts only when this notification is posted; adding requests alone does not
        // update it.
        NotificationCenter::defaultCenter()->postNotification(QStringLiteral("setupUntreatedApplyCount"));

        QWidget *friends = shell->main()->cardFriendsView();
        QCOMPARE(button(friends, MainController::kCardFriendsButtonTag)->text(), QStringLiteral("牌友"));
        QLabel *count = badge(friends, MainController::kApplyBadgeTag);
        QCOMPARE(count->isVisible(), requests > 0);
        QCOMPARE(count->text(), requests > 0 ? QString::number(requests) : QString());
        // The badge's frame is fixed at (39, 0), 20 by 20, whatever the count, even while it is
        // hidden.
        QCOMPARE(count->geometry(), QRect(44 - 5, 0, 20, 20));
    }

    void cityChoice()
    {
        QAbstractButton *city = shell->main()->cityButton();
        QFont font = city->font();
        font.setPixelSize(13);
        const QFontMetrics metrics(font);
        // Falls back to 10 by 6 when the icon reports no sizes, and only the width is used.
        const int iw = city->icon().availableSizes().value(0, QSize(10, 6)).width();
        QCOMPARE(city->text(), QStringLiteral("合肥"));
        // Expected width: the text's advance at a 13-pixel font, plus the icon width, plus 10; the
        // height is 44.
        QCOMPARE(city->size(), QSize(metrics.horizontalAdvance(QStringLiteral("合肥")) + iw + 10, 44));

        // A real choice against the app server: the province, then its city.
        const QString area = QStringLiteral("shop/area.ajax");
        // Replies queue in order: the first area request gets the one-province list, and the
        // second gets that province's one city.
        shell->env().server().reply(area, serverAnswer(QVariantList{QVariantMap{{QStringLiteral("id"), 130000}, {QStringLiteral("name"), QStringLiteral("河北")}}}));
        shell->env().server().reply(area, serverAnswer(QVariantList{QVariantMap{{QStringLiteral("id"), 130100}, {QStringLiteral("name"), QStringLiteral("石家庄")}}}));
        UiProbe::tap(city);
        auto *picker = qobject_cast<SetCityController *>(shell->top());
        QVERIFY(picker);
        QVERIFY(picker->isMainPage());
        QCOMPARE(picker->defaultCity(), QString());
        QVERIFY(picker->positionBtn()->isVisible());
        // QTRY waits for the asynchronous first answer to fill the picker's model.
        QTRY_COMPARE(picker->model()->rowCount(), 1);
        // Tapping the row view tagged 100 sends the second area request, after which the model
        // holds two rows.
        UiProbe::tap(qobject_cast<QWidget *>(ViewTag::viewWithTag(picker->tableView(), 100)));
        QTRY_COMPARE(picker->model()->rowCount(), 2);
        UiProbe::tapRow(picker->tableView(), 1);
        // Choosing the city at row 1 pops the picker back to the root.
        QCOMPARE(shell->top(), shell->main());
        QCOMPARE(city->text(), QStringLiteral("石家庄"));
        QCOMPARE(city->size(), QSize(metrics.horizontalAdvance(QStringLiteral("石家庄")) + iw + 10, 44));
        // The button resizes to fit the longer name instead of keeping its old width.
        QVERIFY(city->width() > metrics.horizontalAdvance(QStringLiteral("合肥")) + iw + 10);
        QCOMPARE(AppConfig::getCurrentCity().toString(), QStringLiteral("石家庄"));

        // A restart shows the stored city, the one server pages are sent, sized for it; the
        // picker offers it as current.
        shell->launch();
        // launch alone builds no root until the login state change is posted, so the checks that
        // follow read a freshly built root.
        shell->postLoginStateChange(true);
        QCOMPARE(shell->main()->cityButton()->text(), QStringLiteral("石家庄"));
        QCOMPARE(shell->main()->cityButton()->size(), QSize(metrics.horizontalAdvance(QStringLiteral("石家庄")) + iw + 10, 44));
        QCOMPARE(AppConfig::getCurrentCity().toString(), QStringLiteral("石家庄"));
        UiProbe::tap(shell->main()->cityButton());
        QCOMPARE(qobject_cast<SetCityController *>(shell->top())->defaultCity(), QStringLiteral("石家庄"));
    }

    void cardFriendsScreenReused()
    {
        // The card-friends controller is created lazily, only on the first tap.
        QVERIFY(!shell->main()->contactsVC());
        QAbstractButton *open = button(shell->main()->cardFriendsView(), MainController::kCardFriendsButtonTag);
        UiProbe::tap(open);
        QPointer<Main_CardFriendsController> first = qobject_cast<Main_CardFriendsController *>(shell->top());
        QVERIFY(first);
        QCOMPARE(shell->main()->contactsVC(), first.data());
        shell->navigation()->popViewControllerAnimated(true);
        // Flushing deferred deletes after the pop proves the root keeps the controller alive;
        // otherwise the QPointer would go null here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first);

        UiProbe::tap(open);
        // A second tap pushes the same instance again instead of building a new one.
        QCOMPARE(shell->top(), first.data());
        QVERIFY(first->view()->isVisible());
    }
};

QTEST_MAIN(TestMainTabBar)
#include "tst_maintabbar.moc"
