/*
 * Drives My_OrderController on a real web engine against the test environment's app server,
 * checking which list page each segment asks for, which detail screen an order link opens, and
 * when the list is read again. Each test starts from a fresh TestEnvironment made in init, with
 * member id 7 saved and the navigation stack of the "我的" tab, and cleanup destroys it. openList
 * queues the canned page, pushes a new list and waits for it to finish loading. choose taps a
 * segment and waits for exactly one more list request. lastQuery decodes the JSON in the last list
 * request's "v" item, so the checks compare request parameters rather than whole URLs.
 */
#include "core/AppConfig.h"
#include "core/EMTextView.h"
#include "orders/My_OrderController.h"
#include "orders/OrderStatusCode.h"
#include "orders/Order_ApplyRefundController.h"
#include "orders/Order_CardDetailController.h"
#include "orders/Order_EvaluationController.h"
#include "orders/Order_MallDetailController.h"
#include "orders/Order_PayController.h"
#include "orders/Order_TeacherDetailController.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "tests/home/WebPageProbe.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {
// Server path that every segment's list page is loaded from; requests are counted and looked up by
// it.
const QString kList = QStringLiteral("shop/order/index.html");
// Holds three links: the order link, whose detail is expected to open with id 25; the "broken"
// link, whose detail is expected to get an empty id; and a plain relative link that must not
// navigate.
const QByteArray kPage = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>订单</title></head><body>"
                         "<a id=\"order\" href=\"json:%7B%22id%22%3A25%7D\">订单 25</a>"
                         "<a id=\"broken\" href=\"json:%7B%22id%22\">坏链接</a>"
                         "<a id=\"other\" href=\"orderDetail.html?id=25\">详情</a>"
                         "</body></html>";

// A list page whose title is the status its one order shows.
QByteArray listPage(const QString &status)
{
    // The status text goes into the title unescaped, so listFollowsTheOrder can tell which answer
    // the list last loaded by reading the title.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + status.toUtf8() + "</title></head><body>"
           "<a id=\"order\" href=\"json:%7B%22id%22%3A25%7D\">订单 25</a></body></html>";
}

// A load counts as finished once no waiting hint remains anywhere in the screen's view.
bool waitingShown(ViewController *screen)
{
    return !UiProbe::waitingHints(screen->view()).isEmpty();
}
} // namespace

// "我的订单" on a real web engine against the fake app server: the page per segment, and
// the detail page an order's link opens.
class TestOrderList : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Owned by env and set by init; the tests never delete it.
    NavigationController *navigation = nullptr;
    // A QPointer, so it reads null rather than dangling if the navigation stack destroys the
    // controller.
    QPointer<My_OrderController> list;

    ViewController *top() const { return navigation->topViewController(); }

    // Reads the query item "v" of the latest kList request and parses it as JSON into a map; for
    // the first load of the list this gives {orderType: "1", memberId: "7"}.
    QVariantMap lastQuery() const
    {
        const RecordedRequest request = env->server().lastRequest(kList);
        return AppConfig::dictionaryWithJsonString(request.query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded)).toMap();
    }

    // Matches by button text among the segmented control's push buttons and returns nullptr when
    // no text matches.
    QPushButton *segment(const QString &title) const
    {
        for (auto *button : list->segmentedControlView()->findChildren<QPushButton *>()) {
            if (button->text() == title)
                return button;
        }
        return nullptr;
    }

    void openList()
    {
        // The reply is registered before the push because the controller requests its page as soon
        // as it is pushed.
        env->server().reply(kList, kPage, 200, 0, "text/html; charset=utf-8");
        list = new My_OrderController;
        navigation->pushViewController(list, false);
        QTRY_VERIFY_WITH_TIMEOUT(!waitingShown(list), WebPageProbe::kLoadMs);
        // The title "订单" comes from kPage, which shows that this page, and not an error page, was
        // loaded.
        QCOMPARE(WebPageProbe::title(list), QStringLiteral("订单"));
    }

    // The request count is taken before the tap, so the wait needs exactly the one load the tap
    // causes; the second wait then lets that load finish before the caller reads the page.
    void choose(const QString &title)
    {
        const qsizetype before = env->server().requests(kList).size();
        UiProbe::tap(segment(title));
        QTRY_COMPARE_WITH_TIMEOUT(env->server().requests(kList).size(), before + 1, WebPageProbe::kLoadMs);
        QTRY_VERIFY_WITH_TIMEOUT(!waitingShown(list), WebPageProbe::kLoadMs);
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        // This id is what appears as memberId in the list query.
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}});
        navigation = env->navigation(QStringLiteral("我的"));
    }

    void cleanup()
    {
        env.reset();
    }

    // The segment index maps to orderType as 0→"1", 1→"0", 2→"2". The rows visit index 1, then 2,
    // then back to 0, so every tap changes the selection.
    void segmentsChooseTheOrderType()
    {
        openList();
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("我的订单"));
        QCOMPARE(list->buttonNames(), (QStringList{QStringLiteral("名师订单"), QStringLiteral("牌馆订单"), QStringLiteral("商城订单")}));
        QVERIFY(segment(QStringLiteral("名师订单"))->isChecked());
        // On the first load the default segment is index 0, so the query carries orderType "1"
        // together with the saved member id.
        QCOMPARE(lastQuery(), (QVariantMap{{QStringLiteral("orderType"), QStringLiteral("1")}, {QStringLiteral("memberId"), QStringLiteral("7")}}));
        QCOMPARE(list->webViewURL(), My_OrderController::pageURL(0));

        const QList<std::tuple<QString, int, QString>> rows{
            {QStringLiteral("牌馆订单"), 1, QStringLiteral("0")},
            {QStringLiteral("商城订单"), 2, QStringLiteral("2")},
            {QStringLiteral("名师订单"), 0, QStringLiteral("1")},
        };
        for (const auto &[title, index, type] : rows) {
            choose(title);
            QCOMPARE(list->currentPageItem(), index);
            QVERIFY(segment(title)->isChecked());
            QCOMPARE(lastQuery().value(QStringLiteral("orderType")), QVariant(type));
            QCOMPARE(list->webViewURL(), My_OrderController::pageURL(index));
        }
        // Outside the segments the card-hall list is asked for.
        QCOMPARE(QUrlQuery(QUrl(My_OrderController::pageURL(5))).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded),
                 QUrlQuery(QUrl(My_OrderController::pageURL(1))).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded));
    }

    // The page opened is the one of the segment selected at the tap; other links stay.
    void linksOpenTheSegmentsDetailPage()
    {
        openList();
        // Held as a ServerPageController pointer so that WebPageProbe::click receives the page
        // controller; it is set again after each segment change.
        ServerPageController *web = list;
        const QUrl order(QStringLiteral("json:%7B%22id%22%3A25%7D"));

        // Stopped means the list handled the json: link itself rather than letting the web view
        // load it, and the detail pushed depends on the segment selected at that moment.
        QCOMPARE(WebPageProbe::click(web, QStringLiteral("order"), order), WebView::LoadStatus::Stopped);
        QTRY_VERIFY(qobject_cast<Order_TeacherDetailController *>(top()));
        QCOMPARE(static_cast<Order_TeacherDetailController *>(top())->orderId(), QStringLiteral("25"));
        // Popping makes the list the top screen again before the next segment is chosen.
        navigation->popViewControllerAnimated(false);

        choose(QStringLiteral("牌馆订单"));
        web = list;
        QCOMPARE(WebPageProbe::click(web, QStringLiteral("order"), order), WebView::LoadStatus::Stopped);
        QTRY_VERIFY(qobject_cast<Order_CardDetailController *>(top()));
        QCOMPARE(static_cast<Order_CardDetailController *>(top())->orderId(), QStringLiteral("25"));
        navigation->popViewControllerAnimated(false);

        // Under the card-hall segment the broken link still opens the card detail, but with an
        // empty order id.
        QCOMPARE(WebPageProbe::click(web, QStringLiteral("broken"), QUrl(QStringLiteral("json:%7B%22id%22"))),
                 WebView::LoadStatus::Stopped);
        QTRY_VERIFY(qobject_cast<Order_CardDetailController *>(top()));
        QCOMPARE(static_cast<Order_CardDetailController *>(top())->orderId(), QString());
        navigation->popViewControllerAnimated(false);

        choose(QStringLiteral("商城订单"));
        web = list;
        QCOMPARE(WebPageProbe::click(web, QStringLiteral("order"), order), WebView::LoadStatus::Stopped);
        QTRY_VERIFY(qobject_cast<Order_MallDetailController *>(top()));
        QCOMPARE(static_cast<Order_MallDetailController *>(top())->orderId(), QStringLiteral("25"));
        navigation->popViewControllerAnimated(false);

        // The expected target is the relative link resolved against the loaded page. Afterwards
        // the URL, the top screen and the server log all show that no load took place.
        const QUrl loaded = WebPageProbe::url(list);
        QCOMPARE(WebPageProbe::click(web, QStringLiteral("other"), WebPageProbe::url(list).resolved(QUrl(QStringLiteral("orderDetail.html?id=25")))),
                 WebView::LoadStatus::Stopped);
        QCOMPARE(WebPageProbe::url(list), loaded);
        QCOMPARE(top(), list.data());
        QVERIFY(env->server().requests(QStringLiteral("shop/order/orderDetail.html")).isEmpty());
    }

    // Each row gives the action, the order's starting status code and the title of the list the
    // server answers with after the action.
    void listFollowsTheOrder_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("paid") << "pay" << 0 << "已付款";
        QTest::newRow("receipt confirmed") << "confirm" << 1 << "已收货";
        QTest::newRow("evaluated") << "evaluate" << 3 << "已完成";
        QTest::newRow("refund asked for") << "refund" << 1 << "退款中";
    }

    // After an action on an order the member comes back to a list read again, which shows the
    // order's new status.
    void listFollowsTheOrder()
    {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QString, shownAfter);
        // The first list's title is the display text of the starting status, so a reload shows up
        // as a change of title.
        const QString before = OrderStatusCode::displayText(QString::number(status));
        env->server().reply(kList, listPage(before), 200, 0, "text/html; charset=utf-8");
        // The detail answer carries the row's status, which sets what the detail screen offers for
        // the action being tested.
        env->server().reply(QStringLiteral("shop/order/orderDetail.ajax"),
                            serverAnswer(QVariantMap{{QStringLiteral("id"), QStringLiteral("25")},
                                                     {QStringLiteral("status"), status},
                                                     {QStringLiteral("totalPrice"), QStringLiteral("30.00")},
                                                     {QStringLiteral("name"), QStringLiteral("西湖牌友会馆")},
                                                     {QStringLiteral("brandId"), QStringLiteral("12")}}));
        // Empty successful answers for the confirm, evaluate and refund calls, so each action
        // succeeds.
        env->server().reply(QStringLiteral("shop/order/orderSh.ajax"), serverAnswer(QVariant()));
        env->server().reply(QStringLiteral("shop/comment/signComment.ajax"), serverAnswer(QVariant()));
        env->server().reply(QStringLiteral("shop/order/applyRefund.html"), serverAnswer(QVariant()));
        list = new My_OrderController;
        navigation->pushViewController(list, false);
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::title(list), before, WebPageProbe::kLoadMs);
        QTRY_VERIFY_WITH_TIMEOUT(!waitingShown(list), WebPageProbe::kLoadMs);
        // Selects the card-hall segment (index 1), which the reload at the end must keep.
        choose(QStringLiteral("牌馆订单"));
        QCOMPARE(WebPageProbe::title(list), before);
        // Counted after the segment change, so the final check expects exactly one reload, caused
        // by the action.
        const qsizetype loads = env->server().requests(kList).size();
        QCOMPARE(WebPageProbe::click(list, QStringLiteral("order"), QUrl(QStringLiteral("json:%7B%22id%22%3A25%7D"))),
                 WebView::LoadStatus::Stopped);
        QTRY_VERIFY(qobject_cast<Order_CardDetailController *>(top()));
        auto *detail = static_cast<Order_CardDetailController *>(top());
        // The action buttons act on the loaded order, so the record must arrive first.
        QTRY_VERIFY(detail->record().isLoaded());
        // The server's list as it stands after the action.
        env->server().forget(kList);
        env->server().reply(kList, listPage(shownAfter), 200, 0, "text/html; charset=utf-8");

        if (action == QLatin1String("pay")) {
            UiProbe::tap(detail->submitButton());
            auto *pay = qobject_cast<Order_PayController *>(top());
            QVERIFY(pay);
            // The pay screen is handed a payment result directly, and its alert is confirmed to go
            // back.
            pay->alipayResult({{QStringLiteral("resultStatus"), QStringLiteral("9000")},
                               {QStringLiteral("result"), QStringLiteral("out_trade_no=\"25\"&success=\"true\"")}});
            QVERIFY(UiProbe::tapAlertButton(QStringLiteral("确定")));
        } else if (action == QLatin1String("confirm")) {
            UiProbe::tap(detail->submitButton());
            // The button turning to "评价" shows that the receipt call succeeded before backPage
            // returns to the list.
            QTRY_COMPARE(detail->submitButton()->text(), QStringLiteral("评价"));
            detail->backPage();
        } else if (action == QLatin1String("evaluate")) {
            UiProbe::tap(detail->submitButton());
            auto *evaluation = qobject_cast<Order_EvaluationController *>(top());
            QVERIFY(evaluation);
            UiProbe::tap(evaluation->star(4));
            evaluation->evaluation()->setText(QStringLiteral("不错"));
            UiProbe::tap(evaluation->submitButton());
            QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("评价成功"));
            // The return to the list after the success notice is timed on the app clock; 2000 ms
            // covers it, as the check on top() below confirms.
            env->clock().advance(2000);
        } else {
            UiProbe::tap(detail->refundButton());
            auto *refund = qobject_cast<Order_ApplyRefundController *>(top());
            QVERIFY(refund);
            refund->tv()->setText(QStringLiteral("不去了"));
            UiProbe::tapBarItem(refund->navigationItem()->rightBarButtonItem());
            QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("申请成功"));
            // The list is already on top after 1000 ms, with its reload under way.
            env->clock().advance(1000);
            // Back on the list, which reads its page again under its waiting box: the refund's
            // notice is read its full 1.4 s over it.
            QCOMPARE(top(), list.data());
            QVERIFY(waitingShown(list));
            QCOMPARE(UiProbe::noticeText(), QStringLiteral("申请成功"));
            // With the notice counted from when it appeared, 1000 + 399 = 1399 ms still shows it;
            // one more ms reaches 1400, and 150 ms after that it has gone, at 1550.
            env->clock().advance(399);
            QCOMPARE(UiProbe::noticeText(), QStringLiteral("申请成功"));
            env->clock().advance(1 + 150);
            QVERIFY(!UiProbe::noticeShown());
        }
        QCOMPARE(top(), list.data());
        // Every action ends on the list with exactly one new request, still for segment 1 with
        // orderType "0".
        QTRY_COMPARE_WITH_TIMEOUT(env->server().requests(kList).size(), loads + 1, WebPageProbe::kLoadMs);
        QCOMPARE(list->currentPageItem(), 1);
        QCOMPARE(lastQuery().value(QStringLiteral("orderType")), QVariant(QStringLiteral("0")));
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::title(list), shownAfter, WebPageProbe::kLoadMs);
    }

    // Coming back without any change shows the list as it was: nothing is read again.
    void unchangedOrderNoReload()
    {
        // A plain controller is pushed over the list and popped again; the 200 ms wait gives any
        // reload time to reach the server.
        openList();
        const qsizetype loads = env->server().requests(kList).size();
        navigation->pushViewController(new ViewController, false);
        navigation->popViewControllerAnimated(false);
        QTest::qWait(200);
        QCOMPARE(env->server().requests(kList).size(), loads);
    }

    void failedLoadShowsTheErrorPage()
    {
        // The load is expected to fail against this port, and the list must then show the error
        // page.
        const RefusingPort closed;
        QVERIFY(closed.port());
        BuildSettings::setValue(QStringLiteral("AppServerHost"), QStringLiteral("127.0.0.1:%1").arg(closed.port()));
        list = new My_OrderController;
        navigation->pushViewController(list, false);
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::url(list), ServerPageController::errorPageURL(), WebPageProbe::kLoadMs);
        QTRY_VERIFY_WITH_TIMEOUT(!waitingShown(list), WebPageProbe::kLoadMs);
    }

    // Another segment while the first list is still on its way: the first load is cancelled
    // quietly and the second list shows.
    void cancelledLoadShowsNoErrorPage()
    {
        // Two answers are queued in order: the first is held 3000 ms and the second comes at once,
        // so the second load finishes while the first is still waiting.
        env->server().reply(kList, kPage, 200, 3000, "text/html; charset=utf-8");
        env->server().reply(kList, "<html><head><meta charset=\"utf-8\"><title>牌馆订单</title></head></html>", 200, 0,
                            "text/html; charset=utf-8");
        list = new My_OrderController;
        navigation->pushViewController(list, false);
        // The switch happens only after the first request has reached the server, so there is a
        // load in flight to cancel.
        QVERIFY(env->server().waitForRequests(1, WebPageProbe::kLoadMs));
        // The waiting indicator holds the segments: the change comes as the control sends it.
        list->reloadDataByItem(1);
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::title(list), QStringLiteral("牌馆订单"), WebPageProbe::kLoadMs);
        QTRY_VERIFY_WITH_TIMEOUT(!waitingShown(list), WebPageProbe::kLoadMs);
        // The final URL must be segment 1's page, parsed in strict mode, rather than the error
        // page.
        QCOMPARE(WebPageProbe::url(list), QUrl(My_OrderController::pageURL(1), QUrl::StrictMode));
    }
};

QTEST_MAIN(TestOrderList)
#include "tst_orderlist.moc"
