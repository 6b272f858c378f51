#include "app/MainController.h"
#include "chat/ChatListCell.h"
#include "chat/ChatListViewController.h"
#include "core/EMTextView.h"
#include "core/FormStyle.h"
#include "core/NoticeHUD.h"
#include "core/ShowCustomView.h"
#include "core/UserProfileManager.h"
#include "orders/Order_ApplyRefundController.h"
#include "platform/profiles/ProfileObject.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/app/ShellHarness.h"
#include "tests/support/InkProbe.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestMembers.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {
constexpr int kAnimation = 150;
const QString kRefund = QStringLiteral("shop/order/applyRefund.html");

// A screen under others, as the order list is under a refund: what it does as it comes back
// into view (its page read again under its waiting box, say) is its row's.
class UnderScreen : public ViewController {
public:
    std::function<void(UnderScreen *)> onAppear;
    int taps = 0;
    // A button over the whole screen, counting the taps that reach it.
    QPushButton *underneath = nullptr;

protected:
    void viewDidLoad() override
    {
        underneath = new QPushButton(QStringLiteral("下面"), view());
        underneath->setGeometry(view()->rect());
        QObject::connect(underneath, &QPushButton::clicked, underneath, [this] { ++taps; });
    }
    void viewWillAppear(bool) override
    {
        if (onAppear)
            onAppear(this);
    }
};

// The shown waiting box of `screen`, if any.
ProgressHUD *waitingBox(ViewController *screen)
{
    ProgressHUD *box = screen->HUD();
    return box && box->isShown() && box->isVisible() ? box : nullptr;
}

QWidget *noticePanel(Window *window)
{
    return window->findChild<QWidget *>(QStringLiteral("NoticeHUD"));
}
} // namespace

// Notices as a member reads them, in a signed-in app tapped through its window: each message
// read in full, a screen that waits looks like it, no dimming left behind, an alert that holds
// the keyboard, row names drawn as a row's text, and buttons that keep no focus look.
class TestNotices : public QObject {
    Q_OBJECT

    std::unique_ptr<ShellHarness> shell;

    Window *window() const { return shell->window(); }

    // A screen of the app's stack, with the screens `above` pushed over it in turn.
    UnderScreen *push(std::initializer_list<ViewController *> above = {})
    {
        auto *under = new UnderScreen;
        shell->navigation()->pushViewController(under, false);
        for (ViewController *screen : above)
            shell->navigation()->pushViewController(screen, false);
        shell->settle();
        return under;
    }

    // What the window shows of `widget`'s own drawing: 1 when nothing covers it.
    static double seen(QWidget *widget) { return widget && widget->isVisible() ? InkProbe::inkShownShare(widget) : 0; }
    // The spinners the window shows, the waiting panel's and the screens' waiting boxes'.
    int spinnersInSight() const
    {
        int shown = 0;
        for (ActivityIndicator *spinner : window()->findChildren<ActivityIndicator *>())
            shown += spinner->isVisible() ? 1 : 0;
        return shown;
    }

private Q_SLOTS:
    void init()
    {
        shell = std::make_unique<ShellHarness>();
        // The home page and the friends' names as the sample server answers them.
        for (const QString &path : {QStringLiteral("shop/index.ajax"), QStringLiteral("shop/member/getFriend.ajax")})
            shell->env().server().reply(path, TestPaths::sampleFile(path + QStringLiteral(".json")));
        shell->signIn();
        // The app's window in front, with the keyboard, as the member has it.
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    void cleanup() { shell.reset(); }

    // The refund's "申请成功" is read its full 1.4 s (1.2 s + 0.05 s a character), though the
    // page leaves after 1 s for a list that shows a notice of its own at once: a waiting box
    // shows beneath it, the waiting panel and a toast after it.
    void messageReadInFull_data()
    {
        QTest::addColumn<QString>("underShows");
        QTest::newRow("its waiting box") << "waiting box";
        QTest::newRow("the waiting panel") << "waiting panel";
        QTest::newRow("a toast") << "toast";
    }

    void messageReadInFull()
    {
        QFETCH(QString, underShows);
        shell->env().server().reply(kRefund, serverAnswer(QVariant()));
        auto *refund = new Order_ApplyRefundController;
        refund->setOrderId(QStringLiteral("25"));
        refund->setApplyMemberId(QStringLiteral("12"));
        // Under the refund, as the order list is: the order's page between them.
        UnderScreen *under = push({new ViewController, refund});
        under->onAppear = [underShows](UnderScreen *screen) {
            if (underShows == QLatin1String("waiting box"))
                screen->showHudInView(screen->view(), QStringLiteral("加载中..."));
            else if (underShows == QLatin1String("waiting panel"))
                NoticeHUD::show(QStringLiteral("加载中..."));
            else
                screen->showHint(QStringLiteral("已刷新"));
        };
        QVERIFY(UiProbe::tap(refund->tv()));
        QVERIFY(UiProbe::type(QStringLiteral("不去了")));
        QVERIFY(UiProbe::tapBarItem(refund->navigationItem()->rightBarButtonItem()));
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("申请成功"));

        shell->advance(1000);
        QCOMPARE(shell->top(), under);
        // Still read whole, over what the list shows.
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("申请成功"));
        QCOMPARE(seen(noticePanel(window())->findChild<QLabel *>(QStringLiteral("NoticeHUDLabel"))), 1.0);
        // One box in sight: the list's waiting box waits beneath, out of sight.
        QCOMPARE(spinnersInSight(), 0);
        if (underShows == QLatin1String("waiting box")) {
            QVERIFY(waitingBox(under));
            QCOMPARE(seen(waitingBox(under)), 0.0);
        }
        shell->advance(399);
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("申请成功"));
        shell->advance(1 + kAnimation);
        if (underShows == QLatin1String("waiting box")) {
            QVERIFY(!UiProbe::noticeShown());
            QVERIFY(seen(waitingBox(under)) > 0.99);
            QCOMPARE(spinnersInSight(), 1);
        } else if (underShows == QLatin1String("waiting panel")) {
            QCOMPARE(UiProbe::noticeText(), QStringLiteral("加载中..."));
            QCOMPARE(UiProbe::noticeImage(), QString(""));
        } else {
            QVERIFY(!UiProbe::noticeShown());
            QCOMPARE(UiProbe::toastText(), QStringLiteral("已刷新"));
        }
    }

    // A screen that waits hides its box (the waiting panel its spinner) while a message is
    // read, so that one box is in sight, and shows it again after; it takes no tap while the
    // box is up, and the first tap after the last notice went reaches it.
    void waitingStaysInSight_data()
    {
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<QString>("message");
        QTest::newRow("a screen's waiting box under a toast") << "waiting box" << "toast";
        QTest::newRow("a screen's waiting box under the panel's message") << "waiting box" << "panel";
        QTest::newRow("the waiting panel under a toast") << "waiting panel" << "toast";
        QTest::newRow("the waiting panel under its own message") << "waiting panel" << "panel";
    }

    void waitingStaysInSight()
    {
        QFETCH(QString, waiting);
        QFETCH(QString, message);
        UnderScreen *screen = push();
        QWidget *underneath = screen->underneath;
        const bool box = waiting == QLatin1String("waiting box");
        if (box)
            screen->showHudInView(screen->view(), QStringLiteral("加载中..."));
        else
            NoticeHUD::show(QStringLiteral("加载中..."));
        const auto waitingSeen = [&] {
            return box ? seen(waitingBox(screen)) : (UiProbe::noticeImage().isEmpty() ? seen(noticePanel(window())) : 0);
        };
        QVERIFY(waitingSeen() > 0.99);

        const int time = message == QLatin1String("toast") ? 2000 : NoticeHUD::selfHideDelay(QStringLiteral("已发送"));
        if (message == QLatin1String("toast"))
            screen->showHint(QStringLiteral("已发送"));
        else
            NoticeHUD::showSuccess(QStringLiteral("已发送"));
        shell->settle();
        // Beneath the message, nothing of the waiting look in sight, not even a spinner
        // through the message's panel; the panel gives its place to its own message and takes
        // it back.
        QCOMPARE(waitingSeen(), 0.0);
        QCOMPARE(spinnersInSight(), 0);
        QVERIFY(message == QLatin1String("toast") ? !UiProbe::toastTexts().isEmpty() : UiProbe::noticeText() == QStringLiteral("已发送"));
        if (box) {
            QVERIFY(UiProbe::tapCovered(underneath));
            QCOMPARE(screen->taps, 0);
        }

        shell->advance(time + kAnimation);
        QVERIFY(UiProbe::toastTexts().isEmpty());
        QVERIFY2(waitingSeen() > 0.99, qPrintable(QString::number(waitingSeen())));
        QCOMPARE(spinnersInSight(), 1);
        if (box) {
            QVERIFY(UiProbe::tapCovered(underneath));
            QCOMPARE(screen->taps, 0);
            screen->hideHud();
        } else {
            NoticeHUD::dismiss();
            shell->advance(kAnimation);
        }
        QVERIFY(!UiProbe::noticeShown());
        QVERIFY(UiProbe::tap(underneath));
        QCOMPARE(screen->taps, 1);
    }

    // A screen out of view puts nothing on the window: its waiting box neither cuts the
    // message short nor takes the taps of the screen in view, and is there when it comes back.
    void screenOutOfViewWaitsOnItsOwn()
    {
        UnderScreen *under = push();
        auto *top = new UnderScreen;
        shell->navigation()->pushViewController(top, false);
        shell->settle();
        NoticeHUD::showSuccess(QStringLiteral("已保存"));
        under->showHudInView(under->view(), QStringLiteral("加载中..."));
        shell->settle();
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("已保存"));
        QVERIFY(seen(noticePanel(window())) > 0.99);
        UiProbe::tapAt(QPoint(20, window()->height() - 100));
        QCOMPARE(top->taps, 1);
        shell->advance(NoticeHUD::selfHideDelay(QStringLiteral("已保存")) - 1);
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("已保存"));
        shell->navigation()->popViewControllerAnimated(false);
        shell->settle();
        QVERIFY(waitingBox(under));
        QCOMPARE(seen(waitingBox(under)), 0.0);
        shell->advance(1 + kAnimation);
        QVERIFY(seen(waitingBox(under)) > 0.99);
    }

    // The blocking panel dims the window while it waits; no dimming stays once it and the
    // messages over it have gone, and the screen takes taps again.
    void noDimmingOutlivesItsNotice_data()
    {
        QTest::addColumn<QString>("over");
        QTest::newRow("nothing over it") << QString();
        QTest::newRow("a toast over it") << "toast";
        QTest::newRow("a message of the panel over it") << "panel";
    }

    void noDimmingOutlivesItsNotice()
    {
        QFETCH(QString, over);
        UnderScreen *screen = push();
        QWidget *underneath = screen->underneath;
        const auto dimming = [this] {
            auto *layer = window()->findChild<QWidget *>(QStringLiteral("NoticeHUDBackground"));
            return layer && layer->isVisible();
        };
        NoticeHUD::show(QStringLiteral("提交中..."), false);
        QVERIFY(dimming());
        QVERIFY(UiProbe::tapCovered(underneath));
        if (over == QLatin1String("toast"))
            screen->showHint(QStringLiteral("网络不给力"));
        else if (over == QLatin1String("panel"))
            NoticeHUD::showError(QStringLiteral("网络不给力"));
        shell->settle();
        // The window stays dimmed beneath a toast, the panel waiting out of sight, and the
        // screen still takes no tap.
        if (over == QLatin1String("toast")) {
            QVERIFY(dimming());
            QCOMPARE(seen(noticePanel(window())), 0.0);
            QVERIFY(UiProbe::tapCovered(underneath));
        }
        shell->advance(3000);
        // The spinner is back, dimming the window as it waits.
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("提交中..."));
        QVERIFY(dimming());
        NoticeHUD::dismiss();
        shell->advance(kAnimation);
        QVERIFY(!UiProbe::noticeShown());
        QVERIFY(!dimming());
        QVERIFY(UiProbe::tap(underneath));
        QCOMPARE(screen->taps, 1);
    }

    // While an alert or a dialog is up, keys go to it, its field or nowhere, never to the
    // field behind it; the field has them again once it has gone.
    void dialogHoldsTheKeyboard_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("intoDialog"); // what its own field takes
        QTest::newRow("an alert") << "alert" << QString();
        QTest::newRow("an alert with a field") << "alert with a field" << "xyz";
        QTest::newRow("an action sheet") << "sheet" << QString();
        QTest::newRow("the list picker") << "picker" << QString();
    }

    void dialogHoldsTheKeyboard()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, intoDialog);
        UnderScreen *screen = push();
        auto *field = FormStyle::makeField(QStringLiteral("搜索"), screen->view());
        field->setGeometry(10, 10, 300, 40);
        field->show();
        field->raise();
        QVERIFY(UiProbe::tap(field));
        UiProbe::pressKeys(QStringLiteral("ab"));
        QCOMPARE(field->text(), QStringLiteral("ab"));

        AlertView *alert = nullptr;
        if (dialog.startsWith(QLatin1String("alert"))) {
            alert = new AlertView(QStringLiteral("提示"), QStringLiteral("不能和自己聊天"), QStringLiteral("确定"), {});
            if (!intoDialog.isEmpty())
                alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
            alert->show();
        } else if (dialog == QLatin1String("sheet")) {
            (new ActionSheet(QString(), QStringLiteral("取消"), QString(), {QStringLiteral("拍照")}))->showInView(screen->view());
        } else {
            ShowCustomView::shareInstance()->setContentViewData({QStringLiteral("男"), QStringLiteral("女")}, QString(),
                                                               QStringLiteral("性别"), 0, 0);
            ShowCustomView::shareInstance()->showByAnimaDefault();
        }
        shell->settle();
        UiProbe::pressKeys(QStringLiteral("xyz"));
        // Tab does not carry the keys behind it either.
        QTest::keyClick(window()->windowHandle(), Qt::Key_Tab);
        UiProbe::pressKeys(QStringLiteral("q"));
        QCOMPARE(field->text(), QStringLiteral("ab"));
        if (alert && alert->textFieldAtIndex(0))
            QCOMPARE(alert->textFieldAtIndex(0)->text(), intoDialog + QStringLiteral("q"));

        if (alert)
            QVERIFY(UiProbe::tapAlertButton(QStringLiteral("确定")));
        else if (dialog == QLatin1String("sheet"))
            QVERIFY(UiProbe::tapSheetButton(QStringLiteral("取消")));
        else
            QVERIFY(UiProbe::tapText(window(), QStringLiteral("女")));
        shell->settle();
        UiProbe::pressKeys(QStringLiteral("c"));
        QCOMPARE(field->text(), QStringLiteral("abc"));
    }

    // The platform's default font, a row's 17-point text, names the conversations of 消息: a
    // name is never drawn smaller than the line under it.
    void conversationNamesReadAsRowText()
    {
        RemotePeer alice = shell->peer(TestMembers::kAlice);
        ProfileObject profile(QStringLiteral("cluser"));
        profile.setText(QStringLiteral("username"), TestMembers::kAlice);
        profile.setText(QStringLiteral("nickname"), QStringLiteral("牌友小王"));
        UserProfileManager::sharedInstance()->saveProfiloUserInMemory(profile);
        alice.send(ShellHarness::kMember, ChatType::Single, MessageBody::forText(QStringLiteral("周末一起打牌吗？")));
        shell->settle();
        QVERIFY(UiProbe::tap(ViewTag::viewWithTag(shell->main()->tabBarView(), MainController::kTabButtonTag + 1)));
        shell->settle();
        ChatListCell *row = shell->main()->chatListVC()->cellForRow(0);
        QVERIFY(row);
        QCOMPARE(row->textLabel()->text(), QStringLiteral("牌友小王"));
        QCOMPARE(row->textLabel()->font().pixelSize(), 17);
        QVERIFY(row->textLabel()->font().pixelSize() >= row->detailLabel()->font().pixelSize());
        // As drawn: the name's characters are at least as tall as the line's, and whole.
        const QRect name = InkProbe::inkBounds(row->textLabel());
        const QRect line = InkProbe::inkBounds(row->detailLabel());
        QVERIFY2(name.height() >= line.height(),
                 qPrintable(QStringLiteral("name %1 px, line %2 px").arg(name.height()).arg(line.height())));
        QVERIFY(name.bottom() < line.top());
        QCOMPARE(seen(row->textLabel()), 1.0);
    }

    // A tapped button keeps no keyboard focus and no lit look once the finger has left it.
    void tappedButtonLeavesNoLook_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("设置 → 关于 → 官方公众号") << "官方公众号";
        QTest::newRow("a form's green button") << "green";
        QTest::newRow("a plain button") << "plain";
    }

    void tappedButtonLeavesNoLook()
    {
        QFETCH(QString, button);
        QAbstractButton *tapped = nullptr;
        if (button == QLatin1String("官方公众号")) {
            QVERIFY(UiProbe::tap(ViewTag::viewWithTag(shell->main()->tabBarView(), MainController::kTabButtonTag + 3)));
            shell->settle();
            QVERIFY(UiProbe::tapText(window(), QStringLiteral("设置")));
            shell->settle();
            QVERIFY(UiProbe::tapText(window(), QStringLiteral("关于")));
            shell->settle();
            for (QAbstractButton *candidate : shell->top()->view()->findChildren<QAbstractButton *>())
                if (candidate->text() == button)
                    tapped = candidate;
        } else {
            UnderScreen *screen = push();
            tapped = button == QLatin1String("green") ? FormStyle::makeGreenButton(QStringLiteral("提交"), 5, screen->view())
                                                      : new QPushButton(QStringLiteral("提交"), screen->view());
            tapped->setGeometry(20, 100, 200, 44);
            tapped->show();
            tapped->raise();
            shell->settle();
        }
        QVERIFY(tapped);
        const QImage before = tapped->grab().toImage();
        QVERIFY(UiProbe::tap(tapped));
        UiProbe::moveTo(window(), QPoint(5, window()->height() - 5));
        shell->settle();
        QVERIFY(!tapped->hasFocus());
        QVERIFY(!tapped->isDown());
        QCOMPARE(tapped->grab().toImage(), before);
    }
};

QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
