/*
 * Drives a real ChatListViewController inside a fresh GroupsFixture for each test, then checks its
 * rows, search results and the screens it pushes. Each scenario first seeds the fixture's client
 * with conversations through insert() and fills the shared profile and robot caches. It then opens
 * the list with openList(), which pushes it, settles the event loop and attaches a
 * QAbstractItemModelTester. UiProbe taps, swipes and drags act on it the way a finger would, and
 * the cells are read through ChatListCell's labels. The last few tests build a ChatListCell alone
 * at a fixed width and check its layout arithmetic without any list.
 */
#include "chat/ChatListCell.h"
#include "chat/ChatListModel.h"
#include "chat/ChatListViewController.h"
#include "chat/ChatViewController.h"
#include "chat/ConvertToCommonEmoticonsHelper.h"
#include "chat/Emoji.h"
#include "chat/NSDateCategory.h"
#include "contacts/ContactsScreens.h"
#include "contacts/CustomServiceListController.h"
#include "contacts/SystemMessageController.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "core/RobotManager.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/profiles/ProfileObject.h"
#include "platform/ui/ElidingLabel.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/Window.h"
#include "tests/contacts/GroupsFixture.h"
#include "tests/support/InkProbe.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestMembers.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

namespace {
using TestMembers::kAlice;
using TestMembers::kBob;
// Chatter id for robot conversations; tests that use it first register it with RobotManager so
// that a robot name is found for it.
const QString kRobot = QStringLiteral("robot_1");

// Makes an 8×8 image of one colour and encodes it as PNG in memory, so a served avatar can later
// be recognised by reading back a single pixel's colour.
QByteArray png(const QColor &colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so the PNG data is in the returned array once
    // save() returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Puts a profile into UserProfileManager's in-memory store, so name lookups for `username` find
// `nickname`; the avatar file is only attached when a URL is given, so the default leaves the
// profile with no avatar.
void cacheProfile(const QString &username, const QString &nickname, const QString &avatarUrl = {})
{
    ProfileObject object(QStringLiteral("cluser"));
    object.setText(QStringLiteral("username"), username);
    object.setText(QStringLiteral("nickname"), nickname);
    if (!avatarUrl.isEmpty())
        object.setFile(QStringLiteral("avatar"), ProfileFile{QStringLiteral("image.png"), {}, avatarUrl});
    UserProfileManager::sharedInstance()->saveProfiloUserInMemory(object);
}
} // namespace

// The Messages tab against the embedded messaging service: what each row shows, the order,
// opening, deleting, searching and the network row.
class TestChatList : public QObject {
    Q_OBJECT

    std::unique_ptr<GroupsFixture> fx;
    // Rebuilt by every openList() call for the model of the newest list; in QtTest reporting mode,
    // any inconsistent model signal fails the running test. cleanup() resets it before the
    // fixture.
    std::unique_ptr<QAbstractItemModelTester> tester;

    // A received message in `chatter`'s conversation, unread.
    void insert(const QString &chatter, qint64 stamp, const MessageBody &body = MessageBody::forText(QStringLiteral("你好")),
                ChatType type = ChatType::Single, const QVariantMap &ext = {})
    {
        // The fields set after make() override it, turning the message into an incoming, unread,
        // delivered one from `chatter` at `stamp`, so it counts toward the unread badge and sets
        // the row's time.
        Message message = Message::make(GroupsFixture::kMember, type, body, ext);
        message.conversationId = chatter;
        message.from = chatter;
        message.isOutgoing = false;
        message.isRead = false;
        message.timestamp = stamp;
        message.deliveryState = DeliveryState::Delivered;
        // The conversation is opened with `type` before the message goes in, so the conversation's
        // type matches the message's type.
        fx->client()->openConversation(chatter, type);
        fx->client()->insertMessage(message);
    }

    // Each call makes a new list and points the model tester at its model; settle() lets the list
    // load its conversations before the caller reads any rows.
    ChatListViewController *openList()
    {
        auto *list = new ChatListViewController;
        tester = std::make_unique<QAbstractItemModelTester>(list->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        fx->push(list);
        GroupsFixture::settle();
        return list;
    }

    // The list with `text` typed in its search bar, once `found` results came.
    ChatListViewController *searchFor(const QString &text, int found)
    {
        // Focus goes to the field before the text is set, as a user's typing would. On timeout,
        // qWaitFor (5 s by default) only leads to a warning, so callers that depend on the count
        // compare it themselves.
        ChatListViewController *list = openList();
        list->searchBar()->textField()->setFocus();
        list->searchBar()->setText(text);
        if (!QTest::qWaitFor([list, found] { return list->searchController()->resultsSource().size() == found; }))
            qWarning("the search did not find %d", found);
        return list;
    }

    // Returns the conversation ids in the controller's dataSource order, which is the order the
    // rows are shown in.
    static QStringList chatters(ChatListViewController *list)
    {
        QStringList ids;
        for (const Conversation &conversation : list->dataSource())
            ids.append(conversation.conversationId);
        return ids;
    }

    // Reads each result row's index widget as a ChatListCell; a row with no such widget yields
    // "?", so it shows up as a name mismatch rather than a null dereference.
    static QStringList resultNames(ChatListViewController *list)
    {
        QStringList names;
        QTableView *table = list->searchController()->searchResultsTableView();
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            auto *cell = qobject_cast<ChatListCell *>(table->indexWidget(table->model()->index(row, 0)));
            names.append(cell ? cell->textLabel()->text() : QStringLiteral("?"));
        }
        return names;
    }

private Q_SLOTS:
    // Runs once for the whole run: the strings that Localization::text returns are compared
    // against in many tests, and the contact screens' makers are registered for the screens the
    // header buttons push.
    void initTestCase()
    {
        Localization::install();
        ContactsScreens::registerMakers();
    }
    // A new fixture per test keeps conversations from leaking between tests; its embedded server
    // becomes the app server so profile and group calls reach it.
    void init()
    {
        fx = std::make_unique<GroupsFixture>();
        fx->env().server().useAsAppServer();
    }
    void cleanup()
    {
        tester.reset();
        fx.reset();
    }

    // Newest first; equal stamps side by side; a conversation with no message comes last with
    // an empty digest and time.
    void sortedNewestFirst()
    {
        // Two conversations share stamp 3000 and one is older, so both the newest-first rule and
        // the tie can be checked.
        insert(kAlice, 3000);
        insert(kBob, 1000);
        insert(QStringLiteral("13800000003"), 3000);
        ChatListViewController *list = openList();
        // This conversation is opened only after the list was set up, so the start-up purge of
        // empty conversations (see startPurges) does not drop it; refreshDataSource then brings it
        // in as a row.
        fx->client()->openConversation(QStringLiteral("13800000004"), ChatType::Single);
        list->refreshDataSource();
        GroupsFixture::settle();

        const QStringList order = chatters(list);
        QCOMPARE(order.size(), 4);
        // The two rows stamped 3000 have no fixed order between them, so they are compared as a
        // set.
        QCOMPARE(QSet<QString>(order.cbegin(), order.cbegin() + 2), (QSet<QString>{kAlice, QStringLiteral("13800000003")}));
        QCOMPARE(order.mid(2), (QStringList{kBob, QStringLiteral("13800000004")}));
        // Row 3 is the conversation with no message, so it has nothing to show as a digest or a
        // time.
        ChatListCell *last = list->cellForRow(3);
        QVERIFY(last);
        QCOMPARE(last->detailLabel()->text(), QString());
        QCOMPARE(last->timeLabel()->text(), QString());
        // Bob's row at index 2 shows his 1000 stamp formatted by the same NSDateCategory helper
        // the list uses.
        QCOMPARE(list->cellForRow(2)->timeLabel()->text(), NSDateCategory::formattedTimeFromTimeInterval(1000));
        // Stripes: odd rows grey.
        QVERIFY(list->cellForRow(1)->styleSheet().contains(QStringLiteral("#f6f6f6")));
        // Row 2 is even, like row 0, so it keeps the white background.
        QVERIFY(list->cellForRow(2)->styleSheet().contains(QStringLiteral("#ffffff")));
    }

    // One row per message kind, with the digest the list should show for it; file and command
    // bodies give an empty digest.
    void digest_data()
    {
        QTest::addColumn<MessageBody>("body");
        QTest::addColumn<QVariantMap>("ext");
        QTest::addColumn<QString>("digest");

        // The face body is stored in common-emoticon form; the expected digest is the face itself,
        // so the list has to convert it back.
        const QString face = Emoji::allEmoji().at(0);
        // A text message carrying this ext is a robot menu: its digest is the choice's title
        // ("请选择服务"), not the body text "菜单".
        const QVariantMap menu{{QStringLiteral("em_robot_message"), true},
                               {QStringLiteral("msgtype"),
                                QVariantMap{{QStringLiteral("choice"),
                                             QVariantMap{{QStringLiteral("title"), QStringLiteral("请选择服务")},
                                                         {QStringLiteral("list"), QStringList{"订桌", "约牌"}}}}}}};
        QTest::newRow("text") << MessageBody::forText(QStringLiteral("来一局")) << QVariantMap() << "来一局";
        QTest::newRow("faces") << MessageBody::forText(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(face + "好"))
                               << QVariantMap() << face + "好";
        QTest::newRow("robot menu") << MessageBody::forText(QStringLiteral("菜单")) << menu << "请选择服务";
        QTest::newRow("image") << MessageBody::forImage(QStringLiteral("/nowhere/a.jpg")) << QVariantMap()
                               << Localization::text("message.image1");
        QTest::newRow("video") << MessageBody::forVideo(QStringLiteral("/nowhere/a.mp4")) << QVariantMap()
                               << Localization::text("message.video1");
        QTest::newRow("location") << MessageBody::forLocation(31.2, 121.4, QStringLiteral("牌馆")) << QVariantMap()
                                  << Localization::text("message.location1");
        QTest::newRow("voice") << MessageBody::forVoice(QStringLiteral("/nowhere/a.amr"), 3) << QVariantMap()
                               << Localization::text("message.voice1");
        QTest::newRow("file") << MessageBody::forFile(QStringLiteral("/nowhere/a.txt")) << QVariantMap() << "";
        QTest::newRow("command") << MessageBody::forCommand(QStringLiteral("ping")) << QVariantMap() << "";
    }

    // Only one conversation exists, so row 0 holds the digest under test.
    void digest()
    {
        QFETCH(MessageBody, body);
        QFETCH(QVariantMap, ext);
        QFETCH(QString, digest);
        insert(kAlice, 1000, body, ChatType::Single, ext);
        ChatListViewController *list = openList();
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->cellForRow(0)->detailLabel()->text(), digest);
    }

    // `kind` chooses how the chatter gets its name: a registered robot, a cached nickname, the
    // bare user name, a group subject stored in the conversation ext, a fetched group, or a group
    // id nobody knows. `image` is the placeholder avatar expected for it.
    void namesAndPlaceholders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("image");

        QTest::newRow("robot") << "robot" << "小助手" << "chatListCellHead";
        QTest::newRow("nickname") << "nickname" << "牌友小李" << "chatListCellHead";
        QTest::newRow("user name") << "user" << kAlice << "chatListCellHead";
        QTest::newRow("group from ext") << "ext" << "老牌友" << "groupPrivateHeader";
        QTest::newRow("group from the group list") << "list" << "周末牌局" << "groupPublicHeader";
        QTest::newRow("unknown group") << "unknown" << "g-unknown" << "groupPublicHeader";
    }

    void namesAndPlaceholders()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, image);

        QString chatter = kAlice;
        ChatType type = ChatType::Single;
        // Every kind except "user" changes the setup; "user" keeps Alice as a single chat with
        // nothing cached, so her id is the name shown.
        if (kind == QLatin1String("robot")) {
            chatter = kRobot;
            RobotManager::sharedInstance()->addRobotsToMemory({{kRobot, QStringLiteral("小助手")}});
        } else if (kind == QLatin1String("nickname")) {
            cacheProfile(kAlice, QStringLiteral("牌友小李"));
        } else if (kind == QLatin1String("ext")) {
            chatter = QStringLiteral("g-old");
            type = ChatType::Group;
        } else if (kind == QLatin1String("list")) {
            // The group is made by Bob with the test's member in it and then fetched, so the list
            // can find its subject in the group list.
            const MessagingGroup group = fx->makeGroup(kBob, {GroupsFixture::kMember}, GroupStyle::PublicOpenJoin,
                                                       QStringLiteral("周末牌局"));
            fx->fetchGroups();
            chatter = group.groupId;
            type = ChatType::Group;
        } else if (kind == QLatin1String("unknown")) {
            chatter = QStringLiteral("g-unknown");
            type = ChatType::Group;
        }
        insert(chatter, 1000, MessageBody::forText(QStringLiteral("hi")), type);
        // The ext is written after insert(), because insert() is what opens the conversation that
        // receives it.
        if (kind == QLatin1String("ext"))
            fx->client()->setConversationExt(chatter, {{QStringLiteral("groupSubject"), QStringLiteral("老牌友")},
                                                       {QStringLiteral("isPublic"), false}});

        ChatListViewController *list = openList();
        ChatListCell *cell = list->cellForRow(0);
        QVERIFY(cell);
        QCOMPARE(cell->textLabel()->text(), name);
        QVERIFY(GroupsFixture::showsImage(cell->imageView(), image));
        if (kind == QLatin1String("list")) {
            // The subject stays with the conversation, for when the group has left the list.
            const QVariantMap ext = fx->client()->conversations().first().ext;
            QCOMPARE(ext.value(QStringLiteral("groupSubject")).toString(), name);
            QCOMPARE(ext.value(QStringLiteral("isPublic")), QVariant(true));
        }
        // An unknown group stays under its id, and nothing about it is saved into the conversation
        // ext.
        if (kind == QLatin1String("unknown"))
            QVERIFY(fx->client()->conversations().first().ext.isEmpty());
    }

    // The robot opens a ChatViewController subclass, so the class name tells it apart from the
    // plain chat screen.
    void opening_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("title");

        QTest::newRow("robot") << "robot" << "RobotChatViewController" << "小助手";
        QTest::newRow("group") << "group" << "ChatViewController" << "周末牌局";
        QTest::newRow("single") << "single" << "ChatViewController" << "牌友小李";
    }

    void opening()
    {
        QFETCH(QString, kind);
        QFETCH(QString, screen);
        QFETCH(QString, title);
        QString chatter = kAlice;
        ChatType type = ChatType::Single;
        // Each kind sets up the title source: a robot name, a fetched group subject, or Alice's
        // cached nickname.
        if (kind == QLatin1String("robot")) {
            chatter = kRobot;
            RobotManager::sharedInstance()->addRobotsToMemory({{kRobot, QStringLiteral("小助手")}});
        } else if (kind == QLatin1String("group")) {
            chatter = fx->makeGroup(kBob, {GroupsFixture::kMember}, GroupStyle::PublicOpenJoin, title).groupId;
            fx->fetchGroups();
            type = ChatType::Group;
        } else {
            cacheProfile(kAlice, title);
        }
        insert(chatter, 1000, MessageBody::forText(QStringLiteral("hi")), type);
        ChatListViewController *list = openList();
        // A tap on the only row pushes the chat; settle() lets the push finish before the top
        // controller is read.
        UiProbe::tapRow(list->tableView(), 0);
        GroupsFixture::settle();

        ViewController *top = fx->top();
        QCOMPARE(top->title(), title);
        auto *chat = qobject_cast<ChatViewController *>(top);
        QVERIFY(chat);
        // qobject_cast accepts subclasses, so the exact class is checked through the meta-object's
        // class name.
        QCOMPARE(QString::fromLatin1(chat->metaObject()->className()), screen);
        QCOMPARE(chat->conversation().conversationId, chatter);
        QCOMPARE(chat->conversation().type, type);
        // The list names the chat's members: the user name, and no avatar before the profile cache.
        QCOMPARE(chat->delelgate(), static_cast<ChatViewControllerDelegate *>(list));
        // Bob has no cached profile here, so the delegate's lookup falls back to his user name.
        QCOMPARE(chat->delelgate()->nickNameWithChatter(kBob).value_or(QString()), kBob);
        QVERIFY(!chat->delelgate()->avatarWithChatter(kBob));
    }

    // Each row taps a header button by its visible text and expects the named screen class on top.
    void headerButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("screen");
        QTest::newRow("system messages") << "系统消息" << "SystemMessageController";
        QTest::newRow("customer service") << "Velmora客服" << "CustomServiceListController";
    }

    // tapButtonIn looks for the button inside the list's systemView; a false return fails the test
    // before any push is checked.
    void headerButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, screen);
        ChatListViewController *list = openList();
        QVERIFY(UiProbe::tapButtonIn(list->systemView(), button));
        GroupsFixture::settle();
        QCOMPARE(QString::fromLatin1(fx->top()->metaObject()->className()), screen);
    }

    // A leftward swipe reveals "delete", which removes the conversation with its messages.
    void swipeDeletes()
    {
        // Alice (stamp 2000) is row 0, so the first swipe targets her conversation.
        insert(kAlice, 2000);
        insert(kBob, 1000);
        ChatListViewController *list = openList();
        UiProbe::swipeRow(list->tableView(), 0);
        QVERIFY(list->swipe()->deleteButton()->isVisible());
        QCOMPARE(list->swipe()->deleteButton()->text(), Localization::text("delete"));
        UiProbe::tap(list->swipe()->deleteButton());
        GroupsFixture::settle();
        QCOMPARE(chatters(list), QStringList{kBob});
        QCOMPARE(list->cellForRow(0)->textLabel()->text(), kBob);
        // Asking for up to 10 messages before the largest possible stamp finds none, showing that
        // Alice's messages were deleted along with her conversation.
        QVERIFY(fx->client()->messagesBefore(kAlice, std::numeric_limits<qint64>::max(), 10).isEmpty());

        // The second delete removes the last row, leaving both the model and the client's
        // conversations empty.
        UiProbe::swipeRow(list->tableView(), 0);
        UiProbe::tap(list->swipe()->deleteButton());
        GroupsFixture::settle();
        QCOMPARE(list->model()->rowCount(), 0);
        QVERIFY(fx->client()->conversations().isEmpty());
    }

    // A finger that drags a row some 20 points opens nothing: sideways the row slides and goes
    // back, down the list is pulled; no chat opens.
    void aDragOpensNothing_data()
    {
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<bool>("rests");
        QTest::newRow("left") << QPoint(-20, 0) << false;
        QTest::newRow("left, after a rest") << QPoint(-20, 0) << true;
        QTest::newRow("right") << QPoint(20, 0) << false;
        QTest::newRow("right, after a rest") << QPoint(20, 0) << true;
        QTest::newRow("down") << QPoint(0, 20) << false;
    }

    void aDragOpensNothing()
    {
        QFETCH(QPoint, by);
        QFETCH(bool, rests);
        insert(kAlice, 2000);
        insert(kBob, 1000);
        ChatListViewController *list = openList();
        QTableView *table = list->tableView();
        const QPoint centre = table->visualRect(list->model()->index(0, 0)).center();
        if (rests) {
            // restThenDrag takes viewport coordinates and reports whether it could be carried out.
            QVERIFY(UiProbe::restThenDrag(table->viewport(), centre, centre + by));
        } else {
            // UiProbe::drag works in window coordinates, so the row's centre is mapped from the
            // viewport into the fixture's window.
            const QPoint from = table->viewport()->mapTo(&fx->env().window(), centre);
            UiProbe::drag(from, from + by);
        }
        GroupsFixture::settle();
        QCOMPARE(fx->top(), list);
        QVERIFY(!list->swipe()->shownIndex().isValid());
        // A row that slid sideways must be back at x 0 once the drag ends.
        QCOMPARE(list->cellForRow(0)->x(), 0);
        // Let go, the row no longer looks pressed.
        QVERIFY(!list->cellForRow(0)->isHighlighted());
        // A plain tap afterwards still opens a chat, so the drag left nothing behind that would
        // block later taps.
        UiProbe::tapRow(table, 0);
        GroupsFixture::settle();
        QVERIFY(qobject_cast<ChatViewController *>(fx->top()));
    }

    // A row swiped open closes at a press anywhere outside it, above the list too: 系统消息
    // closes it and opens the system messages; the list's header only closes it.
    void aPressOutsideClosesTheOpenRow_data()
    {
        // `pressed` is the text tapped outside the open row; `opens` is the class expected on top
        // afterwards, which is the list itself for its header.
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("opens");
        QTest::newRow("系统消息") << "系统消息" << "SystemMessageController";
        QTest::newRow("the list's header") << "聊天记录" << "ChatListViewController";
    }

    void aPressOutsideClosesTheOpenRow()
    {
        QFETCH(QString, pressed);
        QFETCH(QString, opens);
        insert(kAlice, 2000);
        insert(kBob, 1000);
        ChatListViewController *list = openList();
        // Row 1 (Bob) is swiped open, so the press lands outside it.
        UiProbe::swipeRow(list->tableView(), 1);
        QVERIFY(list->swipe()->deleteButton()->isVisible());
        QVERIFY(UiProbe::tapText(list->view(), pressed));
        GroupsFixture::settle();
        QVERIFY(!list->swipe()->shownIndex().isValid());
        QVERIFY(!list->swipe()->deleteButton()->isVisible());
        QCOMPARE(list->cellForRow(1)->x(), 0);
        QCOMPARE(QString::fromLatin1(fx->top()->metaObject()->className()), opens);
        // Both conversations remain, so the press closed the row without deleting anything.
        QCOMPARE(chatters(list), (QStringList{kAlice, kBob}));
    }

    // The swipe slides the row off its button: the row's time, at its right end, reads beside
    // the button, which nothing covers.
    void swipeLeavesTheTimeReadable()
    {
        // A stamp one minute old gives the row a non-empty time to check.
        insert(kAlice, QDateTime::currentMSecsSinceEpoch() - 60 * 1000);
        ChatListViewController *list = openList();
        ChatListCell *cell = list->cellForRow(0);
        QVERIFY(!cell->timeLabel()->text().isEmpty());
        UiProbe::swipeRow(list->tableView(), 0);
        QPushButton *button = list->swipe()->deleteButton();
        QVERIFY(button->isVisible());
        // notShownWhole describes whatever keeps the button from showing whole; an empty string
        // means nothing does.
        const QString covered = InkProbe::notShownWhole(button);
        QVERIFY2(covered.isEmpty(), qPrintable(covered));
        const double shown = InkProbe::inkShownShare(cell->timeLabel());
        QVERIFY2(shown > 0.95, qPrintable(QStringLiteral("%1 of the time %2 shows").arg(shown).arg(cell->timeLabel()->text())));
        // The row's right edge in viewport coordinates is where the button starts, so the two sit
        // side by side without overlapping.
        QCOMPARE(cell->mapTo(list->tableView()->viewport(), QPoint(cell->width(), 0)).x(), button->x());
        // The open row's name and digest run off the list's left edge, as on a phone; nothing
        // else on the screen is amiss.
        for (const QString &fault : ScreenCheck::screenshot(&fx->env().window(), QStringLiteral("chatlist-swiped")))
            QVERIFY2(fault.contains(QStringLiteral(" is cut: ")) && (fault.contains(kAlice) || fault.contains(QStringLiteral("你好"))),
                     qPrintable(fault));
    }

    // Set-up drops conversations without messages and every chatroom conversation.
    void startPurges()
    {
        insert(kAlice, 1000);
        insert(QStringLiteral("room-1"), 2000, MessageBody::forText(QStringLiteral("hi")), ChatType::Chatroom);
        fx->client()->openConversation(kBob, ChatType::Single);
        ChatListViewController *list = openList();
        QCOMPARE(chatters(list), QStringList{kAlice});
        // The purge also removes the dropped conversations from the client, not just from the
        // rows.
        QCOMPARE(fx->client()->conversations().size(), 1);
    }

    // networkChanged and isConnect each show the row on a lost connection and hide it on a
    // regained one.
    void networkRow()
    {
        ChatListViewController *list = openList();
        QWidget *row = list->networkStateView();
        QVERIFY(!row->isVisible());
        list->networkChanged(ConnectionState::Disconnected);
        QVERIFY(row->isVisible());
        QCOMPARE(row->findChild<QLabel *>(QStringLiteral("networkLabel"))->text(), Localization::text("network.disconnection"));
        list->networkChanged(ConnectionState::Connected);
        QVERIFY(!row->isVisible());
        list->isConnect(false);
        QVERIFY(row->isVisible());
        list->isConnect(true);
        QVERIFY(!row->isVisible());
        // The rows start below it while it shows.
        list->networkChanged(ConnectionState::Disconnected);
        // geometry().bottom() is the row's last pixel, so +1 is the first pixel under it; the
        // table starts a section header's height further down.
        QCOMPARE(list->tableView()->geometry().top(), row->geometry().bottom() + 1 + ChatListViewController::kSectionHeaderHeight);
    }

    // Chat events reach the list only while it is on screen; coming back reloads it.
    void eventsOnlyWhileShown()
    {
        // Both conversations start unread, so each row shows a badge.
        insert(kAlice, 2000);
        insert(kBob, 1000);
        ChatListViewController *list = openList();
        QVERIFY(!list->cellForRow(0)->unreadLabel()->isHidden());
        QVERIFY(!list->cellForRow(1)->unreadLabel()->isHidden());
        fx->client()->markAllRead(kAlice);
        GroupsFixture::settle();
        QVERIFY(list->cellForRow(0)->unreadLabel()->isHidden());

        // Once another controller covers the list, marking Bob read does not reach it, and his
        // badge stays until the pop reloads the list.
        fx->push(new ViewController);
        GroupsFixture::settle();
        fx->client()->markAllRead(kBob);
        GroupsFixture::settle();
        QVERIFY(!list->cellForRow(1)->unreadLabel()->isHidden());
        fx->navigation()->popViewControllerAnimated(false);
        GroupsFixture::settle();
        QVERIFY(list->cellForRow(1)->unreadLabel()->isHidden());
    }

    // A burst of reports redraws once.
    void burstRedrawsOnce()
    {
        // A single conversation keeps the count to one row's change.
        insert(kAlice, 2000);
        ChatListViewController *list = openList();
        int redraws = 0;
        // Using the list as the connection's context removes the lambda once the list is
        // destroyed, since the lambda captures a local by reference.
        connect(list->model(), &QAbstractItemModel::dataChanged, list, [&] { ++redraws; });
        // Five refreshes before any settle are expected to be merged into one dataChanged.
        for (int i = 0; i < 5; ++i)
            list->refreshDataSource();
        GroupsFixture::settle();
        QCOMPARE(redraws, 1);
    }

    // With the stamps used in search(), the group (3000), the robot (2000) and Alice (1000) come
    // newest first, which is the order of the expected names. Matching ignores case and uses the
    // nickname, not the user name.
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("empty: everything") << "" << QStringList{"Bridge Club", "小助手", "牌友小李"};
        QTest::newRow("any case") << "bRIDGE" << QStringList{"Bridge Club"};
        QTest::newRow("nickname") << "小李" << QStringList{"牌友小李"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        cacheProfile(kAlice, QStringLiteral("牌友小李"));
        RobotManager::sharedInstance()->addRobotsToMemory({{kRobot, QStringLiteral("小助手")}});
        const MessagingGroup group =
            fx->makeGroup(kBob, {GroupsFixture::kMember}, GroupStyle::PublicOpenJoin, QStringLiteral("Bridge Club"));
        fx->fetchGroups();
        insert(group.groupId, 3000, MessageBody::forText(QStringLiteral("hi")), ChatType::Group);
        insert(kRobot, 2000);
        insert(kAlice, 1000);
        ChatListViewController *list = openList();
        EMSearchBar *bar = list->searchBar();
        bar->textField()->setFocus();
        // Typing "x" first makes every row's text, the empty one included, a change from what the
        // bar held.
        bar->setText(QStringLiteral("x"));
        bar->setText(text);
        QTRY_COMPARE(list->searchController()->resultsSource().size(), names.size());
        QCOMPARE(resultNames(list), names);
        // The layout check needs a visible results table with at least one row, so the empty-text
        // and no-match rows skip it.
        if (!names.isEmpty() && !text.isEmpty()) {
            QTableView *results = list->searchController()->searchResultsTableView();
            QVERIFY(results->isVisible());
            auto *cell = qobject_cast<ChatListCell *>(results->indexWidget(results->model()->index(0, 0)));
            // Laid out for the table it is in, not a fixed width.
            QCOMPARE(cell->timeLabel()->geometry().right() + 1, results->viewport()->width());
        }
    }

    // A result opens its chat titled with its search name, without the list naming its members.
    void searchResultOpens()
    {
        cacheProfile(kAlice, QStringLiteral("牌友小李"));
        insert(kAlice, 1000);
        // "小李" matches only Alice's cached nickname, so exactly one result is expected.
        ChatListViewController *list = searchFor(QStringLiteral("小李"), 1);
        QCOMPARE(list->searchController()->resultsSource().size(), 1);
        UiProbe::tapRow(list->searchController()->searchResultsTableView(), 0);
        GroupsFixture::settle();
        auto *chat = qobject_cast<ChatViewController *>(fx->top());
        QVERIFY(chat);
        QCOMPARE(chat->title(), QStringLiteral("牌友小李"));
        // A chat opened from a search result gets no delegate, unlike one opened from the list
        // (see opening).
        QVERIFY(!chat->delelgate());
        QVERIFY(!list->searchBar()->textField()->hasFocus());
    }

    // A result shows its conversation as it is now: read and cleared in its chat, it comes back
    // with no digest and no badge.
    void searchResultsFollowTheConversations()
    {
        // Alice's single unread message gives the result a digest ("你好") and a badge before the
        // chat is cleared.
        cacheProfile(kAlice, QStringLiteral("牌友小李"));
        insert(kAlice, 1000);
        ChatListViewController *list = searchFor(QStringLiteral("小李"), 1);
        QCOMPARE(list->searchController()->resultsSource().size(), 1);
        QTableView *results = list->searchController()->searchResultsTableView();
        const auto result = [results] {
            return qobject_cast<ChatListCell *>(results->indexWidget(results->model()->index(0, 0)));
        };
        QVERIFY(result());
        QCOMPARE(result()->detailLabel()->text(), QStringLiteral("你好"));
        // isVisibleTo is measured against the cell itself, so the badge check does not depend on
        // whether the results table is on screen.
        QVERIFY(result()->unreadLabel()->isVisibleTo(result()));

        UiProbe::tapRow(results, 0);
        GroupsFixture::settle();
        auto *chat = qobject_cast<ChatViewController *>(fx->top());
        QVERIFY(chat);
        // The chat loads its messages off the UI thread; an empty one has nothing to clear.
        QTRY_VERIFY(!chat->dataSource().isEmpty());
        // Clearing the chat asks for confirmation; the "ok" alert button carries it out.
        chat->removeAllMessages();
        QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
        fx->navigation()->popViewControllerAnimated(false);
        GroupsFixture::settle();
        QCOMPARE(fx->top(), list);
        // The same row is read again through the lambda after the pop, since the result's cell is
        // looked up fresh each time.
        QVERIFY(result());
        QCOMPARE(result()->detailLabel()->text(), QString());
        QVERIFY(!result()->unreadLabel()->isVisibleTo(result()));
    }

    // A chat emptied and left by its back button leaves the list, and its search result goes
    // with it rather than standing as an empty row; the other results keep their conversation.
    void emptiedChatLeavesTheResults()
    {
        // Both nicknames contain "牌友", so the search finds two results, and Alice (2000) comes
        // before Bob (1000).
        cacheProfile(kAlice, QStringLiteral("牌友小李"));
        cacheProfile(kBob, QStringLiteral("牌友小张"));
        insert(kAlice, 2000);
        insert(kBob, 1000);
        ChatListViewController *list = searchFor(QStringLiteral("牌友"), 2);
        QTableView *results = list->searchController()->searchResultsTableView();
        UiProbe::tapRow(results, 0);
        GroupsFixture::settle();
        auto *chat = qobject_cast<ChatViewController *>(fx->top());
        QVERIFY(chat);
        QCOMPARE(chat->chatter(), kAlice);
        QTRY_VERIFY(!chat->dataSource().isEmpty());
        // The right bar button empties the chat once "ok" confirms; the left bar button is the
        // back button.
        QVERIFY(UiProbe::tapBarItem(chat->navigationItem()->rightBarButtonItem()));
        QVERIFY(UiProbe::tapAlertButton(Localization::text("ok")));
        QVERIFY(UiProbe::tapBarItem(chat->navigationItem()->leftBarButtonItem()));
        GroupsFixture::settle();
        QCOMPARE(fx->top(), list);
        QCOMPARE(list->searchController()->resultsSource().size(), 1);
        QCOMPARE(results->model()->rowCount(), 1);
        auto *left = qobject_cast<ChatListCell *>(results->indexWidget(results->model()->index(0, 0)));
        QVERIFY(left);
        QCOMPARE(left->textLabel()->text(), QStringLiteral("牌友小张"));
    }

    // Faces in a digest and in a name show in colour, in the list and in its search.
    void facesShowInColour()
    {
        // The nickname holds one face and the digest holds four, which is why the yellow-pixel
        // limits below are 15 and 60.
        cacheProfile(kAlice, QStringLiteral("牌友小李😊"));
        insert(kAlice, 1000, MessageBody::forText(QStringLiteral("好的😊😃😉😎")));
        ChatListViewController *list = searchFor(QStringLiteral("小李"), 1);
        QTableView *results = list->searchController()->searchResultsTableView();
        // The same checks run on the list's row and on the search result's row.
        for (ChatListCell *cell : {list->cellForRow(0),
                                   qobject_cast<ChatListCell *>(results->indexWidget(results->model()->index(0, 0)))}) {
            QVERIFY(cell);
            QCOMPARE(cell->detailLabel()->text(), QStringLiteral("好的😊😃😉😎"));
            QVERIFY2(InkProbe::yellowPixels(cell->detailLabel()) > 60, qPrintable(QString::number(InkProbe::yellowPixels(cell->detailLabel()))));
            QVERIFY2(InkProbe::yellowPixels(cell->textLabel()) > 15, qPrintable(QString::number(InkProbe::yellowPixels(cell->textLabel()))));
        }
    }

    // A digest longer than its row ends in "…" within the row, in the list and in its search.
    void longDigestsEndInAnEllipsis()
    {
        cacheProfile(kAlice, QStringLiteral("牌友小李"));
        // The digest is much longer than a row can hold, so it has to be elided.
        const QString digest = QStringLiteral("今晚七点老地方三缺一，带上新买的牌，顺便把上次的账算一算，别忘了叫上小王和老张");
        insert(kAlice, 1000, MessageBody::forText(digest));
        ChatListViewController *list = searchFor(QStringLiteral("小李"), 1);
        QCOMPARE(list->searchController()->resultsSource().size(), 1);
        QTableView *results = list->searchController()->searchResultsTableView();
        for (ChatListCell *cell : {list->cellForRow(0),
                                   qobject_cast<ChatListCell *>(results->indexWidget(results->model()->index(0, 0)))}) {
            QVERIFY(cell);
            auto *label = dynamic_cast<ElidingLabel *>(cell->detailLabel());
            QVERIFY(label);
            QCOMPARE(label->text(), digest);
            const QString shown = label->shownText();
            QVERIFY(shown.endsWith(u'…'));
            // Dropping the final "…" must leave a prefix of the digest, so elision only cuts from
            // the end.
            QVERIFY(digest.startsWith(shown.chopped(1)));
            QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
            // The elided digest ends left of the time label and does not run under it.
            QVERIFY(label->geometry().right() < cell->timeLabel()->geometry().left());
        }
    }

    // A row lights up while pressed, not after the press became a pull of the list.
    void noRowLitAfterAPull()
    {
        insert(kAlice, 2000);
        insert(kBob, 1000);
        ChatListViewController *list = openList();
        QTableView *table = list->tableView();
        const QRect first = table->visualRect(list->model()->index(0, 0));
        const QPoint from = table->viewport()->mapTo(&fx->env().window(), first.center());
        // The drag goes 20 points past the pull trigger, so the press turns into a pull of the
        // list.
        UiProbe::drag(from, from + QPoint(0, PullRefreshView::triggerDistance + 20));
        GroupsFixture::settle();
        QVERIFY(list->cellForRow(0));
        QVERIFY(!list->cellForRow(0)->isHighlighted());
        QCOMPARE(fx->top(), list);
    }

    // A pull on a list too short to scroll moves its rows down with the finger, as the chat's
    // pull does, the drop standing in the room it opens above them; let go, they go back.
    void aPullMovesTheRows()
    {
        insert(kAlice, 2000);
        insert(kBob, 1000);
        ChatListViewController *list = openList();
        QTableView *table = list->tableView();
        QWidget *window = &fx->env().window();
        QVERIFY(list->cellForRow(0));
        const int resting = list->cellForRow(0)->mapTo(window, QPoint(0, 0)).y();
        const QPoint from = table->viewport()->mapTo(window, table->visualRect(list->model()->index(0, 0)).center());
        // Each of the 8 moves adds pull/8 of the way, with integer division (step 3 is pull*3/8);
        // step 8 lands exactly on `pull`.
        const int pull = PullRefreshView::triggerDistance + 20;
        QVERIFY(UiProbe::press(table->viewport(), table->viewport()->mapFrom(window, from)));
        for (int step = 1; step <= 8; ++step)
            UiProbe::moveTo(window, from + QPoint(0, pull * step / 8));
        // The row follows the finger by the whole pull.
        QCOMPARE(list->cellForRow(0)->mapTo(window, QPoint(0, 0)).y(), resting + pull);
        QVERIFY(list->slimeView()->isVisible());
        const QRect drop(list->slimeView()->mapTo(window, QPoint(0, 0)), list->slimeView()->size());
        // The drop fills exactly the room opened above the rows and ends above the moved row's
        // top.
        QCOMPARE(drop.height(), pull);
        QVERIFY(drop.bottom() < resting + pull);
        // Screen check of the pulled state, recorded under the name "chatlist-pulled".
        VELMORA_VERIFY_SCREEN(window, QStringLiteral("chatlist-pulled"));
        UiProbe::release(window, from + QPoint(0, pull));
        GroupsFixture::settle();
        QVERIFY(!list->slimeView()->isVisible());
        QVERIFY(list->cellForRow(0));
        // After release and settle, the row is back where it rested.
        QCOMPARE(list->cellForRow(0)->mapTo(window, QPoint(0, 0)).y(), resting);
    }

    // Every row can be scrolled into full view above the window's bottom.
    void lastRowReachable()
    {
        // arg(i, 3, 10, '0') pads i to three digits (i = 7 gives "13800001007"); the stamps grow
        // with i, so i = 0 is the oldest and ends up last.
        for (int i = 0; i < 20; ++i)
            insert(QStringLiteral("13800001%1").arg(i, 3, 10, QLatin1Char('0')), 1000 + i);
        ChatListViewController *list = openList();
        QTableView *table = list->tableView();
        // Scrolling to the bar's maximum brings the last row into view if the table's height
        // allows it.
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
        GroupsFixture::settle();
        const int last = list->model()->rowCount() - 1;
        ChatListCell *cell = list->cellForRow(last);
        QVERIFY(cell);
        QCOMPARE(cell->textLabel()->text(), QStringLiteral("13800001000"));
        const QRect shown(cell->mapTo(cell->window(), QPoint(0, 0)), cell->size());
        QVERIFY2(cell->window()->rect().contains(shown), "the last row lies under the window's edge");
        QVERIFY(table->viewport()->rect().contains(table->visualRect(list->model()->index(last, 0))));
    }

    // Only rows on screen hold a cell.
    void onlyVisibleRowsFilled()
    {
        // 50 rows are far more than the screen holds, so most rows should have no cell.
        for (int i = 0; i < 50; ++i)
            insert(QStringLiteral("13800002%1").arg(i, 3, 10, QLatin1Char('0')), 1000 + i);
        ChatListViewController *list = openList();
        QVERIFY(list->cellForRow(0));
        QVERIFY(!list->cellForRow(49));
        // Fewer than 15 ChatListCell children exist, which shows that cells are made only for the
        // rows on screen.
        QCOMPARE(list->tableView()->findChildren<ChatListCell *>().size() < 15, true);
    }

    // A reused row whose first avatar arrives late shows its new conversation's picture only.
    void lateAvatarNeverOnReusedRow()
    {
        // The server is primed to answer this upload path with a red PNG, status 200 and an
        // image/png type.
        fx->env().server().reply(QStringLiteral("upload/alice.png"), png(Qt::red), 200, 300, "image/png");
        cacheProfile(kAlice, QStringLiteral("牌友小李"), fx->env().server().baseUrl() + QStringLiteral("upload/alice.png"));
        insert(kAlice, 1000);
        ChatListViewController *list = openList();
        ChatListCell *cell = list->cellForRow(0);
        // The fetch of Alice's avatar is still running when the row is reused.
        QVERIFY(RemoteImageCache::shared()->isFetching(QUrl(fx->env().server().baseUrl() + QStringLiteral("upload/alice.png"))));
        // Bob's newer message moves him to row 0, and the cell that was fetching for Alice now
        // shows Bob.
        insert(kBob, 2000);
        list->refreshDataSource();
        GroupsFixture::settle();
        QCOMPARE(list->cellForRow(0), cell);
        QCOMPARE(cell->textLabel()->text(), kBob);
        QTRY_VERIFY(!RemoteImageCache::shared()->isFetching(QUrl(fx->env().server().baseUrl() + QStringLiteral("upload/alice.png"))));
        GroupsFixture::settle();
        // When Alice's fetch finishes, the reused cell keeps Bob's default head, and only Alice's
        // row (now row 1) turns red.
        QVERIFY(GroupsFixture::showsImage(cell->imageView(), QStringLiteral("chatListCellHead")));
        QTRY_COMPARE(list->cellForRow(1)->imageView()->pixmap().toImage().pixelColor(1, 1), QColor(Qt::red));
    }

    // A count of zero or less hides the badge; 1–9 uses 13 px, 10–98 uses 12 px, and 99 or more
    // uses 10 px, as the row pairs show.
    void badge_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<int>("fontSize"); // 0: hidden
        QTest::newRow("0") << qint64(0) << 0;
        QTest::newRow("negative") << qint64(-1) << 0;
        QTest::newRow("1") << qint64(1) << 13;
        QTest::newRow("9") << qint64(9) << 13;
        QTest::newRow("10") << qint64(10) << 12;
        QTest::newRow("98") << qint64(98) << 12;
        QTest::newRow("99") << qint64(99) << 10;
        QTest::newRow("1000") << qint64(1000) << 10;
    }

    // A standalone cell, laid out for 320, avoids any list or model.
    void badge()
    {
        QFETCH(qint64, count);
        QFETCH(int, fontSize);
        ChatListCell cell;
        cell.resize(320, 60);
        cell.setName(kAlice);
        cell.setUnreadCount(count);
        cell.layoutSubviews(320);
        QCOMPARE(!cell.unreadLabel()->isHidden(), fontSize > 0);
        if (fontSize == 0)
            return;
        QCOMPARE(cell.unreadLabel()->font().pixelSize(), fontSize);
        // The badge shows the full number; 1000 is shown as "1000", not shortened.
        QCOMPARE(cell.unreadLabel()->text(), QString::number(count));
        // Pressed, the row darkens and the badge stays red.
        cell.setHighlighted(true);
        QVERIFY(cell.unreadLabel()->styleSheet().contains(QStringLiteral("background: red")));
        QVERIFY(!cell.unreadLabel()->isHidden());
    }

    // At 375 wide the cell lays out as follows: a 45×45 avatar at x 10 ends at 54, and the labels
    // start 10 further at 65. Name and digest are 230 wide, ending at 294. The 80-wide time starts
    // at 295 and ends at the last column, 374. The divider is the bottom pixel row, y 59 of 60.
    void layoutAt375()
    {
        ChatListCell cell;
        cell.resize(375, 60);
        cell.setName(kAlice);
        cell.setDetailMsg(QStringLiteral("在吗"));
        cell.setTime(QStringLiteral("12:00"));
        cell.layoutSubviews(375);
        QCOMPARE(cell.timeLabel()->geometry(), QRect(295, 7, 80, 16));
        QCOMPARE(cell.textLabel()->geometry(), QRect(65, 7, 230, 20));
        QCOMPARE(cell.detailLabel()->geometry(), QRect(65, 30, 230, 20));
        QCOMPARE(cell.imageView()->geometry(), QRect(10, 7, 45, 45));
        QCOMPARE(cell.lineView()->geometry(), QRect(0, 59, 375, 1));
        // A nil placeholder shows the default avatar.
        QVERIFY(GroupsFixture::showsImage(cell.imageView(), QStringLiteral("chatListCellHead")));
    }

    // The first row is filled wider than it ends up; the second is filled narrower.
    void rowFollowsItsWidth_data()
    {
        QTest::addColumn<int>("filledAt");
        QTest::addColumn<int>("given");
        QTest::newRow("filled for a screen not yet sized") << 640 << 375;
        QTest::newRow("filled narrower than its table") << 320 << 375;
    }

    // A row filled for one width and then given another by its table (a search's results are
    // filled for the width their table had then) lays out for the width it got.
    void rowFollowsItsWidth()
    {
        QFETCH(int, filledAt);
        QFETCH(int, given);
        ChatListCell cell;
        cell.resize(filledAt, ChatListCell::kRowHeight);
        cell.setName(kAlice);
        cell.setDetailMsg(QStringLiteral("今晚七点老地方三缺一，带上新买的牌，顺便把上次的账算一算"));
        cell.setTime(QStringLiteral("12:00"));
        // The layout runs at the fill width; the resize that follows must redo it for the new
        // width.
        cell.layoutSubviews(filledAt);
        cell.show();
        cell.resize(given, ChatListCell::kRowHeight);
        // geometry().right() is inclusive, so a time label flush with the edge ends at given − 1.
        QCOMPARE(cell.timeLabel()->geometry().right(), given - 1);
        QCOMPARE(cell.lineView()->geometry(), QRect(0, ChatListCell::kRowHeight - 1, given, 1));
        QCOMPARE(cell.detailLabel()->geometry().right(), cell.timeLabel()->x() - 1);
        QCOMPARE(cell.textLabel()->geometry().right(), cell.timeLabel()->x() - 1);
        auto *digest = dynamic_cast<ElidingLabel *>(cell.detailLabel());
        QVERIFY(digest);
        QVERIFY(digest->fontMetrics().horizontalAdvance(digest->shownText()) <= digest->contentsRect().width());
    }

    // Today's time stays at the 80 px label width; the 400-day-old time uses the long date form at
    // both widths.
    void timeShowsWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qint64>("daysAgo");
        QTest::newRow("today, 320") << 320 << qint64(0);
        QTest::newRow("last year, 320") << 320 << qint64(400);
        QTest::newRow("last year, 375") << 375 << qint64(400);
    }

    // A time older than yesterday ("yyyy-MM-dd HH:mm") fits its label whole; the name and the
    // digest give way, and nothing leaves the row.
    void timeShowsWhole()
    {
        QFETCH(int, width);
        QFETCH(qint64, daysAgo);
        ChatListCell cell;
        cell.resize(width, 60);
        cell.setName(kAlice);
        cell.setDetailMsg(QStringLiteral("今晚七点老地方，三缺一，来不来"));
        // The time is formatted from a stamp `daysAgo` days before NSDateCategory::now(), which is
        // the same clock the formatter compares against.
        const qint64 at = NSDateCategory::now().addDays(-daysAgo).toMSecsSinceEpoch();
        cell.setTime(NSDateCategory::formattedTimeFromTimeInterval(at));
        cell.layoutSubviews(width);
        const QLabel *time = cell.timeLabel();
        QVERIFY(time->fontMetrics().horizontalAdvance(time->text()) <= time->width());
        QCOMPARE(time->geometry().right(), width - 1);
        QVERIFY(cell.textLabel()->geometry().right() < time->x());
        QVERIFY(cell.detailLabel()->geometry().right() < time->x());
        if (daysAgo == 0)
            QCOMPARE(time->width(), 80);
        else
            QCOMPARE(time->text().size(), 16);
    }
};

// QTEST_MAIN supplies main(); the .moc include that follows is needed because the Q_OBJECT test
// class is declared in this .cpp file.
QTEST_MAIN(TestChatList)
#include "tst_chatlist.moc"
