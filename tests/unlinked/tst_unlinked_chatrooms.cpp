/*
 * Tests MyChatroomListViewController, whose rooms come from a map kept in UserDefaults under
 * "OnceJoinedChatrooms_" plus the username, with room ids as keys and names as values. remember()
 * writes that map and stored() reads the member's map back. joinedRoom() also creates the room on
 * the fixture's service and joins the member to it, so chats, removals and destruction can act on
 * it. Rows below FirstRoomRow are the chatroom-list row and a header, so rooms() reads only from
 * FirstRoomRow on.
 */
#include "chat/ChatScreens.h"
#include "chat/ChatViewController.h"
#include "contacts/ChatroomListViewController.h"
#include "contacts/ContactsScreens.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/ViewController.h"
#include "tests/support/UiProbe.h"
#include "tests/unlinked/UnlinkedFixture.h"
#include "unlinked/MyChatroomListViewController.h"

#include <QAbstractItemModelTester>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using F = UnlinkedFixture;

namespace {
// What the chat screen writes when the member joins a room.
void remember(const QString &username, const QVariantMap &rooms)
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    // The key carries the username, so each account's rooms sit under their own key.
    defaults->setObject(rooms, QStringLiteral("OnceJoinedChatrooms_") + username);
    defaults->synchronize();
}

QVariantMap stored()
{
    return UserDefaults::standardUserDefaults()->dictionaryForKey(QStringLiteral("OnceJoinedChatrooms_") + F::kMember);
}
} // namespace

// The member's own chatrooms against the embedded messaging service: what is listed from the
// remembered rooms, what a swipe forgets, and the rooms the service takes away.
class TestMyChatrooms : public QObject {
    Q_OBJECT

    std::unique_ptr<UnlinkedFixture> fixture;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QPointer<MyChatroomListViewController> screen;

    void open()
    {
        screen = new MyChatroomListViewController;
        // Attached before the push so the first load from the store is already checked.
        tester = std::make_unique<QAbstractItemModelTester>(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        fixture->push(screen);
    }

    // The rows' texts after the chatroom-list row and the header.
    QStringList rooms() const
    {
        QStringList texts;
        // Reads the display text of column 0 from FirstRoomRow to the last row.
        for (int row = MyChatroomListViewController::FirstRoomRow; row < screen->model()->rowCount(); ++row)
            texts << screen->model()->index(row, 0).data().toString();
        return texts;
    }

    // A real room the member is in, remembered under `name`.
    QString joinedRoom(const QString &name)
    {
        // Created by another account, so the member only joins it; the returned id becomes the key
        // in the store.
        const QString id = fixture->server().createChatroom(F::kZhang, name, QString(), 100);
        fixture->server().joinChatroom(F::kMember, id);
        // Merges into the map already stored instead of replacing it, so successive calls add up.
        QVariantMap rooms = stored();
        rooms.insert(id, name);
        remember(F::kMember, rooms);
        return id;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Localization::install();
        // Makers are registered so that tapping a row can build the chat screen and the chatroom
        // list.
        ChatScreens::registerMakers();
        ContactsScreens::registerMakers();
    }
    void init() { fixture = std::make_unique<UnlinkedFixture>(); }
    void cleanup()
    {
        tester.reset();
        fixture.reset();
    }

    // Only the chatroom list and the grey header without remembered rooms; another account's
    // rooms are not the member's.
    void perAccount()
    {
        // Rooms remembered only under kZhang's key must not show for the member.
        remember(F::kZhang, {{QStringLiteral("r1"), QStringLiteral("张三的房间")}});
        open();
        QCOMPARE(UiProbe::navigationTitle(), Localization::text("title.mychatroom"));
        // Two rows: the chatroom-list row and the header, with no rooms.
        QCOMPARE(screen->model()->rowCount(), 2);
        QCOMPARE(screen->model()->index(0, 0).data().toString(), Localization::text("title.chatroomlist"));
        QVERIFY(rooms().isEmpty());

        remember(F::kMember, {{QStringLiteral("r2"), QStringLiteral("我的房间")}});
        // reloadDataSource re-reads the store after the member's write.
        screen->reloadDataSource();
        QCOMPARE(rooms(), QStringList{QStringLiteral("我的房间")});
    }

    void order_data()
    {
        QTest::addColumn<QVariantMap>("remembered");
        QTest::addColumn<QStringList>("shown");
        // Sorting ignores case: Alpha, beta, Gamma. A case-sensitive order would put "Gamma"
        // before "beta".
        QTest::newRow("case ignored") << QVariantMap{{QStringLiteral("r1"), QStringLiteral("beta")},
                                                     {QStringLiteral("r2"), QStringLiteral("Alpha")},
                                                     {QStringLiteral("r3"), QStringLiteral("Gamma")}}
                                      << QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Gamma")};
        // An empty name shows the id "z9", and that text is what gets sorted, putting it before
        // 掼蛋.
        QTest::newRow("nameless shows its id") << QVariantMap{{QStringLiteral("z9"), QString()}, {QStringLiteral("a1"), QStringLiteral("掼蛋")}}
                                               << QStringList{QStringLiteral("z9"), QStringLiteral("掼蛋")};
        // The entry with an empty id is dropped. The entry whose value is a list rather than a
        // string is kept and shows its id, "r1".
        QTest::newRow("malformed entries") << QVariantMap{{QString(), QStringLiteral("no id")}, {QStringLiteral("r1"), QVariantList{1}}}
                                           << QStringList{QStringLiteral("r1")};
    }

    void order()
    {
        QFETCH(QVariantMap, remembered);
        QFETCH(QStringList, shown);
        // Written before open(), so the first load sees it.
        remember(F::kMember, remembered);
        open();
        QCOMPARE(rooms(), shown);
    }

    // A room opens its chat titled by its remembered name, empty for a nameless one; the first
    // row leads to all chatrooms.
    void opening()
    {
        const QString named = joinedRoom(QStringLiteral("周末掼蛋"));
        // The nameless room is expected at FirstRoomRow, ahead of 周末掼蛋, because its id text sorts
        // first.
        const QString nameless = joinedRoom(QString());
        open();
        UiProbe::tapRow(screen->tableView(), MyChatroomListViewController::FirstRoomRow);
        auto *chat = qobject_cast<ChatViewController *>(fixture->navigation()->topViewController());
        QVERIFY(chat);
        // The row shows the id, but the chat's title stays empty.
        QCOMPARE(chat->title(), QString());
        QCOMPARE(chat->conversation().conversationId, nameless);
        // Popped and settled before the next tap, so the list is the top screen again.
        fixture->navigation()->popViewControllerAnimated(false);
        F::settle();
        UiProbe::tapRow(screen->tableView(), MyChatroomListViewController::FirstRoomRow + 1);
        chat = qobject_cast<ChatViewController *>(fixture->navigation()->topViewController());
        QVERIFY(chat);
        QCOMPARE(chat->title(), QStringLiteral("周末掼蛋"));
        QCOMPARE(chat->conversation().conversationId, named);
        fixture->navigation()->popViewControllerAnimated(false);
        F::settle();

        UiProbe::tapRow(screen->tableView(), MyChatroomListViewController::ChatroomListRow);
        QVERIFY(qobject_cast<ChatroomListViewController *>(fixture->navigation()->topViewController()));
    }

    // A swipe forgets the room on screen and in the store, and it stays forgotten on coming
    // back; remembered again (joined anew), it is back.
    void forgetting()
    {
        // The "a " and "b " prefixes fix the order, so FirstRoomRow + 1 is the room to forget.
        const QString kept = joinedRoom(QStringLiteral("a 桥牌"));
        const QString forgotten = joinedRoom(QStringLiteral("b 掼蛋"));
        open();
        UiProbe::swipeRow(screen->tableView(), MyChatroomListViewController::FirstRoomRow + 1);
        QVERIFY(screen->swipeToDelete()->deleteButton()->isVisible());
        UiProbe::tap(screen->swipeToDelete()->deleteButton());
        F::settle();
        QCOMPARE(rooms(), QStringList{QStringLiteral("a 桥牌")});
        // The forgotten id is also gone from the stored map.
        QCOMPARE(stored().keys(), QStringList{kept});

        // The header and the chatroom-list row cannot be swiped away.
        UiProbe::swipeRow(screen->tableView(), MyChatroomListViewController::ChatroomListRow);
        QVERIFY(!screen->swipeToDelete()->deleteButton()->isVisible());

        // Pushing and popping a plain screen makes the list appear again; the store is re-read
        // then, so the forgotten room must stay away.
        fixture->navigation()->pushViewController(new ViewController, false);
        fixture->navigation()->popViewControllerAnimated(false);
        F::settle();
        QCOMPARE(rooms(), QStringList{QStringLiteral("a 桥牌")});

        // This local shadows the rooms() helper, which is why the check below calls this->rooms().
        QVariantMap rooms = stored();
        rooms.insert(forgotten, QStringLiteral("b 掼蛋"));
        remember(F::kMember, rooms);
        // Only the store changed, so the room comes back through the re-read when the list appears
        // again.
        fixture->navigation()->pushViewController(new ViewController, false);
        fixture->navigation()->popViewControllerAnimated(false);
        F::settle();
        QCOMPARE(this->rooms(), (QStringList{QStringLiteral("a 桥牌"), QStringLiteral("b 掼蛋")}));
    }

    void takenAway_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("removed") << false;
        QTest::newRow("destroyed") << true;
    }

    // The service takes the member out of a room: gone from screen and store. A room that is
    // not remembered changes nothing.
    void takenAway()
    {
        QFETCH(bool, destroyed);
        const QString kept = joinedRoom(QStringLiteral("a 桥牌"));
        const QString gone = joinedRoom(QStringLiteral("b 掼蛋"));
        // Joined on the service but never remembered, so it is not listed.
        const QString unknown = fixture->server().createChatroom(F::kZhang, QStringLiteral("c 不记得"), QString(), 100);
        fixture->server().joinChatroom(F::kMember, unknown);
        open();
        // Destroying the room and removing the member from it must both drop it from screen and
        // store.
        if (destroyed)
            fixture->server().destroyChatroom(gone);
        else
            fixture->server().removeFromChatroom(gone, F::kMember);
        // QTRY polls, because the service's event reaches the screen asynchronously.
        QTRY_COMPARE(rooms(), QStringList{QStringLiteral("a 桥牌")});
        QCOMPARE(stored().keys(), QStringList{kept});

        // Removal from an unremembered room must leave both the list and the store untouched.
        fixture->server().removeFromChatroom(unknown, F::kMember);
        F::settle();
        QCOMPARE(rooms(), QStringList{QStringLiteral("a 桥牌")});
        QCOMPARE(stored().keys(), QStringList{kept});
    }

    // The search matches names; a result opens the room.
    void search()
    {
        joinedRoom(QStringLiteral("周末掼蛋"));
        const QString bridge = joinedRoom(QStringLiteral("Bridge club"));
        open();
        // The lowercase "bridge" finds "Bridge club", so the match ignores case; results carry
        // MyChatroom values.
        screen->searchBar()->setText(QStringLiteral("bridge"));
        QTRY_COMPARE(screen->searchController()->resultsSource().size(), 1);
        QCOMPARE(screen->searchController()->resultsSource().first().value<MyChatroom>().chatroomId, bridge);
    }
};

QTEST_MAIN(TestMyChatrooms)
#include "tst_unlinked_chatrooms.moc"
