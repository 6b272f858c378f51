/*
 * Drives the shared MessageReadManager through a signed-in messaging client. The friend peer sends
 * voice notes, which are read back from the client's store as row models. Those models go to
 * prepareMessageAudioModel, and the tests check which model is playing, which callback pairs fire
 * and what isPlayed value lands in the stored ext. The browser test passes images, URLs and other
 * values to showBrowserWithImages and checks what the window's root controller presents. init must
 * build the harness and client before any helper runs, and cleanup takes them down in reverse
 * order.
 */
#include "chat/EMCDDeviceManager.h"
#include "chat/MessageModelManager.h"
#include "chat/MessageReadManager.h"
#include "platform/media/AudioBackend.h"
#include "platform/media/EMVoiceConverter.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoBrowser.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/Window.h"
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"
#include "tests/support/VoiceFiles.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {
// The client signs in as this account, so notes addressed here land in its store.
const QString kReaderMe = QStringLiteral("me");
// This peer sends every note the tests receive.
const QString kReaderFriend = QStringLiteral("friend");

// Builds a 40x30 solid image; the browser test later samples pixel (1,1) to tell one picture's
// colour from another.
QImage filled(const QColor &colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}
} // namespace

// Which voice note is playing, what a played note leaves in the store, and the pictures the
// chat shows full screen.
class TestMessageReadManager : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<MessagingHarness> m_harness;
    // Borrowed pointer: ownership moves to MessagingClient::setShared in init, and it is cleared
    // after resetShared in cleanup.
    EmbeddedClient *m_client = nullptr;

    // A voice note from the friend as this member's store has it, and its row model.
    MessageModelPtr receivedNote(const QVariantMap &ext = {})
    {
        // A nonzero result from wavToAmr returns nullptr, so the caller's QVERIFY on the model
        // fails instead of sending a note without audio.
        const QString wav = VoiceFiles::writeWav(m_harness->path(QStringLiteral("src.wav")), VoiceFiles::sine(2 * 8000));
        // The millisecond timestamp keeps the two notes built in one test from writing to the same
        // AMR path.
        const QString amr = m_harness->path(QStringLiteral("note-%1.amr").arg(QDateTime::currentMSecsSinceEpoch()));
        if (EMVoiceConverter::wavToAmr(wav, amr) != 0)
            return nullptr;
        const QString id = m_harness->peer(kReaderFriend).send(kReaderMe, ChatType::Single, MessageBody::forVoice(amr, 2), ext);
        // Waits for delivery so the store holds the message before it is looked up by id.
        MessagingHarness::settle();
        const std::optional<Message> stored = m_client->message(id);
        if (!stored)
            return nullptr;
        MessageModelPtr model = MessageModelManager::modelWithMessage(*stored);
        MessagingHarness::settle();
        // The row built again reads what the first build stored.
        return MessageModelManager::modelWithMessage(m_client->message(id).value_or(*stored));
    }

    QVariantMap storedExt(const MessageModelPtr &model)
    {
        // Settles first so any ext write the manager queued is visible; an unknown id yields an
        // empty map through a default Message.
        MessagingHarness::settle();
        return m_client->message(model->messageId()).value_or(Message()).ext;
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_harness = std::make_unique<MessagingHarness>();
        m_harness->addAccounts({kReaderMe, kReaderFriend});
        auto client = m_harness->makeClient(QStringLiteral("phone"));
        m_client = client.get();
        // The shared slot takes ownership here, while m_client keeps a plain pointer for the
        // test's own calls.
        MessagingClient::setShared(client.release());
        // Every test relies on a signed-in client, so a failed sign-in stops the test in init.
        QVERIFY(MessagingHarness::signIn(*m_client, kReaderMe));
        AudioBackend::shared()->useStandIns(QString());
        // A fresh root per test, so presentedViewController starts empty.
        m_env->window().setRootViewController(new ViewController);
    }

    void cleanup()
    {
        MessagingHarness::settle();
        ViewController *root = m_env->window().rootViewController();
        // The root is detached before deletion, so the window holds no pointer to a freed
        // controller.
        m_env->window().setRootViewController(nullptr);
        delete root;
        MessagingClient::resetShared();
        m_client = nullptr;
        m_harness.reset();
        m_env.reset();
    }

    // Preparing a second note reports (null, a) and then (a, b). Only b is left playing, yet a's
    // stored ext still says played. stop returns b once and null after that.
    void anotherNoteTakesOver()
    {
        MessageReadManager *manager = MessageReadManager::defaultManager();
        const MessageModelPtr a = receivedNote();
        const MessageModelPtr b = receivedNote();
        QVERIFY(a && b);
        // A freshly received note starts unplayed both in the store and on the model.
        QCOMPARE(storedExt(b).value(QStringLiteral("isPlayed")), QVariant(false));
        QVERIFY(!b->isPlayed);

        QList<QPair<MessageModelPtr, MessageModelPtr>> updates;
        const auto record = [&](const MessageModelPtr &previous, const MessageModelPtr &current) {
            updates.append({previous, current});
        };
        QVERIFY(manager->prepareMessageAudioModel(a, record));
        QVERIFY(manager->prepareMessageAudioModel(b, record));
        QCOMPARE(updates.size(), 2);
        QCOMPARE(updates.at(0), qMakePair(MessageModelPtr(), a));
        QCOMPARE(updates.at(1), qMakePair(a, b));
        QVERIFY(!a->isPlaying);
        QVERIFY(b->isPlaying);
        QVERIFY(b->isPlayed);
        QCOMPARE(manager->audioMessageModel(), b);
        QCOMPARE(storedExt(b).value(QStringLiteral("isPlayed")), QVariant(true));
        QCOMPARE(storedExt(a).value(QStringLiteral("isPlayed")), QVariant(true));

        // The file ends: the note that played is reported once.
        QCOMPARE(manager->stopMessageAudioModel(), b);
        QVERIFY(!b->isPlaying);
        QCOMPARE(manager->stopMessageAudioModel(), MessageModelPtr());
    }

    void tapOnThePlayingNoteStopsIt()
    {
        MessageReadManager *manager = MessageReadManager::defaultManager();
        const MessageModelPtr note = receivedNote();
        QVERIFY(note);
        QVERIFY(manager->prepareMessageAudioModel(note, {}));
        EMCDDeviceManager *device = EMCDDeviceManager::sharedInstance();
        // Starts real device playback so that preparing the same note again finds it already
        // playing.
        device->asyncPlayingWithPath(note->chatVoice.localPath, this, [](std::optional<VoiceError>) {});
        QTRY_VERIFY(device->isPlaying());

        QList<QPair<MessageModelPtr, MessageModelPtr>> updates;
        // A second prepare on the playing note returns false and reports (note, null). It also
        // clears the current model and halts the device.
        QVERIFY(!manager->prepareMessageAudioModel(note, [&](const MessageModelPtr &previous, const MessageModelPtr &current) {
            updates.append({previous, current});
        }));
        QCOMPARE(updates, (QList<QPair<MessageModelPtr, MessageModelPtr>>{{note, nullptr}}));
        QVERIFY(!note->isPlaying);
        QVERIFY(!manager->audioMessageModel());
        QVERIFY(!device->isPlaying());
    }

    // Columns: the ext sent with the note, the isPlayed flag the model starts with, and the ext
    // expected in the store after prepare.
    void storeWrites_data()
    {
        QTest::addColumn<QVariantMap>("ext");
        QTest::addColumn<bool>("played");
        QTest::addColumn<QVariantMap>("stored");

        // The ext already marks the note played, so the store is expected to stay unchanged.
        QTest::newRow("played before: nothing written") << QVariantMap{{QStringLiteral("isPlayed"), true}} << true
                                                        << QVariantMap{{QStringLiteral("isPlayed"), true}};
        const QVariantMap robot{{QStringLiteral("em_robot_message"), true}};
        QVariantMap robotPlayed = robot;
        robotPlayed.insert(QStringLiteral("isPlayed"), true);
        // The robot key is kept and isPlayed true is added beside it.
        QTest::newRow("robot note: marked played") << robot << false << robotPlayed;
    }

    void storeWrites()
    {
        QFETCH(QVariantMap, ext);
        QFETCH(bool, played);
        QFETCH(QVariantMap, stored);

        const MessageModelPtr note = receivedNote(ext);
        QVERIFY(note);
        QCOMPARE(note->isPlayed, played);
        // Before prepare, the stored ext matches exactly what was sent.
        QCOMPARE(storedExt(note), ext);
        QVERIFY(MessageReadManager::defaultManager()->prepareMessageAudioModel(note, {}));
        QVERIFY(note->isPlayed);
        QCOMPARE(storedExt(note), stored);
    }

    void onlyVoiceNotes()
    {
        // Built directly rather than from the store; only its type matters here.
        auto text = std::make_shared<MessageModel>();
        text->type = int(BodyKind::Text);
        bool called = false;
        // A text body is refused: prepare returns false, the callback never runs, and no current
        // model is set.
        QVERIFY(!MessageReadManager::defaultManager()->prepareMessageAudioModel(text, [&](auto, auto) { called = true; }));
        QVERIFY(!called);
        QVERIFY(!text->isPlaying);
        QVERIFY(!MessageReadManager::defaultManager()->audioMessageModel());
        QVERIFY(!MessageReadManager::defaultManager()->stopMessageAudioModel());
    }

    void browserShowsTheLastListOnly()
    {
        MessageReadManager *manager = MessageReadManager::defaultManager();
        // Only the two images become photos; the string entry is left out, so indices 2 and -1
        // fall outside the list and return null.
        manager->showBrowserWithImages({filled(Qt::red), filled(Qt::green), QStringLiteral("skipped")});
        ViewController *root = m_env->window().rootViewController();
        QCOMPARE(root->presentedViewController(), manager->photoNavigationController());
        PhotoBrowser *browser = manager->photoBrowser();
        QCOMPARE(browser->numberOfPhotos(), 2);
        QVERIFY(!manager->photoBrowserPhotoAtIndex(browser, 2));
        QVERIFY(!manager->photoBrowserPhotoAtIndex(browser, -1));
        // Compares the window's rendering against the named reference screen.
        VELMORA_VERIFY_SCREEN(&m_env->window(), QStringLiteral("chat-photo-browser"));
        browser->close();
        QVERIFY(!root->presentedViewController());

        // A URL photo comes through the image cache; the first list is gone.
        const QUrl url(m_env->server().baseUrl() + QStringLiteral("upload/photo.png"));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        filled(Qt::blue).save(&buffer, "PNG");
        // The local server serves a blue PNG at this path, so the cached image can be recognised
        // by colour.
        m_env->server().reply(QStringLiteral("upload/photo.png"), png, 200, 0, "image/png");
        // A new list replaces the old one, so the browser is read from the manager again.
        manager->showBrowserWithImages({url});
        browser = manager->photoBrowser();
        QCOMPARE(browser->numberOfPhotos(), 1);
        QCOMPARE(manager->photos().first().url, url);
        // Polls because the picture arrives asynchronously through RemoteImageCache.
        QTRY_COMPARE(browser->photoView()->pixmap().toImage().pixelColor(1, 1), QColor(Qt::blue));
        QVERIFY(!RemoteImageCache::shared()->memoryImage(url).isNull());
        browser->close();

        // Nothing to show: nothing is shown, not the pictures before.
        manager->showBrowserWithImages({});
        QVERIFY(!root->presentedViewController());
        QVERIFY(manager->photos().isEmpty());
    }
};

// QTEST_MAIN runs each private slot with init and cleanup around it. The moc include is needed
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestMessageReadManager)
#include "tst_messagereadmanager.moc"
