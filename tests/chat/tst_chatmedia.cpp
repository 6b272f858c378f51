/*
 * Qt Test cases drive the chat screen through its router events, its more-view actions and its
 * toolbar, then check what it opens, shows and sends to the partner. init builds a fresh
 * ChatFixture for every test and routes URL opening into the opened list. cleanup clears the
 * process-wide overrides (URL handler, exporter program, camera availability, proximity sensor)
 * before and after dropping that fixture. Helpers make the inputs: a dark green image, AMR voice
 * notes converted from sine WAVs, messages received from the partner, and an exporter program that
 * logs its arguments. Tests call fx->settle() after each action so queued work has run before they
 * check, and advance the fixture's clock rather than wait in real time.
 */
#include "chat/ChatRouterEvents.h"
#include "chat/ChatSendHelper.h"
#include "chat/ChatViewController.h"
#include "chat/DXChatBarMoreView.h"
#include "chat/DXMessageToolBar.h"
#include "chat/EMChatAudioBubbleView.h"
#include "chat/EMChatViewCell.h"
#include "chat/EMCDDeviceManager.h"
#include "chat/LocationViewController.h"
#include "chat/MessageModelManager.h"
#include "chat/MessageReadManager.h"
#include "contacts/ContactsScreens.h"
#include "contacts/UserProfileViewController.h"
#include "core/ImagePicker.h"
#include "core/MediaFolderModel.h"
#include "core/MediaLibraryPage.h"
#include "platform/camera/CameraDevices.h"
#include "platform/camera/FakeCameraSource.h"
#include "platform/camera/QtCameraSource.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/UrlOpener.h"
#include "platform/media/AudioBackend.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MotionJpegAvi.h"
#include "platform/media/Mp4Exporter.h"
#include "platform/media/ProximitySensor.h"
#include "platform/ui/Application.h"
#include "platform/ui/ControlButton.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoBrowser.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/video/MoviePlayerViewController.h"
#include "tests/chat/ChatFixture.h"
#include "tests/support/InkProbe.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/UiProbe.h"
#include "tests/support/VoiceFiles.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QStandardPaths>
#include <QTest>

namespace {
} // namespace

// The chat screen opening media (links, profiles, places, pictures, movies, voice notes) and
// composing them (pickers, movie export, recording, calls).
class TestChatMedia : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> fx;
    // URLs handed to UrlOpener since init, in order; the handler installed in init appends to it,
    // so a test counts opens by its size.
    QList<QUrl> opened;

    // Saves a 64 x 48 image filled with Qt::darkGreen under the fixture's root and returns the
    // path; the pixel checks in isDarkGreen and the size check in pictureShared rely on these
    // numbers.
    QString writeImage(const QString &name)
    {
        // RGB32 has no alpha, so every pixel keeps the exact fill colour until scaling or encoding
        // changes it.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = fx->env().root() + QLatin1Char('/') + name;
        image.save(path);
        return path;
    }

    // A message the partner sent, as the member's client holds it.
    Message received(const MessageBody &body)
    {
        // The partner sends to the member in a single chat; settle lets the member's client take
        // the message in before it is looked up by id.
        const QString id = fx->peer().send(ChatFixture::kMember, ChatType::Single, body);
        fx->settle();
        // A missing message comes back as a default Message, whose empty messageId callers such as
        // image() check for.
        return fx->client()->message(id).value_or(Message());
    }

    // Sends a router event for a message the way a bubble would: the message is wrapped in a model
    // under "message", merged over any extra keys, and the screen's return value says whether it
    // handled the event.
    bool tap(ChatViewController *chat, const char *event, const Message &message, const QVariantMap &extra = {})
    {
        QVariantMap info = extra;
        // insert replaces any "message" key the caller put in extra, so the wrapped message always
        // wins.
        info.insert(QStringLiteral("message"), QVariant::fromValue(MessageModelManager::modelWithMessage(message)));
        return chat->routerEventWithName(QString::fromLatin1(event), info);
    }

    // The row the screen shows for a message, as the member taps it.
    static MessageModelPtr rowModel(ChatViewController *chat, const QString &messageId)
    {
        // Linear search over the screen's current rows; a row whose variant holds no model gives a
        // null pointer and is skipped.
        for (const QVariant &row : chat->dataSource()) {
            const MessageModelPtr model = row.value<MessageModelPtr>();
            if (model && model->messageId() == messageId)
                return model;
        }
        // No row with this id: callers check for null before using the model.
        return nullptr;
    }

    // Same search as rowModel, but by index so the table's cell for that row can be fetched; the
    // result is null when no row matches or the cell is not a Cell.
    template<typename Cell>
    static Cell *cellOf(ChatViewController *chat, const QString &messageId)
    {
        for (int row = 0; row < chat->dataSource().size(); ++row) {
            const MessageModelPtr model = chat->dataSource().at(row).value<MessageModelPtr>();
            if (model && model->messageId() == messageId)
                return qobject_cast<Cell *>(chat->tableView()->cellForRow(row));
        }
        return nullptr;
    }

    // A voice note the partner recorded, `seconds` long, as an AMR file.
    QString voiceNote(const QString &name, int seconds)
    {
        // The sample count is seconds times 8000, so a 2-second note asks for 16000 samples, and
        // the WAV sits next to the AMR under the same base name.
        const QString wav = VoiceFiles::writeWav(fx->env().root() + QLatin1Char('/') + name + QStringLiteral(".wav"),
                                                 VoiceFiles::sine(seconds * 8000));
        const QString amr = fx->env().root() + QLatin1Char('/') + name + QStringLiteral(".amr");
        // An empty string signals a failed conversion; it then reaches MessageBody::forVoice as
        // the path.
        return EMCDDeviceManager::convertWAVToAMR(wav, amr) ? amr : QString();
    }

    // Counts the read acknowledgements the partner has received so far; tests take it before and
    // after an action and compare the difference.
    int acks()
    {
        RemotePeer partner = fx->peer();
        return int(partner.envelopes(QStringLiteral("readAck")).size());
    }

    // A stand-in for ffmpeg: logs its arguments, then copies the input to the output, or fails.
    void fakeFfmpeg(bool succeeds)
    {
        // The script lives in the fixture's root, so it goes when the fixture does; its log is the
        // script path plus ".log".
        const QString script = fx->env().root() + QStringLiteral("/fake-ffmpeg");
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each run appends its whole argument list as one line to the log, which movieExport
        // splits on spaces and movieFromTheCamera searches.
        file.write(QByteArrayLiteral("#!/bin/sh\necho \"$@\" >> \"$0.log\"\n"));
        // The loop keeps the argument after "-i" as the input and the last argument as the output,
        // then copies one to the other; the failing variant exits with status 1 and writes no
        // output.
        file.write(succeeds ? QByteArrayLiteral("in=\"\"; prev=\"\"; for a in \"$@\"; do [ \"$prev\" = -i ] && in=\"$a\"; prev=\"$a\"; out=\"$a\"; done\ncp \"$in\" \"$out\"\n")
                            : QByteArrayLiteral("exit 1\n"));
        file.close();
        // Without the owner's execute bit the exporter could not start the script.
        file.setPermissions(file.permissions() | QFile::ExeOwner);
        // From here every export the chat starts runs this script; cleanup sets the program back
        // to empty.
        Mp4Exporter::setProgram(script);
    }

    // The partner's picture, tapped where its bubble is drawn: the browser it opens.
    PhotoBrowser *openPicture(ChatViewController *chat)
    {
        // The image arrives as the newest message, so its row is the last one of the data source.
        received(MessageBody::forImage(writeImage(QStringLiteral("sent.png"))));
        fx->settle();
        // With an empty data source the index is -1; the cast then yields null and the helper
        // returns null.
        auto *cell = qobject_cast<EMChatViewBaseCell *>(chat->tableView()->cellForRow(int(chat->dataSource().size()) - 1));
        if (!cell)
            return nullptr;
        // Tapping the bubble widget goes through the cell's own event path, unlike tap(), which
        // posts the router event directly.
        UiProbe::tap(cell->bubbleView());
        fx->settle();
        ViewController *root = fx->env().window().rootViewController();
        // The browser is returned only when the tap actually presented something over the window's
        // root controller.
        return root->presentedViewController() ? MessageReadManager::defaultManager()->photoBrowser() : nullptr;
    }

    // The dark green of writeImage, give or take what scaling and encoding do to it.
    static bool isDarkGreen(const QColor &colour)
    {
        // Qt::darkGreen is red 0, green 128, blue 0; a pixel such as (3, 121, 5) still passes,
        // while (20, 128, 0) fails on red.
        return colour.red() < 16 && colour.blue() < 16 && qAbs(colour.green() - 128) < 16;
    }

    // First visible tool button whose text matches exactly; hidden buttons left over from earlier
    // pages are skipped.
    static QToolButton *toolButton(QWidget *root, const QString &text)
    {
        for (QToolButton *button : root->findChildren<QToolButton *>())
            if (button->isVisible() && button->text() == text)
                return button;
        return nullptr;
    }

private Q_SLOTS:
    // Runs once before all tests: installs the localised strings that Localization::text reads and
    // registers the contact screens the avatar tap opens.
    void initTestCase()
    {
        Localization::install();
        ContactsScreens::registerMakers();
    }
    void init()
    {
        // A new fixture for each test, so messages, clients and the window never carry over from
        // one test to the next.
        fx = std::make_unique<ChatFixture>();
        // After the fixture: a clean app starts with fresh shared instances.
        ProximitySensor::shared()->setAvailable(true);
        opened.clear();
        // The handler records the URL and claims it handled, so nothing is really opened during
        // the tests.
        UrlOpener::shared()->setHandler([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    void cleanup()
    {
        // Overrides are cleared while the fixture still exists; the sensor is turned off only
        // after the fixture is gone, mirroring the order in init.
        UrlOpener::shared()->setHandler({});
        Mp4Exporter::setProgram({});
        ImagePicker::overrideCameraAvailability(std::nullopt);
        fx.reset();
        ProximitySensor::shared()->setAvailable(false);
    }

    // --- opening

    void links_data()
    {
        // Each row gives a link and whether the chat should hand it to UrlOpener.
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");

        QTest::newRow("http") << "http://www.velmora.example/hall/3" << true;
        // Upper-case "HTTPS" checks that the scheme is matched without regard to case.
        QTest::newRow("https") << "HTTPS://pay.velmora.example/" << true;
        QTest::newRow("a file") << "file:///etc/passwd" << false;
        QTest::newRow("another app") << "weixin://dl/chat" << false;
        QTest::newRow("a phone number") << "tel:13800000001" << false;
        // The empty row sends the event with no "url" key at all rather than an empty URL.
        QTest::newRow("none") << "" << false;
    }

    // Links in messages open in the browser only when they are web pages.
    void links()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        ChatViewController *chat = fx->open();
        // The event is claimed as handled in every row, whether or not the link opens.
        QVERIFY(chat->routerEventWithName(QString::fromLatin1(kRouterEventTextURLTapEventName),
                                          link.isEmpty() ? QVariantMap() : QVariantMap{{QStringLiteral("url"), QUrl(link)}}));
        // At most one open per tap; links that are not web pages reach the handler zero times.
        QCOMPARE(opened.size(), opens ? 1 : 0);
    }

    void dispatch_data()
    {
        // event is the router event's name; shown is the class name of the controller expected on
        // top, empty when nothing should be pushed.
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("shown");

        QTest::newRow("avatar") << kRouterEventChatHeadImageTapEventName << "UserProfileViewController";
        QTest::newRow("location") << kRouterEventLocationBubbleTapEventName << "LocationViewController";
        // The bubble's own tap name is not handled by this dispatch, so tap() returns false and
        // the chat stays on top.
        QTest::newRow("the bubble's own tap") << kRouterEventChatCellBubbleTapEventName << "";
    }

    // Avatars open the profile, places the map; where the member was stays once after.
    void dispatch()
    {
        QFETCH(QString, event);
        QFETCH(QString, shown);
        // Twenty-five stored texts make the table taller than the page, so sitting at the bottom
        // means a content offset above zero.
        fx->storeTexts(25, 1765713600000LL);
        ChatViewController *chat = fx->open();
        Message place = received(MessageBody::forLocation(32.05, 118.78, QStringLiteral("新街口")));
        // tap() returns whether the screen handled the event; only the two rows that push a screen
        // expect true.
        const bool taken = tap(chat, event.toLatin1().constData(), place);
        QCOMPARE(taken, !shown.isEmpty());
        fx->settle();
        ViewController *top = fx->navigation()->topViewController();
        if (shown.isEmpty()) {
            QCOMPARE(top, chat);
            return;
        }
        // The class name is compared as a string so one row set covers both screens.
        QCOMPARE(QString::fromLatin1(top->metaObject()->className()), shown);
        if (auto *profile = qobject_cast<UserProfileViewController *>(top))
            QCOMPARE(profile->username(), ChatFixture::kPartner);
        if (auto *location = qobject_cast<LocationViewController *>(top)) {
            // Opened from a received place, the map only shows it and offers nothing to send.
            QVERIFY(!location->isSendLocation());
            QCOMPARE(location->currentLocationCoordinate().latitude(), 32.05);
            // Scrolling to the top before going back shows that the return from the map keeps the
            // member's position instead of jumping to the bottom.
            chat->tableView()->setContentOffset(0);
            fx->navigation()->popViewControllerAnimated(false);
            fx->settle();
            QCOMPARE(chat->tableView()->contentOffset(), 0);
            // The next appearance goes to the bottom again.
            fx->navigation()->pushViewController(new ViewController, false);
            fx->navigation()->popViewControllerAnimated(false);
            fx->settle();
            QVERIFY(chat->tableView()->contentOffset() > 0);
        }
    }

    void image_data()
    {
        // Download states are stored as ints because QTest columns here are plain types; thumbnail
        // and attachment are the two parts of the image body.
        QTest::addColumn<int>("thumbnail");
        QTest::addColumn<int>("attachment");
        QTest::addColumn<QString>("failing");
        // hud is the localisation key of the waiting hint shown while the picture is fetched,
        // toast the key of the failure message; empty means none.
        QTest::addColumn<QString>("hud");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("browser");

        const int ok = int(DownloadState::Succeeded), none = int(DownloadState::NotStarted);
        QTest::newRow("on the device") << ok << ok << "" << "" << "" << true;
        QTest::newRow("fetched first") << ok << none << "" << "message.downloadingImage" << "" << true;
        // With the thumbnail present but the fetch failing, the hint still shows first and the
        // browser never opens.
        QTest::newRow("fetch fails") << ok << none << "fetchAttachment" << "message.downloadingImage" << "message.imageFail" << false;
        QTest::newRow("no thumbnail yet") << none << none << "" << "" << "" << false;
        // Without a thumbnail the full picture is not fetched; a failing thumbnail fetch shows its
        // own toast.
        QTest::newRow("thumbnail fails") << none << none << "fetchThumbnail" << "" << "message.thumImageFail" << false;
    }

    void image()
    {
        QFETCH(int, thumbnail);
        QFETCH(int, attachment);
        QFETCH(QString, failing);
        QFETCH(QString, hud);
        QFETCH(QString, toast);
        QFETCH(bool, browser);

        ChatViewController *chat = fx->open();
        Message picture = received(MessageBody::forImage(writeImage(QStringLiteral("sent.png"))));
        QVERIFY(!picture.messageId.isEmpty());
        // Baseline taken before the tap, since receiving the picture may already have counted
        // acknowledgements.
        const int acked = acks();
        // The body is edited on this copy of the message; only the model passed through tap()
        // carries the changed states to the screen.
        MessageBody &body = picture.bodies.first();
        body.thumbnailState = DownloadState(thumbnail);
        body.state = DownloadState(attachment);
        if (attachment == int(DownloadState::Succeeded))
            body.localPath = writeImage(QStringLiteral("local.png"));
        if (!failing.isEmpty())
            fx->server().failNext(failing, MessagingError{MessagingErrorCode::Network, QStringLiteral("断网")});
        QVERIFY(tap(chat, kRouterEventImageBubbleTapEventName, picture));
        // Read before settle: the hint is up while the fetch is still pending, and gone once
        // settle has let it finish.
        QCOMPARE(UiProbe::waitingHints(chat->view()).value(0), hud.isEmpty() ? QString() : Localization::text(hud.toLatin1().constData()));
        fx->settle();
        QVERIFY(UiProbe::waitingHints(chat->view()).isEmpty());
        QCOMPARE(UiProbe::toastText(), toast.isEmpty() ? QString() : Localization::text(toast.toLatin1().constData()));
        QCOMPARE(MessageReadManager::defaultManager()->photos().size() == 1 && browser, browser);
        // Opening the picture acknowledges it; a thumbnail alone does not.
        QCOMPARE(acks() - acked, browser ? 1 : 0);
        // The browser is dismissed so that the manager's presented screen does not remain for the
        // next row.
        if (browser)
            MessageReadManager::defaultManager()->photoNavigationController()->dismissViewControllerAnimated(false);
    }

    void pictureCloses_data()
    {
        QTest::addColumn<QString>("way");
        // Each row names one way to close the browser; the row's label is only the test's name.
        QTest::newRow("完成") << "done";
        QTest::newRow("Esc") << "escape";
        QTest::newRow("a swipe down") << "swipe";
    }

    // A picture opened from the chat shows whole (not cut to fill the page), its bar offers
    // "完成", and it closes by that, by Esc or by a swipe down, back to the chat.
    void pictureCloses()
    {
        QFETCH(QString, way);
        ChatViewController *chat = fx->open();
        // The window must be active for the Esc key click to reach it.
        fx->env().window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fx->env().window()));
        PhotoBrowser *browser = openPicture(chat);
        QVERIFY(browser);
        QVERIFY(browser->photoView()->isVisible());

        // 64 x 48 in a tall page: as wide as the page, black above and below.
        const QImage shown = browser->photoView()->grab().toImage();
        // Scaled to the page's width, the 64 x 48 image is shorter than the tall page, so a pixel
        // two rows from the top is black border.
        QCOMPARE(shown.pixelColor(shown.width() / 2, 2), QColor(Qt::black));
        // Sampling near both side edges at mid-height shows the image spans the whole width rather
        // than being cropped to fill the page.
        QVERIFY(isDarkGreen(shown.pixelColor(2, shown.height() / 2)));
        QVERIFY(isDarkGreen(shown.pixelColor(shown.width() - 3, shown.height() / 2)));

        Window *window = &fx->env().window();
        if (way == u"done") {
            QToolButton *done = toolButton(window, QStringLiteral("完成"));
            QVERIFY(done);
            UiProbe::tap(done);
        } else if (way == u"escape") {
            QTest::keyClick(window, Qt::Key_Escape);
        } else {
            // The drag starts 120 pixels above the photo's centre and ends 120 below, a 240-pixel
            // swipe downward in window coordinates.
            const QPoint centre = browser->photoView()->mapTo(window, browser->photoView()->rect().center());
            UiProbe::drag(centre - QPoint(0, 120), centre + QPoint(0, 120));
        }
        fx->settle();
        // Nothing may remain presented over the root, and the chat must be back on top and
        // visible.
        QVERIFY(!window->rootViewController()->presentedViewController());
        QCOMPARE(fx->top(), chat);
        QVERIFY(chat->view()->isVisible());
    }

    // "分享" offers the picture to copy or to save into the desktop's pictures folder.
    void pictureShared()
    {
        // Test mode points the standard locations at test folders, so the saved picture never
        // lands in the desktop's real pictures folder; it is switched off again at the end.
        QStandardPaths::setTestModeEnabled(true);
        const QDir pictures(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
        // Files already matching the pattern are remembered so that only the one this test saves
        // is counted.
        const QStringList before = pictures.entryList({QStringLiteral("Velmora_*.png")});
        ChatViewController *chat = fx->open();
        PhotoBrowser *browser = openPicture(chat);
        QVERIFY(browser);
        QToolButton *share = toolButton(&fx->env().window(), QStringLiteral("分享"));
        QVERIFY(share);

        UiProbe::tap(share);
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("复制图片")));
        // The clipboard image is the received picture, checked by colour at one pixel.
        QVERIFY(isDarkGreen(QGuiApplication::clipboard()->image().pixelColor(1, 1)));
        QCOMPARE(UiProbe::toastText(), QStringLiteral("已复制"));

        UiProbe::tap(share);
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("保存图片")));
        // Told once the copy's toast has been read.
        fx->env().clock().advance(2000);
        QTRY_VERIFY(UiProbe::toastText().startsWith(QStringLiteral("图片已保存到")));
        // Removing the names seen before leaves exactly the new file, whose size must match the 64
        // x 48 original.
        QStringList saved = pictures.entryList({QStringLiteral("Velmora_*.png")});
        for (const QString &name : before)
            saved.removeAll(name);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(QImage(pictures.filePath(saved.first())).size(), QSize(64, 48));
        // The saved copy is deleted so later runs start from the same listing.
        QFile::remove(pictures.filePath(saved.first()));
        QStandardPaths::setTestModeEnabled(false);
        browser->close();
    }

    void video_data()
    {
        // onDevice marks the body downloaded with a local path; fails makes the next attachment
        // fetch fail.
        QTest::addColumn<bool>("onDevice");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("plays");

        QTest::newRow("on the device") << true << false << true;
        QTest::newRow("fetched first") << false << false << true;
        QTest::newRow("fetch fails") << false << true << false;
    }

    void video()
    {
        QFETCH(bool, onDevice);
        QFETCH(bool, fails);
        QFETCH(bool, plays);

        ChatViewController *chat = fx->open();
        const QString movie = fx->env().root() + QStringLiteral("/clip.mp4");
        // 512 bytes of 'v' are enough to stand as the movie file; its content is never played.
        VoiceFiles::writeFile(movie, QByteArray(512, 'v'));
        Message clip = received(MessageBody::forVideo(movie));
        // As in image(), the state is changed only on this copy, which tap() hands to the screen.
        clip.bodies.first().state = onDevice ? DownloadState::Succeeded : DownloadState::NotStarted;
        if (onDevice)
            clip.bodies.first().localPath = movie;
        if (fails)
            fx->server().failNext(QStringLiteral("fetchAttachment"), MessagingError{MessagingErrorCode::Network, QStringLiteral("断网")});
        QVERIFY(tap(chat, kRouterEventChatCellVideoTapEventName, clip));
        // A waiting hint appears exactly when the movie must be fetched first.
        QCOMPARE(UiProbe::waitingHints(chat->view()).isEmpty(), onDevice);
        fx->settle();
        // The player is looked up as the controller presented over the navigation controller, not
        // pushed onto it.
        auto *player = qobject_cast<MoviePlayerViewController *>(fx->navigation()->presentedViewController());
        QCOMPARE(player != nullptr, plays);
        QCOMPARE(UiProbe::toastText(), fails ? Localization::text("message.videoFail") : QString());
        if (player)
            player->dismissViewControllerAnimated(false);
    }

    void voice_data()
    {
        // state is the voice body's download state; toast says whether the "still downloading"
        // toast is expected; plays whether playback starts.
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("toast");
        QTest::addColumn<bool>("plays");

        // A failed download and one still in progress both show the same downloading toast and do
        // not play.
        QTest::newRow("download failed") << int(DownloadState::Failed) << true << false;
        QTest::newRow("still downloading") << int(DownloadState::Downloading) << true << false;
        QTest::newRow("on the device") << int(DownloadState::Succeeded) << false << true;
    }

    // A voice note plays with the sensor on, becomes played and acknowledged; a second tap
    // stops it, and the sensor with it.
    void voice()
    {
        QFETCH(int, state);
        QFETCH(bool, toast);
        QFETCH(bool, plays);

        AudioBackend::shared()->useStandIns(QString());
        // 3 * 8000 samples make the three-second note that forVoice is told lasts 3 seconds.
        const QString wav = VoiceFiles::writeWav(fx->env().root() + QStringLiteral("/n.wav"), VoiceFiles::sine(3 * 8000));
        const QString amr = fx->env().root() + QStringLiteral("/n.amr");
        QVERIFY(EMCDDeviceManager::convertWAVToAMR(wav, amr));
        ChatViewController *chat = fx->open();
        Message note = received(MessageBody::forVoice(amr, 3));
        note.bodies.first().state = DownloadState(state);
        note.bodies.first().localPath = amr;
        QVERIFY(tap(chat, kRouterEventAudioBubbleTapEventName, note));
        QCOMPARE(UiProbe::toastText(), toast ? Localization::text("message.downloadingAudio") : QString());
        fx->settle();
        QCOMPARE(chat->isPlayingAudio(), plays);
        // The proximity sensor is watched exactly while a note plays.
        QCOMPARE(ProximitySensor::shared()->isMonitoringEnabled(), plays);
        if (!plays)
            return;
        // The fixture is fresh and nothing else was read, so playing the note is the first and
        // only acknowledgement.
        QCOMPARE(acks(), 1);
        // The played flag reaches the stored message asynchronously, hence the retrying check.
        QTRY_VERIFY(fx->client()->message(note.messageId)->ext.value(QStringLiteral("isPlayed")).toBool());
        const MessageModelPtr playing = MessageReadManager::defaultManager()->audioMessageModel();
        QVERIFY(playing);
        // Tapping the model the manager reports as playing stops it; playback and sensor
        // monitoring end together.
        QVERIFY(chat->routerEventWithName(QString::fromLatin1(kRouterEventAudioBubbleTapEventName),
                                          {{QStringLiteral("message"), QVariant::fromValue(playing)}}));
        QVERIFY(!chat->isPlayingAudio());
        QVERIFY(!ProximitySensor::shared()->isMonitoringEnabled());
    }

    // Rows rebuilt when the app becomes active again keep what the member saw: the receipt's
    // "已读", a played note without its red dot (and played in the store), a fetched picture
    // that opens without a second download.
    void rowsStayTrueWhenTheAppComesBack()
    {
        AudioBackend::shared()->useStandIns(QString());
        RemotePeer partner = fx->peer();
        ChatViewController *chat = fx->open();
        // The member's own text is sent first so the partner's read receipt has a message to mark.
        chat->sendTextMessage(QStringLiteral("看到了吗"));
        fx->settle();
        const QString text = chat->messages().last().messageId;
        partner.sendReadAck(text);
        // The 2-second note and the picture follow, giving the order text, note, picture in the
        // screen's messages.
        const QString note = partner.send(ChatFixture::kMember, ChatType::Single, MessageBody::forVoice(voiceNote(QStringLiteral("n"), 2), 2));
        const QString picture = partner.send(ChatFixture::kMember, ChatType::Single, MessageBody::forImage(writeImage(QStringLiteral("p.png"))));
        fx->settle();
        QVERIFY(rowModel(chat, note) && rowModel(chat, picture));

        QVERIFY(chat->routerEventWithName(QString::fromLatin1(kRouterEventAudioBubbleTapEventName),
                                          {{QStringLiteral("message"), QVariant::fromValue(rowModel(chat, note))}}));
        // Played to its end, once its WAV copy is made.
        QTRY_VERIFY(EMCDDeviceManager::sharedInstance()->isPlaying());
        // Three seconds on the fixture's clock take the 2-second note past its end.
        fx->env().clock().advance(3000);
        QTRY_VERIFY(!chat->isPlayingAudio());
        QVERIFY(chat->routerEventWithName(QString::fromLatin1(kRouterEventImageBubbleTapEventName),
                                          {{QStringLiteral("message"), QVariant::fromValue(rowModel(chat, picture))}}));
        // The picture is not on the device yet, so the first tap shows the downloading hint.
        QCOMPARE(UiProbe::waitingHints(chat->view()), QStringList{Localization::text("message.downloadingImage")});
        fx->settle();
        QCOMPARE(MessageReadManager::defaultManager()->photos().size(), 1);
        MessageReadManager::defaultManager()->photoNavigationController()->dismissViewControllerAnimated(false);
        fx->settle();

        // Two rebuilds in a row check that a rebuilt row does not lose its state on the next
        // rebuild either.
        for (int again = 0; again < 2; ++again) {
            Q_EMIT Application::sharedApplication()->didBecomeActive();
            fx->settle();
            auto *textCell = cellOf<EMChatViewCell>(chat, text);
            // The receipt label must be visible inside its own cell, not only set.
            QVERIFY(textCell && textCell->hasRead()->isVisibleTo(textCell));
            QCOMPARE(textCell->hasRead()->text(), Localization::text("hasRead"));
            QVERIFY(rowModel(chat, note)->isPlayed);
            auto *noteCell = cellOf<EMChatViewCell>(chat, note);
            auto *bubble = noteCell ? qobject_cast<EMChatAudioBubbleView *>(noteCell->bubbleView()) : nullptr;
            // The note's unread marker stays hidden once it has been played.
            QVERIFY(bubble && !bubble->isReadView()->isVisibleTo(bubble));
            QCOMPARE(fx->client()->message(note)->ext.value(QStringLiteral("isPlayed")), QVariant(true));
            // Index 1 is the note in the order text, note, picture.
            const Message loaded = chat->messages().at(1);
            QCOMPARE(loaded.messageId, note);
            QCOMPARE(loaded.ext.value(QStringLiteral("isPlayed")), QVariant(true));
        }

        // The picture, fetched once, opens at once.
        QVERIFY(chat->routerEventWithName(QString::fromLatin1(kRouterEventImageBubbleTapEventName),
                                          {{QStringLiteral("message"), QVariant::fromValue(rowModel(chat, picture))}}));
        QVERIFY(UiProbe::waitingHints(chat->view()).isEmpty());
        QCOMPARE(MessageReadManager::defaultManager()->photos().size(), 1);
        MessageReadManager::defaultManager()->photoNavigationController()->dismissViewControllerAnimated(false);
    }

    // A note that cannot be played says so, and stays unplayed and unacknowledged.
    void noteThatCannotPlay()
    {
        AudioBackend::shared()->useStandIns(QString());
        RemotePeer partner = fx->peer();
        ChatViewController *chat = fx->open();
        const QString note = partner.send(ChatFixture::kMember, ChatType::Single, MessageBody::forVoice(voiceNote(QStringLiteral("n"), 2), 2));
        fx->settle();
        // The row's voice body carries the local path of the downloaded note.
        const MessageModelPtr row = rowModel(chat, note);
        QVERIFY(row && QFile::exists(row->chatVoice.localPath));
        // The file went missing: there is nothing to play.
        QVERIFY(QFile::remove(row->chatVoice.localPath));
        // Baseline before the tap; the count must not move when playing fails.
        const int acked = acks();
        QVERIFY(chat->routerEventWithName(QString::fromLatin1(kRouterEventAudioBubbleTapEventName),
                                          {{QStringLiteral("message"), QVariant::fromValue(row)}}));
        // The failure toast may come after a delay, hence the retrying compare.
        QTRY_COMPARE(UiProbe::toastText(), Localization::text("message.audioPlayFail"));
        fx->settle();
        QVERIFY(!chat->isPlayingAudio());
        // Neither the row, the stored message nor the screen's last loaded message is marked
        // played.
        QVERIFY(!rowModel(chat, note)->isPlayed);
        QCOMPARE(fx->client()->message(note)->ext.value(QStringLiteral("isPlayed")), QVariant(false));
        QCOMPARE(chat->messages().last().ext.value(QStringLiteral("isPlayed")), QVariant(false));
        QCOMPARE(acks(), acked);
        auto *cell = cellOf<EMChatViewCell>(chat, note);
        auto *bubble = cell ? qobject_cast<EMChatAudioBubbleView *>(cell->bubbleView()) : nullptr;
        // The unread marker stays visible because the note never played.
        QVERIFY(bubble && bubble->isReadView()->isVisibleTo(bubble));
    }

    // "拍照" on a machine without a camera says so and opens nothing.
    void takePictureWithoutACamera()
    {
        // Forcing no camera makes the take-picture action take its no-camera branch whatever the
        // machine has.
        ImagePicker::overrideCameraAvailability(false);
        ChatViewController *chat = fx->open();
        // The more-view actions accept a null sender.
        chat->moreViewTakePicAction(nullptr);
        QCOMPARE(UiProbe::toastText(), Localization::text("message.noCamera"));
        QVERIFY(!chat->imagePicker());
        QVERIFY(!chat->isInvisible());
        // The picker flag stays false, since no picker was shown.
        QVERIFY(!UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("isShowPicker")));
    }

    // Near the ear the sound goes to the earpiece; a call that fails stops the note, and the
    // screen still hears the sensor afterwards.
    void sensorAndCalls()
    {
        AudioBackend::shared()->useStandIns(QString());
        // A five-second note leaves time to exercise the sensor before it ends.
        const QString wav = VoiceFiles::writeWav(fx->env().root() + QStringLiteral("/n.wav"), VoiceFiles::sine(5 * 8000));
        const QString amr = fx->env().root() + QStringLiteral("/n.amr");
        QVERIFY(EMCDDeviceManager::convertWAVToAMR(wav, amr));
        ChatViewController *chat = fx->open();
        Message note = received(MessageBody::forVoice(amr, 5));
        note.bodies.first().state = DownloadState::Succeeded;
        note.bodies.first().localPath = amr;
        QVERIFY(tap(chat, kRouterEventAudioBubbleTapEventName, note));
        // Playback starts once the note's WAV copy is made, so the check retries.
        QTRY_VERIFY(EMCDDeviceManager::sharedInstance()->isPlaying());
        // Reported near, the session switches to the record category; reported away, it goes back
        // to playback while monitoring stays on.
        ProximitySensor::shared()->report(true);
        QCOMPARE(AudioSession::shared()->category(), AudioSession::Record);
        ProximitySensor::shared()->report(false);
        QCOMPARE(AudioSession::shared()->category(), AudioSession::Playback);
        QVERIFY(ProximitySensor::shared()->isMonitoringEnabled());

        // A failed call status from the client stops the note, the screen's playing flag and
        // sensor monitoring at once.
        Q_EMIT fx->client()->callStatusChanged(CallSession{QStringLiteral("s"), ChatFixture::kPartner}, CallReason::Failed, {});
        QVERIFY(!EMCDDeviceManager::sharedInstance()->isPlaying());
        QVERIFY(!chat->isPlayingAudio());
        QVERIFY(!ProximitySensor::shared()->isMonitoringEnabled());
        // Monitoring is turned back on by hand; the record category on the next report shows the
        // screen still reacts to the sensor.
        ProximitySensor::shared()->setMonitoringEnabled(true);
        ProximitySensor::shared()->report(true);
        QCOMPARE(AudioSession::shared()->category(), AudioSession::Record);
    }

    // --- composing

    void pickers_data()
    {
        // button selects the more-view action; source and types are the picker's expected source
        // and media-type flags, stored as ints.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("types");

        QTest::newRow("photos") << "photo" << int(ImagePicker::Source::PhotoLibrary) << int(ImagePicker::Images);
        // The camera picker accepts both images and movies.
        QTest::newRow("camera") << "camera" << int(ImagePicker::Source::Camera) << int(ImagePicker::Images | ImagePicker::Movies);
        QTest::newRow("video") << "video" << int(ImagePicker::Source::SavedPhotosAlbum) << int(ImagePicker::Movies);
    }

    void pickers()
    {
        QFETCH(QString, button);
        QFETCH(int, source);
        QFETCH(int, types);

        // Camera availability is forced on so the camera row opens a picker on any machine.
        ImagePicker::overrideCameraAvailability(true);
        RemotePeer partner = fx->peer();
        ChatViewController *chat = fx->open();
        // Round 0 cancels the picker and round 1 picks an image; both must clear the picker flag
        // and make the chat visible again.
        for (int round = 0; round < 2; ++round) {
            if (button == QLatin1String("photo"))
                chat->moreViewPhotoAction(nullptr);
            else if (button == QLatin1String("camera"))
                chat->moreViewTakePicAction(nullptr);
            else
                chat->moreViewVideoAction(nullptr);
            fx->settle();
            ImagePicker *picker = chat->imagePicker();
            QVERIFY(picker);
            QCOMPARE(int(picker->source()), source);
            QCOMPARE(int(picker->mediaTypes()), types);
            QVERIFY(UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("isShowPicker")));
            // While a picker is up, the chat reports itself invisible.
            QVERIFY(chat->isInvisible());
            if (round == 0) {
                picker->cancel();
            } else {
                // A 30 x 20 yellow image is the one picked in the second round.
                QImage photo(30, 20, QImage::Format_RGB32);
                photo.fill(Qt::yellow);
                picker->pickImages({photo});
            }
            fx->settle();
            QVERIFY(!UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("isShowPicker")));
            QVERIFY(!chat->isInvisible());
        }
        // Only the picked image is sent; the cancelled round sends nothing.
        QCOMPARE(partner.receivedMessages().size(), 1);
        QCOMPARE(partner.receivedMessages().first().kind(), BodyKind::Image);
    }

    void movieExport_data()
    {
        // picked is the file name chosen, fromCamera whether it came from the camera action,
        // exported whether the exporter program succeeds.
        QTest::addColumn<QString>("picked");
        QTest::addColumn<bool>("fromCamera");
        QTest::addColumn<bool>("exported");

        QTest::newRow("an mp4 from the album") << "clip.mp4" << false << true;
        QTest::newRow("a camera capture") << "capture.mov" << true << true;
        QTest::newRow("export fails") << "capture.mov" << true << false;
        // An album file whose export fails must still be left untouched.
        QTest::newRow("export of an album file fails") << "clip.mp4" << false << false;
    }

    // Movies go out as MP4 made off the UI thread, never over the member's file; a camera's
    // capture is deleted afterwards; a failed export sends nothing.
    void movieExport()
    {
        QFETCH(QString, picked);
        QFETCH(bool, fromCamera);
        QFETCH(bool, exported);

        ImagePicker::overrideCameraAvailability(true);
        // Installed before opening the chat, so the export this test triggers runs the logging
        // script.
        fakeFfmpeg(exported);
        RemotePeer partner = fx->peer();
        ChatViewController *chat = fx->open();
        const QString movie = fx->env().root() + QLatin1Char('/') + picked;
        // 2048 bytes of 'm' let the test check afterwards that the member's file was not changed.
        QVERIFY(VoiceFiles::writeFile(movie, QByteArray(2048, 'm')));
        if (fromCamera)
            chat->moreViewTakePicAction(nullptr);
        else
            chat->moreViewVideoAction(nullptr);
        fx->settle();
        chat->imagePicker()->pickFiles({movie});
        // The log appears once the exporter has run, off the UI thread, hence the retrying check.
        QTRY_VERIFY(QFile::exists(Mp4Exporter::program() + QStringLiteral(".log")));
        fx->settle();
        // The sum is 1 in both cases: one message received on success, and none plus the added 1
        // on failure.
        QTRY_COMPARE(partner.receivedMessages().size() + (exported ? 0 : 1), 1);
        // A failed export says so.
        QTRY_COMPARE(UiProbe::toastText(), exported ? QString() : Localization::text("message.videoExportFail"));
        // A camera capture is deleted after export; an album file stays, with its bytes unchanged.
        QCOMPARE(QFile::exists(movie), !fromCamera);
        if (!fromCamera)
            QCOMPARE(VoiceFiles::readFile(movie), QByteArray(2048, 'm'));
        // The logged line is split on spaces; its last word is the output path, which must be an
        // MP4 and never the picked file itself.
        const QStringList args = QString::fromUtf8(VoiceFiles::readFile(Mp4Exporter::program() + QStringLiteral(".log"))).trimmed().split(QLatin1Char(' '));
        QVERIFY(args.last().endsWith(QStringLiteral(".mp4")));
        QVERIFY(args.last() != movie);
        if (exported) {
            const Message sent = partner.receivedMessages().first();
            QCOMPARE(sent.kind(), BodyKind::Video);
            // The sent video is named "video.mp4" whatever the picked file was called.
            QCOMPARE(sent.bodies.first().displayName, QStringLiteral("video.mp4"));
        }
    }

    // The real ffmpeg turns a camera capture (Motion JPEG, whatever its name says) into an MP4
    // the partner receives.
    void movieExportWithFfmpeg()
    {
        // Skipped where no ffmpeg is on the path, since this test runs the real program.
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed");
        ImagePicker::overrideCameraAvailability(true);
        RemotePeer partner = fx->peer();
        ChatViewController *chat = fx->open();
        QList<QImage> frames;
        // Ten 160 x 120 frames, each a different hue: 0, 30 and so on up to 270.
        for (int i = 0; i < 10; ++i) {
            QImage frame(160, 120, QImage::Format_RGB32);
            frame.fill(QColor::fromHsv(i * 30, 200, 200));
            frames << frame;
        }
        // The capture carries a .mov name but holds Motion JPEG AVI data, so the export cannot
        // trust its extension.
        const QString capture = fx->env().root() + QStringLiteral("/capture.mov");
        QVERIFY(VoiceFiles::writeFile(capture, MotionJpegAvi::encode(frames, 10)));
        chat->moreViewTakePicAction(nullptr);
        fx->settle();
        chat->imagePicker()->pickFiles({capture});
        // Real encoding may be slow, so the wait is up to 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(partner.receivedMessages().size(), 1, 30000);
        QCOMPARE(partner.receivedMessages().first().kind(), BodyKind::Video);
        const QString sentFile = chat->messages().last().bodies.value(0).localPath;
        // An MP4 file begins with a box whose type, bytes 4 to 7, is "ftyp".
        QCOMPARE(VoiceFiles::readFile(sentFile).mid(4, 4), QByteArrayLiteral("ftyp"));
        // The camera's capture is gone once the video is sent.
        QVERIFY(!QFile::exists(capture));
    }

    void movieFromTheCamera_data()
    {
        // device selects the machine's real camera with real ffmpeg; otherwise a frame source the
        // test feeds and the logging exporter are used.
        QTest::addColumn<bool>("device");
        QTest::newRow("a test's camera") << false;
        QTest::newRow("the machine's camera") << true;
    }

    // The camera page records a movie where movies may be picked; it is exported, sent as
    // "video.mp4", and the capture and the export are deleted.
    void movieFromTheCamera()
    {
        QFETCH(bool, device);
        FakeCameraSource *fake = nullptr;
        if (device) {
            if (!QtCameraSource::hasCamera())
                QSKIP("this machine has no camera");
            if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
                QSKIP("ffmpeg is not installed");
        } else {
            // The factory is captured by reference so the test gets hold of the source the picker
            // builds; it is cleared again at the end.
            CameraDevices::shared()->setFactory([&fake](QObject *parent) {
                fake = new FakeCameraSource(parent);
                return fake;
            });
            ImagePicker::overrideCameraAvailability(true);
            fakeFfmpeg(true);
        }
        RemotePeer partner = fx->peer();
        ChatViewController *chat = fx->open();
        chat->moreViewTakePicAction(nullptr);
        fx->settle();
        QVERIFY(chat->imagePicker());
        auto *record = chat->imagePicker()->view()->findChild<QPushButton *>(QStringLiteral("recordButton"));
        QVERIFY(record);
        // The record button shows only once the camera source is running, which may take up to ten
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!record->isHidden(), 10000);
        UiProbe::tap(record);
        // The button's text changes to "停止录像" while recording.
        QTRY_COMPARE(record->text(), QStringLiteral("停止录像"));
        if (fake) {
            // Six frames of different hues are pushed one at a time, each settled so the page
            // draws it.
            for (int i = 0; i < 6; ++i) {
                QImage frame(160, 120, QImage::Format_RGB32);
                frame.fill(QColor::fromHsv(i * 40, 200, 200));
                fake->pushFrame(frame);
                fx->settle();
            }
            // The recording page is compared against a stored screenshot.
            VELMORA_VERIFY_SCREEN(chat->imagePicker()->view(), QStringLiteral("picker-camera-recording"));
        } else {
            // A real camera simply records for one and a half seconds.
            QTest::qWait(1500);
        }
        UiProbe::tap(record);
        QTRY_COMPARE_WITH_TIMEOUT(partner.receivedMessages().size(), 1, 30000);
        const Message sent = partner.receivedMessages().first();
        QCOMPARE(sent.kind(), BodyKind::Video);
        QCOMPARE(sent.bodies.first().displayName, QStringLiteral("video.mp4"));
        if (fake) {
            const QString args = QString::fromUtf8(VoiceFiles::readFile(Mp4Exporter::program() + QStringLiteral(".log")));
            // The exporter was given a file from the captures folder as its input.
            QVERIFY2(args.contains(ImagePicker::capturesFolder()), qPrintable(args));
        }
        // Both the capture and the export are deleted once sent; the picker is gone and the chat
        // visible again.
        QTRY_VERIFY(QDir(ImagePicker::capturesFolder()).isEmpty());
        QVERIFY(QDir(Mp4Exporter::outputFolder()).isEmpty());
        QVERIFY(!chat->imagePicker());
        QVERIFY(!chat->isInvisible());
        CameraDevices::shared()->setFactory({});
    }

    // What the chat staged for sending is gone once the service holds its copy; discarded
    // recordings are gone at once. The service's own copies stay.
    void nothingLeftBehind()
    {
        fakeFfmpeg(true);
        // Thirty seconds of microphone input is more than all the recordings below need together.
        const QString wav = VoiceFiles::writeWav(fx->env().root() + QStringLiteral("/mic.wav"), VoiceFiles::sine(30 * 8000));
        AudioBackend::shared()->useStandIns(wav);
        RemotePeer partner = fx->peer();
        ChatViewController *chat = fx->open();

        chat->moreViewPhotoAction(nullptr);
        fx->settle();
        chat->imagePicker()->pickFiles({writeImage(QStringLiteral("pick.png"))});
        QTRY_COMPARE(partner.receivedMessages().size(), 1);

        const QString clip = fx->env().root() + QStringLiteral("/clip.mp4");
        QVERIFY(VoiceFiles::writeFile(clip, QByteArray(2048, 'm')));
        chat->moreViewVideoAction(nullptr);
        fx->settle();
        chat->imagePicker()->pickFiles({clip});
        QTRY_COMPARE(partner.receivedMessages().size(), 2);
        // The album movie is exported to a new file, so the member's original remains.
        QVERIFY(QFile::exists(clip)); // the member's own file is never touched

        QWidget overlay;
        overlay.resize(140, 140);
        // First a 1.5-second recording is cancelled, then a 0.4-second one is finished too short;
        // neither is sent.
        chat->didStartRecordingVoiceAction(&overlay);
        fx->env().clock().advance(1500);
        chat->didCancelRecordingVoiceAction(&overlay);
        chat->didStartRecordingVoiceAction(&overlay);
        fx->env().clock().advance(400);
        chat->didFinishRecoingVoiceAction(&overlay);
        // One more second lets the too-short hint clear before the next recording starts.
        fx->env().clock().advance(1000);
        fx->settle();
        QTRY_VERIFY(!EMCDDeviceManager::sharedInstance()->isRecording());
        // A 2.5-second recording is kept and sent, making the third message.
        chat->didStartRecordingVoiceAction(&overlay);
        fx->env().clock().advance(2500);
        chat->didFinishRecoingVoiceAction(&overlay);
        QTRY_COMPARE(partner.receivedMessages().size(), 3);
        fx->settle();

        // Each folder the chat stages into must be empty; on failure the message lists the files
        // left.
        for (const QString &folder : {ChatSendHelper::stagingFolder(), Mp4Exporter::outputFolder(),
                                      EMCDDeviceManager::voiceFolder(), ImagePicker::capturesFolder()})
            QVERIFY2(QDir(folder).isEmpty(), qPrintable(folder + QLatin1Char(' ') + QDir(folder).entryList(QDir::Files).join(QLatin1Char(','))));
        // The copies the service holds for the sent messages must still exist.
        for (const Message &message : chat->messages())
            QVERIFY2(QFile::exists(message.bodies.first().localPath), qPrintable(message.bodies.first().localPath));
    }

    // The member's own video, chosen in the album's grid as a member chooses it, shows its first
    // frame as its thumbnail, where it showed a plain grey box.
    void ownVideoShowsItsFirstFrame()
    {
        fakeFfmpeg(true);
        RemotePeer partner = fx->peer();
        ChatViewController *chat = fx->open();
        QImage yellow(96, 64, QImage::Format_RGB32);
        // qRgb(255, 215, 0) is the yellow that InkProbe counts in the bubble.
        yellow.fill(qRgb(255, 215, 0));
        const QString folder = fx->env().root() + QStringLiteral("/clips");
        QVERIFY(QDir().mkpath(folder));
        // Three identical yellow frames are enough for the first frame to be the thumbnail.
        QVERIFY(VoiceFiles::writeFile(folder + QStringLiteral("/clip.avi"), MotionJpegAvi::encode({yellow, yellow, yellow}, 10)));
        // The album opens where the member last chose a movie.
        UserDefaults::standardUserDefaults()->setObject(folder, QStringLiteral("ImagePickerMovieFolder"));
        // The more view is opened through its button, as the member opens it, rather than calling
        // the action directly.
        QVERIFY(UiProbe::tap(chat->chatToolBar()->moreButton()));
        fx->settle();
        auto *more = qobject_cast<DXChatBarMoreView *>(chat->chatToolBar()->moreView());
        QVERIFY(more && more->isVisible());
        QVERIFY(UiProbe::tap(more->videoButton()));
        fx->settle();
        QVERIFY(chat->imagePicker());
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("视频"));
        MediaLibraryPage *album = chat->imagePicker()->libraryPage();
        // The album's folder model loads asynchronously; the test waits until it has finished with
        // the one clip.
        QTRY_VERIFY(album && !album->model()->isLoading() && album->model()->rowCount() == 1);
        QVERIFY(UiProbe::tapRow(album->grid(), 0));
        QTRY_COMPARE(partner.receivedMessages().size(), 1);
        fx->settle();
        QCOMPARE(partner.receivedMessages().first().kind(), BodyKind::Video);
        auto *cell = qobject_cast<EMChatViewCell *>(chat->tableView()->cellForRow(int(chat->dataSource().size()) - 1));
        QVERIFY(cell && cell->bubbleView());
        // More than 400 yellow pixels in the bubble show the first frame rather than a plain grey
        // box.
        QVERIFY2(InkProbe::yellowPixels(cell->bubbleView()) > 400, qPrintable(QString::number(InkProbe::yellowPixels(cell->bubbleView()))));
        // What was staged for the send is gone.
        QTRY_VERIFY(QDir(Mp4Exporter::outputFolder()).isEmpty());
    }

    void recording_data()
    {
        // heldMs is how long the clock runs between start and finish; started whether recording
        // was begun; hud the key of the expected hint.
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("hud");

        QTest::newRow("long enough") << 2500 << true << "";
        QTest::newRow("too short") << 400 << true << "media.timeShort";
        // Finishing without starting shows the "not begun" hint instead of sending.
        QTest::newRow("nothing recording") << 2500 << false << "error.recordNotBegin";
    }

    void recording()
    {
        QFETCH(int, heldMs);
        QFETCH(bool, started);
        QFETCH(QString, hud);

        const QString wav = VoiceFiles::writeWav(fx->env().root() + QStringLiteral("/mic.wav"), VoiceFiles::sine(10 * 8000));
        AudioBackend::shared()->useStandIns(wav);
        RemotePeer partner = fx->peer();
        ChatViewController *chat = fx->open();
        QWidget overlay;
        overlay.resize(140, 140);
        if (started)
            chat->didStartRecordingVoiceAction(&overlay);
        // The device manager records exactly when the start action ran.
        QCOMPARE(EMCDDeviceManager::sharedInstance()->isRecording(), started);
        fx->env().clock().advance(heldMs);
        chat->didFinishRecoingVoiceAction(&overlay);
        ControlButton *record = chat->chatToolBar()->recordButton();
        if (hud.isEmpty()) {
            QTRY_COMPARE(partner.receivedMessages().size(), 1);
            const Message note = partner.receivedMessages().first();
            QCOMPARE(note.kind(), BodyKind::Voice);
            // Held for 2500 ms, the note is sent with a duration of 2.
            QCOMPARE(note.bodies.first().duration, 2);
            QVERIFY(record->isEnabled());
            return;
        }
        fx->settle();
        const QString expected = hud == QLatin1String("media.timeShort") ? Localization::text("media.timeShort") : text(hud.toLatin1().constData());
        QCOMPARE(UiProbe::waitingHints(chat->view()), QStringList{expected});
        // The record button stays disabled while the hint shows.
        QVERIFY(!record->isEnabled());
        // Re-enabled exactly one second after finishing: disabled at 999 ms, enabled at 1000.
        fx->env().clock().advance(999);
        QVERIFY(!record->isEnabled());
        fx->env().clock().advance(1);
        fx->settle();
        QVERIFY(record->isEnabled());
        QVERIFY(UiProbe::waitingHints(chat->view()).isEmpty());
        QVERIFY(partner.receivedMessages().isEmpty());
    }

    // While the member holds "按住说话", its overlay stands in the middle of the chat, and
    // stays there when the window takes another size meanwhile.
    void recordOverlayStaysCentred()
    {
        const QString wav = VoiceFiles::writeWav(fx->env().root() + QStringLiteral("/mic.wav"), VoiceFiles::sine(10 * 8000));
        AudioBackend::shared()->useStandIns(wav);
        ChatViewController *chat = fx->open();
        DXMessageToolBar *bar = chat->chatToolBar();
        // The style button switches the toolbar to the hold-to-talk record button.
        QVERIFY(UiProbe::tap(bar->styleChangeButton()));
        fx->settle();
        QVERIFY(UiProbe::press(bar->recordButton()));
        // The overlay must be a child of the chat's view, so its position is measured in that
        // view's coordinates.
        QWidget *overlay = bar->recordView();
        QTRY_VERIFY(overlay->isVisible());
        QCOMPARE(overlay->parentWidget(), chat->view());
        // Three window sizes are tried in turn while the button stays held.
        for (const QSize size : {QSize(375, 667), QSize(320, 568), QSize(414, 736)}) {
            QVERIFY(UiProbe::resizeWindow(&fx->env().window(), size));
            // The overlay's centre may be at most one pixel off the view's centre on either axis.
            const QPoint offset = overlay->geometry().center() - chat->view()->rect().center();
            QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
                     qPrintable(QStringLiteral("%1 x %2 off the middle at %3 x %4").arg(offset.x()).arg(offset.y()).arg(size.width()).arg(size.height())));
        }
        // Releasing over the button ends the recording, and the overlay hides.
        UiProbe::release(bar->recordButton(), bar->recordButton()->rect().center());
        fx->settle();
        QVERIFY(!overlay->isVisible());
    }

    void recordingWithoutMicrophone_data()
    {
        QTest::addColumn<bool>("draggedOut");
        QTest::newRow("released") << false;
        QTest::newRow("dragged out") << true;
    }

    // Without a microphone a held record button says at once that recording could not start,
    // with no overlay claiming that it records; lifted, it says so a second longer (dragged
    // out, nothing more), and nothing is sent.
    void recordingWithoutMicrophone()
    {
        QFETCH(bool, draggedOut);
        // With no audio devices the held button cannot start recording.
        AudioBackend::shared()->useNoDevices();
        RemotePeer partner = fx->peer();
        ChatViewController *chat = fx->open();
        DXMessageToolBar *bar = chat->chatToolBar();
        QVERIFY(UiProbe::tap(bar->styleChangeButton()));
        ControlButton *record = bar->recordButton();
        QVERIFY(record->isVisible());
        QVERIFY(UiProbe::press(record));
        const QStringList failed{Localization::text("message.startRecordFail")};
        QCOMPARE(UiProbe::waitingHints(chat->view()), failed);
        // The failure hint shows at once, and the recording overlay never appears.
        QVERIFY(!bar->recordView()->isVisible());
        fx->env().clock().advance(2500);
        // Dragged out, the finger lifts 60 pixels above the button; otherwise it lifts at the
        // button's centre.
        const QPoint lifted = draggedOut ? QPoint(record->width() / 2, -60) : record->rect().center();
        if (draggedOut)
            UiProbe::moveTo(record, lifted);
        UiProbe::release(record, lifted);
        fx->settle();
        if (!draggedOut) {
            // A release over the button keeps the hint one more second; a drag out clears it at
            // once.
            QCOMPARE(UiProbe::waitingHints(chat->view()), failed);
            fx->env().clock().advance(1000);
            fx->settle();
        }
        QVERIFY(UiProbe::waitingHints(chat->view()).isEmpty());
        QVERIFY(record->isEnabled());
        // The button ends enabled, and nothing reached the partner.
        QVERIFY(partner.receivedMessages().isEmpty());
    }

    void calls_data()
    {
        QTest::addColumn<bool>("video");
        QTest::newRow("voice") << false;
        QTest::newRow("video") << true;
    }

    void calls()
    {
        QFETCH(bool, video);
        ChatViewController *chat = fx->open();
        QVariant posted;
        QObject observer;
        // The observer is a local QObject, so the registration belongs to it and ends with this
        // test.
        NotificationCenter::defaultCenter()->addObserver(&observer, QStringLiteral("callOutWithChatter"),
                                                         [&posted](const Notification &n) { posted = n.object; });
        if (video)
            chat->moreViewVideoCallAction(nullptr);
        else
            chat->moreViewAudioCallAction(nullptr);
        // The notification carries the partner's name and a type, 1 for a video call and 0 for a
        // voice call.
        QCOMPARE(posted.toMap(), (QVariantMap{{QStringLiteral("chatter"), ChatFixture::kPartner}, {QStringLiteral("type"), video ? 1 : 0}}));
        // Asking for a call covers nothing: only a call screen presented over the chat does.
        QVERIFY(!chat->isInvisible());
    }
};

// QTEST_MAIN creates the application object and runs every private slot in declaration order.
QTEST_MAIN(TestChatMedia)
#include "tst_chatmedia.moc"
