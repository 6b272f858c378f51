/*
 * Qt Test suite that drives the card-friends contacts screen against an in-memory embedded
 * messaging server and canned app-server replies, and checks both what the member sees and what
 * reaches the service. init() builds a fresh world for every test: six accounts, a signed-in
 * member, the friend-list reply, a primed profile cache, and a root navigation stack on the test
 * window. The client's buddy-list events are wired to the screen's reloadDataSource, as the tab
 * bar does in the app. Tests make buddies with makeBuddy before calling open(), which pushes the
 * screen and attaches a model tester; shown() and indexShown() then read back the rows and index
 * letters. cleanup() dismantles everything in an order that keeps live objects away from freed
 * ones.
 */
#include "chat/ChatScreens.h"
#include "chat/ChatViewController.h"
#include "contacts/ApplyEntity.h"
#include "contacts/ApplyViewController.h"
#include "contacts/Main_CardFriendsController.h"
#include "contacts/UserProfileViewController.h"
#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/BaseTableViewCell.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "core/RealtimeSearchUtil.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/RemotePeer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/LongPressRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/VisibleRowWidgets.h"
#include "platform/ui/Window.h"
#include "tests/support/InkProbe.h"
#include "tests/support/MessagingFixture.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMembers.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {
using TestMembers::kMember;
// Login names of the test accounts; the trailing comments give the nickname each gets from
// friendsAnswer. kZhang and kZhao both sort under "Z", which lets rebuild check ordering within a
// letter.
const QString kZhang = QStringLiteral("13800000001");  // 张三
const QString kAnna = QStringLiteral("13800000002");   // anna
const QString kZhao = QStringLiteral("13800000003");   // 赵四
// kStranger has an account but no record in friendsAnswer, so the profile cache never learns a
// nickname for it and the list files it under "#" by its login name.
const QString kStranger = QStringLiteral("13800000005"); // no profile: files under "#"
// kBlocked has a record and a nickname, but rebuild blocks it before the screen opens, so it must
// not appear as a row.
const QString kBlocked = QStringLiteral("13800000006");
using TestMembers::kPassword;

// Builds the body of the getFriend.ajax reply. Its "data" member is a string holding the compact
// JSON text of the records array, not a nested array, so the reader must parse twice.
QByteArray friendsAnswer()
{
    // One record pairs a login name with the nickname the profile cache will hold for it.
    const auto record = [](const QString &loginName, const QString &memberName) {
        return QJsonObject{{QStringLiteral("loginName"), loginName}, {QStringLiteral("memberName"), memberName}};
    };
    const QJsonArray records{record(kZhang, QStringLiteral("张三")), record(kAnna, QStringLiteral("anna")),
                             record(kZhao, QStringLiteral("赵四")), record(kBlocked, QStringLiteral("黑名单"))};
    // The status code is the string "200", not a number.
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), QStringLiteral("200")},
                                     {QStringLiteral("data"), QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Compact))}})
        .toJson(QJsonDocument::Compact);
}
} // namespace

// The card-friends list against the embedded messaging service and the fake app server: what
// the member sees in it, and what reaches the service.
class TestCardFriends : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // The server uses a ":memory:" database, so every test starts with no accounts, buddies or
    // blocks.
    std::unique_ptr<EmbeddedServer> server;
    // Owns the root navigation stack that the screen is pushed onto; topViewController is read to
    // see which screen a tap opened.
    std::unique_ptr<NavigationController> navigation;
    // Checks each change of the screen's model for consistency and reports failures through
    // QtTest, so a broken model fails whatever test is running.
    std::unique_ptr<QAbstractItemModelTester> tester;
    // QPointer becomes null if the screen is destroyed elsewhere, which lets the buddy-event
    // handler and cleanup() test it first.
    QPointer<Main_CardFriendsController> screen;

    // Makes kMember and username mutual buddies on the server side alone, without the client UI.
    // Each call returns an error value that is empty on success, hence the negations.
    void makeBuddy(const QString &username)
    {
        QVERIFY(!server->requestBuddy(kMember, username, QString()));
        QVERIFY(!server->answerBuddyRequest(username, kMember, true));
    }

    // The screen is pushed without animation so its geometry is final at once. The model tester
    // can only be made after construction, since it needs the model pointer. settle() lets the
    // first data load and the profile replies finish before any assertion.
    void open()
    {
        screen = new Main_CardFriendsController;
        navigation->pushViewController(screen, false);
        tester = std::make_unique<QAbstractItemModelTester>(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        MessagingFixture::settle();
    }

    // What the list shows, one text a row: headers as "[A]", rows by their label.
    QStringList shown() const
    {
        // Header rows are read from their display text. Data rows are read from their cell
        // widgets, which exist only for rows in or near view. So each row is scrolled to, and
        // posted events are flushed to build its widget; "?" marks a row whose widget was still
        // missing.
        QStringList rows;
        QStandardItemModel *model = screen->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            const int kind = index.data(Main_CardFriendsController::KindRole).toInt();
            if (kind == Main_CardFriendsController::HeaderRow) {
                rows << QStringLiteral("[%1]").arg(index.data().toString());
                continue;
            }
            screen->tableView()->scrollTo(index);
            QCoreApplication::sendPostedEvents();
            auto *cell = qobject_cast<BaseTableViewCell *>(screen->tableView()->indexWidget(index));
            rows << (cell ? cell->textLabel()->text() : QStringLiteral("?"));
        }
        return rows;
    }

    // The index bar's buttons, in findChildren order, which follows the order in which they were
    // created as children.
    QStringList indexShown() const
    {
        QStringList titles;
        for (auto *button : screen->indexBar()->findChildren<QPushButton *>())
            titles << button->text();
        return titles;
    }

private Q_SLOTS:
    // Runs once before every test. It installs the localized texts compared below and registers
    // the chat screen makers that a search tap needs to open a chat.
    void initTestCase()
    {
        Localization::install();
        ChatScreens::registerMakers();
    }

    // A fresh environment each time, so UserDefaults, files and the request store do not leak
    // between tests.
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        server = std::make_unique<EmbeddedServer>(QStringLiteral(":memory:"));
        // Every account the tests use is created up front. makeBuddy and setBlocked need the peer
        // to exist on the server.
        for (const QString &name : {kMember, kZhang, kAnna, kZhao, kStranger, kBlocked})
            QVERIFY(!server->createAccount(name, kPassword));
        // The client keeps its local data under the environment's root, which cleanup() removes
        // with env.
        auto *client = MessagingFixture::signIn(server.get(), env->root() + QStringLiteral("/messaging"));
        QVERIFY(!client->loginInfo().isEmpty());
        // The reply must be registered before initProfilo, whose fetch of the member's friends is
        // what fills the profile cache.
        env->server().reply(QStringLiteral("shop/member/getFriend.ajax"), friendsAnswer());
        UserProfileManager::sharedInstance()->initProfilo(kMember);
        // The profile load is asynchronous. Waiting for kZhang's entry means every nickname from
        // friendsAnswer is cached before a test starts.
        QTRY_VERIFY(UserProfileManager::sharedInstance()->getUserProfileByUsername(kZhang).has_value());
        // What the main tab bar does on the service's buddy events.
        connect(client, &MessagingClient::buddyListChanged, this, [this] {
            // The screen exists only after open(), and a buddy event can arrive before that or
            // after cleanup() has deleted it.
            if (screen)
                screen->reloadDataSource();
        });
        // A blank controller at the bottom of the stack, so popping the screen or a pushed screen
        // always leaves something to show.
        navigation = std::make_unique<NavigationController>(new ViewController);
        env->window().setRootViewController(navigation.get());
        env->window().show();
    }

    void cleanup()
    {
        // The tester goes first so it does not watch the model as the screen is torn down.
        tester.reset();
        // The window is detached from the stack before the stack is destroyed, so it never holds a
        // dangling root.
        env->window().setRootViewController(nullptr);
        navigation.reset();
        // Deleting through the QPointer does nothing if the navigation stack has already destroyed
        // the screen.
        delete screen.data();
        // The shared client is reset before the server it is connected to is destroyed.
        MessagingClient::resetShared();
        server.reset();
        env.reset();
    }

    // Each row lists the buddies to make, then the expected rows after the two fixed entries, then
    // the expected index letters.
    void rebuild_data()
    {
        QTest::addColumn<QStringList>("buddies");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("index");
        const QString apply = QStringLiteral("title.apply");
        // With no buddies, only the member's own row remains, under "#".
        QTest::newRow("none: the own row alone") << QStringList()
                                                 << QStringList{QStringLiteral("[#]"), kMember} << QStringList{QStringLiteral("#")};
        // Anna files under "A" and both Han nicknames under "Z". Within "Z" the order follows the
        // service's order, kZhao before kZhang, not the order of the nicknames. The uncached
        // kStranger comes under "#" before the member's own row.
        QTest::newRow("letters, uncached under #, service order within a letter")
            << QStringList{kZhao, kStranger, kAnna, kZhang}
            << QStringList{QStringLiteral("[A]"), QStringLiteral("anna"), QStringLiteral("[Z]"), QStringLiteral("赵四"),
                           QStringLiteral("张三"), QStringLiteral("[#]"), kStranger, kMember}
            << QStringList{QStringLiteral("A"), QStringLiteral("Z"), QStringLiteral("#")};
        // kBlocked is a buddy, but the block set in rebuild keeps it out of the list and out of
        // the index.
        QTest::newRow("blocked left out") << QStringList{kBlocked, kAnna}
                                          << QStringList{QStringLiteral("[A]"), QStringLiteral("anna"), QStringLiteral("[#]"), kMember}
                                          << QStringList{QStringLiteral("A"), QStringLiteral("#")};
    }

    // Buddies are made, kBlocked is blocked, and only then is the screen opened, so the first load
    // already sees all of it.
    void rebuild()
    {
        QFETCH(QStringList, buddies);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, index);
        for (const QString &buddy : buddies)
            makeBuddy(buddy);
        bool blocked = false;
        // The block is set in every row, even when kBlocked is not a buddy. The callback runs
        // asynchronously and sets the flag only when no error comes back, so settle() must run
        // before the flag is checked.
        MessagingClient::shared()->setBlocked(kBlocked, true, this, [&blocked](const MessagingStatus &error) { blocked = !error; });
        MessagingFixture::settle();
        QVERIFY(blocked);
        open();
        // The apply-requests entry and the group entry always lead the list, before any section.
        const QStringList fixed{Localization::text("title.apply"), Localization::text("title.group")};
        QCOMPARE(shown(), fixed + rows);
        QCOMPARE(indexShown(), index);
        QCOMPARE(UiProbe::navigationTitle(&env->window()), QStringLiteral("通讯录"));
    }

    // Zero pending requests must hide the badge. Four digits checks that a wider text still stays
    // within the badge's upper width bound.
    void badge_data()
    {
        QTest::addColumn<int>("pending");
        QTest::addColumn<bool>("visible");
        QTest::newRow("none: hidden") << 0 << false;
        QTest::newRow("one digit") << 7 << true;
        QTest::newRow("four digits") << 1234 << true;
    }

    // Requests are seeded the way the requests store keeps them: a list of entity maps in
    // UserDefaults under the member's login name. loadDataSourceFromLocalDB then reads them back,
    // and the screen's badge counts them.
    void badge()
    {
        QFETCH(int, pending);
        QFETCH(bool, visible);
        // The member's stored requests, as the requests store keeps them.
        QVariantList stored;
        for (int i = 0; i < pending; ++i) {
            ApplyEntity entity;
            // Applicant names are "139" plus i padded to eight digits. For example, i = 7 gives
            // "13900000007", so every name is distinct.
            entity.applicantUsername = QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
            entity.reason = QStringLiteral("hi");
            entity.receiverUsername = kMember;
            stored.append(entity.toMap());
        }
        UserDefaults::standardUserDefaults()->setObject(stored, kMember);
        ApplyViewController::shareController()->loadDataSourceFromLocalDB();
        QCOMPARE(ApplyViewController::shareController()->dataSource().size(), pending);
        open();
        QLabel *badge = screen->unapplyCountLabel();
        QVERIFY(badge);
        QCOMPARE(badge->isVisible(), visible);
        if (!visible)
            return;
        QCOMPARE(badge->text(), QString::number(pending));
        // The expected width is the text's bounding width inside a 50×20 box, clamped to 20..50.
        // If "7" measures 8 pixels, the badge is 20 wide; if "1234" measures 30, it is 30.
        const int textWidth = badge->fontMetrics().boundingRect(QRect(0, 0, 50, 20), Qt::AlignCenter, badge->text()).width();
        QCOMPARE(badge->width(), std::clamp(textWidth, 20, 50));
        // The test pins the badge's top-left corner to this point within its parent.
        QCOMPARE(badge->geometry().topLeft(), QPoint(36, 5));
        QVERIFY(badge->width() <= 50);
    }

    // The member's own row must never lead to deleting or chatting with himself. Each route is
    // tried in turn, and each must end in an alert or nothing at all.
    void selfProtection()
    {
        open();
        const int own = screen->rowOfUsername(kMember);
        UiProbe::swipeRow(screen->tableView(), own);
        QVERIFY(screen->swipeToDelete()->deleteButton()->isVisible());
        // The delete button does appear on the own row; tapping it raises the notDeleteSelf alert
        // instead of a removal.
        UiProbe::tap(screen->swipeToDelete()->deleteButton());
        QVERIFY(UiProbe::alert());
        QCOMPARE(UiProbe::alert()->message(), Localization::text("friend.notDeleteSelf"));
        QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
        MessagingFixture::settle();
        // No sheet on the own row.
        QWidget *cell = screen->tableView()->indexWidget(screen->model()->index(screen->rowOfUsername(kMember), 0));
        // The long press is timed on the environment's clock, so no real time passes in the test.
        UiProbe::longPress(cell, env->clock());
        QCOMPARE(UiProbe::actionSheet(), nullptr);
        // Chatting with oneself from the search results.
        screen->searchBar()->textField()->setFocus();
        // The first six characters of kMember match only the own row, since this test makes no
        // buddies.
        QTest::keyClicks(screen->searchBar()->textField(), kMember.left(6));
        QTRY_COMPARE(screen->searchController()->resultsSource().size(), 1);
        UiProbe::tapRow(screen->searchController()->searchResultsTableView(), 0);
        QVERIFY(UiProbe::alert());
        QCOMPARE(UiProbe::alert()->message(), Localization::text("friend.notChatSelf"));
        // The alert holds the keyboard: what is typed under it changes neither the search nor
        // its results; the search field has the keys again once the alert has gone.
        UiProbe::pressKeys(QStringLiteral("xyz"), &env->window());
        QCOMPARE(screen->searchBar()->textField()->text(), kMember.left(6));
        QCOMPARE(screen->searchController()->resultsSource().size(), 1);
        QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
        // Once the alert is dismissed, the key goes back to the search field and is appended to
        // the earlier text.
        UiProbe::pressKeys(QStringLiteral("0"), &env->window());
        QCOMPARE(screen->searchBar()->textField()->text(), kMember.left(6) + QStringLiteral("0"));
    }

    // The member's own row follows his record as the member centre changes it, while the
    // list is shown: his new nickname and picture, not the ones it was drawn with.
    void ownRowFollowsTheMembersRecord()
    {
        // The saved record has a login name but no memberName, so the own row first shows the
        // login name.
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}, {QStringLiteral("loginName"), kMember}});
        open();
        const QModelIndex own = screen->model()->index(screen->rowOfUsername(kMember), 0);
        auto *row = qobject_cast<BaseTableViewCell *>(screen->tableView()->indexWidget(own));
        QVERIFY(row);
        QCOMPARE(row->textLabel()->text(), kMember);
        // modifyUserInfoByDic returns true on success. The new nickname can move the own row into
        // another section, so its index is looked up again after settle().
        QVERIFY(AppConfig::modifyUserInfoByDic(
            {{QStringLiteral("memberName"), QStringLiteral("老张")}, {QStringLiteral("head"), QStringLiteral("upload/head/7.png")}}));
        MessagingFixture::settle();
        const QModelIndex moved = screen->model()->index(screen->rowOfUsername(kMember), 0);
        screen->tableView()->scrollTo(moved);
        QCoreApplication::sendPostedEvents();
        row = qobject_cast<BaseTableViewCell *>(screen->tableView()->indexWidget(moved));
        QVERIFY(row);
        QCOMPARE(row->textLabel()->text(), QStringLiteral("老张"));
        // The stored head path is relative; the row's image must be fetched from the URL the app
        // server resolves it to.
        QCOMPARE(RemoteImageCache::imageURL(row->imageView()), AppServer::urlForPath(QStringLiteral("upload/head/7.png")));
    }

    // A finger that drags a buddy's row some 20 points sideways opens no profile: the row
    // slides and goes back. A row swiped open closes at a press outside the list, on the
    // search bar, which then takes the typing.
    void aDragOpensNoProfile_data()
    {
        // The drag distance in points: negative drags left, positive drags right.
        QTest::addColumn<int>("by");
        QTest::newRow("left") << -20;
        QTest::newRow("right") << 20;
    }

    // The drag starts at the centre of Anna's row, mapped into window coordinates for
    // UiProbe::drag. Afterwards no profile is pushed, no row is left swiped open, and the row's
    // widget is back at x 0.
    void aDragOpensNoProfile()
    {
        QFETCH(int, by);
        makeBuddy(kAnna);
        open();
        QTableView *table = screen->tableView();
        const QModelIndex anna = screen->model()->index(screen->rowOfUsername(kAnna), 0);
        const QPoint from = table->viewport()->mapTo(&env->window(), table->visualRect(anna).center());
        UiProbe::drag(from, from + QPoint(by, 0));
        MessagingFixture::settle();
        QCOMPARE(navigation->topViewController(), screen.data());
        QVERIFY(!screen->swipeToDelete()->shownIndex().isValid());
        QCOMPARE(table->indexWidget(anna)->x(), 0);
    }

    // The window is activated first, because a widget reports hasFocus only while its window is
    // active.
    void aPressOnTheSearchBarClosesTheOpenRow()
    {
        makeBuddy(kAnna);
        open();
        env->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&env->window()));
        QTableView *table = screen->tableView();
        const QModelIndex anna = screen->model()->index(screen->rowOfUsername(kAnna), 0);
        // Swiping opens Anna's row and shows its delete button. The tap on the search field must
        // close the row and also give the field the focus.
        UiProbe::swipeRow(table, anna.row());
        QVERIFY(screen->swipeToDelete()->deleteButton()->isVisible());
        QVERIFY(UiProbe::tap(screen->searchBar()->textField()));
        MessagingFixture::settle();
        QVERIFY(!screen->swipeToDelete()->shownIndex().isValid());
        QCOMPARE(table->indexWidget(anna)->x(), 0);
        QVERIFY(screen->searchBar()->textField()->hasFocus());
    }

    // The swipe slides a buddy's row off its button, which stands left of the letter index:
    // the letters read beside it and nothing is drawn over the button.
    void swipeLeavesTheIndexReadable()
    {
        // Two buddies give the index bar letters, so it is shown beside the rows.
        makeBuddy(kAnna);
        makeBuddy(kZhang);
        open();
        QVERIFY(screen->indexBar()->isVisible());
        // The row beside the letters: the member's own, under "#".
        const int row = screen->rowOfUsername(kMember);
        const QRect place = screen->tableView()->visualRect(screen->model()->index(row, 0));
        // The row's rectangle is in viewport coordinates. It is shifted by the viewport's offset
        // before being compared with the bar's geometry.
        QVERIFY(screen->indexBar()->geometry().intersects(place.translated(screen->tableView()->viewport()->pos())));
        UiProbe::swipeRow(screen->tableView(), row);
        QPushButton *button = screen->swipeToDelete()->deleteButton();
        QVERIFY(button->isVisible());
        // notShownWhole returns an empty string when the whole button is visible; otherwise it
        // returns a description, which becomes the failure message.
        const QString covered = InkProbe::notShownWhole(button);
        QVERIFY2(covered.isEmpty(), qPrintable(covered));
        const QRect buttonShown(button->mapTo(&env->window(), QPoint()), button->size());
        for (QPushButton *letter : screen->indexBar()->findChildren<QPushButton *>()) {
            // Each letter must show at least 95% of its ink and must not overlap the delete
            // button.
            QVERIFY2(InkProbe::inkShownShare(letter) > 0.95, qPrintable(letter->text()));
            QVERIFY(!QRect(letter->mapTo(&env->window(), QPoint()), letter->size()).intersects(buttonShown));
        }
        QWidget *cell = screen->tableView()->indexWidget(screen->model()->index(row, 0));
        // The slid cell's right edge must land exactly on the button's left edge, with no gap and
        // no overlap.
        QCOMPARE(cell->x() + cell->width(), button->x());
        // The open row's name runs off the list's left edge, as on a phone; nothing else on the
        // screen is amiss.
        for (const QString &fault : ScreenCheck::screenshot(&env->window(), QStringLiteral("cardfriends-swiped")))
            QVERIFY2(fault.contains(QStringLiteral(" is cut: ")) && fault.contains(kMember), qPrintable(fault));
    }

    void swipeRemoval_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("refused") << true;
        QTest::newRow("done") << false;
    }

    // Anna's message creates the one conversation that removing her should also delete.
    void swipeRemoval()
    {
        QFETCH(bool, fails);
        makeBuddy(kAnna);
        makeBuddy(kZhang);
        server->peer(kAnna).send(kMember, ChatType::Single, MessageBody::forText(QStringLiteral("来打牌")));
        MessagingFixture::settle();
        QVERIFY(MessagingClient::shared()->conversations().size() == 1);
        open();
        if (fails)
            server->failNext(QStringLiteral("removeBuddy"), {MessagingErrorCode::Network, QStringLiteral("网络错误")});
        UiProbe::swipeRow(screen->tableView(), screen->rowOfUsername(kAnna));
        UiProbe::tap(screen->swipeToDelete()->deleteButton());
        // The completion comes before the service's list event.
        QTRY_VERIFY(!UiProbe::toastText(&env->window()).isNull() || screen->rowOfUsername(kAnna) < 0);
        if (fails) {
            // On failure the toast fills the deleteFailed template with the server's message, and
            // both the row and the conversation are kept.
            QCOMPARE(UiProbe::toastText(&env->window()), Format::string(Localization::text("deleteFailed"), QStringLiteral("网络错误")));
            QVERIFY(screen->rowOfUsername(kAnna) >= 0);
            QCOMPARE(MessagingClient::shared()->conversations().size(), 1);
            return;
        }
        QCOMPARE(screen->rowOfUsername(kAnna), -1);
        QVERIFY(MessagingClient::shared()->conversations().isEmpty());
        // The removal must reach the server: Anna's roster no longer lists the member as a mutual
        // buddy.
        QVERIFY(!server->roster(kAnna).contains(Buddy{kMember, Buddy::FollowedBoth, false}));
        // The next rebuild drops the empty letter.
        MessagingFixture::settle();
        screen->reloadDataSource();
        MessagingFixture::settle();
        QCOMPARE(screen->rowOfSectionHeader(QStringLiteral("A")), -1);
    }

    // The sheet keeps its buddy while a peer's event rebuilds the rows under it.
    void sheetActsOnItsBuddyAfterARebuild_data()
    {
        // Localization keys of the sheet buttons, looked up when the button is tapped.
        QTest::addColumn<QString>("button");
        QTest::newRow("remove") << QStringLiteral("friend.remove");
        QTest::newRow("block") << QStringLiteral("friend.block");
    }

    // The sheet is opened on kZhang's row. Then Anna drops the member, and the buddy event
    // rebuilds the list so every row below hers shifts. The sheet's action must still hit kZhang,
    // not whichever row now sits at his old place; kZhao surviving shows the neighbour was spared.
    void sheetActsOnItsBuddyAfterARebuild()
    {
        QFETCH(QString, button);
        makeBuddy(kAnna);
        makeBuddy(kZhang);
        makeBuddy(kZhao);
        MessagingFixture::settle();
        open();
        QWidget *cell = screen->tableView()->indexWidget(screen->model()->index(screen->rowOfUsername(kZhang), 0));
        UiProbe::longPress(cell, env->clock());
        QVERIFY(UiProbe::actionSheet());
        // Anna drops the member: the list is rebuilt and the rows move.
        QVERIFY(!server->peer(kAnna).removeBuddy(kMember));
        MessagingFixture::settle();
        QCOMPARE(screen->rowOfUsername(kAnna), -1);
        QVERIFY(UiProbe::tapSheetButton(Localization::text(button.toLatin1().constData())));
        MessagingFixture::settle();
        if (button == QLatin1String("friend.block")) {
            QCOMPARE(UiProbe::toastText(&env->window()), QStringLiteral("已加入黑名单"));
            // The server's block list for the member must be exactly kZhang.
            QCOMPARE(server->blockedUsers(kMember), QStringList{kZhang});
        }
        // Removal and blocking both finish asynchronously, so the check waits for kZhang's row to
        // go.
        QTRY_COMPARE(screen->rowOfUsername(kZhang), -1);
        QVERIFY(screen->rowOfUsername(kZhao) >= 0);
    }

    void searchOpensTheChat()
    {
        makeBuddy(kZhang);
        makeBuddy(kAnna);
        open();
        EMSearchBar *bar = screen->searchBar();
        bar->textField()->setFocus();
        // Chinese comes from the input method, not from key codes.
        QInputMethodEvent commit;
        // QTest::keyClicks cannot produce Han characters, so a committed input-method event
        // delivers the text.
        commit.setCommitString(QStringLiteral("张"));
        QCoreApplication::sendEvent(bar->textField(), &commit);
        // The search matches by nickname: "张" finds kZhang and only him.
        QTRY_COMPARE(screen->searchController()->resultsSource(), QVariantList{kZhang});
        QVERIFY(screen->searchController()->searchResultsTableView()->isVisible());
        UiProbe::tapRow(screen->searchController()->searchResultsTableView(), 0);
        MessagingFixture::settle();
        auto *chat = qobject_cast<ChatViewController *>(navigation->topViewController());
        QVERIFY(chat);
        // A single chat's conversation id is the buddy's login name, and its title is his cached
        // nickname.
        QCOMPARE(chat->conversation().conversationId, kZhang);
        QCOMPARE(chat->title(), QStringLiteral("张三"));
    }

    void rowsOpenTheirScreens()
    {
        makeBuddy(kAnna);
        open();
        // Tapping a buddy opens his profile. Row 0, the fixed apply entry, opens the shared
        // requests screen instance.
        UiProbe::tapRow(screen->tableView(), screen->rowOfUsername(kAnna));
        MessagingFixture::settle();
        auto *profile = qobject_cast<UserProfileViewController *>(navigation->topViewController());
        QVERIFY(profile);
        QCOMPARE(profile->username(), kAnna);
        navigation->popViewControllerAnimated(false);
        MessagingFixture::settle();
        UiProbe::tapRow(screen->tableView(), 0);
        MessagingFixture::settle();
        QCOMPARE(navigation->topViewController(), ApplyViewController::shareController());
    }

    // A long press is reported only when the cell has both a delegate and an index path. "群组" is
    // not an account, so it is shown as given.
    void cellEdgeCases_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("delegate");
        QTest::addColumn<bool>("indexPath");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("reports");
        QTest::newRow("cached: nickname") << kZhang << true << true << QStringLiteral("张三") << 1;
        QTest::newRow("uncached: the name itself") << kStranger << true << true << kStranger << 1;
        QTest::newRow("a plain text") << QStringLiteral("群组") << true << true << QStringLiteral("群组") << 1;
        QTest::newRow("no delegate") << kZhang << false << true << QStringLiteral("张三") << 0;
        QTest::newRow("no index path") << kZhang << true << false << QStringLiteral("张三") << 0;
    }

    // A bare table and cell, outside the screen, exercise BaseTableViewCell's naming and
    // long-press reporting on their own.
    void cellEdgeCases()
    {
        QFETCH(QString, username);
        QFETCH(bool, delegate);
        QFETCH(bool, indexPath);
        QFETCH(QString, text);
        QFETCH(int, reports);
        // Records every index whose long press is reported to it.
        struct Listener : QObject, BaseTableCellDelegate {
            QList<QModelIndex> pressed;
            void cellImageViewLongPressAtIndexPath(const QModelIndex &index) override { pressed << index; }
        } listener;
        QStandardItemModel model(1, 1);
        // The table watches long presses for its rows, once.
        QTableView table;
        table.setModel(&model);
        table.resize(320, 200);
        table.setRowHeight(0, 50);
        table.setColumnWidth(0, 320);
        // Installs the table's single long-press watch. The count checked at the end shows that
        // adding a cell does not add another.
        BaseTableViewCell::reportLongPresses(&table);
        auto *cell = new BaseTableViewCell;
        cell->resize(320, 50);
        const QPixmap placeholder = ImageLibrary::named(QStringLiteral("groupPrivateHeader"), QSize(34, 34));
        cell->setImage(placeholder);
        cell->setUsername(username);
        if (delegate)
            cell->setDelegate(&listener);
        if (indexPath)
            cell->setIndexPath(model.index(0, 0));
        table.setIndexWidget(model.index(0, 0), cell);
        table.show();
        QCOMPARE(cell->textLabel()->text(), text);
        if (username != kZhang)  // no cached avatar: the placeholder stays
            QCOMPARE(cell->imageView()->pixmap().toImage(), placeholder.toImage());
        // Held long, anywhere on the cell, it is reported once.
        UiProbe::press(cell->textLabel(), QPoint(5, 5));
        env->clock().advance(2000);
        UiProbe::release(cell->textLabel(), QPoint(5, 5));
        QCOMPARE(listener.pressed.size(), reports);
        QCOMPARE(table.findChildren<LongPressRecognizer *>().size(), 1);
    }

    // A long list makes its rows as they come into view, and one long-press watch serves them all.
    void longListRowsAndOneWatch()
    {
        // 300 buddies named "1391000" plus i padded to four digits. For example, i = 299 gives
        // "13910000299", the buddy looked up at the end.
        for (int i = 0; i < 300; ++i) {
            const QString name = QStringLiteral("1391000%1").arg(i, 4, 10, QLatin1Char('0'));
            QVERIFY(!server->createAccount(name, kPassword));
            makeBuddy(name);
        }
        open();
        // The data source fills asynchronously; the wait ends once it holds more than the 300
        // buddies.
        QTRY_VERIFY(screen->contactsSource().size() > 300);
        MessagingFixture::settle();
        QTableView *table = screen->tableView();
        // The widget budget: rows that fit the viewport plus one, plus a margin's worth kept above
        // and below. For example, a 480-point viewport and 50-point rows give 10 for the first
        // term.
        const int limit = table->viewport()->height() / Main_CardFriendsController::kRowHeight + 1
            + 2 * (VisibleRowWidgets::kMargin / SectionIndexBar::kHeaderHeight + 1);
        for (int step = 0; step <= 10; ++step) {
            table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() * step / 10);
            // Widgets scrolled out of range are released by deferred deletion, so those deletions
            // are flushed before the widgets are counted.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(table->viewport()->findChildren<BaseTableViewCell *>().size() <= limit);
        }
        // One recognizer on the whole view serves all 300 rows.
        QCOMPARE(screen->view()->findChildren<LongPressRecognizer *>().size(), 1);
        // A buddy far down the list, scrolled to, is pressed long: its sheet opens.
        const QModelIndex far = screen->model()->index(screen->rowOfUsername(QStringLiteral("13910000299")), 0);
        table->scrollTo(far, QAbstractItemView::PositionAtCenter);
        QWidget *cell = table->indexWidget(far);
        QVERIFY(cell);
        // Checks that the far row's cell is the widget actually on top at its centre, so the long
        // press really lands on it.
        QWidget *target = env->window().childAt(cell->mapTo(&env->window(), cell->rect().center()));
        QVERIFY(target == cell || cell->isAncestorOf(target));
        UiProbe::longPress(cell, env->clock());
        QVERIFY(UiProbe::actionSheet());
    }

    // An empty nickname in the profile cache falls back to the login name.
    void showNameOfAnEmptyNickname()
    {
        UserProfileManager::sharedInstance()->updateUserProfileInBackground(
            {{QStringLiteral("username"), kAnna}, {QStringLiteral("nickname"), QString()}, {QStringLiteral("imageUrl"), QString()}});
        QCOMPARE(UserProfileManager::sharedInstance()->getNickNameWithUsername(kAnna), kAnna);
    }

    void screenTour()
    {
        makeBuddy(kZhang);
        makeBuddy(kAnna);
        makeBuddy(kZhao);
        makeBuddy(kStranger);
        // Three pending requests, from "13900000000" to "13900000002", give the badge its "3".
        for (int i = 0; i < 3; ++i)
            ApplyViewController::shareController()->addNewApply({{QStringLiteral("username"), QStringLiteral("1390000000%1").arg(i)},
                                                                 {QStringLiteral("applyStyle"), 0}});
        open();
        QCOMPARE(screen->unapplyCountLabel()->text(), QStringLiteral("3"));
        // The screen is compared against a stored reference image under this name, once as opened
        // and once with search results showing.
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("tour-cardfriends"));
        screen->searchBar()->textField()->setFocus();
        QTest::keyClicks(screen->searchBar()->textField(), QStringLiteral("a"));
        QTRY_VERIFY(!screen->searchController()->resultsSource().isEmpty());
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("tour-cardfriends-search"));
    }

    // A nickname longer than its row ends in "…" instead of being cut mid-character.
    void longNicknameEndsInEllipsis()
    {
        const QString name = QStringLiteral("周末常打掼蛋的老王和他的牌友们一起来玩");
        UserProfileManager::sharedInstance()->updateUserProfileInBackground(
            {{QStringLiteral("username"), kZhang}, {QStringLiteral("nickname"), name}, {QStringLiteral("imageUrl"), QString()}});
        makeBuddy(kZhang);
        open();
        // The full nickname is the label's text; the ellipsis appears only when it is drawn, which
        // the screenshot check covers.
        QVERIFY(shown().contains(name));
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("cardfriends-long-nickname"));
    }

    // Not a timed test: the figures go to the report.
    void benchmarkSectioning()
    {
        // The screen is opened only to get an instance whose sortDataArray and profile cache can
        // be called.
        open();
        QStringList names;
        const QString han = QStringLiteral("赵钱孙李周吴郑王冯陈褚卫蒋沈韩杨朱秦尤许何吕施张孔曹严华金魏陶姜");
        // Three kinds of names in turn: two Han surnames, "player" plus i, and a padded phone-like
        // number. For example, i = 0, 1 and 2 give two Han characters, "player1" and
        // "13900000002".
        for (int i = 0; i < 5000; ++i) {
            if (i % 3 == 0)
                names << QString(han.at(i % han.size())) + han.at((i / 7) % han.size());
            else if (i % 3 == 1)
                names << QStringLiteral("player%1").arg(i);
            else
                names << QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0'));
        }
        QElapsedTimer timer;
        timer.start();
        const QList<QStringList> groups = screen->sortDataArray(names);
        const qint64 sectioning = timer.nsecsElapsed();
        qsizetype total = 0;
        // The groups must add up to all 5000 names, so sectioning loses and duplicates none.
        for (const QStringList &group : groups)
            total += group.size();
        QCOMPARE(total, 5000);
        QVariantList source;
        for (const QString &name : names)
            source << name;
        timer.restart();
        // One search keystroke over all the names, matched on their nicknames. Uncached names fall
        // back to themselves, so "player10" matches "er1".
        const QVariantList matches = RealtimeSearchUtil::match(source, QStringLiteral("er1"), [](const QVariant &object) {
            return UserProfileManager::sharedInstance()->getNickNameWithUsername(object.toString());
        });
        const qint64 keystroke = timer.nsecsElapsed();
        QVERIFY(!matches.isEmpty());
        // Prints both timings in milliseconds; nothing fails on speed.
        qInfo("sectioning 5000 names: %.2f ms; one keystroke over them: %.2f ms", sectioning / 1e6, keystroke / 1e6);
    }
};

// Creates the application object and runs every private slot. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestCardFriends)
#include "tst_contacts_cardfriends.moc"
