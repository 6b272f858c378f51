/*
 * Drives the signed-in app shell through a scripted tour and checks a screenshot at each stop: the
 * Messages tab offline, a search, an incoming voice call ringing and then answered, and an
 * outgoing call with a fake camera feeding one synthetic frame. Two remote peers with stored
 * nicknames send messages and place or answer calls through the harness and the embedded server.
 * Time moves only through shell.advance, so call timers and the delayed answer are deterministic.
 * Each stop depends on the one before, so the steps must run in this order.
 */
#include "app/MainController.h"
#include "chat/CallViewController.h"
#include "chat/ChatListViewController.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "core/UserProfileManager.h"
#include "platform/camera/CallVideoCapture.h"
#include "platform/camera/CameraDevices.h"
#include "platform/camera/FakeCameraSource.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/profiles/ProfileObject.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/app/ShellHarness.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestMembers.h"
#include "tests/support/UiProbe.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

namespace {
using TestMembers::kAlice;
using TestMembers::kBob;

void nickname(const QString &username, const QString &name)
{
    // Stores the profile in memory under the given username so the chat list and search show the
    // nickname, not the raw username.
    ProfileObject profile(QStringLiteral("cluser"));
    profile.setText(QStringLiteral("username"), username);
    profile.setText(QStringLiteral("nickname"), name);
    UserProfileManager::sharedInstance()->saveProfiloUserInMemory(profile);
}

// A synthetic camera picture: a card table in felt green with a lamp's glow.
QVideoFrame syntheticFrame()
{
    // The picture is drawn as RGB32 and then converted to RGBX8888 to match the video frame format
    // declared below.
    QImage picture(352, 288, QImage::Format_RGB32);
    picture.fill(QColor(0x1f, 0x7a, 0x4c));
    QPainter painter(&picture);
    painter.setBrush(QColor(0xff, 0xe0, 0x99));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(176, 144), 90, 70);
    painter.setBrush(Qt::white);
    for (int i = 0; i < 4; ++i)
        painter.drawRoundedRect(QRect(120 + i * 30, 120, 26, 40), 3, 3);
    painter.end();
    const QImage rgbx = picture.convertToFormat(QImage::Format_RGBX8888);
    QVideoFrame frame(QVideoFrameFormat(rgbx.size(), QVideoFrameFormat::Format_RGBX8888));
    // The frame must be mapped before bits() is writable, and unmapped afterwards so the sink can
    // read it.
    frame.map(QVideoFrame::WriteOnly);
    // Copies row by row because the frame's bytesPerLine can differ from the image's stride, so
    // one memcpy of the whole buffer could misalign the rows.
    for (int y = 0; y < rgbx.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), rgbx.constScanLine(y), size_t(rgbx.bytesPerLine()));
    frame.unmap();
    return frame;
}
} // namespace

// The Messages tab and the call screen rendered under the test output, for review, each one
// readable.
class TestCallTour : public QObject {
    Q_OBJECT

    void shoot(ShellHarness &shell, const QString &name)
    {
        // Settling first lets pending layout and events finish, so the screenshot shows the final
        // state.
        shell.settle();
        VELMORA_VERIFY_SCREEN(shell.window(), name);
    }

private Q_SLOTS:
    void tour()
    {
        ShellHarness shell;
        RemotePeer alice = shell.peer(kAlice);
        RemotePeer bob = shell.peer(kBob);
        shell.signIn();
        nickname(kAlice, QStringLiteral("牌友小王"));
        nickname(kBob, QStringLiteral("牌友小李"));
        // Alice's conversation gets twelve identical texts and Bob's gets one, so the list shows
        // two conversations with different message counts.
        for (int i = 0; i < 12; ++i)
            alice.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("周末一起打牌吗？")));
        bob.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("三缺一，速来 [):]")));
        shell.settle();

        UiProbe::tap(ViewTag::viewWithTag(shell.main()->tabBarView(), MainController::kTabButtonTag + 1));
        ChatListViewController *list = shell.main()->chatListVC();
        // Disconnects only for the first shot and reconnects straight after, so the search and
        // calls below run while connected.
        list->networkChanged(ConnectionState::Disconnected);
        shoot(shell, QStringLiteral("calltour-1-messages"));
        list->networkChanged(ConnectionState::Connected);

        list->searchBar()->textField()->setFocus();
        list->searchBar()->setText(QStringLiteral("小李"));
        // Only Bob's nickname, set above, contains the query, so the wait ends when exactly one
        // result appears.
        QTRY_COMPARE(list->searchController()->resultsSource().size(), 1);
        shoot(shell, QStringLiteral("calltour-2-search"));
        UiProbe::tap(list->searchBar()->cancelButton());

        QVERIFY(alice.call(ShellHarness::kMember, CallType::Voice).ok());
        shell.settle();
        // qobject_cast gives null if anything other than a call screen was presented, and the
        // QVERIFY catches that.
        auto *call = qobject_cast<CallViewController *>(shell.navigation()->presentedViewController());
        QVERIFY(call);
        shoot(shell, QStringLiteral("calltour-3-incoming"));
        QVERIFY(UiProbe::tapButtonIn(call->actionView(), Localization::text("call.answer")));
        shell.settle();
        // Advancing 75 000 ms, which is 75 seconds, makes the call timer read 1 minute 15 seconds,
        // as the next line checks.
        shell.advance(75 * 1000);
        QCOMPARE(call->timeLabel()->text(), QStringLiteral("01:15"));
        shoot(shell, QStringLiteral("calltour-4-talking"));
        QVERIFY(UiProbe::tapButtonIn(call->actionView(), Localization::text("call.hangup")));
        shell.settle();

        // The factory is replaced before the outgoing call starts, so the call's capture opens a
        // FakeCameraSource instead of a real device.
        CameraDevices::shared()->setFactory([](QObject *parent) { return new FakeCameraSource(parent); });
        UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("showCallInfo"));
        // The server answers after 3000 ms, which the advance of 3000 below matches, so the status
        // label has changed by then.
        EmbeddedServer::shared()->answerCallsAfter(kBob, 3000);
        NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("callOutWithChatter"), QVariantMap{{QStringLiteral("chatter"), kBob}, {QStringLiteral("type"), 1}});
        shell.settle();
        call = qobject_cast<CallViewController *>(shell.navigation()->presentedViewController());
        QVERIFY(call);
        shell.advance(3000);
        QCOMPARE(call->statusLabel()->text(), Localization::text("call.speak.direct"));
        // Pushes the synthetic picture straight into the capture's sink so the video shot shows a
        // known image.
        call->videoCapture()->videoSink()->setVideoFrame(syntheticFrame());
        shell.advance(4000);
        shoot(shell, QStringLiteral("calltour-5-video"));
    }
};

QTEST_MAIN(TestCallTour)
#include "tst_calltour.moc"
