/*
 * Drives the public group list and detail screens through the fixture's server and checks what the
 * member sees. The list tests open a PublicGroupListViewController through openList, which records
 * every footer state change in footerStates and attaches a model tester. They then page by
 * scrolling to the end and compare the loaded groups, the footer's state and whether the footer
 * lies in the viewport. Server hooks keyed by operation name (failNext, holdAnswers,
 * releaseHeldAnswer) inject failures and reorder answers. The detail tests push a
 * PublicGroupDetailViewController for one group id and tap its footer button, which joins, applies
 * or does nothing depending on the group's style.
 */
#include "contacts/ChatGroupDetailViewController.h"
#include "contacts/GettingMoreFooterView.h"
#include "contacts/PublicGroupDetailViewController.h"
#include "contacts/PublicGroupListViewController.h"
#include "core/SubjectListFrame.h"
#include "contacts/TitleDetailCell.h"
#include "core/BaseTableViewCell.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "core/RealtimeSearchUtil.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LongPressRecognizer.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/VisibleRowWidgets.h"
#include "tests/contacts/GroupsFixture.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {
// Owner of every group these tests create; as a peer it also receives join applications and sends
// invitations.
const QString kPublicOwner = QStringLiteral("13800000300");
// Server operation name for fetching a page of public groups, the one failed or held to steer the
// list's paging.
const QString kOperation = QStringLiteral("fetchPublicGroups");
} // namespace

// The public groups: pages, the footer, finding by subject or id, the details and joining.
class TestPublicGroups : public QObject {
    Q_OBJECT

    std::unique_ptr<GroupsFixture> fx;
    // Checks the list model's structure and signals as rows change, failing the running test
    // through QtTest on any breach; each openList call replaces it.
    std::unique_ptr<QAbstractItemModelTester> tester;
    // Every value the footer's stateChanged signal carried since the last openList, in order, as
    // raw ints.
    QList<int> footerStates;

    // `count` public groups of `owner`, by style, in id order.
    QList<MessagingGroup> makePublic(int count, GroupStyle style = GroupStyle::PublicOpenJoin)
    {
        QList<MessagingGroup> made;
        for (int i = 0; i < count; ++i)
            made << fx->makeGroup(kPublicOwner, {}, style, QStringLiteral("公开群%1").arg(i + 1));
        return made;
    }

    PublicGroupListViewController *openList()
    {
        auto *screen = new PublicGroupListViewController;
        // Cleared before the push so that the sequence starts with this screen's first page.
        footerStates.clear();
        fx->navigation()->pushViewController(screen, false);
        // Connected before the settle, so the first page's state changes are recorded too; with
        // the screen as context, the connection goes when the screen is destroyed.
        connect(screen->footerView(), &GettingMoreFooterView::stateChanged, screen, [this](int state) { footerStates << state; });
        // Attached before the settle, so whatever the first answer inserts into the model is
        // checked as well.
        tester = std::make_unique<QAbstractItemModelTester>(screen->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        // After this the first page is in: 50 rows when at least 50 groups exist.
        GroupsFixture::settle();
        return screen;
    }

    static void scrollToEnd(PublicGroupListViewController *screen)
    {
        QScrollBar *bar = screen->tableView()->verticalScrollBar();
        // Setting 0 first makes the jump to the maximum a real value change even when the view is
        // already at the bottom, so each call reaches the end again and asks for the next page.
        bar->setValue(0);
        bar->setValue(bar->maximum());
        // Lets the next page's answer arrive before the caller looks.
        GroupsFixture::settle();
    }

    // Whether the member sees the footer: it is the list's last row, in the viewport only when
    // scrolled down to it.
    static bool footerInView(PublicGroupListViewController *screen)
    {
        // Flushes pending layout requests so that the footer's geometry reflects the latest rows
        // before it is compared with the viewport.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget *footer = screen->footerView();
        QWidget *viewport = screen->tableView()->viewport();
        // The footer counts only as a visible child of the viewport that overlaps the viewport's
        // rect; a footer laid out below the scrolled area fails the intersect.
        return footer && footer->isVisible() && footer->parentWidget() == viewport
            && viewport->rect().intersects(footer->geometry());
    }

    static QStringList ids(const QList<MessagingGroup> &groups)
    {
        QStringList list;
        for (const MessagingGroup &group : groups)
            list << group.groupId;
        return list;
    }

    static QStringList resultTexts(PublicGroupListViewController *screen)
    {
        QStringList texts;
        QTableView *table = screen->searchController()->searchResultsTableView();
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            // A row without a BaseTableViewCell widget reads as "?", so a comparison shows where a
            // widget is missing instead of a shorter list.
            auto *cell = qobject_cast<BaseTableViewCell *>(table->indexWidget(table->model()->index(row, 0)));
            texts << (cell ? cell->textLabel()->text() : QStringLiteral("?"));
        }
        return texts;
    }

    PublicGroupDetailViewController *openDetail(const QString &groupId)
    {
        auto *screen = new PublicGroupDetailViewController(groupId);
        fx->push(screen);
        return screen;
    }

private Q_SLOTS:
    // Installed once, so Localization::text keys resolve in every test.
    void initTestCase() { Localization::install(); }
    // A fresh fixture for each test function and each data row.
    void init() { fx = std::make_unique<GroupsFixture>(); }
    void cleanup()
    {
        // The model tester, which watches a list screen's model, is released before the fixture is
        // torn down.
        tester.reset();
        fx.reset();
    }

    // 120 groups: the first page, two next pages, then the end of the list.
    void paging()
    {
        const QList<MessagingGroup> made = makePublic(120);
        PublicGroupListViewController *screen = openList();
        // The page size is 50, so 120 groups load as 50, then 100, then 120.
        QCOMPARE(screen->dataSource().size(), 50);
        QCOMPARE(screen->footerView()->state(), int(GettingMoreFooterView::HasMore));
        scrollToEnd(screen);
        QCOMPARE(screen->dataSource().size(), 100);
        scrollToEnd(screen);
        QCOMPARE(ids(screen->dataSource()), ids(made));
        // A 1 comes from the first page, 2 and 1 from the second, and 2 and 3 from the last, after
        // which the footer reads noMore.
        QCOMPARE(footerStates, (QList<int>{1, 2, 1, 2, 3}));
        QVERIFY(screen->footerView()->label()->isVisible());
        QCOMPARE(screen->footerView()->label()->text(), Localization::text("noMore"));
        // The end asks for nothing more.
        scrollToEnd(screen);
        // A further scroll at the end emits no state, so no fetch starts.
        QCOMPARE(footerStates.size(), 5);
        QCOMPARE(screen->model()->rowCount(), 120 + 1);  // and the footer
    }

    void footerScrollsWithTheList_data()
    {
        // Each row gives the groups created, the pages loaded before looking, whether the view
        // ends at the bottom, and the footer state then expected.
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("atTheEnd");
        QTest::addColumn<int>("state");
        QTest::newRow("first page, more below") << 120 << 1 << false << int(GettingMoreFooterView::HasMore);
        QTest::newRow("first page, scrolled to its end: loading") << 120 << 1 << true << int(GettingMoreFooterView::Loading);
        QTest::newRow("second page, more below") << 120 << 2 << false << int(GettingMoreFooterView::HasMore);
        QTest::newRow("last page, scrolled to the end") << 120 << 3 << true << int(GettingMoreFooterView::NoMore);
        QTest::newRow("last page, scrolled back up") << 120 << 3 << false << int(GettingMoreFooterView::NoMore);
        // Three rows fit in the viewport, so the footer is in view without scrolling, and one
        // short page already means NoMore.
        QTest::newRow("one short page, all in view") << 3 << 1 << false << int(GettingMoreFooterView::NoMore);
    }

    // The footer is the list's last row: what it says shows only under the last group, never
    // while groups remain below.
    void footerScrollsWithTheList()
    {
        QFETCH(int, groups);
        QFETCH(int, pages);
        QFETCH(bool, atTheEnd);
        QFETCH(int, state);
        makePublic(groups);
        PublicGroupListViewController *screen = openList();
        // Runs pages - 1 scrolls, because openList brings the first page.
        for (int page = 1; page < pages; ++page)
            scrollToEnd(screen);
        // For example, 120 groups and 2 pages give qMin(120, 2 * kPageSize) = 100; 3 groups and 1
        // page give 3.
        QCOMPARE(screen->dataSource().size(), qMin(groups, pages * PublicGroupListViewController::kPageSize));
        QScrollBar *bar = screen->tableView()->verticalScrollBar();
        bar->setValue(0);
        // Looked at as the member gets there, before a next page's answer can come.
        if (atTheEnd)
            bar->setValue(bar->maximum());
        // No settle has run since the scroll, so a first-page scroll to the end still shows
        // Loading.
        QCOMPARE(screen->footerView()->state(), state);
        // True only when the rows' total height is under the viewport's, as in the 3-group row.
        const bool allInView = groups * SubjectListFrame::kRowHeight < screen->tableView()->viewport()->height();
        QCOMPARE(footerInView(screen), atTheEnd || allInView);
        if (state == int(GettingMoreFooterView::NoMore))
            QVERIFY(screen->footerView()->label()->isVisible());
        // Lets any page asked for by the last scroll answer before the fixture goes.
        GroupsFixture::settle();
    }

    // 5,000 groups paged in to the end: the rows hold about a screenful of widgets, and no row
    // watches the application's events.
    void fiveThousandGroups()
    {
        // The 5,000 groups are created directly on the server, not one by one through makePublic.
        fx->peer(kPublicOwner);
        GroupDraft draft;
        draft.style = GroupStyle::PublicOpenJoin;
        for (int i = 0; i < 5000; ++i) {
            draft.subject = QStringLiteral("公开群%1").arg(i + 1);
            QVERIFY(fx->server().createGroup(kPublicOwner, draft).ok());
        }
        // Every long-press watch filters the whole application's events: none may come per row.
        const auto watches = [] {
            // Counts recognizers under the application object and under every top-level window.
            qsizetype count = qApp->findChildren<LongPressRecognizer *>().size();
            for (QWidget *window : QApplication::topLevelWidgets())
                count += window->findChildren<LongPressRecognizer *>().size();
            return count;
        };
        // Baseline taken before the list opens, so the comparison at the end covers only what the
        // list adds.
        const qsizetype watchesBefore = watches();
        PublicGroupListViewController *screen = openList();
        QTableView *table = screen->tableView();
        // Rows that can be at least partly visible at once. For example, a 600-pixel viewport and
        // 60-pixel rows give 600 / 60 + 1 = 11.
        const int visibleRows = table->viewport()->height() / SubjectListFrame::kRowHeight + 1;
        // Rows kept alive above and below the viewport. With 60-pixel rows and a 120-pixel margin,
        // 2 * (120 / 60 + 1) = 6, which allows 17 cells, or 18 row widgets counting the footer.
        const int margin = 2 * (VisibleRowWidgets::kMargin / SubjectListFrame::kRowHeight + 1);
        int most = 0;
        // An empty cursor ends the loop, because no further page remains to ask for.
        while (!screen->cursor().isEmpty()) {
            scrollToEnd(screen);
            // Runs pending deleteLater calls so that cells released by scrolling are gone before
            // they are counted.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // most keeps the peak number of cell widgets in the viewport across every page.
            most = qMax(most, int(table->viewport()->findChildren<BaseTableViewCell *>().size()));
            // Row widgets of any kind, the footer included.
            int widgets = 0;
            for (int row = 0; row < screen->model()->rowCount(); ++row)
                widgets += table->indexWidget(screen->model()->index(row, 0)) ? 1 : 0;
            // The + 1 admits the footer's row widget.
            QVERIFY2(widgets <= visibleRows + margin + 1, qPrintable(QStringLiteral("%1 row widgets").arg(widgets)));
        }
        QCOMPARE(screen->dataSource().size(), 5000);
        QCOMPARE(screen->footerView()->state(), int(GettingMoreFooterView::NoMore));
        QVERIFY2(most <= visibleRows + margin, qPrintable(QStringLiteral("%1 rows alive").arg(most)));
        // Back to the top: the first rows are there again, the last ones gone.
        table->verticalScrollBar()->setValue(0);
        // Flushes deletions again so that cells of the bottom rows no longer count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<BaseTableViewCell *> cells = table->viewport()->findChildren<BaseTableViewCell *>();
        QVERIFY(cells.size() <= visibleRows + margin);
        auto *first = qobject_cast<BaseTableViewCell *>(table->indexWidget(screen->model()->index(0, 0)));
        QVERIFY(first);
        QCOMPARE(first->textLabel()->text(), QStringLiteral("公开群1"));
        // The last row's widget was released once it left the kept range.
        QVERIFY(!table->indexWidget(screen->model()->index(4999, 0)));
        // No long-press watch at all in this list, none per row in any.
        QVERIFY(screen->view()->findChildren<LongPressRecognizer *>().isEmpty());
        // Equal counts show that the list left no recognizer anywhere in the application.
        QCOMPARE(watches(), watchesBefore);
    }

    void emptyList()
    {
        PublicGroupListViewController *screen = openList();
        QCOMPARE(screen->model()->rowCount(), 1);  // the footer alone
        // A single emission: the empty answer goes straight to 3, the value paging ends on.
        QCOMPARE(footerStates, QList<int>{3});
        // With no rows above it, the footer lies inside the viewport.
        QVERIFY(footerInView(screen));
    }

    // A failed next page shows the failure and asks the same page again.
    void failedNextPage()
    {
        // 70 groups make a 50-row first page and a 20-row second page.
        makePublic(70);
        PublicGroupListViewController *screen = openList();
        // The cursor before the failing fetch, compared afterwards to show that the failure left
        // it unchanged.
        const QString cursor = screen->cursor();
        // Only the next fetchPublicGroups call fails; the retry goes through.
        fx->server().failNext(kOperation, {MessagingErrorCode::Network, QStringLiteral("offline")});
        scrollToEnd(screen);
        QCOMPARE(screen->footerView()->state(), int(GettingMoreFooterView::Failed));
        QCOMPARE(screen->footerView()->label()->text(), Localization::text("loadDataFailed"));
        // Because the cursor is unchanged, the retry asks for the same second page.
        QCOMPARE(screen->cursor(), cursor);
        QCOMPARE(screen->dataSource().size(), 50);
        scrollToEnd(screen);
        QCOMPARE(screen->dataSource().size(), 70);
        // A 1 for the first page, then 2 and 4 for the failed fetch, then 2 and 3 for the retry
        // that reaches the end.
        QCOMPARE(footerStates, (QList<int>{1, 2, 4, 2, 3}));
    }

    void failedFirstPageKeepsTheList()
    {
        makePublic(3);
        PublicGroupListViewController *screen = openList();
        fx->server().failNext(kOperation, {MessagingErrorCode::Network, QStringLiteral("offline")});
        // Emitted directly, as a pull gesture would emit it.
        Q_EMIT screen->slimeView()->refreshRequested();
        // Right after the emit, before any answer, the pull view is no longer refreshing.
        QVERIFY(!screen->slimeView()->isRefreshing());
        GroupsFixture::settle();
        // The failed refresh keeps the three rows already shown.
        QCOMPARE(screen->dataSource().size(), 3);
        QCOMPARE(screen->footerView()->state(), int(GettingMoreFooterView::Failed));
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
    }

    // A page asked before a refresh, answered after the fresh first page, is dropped.
    void refreshDropsAnOlderPage()
    {
        const QList<MessagingGroup> made = makePublic(120);
        PublicGroupListViewController *screen = openList();
        scrollToEnd(screen); // the second page
        // From here on, answers to page fetches wait until they are released.
        fx->server().holdAnswers(kOperation, true);
        scrollToEnd(screen); // the third page, held
        QVERIFY(screen->isGettingMore());
        Q_EMIT screen->slimeView()->refreshRequested(); // the first page, held
        // Releases one held answer, so the refresh's first page lands while the older third page
        // is still held.
        fx->server().releaseHeldAnswer(kOperation, 1);
        GroupsFixture::settle();
        // Turning holding off lets the remaining answer, the older third page, through; the list
        // must ignore it.
        fx->server().holdAnswers(kOperation, false);
        GroupsFixture::settle();
        QCOMPARE(ids(screen->dataSource()), ids(made.mid(0, 50)));
        // The cursor is the id of the last loaded group, here made.at(49), so the next scroll asks
        // for rows 51 to 100.
        QCOMPARE(screen->cursor(), made.at(49).groupId);
        QVERIFY(!screen->isGettingMore());
        scrollToEnd(screen);
        // The dropped third page added no rows, and paging resumes from the fresh cursor.
        QCOMPARE(ids(screen->dataSource()), ids(made.mid(0, 100)));
    }

    void searchButton_data()
    {
        // typed is the text entered, where "id:N" stands for made.at(N)'s id. loaded says whether
        // that group is among the 50 loaded rows, results lists the expected result texts, and
        // toast is the key of the expected toast, empty for none.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QString>("toast");

        // Among the 50 loaded subjects only 公开群7 contains this text, because 公开群70 and higher are
        // not loaded.
        QTest::newRow("realtime results stay") << "公开群7" << true << QStringList{"公开群7"} << "";
        QTest::newRow("a loaded id") << "id:1" << true << QStringList{"公开群2"} << "";
        // made.at(60), subject 公开群61, lies beyond the first page, so the service has to find it.
        QTest::newRow("an id looked up") << "id:60" << false << QStringList{"公开群61"} << "";
        // 999 matches no group id, giving no results and the notFound toast.
        QTest::newRow("no such id") << "999" << false << QStringList{} << "notFound";
    }

    void searchButton()
    {
        QFETCH(QString, typed);
        QFETCH(bool, loaded);
        QFETCH(QStringList, results);
        QFETCH(QString, toast);

        // 61 groups: the first page loads 50, which leaves made.at(60) unloaded.
        const QList<MessagingGroup> made = makePublic(61);
        PublicGroupListViewController *screen = openList();
        if (typed.startsWith(QLatin1String("id:")))
            typed = made.at(typed.mid(3).toInt()).groupId;
        if (loaded) // a loaded group is found without asking the service
            fx->server().failNext(QStringLiteral("findPublicGroup"), {MessagingErrorCode::Network, QStringLiteral("offline")});
        // The field gets focus first so that the Return key reaches it.
        screen->searchBar()->textField()->setFocus();
        screen->searchBar()->setText(typed);
        // The realtime search answers first, however long its worker takes.
        QTRY_VERIFY(RealtimeSearchUtil::currentUtil()->isIdle());
        GroupsFixture::settle();
        QTest::keyClick(screen->searchBar()->textField(), Qt::Key_Return); // the keyboard's search key
        GroupsFixture::settle();
        // Waits, because results can arrive after an asynchronous lookup.
        QTRY_COMPARE(resultTexts(screen), results);
        QCOMPARE(UiProbe::toastText(), toast.isEmpty() ? QString() : Localization::text(toast));
    }

    void isJoined_data()
    {
        // member says whether kMember belongs to the group, and flipFlag whether the asked copy's
        // isPublic differs from the fetched one. absent asks with no group, and joined is the
        // expected answer.
        QTest::addColumn<bool>("member");
        QTest::addColumn<bool>("flipFlag");
        QTest::addColumn<bool>("absent");
        QTest::addColumn<bool>("joined");

        QTest::newRow("a member") << true << false << false << true;
        QTest::newRow("same id, other public flag") << true << true << false << false;
        QTest::newRow("not a member") << false << false << false << false;
        QTest::newRow("no group") << false << false << true << false;
    }

    void isJoined()
    {
        QFETCH(bool, member);
        QFETCH(bool, flipFlag);
        QFETCH(bool, absent);
        QFETCH(bool, joined);

        MessagingGroup group = fx->makeGroup(kPublicOwner, member ? QStringList{GroupsFixture::kMember} : QStringList{},
                                             GroupStyle::PublicOpenJoin);
        // Brings the client's own group list up to date, so isJoined has the member's groups to
        // compare against.
        fx->fetchGroups();
        if (flipFlag)
            group.isPublic = !group.isPublic;
        // An empty optional must read as not joined.
        const std::optional<MessagingGroup> asked = absent ? std::nullopt : std::optional<MessagingGroup>(group);
        QCOMPARE(PublicGroupDetailViewController::isJoined(asked), joined);
    }

    void detail()
    {
        // An empty subject, with kMember already a member.
        const MessagingGroup group = fx->makeGroup(kPublicOwner, {GroupsFixture::kMember}, GroupStyle::PublicOpenJoin, QString());
        fx->fetchGroups();
        PublicGroupDetailViewController *screen = openDetail(group.groupId);
        QCOMPARE(screen->nameLabel()->text(), group.groupId); // no subject: the id
        // A member sees a disabled button that reads group.joined.
        QVERIFY(!screen->footerButton()->isEnabled());
        QCOMPARE(screen->footerButton()->text(), Localization::text("group.joined"));
        // Row 0 is the owner cell, titled group.owner, with the owner's user name as its detail.
        auto *owner = qobject_cast<TitleDetailCell *>(screen->tableView()->indexWidget(screen->model()->index(0, 0)));
        QCOMPARE(owner->textLabel()->text(), Localization::text("group.owner"));
        QCOMPARE(owner->detailTextLabel()->text(), kPublicOwner);
        // This group's second row is 50 pixels high, against the taller rows checked for long
        // descriptions.
        QCOMPARE(screen->tableView()->rowHeight(1), 50);
        // Its title reads as the group pages' other buttons do, those of the group's details.
        auto *details = new ChatGroupDetailViewController(group.groupId);
        fx->push(details);
        const QFontInfo neighbour(details->clearButton()->font());
        QCOMPARE(QFontInfo(screen->footerButton()->font()).pixelSize(), neighbour.pixelSize());
        QCOMPARE(QFontInfo(screen->footerButton()->font()).family(), neighbour.family());
    }

    // At another window width the name, the join button and the description's height follow.
    void detailFollowsTheWidth()
    {
        GroupDraft draft;
        draft.subject = QStringLiteral("长简介");
        // 60 characters, enough to wrap onto more lines at a narrower width.
        draft.description = QString(60, QChar(u'牌'));
        draft.style = GroupStyle::PublicOpenJoin;
        const MessagingGroup group = fx->peer(kPublicOwner).createGroup(draft).value;
        PublicGroupDetailViewController *screen = openDetail(group.groupId);
        // Waits until the details have arrived, so the row heights include the description.
        QTRY_VERIFY(screen->group().has_value());
        // The description row's height at the starting width.
        const int tallAt375 = screen->tableView()->rowHeight(1);
        // Narrows the window to 320 and keeps its height.
        QVERIFY(UiProbe::resizeWindow(&fx->env().window(), QSize(320, fx->env().window().height())));
        // 40-pixel margins on each side give x 40 and width 320 - 80 = 240; the button sits 20
        // from the top and is 40 high.
        QCOMPARE(screen->footerButton()->geometry(), QRect(40, 20, 320 - 80, 40));
        // The name label leaves 100 pixels of the row to the rest, so it is 220 wide at 320.
        QCOMPARE(screen->nameLabel()->width(), 320 - 100);
        // Fewer characters per line mean more lines, so the row grows.
        QVERIFY(screen->tableView()->rowHeight(1) > tallAt375);
    }

    void longDescription()
    {
        peerGroupWithDescription(QString(300, QChar(u'牌')));
    }

    // It takes an argument, so QtTest does not run it as a test function of its own;
    // longDescription reaches it.
    void peerGroupWithDescription(const QString &description)
    {
        GroupDraft draft;
        draft.subject = QStringLiteral("长简介");
        draft.description = description;
        draft.style = GroupStyle::PublicOpenJoin;
        const MessagingGroup group = fx->peer(kPublicOwner).createGroup(draft).value;
        PublicGroupDetailViewController *screen = openDetail(group.groupId);
        // The description row grows past 70 to hold the 300 characters.
        QVERIFY(screen->tableView()->rowHeight(1) > 70);
    }

    void failedDetails()
    {
        const MessagingGroup group = fx->makeGroup(kPublicOwner, {}, GroupStyle::PublicOpenJoin);
        // The details fetch for this screen fails once.
        fx->server().failNext(QStringLiteral("fetchGroup"), {MessagingErrorCode::Network, QStringLiteral("offline")});
        PublicGroupDetailViewController *screen = openDetail(group.groupId);
        // No group was loaded, so the name stays empty, and no toast reports the failure.
        QCOMPARE(screen->nameLabel()->text(), QString());
        QVERIFY(UiProbe::toastTexts().isEmpty());
        QVERIFY(screen->footerButton()->isEnabled());
        // Although the button is enabled, the tap must bring no prompt, no waiting hint and no
        // navigation.
        UiProbe::tap(screen->footerButton());
        GroupsFixture::settle();
        QVERIFY(!UiProbe::alert());
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
        QCOMPARE(fx->top(), screen);
    }

    void join_data()
    {
        // style is the GroupStyle as an int: 3 for the open groups and 2 for approval, as the row
        // names say. message is typed into the approval prompt, and fails says whether the server
        // refuses. toast is a localization key, or literal text after "=", empty for none. leaves
        // says whether the screen returns to the list.
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("leaves");

        QTest::newRow("open group") << 3 << "" << false << "" << true;
        QTest::newRow("open group, refused") << 3 << "" << true << "group.join.fail" << false;
        QTest::newRow("approval, a message") << 2 << "请通过" << false << "group.sendApplyRepeat" << false;
        // An empty message still sends the application.
        QTest::newRow("approval, empty message") << 2 << "" << false << "group.sendApplyRepeat" << false;
        // The server's own error text is shown as it came.
        QTest::newRow("approval, refused") << 2 << "x" << true << "=application refused" << false;
    }

    void join()
    {
        QFETCH(int, style);
        QFETCH(QString, message);
        QFETCH(bool, fails);
        QFETCH(QString, toast);
        QFETCH(bool, leaves);

        const MessagingGroup group = fx->makeGroup(kPublicOwner, {}, GroupStyle(style), QStringLiteral("牌友会"));
        // The inbox is emptied so that only this test's application is counted.
        RemotePeer owner = fx->peer(kPublicOwner);
        owner.clearInbox();
        // A list under the detail screen, so a successful join shows up as returning to it.
        auto *list = new PublicGroupListViewController;
        fx->push(list);
        PublicGroupDetailViewController *screen = openDetail(group.groupId);
        QVERIFY(screen->footerButton()->isEnabled());
        if (fails) {
            // The operation that fails depends on the style: joining an open group, or applying to
            // an approval group.
            fx->server().failNext(style == 3 ? QStringLiteral("joinPublicGroup") : QStringLiteral("applyToGroup"),
                                  {MessagingErrorCode::NotAllowed, QStringLiteral("application refused")});
        }
        // Waits for an active window before the tap and the typing into the prompt.
        fx->env().window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fx->env().window()));
        UiProbe::tap(screen->footerButton());
        GroupsFixture::settle();
        // Approval groups ask for a message in an alert before applying.
        if (style == 2) {
            AlertView *alert = UiProbe::alert();
            QVERIFY(alert);
            QCOMPARE(alert->message(), Localization::text("saySomething"));
            // Typed as soon as the prompt opens.
            QVERIFY(UiProbe::type(message));
            QCOMPARE(alert->textFieldAtIndex(0)->text(), message);
            QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
            GroupsFixture::settle();
            if (!fails) {
                // The owner receives one joinApplication envelope whose reason is exactly the
                // typed message, even when it is empty.
                const QList<QJsonObject> applications = owner.envelopes(QStringLiteral("joinApplication"));
                QCOMPARE(applications.size(), 1);
                QCOMPARE(applications.first().value(QStringLiteral("reason")).toString(), message);
            }
        }
        // For example, "=application refused" yields that literal text, "group.join.fail" yields
        // its translation, and an empty toast yields none.
        const QString expected = toast.startsWith(u'=') ? toast.mid(1) : (toast.isEmpty() ? QString() : Localization::text(toast));
        QCOMPARE(UiProbe::toastText(), expected);
        // Only a joined open group returns to the list.
        QCOMPARE(fx->top() == list, leaves);
        if (!leaves)
            QVERIFY(screen->footerButton()->isEnabled());
        // Membership is read from the client's own groups and must match whether the screen left.
        const bool member = std::any_of(fx->client()->groups().cbegin(), fx->client()->groups().cend(),
                                        [&group](const MessagingGroup &own) { return own.groupId == group.groupId; });
        QCOMPARE(member, leaves);
    }

    void followsMembership_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("how"); // how the member comes in while the page is open
        // Applies by approval, then the owner accepts the application.
        QTest::newRow("application accepted") << 2 << "accepted";
        // The invitation lands while the application prompt is still open.
        QTest::newRow("invited while the prompt is open") << 2 << "invited, prompt open";
        QTest::newRow("open group, invited") << 3 << "invited";
    }

    // The member comes in while the page is open: its button turns to the joined state, and a
    // tap sends nothing more.
    void followsMembership()
    {
        QFETCH(int, style);
        QFETCH(QString, how);
        const MessagingGroup group = fx->makeGroup(kPublicOwner, {}, GroupStyle(style), QStringLiteral("牌友会"));
        RemotePeer owner = fx->peer(kPublicOwner);
        owner.clearInbox();
        PublicGroupDetailViewController *screen = openDetail(group.groupId);
        QVERIFY(screen->footerButton()->isEnabled());
        fx->env().window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fx->env().window()));
        int applied = 0;
        if (how == QLatin1String("accepted")) {
            QVERIFY(UiProbe::tap(screen->footerButton()));
            GroupsFixture::settle();
            // Confirms the prompt with an empty message.
            QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
            GroupsFixture::settle();
            QCOMPARE(UiProbe::toastText(), Localization::text("group.sendApplyRepeat"));
            applied = 1;
            QVERIFY(!owner.answerApplication(group.groupId, GroupsFixture::kMember, true));
        } else {
            if (how == QLatin1String("invited, prompt open")) {
                QVERIFY(UiProbe::tap(screen->footerButton()));
                GroupsFixture::settle();
                QVERIFY(UiProbe::alert());
            }
            // An invitation brings the member in without any application.
            QVERIFY(owner.invite(group.groupId, {GroupsFixture::kMember}, QStringLiteral("来玩")).ok());
        }
        GroupsFixture::settle();
        if (how == QLatin1String("invited, prompt open")) {
            // Confirming the prompt after membership has arrived must send nothing and show no
            // toast.
            QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
            GroupsFixture::settle();
            QCOMPARE(UiProbe::toastTexts(), QStringList());
        }
        // However the member came in, the open screen turns its button to the disabled joined
        // state and stays on top.
        QVERIFY(!screen->footerButton()->isEnabled());
        QCOMPARE(screen->footerButton()->text(), Localization::text("group.joined"));
        // Only the accepted path sent an application.
        QCOMPARE(owner.envelopes(QStringLiteral("joinApplication")).size(), applied);
        QCOMPARE(fx->top(), screen);
    }

    void privateStylesDoNothing_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("owner invites") << 0;
        QTest::newRow("members invite") << 1;
    }

    void privateStylesDoNothing()
    {
        QFETCH(int, style);
        // kMember is already a member of the group.
        const MessagingGroup group = fx->makeGroup(kPublicOwner, {GroupsFixture::kMember}, GroupStyle(style));
        PublicGroupDetailViewController *screen = openDetail(group.groupId);
        // The group is loaded, so the absence of any reaction below does not come from missing
        // details.
        QVERIFY(screen->group().has_value());
        UiProbe::tap(screen->footerButton());
        GroupsFixture::settle();
        // A tap on these styles brings no prompt, no toast and no navigation.
        QVERIFY(!UiProbe::alert());
        QVERIFY(UiProbe::toastTexts().isEmpty());
        QCOMPARE(fx->top(), screen);
    }
};

QTEST_MAIN(TestPublicGroups)
#include "tst_contacts_publicgroups.moc"
