/*
 * Qt Test suite that drives the group details page, the group blacklist page and the chatroom
 * details page against a GroupsFixture that holds a server, the member's client and peer clients.
 * `init` gives each test function and each data row a fresh fixture, and `cleanup` removes the
 * notification observer, the model tester and the fixture in that order. A typical test builds a
 * group straight on the fixture's server and calls `fetchGroups` so the member's client knows it.
 * It then pushes a screen and calls `GroupsFixture::settle` so queued work runs before widgets,
 * the stored server record and the notifications gathered in `posted` are checked. A server
 * failure is armed with `failNext` or `holdAnswers` before the step that would call the server.
 */
#include "contacts/ChatGroupDetailViewController.h"
#include "contacts/ChatroomDetailViewController.h"
#include "contacts/ContactSelectionViewController.h"
#include "contacts/ContactView.h"
#include "contacts/GridDetailTable.h"
#include "contacts/GroupBansViewController.h"
#include "contacts/GroupSettingViewController.h"
#include "contacts/OccupantGridView.h"
#include "contacts/TitleDetailCell.h"
#include "contacts/UserProfileViewController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LongPressRecognizer.h"
#include "platform/ui/Window.h"
#include "tests/contacts/GroupsFixture.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

namespace {
// Owner account for groups the member only belongs to. It differs from `GroupsFixture::kMember`,
// so pages opened on these groups show the member's view.
const QString kGroupOwner = QStringLiteral("13800000400");

// Looks up the installed translation for a key, so expectations compare against the same text the
// screens show. It depends on `initTestCase` having installed the localization.
QString text(const char *key)
{
    return Localization::text(key);
}

// Collects each tile's remark in grid order. Tests compare the result with occupant lists as they
// stand, so the order of the tiles matters.
QStringList shownNames(OccupantGridView *grid)
{
    QStringList names;
    for (ContactView *tile : grid->tiles())
        names << tile->remark();
    return names;
}
} // namespace

// The group details, the group blacklist and the chatroom details against the embedded
// messaging service, other members acting through peers.
class TestGroupDetail : public QObject {
    Q_OBJECT

    std::unique_ptr<GroupsFixture> fx;
    // Kept for the whole test so it goes on checking the details model while the page is used.
    // `openDetails` replaces it, and `cleanup` resets it before the fixture, so at most one tester
    // watches a details model at a time.
    std::unique_ptr<QAbstractItemModelTester> tester;
    QStringList posted; // notifications heard, "name:object"
    // Plain object used only as the observer's identity, so `cleanup` can drop every observer that
    // `listen` added with one `removeObserver` call.
    QObject listener;

    // Pushes a details page, attaches a new model tester to its model and settles so the page's
    // own fetch has run before the caller checks anything. The tester is attached before settling,
    // so it also sees the changes the fetch makes.
    ChatGroupDetailViewController *openDetails(const QString &groupId)
    {
        auto *screen = new ChatGroupDetailViewController(groupId);
        fx->push(screen);
        tester = std::make_unique<QAbstractItemModelTester>(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        GroupsFixture::settle();
        return screen;
    }

    static QStringList rowTitles(GridDetailTable *table)
    {
        QStringList titles;
        // Rows between the grid row 0 and the footer. A negative `footerRow` means there is no
        // footer, so every row after 0 counts. For example, an owner page with 7 rows and the
        // footer at row 6 yields the titles of rows 1 to 5.
        const int end = table->footerRow() < 0 ? table->detailModel()->rowCount() : table->footerRow();
        for (int row = 1; row < end; ++row)
            titles << table->cellAt(row)->textLabel()->text();
        return titles;
    }

    // First tile whose remark equals the username, or null if no tile matches. Tests pass the
    // result straight to `UiProbe`.
    ContactView *tileOf(OccupantGridView *grid, const QString &username)
    {
        for (ContactView *tile : grid->tiles()) {
            if (tile->remark() == username)
                return tile;
        }
        return nullptr;
    }

    // Adds a callback under `listener` that appends "name:object" to `posted` for every later post
    // of that name. The object is converted with `toString`, so a post without an object reads
    // like "ExitGroup:". Each call adds one more observer, and `cleanup` removes them all.
    void listen(const QString &name)
    {
        NotificationCenter::defaultCenter()->addObserver(&listener, name, [this](const Notification &note) {
            posted << note.name + QLatin1Char(':') + note.object.toString();
        });
    }

    // A group the member owns with room for `maxUsers`.
    MessagingGroup ownGroup(const QStringList &members, int maxUsers = 200)
    {
        // The group is created on the server with `kMember` as owner, then fetched so the member's
        // client holds it before any page opens. The returned record carries the groupId that the
        // server assigned.
        GroupDraft draft;
        draft.subject = QStringLiteral("掼蛋俱乐部");
        draft.invitees = members;
        draft.maxUsers = maxUsers;
        const MessagingGroup made = fx->server().createGroup(GroupsFixture::kMember, draft).value;
        fx->fetchGroups();
        return made;
    }

private Q_SLOTS:
    // Runs once before all test functions; every `text()` lookup relies on it.
    void initTestCase() { Localization::install(); }
    void init()
    {
        // A new fixture for each function and data row, so server state, peers, window size and
        // clock never carry over between rows.
        fx = std::make_unique<GroupsFixture>();
        posted.clear();
    }
    void cleanup()
    {
        // The observer goes first, so no later post reaches the lambda that captures `this` while
        // the fixture is torn down.
        NotificationCenter::defaultCenter()->removeObserver(&listener);
        tester.reset();
        fx.reset();
    }

    // Expected line counts for a 320-wide grid of five 60-px columns. The rows show the count
    // follows count / 5 + 1 whether or not the add button is shown: 4 names give 1 line, 5 give 2,
    // and 10 give 3 even without the button.
    void gridLines_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("addButton");
        QTest::addColumn<int>("lines");
        QTest::newRow("nobody") << 0 << true << 1;
        QTest::newRow("4, add in the fifth slot") << 4 << true << 1;
        QTest::newRow("5, add alone on line two") << 5 << true << 2;
        QTest::newRow("5, empty line two") << 5 << false << 2;
        QTest::newRow("9") << 9 << true << 2;
        QTest::newRow("10") << 10 << false << 3;
    }

    void gridLines()
    {
        QFETCH(int, count);
        QFETCH(bool, addButton);
        QFETCH(int, lines);
        // The host must be shown before `isVisible` is checked, because Qt reports a child visible
        // only when its ancestors are shown too.
        QWidget host;
        host.resize(320, 400);
        auto *grid = new OccupantGridView(&host);
        QStringList names;
        // Names are zero-padded to four digits; for example, i = 7 appends "0007".
        for (int i = 0; i < count; ++i)
            names << QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0'));
        // The width is fixed before `reload` so the tiles are placed for 320 px from the start.
        grid->fitWidth(320);
        grid->reload(names);
        grid->setAddButtonShown(addButton);
        host.show();
        // The grid sits at (10, 20) in the host, 300 wide and 60 px per line; 2 lines give a
        // height of 120.
        QCOMPARE(grid->lines(), lines);
        QCOMPARE(grid->geometry(), QRect(10, 20, 300, 60 * lines));
        QCOMPARE(shownNames(grid), names);
        // Tile j sits at column j % 5 and line j / 5, each tile 60x60; j = 7 lands at (120, 60).
        for (int j = 0; j < count; ++j)
            QCOMPARE(grid->tiles().at(j)->geometry(), QRect(60 * (j % 5), 60 * (j / 5), 60, 60));
        QCOMPARE(grid->addButton()->isVisible(), addButton);
        // The add button takes the slot after the last tile, inset by (5, 10) and sized 50x50.
        // Count 4 puts it at (245, 10); count 5 puts it at (5, 70), the start of line two.
        if (addButton)
            QCOMPARE(grid->addButton()->geometry(), QRect(5 + 60 * (count % 5), 10 + 60 * (count / 5), 50, 50));
    }

    // What each role sees and may do; the service refuses the same way.
    void roles_data()
    {
        // The style is carried as an int and cast back with `GroupStyle(style)` in the test.
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("addButton");
        // Only the first row makes `kMember` the owner. The add button shows for the owner or when
        // members may invite, but not for a plain member of an owner-invites or public open-join
        // group.
        QTest::newRow("owner") << int(GroupStyle::PrivateOnlyOwnerInvite) << true << true;
        QTest::newRow("member, members invite") << int(GroupStyle::PrivateMemberCanInvite) << false << true;
        QTest::newRow("member, owner invites") << int(GroupStyle::PrivateOnlyOwnerInvite) << false << false;
        QTest::newRow("member of a public group") << int(GroupStyle::PublicOpenJoin) << false << false;
    }

    void roles()
    {
        QFETCH(int, style);
        QFETCH(bool, owner);
        QFETCH(bool, addButton);
        // Each case makes a group of three: the owner and two others, which gives "3 / 200" under
        // the default maximum.
        const QStringList friends = fx->friends(2);
        const QString other = QStringLiteral("13800000300");
        const MessagingGroup group = owner ? fx->makeGroup(GroupsFixture::kMember, {friends.at(0), other}, GroupStyle(style))
                                           : fx->makeGroup(kGroupOwner, {GroupsFixture::kMember, other}, GroupStyle(style));
        fx->fetchGroups();
        auto *screen = openDetails(group.groupId);
        QCOMPARE(UiProbe::navigationTitle(), group.subject);
        // `occupantType` is 0 for the owner's page and 1 for a member's.
        QCOMPARE(screen->occupantType(), owner ? 0 : 1);
        // An owner's table has the grid row, three shared rows, the subject and blacklist rows and
        // the footer, 7 in all; a member's has 5.
        QCOMPARE(screen->model()->rowCount(), (owner ? 6 : 4) + 1);  // and the footer
        QStringList titles{text("group.id"), text("group.occupantCount"), text("title.groupSetting")};
        if (owner)
            titles << text("title.groupSubjectChanging") << text("title.groupBlackList");
        QCOMPARE(rowTitles(screen->tableView()), titles);
        QCOMPARE(screen->tableView()->cellAt(1)->detailTextLabel()->text(), group.groupId);
        // The count row reads occupants / maximum.
        QCOMPARE(screen->tableView()->cellAt(2)->detailTextLabel()->text(), QStringLiteral("3 / 200"));
        // Row 0 holds the grid: one 60-px line for three occupants plus 40.
        QCOMPARE(screen->tableView()->rowHeight(0), 60 + 40);
        QCOMPARE(screen->tableView()->rowHeight(1), 50);
        QCOMPARE(shownNames(screen->scrollView()), group.occupants);
        QCOMPARE(screen->scrollView()->addButton()->isVisible(), addButton);
        // The dissolve and exit buttons are exclusive by role, while the clear button shows for
        // everyone.
        QCOMPARE(screen->dissolveButton()->isVisible(), owner);
        QCOMPARE(screen->exitButton()->isVisible(), !owner);
        QVERIFY(screen->clearButton()->isVisible());
        // The footer's actions read in the size of the page's other titles, not a bare button's 12 px.
        for (QPushButton *action : {screen->clearButton(), owner ? screen->dissolveButton() : screen->exitButton()}) {
            // Polishing applies the style before `QFontInfo` reads the pixel size; without it the
            // bare default would be measured.
            action->ensurePolished();
            const int pixels = QFontInfo(action->font()).pixelSize();
            // A size of 16 or 17 px passes; a failure message names the button and the size it
            // got.
            QVERIFY2(pixels >= 16 && pixels <= 17, qPrintable(action->text() + u' ' + QString::number(pixels)));
        }
        // One long-press watch for the whole grid (each watches the application's events).
        QCOMPARE(screen->scrollView()->findChildren<LongPressRecognizer *>().size(), 1);

        // A long press on someone else offers the sheet to the owner only; it opens no profile.
        UiProbe::longPress(tileOf(screen->scrollView(), other), fx->env().clock());
        // The long press is driven by the fixture clock; settling lets the page react before the
        // sheet is looked for.
        GroupsFixture::settle();
        ActionSheet *sheet = UiProbe::actionSheet();
        // A sheet appears exactly when the viewer owns the group.
        QCOMPARE(sheet != nullptr, owner);
        if (sheet) {
            // The owner's sheet offers delete, block and cancel, in that order.
            QCOMPARE(sheet->buttonTitles(), (QStringList{text("delete"), text("friend.block"), text("cancel")}));
            QVERIFY(UiProbe::tapSheetButton(text("cancel")));
        }
        // Cancelling the sheet, or getting no sheet at all, pushes nothing: the details page stays
        // on top.
        QCOMPARE(fx->top(), screen);
        // Not even the owner gets a sheet on the own avatar.
        UiProbe::longPress(screen->scrollView()->tiles().first(), fx->env().clock());
        GroupsFixture::settle();
        QVERIFY(!UiProbe::actionSheet());

        // Leaving, or dissolving, goes through once confirmed; the chat hears "ExitGroup".
        listen(QStringLiteral("ExitGroup"));
        // The tap only raises a confirmation; the server is called after "ok".
        UiProbe::tap(owner ? screen->dissolveButton() : screen->exitButton());
        QVERIFY(UiProbe::tapAlertButton(text("ok")));
        GroupsFixture::settle();
        // The notification carries no object, hence the empty part after the colon.
        QCOMPARE(posted, QStringList{QStringLiteral("ExitGroup:")});
        // The group is read back as `kGroupOwner`, and the member must not be among its occupants.
        QVERIFY(fx->server().group(kGroupOwner, group.groupId).value.occupants.indexOf(GroupsFixture::kMember) < 0);
    }

    // Refusals by the service show as such; nothing is taken for done.
    void refusals()
    {
        const QString other = QStringLiteral("13800000300");
        // Owned by `kGroupOwner` and closed to member invites, so the member has no powers on this
        // page.
        const MessagingGroup group = fx->makeGroup(kGroupOwner, {GroupsFixture::kMember, other}, GroupStyle::PrivateOnlyOwnerInvite);
        fx->fetchGroups();
        auto *screen = openDetails(group.groupId);
        listen(QStringLiteral("ExitGroup"));
        // Banned by the owner while the page is open: leaving is refused, the page stays.
        QVERIFY(fx->peer(kGroupOwner).removeFromGroup(group.groupId, GroupsFixture::kMember, true).ok());
        // The owner's peer has just removed and banned the member. Settling lets that reach the
        // member's client before leaving is tried, so the server refuses the leave.
        GroupsFixture::settle();
        UiProbe::tap(screen->exitButton());
        QVERIFY(UiProbe::tapAlertButton(text("ok")));
        GroupsFixture::settle();
        // The refusal shows the localized leave failure, posts no ExitGroup and leaves the page on
        // top.
        QCOMPARE(UiProbe::toastText(), text("group.leaveFail"));
        QVERIFY(posted.isEmpty());
        QCOMPARE(fx->top(), screen);
        // The page is popped without animation before the same group is opened again.
        fx->navigation()->popViewControllerAnimated(false);
        GroupsFixture::settle();
        // Moves the fixture clock on between the leave-failure toast and the fetch-failure toast
        // the reopened page raises.
        fx->env().clock().advance(3000);

        // Reopened: the details cannot be had; the page keeps the opening record.
        auto *again = openDetails(group.groupId);
        QCOMPARE(UiProbe::toastText(), text("group.fetchInfoFail"));
        // With the fetch refused, the page keeps only its opening record: a member-sized table of
        // 4 rows plus the footer, no tiles and no dissolve button.
        QCOMPARE(again->model()->rowCount(), 4 + 1);
        QVERIFY(again->scrollView()->tiles().isEmpty());
        QVERIFY(!again->dissolveButton()->isVisible());
        // No waiting hint is left on the view after the failed fetch.
        QVERIFY(UiProbe::waitingHints(again->view()).isEmpty());

        // A dissolve the service refuses.
        fx->server().failNext(QStringLiteral("destroyGroup"), {MessagingErrorCode::Network, QStringLiteral("offline")});
        // The `destroyGroup` failure was armed before this group was made, so it waits for the
        // dissolve below.
        const MessagingGroup own = fx->makeGroup(GroupsFixture::kMember, {other}, GroupStyle::PrivateOnlyOwnerInvite);
        fx->fetchGroups();
        auto *mine = openDetails(own.groupId);
        UiProbe::tap(mine->dissolveButton());
        QVERIFY(UiProbe::tapAlertButton(text("ok")));
        GroupsFixture::settle();
        // Told once the details' failure has been read.
        fx->env().clock().advance(2000);
        // The dissolve failure toast appears once the clock has moved past the earlier toast.
        QCOMPARE(UiProbe::toastText(), text("group.destroyFail"));
        QVERIFY(posted.isEmpty());
        // The group still exists on the server.
        QVERIFY(fx->server().group(GroupsFixture::kMember, own.groupId).ok());
    }

    // A group only the chat knows opens without a title and fills in from the service.
    void unknownGroup()
    {
        // Called only for its side effect; the returned peer is dropped.
        fx->peer(kGroupOwner);
        GroupDraft draft;
        draft.subject = QStringLiteral("周末牌局");
        draft.invitees = {GroupsFixture::kMember};
        // Made just now: the member's client has not heard of it yet.
        const MessagingGroup group = fx->server().createGroup(kGroupOwner, draft).value;
        auto *screen = new ChatGroupDetailViewController(group.groupId);
        // Before it is pushed, the page holds a record with just the id, and the subject is still
        // empty.
        QCOMPARE(screen->chatGroup().groupId, group.groupId);
        QVERIFY(screen->chatGroup().subject.isEmpty());
        fx->push(screen);
        GroupsFixture::settle();
        // After the fetch the page's title stays empty while its record gains the subject and
        // occupants.
        QCOMPARE(screen->title(), QString());
        QCOMPARE(screen->chatGroup().subject, group.subject);
        QCOMPARE(shownNames(screen->scrollView()), group.occupants);
    }

    void tapOpensProfile()
    {
        const QStringList friends = fx->friends(1);
        const MessagingGroup group = ownGroup(friends);
        auto *screen = openDetails(group.groupId);
        // Tapping a friend's tile, rather than long-pressing it, pushes the profile page.
        UiProbe::tap(tileOf(screen->scrollView(), friends.first()));
        GroupsFixture::settle();
        auto *profile = qobject_cast<UserProfileViewController *>(fx->top());
        QVERIFY(profile);
    }

    void rowsOpenScreens()
    {
        const MessagingGroup group = ownGroup(fx->friends(1));
        auto *screen = openDetails(group.groupId);
        // On an owner's page, row 3 is the group settings and row 5 is the blacklist; row 4 is the
        // subject change.
        UiProbe::tapRow(screen->tableView(), 3);
        GroupsFixture::settle();
        QVERIFY(qobject_cast<GroupSettingViewController *>(fx->top()));
        // The settings page is popped first, so `fx->top()` reflects only the blacklist push that
        // follows.
        fx->navigation()->popViewControllerAnimated(false);
        UiProbe::tapRow(screen->tableView(), 5);
        GroupsFixture::settle();
        QVERIFY(qobject_cast<GroupBansViewController *>(fx->top()));
    }

    void removeAndBan_data()
    {
        // `button` is the localization key of the sheet button, and `banned` says whether the
        // server must list the removed user among its bans.
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("banned");
        QTest::newRow("delete") << "delete" << false;
        QTest::newRow("blacklist") << "friend.block" << true;
    }

    void removeAndBan()
    {
        QFETCH(QString, button);
        QFETCH(bool, banned);
        const QStringList friends = fx->friends(2);
        const MessagingGroup group = ownGroup(friends);
        auto *screen = openDetails(group.groupId);
        // The removed friend's peer is taken before the removal so its envelopes can be counted
        // afterwards; it must get exactly one "groupLeft".
        RemotePeer gone = fx->peer(friends.at(0));
        UiProbe::longPress(tileOf(screen->scrollView(), friends.at(0)), fx->env().clock());
        GroupsFixture::settle();
        // The key is turned back into a `char *` for `text()`.
        QVERIFY(UiProbe::tapSheetButton(text(button.toLatin1().constData())));
        GroupsFixture::settle();
        // The grid, the server and the page's own record all agree: `kMember` then the remaining
        // friend, in that order.
        QCOMPARE(shownNames(screen->scrollView()), (QStringList{GroupsFixture::kMember, friends.at(1)}));
        const MessagingGroup stored = fx->server().group(GroupsFixture::kMember, group.groupId).value;
        QCOMPARE(stored.occupants, (QStringList{GroupsFixture::kMember, friends.at(1)}));
        QCOMPARE(stored.bans.contains(friends.at(0)), banned);
        QCOMPARE(screen->chatGroup().occupants, stored.occupants);
        QCOMPARE(gone.envelopes(QStringLiteral("groupLeft")).size(), 1);
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());

        // Refused by the service: the grid stays.
        fx->server().failNext(banned ? QStringLiteral("banOccupants") : QStringLiteral("removeOccupants"),
                              {MessagingErrorCode::Network, QStringLiteral("offline")});
        // Calls the page method directly, skipping the sheet. The armed failure matches the
        // service call of the chosen action.
        banned ? screen->banOccupant(friends.at(1)) : screen->removeOccupant(friends.at(1));
        GroupsFixture::settle();
        // The toast shows the service's own error text, "offline", not a localized message.
        QCOMPARE(UiProbe::toastText(), QStringLiteral("offline"));
        QCOMPARE(shownNames(screen->scrollView()), (QStringList{GroupsFixture::kMember, friends.at(1)}));
    }

    // Two removals answered out of order each take out the name asked for.
    void removalsByName()
    {
        const QStringList friends = fx->friends(3);
        const MessagingGroup group = ownGroup(friends);
        auto *screen = openDetails(group.groupId);
        // Answers to "changeOccupants" are held, so both removals are pending at once.
        fx->server().holdAnswers(QStringLiteral("changeOccupants"), true);
        screen->removeOccupant(friends.at(0));
        screen->removeOccupant(friends.at(1));
        GroupsFixture::settle();
        // Releasing index 1 answers the second request first.
        fx->server().releaseHeldAnswer(QStringLiteral("changeOccupants"), 1);
        GroupsFixture::settle();
        // Only `friends.at(1)` is gone, while `friends.at(0)` still shows: each answer removes the
        // name that its own request asked for.
        QCOMPARE(shownNames(screen->scrollView()), (QStringList{GroupsFixture::kMember, friends.at(0), friends.at(2)}));
        // Ending the hold lets the first answer through, which takes out `friends.at(0)`.
        fx->server().holdAnswers(QStringLiteral("changeOccupants"), false);
        GroupsFixture::settle();
        QCOMPARE(shownNames(screen->scrollView()), (QStringList{GroupsFixture::kMember, friends.at(2)}));
    }

    void adding_data()
    {
        // The group holds `kMember` and two friends under a maximum of 5. Choosing 2 reaches 5
        // exactly; choosing 3 would make 6.
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("up to the maximum") << 2 << true;
        QTest::newRow("one too many") << 3 << false;
    }

    // Occupants plus the chosen may reach the maximum, not pass it; invitees hear the welcome.
    void adding()
    {
        QFETCH(int, chosen);
        QFETCH(bool, accepted);
        const QStringList friends = fx->friends(5);
        // Only the first two friends join at creation; friends 2 to 4 remain candidates.
        const MessagingGroup group = ownGroup(friends.mid(0, 2), 5);
        auto *screen = openDetails(group.groupId);
        UiProbe::tap(screen->scrollView()->addButton());
        GroupsFixture::settle();
        auto *chooser = qobject_cast<ContactSelectionViewController *>(fx->top());
        QVERIFY(chooser);
        // For example, chosen = 3 picks friends 2, 3 and 4.
        const QStringList invited = friends.mid(2, chosen);
        // Each invitee's row is found by name, so the test does not depend on the chooser's row
        // order.
        for (const QString &name : invited)
            UiProbe::tapRow(chooser->tableView(), chooser->rowOfRecord(name));
        // The members come ticked (the member is no buddy of the own).
        QCOMPARE(chooser->selectedContacts(), friends.mid(0, 2) + invited);
        UiProbe::tap(chooser->doneButton());
        GroupsFixture::settle();
        // When the choice is refused, an alert titled with the max-user text shows, and the
        // chooser stays on top with its ticks kept. The server still holds 3 occupants.
        if (!accepted) {
            QCOMPARE(UiProbe::alert() ? UiProbe::alert()->title() : QString(), text("group.maxUserCount"));
            QVERIFY(UiProbe::tapAlertButton(text("ok")));
            QCOMPARE(fx->top(), chooser);
            for (const QString &name : invited)
                QVERIFY(chooser->isTicked(name));
            QCOMPARE(fx->server().group(GroupsFixture::kMember, group.groupId).value.occupants.size(), 3);
            return;
        }
        // When accepted, the chooser is popped and the details page is back on top.
        QCOMPARE(fx->top(), screen);
        // The existing members come first, then the invitees in the order they were chosen.
        QCOMPARE(shownNames(screen->scrollView()), QStringList{GroupsFixture::kMember} + friends.mid(0, 4));
        QCOMPARE(screen->tableView()->cellAt(2)->detailTextLabel()->text(), QStringLiteral("5 / 5"));
        // The expected welcome is the localized invite template filled with the inviter and the
        // subject.
        const QString welcome = Format::string(text("group.somebodyInvite"), GroupsFixture::kMember, group.subject);
        for (const QString &name : invited) {
            // Each invitee's peer received exactly one invitation, carrying that message and
            // `kMember` as inviter.
            const QList<QJsonObject> invitations = fx->peer(name).envelopes(QStringLiteral("groupInvitation"));
            QCOMPARE(invitations.size(), 1);
            QCOMPARE(invitations.first().value(QStringLiteral("message")).toString(), welcome);
            QCOMPARE(invitations.first().value(QStringLiteral("inviter")).toString(), GroupsFixture::kMember);
        }
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
    }

    void addingBannedUser()
    {
        const QStringList friends = fx->friends(2);
        const MessagingGroup group = ownGroup(friends.mid(0, 1));
        // A removal with ban set leaves `friends.at(1)` on the group's blacklist before the page
        // opens.
        QVERIFY(fx->server().removeOccupants(GroupsFixture::kMember, group.groupId, {friends.at(1)}, true).ok());
        auto *screen = openDetails(group.groupId);
        // Calls the chooser's delegate method directly with a null chooser, as if `friends.at(1)`
        // had been picked.
        screen->viewControllerDidFinishSelectedSources(nullptr, {friends.at(1)});
        GroupsFixture::settle();
        // The service's reason, in the member's language.
        QCOMPARE(UiProbe::toastText(), QStringLiteral("该用户已被群组拉黑"));
        // The banned user is not added.
        QVERIFY(!fx->server().group(GroupsFixture::kMember, group.groupId).value.occupants.contains(friends.at(1)));
    }

    void clearMessages_data()
    {
        QTest::addColumn<QString>("button");
        // `posts` says whether confirming must post "RemoveAllMessages".
        QTest::addColumn<bool>("posts");
        QTest::newRow("ok") << "ok" << true;
        QTest::newRow("cancel") << "cancel" << false;
    }

    void clearMessages()
    {
        QFETCH(QString, button);
        QFETCH(bool, posts);
        const MessagingGroup group = ownGroup(fx->friends(1));
        auto *screen = openDetails(group.groupId);
        listen(QStringLiteral("RemoveAllMessages"));
        UiProbe::tap(screen->clearButton());
        GroupsFixture::settle();
        // The alert asks for confirmation with the `sureToDelete` text.
        QCOMPARE(UiProbe::alert()->message(), text("sureToDelete"));
        QVERIFY(UiProbe::tapAlertButton(text(button.toLatin1().constData())));
        GroupsFixture::settle();
        // "ok" posts the notification with the group id as its object; "cancel" posts nothing.
        QCOMPARE(posted, posts ? QStringList{QStringLiteral("RemoveAllMessages:") + group.groupId} : QStringList());
    }

    void footerScrollsWithTheRows_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("320x480") << QSize(320, 480);
        QTest::newRow("320x568") << QSize(320, 568);
        QTest::newRow("768x1024") << QSize(768, 1024);
    }

    // The owner's buttons are the table's last row: on a small window the blacklist row is
    // reached by scrolling and never lies under them.
    void footerScrollsWithTheRows()
    {
        QFETCH(QSize, window);
        // The window is resized before the page opens, so the first layout uses this size.
        fx->env().window().resize(window);
        // Nine friends plus the owner make 10 occupants, which take 3 grid lines and make row 0
        // tall.
        const QStringList friends = fx->friends(9);
        const MessagingGroup group = ownGroup(friends);
        auto *screen = openDetails(group.groupId);
        GridDetailTable *table = screen->tableView();
        // Pending layout requests are flushed so geometries are final before measuring; this is
        // repeated after scrolling.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The footer is row 6, after the grid row and the five owner rows, and its index widget is
        // the page's footer view.
        QCOMPARE(table->footerRow(), 6);
        QCOMPARE(table->indexWidget(table->detailModel()->index(6, 0)), screen->footerView());
        table->scrollToBottom();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QRect blacklist = table->visualRect(table->detailModel()->index(5, 0));
        const QRect footer = screen->footerView()->geometry();
        QVERIFY(table->viewport()->rect().contains(blacklist));
        // After scrolling to the bottom, the blacklist row is fully in the viewport and ends above
        // the footer's top, so the footer never covers it.
        QVERIFY(blacklist.bottom() < footer.top());
        // The dissolve button's geometry is relative to the footer, so it is shifted by the
        // footer's top-left before being tested against the viewport.
        QVERIFY(table->viewport()->rect().intersects(screen->dissolveButton()->geometry().translated(footer.topLeft())));
        // The screenshot is named after the data row, so each window size has its own reference.
        VELMORA_VERIFY_SCREEN(&fx->env().window(), QStringLiteral("group-details-scrolled-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        // A tap on the footer's blank part opens no row's screen.
        UiProbe::tapAt(screen->footerView()->mapTo(&fx->env().window(), QPoint(5, 5)));
        // The footer's blank corner, mapped into window coordinates, leads nowhere: the page stays
        // on top.
        QCOMPARE(fx->top(), screen);
    }

    void leavingAsksFirst_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("answer");
        QTest::newRow("owner dissolves") << true << "ok";
        QTest::newRow("owner keeps the group") << true << "cancel";
        QTest::newRow("member leaves") << false << "ok";
        QTest::newRow("member stays") << false << "cancel";
    }

    // One tap asks; only "ok" dissolves or leaves.
    void leavingAsksFirst()
    {
        QFETCH(bool, owner);
        QFETCH(QString, answer);
        const QString other = QStringLiteral("13800000300");
        // In the owner case `kMember` owns the group with one other; in the member case
        // `kGroupOwner` owns it.
        const MessagingGroup group = owner ? fx->makeGroup(GroupsFixture::kMember, {other}, GroupStyle::PrivateOnlyOwnerInvite)
                                           : fx->makeGroup(kGroupOwner, {GroupsFixture::kMember, other}, GroupStyle::PrivateOnlyOwnerInvite);
        fx->fetchGroups();
        auto *screen = openDetails(group.groupId);
        listen(QStringLiteral("ExitGroup"));
        UiProbe::tap(owner ? screen->dissolveButton() : screen->exitButton());
        GroupsFixture::settle();
        AlertView *alert = UiProbe::alert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), text("prompt"));
        QCOMPARE(alert->message(), text(owner ? "group.sureToDestroy" : "group.sureToLeave"));
        VELMORA_VERIFY_SCREEN(&fx->env().window(), QStringLiteral("group-leave-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        // Nothing is posted until the alert has been answered.
        QVERIFY(posted.isEmpty());
        QVERIFY(UiProbe::tapAlertButton(text(answer.toLatin1().constData())));
        GroupsFixture::settle();
        const bool gone = answer == QLatin1String("ok");
        QCOMPARE(posted, gone ? QStringList{QStringLiteral("ExitGroup:")} : QStringList());
        // The group is read as its owner. For a dissolved group the read itself fails; for a
        // member who left, only the occupant list changes.
        const auto stored = fx->server().group(owner ? GroupsFixture::kMember : kGroupOwner, group.groupId);
        if (owner)
            QCOMPARE(stored.ok(), !gone);
        else
            QCOMPARE(stored.value.occupants.contains(GroupsFixture::kMember), !gone);
    }

    // Without a chat to close it, the page goes by itself once the member is out.
    void leaveWithoutChat()
    {
        // Only the member is invited, and no chat page lies beneath the details page.
        const MessagingGroup group = fx->makeGroup(kGroupOwner, {GroupsFixture::kMember}, GroupStyle::PrivateOnlyOwnerInvite);
        fx->fetchGroups();
        auto *screen = openDetails(group.groupId);
        UiProbe::tap(screen->exitButton());
        QVERIFY(UiProbe::tapAlertButton(text("ok")));
        GroupsFixture::settle();
        // After the confirmed leave, the page has removed itself from the stack.
        QVERIFY(fx->top() != screen);
        // The member's client holds no groups afterwards.
        QVERIFY(fx->client()->groups().isEmpty());
    }

    // After the blacklist changed, the grid is drawn again from the record held, unasked.
    void bansChangedRedraws()
    {
        const QStringList friends = fx->friends(2);
        const MessagingGroup group = ownGroup(friends);
        auto *screen = openDetails(group.groupId);
        // Banning through the page takes `friends.at(0)` out of the page's held record.
        screen->banOccupant(friends.at(0));
        GroupsFixture::settle();
        // Unbanning happens on the server alone, out of the page's sight.
        QVERIFY(fx->server().unbanOccupants(GroupsFixture::kMember, group.groupId, {friends.at(0)}).ok());
        // Any refetch would now fail and raise a toast, so an empty toast afterwards proves the
        // redraw used the held record.
        fx->server().failNext(QStringLiteral("fetchGroup"), {MessagingErrorCode::Network, QStringLiteral("no fetch expected")});
        NotificationCenter::defaultCenter()->postNotification(QStringLiteral("GroupBansChanged"));
        GroupsFixture::settle();
        QCOMPARE(shownNames(screen->scrollView()), (QStringList{GroupsFixture::kMember, friends.at(1)}));
        QCOMPARE(UiProbe::toastText(), QString());
    }

    void bans()
    {
        const QStringList friends = fx->friends(3);
        const MessagingGroup group = ownGroup(friends);
        // Friends 0 and 1 are removed with ban set; friend 2 stays a member.
        fx->server().removeOccupants(GroupsFixture::kMember, group.groupId, friends.mid(0, 2), true);
        // The page gets the creation-time record, which has no bans, so it must fetch them itself.
        auto *screen = new GroupBansViewController(group);
        fx->push(screen);
        GroupsFixture::settle();
        QCOMPARE(UiProbe::navigationTitle(), text("title.groupBlackList"));
        OccupantGridView *grid = screen->scrollView();
        QCOMPARE(shownNames(grid), friends.mid(0, 2));
        QCOMPARE(grid->lines(), 1);
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());

        // A long press shows the badges, and its release is no tap that would hide them.
        UiProbe::longPress(grid->tiles().first(), fx->env().clock());
        // Editing starts with the long press, and every tile shows its delete badge.
        QVERIFY(screen->isEditing());
        for (ContactView *tile : grid->tiles())
            QVERIFY(tile->deleteButton()->isVisible());
        // A tap elsewhere hides them.
        UiProbe::tapAt(QPoint(160, 400));
        // The tap elsewhere ends editing and hides the badges.
        QVERIFY(!screen->isEditing());
        QVERIFY(!grid->tiles().first()->deleteButton()->isVisible());
        // A long press on the grid itself, not on a tile, also starts editing.
        UiProbe::longPress(grid, fx->env().clock());
        QVERIFY(screen->isEditing());

        // A refused unblock keeps the user; a good one takes the user out; editing stays.
        fx->server().failNext(QStringLiteral("unbanOccupants"), {MessagingErrorCode::Network, QStringLiteral("offline")});
        // The first badge tap meets the armed `unbanOccupants` failure.
        UiProbe::tap(grid->tiles().first()->deleteButton());
        GroupsFixture::settle();
        QCOMPARE(UiProbe::toastText(), QStringLiteral("offline"));
        QCOMPARE(shownNames(grid), friends.mid(0, 2));
        // The page counts as changed even though the unblock was refused.
        QVERIFY(screen->isUpdate());
        UiProbe::tap(grid->tiles().first()->deleteButton());
        GroupsFixture::settle();
        // The second tap succeeds: only `friends.at(1)` remains, and its badge still shows, so
        // editing goes on.
        QCOMPARE(shownNames(grid), friends.mid(1, 1));
        QVERIFY(grid->tiles().first()->deleteButton()->isVisible());
        // The server's ban list now holds only `friends.at(1)`.
        QCOMPARE(fx->server().group(GroupsFixture::kMember, group.groupId).value.bans, friends.mid(1, 1));
    }

    void bansLeaving_data()
    {
        QTest::addColumn<bool>("attempt");
        QTest::addColumn<bool>("fails");
        QTest::newRow("nothing done") << false << false;
        QTest::newRow("unblocked") << true << false;
        QTest::newRow("unblock refused") << true << true;
    }

    void bansLeaving()
    {
        QFETCH(bool, attempt);
        QFETCH(bool, fails);
        const QStringList friends = fx->friends(1);
        const MessagingGroup group = ownGroup(friends);
        fx->server().removeOccupants(GroupsFixture::kMember, group.groupId, friends, true);
        auto *screen = new GroupBansViewController(group);
        fx->push(screen);
        listen(QStringLiteral("GroupBansChanged"));
        // The failure is armed only for the refused row, before any unban is tried.
        if (fails)
            fx->server().failNext(QStringLiteral("unbanOccupants"), {MessagingErrorCode::Network, QStringLiteral("offline")});
        if (attempt)
            screen->unban(friends.first());
        GroupsFixture::settle();
        // Going back posts "GroupBansChanged" whenever an unblock was tried, refused or not, and
        // nothing when untouched.
        screen->back();
        GroupsFixture::settle();
        QCOMPARE(posted, attempt ? QStringList{QStringLiteral("GroupBansChanged:")} : QStringList());
    }

    void bansFetchFails()
    {
        const QStringList friends = fx->friends(1);
        const MessagingGroup group = ownGroup(friends);
        fx->server().removeOccupants(GroupsFixture::kMember, group.groupId, friends, true);
        // The first bans fetch fails, and the freshly read record is handed to the page.
        fx->server().failNext(QStringLiteral("fetchGroupBans"), {MessagingErrorCode::Network, QStringLiteral("offline")});
        auto *screen = new GroupBansViewController(fx->server().group(GroupsFixture::kMember, group.groupId).value);
        fx->push(screen);
        GroupsFixture::settle();
        // The toast fills the service's error text into the localized fetch-failure template.
        QCOMPARE(UiProbe::toastText(), Format::string(text("group.ban.fetchFail"), QStringLiteral("offline")));
        QVERIFY(screen->scrollView()->tiles().isEmpty());
        // An empty blacklist still takes one grid line.
        QCOMPARE(screen->scrollView()->lines(), 1);
    }

    void chatroomDetail_data()
    {
        QTest::addColumn<int>("occupants");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << 0 << 1;
        QTest::newRow("3") << 3 << 1;
        QTest::newRow("4") << 4 << 1;
        QTest::newRow("5") << 5 << 2;
        QTest::newRow("9") << 9 << 2;
        QTest::newRow("10") << 10 << 3;
    }

    void chatroomDetail()
    {
        QFETCH(int, occupants);
        QFETCH(int, lines);
        // The room allows up to 200 occupants.
        const QString room = fx->server().createChatroom(kGroupOwner, QStringLiteral("牌友聊天室"), QStringLiteral("随便聊聊"), 200);
        QStringList names;
        for (int i = 0; i < occupants; ++i) {
            // Each joiner's name ends in 500 + i; for example, i = 2 gives a name ending in "502".
            names << QStringLiteral("13800000%1").arg(500 + i);
            QVERIFY(fx->peer(names.last()).joinChatroom(room).ok());
        }
        auto *screen = new ChatroomDetailViewController(room);
        fx->push(screen);
        // This tester lives only for this test, attached before settling so it sees the fetch.
        QAbstractItemModelTester modelTester(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        GroupsFixture::settle();
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("牌友聊天室"));
        QCOMPARE(rowTitles(screen->tableView()),
                 (QStringList{text("chatroom.id"), text("chatroom.description"), text("chatroom.occupantCount")}));
        GridDetailTable *table = screen->tableView();
        QCOMPARE(table->cellAt(1)->detailTextLabel()->text(), room);
        QCOMPARE(table->cellAt(2)->detailTextLabel()->text(), QStringLiteral("随便聊聊"));
        // The count row reads joined / 200.
        QCOMPARE(table->cellAt(3)->detailTextLabel()->text(), QStringLiteral("%1 / 200").arg(occupants));
        QCOMPARE(shownNames(screen->scrollView()), names);
        QCOMPARE(screen->scrollView()->lines(), lines);
        // Row 0 height is 60 per grid line plus 40; 10 occupants make 3 lines, giving 220.
        QCOMPARE(table->rowHeight(0), 60 * lines + 40);
        // A chatroom page never shows the add button.
        QVERIFY(!screen->scrollView()->addButton()->isVisible());
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
    }

    void chatroomDetailFails()
    {
        const QString room = fx->server().createChatroom(kGroupOwner, QStringLiteral("牌友聊天室"), QStringLiteral("随便聊聊"), 200);
        QVERIFY(fx->peer(QStringLiteral("13800000500")).joinChatroom(room).ok());
        // The chatroom fetch is refused before the page is pushed.
        fx->server().failNext(QStringLiteral("fetchChatroom"), {MessagingErrorCode::Network, QStringLiteral("offline")});
        auto *screen = new ChatroomDetailViewController(room);
        fx->push(screen);
        GroupsFixture::settle();
        QCOMPARE(UiProbe::toastText(), text("chatroom.fetchInfoFail"));
        QCOMPARE(screen->title(), QString());
        // The page keeps the bare record made from the id, so the title is empty.
        QCOMPARE(screen->chatroom(), MessagingChatroom::withId(room));
        QCOMPARE(screen->tableView()->cellAt(1)->detailTextLabel()->text(), room);
        QCOMPARE(screen->tableView()->cellAt(2)->detailTextLabel()->text(), QString());
        // With no data fetched, the count row reads "0 / 0" and the grid is empty.
        QCOMPARE(screen->tableView()->cellAt(3)->detailTextLabel()->text(), QStringLiteral("0 / 0"));
        QVERIFY(screen->scrollView()->tiles().isEmpty());
        QCOMPARE(screen->scrollView()->lines(), 1);
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
    }
};

// The test class is declared in this `.cpp` with `Q_OBJECT`, so the generated moc file must be
// included for its slots to run.
QTEST_MAIN(TestGroupDetail)
#include "tst_contacts_groupdetail.moc"
