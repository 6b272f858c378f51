/*
 * Tests the contact chooser that group screens open, against an embedded messaging server seeded
 * with accounts, four friendships, one pending request and one block. Each test calls open() to
 * push a ContactSelectionViewController onto a navigation controller. open() also attaches a
 * GroupScreen delegate, which records each reported selection and returns a set answer, and a
 * model tester that checks the chooser's model as it changes. Rows and buttons are tapped through
 * UiProbe, and results are read back from the chooser's selection, tick state, footer tiles and
 * section data. init builds the server, signed-in client and window for every test, and cleanup
 * takes them down in roughly the reverse order. The last tests exercise the remark strip of
 * EMRemarkImageView and the delete and click paths of ContactView on their own.
 */
#include "contacts/ContactSelectionViewController.h"
#include "contacts/ContactView.h"
#include "contacts/EMRemarkImageView.h"
#include "contacts/Main_CardFriendsController.h"
#include "core/BaseTableViewCell.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/ui/ElidingLabel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/Window.h"
#include "tests/support/MessagingFixture.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMembers.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {
using TestMembers::kMember;
// Every seeded username is phone-number shaped, so they all file under "#" and all contain "0000",
// the text searched in tickingInTheResults. They differ only in the last digit, which fixes their
// text order.
const QString kBuddyZhang = QStringLiteral("13800000001");
const QString kBuddyAnna = QStringLiteral("13800000002");
const QString kBuddyZhao = QStringLiteral("13800000003");
const QString kAskedBuddy = QStringLiteral("13800000004");   // asked, not yet a buddy
const QString kBlockedBuddy = QStringLiteral("13800000005"); // a blocked buddy is still offered
using TestMembers::kPassword;

// Thirty rounds of flushing posted events let chains of deferred work finish, where one posted
// event posts another. It never waits on a timer, so anything slower needs QTRY_ instead.
void settleChooser()
{
    for (int round = 0; round < 30; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A group screen that hears the choice.
struct GroupScreen : QObject, EMChooseViewDelegate {
    // Returned to the chooser when Done is tapped; doneAnswers sets it to false to check that a
    // refused choice keeps the chooser open.
    bool answer = true;
    // One entry is appended per report, so its size counts how many times Done reached the
    // delegate.
    QList<QStringList> received;
    bool viewControllerDidFinishSelectedSources(EMChooseViewController *, const QStringList &sources) override
    {
        received.append(sources);
        return answer;
    }
};

// Records each username a ContactView reports on click; contactView holds it in a unique_ptr so it
// can be destroyed while the tile lives on.
struct Grid : QObject, ContactViewDelegate {
    QStringList clicked;
    void callBackContactViewDelegateClick(const QString &username) override { clicked.append(username); }
};
} // namespace

// The contact chooser of the group screens against the embedded messaging service.
class TestContactChooser : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<EmbeddedServer> server;
    std::unique_ptr<NavigationController> navigation;
    std::unique_ptr<QAbstractItemModelTester> tester;
    // A QPointer goes null if the chooser is deleted after being popped, so comparing
    // chooser.data() with the top view controller stays valid.
    QPointer<ContactSelectionViewController> chooser;
    // Lives as long as the test object, so it outlives every chooser; init resets its answer and
    // its record.
    GroupScreen group;

    // members are the usernames passed in as already in the group. The model tester is attached
    // only after the push, with QtTest reporting, so any inconsistency in the chooser's model
    // fails the current test.
    void open(const QStringList &members = {})
    {
        chooser = new ContactSelectionViewController(members);
        chooser->setDelegate(&group);
        navigation->pushViewController(chooser, false);
        tester = std::make_unique<QAbstractItemModelTester>(chooser->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        settleChooser();
    }

    // rowOfRecord gives -1 for a username the chooser does not offer, as
    // offersFollowedBuddiesByUserName checks.
    void tap(const QString &username) { UiProbe::tapRow(chooser->tableView(), chooser->rowOfRecord(username)); }

    // Remarks of the footer strip in display order, compared with the selection to show the strip
    // follows ticks and unticks.
    QStringList tiles() const
    {
        QStringList names;
        for (EMRemarkImageView *tile : chooser->footerTiles())
            names << tile->remark();
        return names;
    }

private Q_SLOTS:
    void initTestCase() { Localization::install(); }

    void init()
    {
        env = std::make_unique<TestEnvironment>();
        // A fresh in-memory server per test, so accounts and friendships never carry over between
        // tests.
        server = std::make_unique<EmbeddedServer>(QStringLiteral(":memory:"));
        for (const QString &name : {kMember, kBuddyZhang, kBuddyAnna, kBuddyZhao, kAskedBuddy, kBlockedBuddy})
            QVERIFY(!server->createAccount(name, kPassword));
        // kAskedBuddy is left out here and only sent a request below, and kBlockedBuddy is made a
        // friend first and blocked afterwards.
        for (const QString &name : {kBuddyZhao, kBuddyZhang, kBuddyAnna, kBlockedBuddy})
            server->makeFriends(kMember, name);
        QVERIFY(!server->requestBuddy(kMember, kAskedBuddy, QString()));
        QVERIFY(!server->setBlocked(kMember, kBlockedBuddy, true));
        // Signs the member in with storage under the environment's root; a non-empty loginInfo
        // confirms the sign-in took.
        auto *client = MessagingFixture::signIn(server.get(), env->root() + QStringLiteral("/messaging"));
        QVERIFY(!client->loginInfo().isEmpty());
        group.answer = true;
        group.received.clear();
        // A plain root controller lets a test see whether the chooser is still on top after Done.
        navigation = std::make_unique<NavigationController>(new ViewController);
        env->window().setRootViewController(navigation.get());
        env->window().show();
    }

    void cleanup()
    {
        // The tester watches the chooser's model, so it goes first; the window drops its root
        // before the navigation controller is destroyed.
        tester.reset();
        env->window().setRootViewController(nullptr);
        navigation.reset();
        MessagingClient::resetShared();
        server.reset();
        env.reset();
    }

    void offersFollowedBuddiesByUserName()
    {
        open();
        QCOMPARE(UiProbe::navigationTitle(&env->window()), Localization::text("title.chooseContact"));
        // Phone numbers all file under "#", ordered as text; the one asked is not offered.
        QCOMPARE(chooser->sectionTitles().size(), 27);
        QCOMPARE(chooser->indexBar()->titles(), QStringList{QStringLiteral("#")});
        // The "#" section is the last section, and its rows run 01, 02, 03, 05 by the numbers'
        // last digits.
        QCOMPARE(chooser->dataSource().last(), (QStringList{kBuddyZhang, kBuddyAnna, kBuddyZhao, kBlockedBuddy}));
        QCOMPARE(chooser->rowOfRecord(kAskedBuddy), -1);
        QCOMPARE(chooser->doneButton()->text(), Localization::text("ok"));
        // An empty string finds no section, while "anna" finds section 0.
        QCOMPARE(chooser->sectionForString(QString()), -1);
        QCOMPARE(chooser->sectionForString(QStringLiteral("anna")), 0);
    }

    // A buddy is filed under the letter of the name the chooser shows, as 通讯录 files them.
    void filesNamesUnderTheirLetters_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("letter");
        // Each row pairs a nickname saved for kBuddyZhao with the header it must stand under; an
        // empty nickname saves no profile, so the number itself is shown and filed.
        QTest::newRow("a Chinese name") << QStringLiteral("张三") << QStringLiteral("Z");
        QTest::newRow("a Latin name") << QStringLiteral("anna") << QStringLiteral("A");
        QTest::newRow("Latin after Chinese") << QStringLiteral("老K") << QStringLiteral("L");
        QTest::newRow("a digit first") << QStringLiteral("3号桌") << QStringLiteral("#");
        QTest::newRow("no name: the number") << QString() << QStringLiteral("#");
    }
    void filesNamesUnderTheirLetters()
    {
        QFETCH(QString, nickname);
        QFETCH(QString, letter);
        // The profile must be in memory before open(), since the chooser reads display names when
        // it loads.
        if (!nickname.isEmpty()) {
            ProfileObject known(QStringLiteral("cluser"));
            known.setText(QStringLiteral("username"), kBuddyZhao);
            known.setText(QStringLiteral("nickname"), nickname);
            UserProfileManager::sharedInstance()->saveProfiloUserInMemory(known);
        }
        open();
        const QString shown = nickname.isEmpty() ? kBuddyZhao : nickname;
        const int row = chooser->rowOfRecord(kBuddyZhao);
        QVERIFY(row >= 0);
        // Scrolls the row into view and settles before reading its index widget, the one holding
        // the cell.
        chooser->tableView()->scrollTo(chooser->model()->index(row, 0));
        settleChooser();
        QWidget *widget = chooser->tableView()->indexWidget(chooser->model()->index(row, 0));
        auto *cell = widget ? widget->findChild<BaseTableViewCell *>() : nullptr;
        QVERIFY(cell);
        QCOMPARE(cell->textLabel()->text(), shown);
        // The header the row stands under.
        int header = row - 1;
        // Walks up from the row to the nearest row marked with HeaderRole; for a row at 5 whose
        // header is at 3, it checks 4 and then stops at 3.
        while (header >= 0 && !chooser->model()->index(header, 0).data(EMChooseViewController::HeaderRole).toBool())
            --header;
        QVERIFY(header >= 0);
        QCOMPARE(chooser->model()->index(header, 0).data().toString(), letter);
        QVERIFY(chooser->indexBar()->titles().contains(letter));
        // The same letter as in 通讯录.
        Main_CardFriendsController contacts;
        // sortDataArray returns one list per section, so the index of the first non-empty list
        // picks that section's title for comparison.
        const QList<QStringList> filed = contacts.sortDataArray({kBuddyZhao});
        const auto section = std::find_if(filed.cbegin(), filed.cend(), [](const QStringList &group) { return !group.isEmpty(); });
        QVERIFY(section != filed.cend());
        QCOMPARE(contacts.sectionTitles().value(section - filed.cbegin()), letter);
    }

    void preChosenMembers()
    {
        // A buddy, a non-buddy and an empty string are passed as members; only the buddy is taken
        // up.
        open({kBuddyZhang, kAskedBuddy, QString()});
        // Members that are buddies come ticked, in the strip and the count; others are passed over.
        QCOMPARE(chooser->selectedContacts(), QStringList{kBuddyZhang});
        QVERIFY(chooser->isTicked(kBuddyZhang));
        QCOMPARE(tiles(), QStringList{kBuddyZhang});
        QCOMPARE(chooser->doneButton()->text(), Format::string(Localization::text("doneWithCount"), 1));
        QVERIFY(!chooser->isBlockUsername(QString()));
        // They cannot be unticked, and are not reported.
        tap(kBuddyZhang);
        QVERIFY(chooser->isTicked(kBuddyZhang));
        tap(kBuddyAnna);
        QCOMPARE(tiles(), (QStringList{kBuddyZhang, kBuddyAnna}));
        UiProbe::tap(chooser->doneButton());
        // selectedContacts includes kBuddyZhang, yet the report holds only the newly ticked
        // kBuddyAnna; an accepted answer also pops the chooser.
        QCOMPARE(group.received, QList<QStringList>{QStringList{kBuddyAnna}});
        QVERIFY(navigation->topViewController() != chooser.data());
    }

    void doneAnswers_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<bool>("answer");
        // Even with nothing ticked, Done still reports, with an empty list.
        QTest::newRow("nothing chosen") << QStringList() << true;
        QTest::newRow("two, accepted") << QStringList{kBuddyZhao, kBuddyAnna} << true;
        QTest::newRow("refused: stays open") << QStringList{kBuddyAnna} << false;
    }

    void doneAnswers()
    {
        QFETCH(QStringList, ticked);
        QFETCH(bool, answer);
        group.answer = answer;
        open();
        for (const QString &username : ticked)
            tap(username);
        // The selection keeps tap order, so the second row expects kBuddyZhao before kBuddyAnna.
        QCOMPARE(chooser->selectedContacts(), ticked);
        UiProbe::tap(chooser->doneButton());
        QCOMPARE(group.received, QList<QStringList>{ticked});
        // The chooser stays on top exactly when the delegate answered false, and then its ticks
        // survive.
        QCOMPARE(navigation->topViewController() == chooser.data(), !answer);
        if (!answer) {
            for (const QString &username : ticked)
                QVERIFY(chooser->isTicked(username));
        }
    }

    void untickingLeavesTheStrip()
    {
        open();
        tap(kBuddyAnna);
        tap(kBuddyZhao);
        // A second tap on kBuddyAnna unticks her, leaving only kBuddyZhao in the selection and the
        // strip.
        tap(kBuddyAnna);
        QCOMPARE(chooser->selectedContacts(), QStringList{kBuddyZhao});
        QVERIFY(!chooser->isTicked(kBuddyAnna));
        QCOMPARE(tiles(), QStringList{kBuddyZhao});
    }

    void tickingInTheResults()
    {
        open({kBuddyZhang});
        EMSearchBar *bar = chooser->searchBar();
        QTest::keyClicks(bar->textField(), QStringLiteral("0000"));
        // All five numbers contain "0000", but only the four buddies come back; QTRY polls until
        // the results arrive.
        QTRY_COMPARE(chooser->searchController()->resultsSource().size(), 4);
        QTableView *results = chooser->searchController()->searchResultsTableView();
        QVERIFY(results->isVisible());
        // Results keep the service's order; rows are found by name.
        const auto resultRow = [this](const QString &username) {
            // indexOf gives -1 when the username is not among the results.
            return int(chooser->searchController()->resultsSource().indexOf(QVariant(username)));
        };
        // The member already in the group is ticked there too and cannot be touched.
        const QModelIndex member = results->model()->index(resultRow(kBuddyZhang), 0);
        const auto *tick = results->indexWidget(member)->findChild<QLabel *>(QStringLiteral("tick"));
        QVERIFY(tick);
        QCOMPARE(tick->text(), QStringLiteral("✓"));
        // The pre-chosen member shows a tick but is not selectable, so tapping it below changes
        // nothing.
        QVERIFY(!(results->model()->flags(member) & Qt::ItemIsSelectable));
        UiProbe::tapRow(results, resultRow(kBuddyZhang));
        QCOMPARE(chooser->selectedContacts(), QStringList{kBuddyZhang});
        UiProbe::tapRow(results, resultRow(kBuddyAnna));
        QCOMPARE(chooser->selectedContacts(), (QStringList{kBuddyZhang, kBuddyAnna}));
        QVERIFY(chooser->isTicked(kBuddyAnna));
        QCOMPARE(tiles(), (QStringList{kBuddyZhang, kBuddyAnna}));
        // Searched again: the chosen come ticked, and are still chosen once.
        QTest::keyClick(bar->textField(), Qt::Key_Backspace);
        QTRY_VERIFY(results->selectionModel()->isRowSelected(resultRow(kBuddyAnna)));
        QCOMPARE(chooser->selectedContacts(), (QStringList{kBuddyZhang, kBuddyAnna}));
        // Tapping it in the new results unticks it, which must also reach the selection and the
        // strip.
        UiProbe::tapRow(results, resultRow(kBuddyAnna));
        QCOMPARE(chooser->selectedContacts(), QStringList{kBuddyZhang});
        QVERIFY(!chooser->isTicked(kBuddyAnna));
        QCOMPARE(tiles(), QStringList{kBuddyZhang});
    }

    void screenTour()
    {
        // Gives kBuddyAnna a nickname with an empty image URL before opening, so the screen check
        // shows a nickname as well as numbers.
        UserProfileManager::sharedInstance()->updateUserProfileInBackground(
            {{QStringLiteral("username"), kBuddyAnna}, {QStringLiteral("nickname"), QStringLiteral("安娜")}, {QStringLiteral("imageUrl"), QString()}});
        open();
        tap(kBuddyZhang);
        tap(kBuddyAnna);
        tap(kBuddyZhao);
        QCOMPARE(tiles().size(), 3);
        // Checks the window against the screen check named "tour-contactchooser".
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("tour-contactchooser"));
    }

    void contactView_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("badgeTapped");
        QTest::addColumn<QList<int>>("deleted");
        QTest::addColumn<QStringList>("clicked");
        // The tile is given index 7, so a badge tap while editing must hand 7 to the delete
        // callback; a tile tap instead reports the remark to the delegate.
        QTest::newRow("editing: badge deletes") << true << true << QList<int>{7} << QStringList();
        QTest::newRow("editing: tile reports") << true << false << QList<int>() << QStringList{kBuddyAnna};
        QTest::newRow("not editing: tile reports") << false << false << QList<int>() << QStringList{kBuddyAnna};
    }

    // The strip under an avatar shows a name too wide for it as its start and its end around a
    // "…", never its middle cut off at both edges; a name that fits shows whole.
    void remarkStrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fits");
        // Eleven digits are wider than the strip of a 50-pixel tile, while the two-character name
        // fits.
        QTest::newRow("a number wider than the strip") << QStringLiteral("13800000000") << false;
        QTest::newRow("a name that fits") << QStringLiteral("小王") << true;
    }

    void remarkStrip()
    {
        QFETCH(QString, name);
        QFETCH(bool, fits);
        EMRemarkImageView tile;
        tile.resize(50, 50);
        tile.setRemark(name);
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        const auto *strip = static_cast<const ElidingLabel *>(tile.remarkLabel());
        QCOMPARE(strip->text(), name);
        const QString shown = strip->shownText();
        // Whatever is shown must fit the label's contents width, whichever case applies.
        QVERIFY2(strip->fontMetrics().horizontalAdvance(shown) <= strip->contentsRect().width(), qPrintable(shown));
        if (fits) {
            QCOMPARE(shown, name);
        } else {
            const qsizetype mark = shown.indexOf(QChar(0x2026));
            // The "…" may be neither first nor last, so some of the start and some of the end both
            // show.
            QVERIFY2(mark > 0 && mark < shown.size() - 1, qPrintable(shown));
            // For example, a shown "138…000" would pass, since "138" starts the name and "000"
            // ends it.
            QVERIFY2(name.startsWith(shown.left(mark)) && name.endsWith(shown.mid(mark + 1)), qPrintable(shown));
        }
    }

    void contactView()
    {
        QFETCH(bool, editing);
        QFETCH(bool, badgeTapped);
        QFETCH(QList<int>, deleted);
        QFETCH(QStringList, clicked);
        QList<int> removed;
        auto grid = std::make_unique<Grid>();
        ContactView tile;
        tile.resize(60, 60);
        tile.setRemark(kBuddyAnna);
        tile.setIndex(7);
        tile.setDeleteContact([&removed](int index) { removed.append(index); });
        tile.setContactViewDelegate(grid.get());
        tile.setEditing(editing);
        tile.show();
        QCOMPARE(tile.remarkLabel()->text(), kBuddyAnna);
        // The delete badge is visible only while editing.
        QCOMPARE(tile.deleteButton()->isVisible(), editing);
        if (badgeTapped)
            UiProbe::tap(tile.deleteButton());
        else
            UiProbe::tapAt(QPoint(30, 40), &tile);
        QCOMPARE(removed, deleted);
        QCOMPARE(grid->clicked, clicked);
        // The grid may go first: the tile holds it weakly.
        grid.reset();
        // After the grid is gone, the tap must still go through, and the tile's delegate then
        // reads null.
        UiProbe::tapAt(QPoint(30, 40), &tile);
        QCOMPARE(tile.contactViewDelegate(), nullptr);
    }
};

QTEST_MAIN(TestContactChooser)
#include "tst_contacts_chooser.moc"
