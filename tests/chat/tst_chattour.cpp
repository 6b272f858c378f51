/*
 * Renders a fixed list of message rows without a live conversation. Each row is a MessageModel
 * built from a hand-made Message, shown in a MessageRows screen and captured at the top and
 * bottom. init signs a client in as kTourMe against a messaging harness and installs it as the
 * shared MessagingClient, and cleanup settles and clears it before the harness goes. rows() builds
 * the same fifteen entries for a single chat or a group: two plain time strings and thirteen
 * models. The models cover text, wide and tall images, video, voice, location and file, in several
 * delivery and read states.
 */
#include "chat/EMChatAudioBubbleView.h"
#include "chat/EMChatViewCell.h"
#include "chat/MessageModelManager.h"
#include "core/UserProfileEntity.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/chat/MessageRows.h"
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <memory>

namespace {
// Own rows are sent from this account; init signs the client in as it.
const QString kTourMe = QStringLiteral("me");
// Every received row comes from this account, and in a group it is also the group sender.
const QString kTourFriend = QStringLiteral("friend");
} // namespace

// The chat's message rows rendered to PNG under the build's test output: a one-to-one chat
// and a group, every kind and delivery state.
class TestChatTour : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    // Made in init, destroyed last in cleanup; picture() writes its images under this harness's
    // path.
    std::unique_ptr<MessagingHarness> m_harness;
    // Gives each row a unique id, tour-1, tour-2 and so on. It is never reset in init, so ids keep
    // rising across slots while staying unique within one screen.
    int m_next = 0;

    // The ring is inset a quarter of each side. For 240x120 that is 60 and 30 px, leaving a 120x60
    // ring. It returns an empty path if the PNG cannot be saved.
    QString picture(const QString &name, const QSize &size, const QColor &colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::white, 6));
        painter.drawEllipse(image.rect().adjusted(size.width() / 4, size.height() / 4, -size.width() / 4, -size.height() / 4));
        painter.end();
        const QString path = m_harness->path(name);
        return image.save(path, "PNG") ? path : QString();
    }

    // Builds one model. groupSender is empty in a single chat and equals the sender in a group. A
    // voice row gets isPlayed set to own, so own notes count as played and received ones do not.
    // The naming rule gives own rows kTourMe and others the nick.
    MessageModelPtr row(bool own, ChatType chat, const MessageBody &body, DeliveryState state = DeliveryState::Delivered,
                        bool readAcked = false, const QString &nick = QStringLiteral("牌友小王"))
    {
        Message message;
        message.messageId = QStringLiteral("tour-%1").arg(++m_next);
        message.chatType = chat;
        message.from = own ? kTourMe : kTourFriend;
        message.groupSender = chat == ChatType::Single ? QString() : message.from;
        message.isOutgoing = own;
        message.deliveryState = state;
        message.isReadAcked = readAcked;
        message.bodies = {body};
        if (body.kind == BodyKind::Voice)
            message.ext = {{QStringLiteral("isPlayed"), own}};
        MessageModelPtr model = MessageModelManager::modelWithMessage(message);
        MessageModelManager::applyNamingRule(*model, own ? kTourMe : nick, std::nullopt, std::nullopt);
        return model;
    }

    QVariantList rows(ChatType chat)
    {
        // The thumbnail points at the full image and the size is set to the picture's own size, so
        // the bubble is laid out from known dimensions.
        const MessageBody wide = [&] {
            MessageBody body = MessageBody::forImage(picture(QStringLiteral("wide.png"), QSize(240, 120), QColor(0x3a, 0x7b, 0xd5)));
            body.thumbnailLocalPath = body.localPath;
            body.size = QSize(240, 120);
            return body;
        }();
        const MessageBody tall = [&] {
            MessageBody body = MessageBody::forImage(picture(QStringLiteral("tall.png"), QSize(120, 240), QColor(0xd5, 0x7b, 0x3a)));
            body.thumbnailLocalPath = body.localPath;
            body.size = QSize(120, 240);
            return body;
        }();
        MessageBody video = MessageBody::forVideo(QStringLiteral("clip.mp4"), picture(QStringLiteral("clip.png"), QSize(200, 150), Qt::darkGreen));
        video.size = QSize(200, 150);
        const MessageBody voice = MessageBody::forVoice(QStringLiteral("note.amr"), 7);
        const MessageBody place = MessageBody::forLocation(32.06, 118.79, QStringLiteral("南京市鼓楼区中山北路108号棋牌文化中心"));

        // The playing flag is set after the model is built, since row() has no parameter for it.
        MessageModelPtr playing = row(true, chat, MessageBody::forVoice(QStringLiteral("long.amr"), 23));
        playing->isPlaying = true;
        return {
            QStringLiteral("昨天 23:30"),
            QVariant::fromValue(row(false, chat, MessageBody::forText(QStringLiteral("今晚三缺一[):]，来不来？场地看 www.velmora.example/hall/3")))),
            QVariant::fromValue(row(true, chat, MessageBody::forText(QStringLiteral("来！")), DeliveryState::Delivered, true)),
            QVariant::fromValue(row(true, chat, MessageBody::forText(QStringLiteral("路上了")), DeliveryState::Delivering)),
            QVariant::fromValue(row(true, chat, MessageBody::forText(QStringLiteral("这条没发出去")), DeliveryState::Failed)),
            QStringLiteral("10:05"),
            QVariant::fromValue(row(false, chat, wide)),
            QVariant::fromValue(row(true, chat, tall)),
            QVariant::fromValue(row(false, chat, video)),
            QVariant::fromValue(row(false, chat, voice)),
            QVariant::fromValue(playing),
            QVariant::fromValue(row(false, chat, place)),
            QVariant::fromValue(row(true, chat, place)),
            QVariant::fromValue(row(false, chat, MessageBody::forFile(QStringLiteral("规则.pdf")))),
            QVariant::fromValue(row(true, chat, MessageBody::forText(QStringLiteral("delivered, not yet read")))),
        };
    }

private Q_SLOTS:
    void initTestCase() { Localization::install(); }

    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_harness = std::make_unique<MessagingHarness>();
        m_harness->addAccounts({kTourMe, kTourFriend});
        auto client = m_harness->makeClient(QStringLiteral("phone"));
        QVERIFY(MessagingHarness::signIn(*client, kTourMe));
        // release() gives up the unique_ptr's hold so the client object outlives this function
        // once it is passed to setShared.
        MessagingClient::setShared(client.release());
    }

    void cleanup()
    {
        // Pending messaging work finishes first. The screen is then detached, the shared client
        // cleared, and only then the harness that made it destroyed.
        MessagingHarness::settle();
        m_env->window().setRootViewController(nullptr);
        MessagingClient::resetShared();
        m_harness.reset();
        m_env.reset();
    }

    void rows_data()
    {
        // The chat type is carried as an int and cast back in rows().
        QTest::addColumn<int>("chat");
        QTest::newRow("chat-rows-single") << int(ChatType::Single);
        QTest::newRow("chat-rows-group") << int(ChatType::Group);
    }

    void rows()
    {
        QFETCH(int, chat);
        // rows(ChatType) is the private helper above, not this slot; the two are overloads.
        auto *screen = new MessageRows(rows(ChatType(chat)));
        m_env->window().setRootViewController(screen);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        TableView *table = screen->tableView();
        // More than four visible rows shows the list laid out before the first capture.
        QVERIFY(table->visibleRows().size() > 4);

        const QString name = QString::fromLatin1(QTest::currentDataTag());
        VELMORA_VERIFY_SCREEN(&m_env->window(), name + QStringLiteral("-top"));
        table->setContentOffset(table->contentHeight());
        // After scrolling to contentHeight the last visible row must be the last row, so the
        // bottom image shows the list's end.
        QCOMPARE(table->visibleRows().last(), table->numberOfRows() - 1);
        m_env->clock().advance(500); // the playing note two frames on
        VELMORA_VERIFY_SCREEN(&m_env->window(), name + QStringLiteral("-bottom"));
        // The window lets go of the screen before it is deleted.
        m_env->window().setRootViewController(nullptr);
        delete screen;
    }
};

QTEST_MAIN(TestChatTour)
#include "tst_chattour.moc"
