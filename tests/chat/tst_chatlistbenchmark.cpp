/*
 * Benchmarks the Messages tab by seeding the fixture client with 1,000 one-to-one conversations
 * and pushing a list controller onto the fixture. Each round then inserts one incoming message
 * into an existing conversation and times it through event settling and a forced viewport repaint.
 * The per-round timings are sorted and logged at the end.
 */
#include "chat/ChatListCell.h"
#include "chat/ChatListModel.h"
#include "chat/ChatListViewController.h"
#include "tests/contacts/GroupsFixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTableView>
#include <QTest>

#include <algorithm>

namespace {
constexpr int kConversations = 1000;
constexpr int kRounds = 15;
} // namespace

// Reports, and asserts nothing about, the time from the report of one new message to the
// repainted Messages tab with 1,000 conversations. The goals, in a release build: a median of
// 5 ms at most, the worst of the rounds 12 ms at most.
class TestChatListBenchmark : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newMessageToRepaint()
    {
        GroupsFixture fx;
        for (int i = 0; i < kConversations; ++i) {
            // Partner ids are the prefix plus the index padded to four digits, so i = 7 gives
            // "13900000007".
            const QString partner = QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0'));
            Message message = Message::make(GroupsFixture::kMember, ChatType::Single,
                                            MessageBody::forText(QStringLiteral("今晚七点老地方，三缺一 %1").arg(i)));
            message.conversationId = partner;
            message.from = partner;
            message.isOutgoing = false;
            // Every third conversation (i = 0, 3, 6, …) is seeded unread.
            message.isRead = i % 3 != 0;
            // Seeded timestamps run 1000 to 1999, far below those of the timed messages.
            message.timestamp = 1000 + i;
            fx.client()->openConversation(partner, ChatType::Single);
            fx.client()->insertMessage(message);
        }
        auto *list = new ChatListViewController;
        fx.push(list);
        // Lets queued loading finish before the row count is checked.
        GroupsFixture::settle();
        QCOMPARE(list->model()->rowCount(), kConversations);
        // The tab bar reloads the list on every conversation-list report.
        connect(fx.client(), &MessagingClient::conversationListChanged, list, &ChatListViewController::refreshDataSource);

        QList<qint64> times;
        for (int round = 0; round < kRounds; ++round) {
            Message message = Message::make(GroupsFixture::kMember, ChatType::Single,
                                            MessageBody::forText(QStringLiteral("第%1条").arg(round)));
            // This is the seeded conversation with i = 500, so it starts mid-list.
            message.conversationId = QStringLiteral("13900000500");
            message.from = message.conversationId;
            message.isOutgoing = false;
            // The large timestamp moves this conversation to row 0, which the check below relies
            // on.
            message.timestamp = 1800000000000LL + round;
            QElapsedTimer clock;
            clock.start();
            fx.client()->insertMessage(message);
            // Runs pending events so the list has reloaded before the repaint is timed.
            GroupsFixture::settle();
            list->tableView()->viewport()->repaint();
            // Stored in microseconds.
            times.append(clock.nsecsElapsed() / 1000);
            QCOMPARE(list->cellForRow(0)->detailLabel()->text(), QStringLiteral("第%1条").arg(round));
        }
        std::sort(times.begin(), times.end());
        // With 15 sorted rounds the median is index 7, the eighth value; the division by 1000.0
        // turns microseconds into milliseconds.
        qInfo("new message to repainted list, %d conversations: median %.2f ms, best %.2f ms, worst %.2f ms over %d rounds",
              kConversations, times.at(times.size() / 2) / 1000.0, times.first() / 1000.0, times.last() / 1000.0,
              kRounds);
    }
};

QTEST_MAIN(TestChatListBenchmark)
#include "tst_chatlistbenchmark.moc"
