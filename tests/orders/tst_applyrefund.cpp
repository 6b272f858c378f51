/*
 * Drives the refund-request page inside a fake app environment whose manual clock makes the
 * delayed return exact. Each test starts from the same three-page stack: the order list at the
 * bottom, a plain detail page, then the refund page with order and member ids already set. The
 * tests type into the page's reason box, tap the done button on the right of the bar, and then
 * check three things: the notice shown, the requests the fake server recorded for the refund path,
 * and which page is on top as the clock advances.
 */
#include "core/AppConfig.h"
#include "core/EMTextView.h"
#include "orders/Order_ApplyRefundController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace {
// Every reply and recorded request in this file is keyed on this one path. Per-test counts are
// therefore counts of refund requests only.
const QString kRefund = QStringLiteral("shop/order/applyRefund.html");

} // namespace

// The refund request on the manual clock: the reason it insists on, what it sends, and the way
// back to the order list a second after the server took it.
class TestApplyRefund : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    NavigationController *navigation = nullptr;
    // These are QPointers, so they become null once the controller is deleted. refundTaken relies
    // on that to see the refund page actually go.
    QPointer<ViewController> list;
    QPointer<ViewController> detail;
    QPointer<Order_ApplyRefundController> page;

    ViewController *top() const { return navigation->topViewController(); }

    void tapDone() { UiProbe::tapBarItem(page->navigationItem()->rightBarButtonItem()); }

    // The tap comes first because a tap clears the hint shown in the box, as opensWithTheHint
    // checks. Without it the typed text would land next to the hint rather than make up the whole
    // content.
    void type(const QString &text)
    {
        UiProbe::tap(page->tv());
        page->tv()->insertPlainText(text);
    }

    // Point (20, 300) in page coordinates lies below the reason box. The box spans y 10 to 190 per
    // pageLook, so this tap lands on the page and ends editing without hitting the field.
    void leaveField() { UiProbe::tapAt(page->view()->mapTo(&env->window(), QPoint(20, 300))); }

private Q_SLOTS:
    // Builds the stack list, detail, page. The root comes from the environment's navigation
    // helper, and the two pushes are unanimated so they take effect at once.
    void init()
    {
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        // Stores a logged-in user with id 7 before any page is created.
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}});
        navigation = env->navigation(QStringLiteral("我的订单"));
        list = navigation->topViewController();
        detail = new ViewController;
        detail->setTitle(QStringLiteral("订单详情"));
        navigation->pushViewController(detail, false);
        page = new Order_ApplyRefundController;
        page->setOrderId(QStringLiteral("1002"));
        page->setApplyMemberId(QStringLiteral("12"));
        navigation->pushViewController(page, false);
        env->window().activateWindow();
        // Waits for the window to be active, since taps that should focus the reason box depend on
        // an active window.
        QVERIFY(QTest::qWaitForWindowActive(&env->window()));
    }

    // Resetting the environment tears down the window, the fake server and the clock, so no test
    // sees another's replies or pages.
    void cleanup() { env.reset(); }

    void pageLook()
    {
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("申请退款"));
        QCOMPARE(page->navigationItem()->rightBarButtonItem()->title(), QStringLiteral("确定"));
        QVERIFY(page->tv()->isShowingPlaceholder());
        QCOMPARE(page->tv()->toPlainText(), QStringLiteral("请输入退款理由"));
        // The box is inset 10 px on each side, hence width minus 20, and is a fixed 180 high. A
        // 375-wide view would give a 355 by 180 box at (10, 10).
        QCOMPARE(page->tv()->geometry(), QRect(10, 10, page->view()->width() - 20, 180));
    }

    // Opened in the active window as from the order detail, the box shows its hint until tapped.
    void opensWithTheHint()
    {
        // Replaces the page built in init with a fresh one that has no order or member id, pushed
        // over the detail page as if newly opened from it.
        navigation->popViewControllerAnimated(false);
        page = new Order_ApplyRefundController;
        navigation->pushViewController(page, false);
        QVERIFY(page->tv()->isShowingPlaceholder());
        QCOMPARE(page->tv()->toPlainText(), QStringLiteral("请输入退款理由"));
        UiProbe::tap(page->tv());
        QCOMPARE(page->tv()->toPlainText(), QString());
    }

    void reasonRequired_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("leave");
        QTest::newRow("never typed") << QString() << false;
        // "x" is typed and then cleared, and the tap elsewhere brings the hint back. The empty
        // case is checked in both its forms: with the hint showing and with the field focused but
        // empty.
        QTest::newRow("typed, deleted, left: the placeholder is back") << QStringLiteral("x") << true;
        QTest::newRow("deleted while still editing") << QStringLiteral("x") << false;
    }

    // No reason, no request, whether the placeholder shows or the field is being edited empty.
    void reasonRequired()
    {
        QFETCH(QString, typed);
        QFETCH(bool, leave);
        if (!typed.isEmpty()) {
            type(typed);
            // Clearing while still focused leaves an empty field with no hint, which the third row
            // submits as is.
            page->tv()->clear();
        }
        if (leave) {
            leaveField();
            QVERIFY(page->tv()->isShowingPlaceholder());
        }
        tapDone();
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("请输入退款理由"));
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("prompt"));
        // Gives any request the tap might have started a moment to reach the fake server, so that
        // the empty list below means none was made.
        QTest::qWait(50);
        QVERIFY(env->server().requests(kRefund).isEmpty());
    }

    // The exact request; a second later the list is on top, the detail page passed over.
    void refundTaken()
    {
        env->server().reply(kRefund, serverAnswer(QString(), QStringLiteral("200")));
        // The surrounding spaces are kept on purpose: the request check below shows the reason is
        // sent untrimmed.
        type(QStringLiteral(" 不想去了 "));
        tapDone();
        // This second tap comes while the first request is still out. The size check of 1 proves
        // it sends nothing.
        tapDone();
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("申请成功"));
        const QList<RecordedRequest> sent = env->server().requests(kRefund);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().v.toMap(), (QVariantMap{{QStringLiteral("orderId"), QStringLiteral("1002")},
                                                      {QStringLiteral("applyMemberId"), QStringLiteral("12")},
                                                      {QStringLiteral("reason"), QStringLiteral(" 不想去了 ")}}));
        // The return is scheduled on the manual clock. At 999 ms the refund page is still on top,
        // and the final 1 ms completes the second.
        env->clock().advance(999);
        QCOMPARE(top(), page.data());
        env->clock().advance(1);
        // The pop goes straight to the list, skipping the detail page below the refund page.
        QCOMPARE(top(), list.data());
        // The popped page is deleted later rather than at once, so the null check is retried until
        // deletion has run.
        QTRY_VERIFY(!page);
    }

    // Left before the second is up: the member stays where they went.
    void leftBeforeTheReturn()
    {
        env->server().reply(kRefund, serverAnswer(QString(), QStringLiteral("200")));
        type(QStringLiteral("重复下单"));
        tapDone();
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("申请成功"));
        // The member leaves on their own before the scheduled return fires.
        navigation->popViewControllerAnimated(false);
        env->clock().advance(5000);
        // Even 5000 ms later the detail page is still on top, so the scheduled return did not pop
        // a second page.
        QCOMPARE(top(), detail.data());
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::newRow("refused") << serverAnswer(QString(), QStringLiteral("300"), QStringLiteral("订单已退款")) << 200 << QStringLiteral("订单已退款");
        // A body that is not JSON, and below it a bare 502, have no fixed wording. An empty notice
        // column means only the error image is checked for them.
        QTest::newRow("unreadable") << QByteArray("not json") << 200 << QString();
        QTest::newRow("transport") << QByteArray() << 502 << QString();
        // The kNoAnswer status makes the server give no reply at all. The page must then show its
        // own timeout text.
        QTest::newRow("no answer") << QByteArray() << FakeAppServer::kNoAnswer << QStringLiteral("请求超时，请稍后再试");
    }

    // Shown as errors; the reason stays, nothing pops, and the member can send again.
    void failures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, notice);
        env->server().reply(kRefund, body, status);
        type(QStringLiteral("重复下单"));
        tapDone();
        QTRY_COMPARE(UiProbe::noticeImage(), QStringLiteral("error"));
        if (!notice.isEmpty())
            QCOMPARE(UiProbe::noticeText(), notice);
        // After a failure the page is no longer marked as sending, which is what lets the retry
        // below go out.
        QVERIFY(!page->isSending());
        env->clock().advance(5000);
        QCOMPARE(top(), page.data());
        QCOMPARE(page->tv()->text(), QStringLiteral("重复下单"));
        tapDone();
        // The retry with the kept reason makes a second refund request. Its count is compared with
        // retries because the request is asynchronous.
        QTRY_COMPARE(env->server().requests(kRefund).size(), 2);
    }
};

QTEST_MAIN(TestApplyRefund)
#include "tst_applyrefund.moc"
