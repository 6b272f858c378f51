/*
 * Drives the chat screen through a ChatFixture to check the long-press message menu, deleting and
 * clearing messages, chatroom join, leave and removal events, group events, and the robot chat's
 * marked messages. init gives every test function and data row a new fixture, and cleanup drops
 * it, so server state, stored messages and open screens never carry over. Most tests follow one
 * order: prepare the fixture's server or store, open a screen, act, call settle so pending answers
 * and events are delivered, then compare the screen's data source, the client store or what
 * UiProbe sees.
 */
#include "chat/ChatRouterEvents.h"
#include "chat/DXMessageToolBar.h"
#include "chat/ChatViewController.h"
#include "chat/EMChatBaseBubbleView.h"
#include "chat/EMChatViewCell.h"
#include "chat/RobotChatViewController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "tests/chat/ChatFixture.h"
#include "tests/support/TestMembers.h"
#include "tests/support/UiProbe.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

namespace {
// Base message time in milliseconds. Tests add whole seconds to it (s * 1000) to space stored
// messages apart.
constexpr qint64 kEventsNoon = 1765713600000LL;
using TestMembers::kOther;

} // namespace

// The chat screen's message menu and clearing, its group and chatroom events, and the robot chat.
class TestChatEvents : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> fx;

    // Holds a row's bubble past the long-press time. A list that can scroll hands the press on
    // only after its scroller's real-time delay, so that passes before the app's clock moves.
    void longPressRow(ChatViewController *chat, int row)
    {
        // The row is scrolled into view before its cell is looked up, so the press lands on a
        // bubble that is on screen.
        chat->tableView()->scrollToRow(row, TableView::ScrollPosition::Middle);
        // Only message cells have a bubble view. A time row's cell fails this cast, and the
        // QVERIFY then stops the test.
        auto *cell = qobject_cast<EMChatViewBaseCell *>(chat->tableView()->cellForRow(row));
        QVERIFY(cell);
        UiProbe::longPress(cell->bubbleView(), fx->env().clock());
    }

    // Returns false when no menu view exists or no button in it has the title, so callers can wrap
    // the call in QVERIFY.
    bool chooseMenuItem(ChatViewController *chat, const QString &title)
    {
        QWidget *menu = chat->menuController()->menuView();
        return menu && UiProbe::tapButtonIn(menu, title);
    }

    // Creates a group owned by the partner with the member invited. It then has the member's
    // client fetch its groups and settles, so the group is known locally before a chat is opened
    // on it. Returns the server's group id.
    QString makeGroup(const QString &subject = QStringLiteral("周末牌局"))
    {
        GroupDraft draft;
        draft.subject = subject;
        draft.invitees = {ChatFixture::kMember};
        draft.style = GroupStyle::PrivateMemberCanInvite;
        const QString id = fx->server().createGroup(ChatFixture::kPartner, draft).value.groupId;
        fx->client()->fetchMyGroups(fx->client(), {});
        fx->settle();
        return id;
    }

    QString makeRoom()
    {
        // Returns the new room's id, which tests then use as the conversation id when they open a
        // chatroom chat.
        return fx->server().createChatroom(ChatFixture::kPartner, QStringLiteral("牌友聊天室"), QString(), 200);
    }

private Q_SLOTS:
    // Installed once for the whole case, because expected titles and toasts are looked up through
    // Localization::text.
    void initTestCase() { Localization::install(); }
    // A fresh fixture for each test function and each data row.
    void init() { fx = std::make_unique<ChatFixture>(); }
    void cleanup() { fx.reset(); }

    // --- menu

    void menuItems_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("items");

        // Only text bubbles offer copy. Location and image bubbles offer delete alone. Titles are
        // compared in this order.
        QTest::newRow("text") << int(BodyKind::Text) << QStringList{Localization::text("copy"), Localization::text("delete")};
        QTest::newRow("location") << int(BodyKind::Location) << QStringList{Localization::text("delete")};
        QTest::newRow("image") << int(BodyKind::Image) << QStringList{Localization::text("delete")};
    }

    void menuItems()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, items);

        // Text is the default body; the location and image rows replace it.
        MessageBody body = MessageBody::forText(QStringLiteral("复制我"));
        if (kind == int(BodyKind::Location))
            body = MessageBody::forLocation(32.05, 118.78, QStringLiteral("新街口"));
        if (kind == int(BodyKind::Image)) {
            // The image is saved to disk first because the image body is built from a file path.
            // Its thumbnail and full sizes are both set to the saved 40 x 30.
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::blue);
            const QString path = fx->env().root() + QStringLiteral("/i.png");
            QVERIFY(image.save(path));
            body = MessageBody::forImage(path);
            body.thumbnailLocalPath = path;
            body.size = body.thumbnailSize = QSize(40, 30);
        }
        // One stored message gives a time row at index 0 and the message at index 1, which is why
        // row 1 is pressed.
        fx->store(kEventsNoon, body);
        ChatViewController *chat = fx->open();
        longPressRow(chat, 1);
        QVERIFY(chat->menuController()->isMenuVisible());
        QCOMPARE(chat->menuController()->itemTitles(), items);
        if (kind == int(BodyKind::Text)) {
            // Choosing copy puts the bubble's text on the system clipboard.
            QVERIFY(chooseMenuItem(chat, Localization::text("copy")));
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("复制我"));
        }

        // A time row has no menu.
        chat->menuController()->setMenuVisible(false);
        // Row 0's cell is not a message cell, so it is pressed directly rather than through
        // longPressRow.
        chat->tableView()->scrollToRow(0, TableView::ScrollPosition::Top);
        UiProbe::longPress(chat->tableView()->cellForRow(0), fx->env().clock());
        QVERIFY(!chat->menuController()->isMenuVisible());
    }

    // Texts are stored at the given second offsets, and the layout left after deleting is spelled
    // with T for a time row and M for a message. Messages 10 s apart share one time row, while 120
    // s apart each get their own. For example, {0, 120} shows TMTM; deleting row 1 removes the
    // message and the time row left empty above it, leaving TM.
    void deleteMessage_data()
    {
        QTest::addColumn<QList<int>>("seconds");
        QTest::addColumn<int>("pressed"); // a row
        QTest::addColumn<QString>("left");

        QTest::newRow("alone under its time row") << QList<int>{0, 120} << 1 << "TM";
        QTest::newRow("one of two under a time row") << QList<int>{0, 10} << 1 << "TM";
        QTest::newRow("the last, alone") << QList<int>{0, 120} << 3 << "TM";
        QTest::newRow("the last of two") << QList<int>{0, 10} << 2 << "TM";
        QTest::newRow("between two groups") << QList<int>{0, 120, 240} << 3 << "TMTM";
    }

    void deleteMessage()
    {
        QFETCH(QList<int>, seconds);
        QFETCH(int, pressed);
        QFETCH(QString, left);

        for (int s : seconds)
            fx->store(kEventsNoon + s * 1000LL, MessageBody::forText(QString::number(s)));
        ChatViewController *chat = fx->open();
        // The id is read before deleting, so the test can check it is gone from both the screen's
        // list and the client store.
        const QString id = chat->dataSource().at(pressed).value<MessageModelPtr>()->messageId();
        // Saved so the test can check that deleting leaves the chat's tag date as it was.
        const std::optional<qint64> tag = chat->chatTagDate();
        longPressRow(chat, pressed);
        QVERIFY(chooseMenuItem(chat, Localization::text("delete")));
        fx->settle();
        QString shown;
        for (const QVariant &row : chat->dataSource())
            shown += row.value<MessageModelPtr>() ? QLatin1Char('M') : QLatin1Char('T');
        QCOMPARE(shown, left);
        QVERIFY(!ChatFixture::messageIds(chat->messages()).contains(id));
        QVERIFY(!fx->client()->message(id));
        QCOMPARE(chat->chatTagDate(), tag);
    }

    // Older messages come in between the press and the choice: the pressed message goes.
    void pagePrependedBeforeChoosing()
    {
        // After the reload the screen holds all 30. The reload adds older rows ahead of the
        // pressed one and shifts its index, so the delete must still remove the pressed message
        // and not whatever now sits at the old index.
        fx->storeTexts(30, kEventsNoon);
        ChatViewController *chat = fx->open();
        const int row = int(chat->dataSource().size()) - 1;
        const QString id = chat->dataSource().at(row).value<MessageModelPtr>()->messageId();
        longPressRow(chat, row);
        QVERIFY(chat->menuController()->isMenuVisible());
        // Emitting refreshRequested asks the screen to load an older page, as a pull on the list
        // would.
        Q_EMIT chat->slimeView()->refreshRequested();
        fx->settle();
        QCOMPARE(chat->messages().size(), 30);
        // The menu stays open across the reload, so the choice is still made from it.
        QVERIFY(chat->menuController()->isMenuVisible());
        QVERIFY(chooseMenuItem(chat, Localization::text("delete")));
        fx->settle();
        QCOMPARE(chat->messages().size(), 29);
        QVERIFY(!ChatFixture::messageIds(chat->messages()).contains(id));
    }

    // --- clearing

    void clearByButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("cleared");
        // Cancel leaves both the screen and the store untouched; OK empties both.
        QTest::newRow("cancel") << Localization::text("cancel") << false;
        QTest::newRow("ok") << Localization::text("ok") << true;
    }

    void clearByButton()
    {
        QFETCH(QString, button);
        QFETCH(bool, cleared);

        fx->storeTexts(3, kEventsNoon);
        ChatViewController *chat = fx->open();
        chat->navigationItem();
        // Clearing first asks through an alert with this message. Nothing is removed until one of
        // its buttons is tapped.
        chat->removeAllMessages();
        QCOMPARE(UiProbe::alert()->message(), QStringLiteral("是否清除所有聊天记录？"));
        QVERIFY(UiProbe::tapAlertButton(button));
        fx->settle();
        QCOMPARE(chat->dataSource().isEmpty(), cleared);
        // Asking the store for up to 5 messages before just after the newest stored time checks
        // whether any history remains.
        QCOMPARE(fx->client()->messagesBefore(ChatFixture::kPartner, kEventsNoon + 1, 5).isEmpty(), cleared);

        // Nothing left to clear: the note only.
        if (cleared) {
            // With the screen already empty, a second clear shows no alert, only the no-message
            // toast.
            chat->removeAllMessages();
            QVERIFY(!UiProbe::alert());
            QCOMPARE(UiProbe::toastText(), Localization::text("message.noMessage"));
        }
    }

    void clearByNotification_data()
    {
        QTest::addColumn<QString>("chat");
        QTest::addColumn<QString>("posted");
        QTest::addColumn<bool>("cleared");

        // The RemoveAllMessages notification carries a conversation id as its object. A group
        // screen clears only when the object is its own group id. The one-to-one screen stays as
        // it is even when the partner's id is posted.
        QTest::newRow("this group") << "group" << "group" << true;
        QTest::newRow("another group") << "group" << "other" << false;
        QTest::newRow("a one-to-one chat") << "single" << "partner" << false;
    }

    void clearByNotification()
    {
        QFETCH(QString, chat);
        QFETCH(QString, posted);
        QFETCH(bool, cleared);

        const bool group = chat == QLatin1String("group");
        const QString chatter = group ? makeGroup() : ChatFixture::kPartner;
        fx->store(kEventsNoon, MessageBody::forText(QStringLiteral("一条")), false, chatter, group ? ChatType::Group : ChatType::Single);
        ChatViewController *screen = fx->open(chatter, group ? ChatType::Group : ChatType::Single);
        // Turns the row's posted word into the notification object: the screen's own group id, an
        // id of no opened group, or the partner.
        const QString object = posted == QLatin1String("group") ? chatter : posted == QLatin1String("other") ? QStringLiteral("g-other") : ChatFixture::kPartner;
        NotificationCenter::defaultCenter()->postNotification(QStringLiteral("RemoveAllMessages"), object);
        fx->settle();
        QCOMPARE(screen->dataSource().isEmpty(), cleared);
        // The no-message toast appears only on the screen that cleared; otherwise there is no
        // toast at all.
        QCOMPARE(UiProbe::toastText(), cleared ? Localization::text("message.noMessage") : QString());
    }

    // --- chatrooms

    void joinChatroom_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("remembered");

        // "ok" joins normally. "1042" has the member join on the server beforehand, so the open
        // meets a room it is already in. "error" makes the next join fail with a general error.
        // Only the failed join shows the toast and leaves the room out of the remembered list.
        QTest::newRow("joined") << "ok" << "" << true;
        QTest::newRow("a member already") << "1042" << "" << true;
        QTest::newRow("refused") << "error" << "chatroom.joinFailed" << false;
    }

    void joinChatroom()
    {
        QFETCH(QString, answer);
        QFETCH(QString, toast);
        QFETCH(bool, remembered);

        const QString room = makeRoom();
        if (answer == QLatin1String("1042"))
            fx->server().joinChatroom(ChatFixture::kMember, room);
        if (answer == QLatin1String("error"))
            fx->server().failNext(QStringLiteral("joinChatroom"), MessagingError{MessagingErrorCode::General, QStringLiteral("满员")});
        ChatViewController *chat = fx->open(room, ChatType::Chatroom);
        // Whatever the outcome, no waiting hint is left on the chat's view once opening is done.
        QVERIFY(UiProbe::waitingHints(chat->view()).isEmpty());
        // The expected toast is the localized string with %@ replaced by the room id.
        QCOMPARE(UiProbe::toastText(), toast.isEmpty() ? QString() : Localization::text(toast).replace(QStringLiteral("%@"), room));
        // Joined rooms are remembered per member in user defaults, in a map keyed by room id.
        const QVariantMap rooms = UserDefaults::standardUserDefaults()->dictionaryForKey(QStringLiteral("OnceJoinedChatrooms_") + ChatFixture::kMember);
        QCOMPARE(rooms.contains(room), remembered);
    }

    // A name remembered once stays, even when the room was renamed meanwhile.
    void rememberedRoomKept()
    {
        const QString room = makeRoom();
        const QString key = QStringLiteral("OnceJoinedChatrooms_") + ChatFixture::kMember;
        // The stored name differs from the room's name on the server, so any overwrite during the
        // open would show in the comparison.
        UserDefaults::standardUserDefaults()->setObject(QVariantMap{{room, QStringLiteral("旧名字")}}, key);
        fx->open(room, ChatType::Chatroom);
        QCOMPARE(UserDefaults::standardUserDefaults()->dictionaryForKey(key).value(room).toString(), QStringLiteral("旧名字"));
    }

    // Closed before the service answered the join: the room is left again and its messages go.
    void joinAnsweredAfterClose()
    {
        const QString room = makeRoom();
        // Holding join answers lets the screen close while its join is still pending.
        fx->server().holdAnswers(QStringLiteral("joinChatroom"), true);
        QPointer<ChatViewController> chat = fx->open(room, ChatType::Chatroom);
        chat->back();
        fx->settle();
        // Stored after the close and before the held answer is released, so the test can see the
        // late answer remove it.
        fx->store(kEventsNoon, MessageBody::forText(QStringLiteral("一条")), false, room, ChatType::Chatroom);
        fx->server().holdAnswers(QStringLiteral("joinChatroom"), false);
        fx->settle();
        // The late join is undone on the server: the member is not among the room's occupants.
        QVERIFY(!fx->server().chatroom(room).value.occupants.contains(ChatFixture::kMember));
        QVERIFY(fx->client()->messagesBefore(room, kEventsNoon + 1, 5).isEmpty());
    }

    // Removed from the room: the note, the screen closes, the room's messages stay.
    void removedFromRoom()
    {
        const QString room = makeRoom();
        QPointer<ChatViewController> chat = fx->open(room, ChatType::Chatroom);
        fx->store(kEventsNoon, MessageBody::forText(QStringLiteral("一条")), false, room, ChatType::Chatroom);
        // The server removes the member while the screen is open; the settle that follows delivers
        // the event.
        fx->server().removeFromChatroom(room, ChatFixture::kMember);
        fx->settle();
        QCOMPARE(UiProbe::toastText(), Localization::text("chatroom.remove").replace(QStringLiteral("%@"), room));
        // The closed screen is no longer the top of the navigation stack.
        QVERIFY(fx->navigation()->topViewController() != chat.data());
        QVERIFY(!fx->client()->messagesBefore(room, kEventsNoon + 1, 5).isEmpty());
    }

    void memberToasts_data()
    {
        QTest::addColumn<bool>("thisRoom");
        QTest::newRow("this room") << true;
        QTest::newRow("another room") << false;
    }

    void memberToasts()
    {
        QFETCH(bool, thisRoom);
        const QString room = makeRoom();
        // A second room the member also belongs to, used by the row where the guest joins
        // somewhere other than the open room.
        const QString other = fx->server().createChatroom(ChatFixture::kPartner, QStringLiteral("另一间"), QString(), 200);
        fx->server().joinChatroom(ChatFixture::kMember, other);
        fx->open(room, ChatType::Chatroom);
        RemotePeer guest = fx->peer(kOther);
        guest.joinChatroom(thisRoom ? room : other);
        fx->settle();
        const QString joined = Localization::text("chatroom.join");
        // The join toast formats the localized string with the guest's id and the room id. A join
        // in the other room shows no toast.
        QCOMPARE(UiProbe::toastText(), thisRoom ? Format::string(joined, kOther, room) : QString());
    }

    // --- groups

    void groupLeftClosesItsChat()
    {
        const QString group = makeGroup();
        QPointer<ChatViewController> chat = fx->open(group, ChatType::Group);
        // A screen pushed above the chat, so the removal must close the chat even when it is not
        // on top. Afterwards one controller is left on the stack.
        fx->navigation()->pushViewController(new ViewController, false);
        QVERIFY(fx->peer().removeFromGroup(group, ChatFixture::kMember).ok());
        fx->settle();
        QCOMPARE(fx->navigation()->viewControllers().size(), 1);
    }

    void retitled()
    {
        const QString group = makeGroup();
        ChatViewController *chat = fx->open(group, ChatType::Group);
        // The title is first set to the old subject, so the change to the new subject is visible.
        chat->setTitle(QStringLiteral("周末牌局"));
        QVERIFY(fx->peer().setGroupSubject(group, QStringLiteral("周日牌局")).ok());
        fx->settle();
        QCOMPARE(chat->title(), QStringLiteral("周日牌局"));
    }

    // The member left one of two groups from its details: only that group's chat closes.
    void exitGroupWithTwoChats()
    {
        const QString kept = makeGroup(QStringLiteral("留下"));
        const QString left = makeGroup(QStringLiteral("退出"));
        QPointer<ChatViewController> keptChat = fx->open(kept, ChatType::Group);
        QPointer<ChatViewController> leftChat = fx->open(left, ChatType::Group);
        // The pushed screen sits above both chats. After the client leaves one group and ExitGroup
        // is posted, both the pushed screen and the left group's chat are gone, and the kept chat
        // is on top.
        fx->navigation()->pushViewController(new ViewController, false);
        fx->client()->leaveGroup(left, false, fx->client(), {});
        fx->settle();
        NotificationCenter::defaultCenter()->postNotification(QStringLiteral("ExitGroup"));
        fx->settle();
        QCOMPARE(fx->navigation()->topViewController(), keptChat.data());
    }

    // --- robot chat

    void robotMark_data()
    {
        QTest::addColumn<bool>("robot");
        QTest::addColumn<QString>("kind");

        // Each body kind is sent once from a robot chat and once from a plain chat, ten rows in
        // all.
        for (const char *kind : {"text", "image", "voice", "video", "location"}) {
            QTest::addRow("robot %s", kind) << true << kind;
            QTest::addRow("plain %s", kind) << false << kind;
        }
    }

    void robotMark()
    {
        QFETCH(bool, robot);
        QFETCH(QString, kind);

        const QString name = QStringLiteral("robot_1");
        RemotePeer peer = fx->peer(name);
        // The same peer name is used for both screen classes, so only the controller class decides
        // whether the mark is added.
        ChatViewController *chat = fx->open(robot ? new RobotChatViewController(name, false) : new ChatViewController(name, false));
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::green);
        // Voice and video bodies are built from this 64-byte file; text, image and location rows
        // ignore it.
        const QString file = fx->env().root() + QStringLiteral("/file.bin");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(64, 'x'));
        out.close();
        if (kind == QLatin1String("text"))
            chat->sendTextMessage(QStringLiteral("天气"));
        else if (kind == QLatin1String("image"))
            chat->sendImageMessage(image);
        else if (kind == QLatin1String("voice"))
            chat->sendAudioMessage(MessageBody::forVoice(file, 2));
        else if (kind == QLatin1String("video"))
            chat->sendVideoMessage(MessageBody::forVideo(file));
        else
            chat->sendLocationLatitude(32.05, 118.78, QStringLiteral("新街口"));
        fx->settle();
        QCOMPARE(peer.receivedMessages().size(), 1);
        const QVariantMap ext = peer.receivedMessages().first().ext;
        // A robot chat sets em_robot_message to true on every kind. A plain chat leaves the key
        // out entirely, not merely set to false.
        QCOMPARE(ext.value(QStringLiteral("em_robot_message")).toBool(), robot);
        QCOMPARE(ext.contains(QStringLiteral("em_robot_message")), robot);
    }

    // A robot's menu shows its lines; a chosen line goes back as a marked text.
    void robotMenu()
    {
        const QString name = QStringLiteral("robot_1");
        RemotePeer robot = fx->peer(name);
        RobotChatViewController *chat = static_cast<RobotChatViewController *>(fx->open(new RobotChatViewController(name, false)));
        // The ext carries the robot mark and a msgtype.choice map with a title and a list of three
        // lines, the shape the robot screen draws as a menu.
        const QVariantMap menu{{QStringLiteral("em_robot_message"), true},
                               {QStringLiteral("msgtype"),
                                QVariantMap{{QStringLiteral("choice"),
                                             QVariantMap{{QStringLiteral("title"), QStringLiteral("想查什么？")},
                                                         {QStringLiteral("list"), QStringList{QStringLiteral("天气"), QStringLiteral("牌局"), QStringLiteral("场馆")}}}}}}};
        robot.send(ChatFixture::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("想查什么？")), menu);
        fx->settle();
        const int row = int(chat->dataSource().size()) - 1;
        // The newest row, the robot's menu message, is drawn by an EMChatViewCell.
        QVERIFY(qobject_cast<EMChatViewCell *>(chat->tableView()->cellForRow(row)));
        // A tap on a menu line arrives as the router event named by kRouterEventMenuTapEventName,
        // with the line's text. The QVERIFY requires the call to return true.
        QVERIFY(chat->routerEventWithName(QString::fromLatin1(kRouterEventMenuTapEventName), {{QStringLiteral("text"), QStringLiteral("牌局")}}));
        fx->settle();
        // value(0) gives a default Message when nothing arrived, so the comparisons fail instead
        // of reading past the list.
        const Message sent = robot.receivedMessages().value(0);
        QCOMPARE(sent.bodies.value(0).text, QStringLiteral("牌局"));
        QVERIFY(sent.ext.value(QStringLiteral("em_robot_message")).toBool());
    }
};

QTEST_MAIN(TestChatEvents)
#include "tst_chatevents.moc"
