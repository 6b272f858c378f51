#include "platform/messaging/MessageStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

namespace {
const QString kChat = QStringLiteral("13800000001");
constexpr int kMessages = 100000;
} // namespace

// Loading one history page of 20 from a conversation of 100,000 messages.
class TstMessageHistoryBenchmark : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void newestPage();
    void pageInTheMiddle();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<MessageStore> m_store;
    Message m_anchor;
};

void TstMessageHistoryBenchmark::initTestCase()
{
    m_store = std::make_unique<MessageStore>(m_dir.filePath(QStringLiteral("member.sqlite")),
                                             m_dir.filePath(QStringLiteral("files")));
    // The conversation, with every tenth message going to a neighbour in between.
    QList<Message> batch;
    const int total = kMessages + kMessages / 9;
    batch.reserve(total);
    int inChat = 0;
    for (int i = 0; i < total; ++i) {
        const bool neighbour = i % 10 == 9 && inChat < kMessages;
        const QString partner = neighbour || inChat >= kMessages ? QStringLiteral("13800000002") : kChat;
        inChat += partner == kChat ? 1 : 0;
        Message message;
        message.messageId = Message::makeId();
        message.conversationId = partner;
        message.from = i % 2 ? partner : QStringLiteral("13800000000");
        message.to = i % 2 ? QStringLiteral("13800000000") : partner;
        message.isOutgoing = !(i % 2);
        message.isRead = true;
        // Bursts share a millisecond, as a quick exchange does.
        message.timestamp = 1500000000000 + qint64(i / 3) * 1000;
        message.deliveryState = DeliveryState::Delivered;
        message.bodies = {MessageBody::forText(QStringLiteral("第 %1 条消息，周末一起打牌吗？[:D]").arg(i))};
        batch.append(message);
    }
    QCOMPARE(inChat, kMessages);
    QCOMPARE(m_store->insertMessages(batch), total);
    const QList<Message> newest = m_store->messagesBefore(kChat, std::numeric_limits<qint64>::max(), 20);
    QCOMPARE(newest.size(), 20);
    const QList<Message> middle = m_store->messagesBefore(kChat, 1500000000000 + qint64(total / 6) * 1000, 1);
    m_anchor = middle.first();
}

void TstMessageHistoryBenchmark::cleanupTestCase()
{
    m_store.reset();
}

void TstMessageHistoryBenchmark::newestPage()
{
    QList<Message> page;
    QBENCHMARK
    {
        page = m_store->messagesBefore(kChat, std::numeric_limits<qint64>::max(), 20);
    }
    QCOMPARE(page.size(), 20);
}

void TstMessageHistoryBenchmark::pageInTheMiddle()
{
    QList<Message> page;
    QBENCHMARK
    {
        page = m_store->messagesBefore(kChat, m_anchor.timestamp, 20, m_anchor.messageId);
    }
    QCOMPARE(page.size(), 20);
    QVERIFY(page.last().timestamp <= m_anchor.timestamp);
}

QTEST_MAIN(TstMessageHistoryBenchmark)
#include "tst_messagehistorybenchmark.moc"
