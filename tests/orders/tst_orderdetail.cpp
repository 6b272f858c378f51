/*
 * Exercises the three order-detail pages, Order_CardDetailController,
 * Order_TeacherDetailController and Order_MallDetailController, through the OrderDetailController
 * interface against a fake server. orderOf() builds the record the server returns for a Page, and
 * makePage() builds the matching controller. open() queues that record, pushes the page with order
 * id "25" and waits until its record is loaded. Data-driven tests then check what each status
 * shows and enables, how fields are formatted, which controller each action pushes and with which
 * values, and that late or failed answers leave the page inert. OrderStatusCode::fromValue, which
 * turns a status in any JSON form into an int, is tested on its own.
 */
#include "core/AppConfig.h"
#include "core/EMTextView.h"
#include "home/HomeScreens.h"
#include "home/Home_MSDetailController.h"
#include "home/Home_PGDetailController.h"
#include "orders/OrderStatusCode.h"
#include "orders/Order_ApplyRefundController.h"
#include "orders/Order_CardDetailController.h"
#include "orders/Order_EvaluationController.h"
#include "orders/Order_MallDetailController.h"
#include "orders/Order_PayController.h"
#include "orders/Order_TeacherDetailController.h"
#include "platform/kits/UrlOpener.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/Window.h"
#include "tests/support/FakeMessageComposer.h"
#include "tests/support/ServerAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {
// Detail request path; each test queues its answer here before the page is pushed.
const QString kDetail = QStringLiteral("shop/order/orderDetail.ajax");
// Path for confirming receipt; confirmReceipt expects exactly one request to it per burst of taps.
const QString kConfirm = QStringLiteral("shop/order/orderSh.ajax");

// The hall record with a given status. Its brandId 12 is what the evaluation and refund pages get
// as mainId, and its mobile, with dash and space, becomes a telprompt URL of digits only.
QVariantMap hallOrder(const QVariant &status)
{
    return {
        {QStringLiteral("id"), QStringLiteral("20261214001")},
        {QStringLiteral("status"), status},
        {QStringLiteral("totalPrice"), QStringLiteral("37.50")},
        {QStringLiteral("addTime"), QStringLiteral("2026-12-14 10:20")},
        {QStringLiteral("remark"), QStringLiteral("靠窗")},
        {QStringLiteral("name"), QStringLiteral("西湖牌友会馆")},
        {QStringLiteral("head"), QStringLiteral("upload/hall1.png")},
        {QStringLiteral("address"), QStringLiteral("杭州市西湖区北山街 88 号")},
        {QStringLiteral("mobile"), QStringLiteral("0571-8765 4321")},
        {QStringLiteral("brandId"), 12},
        {QStringLiteral("mealName"), QStringLiteral("四人包间")},
        {QStringLiteral("mealPrice"), QStringLiteral("12.50")},
        {QStringLiteral("mealNum"), 3},
        {QStringLiteral("memberNo"), QStringLiteral("886421")},
    };
}

// The values 0, 1 and 2 are sent as the detail request's "type" and handed to the evaluation page
// as orderType, so their order matters.
enum class Page { Card, Teacher, Mall };

// totalPrice is a number here, not text, so the page must read it as a number: it shows as
// "¥100.00/次" and is handed to payment as "100".
QVariantMap teacherOrder(const QVariant &status)
{
    return {
        {QStringLiteral("id"), QStringLiteral("20261214002")},
        {QStringLiteral("status"), status},
        {QStringLiteral("totalPrice"), 100},
        {QStringLiteral("addTime"), QStringLiteral("2026-12-13 16:00")},
        {QStringLiteral("remark"), QStringLiteral("周末上课")},
        {QStringLiteral("name"), QStringLiteral("陈老师")},
        {QStringLiteral("head"), QStringLiteral("upload/hall1.png")},
        {QStringLiteral("pp"), QStringLiteral("桥牌入门")},
        {QStringLiteral("address"), QStringLiteral("杭州市上城区河坊街 5 号")},
        {QStringLiteral("mobile"), QStringLiteral("13900001111")},
        {QStringLiteral("teacherId"), QStringLiteral("31")},
    };
}

// The mall record has an empty remark, and its productId 77 becomes mainId.
QVariantMap mallOrder(const QVariant &status)
{
    return {
        {QStringLiteral("id"), QStringLiteral("20261214003")},
        {QStringLiteral("status"), status},
        {QStringLiteral("totalPrice"), QStringLiteral("29.70")},
        {QStringLiteral("addTime"), QStringLiteral("2026-12-11 11:11")},
        {QStringLiteral("remark"), QString()},
        {QStringLiteral("name"), QStringLiteral("竹制麻将牌")},
        {QStringLiteral("head"), QStringLiteral("upload/hall1.png")},
        {QStringLiteral("address"), QStringLiteral("杭州市西湖区文三路 1 号")},
        {QStringLiteral("receiveName"), QStringLiteral("张三")},
        {QStringLiteral("receiveTel"), QStringLiteral("13800000000")},
        {QStringLiteral("price"), QStringLiteral("9.90")},
        {QStringLiteral("productId"), QStringLiteral("77")},
    };
}

// Every enum value returns inside the switch; the trailing return is reached only by a value
// outside the enum.
QVariantMap orderOf(Page page, const QVariant &status)
{
    switch (page) {
    case Page::Card:
        return hallOrder(status);
    case Page::Teacher:
        return teacherOrder(status);
    case Page::Mall:
        return mallOrder(status);
    }
    return {};
}

// Each enum value maps to its own controller; nullptr comes back only for a value outside the
// enum.
OrderDetailController *makePage(Page page)
{
    switch (page) {
    case Page::Card:
        return new Order_CardDetailController;
    case Page::Teacher:
        return new Order_TeacherDetailController;
    case Page::Mall:
        return new Order_MallDetailController;
    }
    return nullptr;
}

// The view of each page that shows the status text.
QString statusView(Page page)
{
    // The teacher page names its status label "orderStatus", the other two "orderStatu"; tests
    // look the label up by these names.
    return page == Page::Teacher ? QStringLiteral("orderStatus") : QStringLiteral("orderStatu");
}

// A 40×30 dark green picture, PNG-encoded in memory, served as every order's head image so image
// loading has real bytes to decode.
QByteArray samplePng()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// The card-hall order page against the fake app server: what each status shows and allows,
// the hand-offs of its actions, and the confirmation of receipt.
class TestOrderDetail : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    NavigationController *navigation = nullptr;
    QPointer<OrderDetailController> page;

    ViewController *top() const { return navigation->topViewController(); }

    void open(const QVariant &status, Page kind = Page::Card)
    {
        // Queued before the push, because the page requests its detail when it is pushed.
        env->server().reply(kDetail, serverAnswer(orderOf(kind, status)));
        page = makePage(kind);
        page->setOrderId(QStringLiteral("25"));
        navigation->pushViewController(page, false);
        // Waits on the loaded record so every check after open() sees the filled page.
        QTRY_VERIFY(page->record().isLoaded());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once before all test functions, unlike init which runs before each.
        HomeScreens::registerMakers();
    }
    void init()
    {
        env = std::make_unique<TestEnvironment>(Window::defaultSize());
        AppConfig::saveUserInfo({{QStringLiteral("id"), QStringLiteral("7")}});
        // The fourth argument is 0 here; goodsPageClosedBeforeItsPicture replaces this answer with
        // 300 to make the picture arrive late.
        env->server().reply(QStringLiteral("upload/hall1.png"), samplePng(), 200, 0, "image/png");
        navigation = env->navigation(QStringLiteral("我的订单"));
    }

    void cleanup()
    {
        // Destroying the environment drops its pages and queued answers before the next init.
        env.reset();
    }

    void statusCodes_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("code");
        QTest::newRow("number") << QVariant(3) << 3;
        QTest::newRow("number as double") << QVariant(1.0) << 1;
        QTest::newRow("text") << QVariant(QStringLiteral("1")) << 1;
        // Text is trimmed before reading, so " 3 " gives 3.
        QTest::newRow("text with blanks") << QVariant(QStringLiteral(" 3 ")) << 3;
        QTest::newRow("negative text") << QVariant(QStringLiteral("-1")) << -1;
        // A missing status and text that is not a number both read as 0, the status whose action
        // is 付款.
        QTest::newRow("missing reads as 0") << QVariant() << 0;
        QTest::newRow("words read as 0") << QVariant(QStringLiteral("paid")) << 0;
        // Values beyond int range, such as 1e30 or 99999999999999 (above 2147483647), give -1, a
        // code for which the pages offer no action, refund or text.
        QTest::newRow("huge number offers nothing") << QVariant(1e30) << -1;
        QTest::newRow("huge text offers nothing") << QVariant(QStringLiteral("99999999999999")) << -1;
    }

    void statusCodes()
    {
        QFETCH(QVariant, value);
        QFETCH(int, code);
        QCOMPARE(OrderStatusCode::fromValue(value), code);
    }

    // Each status as a number and as text: the action, the refund button, the strip, the text.
    void statusShows_data()
    {
        QTest::addColumn<Page>("kind");
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("refund");
        QTest::addColumn<QString>("text");

        // Per status: the submit button text, whether refund shows, and the status text; an empty
        // action means the action strip is hidden. Only codes 1 and 3 show refund.
        const QList<std::tuple<int, QString, bool, QString>> rows{
            {0, QStringLiteral("付款"), false, QStringLiteral("待付款")},
            {1, QStringLiteral("确认收货"), true, QStringLiteral("已付款")},
            {2, QString(), false, QStringLiteral("已完成")},
            {3, QStringLiteral("评价"), true, QStringLiteral("已收货")},
            {4, QString(), false, QStringLiteral("退款中")},
            {-1, QString(), false, QString()},
        };
        const QList<std::pair<Page, const char *>> pages{{Page::Card, "hall"}, {Page::Teacher, "teacher"}, {Page::Mall, "goods"}};
        // 6 statuses × 3 pages × 2 forms give 36 rows, each status once as an int and once as its
        // decimal text.
        for (const auto &[kind, name] : pages) {
            for (const auto &[code, action, refund, text] : rows) {
                QTest::addRow("%s %d as number", name, code) << kind << QVariant(code) << action << refund << text;
                QTest::addRow("%s %d as text", name, code) << kind << QVariant(QString::number(code)) << action << refund << text;
            }
        }
    }

    void statusShows()
    {
        QFETCH(Page, kind);
        QFETCH(QVariant, status);
        QFETCH(QString, action);
        QFETCH(bool, refund);
        QFETCH(QString, text);

        open(status, kind);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("订单详情"));
        // The detail request carries the page's order id and its Page value as text, e.g. type "1"
        // for the teacher page.
        QCOMPARE(env->server().lastRequest(kDetail).v.toMap(),
                 (QVariantMap{{QStringLiteral("id"), QStringLiteral("25")}, {QStringLiteral("type"), QString::number(int(kind))}}));
        QCOMPARE(page->rowLabel(statusView(kind))->text(), text);
        // The status text is drawn in #009e6f whatever the status.
        QCOMPARE(page->rowLabel(statusView(kind))->palette().color(QPalette::WindowText).name(), QStringLiteral("#009e6f"));
        if (kind == Page::Teacher) {
            // The teacher's address only once paid.
            QCOMPARE(page->rowLabel(QStringLiteral("addr"))->text(), status.toInt() >= 1 ? QStringLiteral("杭州市上城区河坊街 5 号")
                                                                                        : QStringLiteral("付款后查看名师地址"));
        }
        QCOMPARE(page->submitButton()->isVisible(), !action.isEmpty());
        QCOMPARE(page->refundButton()->isVisible(), refund);
        if (action.isEmpty()) {
            // The scroll view takes the whole page once the strip has gone.
            QTRY_COMPARE(page->scrollView()->height(), page->view()->height());
        } else {
            QCOMPARE(page->submitButton()->text(), action);
            QVERIFY(page->submitButton()->isEnabled());
            // With the strip shown the scroll view is 50 pixels shorter than the page.
            QCOMPARE(page->scrollView()->height(), page->view()->height() - 50);
        }
    }

    void pageShowsTheOrder_data()
    {
        using Views = QList<QPair<QString, QString>>;
        QTest::addColumn<Page>("kind");
        QTest::addColumn<Views>("views");
        QTest::newRow("hall") << Page::Card << Views{
            {QStringLiteral("headName"), QStringLiteral("西湖牌友会馆")},
            {QStringLiteral("addr"), QStringLiteral("杭州市西湖区北山街 88 号")},
            {QStringLiteral("orderNo"), QStringLiteral("20261214001")},
            {QStringLiteral("orderTotalPrice"), QStringLiteral("¥37.50")},
            {QStringLiteral("servicepackage"), QStringLiteral("四人包间")},
            {QStringLiteral("packagePrice"), QStringLiteral("¥12.50")},
            {QStringLiteral("packageCount"), QStringLiteral("3")},
            {QStringLiteral("orderTime"), QStringLiteral("2026-12-14 10:20")},
            {QStringLiteral("note"), QStringLiteral("靠窗")},
            {QStringLiteral("consumerCode"), QStringLiteral("886421")},
        };
        QTest::newRow("teacher") << Page::Teacher << Views{
            {QStringLiteral("headName"), QStringLiteral("陈老师")},
            {QStringLiteral("showProject"), QStringLiteral("桥牌入门")},
            {QStringLiteral("showStandard"), QStringLiteral("¥100.00/次")},
            {QStringLiteral("serviceTime"), QStringLiteral("付款后请提前致电老师预约")},
            {QStringLiteral("desc"), QStringLiteral("周末上课")},
            {QStringLiteral("orderNo"), QStringLiteral("20261214002")},
            {QStringLiteral("orderTime"), QStringLiteral("2026-12-13 16:00")},
        };
        QTest::newRow("goods") << Page::Mall << Views{
            {QStringLiteral("orderName"), QStringLiteral("商品名称：竹制麻将牌")},
            {QStringLiteral("price"), QStringLiteral("价格：¥9.90")},
            {QStringLiteral("addrName"), QStringLiteral("收货人：张三")},
            {QStringLiteral("addrPhone"), QStringLiteral("13800000000")},
            {QStringLiteral("addrAddr"), QStringLiteral("杭州市西湖区文三路 1 号")},
            {QStringLiteral("orderNo"), QStringLiteral("20261214003")},
            {QStringLiteral("orderPrice"), QStringLiteral("¥29.70")},
            {QStringLiteral("addTime"), QStringLiteral("2026-12-11 11:11")},
            {QStringLiteral("note"), QString()},
        };
    }

    void pageShowsTheOrder()
    {
        using Views = QList<QPair<QString, QString>>;
        QFETCH(Page, kind);
        QFETCH(Views, views);
        open(0, kind);
        for (const auto &[view, shown] : views) {
            QCOMPARE(page->rowLabel(view)->text(), shown);
            // No value repeats the caption beside it ("收货人" then "收货人：张三").
            for (QLabel *other : page->rowLabel(view)->parentWidget()->findChildren<QLabel *>()) {
                // Only visible, non-empty sibling labels count, so hidden or blank captions do not
                // fail the check.
                if (other != page->rowLabel(view) && other->isVisible() && !other->text().isEmpty())
                    QVERIFY2(!shown.startsWith(other->text()), qPrintable(other->text() + QStringLiteral(" / ") + shown));
            }
        }
        // The row of the last listed view is the page's foot view.
        QCOMPARE(page->footView(), page->rowLabel(views.last().first)->parentWidget());
        // The mall record has no mobile, and only the other two pages show the phone button.
        QCOMPARE(page->phoneButton()->isVisible(), kind != Page::Mall);
        if (kind == Page::Mall) {
            // Through the app's image cache, kept for the next visit.
            QTRY_VERIFY(!page->headImage()->pixmap().isNull());
            QVERIFY(!AppConfig::getImageExsit(env->server().baseUrl() + QStringLiteral("upload/hall1.png")).isNull());
        } else {
            // The hall and teacher pages hand the picture to RemoteImageCache, whose URL is the
            // server base plus the record's relative head path.
            QTRY_COMPARE(RemoteImageCache::imageURL(page->headImage()),
                         QUrl(env->server().baseUrl() + QStringLiteral("upload/hall1.png")));
        }
    }

    void teacherPriceReadsAsNumber_data()
    {
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << QVariant(100) << QStringLiteral("¥100.00/次");
        QTest::newRow("text") << QVariant(QStringLiteral("80.5")) << QStringLiteral("¥80.50/次");
        QTest::newRow("empty") << QVariant(QString()) << QStringLiteral("¥0.00/次");
        QTest::newRow("missing") << QVariant() << QStringLiteral("¥0.00/次");
        QTest::newRow("words") << QVariant(QStringLiteral("面议")) << QStringLiteral("¥0.00/次");
    }

    void teacherPriceReadsAsNumber()
    {
        QFETCH(QVariant, price);
        QFETCH(QString, shown);
        // Starts from the teacher record at status 0 and replaces or removes only totalPrice; an
        // invalid price means the key is absent.
        QVariantMap order = teacherOrder(0);
        if (price.isValid())
            order.insert(QStringLiteral("totalPrice"), price);
        else
            order.remove(QStringLiteral("totalPrice"));
        env->server().reply(kDetail, serverAnswer(order));
        // No order id is set here; the test only needs the record the server answers.
        page = new Order_TeacherDetailController;
        navigation->pushViewController(page, false);
        QTRY_VERIFY(page->record().isLoaded());
        // 80.5 shows as ¥80.50; empty, missing and non-numeric prices read as 0 and show ¥0.00.
        QCOMPARE(page->rowLabel(QStringLiteral("showStandard"))->text(), shown);
    }

    // The goods picture lands nowhere once the page has gone.
    void goodsPageClosedBeforeItsPicture()
    {
        // 300 here instead of the 0 from init, so the picture's answer comes later.
        env->server().reply(QStringLiteral("upload/hall1.png"), samplePng(), 200, 300, "image/png");
        open(0, Page::Mall);
        // Popped right after the record loads, before the picture's answer.
        navigation->popViewControllerAnimated(false);
        QTRY_VERIFY(page.isNull());
        QTRY_COMPARE(env->server().requests(QStringLiteral("upload/hall1.png")).size(), 1);
        // Waits past the 300 so the picture's answer arrives while the page no longer exists;
        // nothing is checked after it, the test only has to finish.
        QTest::qWait(400);
    }

    // Until the order is in, neither button acts.
    void inertBeforeTheRecord()
    {
        // The detail answer is held back 400, so the checks below run before the record is in.
        env->server().reply(kDetail, serverAnswer(hallOrder(0)), 200, 400);
        page = new Order_CardDetailController;
        page->setOrderId(QStringLiteral("25"));
        navigation->pushViewController(page, false);
        QVERIFY(!page->submitButton()->isEnabled());
        QVERIFY(!page->refundButton()->isEnabled());
        // The click handlers are called directly, past the disabled buttons, and must still do
        // nothing: no page is pushed.
        page->submitButtonClick();
        page->refundButtonClick();
        page->headImageClick();
        QCOMPARE(top(), page.data());
        // Once the record arrives the submit button becomes enabled.
        QTRY_VERIFY(page->submitButton()->isEnabled());
    }

    void failedLoads_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("notice");
        // A refusal with its own code and message shows that message with the "prompt" image; a
        // body that is not JSON or a failing HTTP status shows "error".
        QTest::newRow("refused") << serverAnswer(QVariant(), QStringLiteral("500"), QStringLiteral("订单不存在")) << 200
                                 << QStringLiteral("prompt") << QStringLiteral("订单不存在");
        QTest::newRow("unreadable") << QByteArray("<html>") << 200 << QStringLiteral("error") << QString();
        QTest::newRow("transport") << QByteArray() << 502 << QStringLiteral("error") << QString();
    }

    // The page stays as laid out and inert; the failure is shown.
    void failedLoads()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, image);
        QFETCH(QString, notice);
        env->server().reply(kDetail, body, status);
        page = new Order_CardDetailController;
        page->setOrderId(QStringLiteral("25"));
        navigation->pushViewController(page, false);
        QTRY_COMPARE(UiProbe::noticeImage(), image);
        if (!notice.isEmpty())
            QCOMPARE(UiProbe::noticeText(), notice);
        QVERIFY(!page->submitButton()->isEnabled());
        // No field is filled from a failed answer.
        QCOMPARE(page->rowLabel(QStringLiteral("headName"))->text(), QString());
        QVERIFY(!page->record().isLoaded());
    }

    void handOffs_data()
    {
        QTest::addColumn<Page>("kind");
        QTest::addColumn<QStringList>("payment");
        QTest::addColumn<QString>("mainId");
        // The hall order name joins the hall name and the meal name. Prices pass through as the
        // record gives them: "37.50" and "29.70" as text, and the teacher's 100 as "100".
        QTest::newRow("hall") << Page::Card
                              << QStringList{QStringLiteral("20261214001"), QStringLiteral("牌馆订单"),
                                             QStringLiteral("预约牌馆西湖牌友会馆，四人包间"), QStringLiteral("37.50")}
                              << QStringLiteral("12");
        QTest::newRow("teacher") << Page::Teacher
                                 << QStringList{QStringLiteral("20261214002"), QStringLiteral("名师订单"),
                                                QStringLiteral("预约名师陈老师"), QStringLiteral("100")}
                                 << QStringLiteral("31");
        QTest::newRow("goods") << Page::Mall
                               << QStringList{QStringLiteral("20261214003"), QStringLiteral("商城订单"),
                                              QStringLiteral("购买商品竹制麻将牌"), QStringLiteral("29.70")}
                               << QStringLiteral("77");
    }

    // 付款 at 0, 评价 at 3 and the refund request: what each page hands over.
    void handOffs()
    {
        QFETCH(Page, kind);
        QFETCH(QStringList, payment);
        QFETCH(QString, mainId);

        // The status as the text "0" must still lead to 付款.
        open(QStringLiteral("0"), kind);
        UiProbe::tap(page->submitButton());
        auto *pay = qobject_cast<Order_PayController *>(top());
        QVERIFY(pay);
        QCOMPARE((QStringList{pay->handoff().orderNoValue, pay->handoff().orderTypeValue, pay->handoff().orderNameValue,
                              pay->handoff().orderPriceValue}),
                 payment);
        // Two pops: the payment page, then the detail page beneath it.
        navigation->popViewControllerAnimated(false);
        navigation->popViewControllerAnimated(false);

        // The first answer would be played again otherwise.
        env->server().clear();
        // Status 3 turns the submit button into 评价.
        open(3, kind);
        UiProbe::tap(page->submitButton());
        auto *evaluation = qobject_cast<Order_EvaluationController *>(top());
        // On failure the message names the controller that was pushed instead.
        QVERIFY2(evaluation, top()->metaObject()->className());
        QCOMPARE((QStringList{evaluation->orderType(), evaluation->orderId(), evaluation->mainId()}),
                 (QStringList{QString::number(int(kind)), payment.first(), mainId}));
        // Popping the evaluation page leaves the same detail page on top, still at status 3 with
        // refund shown.
        navigation->popViewControllerAnimated(false);
        UiProbe::tap(page->refundButton());
        auto *refund = qobject_cast<Order_ApplyRefundController *>(top());
        QVERIFY(refund);
        // The refund page gets the page's own id "25", while applyMemberId gets the same mainId
        // the evaluation page got.
        QCOMPARE((QStringList{refund->orderId(), refund->applyMemberId()}), (QStringList{QStringLiteral("25"), mainId}));
    }

    // Tapped in the active window, 申请退款 opens its page with the reason box showing its hint:
    // the focus the detail page gives up does not land in the box and clear it.
    void refundOpensWithTheHint()
    {
        // The focus hand-over under test only happens in an active window.
        env->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&env->window()));
        open(1);
        UiProbe::tap(page->refundButton());
        QTRY_VERIFY(qobject_cast<Order_ApplyRefundController *>(top()));
        // Waits until the detail page's view is hidden, after focus has moved, before reading the
        // box.
        QTRY_VERIFY(!page->view()->isVisible());
        auto *refund = static_cast<Order_ApplyRefundController *>(top());
        QVERIFY(refund->tv()->isShowingPlaceholder());
        QCOMPARE(refund->tv()->toPlainText(), QStringLiteral("请输入退款理由"));
    }

    void confirmReceipt_data()
    {
        QTest::addColumn<Page>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        // Rows cover success from each page, including a mall answer whose data is plain text, and
        // a refusal whose message becomes the notice. They also cover a transport failure with no
        // text to compare and no answer at all, which ends in the timeout notice.
        QTest::newRow("card hall: the status text follows") << Page::Card << serverAnswer(QVariant()) << 200 << QStringLiteral("确认收货成功")
                                                            << QStringLiteral("评价") << QStringLiteral("已收货");
        QTest::newRow("goods, data as plain text: the status text follows") << Page::Mall << serverAnswer(QStringLiteral("ok")) << 200
                                                       << QStringLiteral("确认收货成功") << QStringLiteral("评价") << QStringLiteral("已收货");
        QTest::newRow("teacher: the status text follows") << Page::Teacher << serverAnswer(QVariant()) << 200 << QStringLiteral("确认收货成功")
                                                          << QStringLiteral("评价") << QStringLiteral("已收货");
        QTest::newRow("refused") << Page::Card << serverAnswer(QVariant(), QStringLiteral("300"), QStringLiteral("订单未发货")) << 200
                                 << QStringLiteral("订单未发货") << QStringLiteral("确认收货") << QStringLiteral("已付款");
        QTest::newRow("transport") << Page::Teacher << QByteArray() << 500 << QString() << QStringLiteral("确认收货")
                                   << QStringLiteral("已付款");
        QTest::newRow("no answer") << Page::Mall << QByteArray() << FakeAppServer::kNoAnswer << QStringLiteral("请求超时，请稍后再试")
                                   << QStringLiteral("确认收货") << QStringLiteral("已付款");
    }

    // One request per burst of taps; success moves on to 评价 with the refund kept and the status
    // row rewritten from the new status; failure leaves 确认收货 and the loaded text.
    void confirmReceipt()
    {
        QFETCH(Page, kind);
        QFETCH(QByteArray, body);
        QFETCH(int, httpStatus);
        QFETCH(QString, notice);
        QFETCH(QString, action);
        QFETCH(QString, text);
        open(1, kind);
        // The answer is held back 200 so all three taps below land while the first request is
        // pending.
        env->server().reply(kConfirm, body, httpStatus, 200);
        UiProbe::tap(page->submitButton());
        // Calling the slot directly as well as tapping covers both entry points; only one request
        // may result.
        page->submitButtonClick();
        UiProbe::tap(page->submitButton());
        // Some failures show no text, so this first waits for any notice.
        QTRY_VERIFY(UiProbe::noticeShown());
        if (!notice.isEmpty())
            QTRY_COMPARE(UiProbe::noticeText(), notice);
        QCOMPARE(env->server().requests(kConfirm).size(), 1);
        QCOMPARE(env->server().lastRequest(kConfirm).v.toMap(), (QVariantMap{{QStringLiteral("orderId"), QStringLiteral("25")}}));
        QCOMPARE(page->submitButton()->text(), action);
        QVERIFY(page->submitButton()->isEnabled());
        QVERIFY(page->refundButton()->isVisible());
        QCOMPARE(page->rowLabel(statusView(kind))->text(), text);
        // On success the record's status becomes "3", as text; otherwise it stays "1".
        QCOMPARE(page->record().value(QStringLiteral("status")).toString(), action == QStringLiteral("评价") ? QStringLiteral("3") : QStringLiteral("1"));
    }

    void hallAndPhone()
    {
        // Status 2 has no action, yet the phone button and head image still respond.
        open(2);
        QList<QUrl> opened;
        // Each URL the page opens is appended to opened, and the handler returns true.
        UrlOpener::shared()->setHandler([&opened](const QUrl &url) {
            opened.append(url);
            return true;
        });
        UiProbe::tap(page->phoneButton());
        // The dash and space are stripped, so "0571-8765 4321" becomes telprompt:057187654321.
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("telprompt:057187654321"))});
        UiProbe::tap(page->headImage());
        auto *hall = qobject_cast<Home_PGDetailController *>(top());
        QVERIFY(hall);
        // brandId 12 is passed on as the string "12", with the hall's name and phone as given.
        QCOMPARE(hall->brandId(), QStringLiteral("12"));
        QCOMPARE(hall->brandTitle(), QStringLiteral("西湖牌友会馆"));
        QCOMPARE(hall->brandPhone(), QStringLiteral("0571-8765 4321"));
    }

    void teacherPage()
    {
        // Status 1; tapping the head image opens the teacher's detail page.
        open(1, Page::Teacher);
        UiProbe::tap(page->headImage());
        auto *teacher = qobject_cast<Home_MSDetailController *>(top());
        QVERIFY(teacher);
        QCOMPARE(teacher->teacherId(), QStringLiteral("31"));
        QCOMPARE(teacher->teacherTitle(), QStringLiteral("陈老师"));
    }

    // The teacher order texts the teacher through the same composer as the booking page.
    void teacherMessage()
    {
        // Created first so it exists when the message button is tapped.
        FakeMessageComposer composer;
        open(1, Page::Teacher);
        QVERIFY(page->messageButton()->isVisible());
        UiProbe::tap(page->messageButton());
        QCOMPARE(composer.requests().size(), 1);
        QCOMPARE(composer.requests().first().recipients, QStringList{QStringLiteral("13900001111")});
        // Finishing as cancelled must raise an alert with the cancellation text.
        composer.finish(MessageComposer::Cancelled);
        QVERIFY(UiProbe::alert());
        QCOMPARE(UiProbe::alert()->message(), QStringLiteral("发送取消"));
    }

    // The goods page has no page behind its picture.
    void goodsPictureOpensNothing()
    {
        // Status 1, as in teacherPage, so only the page kind differs.
        open(1, Page::Mall);
        UiProbe::tap(page->headImage());
        QCOMPARE(top(), page.data());
    }

    // An answer that arrives after the page was closed does nothing to it.
    void closedBeforeTheAnswer()
    {
        // Held back 200 so the page is popped before its answer arrives.
        env->server().reply(kDetail, serverAnswer(hallOrder(1)), 200, 200);
        page = new Order_CardDetailController;
        page->setOrderId(QStringLiteral("25"));
        navigation->pushViewController(page, false);
        navigation->popViewControllerAnimated(false);
        // The request still reaches the server after the pop; the page must then be destroyed with
        // the late answer leaving it untouched.
        QTRY_COMPARE(env->server().requests(kDetail).size(), 1);
        QTRY_VERIFY(page.isNull());
    }
};

QTEST_MAIN(TestOrderDetail)
#include "tst_orderdetail.moc"
