#include "chat/ChatListCell.h"
#include "chat/ChatListViewController.h"
#include "chat/EMChatTextBubbleView.h"
#include "chat/EMChatViewCell.h"
#include "chat/RobotChatViewController.h"
#include "core/RobotManager.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/SampleMessagingData.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/chat/ChatFixture.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/UiProbe.h"

#include <QTableView>
#include <QTest>

#include <limits>

namespace {
const QString kTitle = QStringLiteral("您好，请问需要什么帮助？");
const QStringList kLines = {QStringLiteral("预订牌桌"), QStringLiteral("查询订单"), QStringLiteral("联系客服")};

// The launcher's default mode: the embedded service seeded with the sample data, as
// `scripts/run` starts it on an evening in December, and the sample member signed in.
void seedSample(EmbeddedServer &server)
{
    qobject_cast<ManualScheduler *>(Scheduler::current())->advance(1765796400000LL);
    SampleMessagingData::seed(&server);
}
} // namespace

// The sample robot as a member meets it: named in 消息, its chat opened from its row, its menu's
// lines tapped, and its answer.
class TestRobotChat : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> fx;

    QList<Message> robotConversation() const
    {
        return fx->client()->messagesBefore(SampleMessagingData::robotName(), std::numeric_limits<qint64>::max(), 100);
    }

    // The robot chat's last row, which must be a menu, and its bubble.
    EMChatTextBubbleView *lastMenu(RobotChatViewController *chat)
    {
        const int row = int(chat->dataSource().size()) - 1;
        chat->tableView()->scrollToRow(row, TableView::ScrollPosition::Bottom);
        return bubbleOf(chat, row);
    }

    static EMChatTextBubbleView *bubbleOf(RobotChatViewController *chat, int row)
    {
        auto *cell = qobject_cast<EMChatViewCell *>(chat->tableView()->cellForRow(row));
        return cell ? qobject_cast<EMChatTextBubbleView *>(cell->bubbleView()) : nullptr;
    }

    // Lines of the menu a bubble offers to tap, in order.
    static QStringList tappableLines(EMChatTextBubbleView *bubble)
    {
        QStringList lines;
        for (const EMChatTextBubbleView::TappableRange &range : bubble->urlMatches())
            lines.append(range.text);
        return lines;
    }

private Q_SLOTS:
    void initTestCase() { Localization::install(); }
    void init() { fx = std::make_unique<ChatFixture>(seedSample, SampleMessagingData::memberPassword()); }
    void cleanup() { fx.reset(); }

    void chosenLineIsAnswered_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("answer");
        QTest::newRow("first") << 0 << QStringLiteral("好的，您要预订牌桌");
        QTest::newRow("middle") << 1 << QStringLiteral("好的，您要查询订单");
        QTest::newRow("last") << 2 << QStringLiteral("好的，您要联系客服");
    }

    void chosenLineIsAnswered()
    {
        QFETCH(int, line);
        QFETCH(QString, answer);
        QVERIFY(!fx->client()->loginInfo().isEmpty());

        auto *list = new ChatListViewController;
        fx->push(list);
        int row = -1;
        for (int index = 0; index < list->dataSource().size(); ++index) {
            if (list->dataSource().at(index).conversationId == SampleMessagingData::robotName())
                row = index;
        }
        QVERIFY(row >= 0);
        list->tableView()->scrollTo(list->model()->index(row, 0));
        fx->settle();
        ChatListCell *cell = list->cellForRow(row);
        QVERIFY(cell);
        QCOMPARE(cell->textLabel()->text(), QStringLiteral("小薇助手"));
        QCOMPARE(cell->detailLabel()->text(), kTitle);

        QVERIFY(UiProbe::tapRow(list->tableView(), row));
        fx->settle();
        auto *chat = qobject_cast<RobotChatViewController *>(fx->top());
        QVERIFY(chat);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("小薇助手"));
        fx->settle();

        EMChatTextBubbleView *menu = lastMenu(chat);
        QVERIFY(menu);
        QCOMPARE(menu->model()->content, (QStringList{kTitle} + kLines).join(u'\n'));
        QCOMPARE(tappableLines(menu), kLines);
        // Each line is drawn inside the bubble, below the one before.
        QRect above = menu->characterRect(0);
        for (const QString &text : kLines) {
            const QRect drawn = menu->characterRect(int(menu->model()->content.indexOf(text)) + 1);
            QVERIFY2(menu->rect().contains(drawn), qPrintable(text));
            QVERIFY2(drawn.top() >= above.bottom(), qPrintable(text));
            above = drawn;
        }

        // The member taps the line's second character where the window shows it.
        const QString chosen = kLines.at(line);
        const QRect character = menu->characterRect(int(menu->model()->content.indexOf(chosen)) + 1);
        UiProbe::tapAt(menu->mapTo(&fx->env().window(), character.center()), &fx->env().window());
        fx->settle();
        const Message sent = robotConversation().constLast();
        QVERIFY(sent.isOutgoing);
        QCOMPARE(sent.bodies.value(0).text, chosen);
        QCOMPARE(sent.ext, (QVariantMap{{QStringLiteral("em_robot_message"), true}}));

        // A moment later the robot takes the line up in a sentence, then shows its menu again.
        fx->env().clock().advance(1000);
        fx->settle();
        const QList<Message> after = robotConversation();
        QVERIFY(after.size() >= 3);
        const Message reply = after.at(after.size() - 2);
        QVERIFY(!reply.isOutgoing);
        QVERIFY2(reply.bodies.value(0).text.startsWith(answer), qPrintable(reply.bodies.value(0).text));
        QVERIFY(!after.constLast().isOutgoing);
        QCOMPARE(RobotManager::getRobotMenuMessageContent(after.constLast()), (QStringList{kTitle} + kLines).join(u'\n'));
        // Both show in the open chat: the answer's words, then the menu, tappable again.
        EMChatTextBubbleView *again = lastMenu(chat);
        QVERIFY(again);
        EMChatTextBubbleView *said = bubbleOf(chat, int(chat->dataSource().size()) - 2);
        QVERIFY(said);
        QCOMPARE(said->model()->content, reply.bodies.value(0).text);
        QVERIFY(again != menu);
        QCOMPARE(tappableLines(again), kLines);
    }
};

QTEST_MAIN(TestRobotChat)
#include "tst_robotchat.moc"
