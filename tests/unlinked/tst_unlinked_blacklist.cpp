/*
 * Drives BlackListViewController against UnlinkedFixture. Each test blocks users on the fixture's
 * service, pushes the screen with open(), and then compares three things: the rows shown, the
 * index bar titles and the service's own blocked list. A QAbstractItemModelTester watches the
 * screen's model from before the push, so a model-contract breach during any load or reload fails
 * the running test. cleanup() releases the tester before the fixture.
 */
#include "core/BaseTableViewCell.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/Window.h"
#include "tests/support/UiProbe.h"
#include "tests/unlinked/UnlinkedFixture.h"
#include "unlinked/BlackListViewController.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using F = UnlinkedFixture;

// The blacklist against the embedded messaging service: the rows the member sees, and what
// an unblock does on the service.
class TestBlackList : public QObject {
    Q_OBJECT

    std::unique_ptr<UnlinkedFixture> fixture;
    std::unique_ptr<QAbstractItemModelTester> tester;
    // A QPointer reads null rather than dangling if the screen is destroyed while the navigation
    // stack is torn down.
    QPointer<BlackListViewController> screen;

    void open()
    {
        screen = new BlackListViewController;
        // QtTest reporting mode turns a model-contract violation into a test failure instead of a
        // warning.
        tester = std::make_unique<QAbstractItemModelTester>(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The tester is attached before the push, so whatever loading the push starts is already
        // checked.
        fixture->push(screen);
    }

    QStringList shown() const
    {
        // Rows for which the predicate holds are section headers; the expected lists write them in
        // brackets, such as "[A]".
        return F::shownRows(screen->tableView(),
                            [](const QModelIndex &index) { return index.data(BlackListViewController::HeaderRole).toBool(); });
    }

    void swipeToUnblock(const QString &username)
    {
        UiProbe::swipeRow(screen->tableView(), screen->rowOfUsername(username));
        // A failing QVERIFY here returns from this helper only; the caller goes on, but the test
        // is already marked failed.
        QVERIFY(screen->swipeToDelete()->deleteButton()->isVisible());
        UiProbe::tap(screen->swipeToDelete()->deleteButton());
    }

private Q_SLOTS:
    void initTestCase() { Localization::install(); }
    // A fresh fixture for every test function, so blocks made in one test never reach the next.
    void init() { fixture = std::make_unique<UnlinkedFixture>(); }
    void cleanup()
    {
        tester.reset();
        fixture.reset();
    }

    void grouping_data()
    {
        QTest::addColumn<QStringList>("blocked");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("index");
        // With nothing blocked there are no rows and no index titles, so grouping() also expects
        // the index bar hidden.
        QTest::newRow("empty: no sections") << QStringList() << QStringList() << QStringList();
        // zoe is shown by her nickname 阿明 but filed by her user name; 张伟 by its pinyin;
        // digits under "#"; within a letter by the first character only, then the service's order.
        QTest::newRow("by the user name")
            << QStringList{F::kZoe, F::kDigits, F::kWei, F::kAnna, F::kZhang}
            << QStringList{QStringLiteral("[A]"), QStringLiteral("anna"), QStringLiteral("[Z]"), QStringLiteral("阿明"), F::kWei,
                           QStringLiteral("[#]"), QStringLiteral("张三"), F::kDigits}
            << QStringList{QStringLiteral("A"), QStringLiteral("Z"), QStringLiteral("#")};
    }

    void grouping()
    {
        QFETCH(QStringList, blocked);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, index);
        for (const QString &name : blocked)
            fixture->block(name);
        open();
        QCOMPARE(UiProbe::navigationTitle(&fixture->env().window()), Localization::text("friend.black"));
        // The first load must have finished without leaving the pull indicator running.
        QVERIFY(!screen->slimeView()->isRefreshing());
        QCOMPARE(shown(), rows);
        QCOMPARE(screen->indexBar()->titles(), index);
        // The index bar is shown exactly when it has at least one title.
        QCOMPARE(screen->indexBar()->isVisible(), !index.isEmpty());
        // The section title list stays at 27 entries whatever is blocked, the empty case included,
        // unlike the index bar, which lists only filled sections.
        QCOMPARE(screen->sectionTitles().size(), 27);
    }

    void unblock_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("refused") << true;
        QTest::newRow("done") << false;
    }

    void unblock()
    {
        QFETCH(bool, fails);
        fixture->block(F::kAnna);
        fixture->block(F::kZoe);
        open();
        // Armed after open() so that only the unblock's setBlocked call fails, not anything the
        // first load does.
        if (fails)
            fixture->server().failNext(QStringLiteral("setBlocked"), {MessagingErrorCode::Network, QStringLiteral("网络错误")});
        swipeToUnblock(F::kAnna);
        // Until the service answers the row stays, under the waiting indicator.
        QVERIFY(screen->rowOfUsername(F::kAnna) >= 0);
        // Exactly one waiting hint, with the localized "wait" text.
        QCOMPARE(UiProbe::waitingHints(screen->view()), QStringList{Localization::text("wait")});
        // Lets the service's answer reach the screen before the hint and the rows are checked
        // again.
        F::settle();
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
        if (fails) {
            QCOMPARE(UiProbe::toastText(&fixture->env().window()), QStringLiteral("网络错误"));
            QVERIFY(screen->rowOfUsername(F::kAnna) >= 0);
            // A refused unblock leaves both users blocked on the service, in the order anna then
            // zoe.
            QCOMPARE(fixture->server().blockedUsers(F::kMember), (QStringList{F::kAnna, F::kZoe}));
            return;
        }
        // The last of its letter: the header and index entry go with it.
        QCOMPARE(shown(), (QStringList{QStringLiteral("[Z]"), QStringLiteral("阿明")}));
        QCOMPARE(screen->indexBar()->titles(), QStringList{QStringLiteral("Z")});
        QCOMPARE(fixture->server().blockedUsers(F::kMember), QStringList{F::kZoe});
    }

    // A failed fetch is said, not shown as an empty blacklist.
    void failedFetchKeepsTheList()
    {
        fixture->block(F::kAnna);
        open();
        QCOMPARE(shown(), (QStringList{QStringLiteral("[A]"), QStringLiteral("anna")}));
        fixture->server().failNext(QStringLiteral("fetchBlockedUsers"), {MessagingErrorCode::Network, QStringLiteral("网络错误")});
        // Drags from y=60 down by triggerDistance plus 20 pixels, so the pull passes its
        // threshold. The points are mapped into window coordinates because the drag is delivered
        // to the window.
        UiProbe::drag(screen->tableView()->mapTo(screen->tableView()->window(), QPoint(100, 60)),
                      screen->tableView()->mapTo(screen->tableView()->window(), QPoint(100, 60 + PullRefreshView::triggerDistance + 20)),
                      &fixture->env().window());
        QVERIFY(screen->slimeView()->isRefreshing());
        F::settle();
        QVERIFY(!screen->slimeView()->isRefreshing());
        QCOMPARE(UiProbe::toastText(&fixture->env().window()), QStringLiteral("网络错误"));
        QCOMPARE(shown(), (QStringList{QStringLiteral("[A]"), QStringLiteral("anna")}));
        // The next pull that works shows the list as the service holds it.
        QVERIFY(!fixture->server().setBlocked(F::kMember, F::kZoe, true));
        // Stands in for the next successful pull: the reload must replace the stale list with the
        // service's two users.
        screen->reloadDataSource();
        F::settle();
        QCOMPARE(shown(), (QStringList{QStringLiteral("[A]"), QStringLiteral("anna"), QStringLiteral("[Z]"), QStringLiteral("阿明")}));
    }

    void firstLoadFails()
    {
        fixture->block(F::kAnna);
        // Armed before open(), so the very first fetch fails.
        fixture->server().failNext(QStringLiteral("fetchBlockedUsers"), {MessagingErrorCode::Network, QStringLiteral("网络错误")});
        open();
        QCOMPARE(UiProbe::toastText(&fixture->env().window()), QStringLiteral("网络错误"));
        // After a failed first load, not even a header is shown.
        QVERIFY(shown().isEmpty());
        QVERIFY(!screen->slimeView()->isRefreshing());
    }
};

QTEST_MAIN(TestBlackList)
#include "tst_unlinked_blacklist.moc"
