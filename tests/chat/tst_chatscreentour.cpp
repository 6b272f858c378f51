/*
 * Captures the chat screen as images with the screen-check macro, once scrolled to the top and
 * once to the bottom. Each slot gets a fresh ChatFixture in init and loses it in cleanup, so
 * peers, server rules and the clock never carry over from one slot to the next. A slot opens a
 * ChatViewController and feeds it messages from remote peers and from the member. It calls settle
 * so deliveries land, checks the counts, and only then shoots. The two data-driven message-bar
 * slots tap the toolbar buttons or open its panel directly, then check the bottom view or capture
 * the window.
 */
#include "chat/ChatViewController.h"
#include "chat/DXMessageToolBar.h"
#include "chat/EMCDDeviceManager.h"
#include "chat/EMChatBaseBubbleView.h"
#include "chat/EMChatViewCell.h"
#include "chat/RobotChatViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ControlButton.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/chat/ChatFixture.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/UiProbe.h"
#include "tests/support/VoiceFiles.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTest>

// The chat screen rendered to PNG under the build's test output: a one-to-one chat with every
// kind and own rows pending, failed and read; a group with its members' names; a
// robot's menu; the long-press menu.
class TestChatScreenTour : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> fx;

    // Makes a 320x240 image in one colour with a white 8 px ring inset 80 px at the sides and 60
    // px at top and bottom, giving a 160x120 ring. It saves the image under the fixture root and
    // returns its path, or an empty string if the save fails.
    QString picture(const QString &name, const QColor &colour)
    {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(colour);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::white, 8));
        painter.drawEllipse(image.rect().adjusted(80, 60, -80, -60));
        painter.end();
        const QString path = fx->env().root() + QLatin1Char('/') + name;
        return image.save(path) ? path : QString();
    }

    // Flushes pending layout requests first so the table has its rows and content height before
    // scrolling. It then captures at offset 0 and at contentHeight, so every call yields a pair of
    // images suffixed -top and -bottom.
    void shoot(ChatViewController *chat, const QString &name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        TableView *table = chat->tableView();
        table->setContentOffset(0);
        VELMORA_VERIFY_SCREEN(&fx->env().window(), name + QStringLiteral("-top"));
        table->setContentOffset(table->contentHeight());
        VELMORA_VERIFY_SCREEN(&fx->env().window(), name + QStringLiteral("-bottom"));
    }

private Q_SLOTS:
    void initTestCase() { Localization::install(); }
    void init()
    {
        // A new fixture per slot means the forbidden words and held deliveries set in one slot
        // cannot reach the next.
        fx = std::make_unique<ChatFixture>();
        // An evening in December, so time rows read like a real chat.
        fx->env().clock().advance(1765796400000LL);
    }
    // Destroying the fixture here, after each slot, runs before the next init builds a new one.
    void cleanup() { fx.reset(); }

    void oneToOne()
    {
        RemotePeer partner = fx->peer();
        // Opening the chat before the partner sends means every message below arrives while the
        // screen is showing.
        ChatViewController *chat = fx->open();
        chat->setTitle(QStringLiteral("牌友小王"));
        partner.send(ChatFixture::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("今晚七点老地方，三缺一，来不来？[:D]")));
        partner.send(ChatFixture::kMember, ChatType::Single, MessageBody::forImage(picture(QStringLiteral("table.png"), QColor(0x1f, 0x7a, 0x4c))));
        partner.send(ChatFixture::kMember, ChatType::Single, MessageBody::forLocation(32.0603, 118.7969, QStringLiteral("南京市鼓楼区中山北路108号")));
        partner.send(ChatFixture::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("场地介绍 www.velmora.example/hall/3")));
        // Four seconds of sine at 8000 samples per second (4 * 8000 samples). Converting it to AMR
        // below gives the voice row a real file matching the duration 4 it is sent with.
        const QString wav = VoiceFiles::writeWav(fx->env().root() + QStringLiteral("/note.wav"), VoiceFiles::sine(4 * 8000));
        const QString amr = fx->env().root() + QStringLiteral("/note.amr");
        // If the conversion fails the slot stops here, instead of sending a voice body whose file
        // is missing.
        QVERIFY(EMCDDeviceManager::convertWAVToAMR(wav, amr));
        partner.send(ChatFixture::kMember, ChatType::Single, MessageBody::forVoice(amr, 4));
        const QString clip = fx->env().root() + QStringLiteral("/clip.mp4");
        // The clip holds 2048 filler bytes, not playable video.
        QVERIFY(VoiceFiles::writeFile(clip, QByteArray(2048, 'v')));
        partner.send(ChatFixture::kMember, ChatType::Single, MessageBody::forVideo(clip, picture(QStringLiteral("clip.png"), QColor(0x6a, 0x3d, 0x9a))));
        // Settling before the member sends keeps all six received messages ahead of the member's
        // own in the list.
        fx->settle();
        chat->sendTextMessage(QStringLiteral("来！"));
        chat->sendImageMessage(QImage(picture(QStringLiteral("mine.png"), QColor(0x3b, 0x6e, 0xc4))));
        fx->settle();
        // The last message at this point is the member's image, so the read ack marks that row as
        // read.
        partner.sendReadAck(chat->messages().last().messageId);
        // With this word forbidden, the next text is the member's failed row.
        fx->server().setForbiddenWords({QStringLiteral("出千")});
        chat->sendTextMessage(QStringLiteral("教你出千"));
        // Holding deliveries from here on leaves the following text pending.
        fx->server().holdDeliveries(true);
        chat->sendTextMessage(QStringLiteral("路上了，马上到"));
        fx->settle();
        // Ten messages under one time row: received ones of every kind, then the member's own
        // read, failed and pending.
        QCOMPARE(chat->messages().size(), 10);
        // The first row is the time row, which puts all ten messages under it.
        QCOMPARE(ChatFixture::rowKinds(chat).value(0), QStringLiteral("T"));
        // Worked count: six received plus four sent make the 10 messages, and one time row makes
        // 11 rows.
        QCOMPARE(chat->dataSource().size(), 11);
        shoot(chat, QStringLiteral("chat-screen-single"));
    }

    void group()
    {
        GroupDraft draft;
        draft.subject = QStringLiteral("周末掼蛋群");
        draft.invitees = {ChatFixture::kMember, QStringLiteral("13800000002")};
        draft.style = GroupStyle::PrivateMemberCanInvite;
        // Registers the second invitee as a peer before the group exists, so it can post in the
        // group below.
        fx->peer(QStringLiteral("13800000002"));
        // The partner creates the group and invites the member and the second number; the test
        // only needs the group id.
        const QString group = fx->server().createGroup(ChatFixture::kPartner, draft).value.groupId;
        ChatViewController *chat = fx->open(group, ChatType::Group);
        chat->setTitle(draft.subject);
        fx->peer().send(group, ChatType::Group, MessageBody::forText(QStringLiteral("欢迎大家入群")));
        fx->peer(QStringLiteral("13800000002")).send(group, ChatType::Group, MessageBody::forText(QStringLiteral("周六下午两点，老地方")));
        fx->settle();
        chat->sendTextMessage(QStringLiteral("收到"));
        fx->settle();
        // Three messages: one from each peer and the member's reply.
        QCOMPARE(chat->messages().size(), 3);
        shoot(chat, QStringLiteral("chat-screen-group"));
    }

    void robotAndMenu()
    {
        const QString name = QStringLiteral("velmorarobot");
        RemotePeer robot = fx->peer(name);
        // The robot controller is passed in whole instead of a chat id, so the robot's menu
        // message is drawn by that controller.
        ChatViewController *chat = fx->open(new RobotChatViewController(name, false));
        chat->setTitle(QStringLiteral("小薇助手"));
        const QVariantMap choice{{QStringLiteral("title"), QStringLiteral("您好，请问需要什么帮助？")},
                                 {QStringLiteral("list"), QStringList{QStringLiteral("预订牌桌"), QStringLiteral("查询订单"), QStringLiteral("联系客服")}}};
        // The ext marks the text as a robot message and carries a choice map: a title and three
        // options for the menu.
        robot.send(ChatFixture::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("您好，请问需要什么帮助？")),
                   {{QStringLiteral("em_robot_message"), true}, {QStringLiteral("msgtype"), QVariantMap{{QStringLiteral("choice"), choice}}}});
        fx->settle();
        chat->sendTextMessage(QStringLiteral("查询订单"));
        fx->settle();
        shoot(chat, QStringLiteral("chat-screen-robot"));

        // The long-press menu over the member's text.
        const int row = int(chat->dataSource().size()) - 1;
        // The last row holds the member's text sent just before, which is the bubble the menu is
        // raised over.
        auto *cell = qobject_cast<EMChatViewBaseCell *>(chat->tableView()->cellForRow(row));
        QVERIFY(cell);
        // The long press is driven by the fixture's clock, not by real time.
        UiProbe::longPress(cell->bubbleView(), fx->env().clock());
        // The capture is only meaningful once the menu is showing, so the slot stops here if it is
        // not.
        QVERIFY(chat->menuController()->isMenuVisible());
        VELMORA_VERIFY_SCREEN(&fx->env().window(), QStringLiteral("chat-screen-menu"));
    }

    // The message bar as a member meets it in a chat: ☺ and + answer where they are drawn.
    void messageBarButtons_data()
    {
        // Each row taps one button; the expected bottom view follows from the same flag.
        QTest::addColumn<bool>("face"); // else +
        QTest::newRow("☺") << true;
        QTest::newRow("+") << false;
    }

    void messageBarButtons()
    {
        QFETCH(bool, face);
        DXMessageToolBar *bar = fx->open()->chatToolBar();
        // tap returns whether the button took the tap at the point where it is drawn.
        QVERIFY(UiProbe::tap(face ? bar->faceButton() : bar->moreButton()));
        // The active bottom view must be the panel that belongs to the tapped button.
        QCOMPARE(bar->activityButtomView(), face ? bar->faceView() : bar->moreView());
    }

    // The chat screen and its more panel as the window shows them: every control in reach of a
    // tap, every text whole.
    void messageBarScreens_data()
    {
        QTest::addColumn<bool>("more");
        QTest::newRow("chat") << false;
        QTest::newRow("more panel") << true;
    }

    void messageBarScreens()
    {
        QFETCH(bool, more);
        ChatViewController *chat = fx->open();
        chat->setTitle(QStringLiteral("牌友小王"));
        DXMessageToolBar *bar = chat->chatToolBar();
        // The panel as + opens it (its own tap is the case above).
        if (more)
            bar->willShowBottomView(bar->moreView());
        // The image name follows the data row, so the bar and the more panel each have their own
        // reference.
        VELMORA_VERIFY_SCREEN(&fx->env().window(), more ? QStringLiteral("chat-screen-more") : QStringLiteral("chat-screen-bar"));
    }
};

// Builds the test's main function, which runs the private slots in order.
QTEST_MAIN(TestChatScreenTour)
#include "tst_chatscreentour.moc"
