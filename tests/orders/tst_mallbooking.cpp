/*
 * Drives Order_MallController, the goods order page, through a TestEnvironment whose fake server
 * answers by path. Each test function gets a fresh environment with user id "7" and a bare product
 * page already pushed. open() then pushes the order page, with fixed product data, on top of it.
 * Tests queue server answers with reply() before the tap that sends a request. They read the page
 * through its accessors and UiProbe, and check both the request body and which controller ends up
 * on top of the navigation stack.
 */
#include "core/AppConfig.h"
#include "orders/AddressListController.h"
#include "orders/Order_MallController.h"
#include "orders/Order_PayController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace {
// Path the order page posts to on submit; tests queue answers on it and count the requests it has
// received.
const QString kBuy = QStringLiteral("shop/product/puyProduct.html");

// The one address the tests choose. Its integer id 5 is expected to reach the order request as the
// string "5", and the chosen-address row shows its receiveName, receiveTel and address.
QVariantMap address()
{
    return {{QStringLiteral("id"), 5},
            {QStringLiteral("receiveName"), QStringLiteral("张三")},
            {QStringLiteral("receiveTel"), QStringLiteral("13800000000")},
            {QStringLiteral("qu"), QStringLiteral("浙江省杭州市西湖区")},
            {QStringLiteral("address"), QStringLiteral("文三路 1 号")},
            {QStringLiteral("sex"), QStringLiteral("先生")}};
}

// Heights of every model row in order, so one comparison checks the whole layout, e.g. {45, 10,
// 45, 45, 45, 100} before an address is chosen.
QList<int> rowHeights(QTableView *table)
{
    QList<int> heights;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        heights.append(table->rowHeight(row));
    return heights;
}
} // namespace

// The goods order page against the fake app server: the table, the address it insists on,
// the order it makes and where that leads.
class TestMallBooking : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Owned by env and reset together with it in cleanup, so it is valid only within one test.
    NavigationController *navigation = nullptr;
    // QPointer so a destroyed page reads as null instead of dangling; the "product" outcome
    // expects this page back on top.
    QPointer<ViewController> productPage;
    QPointer<Order_MallController> order;

    ViewController *top() const { return navigation->topViewController(); }

    // The defaults give 9.9 × 3, which the page shows as the total 29.70. The page is pushed
    // without animation, so it is on top as soon as this returns.
    void open(const QString &price = QStringLiteral("9.9"), const QString &count = QStringLiteral("3"))
    {
        order = new Order_MallController;
        order->setProductId(QStringLiteral("77"));
        order->setProductName(QStringLiteral("竹制麻将牌"));
        order->setProductPrice(price);
        order->setProductCount(count);
        navigation->pushViewController(order, false);
    }

    void writeRemark(const QString &text)
    {
        // Tapping the box first gives it focus, and tapping the price label afterwards takes focus
        // away again, as a user finishing the remark would, before the text is read for the
        // request.
        UiProbe::tap(order->bzTF());
        order->bzTF()->insertPlainText(text);
        UiProbe::tap(order->priceLab());
    }

private Q_SLOTS:
    void init()
    {
        // A fresh environment per test keeps queued answers, recorded requests and pushed pages
        // from leaking between tests.
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        // This id is what the order request later carries as memberId.
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}});
        navigation = env->navigation(QStringLiteral("首页"));
        productPage = new ViewController;
        productPage->setTitle(QStringLiteral("商品详情"));
        navigation->pushViewController(productPage, false);
        env->window().activateWindow();
        // Taps and focus changes need the window to be active; the test stops here if it never
        // becomes so.
        QVERIFY(QTest::qWaitForWindowActive(&env->window()));
    }

    void cleanup() { env.reset(); }

    // The six rows; the gap under "收货地址" opens to the chosen address.
    void table()
    {
        open();
        // Lives for the rest of the function and reports any inconsistency in the table model as a
        // QtTest failure.
        QAbstractItemModelTester tester(order->tableView()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("订单确认"));
        QCOMPARE(order->priceLab()->text(), QStringLiteral("29.70"));
        // Row 1 is the 10-pixel gap; the last row, 100 high, holds the remark box.
        QCOMPARE(rowHeights(order->tableView()), (QList<int>{45, 10, 45, 45, 45, 100}));
        QCOMPARE(order->bzTF()->toPlainText(), QStringLiteral("添加备注"));
        QVERIFY(order->bzTF()->isShowingPlaceholder());
        // Reads the child label named "value" in a row's index widget; a row without a widget
        // gives an empty string.
        const auto value = [this](int row) {
            QWidget *cell = order->tableView()->indexWidget(order->tableView()->model()->index(row, 0));
            return cell ? cell->findChild<QLabel *>(QStringLiteral("value"))->text() : QString();
        };
        QCOMPARE((QStringList{value(2), value(3), value(4)}),
                 (QStringList{QStringLiteral("竹制麻将牌"), QStringLiteral("9.9"), QStringLiteral("3")}));
        // As drawn in the window: the gap grey between white rows, before and after a choice.
        const auto drawnAt = [this](int row) {
            QWidget *cell = order->tableView()->indexWidget(order->tableView()->model()->index(row, 0));
            // Samples the rendered window 3 pixels in from the cell's left edge at half its
            // height, mapped into window coordinates, so what is checked is what is drawn and not
            // a widget property.
            return env->window().grab().toImage().pixelColor(cell->mapTo(&env->window(), QPoint(3, cell->height() / 2)));
        };
        const QColor grey(0xec, 0xec, 0xec);
        QCOMPARE((QList<QColor>{drawnAt(0), drawnAt(1), drawnAt(2)}), (QList<QColor>{Qt::white, grey, Qt::white}));

        // Calling the selection callback directly fills row 1 without opening the address list.
        order->getSelectAddrItem(address());
        QCOMPARE(drawnAt(1), grey);
        // Only the gap row grows, from 10 to 60; the other heights are unchanged.
        QCOMPARE(rowHeights(order->tableView()), (QList<int>{45, 60, 45, 45, 45, 100}));
        QWidget *chosen = order->tableView()->indexWidget(order->tableView()->model()->index(1, 0));
        QStringList shown;
        for (QLabel *label : chosen->findChildren<QLabel *>())
            shown.append(label->text());
        QCOMPARE(shown, (QStringList{QStringLiteral("张三"), QStringLiteral("13800000000"), QStringLiteral("文三路 1 号")}));
    }

    void firstRowOpensTheAddressBook()
    {
        // Queued before the tap because the address list requests the member's addresses as soon
        // as it is pushed.
        env->server().reply(QStringLiteral("shop/member/MemberAddress.html"), serverAnswer(QVariantList{address()}));
        open();
        UiProbe::tapRow(order->tableView(), 0);
        auto *list = qobject_cast<AddressListController *>(top());
        QVERIFY(list);
        QVERIFY(list->hasAddrDelegate());
        // The member's one address, tapped, comes back to the order.
        QTRY_COMPARE(list->addressArray().size(), 1);
        // The test expects the single fetched address at row 3 of the list's table; tapping it
        // pops back to the order page.
        UiProbe::tapRow(list->tableView(), 3);
        QCOMPARE(top(), order.data());
        QCOMPARE(order->addr().value(QStringLiteral("receiveName")).toString(), QStringLiteral("张三"));
        QCOMPARE(order->tableView()->rowHeight(1), 60);
    }

    void noAddressNoOrder()
    {
        open();
        UiProbe::tap(order->submitButton());
        QCOMPARE(UiProbe::toastText(), QStringLiteral("请选择收货地址"));
        // Gives any request the tap might still send time to reach the server before checking that
        // none arrived.
        QTest::qWait(50);
        QVERIFY(env->server().requests(kBuy).isEmpty());
        QVERIFY(order->submitButton()->isEnabled());
    }

    void ordering_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QVariant>("created");
        QTest::addColumn<QString>("outcome");  // "pay", "product" or "stay"
        QTest::addColumn<QString>("amount");
        // The total is price × count to two places. The "whole fen" row expects exactly "0.70",
        // although 0.1 × 7 in double arithmetic is 0.7000000000000001.
        QTest::newRow("9.9 × 3") << "9.9" << "3" << "请包装好" << QVariant(QStringLiteral("301612140001")) << "pay" << "29.70";
        QTest::newRow("0.1 × 7 in whole fen") << "0.1" << "7" << QString() << QVariant(QStringLiteral("301612140002")) << "pay"
                                              << "0.70";
        // A zero total skips payment and returns to the product page.
        QTest::newRow("free") << "0" << "2" << QString() << QVariant(QStringLiteral("301612140003")) << "product" << "";
        // A successful answer whose data is an empty string leaves the page in place with submit
        // disabled.
        QTest::newRow("200 with empty data") << "9.9" << "1" << QString() << QVariant(QString()) << "stay" << "";
    }

    void ordering()
    {
        QFETCH(QString, price);
        QFETCH(QString, count);
        QFETCH(QString, remark);
        QFETCH(QVariant, created);
        QFETCH(QString, outcome);
        QFETCH(QString, amount);
        open(price, count);
        order->getSelectAddrItem(address());
        // With no remark the box is left alone, yet the request still carries remark as an empty
        // string.
        if (!remark.isEmpty())
            writeRemark(remark);
        env->server().reply(kBuy, serverAnswer(created));
        UiProbe::tap(order->submitButton());
        // QTRY waits for the asynchronous post; exactly one request must arrive.
        QTRY_COMPARE(env->server().requests(kBuy).size(), 1);
        QCOMPARE(env->server().lastRequest(kBuy).v.toMap(), (QVariantMap{{QStringLiteral("memberId"), QStringLiteral("7")},
                                                                         {QStringLiteral("productId"), QStringLiteral("77")},
                                                                         {QStringLiteral("productCount"), count},
                                                                         {QStringLiteral("addrId"), QStringLiteral("5")},
                                                                         {QStringLiteral("remark"), remark}}));
        // The success notice appears in every outcome, including "stay".
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("下单成功"));
        if (outcome == QLatin1String("pay")) {
            QTRY_VERIFY(qobject_cast<Order_PayController *>(top()));
            // handoff() holds what the payment page received: the order number from the answer,
            // the type text, the product name with its prefix and the formatted total.
            const PaymentHandoff handoff = qobject_cast<Order_PayController *>(top())->handoff();
            QCOMPARE((QStringList{handoff.orderNoValue, handoff.orderTypeValue, handoff.orderNameValue, handoff.orderPriceValue}),
                     (QStringList{created.toString(), QStringLiteral("商城订单"), QStringLiteral("购买商品竹制麻将牌"), amount}));
        } else if (outcome == QLatin1String("product")) {
            QCOMPARE(top(), productPage.data());
        } else {
            QCOMPARE(top(), order.data());
            QVERIFY(!order->submitButton()->isEnabled());
        }
    }

    void orderFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("notice");
        QTest::newRow("other code") << serverAnswer(QVariant(), QStringLiteral("300"), QStringLiteral("库存不足")) << 200
                                    << QStringLiteral("prompt") << QStringLiteral("库存不足");
        QTest::newRow("unreadable") << QByteArray("[") << 200 << QStringLiteral("error") << QString();
        QTest::newRow("transport") << QByteArray() << 502 << QStringLiteral("error") << QString();
        // kNoAnswer: the server never answers, so the page's own timeout produces the notice.
        QTest::newRow("no answer") << QByteArray() << FakeAppServer::kNoAnswer << QStringLiteral("error") << QStringLiteral("请求超时，请稍后再试");
    }

    void orderFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, image);
        QFETCH(QString, notice);
        open();
        order->getSelectAddrItem(address());
        // Two answers are queued: the failing one for the first tap and a success for the retry,
        // so the retry must send a new request.
        env->server().reply(kBuy, body, status);
        env->server().reply(kBuy, serverAnswer(QStringLiteral("301612140009")));
        UiProbe::tap(order->submitButton());
        // "prompt" when the server refused with a code and message; "error" for an unparsable
        // body, a transport status or no answer.
        QTRY_COMPARE(UiProbe::noticeImage(), image);
        if (!notice.isEmpty())
            QCOMPARE(UiProbe::noticeText(), notice);
        QCOMPARE(top(), order.data());
        // After any failure the submit button is enabled again so the order can be retried.
        QVERIFY(order->submitButton()->isEnabled());
        UiProbe::tap(order->submitButton());
        QTRY_VERIFY(qobject_cast<Order_PayController *>(top()));
        // One request per tap: the failed one and the retry.
        QCOMPARE(env->server().requests(kBuy).size(), 2);
    }
};

QTEST_MAIN(TestMallBooking)
#include "tst_mallbooking.moc"
