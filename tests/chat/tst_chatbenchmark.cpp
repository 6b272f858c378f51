/*
 * Times two chat paths and asserts only counts, never durations. buildAndScroll builds 10,000
 * synthetic messages of five body kinds and times model building and height computing separately.
 * It then scrolls a MessageRows table frame by frame and reports the median, 95th-percentile and
 * worst frames. openLongConversation fills the fixture's store with 100,000 messages through a
 * second MessageStore connection. It then times repeated openings of the chat screen up to its
 * first painted page. Results go out through qInfo.
 */
#include "chat/ChatViewController.h"
#include "chat/EMChatViewCell.h"
#include "chat/MessageModelManager.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/messaging/MessageStore.h"
#include "platform/ui/NavigationController.h"
#include "tests/chat/ChatFixture.h"
#include "tests/chat/MessageRows.h"
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <algorithm>

namespace {
constexpr int kMessages = 10000;
constexpr int kFrames = 1500;
// Over 1500 frames this scrolls 36,000 points.
constexpr int kFrameStep = 24; // points scrolled per frame: a brisk flick at 60 frames a second
} // namespace

// Reports, and asserts nothing about, the time to build the rows of 10,000 mixed messages and
// the time each frame takes while a 10,000-row chat scrolls. The goal is 16 ms a frame.
class TestChatBenchmark : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buildAndScroll()
    {
        TestEnvironment env;
        MessagingHarness harness;
        harness.addAccounts({QStringLiteral("me"), QStringLiteral("friend")});
        auto client = harness.makeClient(QStringLiteral("phone"));
        QVERIFY(MessagingHarness::signIn(*client, QStringLiteral("me")));
        // The signed-in client becomes the shared one for the whole test, and resetShared at the
        // end undoes it.
        MessagingClient::setShared(client.release());

        // One real image file backs every image and video body, so each loads the same file.
        QImage thumb(160, 120, QImage::Format_RGB32);
        thumb.fill(Qt::darkCyan);
        const QString thumbPath = harness.path(QStringLiteral("thumb.png"));
        QVERIFY(thumb.save(thumbPath));
        // Four texts from one character to a long repeated paragraph, so text rows vary widely in
        // height; i % 4 picks one.
        const QStringList texts{QStringLiteral("好"), QStringLiteral("今晚七点老地方，三缺一，来不来？[:D]"),
                                QStringLiteral("场地在 www.velmora.example/hall/3 ，到了打电话"),
                                QStringLiteral("规则：").append(QStringLiteral("每局十六圈，输赢当场结清，迟到十分钟算弃权。").repeated(4))};

        QList<Message> messages;
        messages.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i) {
            Message message;
            message.messageId = QStringLiteral("b%1").arg(i);
            // Every seventh message is a group message, senders alternate, and deliveryState
            // cycles through the first four enum values.
            message.chatType = i % 7 == 0 ? ChatType::Group : ChatType::Single;
            message.from = i % 2 ? QStringLiteral("me") : QStringLiteral("friend");
            message.groupSender = message.chatType == ChatType::Single ? QString() : message.from;
            message.deliveryState = DeliveryState(i % 4);
            // Messages are one minute apart.
            message.timestamp = 1700000000000LL + i * 60000LL;
            MessageBody body;
            // i % 10 sets the mix: 40% text, 20% image, 10% video, 20% voice, 10% location. For
            // example, i = 14 hits case 4 with i % 3 = 2, a 640×480 image; i = 15 hits case 5 with
            // i % 3 = 0, a 480×640 one.
            switch (i % 10) {
            case 0:
            case 1:
            case 2:
            case 3:
                body = MessageBody::forText(texts.at(i % texts.size()));
                break;
            case 4:
            case 5:
                body = MessageBody::forImage(thumbPath);
                body.thumbnailLocalPath = thumbPath;
                body.size = i % 3 ? QSize(640, 480) : QSize(480, 640);
                break;
            case 6:
                body = MessageBody::forVideo(QStringLiteral("v.mp4"), thumbPath);
                body.size = QSize(320, 240);
                break;
            case 7:
            case 8:
                // Durations run from 1 to 59 through 1 + i % 59; isPlayed is true when i divides
                // by 3.
                body = MessageBody::forVoice(QStringLiteral("n.amr"), 1 + i % 59);
                message.ext = {{QStringLiteral("isPlayed"), i % 3 == 0}};
                break;
            default:
                body = MessageBody::forLocation(32.0, 118.8, QStringLiteral("南京市鼓楼区中山北路%1号").arg(i));
                break;
            }
            message.bodies = {body};
            messages.append(message);
        }

        QElapsedTimer clock;
        clock.start();
        QVariantList rows;
        rows.reserve(kMessages);
        for (const Message &message : messages)
            rows.append(QVariant::fromValue(MessageModelManager::modelWithMessage(message)));
        // Model building is timed alone; the clock restarts before heights.
        const qint64 modelsNs = clock.nsecsElapsed();

        auto *screen = new MessageRows;
        clock.restart();
        screen->setRows(rows); // every row's height, from the models alone
        const qint64 heightsNs = clock.nsecsElapsed();
        // Setting the root, loading the table, sending the layout requests and painting once sizes
        // the table. This keeps that first layout and paint outside the timed frames.
        env.window().setRootViewController(screen);
        TableView *table = screen->tableView();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        env.window().repaint();
        QCOMPARE(table->numberOfRows(), kMessages);

        QList<qint64> frames;
        frames.reserve(kFrames);
        for (int frame = 0; frame < kFrames; ++frame) {
            clock.restart();
            // Each frame times one offset step together with its synchronous repaint.
            table->setContentOffset(table->contentOffset() + kFrameStep);
            env.window().repaint();
            frames.append(clock.nsecsElapsed());
        }
        const int shown = table->visibleRows().size();
        // Sorted so percentiles are plain indices: with 1500 frames the median is at 750, the 95th
        // at 1425, and the worst last.
        std::sort(frames.begin(), frames.end());
        const auto ms = [](qint64 ns) { return QString::number(double(ns) / 1e6, 'f', 2); };
        qInfo().noquote() << QStringLiteral("models for %1 messages: %2 ms; row heights: %3 ms")
                                 .arg(kMessages).arg(ms(modelsNs), ms(heightsNs));
        qInfo().noquote() << QStringLiteral("scrolling %1 frames of %2 points (%3 rows on screen, %4 cells made): median %5 ms, 95th %6 ms, worst %7 ms")
                                 .arg(kFrames).arg(kFrameStep).arg(shown).arg(screen->cellsMade())
                                 .arg(ms(frames.at(frames.size() / 2)), ms(frames.at(frames.size() * 95 / 100)), ms(frames.last()));

        // The screen is detached from the window before it is deleted, and the shared client is
        // reset only after the harness settles.
        env.window().setRootViewController(nullptr);
        delete screen;
        MessagingHarness::settle();
        MessagingClient::resetShared();
    }

    // Reports, and asserts nothing about, the time from opening the chat of a 100,000-message
    // conversation to its first page painted. The goal: a median of 10 ms at most, in a release build.
    void openLongConversation()
    {
        constexpr int kStored = 100000;
        ChatFixture fx;
        const QDir folder(fx.env().root() + QStringLiteral("/messaging"));
        // The first .sqlite file under the fixture's messaging folder is taken as the signed-in
        // client's store.
        const QString file = folder.filePath(folder.entryList({QStringLiteral("*.sqlite")}).value(0));
        QVERIFY(QFileInfo(file).isFile());
        {
            // Written through a second connection, in one transaction, as a long history would be.
            MessageStore store(file, folder.filePath(QStringLiteral("bench-files")));
            QList<Message> messages;
            messages.reserve(kStored);
            for (int i = 0; i < kStored; ++i) {
                Message message;
                message.messageId = QStringLiteral("h%1").arg(i);
                message.conversationId = ChatFixture::kPartner;
                message.isOutgoing = i % 3 == 0;
                message.from = message.isOutgoing ? ChatFixture::kMember : ChatFixture::kPartner;
                message.to = message.isOutgoing ? ChatFixture::kPartner : ChatFixture::kMember;
                // Messages are 45 s apart; every third is outgoing and every fifth (i % 5 == 4) is
                // a location.
                message.timestamp = 1700000000000LL + i * 45000LL;
                message.deliveryState = DeliveryState::Delivered;
                message.isRead = true;
                message.bodies = {i % 5 == 4 ? MessageBody::forLocation(32.05, 118.78, QStringLiteral("新街口"))
                                             : MessageBody::forText(QStringLiteral("第%1条：今晚七点老地方，三缺一，来不来？").arg(i))};
                messages.append(message);
            }
            // insertMessages returns how many rows went in, and all 100,000 must have.
            QCOMPARE(store.insertMessages(messages), kStored);
        }

        QList<qint64> opens;
        // The round count comes from BenchmarkRounds::of(15).
        for (int round = 0; round < BenchmarkRounds::of(15); ++round) {
            QElapsedTimer clock;
            clock.start();
            auto *chat = new ChatViewController(ChatFixture::kPartner, ChatType::Single);
            fx.navigation()->pushViewController(chat, false);
            // A non-empty dataSource marks the first page as built; the repaint after it is timed
            // too.
            while (chat->dataSource().isEmpty())
                QCoreApplication::processEvents();
            fx.env().window().repaint();
            opens.append(clock.nsecsElapsed());
            // Only one page of the 100,000 may be loaded, or the timing would measure more than
            // opening.
            QCOMPARE(chat->messages().size(), ChatViewController::kPageSize);
            fx.navigation()->popViewControllerAnimated(false);
            // Settling after the pop lets the closed screen's queued work finish outside the next
            // round's timing.
            fx.settle();
            // The closed screen goes, as the app's event loop would delete it; kept, every
            // screen stacked since would slow the next opening.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The median index is size / 2; with 15 rounds that is index 7, with best first and worst
        // last.
        std::sort(opens.begin(), opens.end());
        const auto ms = [](qint64 ns) { return QString::number(double(ns) / 1e6, 'f', 2); };
        qInfo().noquote() << QStringLiteral("opening a chat of %1 messages to its first painted page, %2 rounds: median %3 ms, best %4 ms, worst %5 ms")
                                 .arg(kStored).arg(opens.size()).arg(ms(opens.at(opens.size() / 2)), ms(opens.first()), ms(opens.last()));
    }
};

QTEST_MAIN(TestChatBenchmark)
#include "tst_chatbenchmark.moc"
