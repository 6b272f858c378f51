/*
 * Drives the shared NoticeHUD panel with a fake clock on a 320 x 568 window and checks what the
 * window draws. Each test gets a fresh environment and a root controller whose view is covered by
 * a counting button, so any touch that gets past a panel shows up as a tap. Timings are checked
 * one millisecond before expiry and again after the hide animation. UiProbe reads the panel's
 * text, image and toasts, and the mixing table also uses the screen's own waiting box and hints.
 */
#include "core/NoticeHUD.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QPushButton>
#include <QTest>

// The notice panel as the member sees it: size, place, how long it stays, what it blocks.
class TestNoticeHUD : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Recreated in init and deleted in cleanup, so no test sees another test's controller.
    ViewController *screen = nullptr;
    // Counts clicks on the full-screen button. A tap that a panel or its background swallows
    // leaves it unchanged.
    int underneathTaps = 0;

    // Hide animation length in ms. Timed tests wait this long past expiry before expecting the
    // panel to be gone.
    static constexpr int kAnimation = 150;

private Q_SLOTS:
    void init()
    {
        // Places are worked out on a 320 x 568 phone.
        env = std::make_unique<TestEnvironment>(QSize(320, 568));
        screen = new ViewController;
        // The button fills the whole view, so a tap anywhere lands on it unless something above
        // takes the touch.
        auto *underneath = new QPushButton(QStringLiteral("下面"), screen->view());
        underneath->setGeometry(0, 0, 320, 568);
        // Reset for each test so counts start from zero.
        underneathTaps = 0;
        connect(underneath, &QPushButton::clicked, this, [this] { ++underneathTaps; });
        env->window().setRootViewController(screen);
    }

    void cleanup()
    {
        // The root is cleared before the controller is deleted, so the window no longer refers to
        // it when it goes.
        env->window().setRootViewController(nullptr);
        delete screen;
        env.reset();
    }

    // Rows without text or with short text keep the 100-wide panel. Long text makes the label, and
    // with it the panel, wider.
    void panelSize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wide");
        QTest::newRow("no text") << QString() << false;
        QTest::newRow("short") << QStringLiteral("成功") << false;
        QTest::newRow("long") << QStringLiteral("网络连接失败，请检查您的网络设置后再试一次，如果问题依旧请联系客服人员处理")
                              << true;
        QTest::newRow("very long") << QStringLiteral("很长的提示").repeated(60) << true;
    }

    void panelSize()
    {
        QFETCH(QString, text);
        QFETCH(bool, wide);
        NoticeHUD::showPrompt(text);
        NoticeHUD *hud = NoticeHUD::shared();
        const QRect panel = hud->hud()->geometry();
        // Centred in the window.
        QCOMPARE(panel.center(), env->window().rect().center());
        // With no text the label is hidden, and the image sits at the centre of the 100 x 100
        // panel, at (50, 50).
        if (text.isEmpty()) {
            QCOMPARE(panel.size(), QSize(100, 100));
            QVERIFY(!hud->label()->isVisible());
            QCOMPARE(QRectF(hud->image()->geometry()).center(), QPointF(50, 50));
            return;
        }
        const QRect label = hud->label()->geometry();
        // With text the image centre sits at y 36 and the label starts at y 66. The panel height
        // is the label height plus 80.
        QCOMPARE(label.y(), 66);
        QCOMPARE(QRectF(hud->image()->geometry()).center().y(), 36.0);
        if (!wide) {
            QCOMPARE(panel.width(), 100);
            QCOMPARE(label.x(), 0);
            QCOMPARE(label.width(), 100);
        } else {
            QVERIFY(label.width() <= 200);
            QVERIFY(label.height() <= 300);
            QCOMPARE(panel.width(), label.width() + 24);
            QCOMPARE(label.x(), 12);
        }
        QCOMPARE(panel.height(), label.height() + 80);
    }

    // The rows fit 1200 ms plus 50 ms per character: 10 characters give 1200 + 500 = 1700, and 40
    // give 3200.
    void selfHideDelay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("delay");
        QTest::newRow("nothing") << QString() << 1200;
        QTest::newRow("10 characters") << QStringLiteral("0123456789") << 1700;
        QTest::newRow("40 characters") << QStringLiteral("一二三四五六七八九十").repeated(4) << 3200;
    }

    void selfHideDelay()
    {
        QFETCH(QString, text);
        QFETCH(int, delay);
        NoticeHUD::showError(text);
        // One millisecond short of the delay the panel must still be up. After that millisecond
        // plus the animation it must be gone, both drawn and by isShown.
        env->clock().advance(delay - 1);
        QVERIFY(UiProbe::noticeShown());
        env->clock().advance(1 + kAnimation);
        QVERIFY(!UiProbe::noticeShown());
        QVERIFY(!NoticeHUD::shared()->isShown());
    }

    void waitingPanelStaysUntilDismissed()
    {
        // Dismiss with no panel up must be a no-op.
        NoticeHUD::dismiss();  // nothing shown: nothing happens
        NoticeHUD::show(QStringLiteral("提交中..."));
        // The waiting panel has no image, only its spinner. The drawn lambda below relies on this
        // to tell it from a message.
        QCOMPARE(UiProbe::noticeImage(), QString(""));
        QVERIFY(NoticeHUD::shared()->spinner()->isAnimating());
        // A full minute passes with no timer hiding it. Only dismiss ends it, followed by the
        // animation.
        env->clock().advance(60000);
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("提交中..."));
        NoticeHUD::dismiss();
        env->clock().advance(kAnimation);
        QVERIFY(!UiProbe::noticeShown());
    }

    // A later panel waits until the message before it has been read, then stays its own time:
    // the earlier message's timer does not cut it short.
    void laterPanelFollowsTheMessageRead_data()
    {
        QTest::addColumn<bool>("laterWaits");
        QTest::newRow("later message") << false;
        QTest::newRow("later waiting panel") << true;
    }

    void laterPanelFollowsTheMessageRead()
    {
        QFETCH(bool, laterWaits);
        // Shown at 0 and due to end at 1400: 1200 + 4 × 50.
        NoticeHUD::showSuccess(QStringLiteral("保存成功"));  // 1.4 s
        env->clock().advance(1000);
        const QString later = QStringLiteral("第二条消息，显示得更久一些");  // 13 characters: 1.85 s
        if (laterWaits)
            NoticeHUD::show(later);
        else
            NoticeHUD::showPrompt(later);
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("保存成功"));
        // The later panel is queued at 1000. At 1399 the first message is still on screen.
        env->clock().advance(399);
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("保存成功"));
        env->clock().advance(1);  // the first message's time is up
        QCOMPARE(UiProbe::noticeText(), later);
        if (laterWaits)
            return;
        // The later message gets its own full 1850 ms from 1400, not whatever the earlier timer
        // had left.
        env->clock().advance(1850 - 1);
        QCOMPARE(UiProbe::noticeText(), later);
        env->clock().advance(1 + kAnimation);
        QVERIFY(!UiProbe::noticeShown());
    }

    void showDuringHideAnimationKeepsThePanel()
    {
        NoticeHUD::show(QStringLiteral("加载中"));
        NoticeHUD::dismiss();
        // Halfway through the hide animation a new prompt arrives. After the animation's full
        // length the panel must show the new text rather than finish hiding.
        env->clock().advance(kAnimation / 2);
        NoticeHUD::showPrompt(QStringLiteral("新消息"));
        env->clock().advance(kAnimation);
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("新消息"));
    }

    // Messages are read one at a time, each its full time; a waiting panel or box stays drawn
    // beneath a message, the panel's own spinner coming back once its message has gone.
    void noticesOverOneAnother_data()
    {
        // Each row shows first at 0 and second at 500, checks together just before the timed
        // notice ends, then after once it and the animation are done.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("together"); // drawn once both are shown
        QTest::addColumn<QStringList>("after");    // drawn once the (first) message's time is up
        const QStringList message{"message"};
        const QStringList box{"waiting box"};
        const QStringList panel{"waiting panel"};
        // A waiting look waits out of sight beneath a message: one box at a time.
        QTest::newRow("a screen's waiting box after a message") << "message" << "waiting box" << message << box;
        QTest::newRow("the waiting panel after a message") << "message" << "waiting panel" << message << panel;
        QTest::newRow("a toast after a message") << "message" << "toast" << message << QStringList{"toast"};
        QTest::newRow("a message after a toast") << "toast" << "message" << QStringList{"toast"} << message;
        QTest::newRow("a message over a screen's waiting box") << "waiting box" << "message" << message << box;
        QTest::newRow("a toast over a screen's waiting box") << "waiting box" << "toast" << QStringList{"toast"} << box;
        QTest::newRow("a message over the waiting panel") << "waiting panel" << "message" << message << panel;
        QTest::newRow("a toast over the waiting panel") << "waiting panel" << "toast" << QStringList{"toast"} << panel;
        // Both waiting looks stay drawn together: no timed notice is involved, and the message
        // length is used for the timing.
        QTest::newRow("the waiting panel over a screen's waiting box")
            << "waiting box" << "waiting panel" << QStringList{"waiting panel", "waiting box"}
            << QStringList{"waiting panel", "waiting box"};
    }

    void noticesOverOneAnother()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QStringList, together);
        QFETCH(QStringList, after);
        const auto show = [this](const QString &notice) {
            if (notice == QLatin1String("message"))
                NoticeHUD::showSuccess(QStringLiteral("申请成功")); // 1.4 s
            else if (notice == QLatin1String("waiting panel"))
                NoticeHUD::show(QStringLiteral("提交中..."));
            else if (notice == QLatin1String("toast"))
                screen->showHint(QStringLiteral("发送请求成功")); // 2 s
            else
                screen->showHudInView(screen->view(), QStringLiteral("加载中"));
        };
        // What the window draws, by kind.
        const auto drawn = [this] {
            QStringList notices;
            if (UiProbe::noticeShown())
                notices << (UiProbe::noticeImage().isEmpty() ? QStringLiteral("waiting panel") : QStringLiteral("message"));
            if (!UiProbe::toastTexts().isEmpty())
                notices << QStringLiteral("toast");
            // A box in sight shows its spinner.
            const ProgressHUD *box = screen->HUD();
            const auto *spinner = box ? box->findChild<ActivityIndicator *>() : nullptr;
            // A box counts only when it is shown, visible and its spinner is visible, so a box
            // hidden beneath a message is not counted.
            if (box && box->isShown() && box->isVisible() && spinner && spinner->isVisible())
                notices << QStringLiteral("waiting box");
            return notices;
        };
        show(first);
        QCOMPARE(drawn(), QStringList{first});
        env->clock().advance(500);
        show(second);
        QCOMPARE(drawn(), together);
        // The message shown first, from when it was shown.
        const bool firstTimed = first == QLatin1String("message") || first == QLatin1String("toast");
        const QString timed = firstTimed ? first : second;
        // For example, waiting box then message gives 500 + 1400 = 1900. The advance of 1399
        // brings the clock to 1899.
        const int ends = (firstTimed ? 0 : 500) + (timed == QLatin1String("toast") ? 2000 : 1400);
        env->clock().advance(ends - 500 - 1);
        QCOMPARE(drawn(), together);
        env->clock().advance(1 + kAnimation);
        QCOMPARE(drawn(), after);
        // The box that waits still takes the touches on its view, drawn.
        if (after.contains(QLatin1String("waiting box"))) {
            // A waiting box left on screen must still block touches to the button beneath it.
            UiProbe::tapAt(QPoint(10, 10));
            QCOMPARE(underneathTaps, 0);
        }
    }

    void touches_data()
    {
        QTest::addColumn<bool>("interaction");
        QTest::newRow("non-blocking") << true;
        QTest::newRow("blocking") << false;
    }

    void touches()
    {
        // With interaction allowed there is no background, so a tap outside the panel reaches the
        // button.
        QFETCH(bool, interaction);
        NoticeHUD::showError(QStringLiteral("出错了"), interaction);
        QCOMPARE(NoticeHUD::shared()->background() != nullptr, !interaction);
        UiProbe::tapAt(QPoint(10, 10));
        QCOMPARE(underneathTaps, interaction ? 1 : 0);
        // The panel itself never passes a touch on.
        UiProbe::tapAt(env->window().rect().center());
        QCOMPARE(underneathTaps, interaction ? 1 : 0);
        // 5000 ms is well past the short error's 1350 ms plus animation. The panel is then gone,
        // and the tap reaches the button in both rows.
        env->clock().advance(5000);
        UiProbe::tapAt(QPoint(10, 10));
        QCOMPARE(underneathTaps, interaction ? 2 : 1);
    }
};

QTEST_MAIN(TestNoticeHUD)
#include "tst_noticehud.moc"
